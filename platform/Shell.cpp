/*
 * Hands documents to xdg-open through a replaceable object; when xdg-open is not found, the
 * request is dropped silently.
 */
#include "platform/Shell.h"

#include <QProcess>
#include <QStandardPaths>

namespace {
class DesktopShell : public Shell
{
public:
    void openDocument(const QString &path) override
    {
        const QString opener = QStandardPaths::findExecutable("xdg-open");
        if (!opener.isEmpty())
            QProcess::startDetached(opener, {path});
    }
};

DesktopShell g_desktop;
Shell *g_shell = &g_desktop;
} // namespace

Shell &Shell::instance()
{
    return *g_shell;
}

void Shell::install(Shell *shell)
{
    // Null restores the desktop shell, so instance() stays valid.
    g_shell = shell ? shell : &g_desktop;
}
