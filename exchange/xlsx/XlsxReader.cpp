#include "exchange/xlsx/XlsxReader.h"

#include "exchange/xls/XlsCell.h"
#include "exchange/xlsx/LibXlsx.h"

#include <QDateTime>
#include <QFile>
#include <QIODevice>
#include <QXmlStreamReader>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace xlsx {

namespace {

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
constexpr qint64 kRatioFromBytes = qint64(1) << 20;

// The column of a reference's letters ("C7" gives 3), and its row; false for anything but letters and digits.
bool parseReference(QStringView ref, int *column, int *row)
{
    qsizetype i = 0;
    qint64 c = 0;
    while (i < ref.size() && ref[i] >= QLatin1Char('A') && ref[i] <= QLatin1Char('Z') && c <= kMaxColumns) {
        c = c * 26 + (ref[i].unicode() - 'A' + 1);
        ++i;
    }
    if (i == 0 || i > 3 || i == ref.size())
        return false;
    qint64 r = 0;
    const qsizetype digitsFrom = i;
    while (i < ref.size() && ref[i] >= QLatin1Char('0') && ref[i] <= QLatin1Char('9') && r <= kMaxRows) {
        r = r * 10 + (ref[i].unicode() - '0');
        ++i;
    }
    if (i != ref.size() || i - digitsFrom > 7)
        return false;
    *column = int(c);
    *row = int(r);
    return true;
}

// "C7" for column 3, row 7.
QString referenceText(int column, int row)
{
    QString letters;
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(char16_t('A' + (c - 1) % 26)));
    return letters + QString::number(row);
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// OOXML writes characters that XML cannot hold (CR among them) as _xHHHH_. Unescapes text from offset from on, in
// place (a row's cells share one buffer).
void unescape(QString &text, qsizetype from = 0)
{
    qsizetype at = text.indexOf(QLatin1String("_x"), from);
    if (at < 0)
        return;
    qsizetype out = at;
    for (qsizetype i = at; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('_') && i + 6 < text.size() && text[i + 1] == QLatin1Char('x') &&
            text[i + 6] == QLatin1Char('_')) {
            int v = 0;
            bool hex = true;
            for (int k = 2; k < 6 && hex; ++k) {
                const int d = hexDigit(text[i + k]);
                hex = d >= 0;
                v = v * 16 + d;
            }
            if (hex) {
                text[out++] = QChar(char16_t(v));
                i += 6;
                continue;
            }
        }
        text[out++] = text[i];
    }
    text.truncate(out);
}

// Resolves a relationship's target against the folder of the part that names it.
QString resolveTarget(const QString &fromPart, const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QStringList parts = fromPart.split(QLatin1Char('/'));
    parts.removeLast();
    for (const QString &piece : target.split(QLatin1Char('/'))) {
        if (piece == QLatin1String(".."))
            !parts.isEmpty() ? parts.removeLast() : void();
        else if (piece != QLatin1String(".") && !piece.isEmpty())
            parts << piece;
    }
    return parts.join(QLatin1Char('/'));
}

// The relationships part of a part: xl/workbook.xml has xl/_rels/workbook.xml.rels.
QString relationshipsOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

} // namespace

// One entry of the container, inflated as it is read, with the bounds of the file's treatment as hostile.
class XlsxReader::Entry : public QIODevice
{
public:
    Entry(XlsxReader &reader, const QString &name) : m_reader(reader), m_name(name)
    {
        const zip_int64_t index = libzip().zip_name_locate(reader.m_zip, name.toUtf8().constData(), 0);
        if (index < 0) {
            m_missing = true;
            return;
        }
        zip_stat_t st;
        libzip().zip_stat_init(&st);
        if (libzip().zip_stat_index(reader.m_zip, zip_uint64_t(index), 0, &st) != 0) {
            m_error = QString::fromUtf8(libzip().zip_strerror(reader.m_zip));
            return;
        }
        if ((st.valid & ZIP_STAT_COMP_SIZE) != 0)
            m_compressed = qint64(st.comp_size);
        if ((st.valid & ZIP_STAT_SIZE) != 0 && st.size > zip_uint64_t(reader.m_limits.entryBytes)) {
            m_error = QStringLiteral("%1解压后有%2字节，超过上限").arg(name).arg(qulonglong(st.size));
            return;
        }
        m_file = libzip().zip_fopen_index(reader.m_zip, zip_uint64_t(index), 0);
        if (!m_file) {
            m_error = name + QStringLiteral("无法读取：") + QString::fromUtf8(libzip().zip_strerror(reader.m_zip));
            return;
        }
        open(QIODevice::ReadOnly);
    }
    ~Entry() override
    {
        if (m_file)
            libzip().zip_fclose(m_file);
    }
    bool missing() const { return m_missing; }
    bool usable() const { return m_file != nullptr; }
    QString error() const { return m_error; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (!m_file || !m_error.isEmpty())
            return -1;
        const zip_int64_t n = libzip().zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (n < 0) {
            m_error = m_name + QStringLiteral("无法解压：") + QString::fromUtf8(libzip().zip_file_strerror(m_file));
            return -1;
        }
        m_read += n;
        m_reader.m_inflated += n;
        const XlsxReader::Limits &l = m_reader.m_limits;
        if (m_read > l.entryBytes)
            m_error = QStringLiteral("%1解压后超过%2字节的上限").arg(m_name).arg(l.entryBytes);
        else if (m_reader.m_inflated > l.totalBytes)
            m_error = QStringLiteral("解压后的内容总共超过%1字节的上限").arg(l.totalBytes);
        else if (m_read > kRatioFromBytes && m_read / std::max<qint64>(m_compressed, 1) > l.ratio)
            m_error = QStringLiteral("%1的压缩比超过%2:1（疑为zip炸弹）").arg(m_name).arg(l.ratio);
        return m_error.isEmpty() ? n : -1;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    XlsxReader &m_reader;
    QString m_name;
    zip_file_t *m_file = nullptr;
    qint64 m_compressed = 0;
    qint64 m_read = 0;
    bool m_missing = false;
    QString m_error;
};

namespace {

// Reads an entry's XML token by token. A DTD or an entity reference is refused: the workbook formats use neither,
// and entities are how XML is made to expand.
class Xml
{
public:
    explicit Xml(QIODevice *device) : m_xml(device)
    {
        // Elements are told apart by their local names; resolving namespaces would cost a third of the reading.
        m_xml.setNamespaceProcessing(false);
    }
    // The next start element, or false at the end of the document or on an error.
    bool next()
    {
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType t = m_xml.readNext();
            if (t == QXmlStreamReader::DTD || t == QXmlStreamReader::EntityReference) {
                m_refused = QStringLiteral("XML中含有DTD或实体引用");
                return false;
            }
            if (t == QXmlStreamReader::StartElement || t == QXmlStreamReader::EndElement) {
                m_name = m_xml.name();
                const qsizetype colon = m_name.indexOf(QLatin1Char(':'));
                if (colon >= 0)
                    m_name = m_name.mid(colon + 1);
                return true;
            }
        }
        return false;
    }
    bool isStart() const { return m_xml.isStartElement(); }
    bool isEnd() const { return m_xml.isEndElement(); }
    QStringView name() const { return m_name; }
    // The current start element's attributes, until the next token. Never kept: a copy held makes the reader
    // allocate its list anew for every element after it.
    QXmlStreamAttributes attributes() const { return m_xml.attributes(); }
    QStringView attribute(QLatin1String name) const
    {
        const QXmlStreamAttributes attributes = m_xml.attributes(); // const: iterating must not copy the list
        for (const QXmlStreamAttribute &a : attributes)
            if (a.qualifiedName() == name)
                return a.value();
        return QStringView();
    }
    // The r:id of a sheet or relationship attribute in any namespace prefix.
    QStringView relationshipId() const
    {
        const QXmlStreamAttributes attributes = m_xml.attributes();
        for (const QXmlStreamAttribute &a : attributes)
            if (a.qualifiedName().endsWith(QLatin1String(":id")))
                return a.value();
        return QStringView();
    }
    // Appends the text of the current element, up to its end, to out (or passes over it when out is null); false
    // when it holds elements or a refused token.
    bool appendText(QString *out)
    {
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType t = m_xml.readNext();
            if (t == QXmlStreamReader::Characters) {
                if (out)
                    out->append(m_xml.text());
            } else if (t == QXmlStreamReader::EndElement) {
                return true;
            } else if (t == QXmlStreamReader::DTD || t == QXmlStreamReader::EntityReference) {
                m_refused = QStringLiteral("XML中含有DTD或实体引用");
                return false;
            } else if (t == QXmlStreamReader::StartElement) {
                m_refused = QStringLiteral("XML结构不符");
                return false;
            }
        }
        return false;
    }
    bool text(QString *out)
    {
        out->clear();
        return appendText(out);
    }
    // Why the reading stopped early, or empty at a proper end.
    QString problem(const QString &entryError) const
    {
        if (!entryError.isEmpty())
            return entryError;
        if (!m_refused.isEmpty())
            return m_refused;
        if (m_xml.hasError())
            return QStringLiteral("XML有误（第%1行）：").arg(m_xml.lineNumber()) + m_xml.errorString();
        return QString();
    }
    void refuse(const QString &why) { m_refused = why; }
    bool refused() const { return !m_refused.isEmpty(); }

private:
    QXmlStreamReader m_xml;
    QStringView m_name;
    QString m_refused;
};

} // namespace

XlsxReader::XlsxReader() = default;
XlsxReader::XlsxReader(const Limits &limits) : m_limits(limits) {}

XlsxReader::~XlsxReader()
{
    if (m_zip)
        libzip().zip_discard(m_zip);
}

bool XlsxReader::fail(const QString &text)
{
    if (m_error.isEmpty())
        m_error = text;
    return false;
}

bool XlsxReader::open(const QString &path)
{
    m_error.clear();
    int code = 0;
    zip_t *zip = libzip().zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!zip) {
        zip_error_t e;
        libzip().zip_error_init_with_code(&e, code);
        const QString why = QString::fromUtf8(libzip().zip_error_strerror(&e));
        libzip().zip_error_fini(&e);
        if (code == ZIP_ER_NOENT || code == ZIP_ER_OPEN || code == ZIP_ER_READ)
            return fail(QStringLiteral("文件无法打开：") + why);
        return fail(QStringLiteral("文件不是.xlsx工作簿（可能已加密、已损坏或是其他格式）：") + why);
    }
    return openZip(zip);
}

bool XlsxReader::openData(const QByteArray &bytes)
{
    m_error.clear();
    // The earlier workbook's zip may still read from the earlier bytes: it goes first.
    if (m_zip)
        libzip().zip_discard(m_zip);
    m_zip = nullptr;
    m_data = bytes;
    zip_error_t e;
    libzip().zip_error_init(&e);
    zip_source_t *source = libzip().zip_source_buffer_create(m_data.constData(), zip_uint64_t(m_data.size()), 0, &e);
    zip_t *zip = source ? libzip().zip_open_from_source(source, ZIP_RDONLY, &e) : nullptr;
    if (!zip) {
        const QString why = QString::fromUtf8(libzip().zip_error_strerror(&e));
        if (source)
            libzip().zip_source_free(source);
        libzip().zip_error_fini(&e);
        return fail(QStringLiteral("文件不是.xlsx工作簿（可能已加密、已损坏或是其他格式）：") + why);
    }
    libzip().zip_error_fini(&e);
    return openZip(zip);
}

bool XlsxReader::openZip(zip_t *zip)
{
    // A reader opened again forgets the earlier workbook.
    if (m_zip)
        libzip().zip_discard(m_zip);
    m_zip = zip;
    m_inflated = 0;
    m_date1904 = false;
    m_styleIsDate.clear();
    m_pool.clear();
    m_strStart.clear();
    m_sheets.clear();
    // An empty file reads as a zip without entries; neither it nor any other zip without the package's root
    // relationships is a workbook.
    if (libzip().zip_name_locate(zip, "_rels/.rels", 0) < 0)
        return fail(QStringLiteral("文件不是.xlsx工作簿（其中没有_rels/.rels）"));
    std::vector<std::pair<QString, QString>> root;
    if (!readRelationships(QStringLiteral("_rels/.rels"), &root))
        return false;
    QString workbook;
    for (const auto &[type, target] : root)
        if (type.endsWith(QLatin1String("/officeDocument")))
            workbook = resolveTarget(QString(), target);
    if (workbook.isEmpty())
        return fail(QStringLiteral("文件中没有工作簿部分（xl/workbook.xml）"));
    if (!readWorkbook(workbook))
        return false;
    for (const Sheet &s : m_sheets)
        if (libzip().zip_name_locate(m_zip, s.entry.toUtf8().constData(), 0) < 0)
            return fail(QStringLiteral("工作表%1在文件中缺少（%2）").arg(s.name, s.entry));
    return true;
}

bool XlsxReader::readRelationships(const QString &entryName, std::vector<std::pair<QString, QString>> *targets)
{
    Entry entry(*this, entryName);
    if (entry.missing())
        return fail(QStringLiteral("文件中缺少") + entryName);
    Xml xml(&entry);
    std::map<QString, size_t> ids;
    while (xml.next()) {
        if (xml.isStart() && xml.name() == QLatin1String("Relationship")) {
            // Each entry is (type, target); the id is kept in front of the type for the caller, "id\ntype".
            targets->emplace_back(xml.attribute(QLatin1String("Id")).toString() + QLatin1Char('\n') +
                                      xml.attribute(QLatin1String("Type")).toString(),
                                  xml.attribute(QLatin1String("Target")).toString());
        }
    }
    const QString problem = xml.problem(entry.error());
    if (!problem.isEmpty())
        return fail(entryName + QStringLiteral("：") + problem);
    return true;
}

bool XlsxReader::readWorkbook(const QString &entryName)
{
    std::vector<std::pair<QString, QString>> rels;
    if (!readRelationships(relationshipsOf(entryName), &rels))
        return false;
    QString styles, shared;
    std::map<QString, QString> sheetTargets;
    for (const auto &[idType, target] : rels) {
        const QString id = idType.section(QLatin1Char('\n'), 0, 0);
        const QString type = idType.section(QLatin1Char('\n'), 1);
        if (type.endsWith(QLatin1String("/worksheet")))
            sheetTargets[id] = resolveTarget(entryName, target);
        else if (type.endsWith(QLatin1String("/styles")))
            styles = resolveTarget(entryName, target);
        else if (type.endsWith(QLatin1String("/sharedStrings")))
            shared = resolveTarget(entryName, target);
    }
    {
        Entry entry(*this, entryName);
        if (entry.missing())
            return fail(QStringLiteral("文件中缺少") + entryName);
        Xml xml(&entry);
        while (xml.next()) {
            if (!xml.isStart())
                continue;
            if (xml.name() == QLatin1String("workbookPr")) {
                const QStringView v = xml.attribute(QLatin1String("date1904"));
                m_date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet")) {
                const auto it = sheetTargets.find(xml.relationshipId().toString());
                // Chart and macro sheets have no worksheet relationship and are left out.
                if (it == sheetTargets.end())
                    continue;
                Sheet s;
                s.name = xml.attribute(QLatin1String("name")).toString();
                s.entry = it->second;
                m_sheets.push_back(s);
            }
        }
        const QString problem = xml.problem(entry.error());
        if (!problem.isEmpty())
            return fail(entryName + QStringLiteral("：") + problem);
    }
    if (!styles.isEmpty() && !readStyles(styles))
        return false;
    if (!shared.isEmpty() && !readSharedStrings(shared))
        return false;
    return true;
}

bool XlsxReader::readStyles(const QString &entryName)
{
    Entry entry(*this, entryName);
    if (entry.missing())
        return true; // no styles: no dates either
    Xml xml(&entry);
    std::map<int, bool> custom;
    bool inCellXfs = false;
    while (xml.next()) {
        const QStringView n = xml.name();
        if (n == QLatin1String("cellXfs")) {
            inCellXfs = xml.isStart();
        } else if (xml.isStart() && n == QLatin1String("numFmt")) {
            custom[xml.attribute(QLatin1String("numFmtId")).toInt()] =
                xls::isDateFormatCode(xml.attribute(QLatin1String("formatCode")));
        } else if (xml.isStart() && inCellXfs && n == QLatin1String("xf")) {
            const int id = xml.attribute(QLatin1String("numFmtId")).toInt();
            const auto it = custom.find(id);
            m_styleIsDate.push_back(it != custom.end() ? it->second : xls::isBuiltInDateFormat(unsigned(id)));
            if (m_styleIsDate.size() > 1'000'000)
                return fail(entryName + QStringLiteral("：单元格格式过多"));
        }
    }
    const QString problem = xml.problem(entry.error());
    if (!problem.isEmpty())
        return fail(entryName + QStringLiteral("：") + problem);
    return true;
}

bool XlsxReader::readSharedStrings(const QString &entryName)
{
    Entry entry(*this, entryName);
    if (entry.missing())
        return fail(QStringLiteral("文件中缺少") + entryName);
    Xml xml(&entry);
    QString text, piece;
    int phonetic = 0;
    bool inItem = false;
    while (xml.next()) {
        const QStringView n = xml.name();
        if (n == QLatin1String("si")) {
            if (xml.isStart()) {
                inItem = true;
                text.clear();
            } else {
                unescape(text);
                if (qint64(m_strStart.size()) >= m_limits.sharedStrings)
                    return fail(entryName + QStringLiteral("：共享字符串过多"));
                m_strStart.push_back(quint32(m_pool.size()));
                m_pool.insert(m_pool.end(), text.utf16(), text.utf16() + text.size());
                if (qint64(m_pool.size()) > m_limits.sharedChars)
                    return fail(entryName +
                                QStringLiteral("：共享字符串总共超过%1个字符的上限").arg(m_limits.sharedChars));
                inItem = false;
            }
        } else if (n == QLatin1String("rPh")) {
            phonetic += xml.isStart() ? 1 : -1;
        } else if (xml.isStart() && n == QLatin1String("t") && inItem) {
            if (!xml.text(&piece))
                break;
            if (phonetic == 0)
                text += piece;
        }
    }
    m_strStart.push_back(quint32(m_pool.size()));
    const QString problem = xml.problem(entry.error());
    if (!problem.isEmpty())
        return fail(entryName + QStringLiteral("：") + problem);
    return true;
}

QStringList Row::toStringList() const
{
    QStringList cells;
    for (qsizetype i = 0; i < size(); ++i)
        cells << cell(i).toString();
    return cells;
}

bool XlsxReader::parseSheet(const Sheet &sheet, const std::function<bool(int, Row &&, int)> &deliver, QString *error)
{
    const auto where = [&](const QString &why) {
        *error = QStringLiteral("工作表%1：").arg(sheet.name) + why;
        return false;
    };
    Entry entry(*this, sheet.entry);
    if (entry.missing())
        return where(QStringLiteral("在文件中缺少（%1）").arg(sheet.entry));
    if (!entry.usable())
        return where(entry.error());
    Xml xml(&entry);
    const quint32 strings = m_strStart.empty() ? 0 : quint32(m_strStart.size() - 1);
    // Millions of cells pass through here: a row's cells go into one buffer, and the buffers below keep their
    // room from cell to cell, so that a cell costs no allocation of its own.
    Row row;
    int lastRow = 0, lastColumn = 0, rowsHint = 0;
    bool inRow = false;
    QString value, inlineText;
    while (xml.next()) {
        const QStringView n = xml.name();
        if (n == QLatin1String("c") && xml.isStart()) {
            if (!inRow)
                return where(QStringLiteral("单元格不在行内"));
            int column = lastColumn + 1;
            int style = 0;
            enum { Number, Shared, Inline, Str, Bool, Date } type = Number;
            // The cell's attributes, read before the first child replaces them. The copy of the list goes out of
            // scope before the next token: held, it would make the reader allocate a new list for the child.
            {
                const QXmlStreamAttributes attributes = xml.attributes();
                for (const QXmlStreamAttribute &a : attributes) {
                    const QStringView name = a.qualifiedName();
                    const QStringView v = a.value();
                    if (name == QLatin1String("r")) {
                        int refRow = 0;
                        if (!parseReference(v, &column, &refRow))
                            return where(QStringLiteral("单元格引用“%1”无效").arg(v.left(20).toString()));
                        if (refRow != lastRow)
                            return where(QStringLiteral("单元格%1不在它所在的第%2行").arg(v.toString()).arg(lastRow));
                    } else if (name == QLatin1String("t")) {
                        if (v == QLatin1String("s"))
                            type = Shared;
                        else if (v == QLatin1String("inlineStr"))
                            type = Inline;
                        else if (v == QLatin1String("str") || v == QLatin1String("e"))
                            type = Str;
                        else if (v == QLatin1String("b"))
                            type = Bool;
                        else if (v == QLatin1String("d"))
                            type = Date;
                    } else if (name == QLatin1String("s")) {
                        style = v.toInt();
                    }
                }
            }
            const auto shownRef = [column, r = lastRow] { return referenceText(column, r); };
            if (column > kMaxColumns)
                return where(QStringLiteral("单元格%1超出工作表的范围（最多16384列）").arg(shownRef()));
            if (column <= lastColumn)
                return where(QStringLiteral("单元格%1出现在同一行更靠右的单元格之后，次序不对").arg(shownRef()));
            lastColumn = column;
            bool hasValue = false, hasInline = false;
            value.resize(0);
            inlineText.resize(0);
            int phonetic = 0;
            // The cell's children: v (value or cached result), f (formula, left aside), is (inline string).
            while (xml.next()) {
                const QStringView cn = xml.name();
                if (xml.isEnd() && cn == QLatin1String("c"))
                    break;
                if (cn == QLatin1String("rPh"))
                    phonetic += xml.isStart() ? 1 : -1;
                if (!xml.isStart())
                    continue;
                if (cn == QLatin1String("t") && hasInline) {
                    if (!xml.appendText(phonetic == 0 ? &inlineText : nullptr))
                        break;
                } else if (cn == QLatin1String("v")) {
                    value.resize(0);
                    if (!xml.appendText(&value))
                        break;
                    hasValue = true;
                } else if (cn == QLatin1String("f")) {
                    if (!xml.appendText(nullptr))
                        break;
                } else if (cn == QLatin1String("is")) {
                    hasInline = true;
                }
            }
            if (xml.refused() || !xml.problem(entry.error()).isEmpty())
                break;
            // The cell's text goes to the end of the row's buffer, after the empty cells the file leaves out.
            const size_t cellsBefore = row.m_ends.size();
            while (row.size() < column - 1)
                row.endCell(false);
            const qsizetype before = row.m_text.size();
            bool number = false;
            switch (type) {
            case Shared: {
                if (!hasValue)
                    break;
                bool ok = false;
                const uint index = QStringView(value).trimmed().toUInt(&ok);
                if (!ok || index >= strings)
                    return where(QStringLiteral("单元格%1引用的共享字符串%2超出范围（共%3个）")
                                     .arg(shownRef(), value.left(20))
                                     .arg(strings));
                const quint32 from = m_strStart[index];
                row.m_text.append(reinterpret_cast<const QChar *>(m_pool.data() + from),
                                  qsizetype(m_strStart[index + 1] - from));
                break;
            }
            case Inline:
                row.m_text.append(inlineText);
                unescape(row.m_text, before);
                break;
            case Str:
                row.m_text.append(value);
                unescape(row.m_text, before);
                break;
            case Bool:
                if (hasValue)
                    row.m_text.append(QStringView(value).trimmed() == QLatin1String("0") ? QLatin1String("FALSE")
                                                                                         : QLatin1String("TRUE"));
                break;
            case Date: {
                const QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODate);
                row.m_text.append(dt.isValid() ? xls::dateText(dt.date(), dt.time()) : value);
                break;
            }
            case Number: {
                const QStringView v = QStringView(value).trimmed();
                if (!hasValue || v.isEmpty())
                    break;
                bool ok = false;
                const double d = v.toDouble(&ok);
                if (!ok)
                    return where(QStringLiteral("单元格%1的数值“%2”无效").arg(shownRef(), value.left(20)));
                QDate date;
                QTime time;
                if (style >= 0 && size_t(style) < m_styleIsDate.size() && m_styleIsDate[size_t(style)] &&
                    xls::fromSerial(d, m_date1904, &date, &time)) {
                    row.m_text.append(xls::dateText(date, time));
                } else {
                    row.m_text.append(xls::numberText(d));
                    number = true;
                }
                break;
            }
            }
            // An empty text is an empty cell, which only a later cell of the row places.
            if (row.m_text.size() == before) {
                row.m_ends.resize(cellsBefore);
                row.m_number.resize(cellsBefore);
                continue;
            }
            row.endCell(number);
        } else if (n == QLatin1String("row")) {
            if (xml.isEnd()) {
                inRow = false;
                // Rows of empty cells are not part of the used range.
                if (!row.isEmpty()) {
                    const qsizetype chars = row.m_text.size();
                    const size_t cells = row.m_ends.size();
                    if (!deliver(lastRow, std::move(row), rowsHint))
                        return true;
                    row = Row();
                    row.m_text.reserve(chars + chars / 4);
                    row.m_ends.reserve(cells);
                    row.m_number.reserve(cells);
                }
                continue;
            }
            const QStringView r = xml.attribute(QLatin1String("r"));
            int number = lastRow + 1;
            if (!r.isEmpty()) {
                bool ok = false;
                number = r.toInt(&ok);
                if (!ok)
                    return where(QStringLiteral("行号“%1”无效").arg(r.left(20).toString()));
            }
            if (number < 1 || number > kMaxRows)
                return where(QStringLiteral("行号%1超出工作表的范围（1至1048576）").arg(number));
            if (number <= lastRow)
                return where(QStringLiteral("第%1行出现在第%2行之后，次序不对").arg(number).arg(lastRow));
            lastRow = number;
            lastColumn = 0;
            inRow = true;
            row.clear();
        } else if (n == QLatin1String("dimension") && xml.isStart()) {
            // "A1:AE384001": the rows the writer says the sheet has, for the progress alone.
            const QStringView ref = xml.attribute(QLatin1String("ref"));
            int c = 0, r = 0;
            if (parseReference(ref.mid(ref.indexOf(QLatin1Char(':')) + 1), &c, &r))
                rowsHint = r;
        }
    }
    const QString problem = xml.problem(entry.error());
    if (!problem.isEmpty())
        return where(problem);
    return true;
}

namespace {

// Rows passed from the thread that parses a sheet to the one that imports them, a batch at a time; a few
// batches at most are held, so the memory stays that of a few hundred rows whatever the sheet's size.
struct RowQueue
{
    struct Parsed
    {
        int number;
        Row cells;
        int rowsHint;
    };
    static constexpr size_t kBatchRows = 256;
    static constexpr size_t kBatches = 8;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<Parsed>> batches;
    bool finished = false;  // the parser is done, with or without an error
    bool cancelled = false; // the importer wants no more rows
    bool ok = true;
    QString error;

    // Parser side: false when the importer has given up.
    bool push(std::vector<Parsed> &&batch)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return cancelled || batches.size() < kBatches; });
        if (cancelled)
            return false;
        batches.push_back(std::move(batch));
        changed.notify_all();
        return true;
    }
    void finish(bool parsed, const QString &why)
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        ok = parsed;
        error = why;
        changed.notify_all();
    }
    // Importer side: false at the end.
    bool pop(std::vector<Parsed> *batch)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return finished || !batches.empty(); });
        if (batches.empty())
            return false;
        *batch = std::move(batches.front());
        batches.pop_front();
        changed.notify_all();
        return true;
    }
    void cancel()
    {
        std::lock_guard<std::mutex> lock(mutex);
        cancelled = true;
        batches.clear();
        changed.notify_all();
    }
};

} // namespace

bool XlsxReader::readRows(int sheetIndex, const std::function<bool(int, const Row &, int)> &onRow)
{
    m_error.clear();
    const Sheet &sheet = m_sheets.at(size_t(sheetIndex));
    RowQueue queue;
    // The XML is parsed on a thread of its own while the caller imports the rows before: the parsing and the
    // database work then take the time of the longer of the two, not of both.
    std::thread parser([&] {
        std::vector<RowQueue::Parsed> batch;
        QString why;
        bool parsed = false;
        try {
            parsed = parseSheet(
                sheet,
                [&](int row, Row &&cells, int rowsHint) {
                    batch.push_back(RowQueue::Parsed{row, std::move(cells), rowsHint});
                    if (batch.size() < RowQueue::kBatchRows)
                        return true;
                    std::vector<RowQueue::Parsed> full;
                    full.swap(batch);
                    return queue.push(std::move(full));
                },
                &why);
            // The rows before a fault are sound and go over too; the fault comes after them.
            if (!batch.empty())
                queue.push(std::move(batch));
        } catch (const std::bad_alloc &) {
            parsed = false;
            why = QStringLiteral("工作表%1：内存不足").arg(sheet.name);
        }
        queue.finish(parsed, why);
    });
    const auto stop = [&] {
        queue.cancel();
        parser.join();
    };
    try {
        std::vector<RowQueue::Parsed> batch;
        int delivered = 0;
        const Row none;
        while (queue.pop(&batch)) {
            for (RowQueue::Parsed &row : batch) {
                // Rows the file leaves out, or holds only empty cells in, are empty rows of the used range.
                while (delivered < row.number - 1) {
                    if (!onRow(++delivered, none, row.rowsHint)) {
                        stop();
                        return true;
                    }
                }
                delivered = row.number;
                if (!onRow(row.number, row.cells, row.rowsHint)) {
                    stop();
                    return true;
                }
            }
        }
    } catch (...) {
        stop();
        throw;
    }
    parser.join();
    if (!queue.ok)
        return fail(queue.error);
    return true;
}

QStringList XlsxReader::sheetNames() const
{
    QStringList names;
    for (const Sheet &s : m_sheets)
        names << s.name;
    return names;
}

int XlsxReader::sheetIndex(const QString &name) const
{
    for (size_t i = 0; i < m_sheets.size(); ++i)
        if (m_sheets[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

} // namespace xlsx
