#include "exchange/xlsx/XlsxWriter.h"

#include "platform/AppError.h"

#include <QFile>

#include <xlsxwriter.h>

namespace xlsx {

namespace {

void check(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        throw AppError(QStringLiteral("写入.xlsx文件出错：") + QString::fromUtf8(lxw_strerror(error)));
}

} // namespace

XlsxWriter::XlsxWriter(const QString &folder)
    : m_path(folder + QStringLiteral("/workbook.xlsx")), m_tempFolder(QFile::encodeName(folder))
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = m_tempFolder.data();
    // No ZIP64: its local extra fields, which the central directory then lacks, make strict readers take the
    // container for inconsistent; a sheet of a million records stays far below 4 GB.
    options.use_zip64 = LXW_FALSE;
    m_book = workbook_new_opt(QFile::encodeName(m_path).constData(), &options);
    if (!m_book)
        throw AppError(QStringLiteral("无法创建.xlsx文件"));
    m_date = workbook_add_format(m_book);
    format_set_num_format(m_date, "yyyy-mm-dd");
    m_dateTime = workbook_add_format(m_book);
    format_set_num_format(m_dateTime, "yyyy-mm-dd hh:mm:ss");
    m_wrap = workbook_add_format(m_book);
    format_set_text_wrap(m_wrap);
}

XlsxWriter::~XlsxWriter()
{
    // A workbook given up before finish() is closed all the same, so that libxlsxwriter frees what it holds; what
    // it writes then is in the temporary folder and goes with it.
    if (m_book)
        workbook_close(m_book);
}

void XlsxWriter::beginSheet(const QString &name)
{
    m_sheet = workbook_add_worksheet(m_book, name.toUtf8().constData());
    if (!m_sheet)
        throw AppError(QStringLiteral("无法在.xlsx文件中建立工作表") + name);
    m_row = 0;
}

void XlsxWriter::addRow(const std::vector<xls::Cell> &cells)
{
    if (m_row >= MaxRowsPerSheet)
        throw AppError(QStringLiteral("工作表超过1048576行"));
    QByteArray utf8;
    for (size_t c = 0; c < cells.size(); ++c) {
        const xls::Cell &cell = cells[c];
        const auto column = lxw_col_t(c);
        switch (cell.kind) {
        case xls::Cell::Empty:
            break;
        case xls::Cell::Number:
            check(worksheet_write_number(m_sheet, m_row, column, cell.number, nullptr));
            break;
        case xls::Cell::Date: {
            double serial = 0;
            const bool midnight = !cell.time.isValid() || cell.time == QTime(0, 0);
            if (cell.date >= QDate(1900, 3, 1) && xls::toSerial(cell.date, cell.time, &serial)) {
                check(worksheet_write_number(m_sheet, m_row, column, serial, midnight ? m_date : m_dateTime));
            } else {
                utf8 = xls::dateText(cell.date, cell.time).toUtf8();
                check(worksheet_write_string(m_sheet, m_row, column, utf8.constData(), nullptr));
            }
            break;
        }
        case xls::Cell::Text:
            if (cell.text.isEmpty())
                break;
            utf8 = cell.text.toUtf8();
            check(worksheet_write_string(m_sheet, m_row, column, utf8.constData(),
                                         cell.text.contains(QLatin1Char('\n')) ? m_wrap : nullptr));
            break;
        }
    }
    ++m_row;
}

void XlsxWriter::finish()
{
    lxw_workbook *book = m_book;
    m_book = nullptr;
    check(workbook_close(book));
}

} // namespace xlsx
