// Leaving a checked field: only a move to another control of the same window counts, and refusing fields cannot
// pass the focus and their messages back and forth.
#include "screens/ClergyFieldExit.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// A window with two checked fields, each refusing any text but "ok" by taking the focus back, and a free one.
struct Fixture
{
    QWidget window;
    QLineEdit *a = new QLineEdit(&window);
    QLineEdit *b = new QLineEdit(&window);
    QLineEdit *free = new QLineEdit(&window);
    QStringList checks; // which field's check ran, in order

    Fixture()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(a);
        layout->addWidget(b);
        layout->addWidget(free);
        watch(a, QStringLiteral("a"));
        watch(b, QStringLiteral("b"));
    }

    bool show()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }

    void watch(QLineEdit *field, const QString &name)
    {
        auto self = std::make_shared<ClergyFieldExit *>(nullptr);
        *self = new ClergyFieldExit(field, [this, field, name, self] {
            checks << name;
            if (field->text() != QLatin1String("ok"))
                (*self)->focusBack();
        });
    }
};

} // namespace

class TestClergyFieldExit : public QObject
{
    Q_OBJECT
private slots:
    void movingToAnotherControlRunsTheCheck_data();
    void movingToAnotherControlRunsTheCheck();
    void twoRefusingFieldsDoNotPingPong();
    void aMessageBoxOrPopupIsNotALeave();
};

void TestClergyFieldExit::movingToAnotherControlRunsTheCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("focusBack");
    QTest::newRow("refused") << "bad" << true;
    QTest::newRow("accepted") << "ok" << false;
}

void TestClergyFieldExit::movingToAnotherControlRunsTheCheck()
{
    QFETCH(QString, text);
    QFETCH(bool, focusBack);
    Fixture f;
    QVERIFY(f.show());
    f.a->setFocus();
    f.a->setText(text);
    f.free->setFocus(Qt::TabFocusReason);
    QCOMPARE(f.checks, QStringList{"a"});
    QCOMPARE(f.a->hasFocus(), focusBack);
}

// a refuses and pulls the focus back from b, which is then left without having been entered for good: b's check
// must not run, or each field would take the focus from the other with a message every time.
void TestClergyFieldExit::twoRefusingFieldsDoNotPingPong()
{
    Fixture f;
    QVERIFY(f.show());
    f.a->setFocus();
    f.a->setText(QStringLiteral("bad"));
    f.b->setText(QStringLiteral("bad"));
    f.b->setFocus(Qt::TabFocusReason);
    QCOMPARE(f.checks, QStringList{"a"});
    QVERIFY(f.a->hasFocus());
}

void TestClergyFieldExit::aMessageBoxOrPopupIsNotALeave()
{
    Fixture f;
    QVERIFY(f.show());
    f.a->setFocus();
    f.a->setText(QStringLiteral("bad"));

    // A real modal box takes the focus into its own window; closing it gives the focus back.
    QTimer::singleShot(0, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->accept();
    });
    QMessageBox::information(&f.window, QStringLiteral("t"), QStringLiteral("m"));
    QCOMPARE(f.checks, QStringList());

    // A pop-up menu of the field, and the window losing the focus to another program's window.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QCoreApplication::sendEvent(f.a, &popup);
    QFocusEvent otherWindow(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(f.a, &otherWindow);
    QCOMPARE(f.checks, QStringList());
}

QTEST_MAIN(TestClergyFieldExit)
#include "test_clergy_field_exit.moc"
