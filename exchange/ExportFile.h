#pragma once
// An export file being written: lines in code page 936 (GB18030) with CR LF, gathered in a temporary file beside
// the target that replaces the target only when commit() is reached (platform/SavedFile.h). A failed export thus
// never leaves half a file in place of an earlier good one.
#include "platform/SavedFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringEncoder>

#include <functional>
#include <memory>
#include <vector>

class ExportFile
{
public:
    // Throws AppError when the temporary file cannot be created.
    explicit ExportFile(const QString &fileName);

    void writeLine(QStringView line);
    // A line built piece by piece, straight from the database's bytes: text as the database holds it (UTF-8),
    // written in code page 936; with breaksAsTags a CR becomes "<br>" and a LF is dropped, as a data file holds a
    // value of several lines. The same bytes as writeLine of the decoded text.
    void appendUtf8(QByteArrayView utf8, bool breaksAsTags = false);
    void appendText(QStringView text);
    // Markup and separators, which are ASCII.
    void appendAscii(QByteArrayView ascii) { m_buffer.append(ascii); }
    // Ends the line built with the append calls.
    void endLine();
    // The same in UTF-8, for the CSV files that spreadsheets open.
    void writeUtf8Line(QStringView line);
    // Bytes as they are, for formats that encode their own text or are binary.
    void writeBytes(QByteArrayView bytes);
    // Writes out what is pending and puts the file in place of the target. Throws AppError on failure.
    void commit();

private:
    void flush();
    // Writes the code-page bytes of one character at out, from the table of the characters met so far.
    char *appendCodePoint(char32_t c, char *out);
    void appendDecoded(QByteArrayView utf8, bool breaksAsTags);

    struct Encoded
    {
        quint8 size = 0; // 0: not encoded yet
        char bytes[4];
    };

    SavedFile m_file;
    QStringEncoder m_encoder;
    QStringEncoder m_utf8{QStringEncoder::Utf8};
    QByteArray m_buffer;
    // One entry per character of the basic plane, filled as the characters are met: the encoder's own bytes,
    // looked up instead of asked for again (asking costs most of an export).
    std::vector<Encoded> m_bmp;
};

class RowSource;

// The statement that reads a table for an export: every column, the records in id order on either engine (a
// server returns rows in no order of its own unless told).
QString exportSelect(const QString &table);

// Appends the current row's value in the column as the exports write it: NULL as nothing, a number as its text.
void appendColumn(ExportFile &out, const RowSource &rows, int column, bool breaksAsTags);

// Writes an export file with write(out), then shows "输出文件成功！", or on any error "输出文件出错！" followed
// by the error's own text (the earlier file then stays as it was). True when the file was written. A stop asked
// by the operator (ExchangeCancelled) leaves the earlier file too, shows nothing and reaches the caller.
bool writeExportReported(const QString &fileName, const std::function<void(ExportFile &)> &write);
// The same for an export of several files (one CSV file a table): all are written before any is put in place.
bool writeExportsReported(const QStringList &fileNames,
                          const std::function<void(std::vector<std::unique_ptr<ExportFile>> &)> &write);
