/*
 * Turns rows of cells into a workbook on disk with two threads. The calling thread encodes cells
 * into m_batch, and send() moves batches into a bounded queue guarded by m_mutex; the writing
 * thread takes them out and makes the library calls for sheets and cells. A refusal by the library
 * is kept in m_failure and thrown on the calling thread at its next beginSheet(), send() or
 * finish(). beginSheet() must come before the first addRow(), and the workbook is closed only
 * after the writing thread has been joined.
 */
#include "exchange/xlsx/XlsxWriter.h"

#include "platform/AppError.h"
#include "exchange/xlsx/LibXlsx.h"

#include <QFile>

namespace xlsx {

namespace {

QString errorText(lxw_error error)
{
    return QStringLiteral("写入.xlsx文件出错：") + QString::fromUtf8(libxlsxwriter().lxw_strerror(error));
}

void check(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        throw AppError(errorText(error));
}

} // namespace

XlsxWriter::XlsxWriter(const QString &folder)
    : m_path(folder + QStringLiteral("/workbook.xlsx")), m_tempFolder(QFile::encodeName(folder))
{
    lxw_workbook_options options{};
    // In this mode only the current row is held, so rows must be written in ascending order, and
    // strings go inline instead of into a shared table.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = m_tempFolder.data();
    // No ZIP64: its local extra fields, which the central directory then lacks, make strict readers take the
    // container for inconsistent; a sheet of a million records stays far below 4 GB.
    options.use_zip64 = LXW_FALSE;
    const LibXlsxwriter &lxw = libxlsxwriter();
    m_book = lxw.workbook_new_opt(QFile::encodeName(m_path).constData(), &options);
    if (!m_book)
        throw AppError(QStringLiteral("无法创建.xlsx文件"));
    m_date = lxw.workbook_add_format(m_book);
    lxw.format_set_num_format(m_date, "yyyy-mm-dd");
    m_dateTime = lxw.workbook_add_format(m_book);
    lxw.format_set_num_format(m_dateTime, "yyyy-mm-dd hh:mm:ss");
    m_wrap = lxw.workbook_add_format(m_book);
    lxw.format_set_text_wrap(m_wrap);
    // Started last: the thread uses m_book and the formats without a lock, and a constructor that
    // threw after this would destroy a joinable thread, which ends the program.
    m_writer = std::thread([this] { writeBatches(); });
}

XlsxWriter::~XlsxWriter()
{
    if (m_writer.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the mutex so that the writing thread cannot miss it between testing its
            // condition and going to sleep; batches still queued are dropped.
            m_cancelled = true;
        }
        m_changed.notify_all();
        m_writer.join();
    }
    // A workbook given up before finish() is closed all the same, so that libxlsxwriter frees what it holds; what
    // it writes then is in the temporary folder and goes with it.
    if (m_book)
        libxlsxwriter().workbook_close(m_book);
}

void XlsxWriter::appendText(Batch::Kind kind, quint16 column, const QString &text)
{
    QByteArray &texts = m_batch.texts;
    const qsizetype at = texts.size();
    // At most three bytes a UTF-16 unit, and the NUL.
    texts.resize(at + text.size() * 3 + 1);
    char *end = m_utf8.appendToBuffer(texts.data() + at, text);
    *end++ = '\0';
    // The reserve is cut back to what was used: "a中" reserves 7 bytes and keeps 5, four of UTF-8
    // and the NUL.
    texts.resize(end - texts.constData());
    m_batch.items.push_back({kind, column, 0, at});
}

void XlsxWriter::beginSheet(const QString &name)
{
    throwIfFailed();
    appendText(Batch::Sheet, 0, name);
    m_rowsAdded = 0;
}

void XlsxWriter::addRow(const std::vector<xls::Cell> &cells)
{
    if (m_rowsAdded >= MaxRowsPerSheet)
        throw AppError(QStringLiteral("工作表超过1048576行"));
    ++m_rowsAdded;
    // A row of 5, empty, "ab" becomes Number at column 0, Text at column 2 and RowEnd: an empty
    // cell adds no item but keeps its column.
    for (size_t c = 0; c < cells.size(); ++c) {
        const xls::Cell &cell = cells[c];
        const auto column = quint16(c);
        switch (cell.kind) {
        case xls::Cell::Empty:
            break;
        case xls::Cell::Number:
            m_batch.items.push_back({Batch::Number, column, cell.number, 0});
            break;
        case xls::Cell::Date: {
            double serial = 0;
            const bool midnight = !cell.time.isValid() || cell.time == QTime(0, 0);
            // Excel counts a 29 February 1900 that never was, so its serial numbers agree with the
            // calendar only from 1 March on; a date that toSerial() refuses becomes text too.
            if (cell.date >= QDate(1900, 3, 1) && xls::toSerial(cell.date, cell.time, &serial))
                m_batch.items.push_back({midnight ? Batch::Date : Batch::DateTime, column, serial, 0});
            else
                appendText(Batch::Text, column, xls::dateText(cell.date, cell.time));
            break;
        }
        case xls::Cell::Text:
            if (!cell.text.isEmpty())
                appendText(cell.text.contains(QLatin1Char('\n')) ? Batch::WrapText : Batch::Text, column, cell.text);
            break;
        }
    }
    m_batch.items.push_back({Batch::RowEnd, 0, 0, 0});
    if (++m_batch.rows >= kBatchRows)
        send();
}

void XlsxWriter::send()
{
    if (m_batch.items.empty())
        return;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Holds the caller back while 8 batches are queued; a failure also ends the wait, because
        // nobody empties the queue after one.
        m_changed.wait(lock, [&] { return m_queue.size() < kBatches || !m_failure.isEmpty(); });
        if (m_failure.isEmpty())
            m_queue.push_back(std::move(m_batch));
    }
    m_changed.notify_all();
    // The row count must return to zero, or every later row would be sent as a batch of its own;
    // after a failure this discards the batch.
    m_batch = Batch();
    throwIfFailed();
}

void XlsxWriter::throwIfFailed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_failure.isEmpty())
        throw AppError(m_failure);
}

void XlsxWriter::writeBatches()
{
    for (;;) {
        Batch batch;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] { return m_cancelled || m_closing || !m_queue.empty(); });
            // With m_closing set the loop goes on until the queue is empty, so batches queued
            // before finish() are still written; m_cancelled stops it at once.
            if (m_cancelled || m_queue.empty())
                return;
            batch = std::move(m_queue.front());
            m_queue.pop_front();
        }
        m_changed.notify_all();
        try {
            write(batch);
        } catch (const AppError &e) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_failure = e.text();
            m_queue.clear();
            m_changed.notify_all();
            return;
        }
    }
}

void XlsxWriter::write(const Batch &batch)
{
    const LibXlsxwriter &lxw = libxlsxwriter();
    const auto text = [&](const Batch::Item &item) { return batch.texts.constData() + item.text; };
    for (const Batch::Item &item : batch.items) {
        switch (item.kind) {
        case Batch::Sheet:
            m_sheet = lxw.workbook_add_worksheet(m_book, text(item));
            if (!m_sheet)
                throw AppError(QStringLiteral("无法在.xlsx文件中建立工作表") + QString::fromUtf8(text(item)));
            m_row = 0;
            break;
        case Batch::RowEnd:
            ++m_row;
            break;
        case Batch::Number:
            check(lxw.worksheet_write_number(m_sheet, m_row, item.column, item.number, nullptr));
            break;
        case Batch::Date:
        case Batch::DateTime:
            check(lxw.worksheet_write_number(m_sheet, m_row, item.column, item.number,
                                             item.kind == Batch::Date ? m_date : m_dateTime));
            break;
        case Batch::Text:
        case Batch::WrapText:
            check(lxw.worksheet_write_string(m_sheet, m_row, item.column, text(item),
                                             item.kind == Batch::WrapText ? m_wrap : nullptr));
            break;
        }
    }
}

void XlsxWriter::finish()
{
    send();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_all();
    m_writer.join();
    throwIfFailed();
    // Cleared before closing, so that the destructor does not close the workbook again when
    // check() throws.
    lxw_workbook *book = m_book;
    m_book = nullptr;
    check(libxlsxwriter().workbook_close(book));
}

} // namespace xlsx
