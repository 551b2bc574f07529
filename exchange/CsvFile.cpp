#include "exchange/CsvFile.h"

#include "db/RecordTables.h"
#include "exchange/DataFile.h"
#include "exchange/ExchangeProgress.h"
#include "exchange/ExportFile.h"
#include "exchange/RowSource.h"
#include "exchange/ImportText.h"
#include "db/TPubDB.h"
#include "platform/AppError.h"
#include "platform/Prompts.h"

#include <QFileInfo>

#include <deque>
#include <optional>
#include <string_view>
#include <type_traits>

namespace {

// A quoted field's content with its doubled quotes made single.
QString undoubled(QStringView inner)
{
    return inner.toString().replace(QStringLiteral("\"\""), QStringLiteral("\""));
}
QByteArray undoubled(QByteArrayView inner)
{
    return inner.toByteArray().replace("\"\"", "\"");
}

// Splits CSV into records, one at a time (RFC 4180, with LF or CR LF at the end of a record). The fields are views
// into the text, or into rewritten copies for quoted fields with doubled quotes. Text is a file's decoded text
// (QStringView) or its bytes (QByteArrayView): a comma, a quote, CR and LF are never part of a longer character in
// UTF-8 or in code page 936, so the bytes split exactly as the text does, and a record's bytes decode on their own.
template <typename Text>
class CsvRecords
{
public:
    explicit CsvRecords(Text text) : m_text(text) {}

    // The next record into fields; false at the end of the text or on broken quoting (error() says where).
    // Empty lines are passed over.
    bool next(QList<Text> &fields)
    {
        fields.clear();
        m_copies.clear();
        const qsizetype n = m_text.size();
        while (m_at < n && (at(m_at) == u'\n' || at(m_at) == u'\r')) {
            if (at(m_at) == u'\n')
                ++m_line;
            ++m_at;
        }
        if (m_at >= n)
            return false;
        m_recordLine = m_line;
        m_recordStart = m_at;
        for (;;) {
            if (m_at < n && at(m_at) == u'"') {
                // A quoted field: up to the quote that is not doubled.
                const qsizetype from = ++m_at;
                bool doubled = false;
                for (;;) {
                    if (m_at >= n) {
                        m_error = QStringLiteral("第%1行开始的引号没有结束").arg(m_recordLine);
                        return false;
                    }
                    const char16_t c = at(m_at);
                    if (c == u'"') {
                        if (m_at + 1 < n && at(m_at + 1) == u'"') {
                            doubled = true;
                            m_at += 2;
                            continue;
                        }
                        break;
                    }
                    if (c == u'\n')
                        ++m_line;
                    ++m_at;
                }
                const Text inner = m_text.sliced(from, m_at - from);
                ++m_at; // the closing quote
                if (doubled) {
                    m_copies.push_back(undoubled(inner));
                    fields << Text(m_copies.back());
                } else {
                    fields << inner;
                }
                if (m_at < n && at(m_at) != u',' && at(m_at) != u'\r' && at(m_at) != u'\n') {
                    m_error = QStringLiteral("第%1行的引号后面不是逗号或行尾").arg(m_line);
                    return false;
                }
            } else {
                const qsizetype from = m_at;
                while (m_at < n && at(m_at) != u',' && at(m_at) != u'\r' && at(m_at) != u'\n') {
                    if (at(m_at) == u'"') {
                        m_error = QStringLiteral("第%1行有不在字段开头的引号").arg(m_line);
                        return false;
                    }
                    ++m_at;
                }
                fields << m_text.sliced(from, m_at - from);
            }
            if (m_at < n && at(m_at) == u',') {
                ++m_at;
                continue;
            }
            // The end of the record: CR LF, LF, a lone CR, or the end of the text.
            if (m_at < n && at(m_at) == u'\r')
                ++m_at;
            if (m_at < n && at(m_at) == u'\n')
                ++m_at;
            ++m_line;
            return true;
        }
    }
    QString error() const { return m_error; }
    // The line on which the last record began, from 1.
    qint64 recordLine() const { return m_recordLine; }
    // The last record as it stands in the text, its line end included.
    Text record() const { return m_text.sliced(m_recordStart, m_at - m_recordStart); }

private:
    char16_t at(qsizetype i) const
    {
        if constexpr (std::is_same_v<Text, QByteArrayView>)
            return char16_t(uchar(m_text[i]));
        else
            return m_text[i].unicode();
    }

    Text m_text;
    qsizetype m_at = 0;
    qsizetype m_recordStart = 0;
    qint64 m_line = 1;
    qint64 m_recordLine = 1;
    QString m_error;
    std::deque<std::conditional_t<std::is_same_v<Text, QByteArrayView>, QByteArray, QString>> m_copies;
};

// One file of an import, read and checked. Its bytes are held, never its decoded text: a record is decoded when
// it is imported, so that the files' text (two bytes a character) is never held whole.
struct CsvInput
{
    QString fileName;
    importtext::Encoding encoding = importtext::Encoding::Utf8;
    QByteArray bytes;
    const TableDef *table = nullptr;
    qint64 rows = 0;
};

// One record of a file decoded, its fields views into its text (and into the splitter's copies of fields with
// doubled quotes, which is why the splitter lives as long as the fields).
class DecodedRecord
{
public:
    QList<QStringView> &decode(const importtext::PieceDecoder &decoder, QByteArrayView record)
    {
        m_text = decoder.decode(record);
        m_split.emplace(m_text);
        m_split->next(m_fields);
        return m_fields;
    }

private:
    QString m_text;
    std::optional<CsvRecords<QStringView>> m_split;
    QList<QStringView> m_fields;
};

// The table whose columns the header names, or the refusal. The header's own rules (a name twice, id past the
// first column) are the import's shared ones and come later; here only which table it is.
QString tableOfHeader(const QList<QStringView> &header, const TableDef **table)
{
    if (header.isEmpty() || header.first().trimmed().compare(QLatin1String("id"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("表头的第1列应当是id（导出方的记录号），实为“%1”")
            .arg(header.isEmpty() ? QString() : header.first().left(40).toString());
    if (header.size() < 2)
        return QStringLiteral("表头只有id一列");
    std::vector<const TableDef *> candidates;
    for (const TableDef &t : tables::all())
        candidates.push_back(&t);
    for (qsizetype i = 1; i < header.size(); ++i) {
        const QString name = header.at(i).trimmed().toString();
        if (name.isEmpty())
            return QStringLiteral("表头的第%1列没有列名").arg(i + 1);
        if (name.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0)
            continue;
        std::vector<const TableDef *> left;
        for (const TableDef *t : candidates) {
            for (const ColumnDef &c : t->columns)
                if (c.name.compare(name, Qt::CaseInsensitive) == 0) {
                    left.push_back(t);
                    break;
                }
        }
        if (left.empty()) {
            bool anywhere = false;
            for (const TableDef &t : tables::all())
                anywhere = anywhere || t.column(name) != nullptr;
            return anywhere ? QStringLiteral("表头的列不属于同一个表（第%1列“%2”）").arg(i + 1).arg(name.left(40))
                            : QStringLiteral("表头的第%1列“%2”不是任何一个表的列名").arg(i + 1).arg(name.left(40));
        }
        candidates = left;
    }
    if (candidates.size() > 1) {
        QStringList names;
        for (const TableDef *t : candidates)
            names << t->name;
        return QStringLiteral("表头的列是%1几个表共有的，无法确定是哪个表").arg(names.join(QStringLiteral("、")));
    }
    *table = candidates.front();
    return QString();
}

// Reads and checks one file; the refusal text, or empty.
QString readInput(CsvInput &in)
{
    bool readOk = false;
    in.bytes = ReadWholeFile(in.fileName, &readOk);
    if (!readOk)
        return QStringLiteral("文件不存在、为空或无法读取");
    in.encoding = importtext::encodingOf(in.bytes);
    const importtext::PieceDecoder decoder(in.bytes);
    CsvRecords<QByteArrayView> records(decoder.body());
    QList<QByteArrayView> raw;
    if (!records.next(raw))
        return records.error().isEmpty() ? QStringLiteral("文件中没有表头") : records.error();
    const qsizetype columns = raw.size();
    DecodedRecord header;
    const QString refusal = tableOfHeader(header.decode(decoder, records.record()), &in.table);
    if (!refusal.isEmpty())
        return refusal;
    while (records.next(raw)) {
        if (raw.size() != columns)
            return QStringLiteral("第%1行有%2项，表头有%3项")
                .arg(records.recordLine())
                .arg(raw.size())
                .arg(columns);
        ++in.rows;
    }
    return records.error();
}

// A value as a CSV field.
void appendField(QString &line, const QString &value)
{
    bool quote = false;
    const std::u16string_view units(reinterpret_cast<const char16_t *>(value.utf16()), size_t(value.size()));
    for (const char16_t c : units) {
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        line += value;
        return;
    }
    line += QLatin1Char('"');
    for (QChar c : value) {
        if (c == QLatin1Char('"'))
            line += QLatin1Char('"');
        line += c;
    }
    line += QLatin1Char('"');
}

void writeTable(TPubDB &db, const TableDef &table, ExportFile &out, ExchangeProgress &progress)
{
    progress.setLabel(table.exportLabel);
    progress.setBar(0);
    qint64 n = 0;
    {
        RowSource count(db, QStringLiteral("select count(*) from ") + table.name);
        n = count.step() ? count.text(0).toLongLong() : 0;
    }
    RowSource rows(db, exportSelect(table.name));
    const int columns = rows.columnCount();
    QString line;
    out.writeBytes("\xEF\xBB\xBF");
    for (int c = 0; c < columns; ++c) {
        if (c)
            line += QLatin1Char(',');
        appendField(line, rows.columnName(c));
    }
    out.writeUtf8Line(line);
    const qint64 step = (n + 99) / 100;
    qint64 d = 0;
    while (rows.step()) {
        progress.checkStop();
        line.resize(0);
        for (int c = 0; c < columns; ++c) {
            if (c)
                line += QLatin1Char(',');
            appendField(line, rows.text(c));
        }
        out.writeUtf8Line(line);
        ++d;
        if (d % step == 0 || d == n) {
            const int p = percentDone(d, n);
            progress.setBar(p);
            progress.setFigure(progressFigure(p, int(d), int(n)));
            progress.processEvents();
        }
    }
}

} // namespace

QStringList csvExportNames(const QString &fileName)
{
    QString base = fileName;
    if (base.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        base.chop(4);
    QStringList names;
    for (const TableDef &t : tables::all())
        names << base + QLatin1Char('_') + t.name + QStringLiteral(".csv");
    return names;
}

bool ListExportCsv(TPubDB &db, const QString &fileName, ExchangeProgress &progress)
{
    return writeExportsReported(csvExportNames(fileName), [&](std::vector<std::unique_ptr<ExportFile>> &out) {
        const auto &all = tables::all();
        for (size_t i = 0; i < all.size(); ++i)
            writeTable(db, all[i], *out[i], progress);
        progress.stopTimer();
    });
}

ImportReport getDataFromCsv(TPubDB &db, const QStringList &fileNames, ExchangeProgress &progress)
{
    ImportReport report;
    std::vector<CsvInput> inputs(size_t(fileNames.size()));
    for (qsizetype i = 0; i < fileNames.size(); ++i) {
        CsvInput &in = inputs[size_t(i)];
        in.fileName = fileNames.at(i);
        const QString refusal = readInput(in);
        if (!refusal.isEmpty()) {
            Prompts::instance().warning(QStringLiteral("无法导入CSV文件%1：%2。未导入任何数据。")
                                            .arg(QFileInfo(in.fileName).fileName(), refusal));
            return report;
        }
    }
    report.fileRead = true;
    const auto &all = tables::all();
    for (auto &c : report.counts)
        c.result = ResultAbsent;
    {
        ImportSession session(db);
        for (size_t t = 0; t < all.size(); ++t) {
            const TableDef &table = all[t];
            progress.setBar(0);
            progress.setLabel(table.importLabel);
            qint64 n = 0;
            bool given = false;
            for (const CsvInput &in : inputs)
                if (in.table == &table) {
                    n += in.rows;
                    given = true;
                }
            if (!given)
                continue;
            ImportCounts &counts = report.counts[t];
            counts.result = n == 0 ? ResultNoData : ResultImported;
            const qint64 step = (n + 99) / 100;
            qint64 d = 0;
            QList<QByteArrayView> raw;
            DecodedRecord record;
            for (CsvInput &in : inputs) {
                if (in.table != &table)
                    continue;
                // The file was checked whole when it was read: its records split here as they did then.
                const importtext::PieceDecoder decoder(in.bytes);
                CsvRecords<QByteArrayView> records(decoder.body());
                records.next(raw);
                QList<QStringView> &headerFields = record.decode(decoder, records.record());
                headerFields.removeFirst();
                QStringList names;
                for (QStringView name : headerFields)
                    names << name.toString();
                const ImportHeader header = importHeader(db, table, names);
                while (records.next(raw)) {
                    progress.checkStop();
                    QList<QStringView> &fields = record.decode(decoder, records.record());
                    fields.removeFirst();
                    // The table's counts themselves: on the office server a row is counted when its batch is
                    // stored, after this call.
                    ImportRow(session, table, header, fields, counts, LogForm::WithDate);
                    ++d;
                    if (d % step == 0 || d == n) {
                        const int p = percentDone(d, n);
                        progress.setBar(p);
                        progress.setFigure(progressFigure(p, int(d), int(n)));
                    }
                    progress.processEvents();
                }
                session.endBlock();
                // The bytes are not needed any more once their rows are in.
                in.bytes = QByteArray();
            }
        }
        session.finish();
    }
    progress.stopTimer();
    QString summary = importSummary(report.counts);
    for (const CsvInput &in : inputs)
        summary += QStringLiteral("\r%1：%2编码，%3（%4）")
                       .arg(QFileInfo(in.fileName).fileName(), importtext::encodingName(in.encoding), in.table->summaryTitle,
                            in.table->name);
    Prompts::instance().information(summary);
    return report;
}
