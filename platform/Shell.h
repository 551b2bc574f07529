#pragma once
// Opening a document in the system's viewer, without waiting for it. Tests install a recording double.
#include <QString>

class Shell
{
public:
    virtual ~Shell() = default;
    // Hands the document to the desktop's default application; does not wait and reports nothing.
    virtual void openDocument(const QString &path) = 0;

    static Shell &instance();
    static void install(Shell *shell);
};
