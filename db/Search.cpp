#include "db/Search.h"

#include "db/JetDialect.h"
#include "platform/AppError.h"

#include <QRegularExpression>

#include <sqlite3.h>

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

QString pendingTable(const QString &table)
{
    return table + QStringLiteral("_search_pending");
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

// The searched columns of a row joined by the character 31, which a word never holds (words() splits there), so
// no match spans two columns. row is "new." in a trigger, empty in a select.
QString joined(const QStringList &columns, const QString &row)
{
    QStringList parts;
    for (const QString &column : columns)
        parts << QStringLiteral("coalesce(%1%2,'')").arg(row, column);
    return parts.join(QStringLiteral("||char(31)||"));
}

// search_fold(text) of the import's connection: what lower() and the width folds of the triggers make of a text,
// in one pass over its UTF-8 bytes. A full-width digit or letter is EF BC 90-99, EF BC A1-BA or EF BD 81-9A.
void foldFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    const auto *in = sqlite3_value_text(argv[0]);
    if (!in) {
        sqlite3_result_null(context);
        return;
    }
    const int size = sqlite3_value_bytes(argv[0]);
    auto *out = static_cast<unsigned char *>(sqlite3_malloc(size + 1));
    if (!out) {
        sqlite3_result_error_nomem(context);
        return;
    }
    int n = 0;
    for (int i = 0; i < size; ++i) {
        const unsigned char c = in[i];
        if (c >= 'A' && c <= 'Z') {
            out[n++] = c - 'A' + 'a';
        } else if (c == 0xef && i + 2 < size && in[i + 1] == 0xbc && in[i + 2] >= 0x90 && in[i + 2] <= 0x99) {
            out[n++] = in[i + 2] - 0x90 + '0';
            i += 2;
        } else if (c == 0xef && i + 2 < size && in[i + 1] == 0xbc && in[i + 2] >= 0xa1 && in[i + 2] <= 0xba) {
            out[n++] = in[i + 2] - 0xa1 + 'a';
            i += 2;
        } else if (c == 0xef && i + 2 < size && in[i + 1] == 0xbd && in[i + 2] >= 0x81 && in[i + 2] <= 0x9a) {
            out[n++] = in[i + 2] - 0x81 + 'a';
            i += 2;
        } else {
            out[n++] = c;
        }
    }
    out[n] = 0;
    sqlite3_result_text(context, reinterpret_cast<char *>(out), n, sqlite3_free);
}

void execOrThrow(sqlite3 *db, const QString &statement, qint64 parameter)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = statement.toUtf8();
    int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr);
    if (rc == SQLITE_OK) {
        if (sqlite3_bind_parameter_count(stmt) > 0)
            sqlite3_bind_int64(stmt, 1, parameter);
        rc = sqlite3_step(stmt);
    }
    const QString error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW && rc != SQLITE_OK)
        throw AppError(QStringLiteral("%1（%2）").arg(error, statement));
}


qint64 single(sqlite3 *db, const QString &statement)
{
    sqlite3_stmt *stmt = nullptr;
    qint64 value = 0;
    const QByteArray text = statement.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return value;
    }
    const QString error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    throw AppError(QStringLiteral("%1（%2）").arg(error, statement));
}

qint64 highestId(sqlite3 *db, const QString &table)
{
    return single(db, QStringLiteral("select coalesce(max(id), 0) from %1").arg(table));
}

} // namespace

namespace {

// The statements of one table's index: the full-text table, the statements that index the rows already there, and
// the triggers that keep it in step.
constexpr int kPendingBytes = 4 * 1024 * 1024;

struct IndexParts
{
    QStringList table;
    QStringList fill;
    QStringList insertTriggers;
    // The delete and update triggers: as they were first made, and as they are since rows can wait for the index.
    QStringList firstChangeTriggers;
    QStringList pendingTable;
    QStringList changeTriggers;
};

IndexParts indexParts(const QString &table, const QStringList &columns)
{
    IndexParts parts;
    const QString index = indexTable(table);
    // lower() of the engine folds ASCII letters only, which is the fold wanted.
    const QString newText = joined(columns, QStringLiteral("new."));
    const QString insertNew =
        QStringLiteral("insert into %1(rowid, folded) values (new.id, lower(%2)); ").arg(index, newText);
    const QString foldNew =
        widthFolds(index, QStringLiteral("rowid=new.id")).join(QStringLiteral("; ")) + QStringLiteral("; ");
    // detail=none keeps neither positions nor columns: the index stays small and quick to write, and the query
    // checks each word in the folded text anyway.
    parts.table << QStringLiteral(
                       "create virtual table %1 using fts5(folded, tokenize='trigram case_sensitive 1', detail=none)")
                       .arg(index);
    // Many rows indexed at once (an import's, caught up) go out in a few large segments rather than one for every
    // MiB (the default), each of which the next merges read and write again. 4 MiB keeps the import's peak memory
    // within the file's size and 64 MiB (8 MiB passed it by 2 MiB).
    parts.table << QStringLiteral("insert into %1(%1, rank) values ('hashsize', %2)").arg(index).arg(kPendingBytes);
    parts.fill << QStringLiteral("insert into %1(rowid, folded) select id, lower(%2) from %3")
                      .arg(index, joined(columns, QString()), table);
    parts.fill << widthFolds(index, QStringLiteral("1"));
    // A screen's save inserts one row: the common row, without a full-width character, costs one insert into the
    // index.
    parts.insertTriggers
        << QStringLiteral("create trigger %1_insert after insert on %2 when not (%3 glob %4) begin %5end")
               .arg(index, table, newText, anyWideGlob(), insertNew);
    parts.insertTriggers
        << QStringLiteral("create trigger %1_insert_wide after insert on %2 when %3 glob %4 begin %5%6end")
               .arg(index, table, newText, anyWideGlob(), insertNew, foldNew);
    // As the file had them before rows could wait for the index.
    parts.firstChangeTriggers << QStringLiteral("create trigger %1_delete after delete on %2 begin "
                                                "delete from %1 where rowid=old.id; end")
                                     .arg(index, table);
    parts.firstChangeTriggers << QStringLiteral("create trigger %1_update after update of id,%3 on %2 begin "
                                                "delete from %1 where rowid=old.id; %4%5end")
                                     .arg(index, table, columns.join(QLatin1Char(',')), insertNew, foldNew);
    // A row that waits for the index and is changed is indexed by the change; deleted, it waits no more.
    const QString pending = pendingTable(table);
    parts.pendingTable << QStringLiteral("create table %1 (id integer primary key)").arg(pending);
    parts.changeTriggers << QStringLiteral("create trigger %1_delete after delete on %2 begin "
                                           "delete from %1 where rowid=old.id; delete from %3 where id=old.id; end")
                                .arg(index, table, pending);
    parts.changeTriggers << QStringLiteral("create trigger %1_update after update of id,%3 on %2 begin "
                                           "delete from %1 where rowid=old.id; delete from %6 where id=old.id; %4%5end")
                                .arg(index, table, columns.join(QLatin1Char(',')), insertNew, foldNew, pending);
    return parts;
}

} // namespace

QStringList indexStatements()
{
    QStringList out;
    for (const auto &[table, columns] : searched()) {
        const IndexParts parts = indexParts(table, columns);
        out << parts.table << parts.fill << parts.insertTriggers << parts.firstChangeTriggers;
    }
    return out;
}

QStringList pendingStatements()
{
    QStringList out;
    for (const auto &[table, columns] : searched()) {
        const IndexParts parts = indexParts(table, columns);
        const QString index = indexTable(table);
        out << parts.pendingTable << QStringLiteral("drop trigger %1_delete").arg(index)
            << QStringLiteral("drop trigger %1_update").arg(index) << parts.changeTriggers;
    }
    return out;
}

Emptying emptyingStatements(const QString &table)
{
    Emptying out;
    for (const auto &[name, columns] : searched()) {
        if (name != table)
            continue;
        const IndexParts parts = indexParts(table, columns);
        const QString index = indexTable(table);
        for (const char *trigger : {"insert", "insert_wide", "delete", "update"})
            out.before << QStringLiteral("drop trigger %1_%2").arg(index, QLatin1String(trigger));
        // A full-text table deletes row by row, reading each row's text: made anew it is empty at once.
        out.after << QStringLiteral("drop table %1").arg(index) << parts.table
                  << QStringLiteral("delete from %1").arg(pendingTable(table)) << parts.insertTriggers
                  << parts.changeTriggers;
    }
    return out;
}

QStringList words(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("[\\s\\x{3000}\\x{1f}]+"));
    return fold(text).split(blanks, Qt::SkipEmptyParts);
}

QString listCondition(const QString &table, const QString &text, bool narrowed, bool waiting)
{
    const QStringList found = words(text);
    const QStringList columns = searchedColumns(table);
    if (found.isEmpty() || columns.isEmpty())
        return {};
    const QString index = indexTable(table);
    QStringList fromIndex;
    QStringList terms;
    QStringList pendingTerms;
    const QString pendingText = QStringLiteral("search_fold(%1)").arg(joined(columns, QStringLiteral("r.")));
    for (const QString &word : found) {
        if (word.toUcs4().size() >= 3)
            fromIndex << indexQuery(word);
        terms << QStringLiteral("instr(folded,%1)>0").arg(jet::quoted(word));
        pendingTerms << QStringLiteral("instr(%1,%2)>0").arg(pendingText, jet::quoted(word));
    }
    // The rows an import added that the index has not taken yet are few once it has caught up, and looked at one
    // by one meanwhile.
    const QString pending = QStringLiteral("id in (select p.id from %1 p cross join %2 r where r.id=p.id and %3)")
                                .arg(pendingTable(table), table, pendingTerms.join(QStringLiteral(" and ")));
    QString indexed;
    if (fromIndex.isEmpty()) {
        // Words of one or two characters only: the folded texts are read, which the index keeps in its content
        // table (columns id and c0); a plain scan of it is some twice as fast as one through the full-text table.
        // Beside other conditions only the texts of the records that meet them are read (686 of 384,000 clergy
        // for a province and a religion: 12 ms against 118 ms for the scan of all).
        const QString found = terms.join(QStringLiteral(" and ")).replace(QStringLiteral("instr(folded,"),
                                                                          QStringLiteral("instr(c.c0,"));
        indexed = narrowed ? QStringLiteral("exists (select 1 from %1_content c where c.id=%2.id and %3)")
                                 .arg(index, table, found)
                           : QStringLiteral("id in (select c.id from %1_content c where %2)").arg(index, found);
    } else {
        terms.prepend(
            QStringLiteral("%1 match %2").arg(index, jet::quoted(fromIndex.join(QStringLiteral(" AND ")))));
        indexed = QStringLiteral("id in (select rowid from %1 where %2)").arg(index, terms.join(QStringLiteral(" and ")));
    }
    // Beside the index the engine would gather the rows of both in one set, some 20 % more for a word found in
    // tens of thousands of records.
    if (!waiting)
        return QStringLiteral(" and ") + indexed;
    return QStringLiteral(" and (%1 or %2)").arg(indexed, pending);
}

void addFunctions(sqlite3 *db)
{
    sqlite3_create_function_v2(db, "search_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldFunction,
                               nullptr, nullptr, nullptr);
}

bool hasWaiting(sqlite3 *db, const QString &table)
{
    return !searchedColumns(table).isEmpty() &&
           single(db, QStringLiteral("select exists (select 1 from %1)").arg(pendingTable(table))) != 0;
}

bool anyWaiting(sqlite3 *db)
{
    for (const auto &[table, columns] : searched())
        if (hasWaiting(db, table))
            return true;
    return false;
}

qint64 indexPending(sqlite3 *db, const QString &table, qint64 rows)
{
    const QStringList columns = searchedColumns(table);
    if (columns.isEmpty())
        return 0;
    const QString pending = pendingTable(table);
    // The first rows waiting, up to and including the id `last`.
    const qint64 last = single(
        db, QStringLiteral("select max(id) from (select id from %1 order by id limit %2)").arg(pending).arg(rows));
    if (last <= 0)
        return 0;
    execOrThrow(db,
                // A row the index holds already is not taken twice: the engine would refuse the whole batch, and
                // every later one with it.
                QStringLiteral("insert into %1(rowid, folded) select r.id, search_fold(%2) from %3 p cross join %4 r "
                               "where p.id <= ? and r.id=p.id and not exists (select 1 from %1_content c where c.id=p.id)")
                    .arg(indexTable(table), joined(columns, QStringLiteral("r.")), pending, table),
                last);
    const qint64 done = sqlite3_changes64(db);
    execOrThrow(db, QStringLiteral("delete from %1 where id <= ?").arg(pending), last);
    return done;
}

DeferredIndex::DeferredIndex(sqlite3 *db) : m_db(db)
{
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &m_triggersWere);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    m_marks.assign(searched().size(), -1);
    // A file without an index (one that a benchmark made to compare with) is imported without one.
    for (const auto &[table, columns] : searched()) {
        sqlite3_stmt *stmt = nullptr;
        const QByteArray name = pendingTable(table).toUtf8();
        bool present = false;
        if (sqlite3_prepare_v2(m_db, "select 1 from sqlite_master where name=?", -1, &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            present = sqlite3_step(stmt) == SQLITE_ROW;
        }
        sqlite3_finalize(stmt);
        m_marked.push_back(present);
    }
}

DeferredIndex::~DeferredIndex()
{
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, m_triggersWere, nullptr);
}

void DeferredIndex::batchBegun()
{
    for (size_t i = 0; i < searched().size(); ++i)
        m_marks[i] = m_marked[i] ? highestId(m_db, searched()[i].first) : -1;
}

void DeferredIndex::beforeCommit()
{
    for (size_t i = 0; i < searched().size(); ++i) {
        const QString &table = searched()[i].first;
        if (m_marks[i] < 0 || highestId(m_db, table) <= m_marks[i])
            continue;
        execOrThrow(m_db, QStringLiteral("insert into %1(id) select id from %2 where id > ?").arg(pendingTable(table), table),
                    m_marks[i]);
        m_marks[i] = -1;
    }
}

} // namespace search
