#pragma once
// XlsxWriter: writes an Office Open XML workbook (.xlsx) through libxlsxwriter in its constant-memory mode, rows
// streamed in sheet by sheet: each row goes to a temporary file as it is added, so a national table of a million
// rows costs no more memory than a few hundred rows.
//
//   xlsx::XlsxWriter w(tempFolder);          // throws AppError when the workbook cannot be started
//   w.beginSheet("zjry");
//   w.addRow({Cell::fromText("id"), ...});   // row 1, then one call per record
//   w.finish();                              // the finished file is w.path()
//
// Cells as the .xls writer makes them: Text an inline string, never a number (an empty text leaves the cell
// empty; a text with a line break gets a wrapping format); Number a number; Date a serial number with the format
// yyyy-mm-dd, or yyyy-mm-dd hh:mm:ss when the time is not midnight, and before 1900-03-01 the text form of the
// date, which Excel and LibreOffice would read as different days.
//
// libxlsxwriter's work on each cell takes about twice what reading the record and making its cells does: it runs
// on a thread of its own, fed with rows already encoded (UTF-8, serial numbers) a batch at a time, while the
// caller reads the next records.
#include "exchange/xls/XlsCell.h"

#include <QString>
#include <QStringEncoder>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace xlsx {

// A sheet holds 1,048,576 rows: the header row and 1,048,575 records.
constexpr qint64 MaxRowsPerSheet = 1048576;
constexpr qint64 MaxDataRowsPerSheet = MaxRowsPerSheet - 1;
constexpr int MaxColumns = 16384;

class XlsxWriter
{
public:
    // The workbook and libxlsxwriter's own temporary files go into folder.
    explicit XlsxWriter(const QString &folder);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter &) = delete;
    XlsxWriter &operator=(const XlsxWriter &) = delete;

    void beginSheet(const QString &name);
    // The next row of the current sheet, cells from column 1 on. Throws AppError when libxlsxwriter has refused
    // a cell before (the caller has checked the limits before).
    void addRow(const std::vector<xls::Cell> &cells);
    // Writes the rest and the zip container. Throws AppError on failure.
    void finish();
    QString path() const { return m_path; }

private:
    // Encoded rows on their way to the writing thread.
    struct Batch
    {
        enum Kind : quint8 { Sheet, RowEnd, Number, Date, DateTime, Text, WrapText };
        struct Item
        {
            Kind kind;
            quint16 column;
            double number;   // Number, Date, DateTime
            qsizetype text;  // Sheet, Text, WrapText: where its NUL-terminated UTF-8 starts in texts
        };
        std::vector<Item> items;
        QByteArray texts;
        size_t rows = 0;
    };
    static constexpr size_t kBatchRows = 256;
    static constexpr size_t kBatches = 8;

    void appendText(Batch::Kind kind, quint16 column, const QString &text);
    void send();
    void throwIfFailed();
    void writeBatches();
    void write(const Batch &batch);

    QString m_path;
    QByteArray m_tempFolder;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr; // the writing thread's
    lxw_format *m_date = nullptr;
    lxw_format *m_dateTime = nullptr;
    lxw_format *m_wrap = nullptr;
    quint32 m_row = 0;      // the writing thread's row of the current sheet
    qint64 m_rowsAdded = 0; // the caller's count of the current sheet

    Batch m_batch; // being filled by the caller
    // Each text on its own: a lone surrogate at the end of one must not join the start of the next.
    QStringEncoder m_utf8{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_queue;
    bool m_closing = false;   // no more batches come
    bool m_cancelled = false; // the writing thread is to stop
    QString m_failure;        // libxlsxwriter's refusal, from the writing thread
    std::thread m_writer;
};

} // namespace xlsx
