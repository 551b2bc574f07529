#pragma once
// A program folder with a fresh database, scripted prompts, and the few helpers the exchange tests share: files
// in code page 936, records put in and read back by column.
#include "ScriptedPrompts.h"
#include "TestProgramDir.h"

#include "db/JetDialect.h"
#include "db/RecordTables.h"
#include "db/TPubDB.h"
#include "TableRecords.h"
#include "platform/Codec.h"

#include <QFile>
#include <QtTest>

#include <memory>

class ExchangeFixture
{
public:
    // server: an office server's connection text to work on instead of the program folder's database file.
    explicit ExchangeFixture(const QString &server = QString())
        : dir(std::make_unique<TestProgramDir>()), prompts(std::make_unique<ScriptedPrompts>())
    {
        db = server.isEmpty() ? std::make_unique<TPubDB>() : TPubDB::onServer(server);
    }

    std::unique_ptr<TestProgramDir> dir;
    std::unique_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<TPubDB> db;

    QString path(const QString &name) const { return dir->path() + name; }

    void writeBytes(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    void writeGbk(const QString &name, const QString &text) const { writeBytes(name, codec::toGbk(text)); }
    QByteArray readBytes(const QString &file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString readGbk(const QString &file) const { return codec::fromGbk(readBytes(file)); }

    // Inserts a record given as column → value; the columns not named stay empty.
    void insert(const QString &table, const QList<QPair<QString, QString>> &values) const
    {
        QStringList names, literals;
        for (const auto &v : values) {
            names << v.first;
            literals << jet::quoted(v.second);
        }
        db->execOrThrow(QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(table, names.join(QLatin1Char(',')), literals.join(QLatin1Char(','))));
    }
    int count(const QString &table) const
    {
        auto c = db->openCursor(QStringLiteral("select count(*) from ") + table);
        return c->next() ? c->value(0).toInt() : -1;
    }
    // One column of every record, in id order.
    QStringList column(const QString &table, const QString &name) const
    {
        auto c = db->openCursor(QStringLiteral("select %1 from %2 order by id").arg(name, table));
        QStringList out;
        while (c->next())
            out << c->text(0);
        return out;
    }
    // Every record as its values without id, in id order.
    QList<QStringList> records(const QString &table) const { return tableRecords(*db, table); }
    QString importLog() const { return readGbk(dir->file(QStringLiteral("importLog.txt"))); }
};

// A venue record's values from position 2 on (jiaobie ... record_date), for the given county and name.
inline QStringList venueValues(const QString &county, const QString &name)
{
    return tableValues(QStringLiteral("zjcs"), county, name);
}

inline QStringList venueColumns()
{
    QStringList names;
    for (const ColumnDef &c : tables::byName(QStringLiteral("zjcs")).columns)
        names << c.name;
    return names;
}
