#include "screens/FormPrinter.h"

#include "platform/AppError.h"
#include "platform/Codec.h"
#include "platform/Paths.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinterInfo>
#include <QTextDocument>

namespace {

// The form laid out for paper. The document's default font must be sized in points: the window's font is sized in
// pixels, and a heading sized in points on top of it comes out a few points high on a printer or PDF of high
// resolution (the forms' titles were unreadable specks).
void setFormHtml(QTextDocument &document, const QByteArray &gbk)
{
    QFont font = document.defaultFont();
    font.setPointSizeF(11);
    document.setDefaultFont(font);
    document.setHtml(codec::fromGbk(gbk));
}

void setUpPage(QPrinter *printer, const QString &path)
{
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                       QPageLayout::Millimeter));
    printer->setDocName(path.section('/', -1));
}

// The system's default printer through Qt's print support; the HTML form is laid out by QTextDocument.
class SystemFormPrinter : public FormPrinter
{
public:
    Access defaultPrinter() override
    {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull())
            return Access::NoDefaultPrinter;
        QPrinter printer(info);
        if (!printer.isValid() || info.state() == QPrinter::Error)
            return Access::CannotOpen;
        return Access::Ready;
    }

    // The form in a print preview, as the statistics' reports: the operator sees the page, prints it, or saves
    // it as a PDF from the print dialog.
    void print(const QString &path) override
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        QTextDocument document;
        setFormHtml(document, file.readAll());
        QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
        setUpPage(&printer, path);
        QPrintPreviewDialog preview(&printer, QApplication::activeWindow());
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                         [&document](QPrinter *p) { document.print(p); });
        preview.exec();
    }
};

FormPrinter *g_installed = nullptr;

} // namespace

FormPrinter &FormPrinter::instance()
{
    static SystemFormPrinter system;
    return g_installed ? *g_installed : system;
}

void FormPrinter::install(FormPrinter *printer)
{
    g_installed = printer;
}

void SaveBlankFormPdf(const QString &formPath, const QString &pdfPath)
{
    QFile file(formPath);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("未发现表格文件，请检查采集系统文件是否丢失！") + formPath);
    QTextDocument document;
    setFormHtml(document, file.readAll());
    {
        QPdfWriter writer(pdfPath);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                         QPageLayout::Millimeter));
        writer.setTitle(formPath.section('/', -1));
        document.print(&writer);
    }
    if (QFileInfo(pdfPath).size() == 0)
        throw AppError(QStringLiteral("无法写入文件 %1").arg(QFileInfo(pdfPath).absoluteFilePath()));
}

bool PrintBlankForm(const QString &fileName)
{
    FormPrinter &printer = FormPrinter::instance();
    switch (printer.defaultPrinter()) {
    case FormPrinter::Access::NoDefaultPrinter: {
        // An office without a printer can still hand the form on: as a PDF, printed elsewhere.
        const QString path = paths::filePath(fileName);
        const QString pdf = QFile::exists(path) ? Prompts::instance().saveFileName(
                                                      {QFileInfo(fileName).completeBaseName() + QStringLiteral(".pdf"),
                                                       QStringLiteral("PDF 文件|*.pdf"), QStringLiteral(".pdf")})
                                                : QString();
        if (pdf.isEmpty())
            throw AppError(QStringLiteral("没有选择默认打印机，请在系统中设置默认打印机"));
        SaveBlankFormPdf(path, pdf);
        Prompts::instance().information(QStringLiteral("表格已保存为PDF文件：") + pdf);
        return true;
    }
    case FormPrinter::Access::CannotOpen:
        // Nothing could be printed on a printer that cannot be reached.
        Prompts::instance().information(QStringLiteral("获取打印机信息错误"));
        return true;
    case FormPrinter::Access::Ready:
        break;
    }
    const QString path = paths::filePath(fileName);
    if (!QFile::exists(path))
        Prompts::instance().information(QStringLiteral("未发现表格文件，请检查采集系统文件是否丢失！") + path);
    printer.print(path);
    return true;
}
