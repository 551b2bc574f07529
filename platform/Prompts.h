#pragma once
// Every message box, confirmation and file dialog of the program goes through Prompts. The desktop program installs
// the widget implementation, the command-line tool a console one, and tests a scripted double that records the
// texts and gives the answers.
#include <QString>
#include <QStringList>

struct FileDialogRequest
{
    QString proposedName;     // name put into the dialog, may be empty
    QString filter;           // "描述|*.ext|描述|*.ext" pairs
    QString defaultExtension; // ".html": added to a name typed without an ending
};

class Prompts
{
public:
    virtual ~Prompts() = default;

    // A plain message box with an OK button.
    virtual void information(const QString &text) = 0;
    // A warning box with an OK button.
    virtual void warning(const QString &text) = 0;
    // An error box with an OK button.
    virtual void error(const QString &text) = 0;
    // A confirmation with OK and Cancel and a question icon; true for OK.
    virtual bool confirm(const QString &text) = 0;
    // A confirmation with OK and Cancel and a warning icon; true for OK.
    virtual bool confirmWarning(const QString &text) = 0;
    // A box for a password: what is typed is not shown. Null when the operator cancels (the default, where no
    // one can type).
    virtual QString password(const QString &text)
    {
        (void)text;
        return QString();
    }
    // File dialogs; an empty result means the operator cancelled.
    virtual QString saveFileName(const FileDialogRequest &request) = 0;
    virtual QString openFileName(const FileDialogRequest &request) = 0;
    // An open dialog in which several files may be picked (CSV files come one table each). Where a dialog offers
    // one file only, that one.
    virtual QStringList openFileNames(const FileDialogRequest &request)
    {
        const QString name = openFileName(request);
        return name.isEmpty() ? QStringList() : QStringList{name};
    }

    // The one instance of the program. Never null: a silent default answers Cancel until one is installed.
    static Prompts &instance();
    static void install(Prompts *prompts);
};
