/*
 * Gives a test case its own PostgreSQL database by copying a template that is filled once per
 * server. The template gets the schema, the grants and the xzqh rows read from an SQLite file;
 * later calls find it by name and go straight to the copy. Errors thrown by the pg calls are
 * caught and handed back as text in *why.
 */
#include "PgTestDatabase.h"

#include "PgServer.h"
#include "TestProgramDir.h"

#include "db/PgConnection.h"
#include "server/ServerSchema.h"

#include <QFile>
#include <QtTest>

#include <sqlite3.h>

namespace pgtest {

namespace {

const QString kTemplate = QStringLiteral("corvessa_template");

bool makeTemplate(PgServer &server, QString *why)
{
    try {
        pg::Connection admin(server.conninfo());
        // Here the name is a value and can be a parameter; create database takes none, so there it
        // is joined into the text.
        if (admin.exec(QStringLiteral("select 1 from pg_database where datname = $1"), {kTemplate}).rowCount() > 0)
            return true;
        admin.exec(QStringLiteral("create database ") + kTemplate);
        pg::Connection db(server.conninfo(kTemplate));
        db.runScript(serverschema::createScript());
        db.runScript(serverschema::grantScript());
        // The divisions, as the build's template database holds them and in its order.
        sqlite3 *file = nullptr;
        const QByteArray path = QFile::encodeName(TestProgramDir::templateDatabase());
        if (sqlite3_open_v2(path.constData(), &file, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            *why = QStringLiteral("cannot read the template database");
            // SQLite normally hands out a handle even when opening fails, so it is closed here
            // too.
            sqlite3_close(file);
            return false;
        }
        sqlite3_stmt *rows = nullptr;
        sqlite3_prepare_v2(file, "select name, code, parent from xzqh order by rowid", -1, &rows, nullptr);
        pg::Transaction tx(db);
        while (rows && sqlite3_step(rows) == SQLITE_ROW) {
            QStringList values;
            for (int c = 0; c < 3; ++c)
                values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(rows, c)));
            db.exec(QStringLiteral("insert into xzqh (name, code, parent) values ($1, $2, $3)"), values);
        }
        tx.commit();
        sqlite3_finalize(rows);
        sqlite3_close(file);
        return true;
    } catch (const pg::Error &e) {
        *why = e.text();
        return false;
    }
}

} // namespace

bool freshProgramDatabase(PgServer &server, const QString &name, QString *why)
{
    if (!makeTemplate(server, why))
        return false;
    try {
        pg::Connection admin(server.conninfo());
        // force ends sessions still open on the old copy, which would otherwise block the drop.
        admin.exec(QStringLiteral("drop database if exists %1 with (force)").arg(name));
        // PostgreSQL refuses to copy a template that others are connected to, so makeTemplate
        // keeps its connection local.
        admin.exec(QStringLiteral("create database %1 template %2").arg(name, kTemplate));
        return true;
    } catch (const pg::Error &e) {
        *why = e.text();
        return false;
    }
}

void addEngines()
{
    QTest::addColumn<bool>("onServer");
    QTest::newRow("sqlite") << false;
    QTest::newRow("postgres") << true;
}

QString engineOfRow(PgServer &server)
{
    QFETCH_GLOBAL(bool, onServer);
    if (!onServer)
        return QString();
    QString why;
    // qFail records the failure but does not leave this function; the connection text is still
    // returned.
    if (!freshProgramDatabase(server, QStringLiteral("office"), &why))
        QTest::qFail(qPrintable(why), __FILE__, __LINE__);
    return server.conninfo(QStringLiteral("office"));
}

} // namespace pgtest
