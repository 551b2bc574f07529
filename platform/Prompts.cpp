/*
 * Keeps one process-wide pointer to the current prompts, which starts at a built-in object that
 * shows nothing, declines confirmations and gives empty file names.
 */
#include "platform/Prompts.h"

namespace {
class SilentPrompts : public Prompts
{
public:
    void information(const QString &) override {}
    void warning(const QString &) override {}
    void error(const QString &) override {}
    bool confirm(const QString &) override { return false; }
    bool confirmWarning(const QString &) override { return false; }
    QString saveFileName(const FileDialogRequest &) override { return QString(); }
    QString openFileName(const FileDialogRequest &) override { return QString(); }
};

SilentPrompts g_silent;
Prompts *g_prompts = &g_silent;
} // namespace

Prompts &Prompts::instance()
{
    return *g_prompts;
}

void Prompts::install(Prompts *prompts)
{
    // Null brings back the silent object, so instance() can dereference without a check.
    g_prompts = prompts ? prompts : &g_silent;
}
