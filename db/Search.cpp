#include "db/Search.h"

#include "db/JetDialect.h"

#include <QRegularExpression>

#include <utility>
#include <vector>

namespace search {

namespace {

// Names, religious name, ID number, addresses, place of household registration, telephones, certificate and
// registration numbers. A change here changes what the triggers index, so it needs a new schema version that
// rebuilds the indexes.
const std::vector<std::pair<QString, QStringList>> &searched()
{
    static const std::vector<std::pair<QString, QStringList>> all{
        {QStringLiteral("zjry"),
         {"xingming", "jiaoming", "sfzhm", "txdz", "hkszd", "dianhua", "zsbh"}},
        {QStringLiteral("zjcs"), {"csmc", "dizhi", "fzrxm", "fzrdh", "djzh"}},
        {QStringLiteral("zjtt"), {"mingcheng", "dizhi", "fzrxm", "fzrdh", "djzh"}},
        {QStringLiteral("zjyx"), {"yxmc", "dizhi", "yzxm", "lxdh"}},
    };
    return all;
}

// The ASCII form of a full-width digit or letter, or of an ASCII upper-case letter; 0 for every other character.
char16_t foldedChar(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A' + u'a';
    if (c >= 0xff10 && c <= 0xff19)
        return c - 0xff10 + u'0';
    if (c >= 0xff21 && c <= 0xff3a)
        return c - 0xff21 + u'a';
    if (c >= 0xff41 && c <= 0xff5a)
        return c - 0xff41 + u'a';
    return 0;
}

// One term of the FTS5 query for a word of three or more characters: the word cut into pieces of three characters
// (the last piece ending with the word), each a quoted string that is a single trigram. Quoting makes every
// character literal ("" stands for a quote). The index keeps no positions, so the pieces only narrow the candidates;
// the word itself is then looked for in their folded text.
QString indexQuery(const QString &word)
{
    const QList<uint> chars = word.toUcs4();
    QStringList pieces;
    const auto piece = [&](qsizetype from) {
        const QString text = QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData() + from), 3);
        pieces << QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                      QLatin1Char('"');
    };
    qsizetype from = 0;
    for (; from + 3 <= chars.size(); from += 3)
        piece(from);
    if (from < chars.size())
        piece(chars.size() - 3);
    return pieces.join(QStringLiteral(" AND "));
}

} // namespace

QStringList searchedColumns(const QString &table)
{
    for (const auto &[name, columns] : searched())
        if (name == table)
            return columns;
    return {};
}

QString indexTable(const QString &table)
{
    return table + QStringLiteral("_search");
}

QString fold(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (const char16_t f = foldedChar(c.unicode()))
            c = QChar(f);
    return out;
}

namespace {

// The full-width digits, upper-case and lower-case letters: the first of each block, its last, and the ASCII
// character the first folds to.
struct WideBlock
{
    char16_t first, last, ascii;
};
constexpr WideBlock kWideBlocks[] = {{0xff10, 0xff19, u'0'}, {0xff21, 0xff3a, u'a'}, {0xff41, 0xff5a, u'a'}};

QString wideGlob(const WideBlock &block)
{
    return QStringLiteral("'*[%1-%2]*'").arg(QChar(block.first), QChar(block.last));
}

// The statements that fold the full-width characters in the index rows that `where` selects, one block each: the
// engine's parser allows some 26 nested calls, so one expression cannot hold all 62 replacements. They touch only
// the rows that hold a character of the block, which are rare.
QStringList widthFolds(const QString &index, const QString &where)
{
    QStringList out;
    for (const WideBlock &block : kWideBlocks) {
        QString chain = QStringLiteral("folded");
        for (char16_t c = block.first; c <= block.last; ++c)
            chain = QStringLiteral("replace(%1,'%2','%3')").arg(chain, QChar(c), QChar(block.ascii + (c - block.first)));
        out << QStringLiteral("update %1 set folded=%2 where %3 and folded glob %4")
                   .arg(index, chain, where, wideGlob(block));
    }
    return out;
}

QString anyWideGlob()
{
    return QStringLiteral("'*[%1-%2]*'").arg(QChar(kWideBlocks[0].first), QChar(kWideBlocks[2].last));
}

} // namespace

QStringList indexStatements()
{
    QStringList out;
    for (const auto &[table, columns] : searched()) {
        const QString index = indexTable(table);
        // The columns are joined by the character 31, which a word never holds (words() splits there), so no
        // match spans two columns. lower() of the engine folds ASCII letters only, which is the fold wanted.
        const auto joined = [&columns = columns](const QString &row) {
            QStringList parts;
            for (const QString &column : columns)
                parts << QStringLiteral("coalesce(%1%2,'')").arg(row, column);
            return parts.join(QStringLiteral("||char(31)||"));
        };
        const QString newText = joined(QStringLiteral("new."));
        const QString insertNew =
            QStringLiteral("insert into %1(rowid, folded) values (new.id, lower(%2)); ").arg(index, newText);
        const QString foldNew = widthFolds(index, QStringLiteral("rowid=new.id")).join(QStringLiteral("; ")) +
                                QStringLiteral("; ");
        // detail=none keeps neither positions nor columns: the index stays small and quick to write, and the
        // query checks each word in the folded text anyway.
        out << QStringLiteral("create virtual table %1 using fts5(folded, tokenize='trigram case_sensitive 1', "
                              "detail=none)")
                   .arg(index);
        out << QStringLiteral("insert into %1(rowid, folded) select id, lower(%2) from %3")
                   .arg(index, joined(QString()), table);
        out << widthFolds(index, QStringLiteral("1"));
        // An import inserts hundreds of thousands of rows: the common row, without a full-width character, costs
        // one insert into the index.
        out << QStringLiteral("create trigger %1_insert after insert on %2 when not (%3 glob %4) begin %5end")
                   .arg(index, table, newText, anyWideGlob(), insertNew);
        out << QStringLiteral("create trigger %1_insert_wide after insert on %2 when %3 glob %4 begin %5%6end")
                   .arg(index, table, newText, anyWideGlob(), insertNew, foldNew);
        out << QStringLiteral("create trigger %1_delete after delete on %2 begin "
                              "delete from %1 where rowid=old.id; end")
                   .arg(index, table);
        out << QStringLiteral("create trigger %1_update after update of id,%3 on %2 begin "
                              "delete from %1 where rowid=old.id; %4%5end")
                   .arg(index, table, columns.join(QLatin1Char(',')), insertNew, foldNew);
    }
    return out;
}

QStringList words(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("[\\s\\x{3000}\\x{1f}]+"));
    return fold(text).split(blanks, Qt::SkipEmptyParts);
}

QString listCondition(const QString &table, const QString &text)
{
    const QStringList found = words(text);
    if (found.isEmpty() || searchedColumns(table).isEmpty())
        return {};
    const QString index = indexTable(table);
    QStringList fromIndex;
    QStringList terms;
    for (const QString &word : found) {
        if (word.toUcs4().size() >= 3)
            fromIndex << indexQuery(word);
        terms << QStringLiteral("instr(folded,%1)>0").arg(jet::quoted(word));
    }
    if (fromIndex.isEmpty()) {
        // Words of one or two characters only: a scan of the folded texts. The index keeps them in its content
        // table (columns id and c0), which a plain scan reads some twice as fast as the full-text table does.
        return QStringLiteral(" and id in (select id from %1_content where %2)")
            .arg(index, terms.join(QStringLiteral(" and ")).replace(QStringLiteral("instr(folded,"),
                                                                     QStringLiteral("instr(c0,")));
    }
    terms.prepend(QStringLiteral("%1 match %2").arg(index, jet::quoted(fromIndex.join(QStringLiteral(" AND ")))));
    return QStringLiteral(" and id in (select rowid from %1 where %2)").arg(index, terms.join(QStringLiteral(" and ")));
}

} // namespace search
