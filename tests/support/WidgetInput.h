#pragma once
// Operator input for GUI tests: picking a list entry with the mouse, typing as an input method commits Chinese
// text, clicking a button. For test programs that link the widget library.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QtTest>

namespace input {

inline QStringList items(const QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Opens the drop-down list and clicks the entry.
inline void choose(QComboBox *combo, const QString &text)
{
    combo->setFocus(Qt::MouseFocusReason);
    const int row = combo->findText(text, Qt::MatchExactly);
    QVERIFY2(row >= 0, qPrintable(QStringLiteral("%1 has no entry %2").arg(combo->objectName(), text)));
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    const QModelIndex item = view->model()->index(row, combo->modelColumn(), view->rootIndex());
    view->scrollTo(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    QTRY_VERIFY(!view->window()->isVisible());
    QCOMPARE(combo->currentText(), text);
}

// Types text one character at a time at the end of the field: ASCII as key presses, everything else as the
// input method commits it. Each character is one edit.
inline void type(QLineEdit *edit, const QString &text)
{
    edit->setFocus(Qt::MouseFocusReason);
    edit->end(false);
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(edit, c.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(edit, &commit);
        }
    }
}
inline void type(QComboBox *combo, const QString &text)
{
    type(combo->lineEdit(), text);
}

// Deletes the whole text with the keyboard, as the operator does.
inline void erase(QComboBox *combo)
{
    QLineEdit *edit = combo->lineEdit();
    edit->setFocus(Qt::MouseFocusReason);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
}

inline void click(QAbstractButton *button)
{
    QVERIFY2(button->isVisible() && button->isEnabled(), qPrintable(button->objectName()));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

} // namespace input
