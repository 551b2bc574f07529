#pragma once
// Printing the blank paper forms. PrintBlankForm checks the system's default printer, looks for the form under
// files/ and hands it to the FormPrinter, which shows it in a print preview on A4 and reports nothing.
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

// Prints files/<fileName>. Always returns true; what went wrong has been shown to the operator. Without a default
// printer the operator may save the form as a PDF instead, to print elsewhere; declining that shows the error.
bool PrintBlankForm(const QString &fileName);

// The blank form at formPath as an A4 PDF at pdfPath. Throws AppError when it cannot be read or written.
void SaveBlankFormPdf(const QString &formPath, const QString &pdfPath);
