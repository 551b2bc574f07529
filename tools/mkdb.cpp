// corvessa-mkdb OUT XZQH_CSV: creates the program's database file from the table definition and the division data.
// The build runs it to make the template from which files/data.mdb is laid out.
#include "db/Migrations.h"
#include "db/Schema.h"
#include "platform/AppError.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <sqlite3.h>

#include <cstdio>

namespace {

// Splits on commas outside quotes, and a doubled quote inside quotes stands for one quote. For
// example, a,"b,""c""", gives three fields: a, then b,"c", then an empty one.
QStringList csvFields(const QString &line)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line.at(i + 1) == '"') {
                cur += '"';
                // Steps over the second quote of the pair, which would otherwise be read as the
                // closing quote.
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // No comma follows the last field, so it is added here; a trailing comma therefore yields an
    // empty last field.
    out << cur;
    return out;
}

// The message is printed before the close because its text belongs to the connection. The result
// is the exit code for main to return; a wrong argument count exits with 2 instead.
int fail(sqlite3 *db, const QString &what)
{
    std::fprintf(stderr, "corvessa-mkdb: %s: %s\n", qPrintable(what), db ? sqlite3_errmsg(db) : "");
    sqlite3_close(db);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: corvessa-mkdb OUT XZQH_CSV\n");
        return 2;
    }
    const QString out = args.at(1);
    QFile csv(args.at(2));
    if (!csv.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "corvessa-mkdb: cannot read %s\n", qPrintable(args.at(2)));
        return 1;
    }
    // The work goes into a sibling file, so an existing OUT stays as it was until the commit has
    // succeeded.
    const QString tmp = out + ".part";
    // Tables left in a partial file by an interrupted run could clash with the create statements.
    QFile::remove(tmp);
    sqlite3 *db = nullptr;
    if (sqlite3_open(tmp.toUtf8().constData(), &db) != SQLITE_OK)
        return fail(db, "open " + tmp);
    // One transaction spans the inserts, which would otherwise each commit separately and slow the
    // load.
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    for (const QString &statement : schema::createStatements())
        if (sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail(db, statement);
    // The first release's schema, then every later version's step: a new file is what an upgraded one is.
    try {
        migrations::applySteps(db, 0);
    } catch (const AppError &e) {
        return fail(db, e.text());
    }
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db, "insert into xzqh (name, code, parent) values (?, ?, ?)", -1, &insert, nullptr) !=
        SQLITE_OK)
        return fail(db, "prepare");
    QTextStream in(&csv);
    in.setEncoding(QStringConverter::Utf8);
    in.readLine(); // header
    int rows = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.trimmed().isEmpty())
            continue;
        const QStringList f = csvFields(line);
        if (f.size() != 3)
            return fail(nullptr, "bad line: " + line);
        // SQLite numbers parameters from 1, so field 0 goes to the first placeholder, name.
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since v is gone before the step runs.
        for (int i = 0; i < 3; ++i) {
            const QByteArray v = f.at(i).toUtf8();
            sqlite3_bind_text(insert, i + 1, v.constData(), v.size(), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(insert) != SQLITE_DONE)
            return fail(db, "insert " + line);
        // A stepped statement must be reset before new values can be bound for the next row.
        sqlite3_reset(insert);
        ++rows;
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(db, "commit");
    sqlite3_close(db);
    // QFile::rename does not overwrite an existing file, so the old output has to go first.
    QFile::remove(out);
    if (!QFile::rename(tmp, out)) {
        std::fprintf(stderr, "corvessa-mkdb: cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("corvessa-mkdb: %s with %d divisions\n", qPrintable(out), rows);
    return 0;
}
