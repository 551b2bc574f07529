/*
 * Answers each prompt with a blocking Qt dialog over m_parent and returns once the operator has
 * closed it. File requests bring a bar-separated filter, which qtFilter rewrites before the dialog
 * is built. A cancelled text or file dialog returns a null string or an empty list, a cancelled
 * question false.
 */
#include "app/WidgetPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {

QString title()
{
    return QApplication::applicationName();
}

QString withDefaultExtension(const QString &name, const QString &extension)
{
    // Any suffix counts, so "list.txt" stays as typed while "list" with ".dat" becomes "list.dat".
    // The extension is appended unchanged and must bring its own dot.
    if (name.isEmpty() || extension.isEmpty() || !QFileInfo(name).suffix().isEmpty())
        return name;
    return name + extension;
}

} // namespace

QString WidgetPrompts::qtFilter(const QString &filter)
{
    const QStringList parts = filter.split('|');
    QStringList out;
    // Takes description and pattern in pairs: "A|*.x;*.y|B" gives "A (*.x *.y)", and the unpaired
    // B is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << QStringLiteral("%1 (%2)").arg(parts.at(i), QString(parts.at(i + 1)).replace(';', ' '));
    return out.join(QStringLiteral(";;"));
}

void WidgetPrompts::information(const QString &text)
{
    // QMessageBox::information would add an icon; this box has none.
    QMessageBox box(QMessageBox::NoIcon, title(), text, QMessageBox::Ok, m_parent);
    box.exec();
}

void WidgetPrompts::warning(const QString &text)
{
    QMessageBox::warning(m_parent, title(), text);
}

void WidgetPrompts::error(const QString &text)
{
    QMessageBox::critical(m_parent, title(), text);
}

bool WidgetPrompts::confirm(const QString &text)
{
    // Enter accepts, since OK is the default button; Escape or closing the box counts as Cancel.
    return QMessageBox::question(m_parent, title(), text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

bool WidgetPrompts::confirmWarning(const QString &text)
{
    return QMessageBox::warning(m_parent, title(), text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) ==
           QMessageBox::Ok;
}

QString WidgetPrompts::password(const QString &text)
{
    QInputDialog dialog(m_parent);
    dialog.setObjectName(QStringLiteral("PasswordDialog"));
    dialog.setWindowTitle(title());
    dialog.setLabelText(text);
    dialog.setTextEchoMode(QLineEdit::Password);
    // Null means cancelled, so callers can tell it from an empty answer with isNull().
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // An empty password typed is still an answer.
    const QString typed = dialog.textValue();
    return typed.isNull() ? QString(QLatin1String("")) : typed;
}

QString WidgetPrompts::saveFileName(const FileDialogRequest &request)
{
    QFileDialog dialog(m_parent, QString(), QString(), qtFilter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The program asks its own overwrite question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.selectFile(request.proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // The extension is added after the dialog has closed, so an overwrite check has to use this
    // returned name, not the one shown in the dialog.
    return withDefaultExtension(dialog.selectedFiles().constFirst(), request.defaultExtension);
}

QStringList WidgetPrompts::openFileNames(const FileDialogRequest &request)
{
    QFileDialog dialog(m_parent, QString(), QString(), qtFilter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFiles permits several selections, and names of files that do not exist are refused.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted)
        return QStringList();
    return dialog.selectedFiles();
}

QString WidgetPrompts::openFileName(const FileDialogRequest &request)
{
    QFileDialog dialog(m_parent, QString(), QString(), qtFilter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}
