#pragma once
// Printing the blank paper forms. PrintBlankForm checks the system's default printer, looks for the form under
// files/ and hands it to the FormPrinter, which prints it with no window of the program shown and reports nothing.
// Tests install a recording FormPrinter, so no printer is needed.
#include <QString>

class FormPrinter
{
public:
    enum class Access { NoDefaultPrinter, CannotOpen, Ready };

    virtual ~FormPrinter() = default;
    // Whether the system's default printer can be reached.
    virtual Access defaultPrinter() = 0;
    // Prints the HTML document at path on the default printer; a failure is not reported.
    virtual void print(const QString &path) = 0;

    // The program's instance: the system printer unless another one is installed.
    static FormPrinter &instance();
    static void install(FormPrinter *printer);
};

// Prints files/<fileName>. Always returns true; what went wrong has been shown to the operator.
bool PrintBlankForm(const QString &fileName);
