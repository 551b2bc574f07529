#include "screens/FormPrinter.h"

#include "platform/AppError.h"
#include "platform/Codec.h"
#include "platform/Paths.h"
#include "platform/Prompts.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

namespace {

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

    void print(const QString &path) override
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        QTextDocument document;
        document.setHtml(codec::fromGbk(file.readAll()));
        QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                          QPageLayout::Millimeter));
        printer.setDocName(path.section('/', -1));
        document.print(&printer);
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

bool PrintBlankForm(const QString &fileName)
{
    FormPrinter &printer = FormPrinter::instance();
    switch (printer.defaultPrinter()) {
    case FormPrinter::Access::NoDefaultPrinter:
        throw AppError(QStringLiteral("没有选择默认打印机，请在系统中设置默认打印机"));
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
