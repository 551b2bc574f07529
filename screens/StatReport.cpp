/*
 * Lays a table of texts out as an HTML document and draws it page by page between a heading and a
 * page number. print() measures everything in the printer's own pixels, lets QTextDocument split
 * the table into pages of the height left over, and then draws one slice of the document per page.
 * savePdf() sends the same layout to a PDF printer and checks the file afterwards.
 */
#include "screens/StatReport.h"

#include "platform/AppError.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

void setUpA4(QPrinter *printer)
{
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                       QPageLayout::Millimeter));
}

namespace {

QString html(const QList<QStringList> &rows)
{
    QString out = QStringLiteral("<table border='1' cellspacing='0' cellpadding='3' width='100%' "
                                 "style='border-collapse:collapse'>");
    for (int r = 0; r < rows.size(); ++r) {
        // The header row is repeated on every page.
        if (r == 0)
            out += QStringLiteral("<thead>");
        out += QStringLiteral("<tr>");
        for (const QString &cell : rows[r]) {
            const QString tag = r == 0 ? QStringLiteral("th") : QStringLiteral("td");
            // Tag and cell go into one arg() call, which replaces in a single pass, so a cell
            // holding "%1" is printed as it stands.
            out += QStringLiteral("<%1>%2</%1>").arg(tag, cell.toHtmlEscaped());
        }
        out += QStringLiteral("</tr>");
        if (r == 0)
            out += QStringLiteral("</thead>");
    }
    return out + QStringLiteral("</table>");
}

} // namespace

int StatReport::print(QPrinter *printer) const
{
    QPainter painter;
    if (!painter.begin(printer))
        throw AppError(QStringLiteral("无法打印：打印机不可用"));
    // The painter's origin is already the corner of the printable area, so only the width and
    // height are taken over.
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    const QRectF area(0, 0, page.width(), page.height());
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(9);
    // Measured for the printer, not the screen, because the heights derived from it are used as
    // printer pixels.
    const double lineHeight = QFontMetricsF(font, printer).height();
    // The head's 3.2 lines hold the title down to 1.6 and the office and date from 1.7 to 2.7,
    // leaving half a line above the table. In the foot's 1.8 lines the page number begins 1.2
    // lines above the edge.
    const double headHeight = lineHeight * 3.2, footHeight = lineHeight * 1.8;

    // A wide table gets a smaller type so that its columns fit the page's width.
    const int columns = rows.isEmpty() ? 1 : int(rows.first().size());
    QTextDocument document;
    document.setDocumentMargin(0);
    QFont body = font;
    // Up to 7 columns are set in 9 point, 8 to 12 in 7.5 and 13 or more in 5.5, counted from the
    // header row.
    body.setPointSizeF(columns > 12 ? 5.5 : columns > 7 ? 7.5 : 9);
    document.setDefaultFont(body);
    // Ties the layout to the printer's resolution; at screen resolution the type would come out
    // far too small beside a page size given in printer pixels.
    document.documentLayout()->setPaintDevice(printer);
    document.setHtml(html(rows));
    const QSizeF bodySize(area.width(), area.height() - headHeight - footHeight);
    document.setPageSize(bodySize);
    // The total has to be known before the first page is drawn, since each foot shows it.
    const int pages = std::max(1, document.pageCount());

    for (int p = 0; p < pages; ++p) {
        // begin() has already opened the first page, so a new one is started only from the second
        // on.
        if (p > 0)
            printer->newPage();
        painter.setFont(font);
        QFont bold = font;
        bold.setBold(true);
        bold.setPointSizeF(12);
        painter.setFont(bold);
        painter.drawText(QRectF(0, 0, area.width(), lineHeight * 1.6), Qt::AlignHCenter | Qt::AlignVCenter, title);
        painter.setFont(font);
        painter.drawText(QRectF(0, lineHeight * 1.7, area.width(), lineHeight), Qt::AlignLeft,
                         QStringLiteral("填报单位：") + office);
        painter.drawText(QRectF(0, lineHeight * 1.7, area.width(), lineHeight), Qt::AlignRight,
                         QStringLiteral("日期：") + date.toString(QStringLiteral("yyyy-MM-dd")));
        painter.drawText(QRectF(0, area.height() - lineHeight * 1.2, area.width(), lineHeight), Qt::AlignHCenter,
                         QStringLiteral("第 %1 页 共 %2 页").arg(p + 1).arg(pages));

        painter.save();
        painter.translate(0, headHeight - p * bodySize.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, p * bodySize.height(), bodySize.width(), bodySize.height());
        painter.setClipRect(context.clip);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    painter.end();
    return pages;
}

void StatReport::savePdf(const QString &path) const
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setDocName(title);
    setUpA4(&printer);
    print(&printer);
    // Looked at after print() has ended the painter, which finishes the file. A missing or empty
    // file counts as a failure even though print() threw nothing.
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0)
        throw AppError(QStringLiteral("无法写入文件 %1").arg(QFileInfo(path).absoluteFilePath()));
}
