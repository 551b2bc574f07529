/*
 * Answers the program's prompts from queues filled beforehand, so a test runs without a user. Each
 * call is recorded before its answer is taken, and an answer serves one call only. Both
 * confirmations draw on one queue and the save and open dialogs on another, so answers must be
 * queued in the order the program asks.
 */
#include "ScriptedPrompts.h"

ScriptedPrompts::ScriptedPrompts()
{
    Prompts::install(this);
}

ScriptedPrompts::~ScriptedPrompts()
{
    Prompts::install(nullptr);
}

QStringList ScriptedPrompts::texts() const
{
    QStringList out;
    for (const Shown &s : shown)
        out << s.text;
    return out;
}

QStringList ScriptedPrompts::texts(Kind kind) const
{
    QStringList out;
    for (const Shown &s : shown)
        if (s.kind == kind)
            out << s.text;
    return out;
}

bool ScriptedPrompts::confirm(const QString &text)
{
    shown.append({Confirm, text});
    return m_confirms.isEmpty() ? true : m_confirms.dequeue();
}

bool ScriptedPrompts::confirmWarning(const QString &text)
{
    shown.append({ConfirmWarning, text});
    return m_confirms.isEmpty() ? true : m_confirms.dequeue();
}

QString ScriptedPrompts::saveFileName(const FileDialogRequest &request)
{
    shown.append({SaveDialog, request.proposedName});
    dialogs.append(request);
    return m_files.isEmpty() ? QString() : m_files.dequeue();
}

QStringList ScriptedPrompts::openFileNames(const FileDialogRequest &request)
{
    const QString names = openFileName(request);
    // One queued name serves the whole call, recorded once by openFileName(). Splitting an empty
    // text would give a list with one empty name, so Cancel is handled apart.
    return names.isEmpty() ? QStringList() : names.split(QLatin1Char('\n'));
}

QString ScriptedPrompts::openFileName(const FileDialogRequest &request)
{
    shown.append({OpenDialog, request.proposedName});
    dialogs.append(request);
    return m_files.isEmpty() ? QString() : m_files.dequeue();
}
