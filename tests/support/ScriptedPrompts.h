#pragma once
// A test double for Prompts: records every text shown and answers from a script. Installed for its lifetime.
#include "platform/Prompts.h"
#include "platform/Shell.h"

#include <QQueue>
#include <QStringList>

class ScriptedPrompts : public Prompts
{
public:
    enum Kind { Information, Warning, Error, Confirm, ConfirmWarning, SaveDialog, OpenDialog, Password };
    struct Shown
    {
        Kind kind;
        QString text;
    };

    ScriptedPrompts();
    ~ScriptedPrompts() override;

    // Answers, taken in order; with none queued a confirmation answers OK and a dialog Cancel.
    void answerConfirm(bool ok) { m_confirms.enqueue(ok); }
    void answerFileName(const QString &name) { m_files.enqueue(name); }
    // A null password answers Cancel; with none queued a password box is cancelled.
    void answerPassword(const QString &password) { m_passwords.enqueue(password); }

    QList<Shown> shown;
    QList<FileDialogRequest> dialogs;
    // Texts of every box shown, in order.
    QStringList texts() const;
    QStringList texts(Kind kind) const;
    void clear() { shown.clear(); dialogs.clear(); }

    void information(const QString &text) override { shown.append({Information, text}); }
    void warning(const QString &text) override { shown.append({Warning, text}); }
    void error(const QString &text) override { shown.append({Error, text}); }
    bool confirm(const QString &text) override;
    bool confirmWarning(const QString &text) override;
    QString password(const QString &text) override
    {
        shown.append({Password, text});
        return m_passwords.isEmpty() ? QString() : m_passwords.dequeue();
    }
    QString saveFileName(const FileDialogRequest &request) override;
    QString openFileName(const FileDialogRequest &request) override;
    // Answers with the next queued name, split at line breaks: answerFileName("a.csv\nb.csv") picks two files.
    QStringList openFileNames(const FileDialogRequest &request) override;

private:
    QQueue<bool> m_confirms;
    QQueue<QString> m_files;
    QQueue<QString> m_passwords;
};

// Records the documents the program asks the desktop to open.
class RecordingShell : public Shell
{
public:
    RecordingShell() { Shell::install(this); }
    ~RecordingShell() override { Shell::install(nullptr); }
    void openDocument(const QString &path) override { opened << path; }
    QStringList opened;
};
