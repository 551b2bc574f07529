#pragma once
// What the import-file fuzz targets share: a database of their own, made from the program's schema in a
// temporary folder, and a run of one reader over the fuzzer's bytes as an import file. Whatever the bytes, the
// reader must not crash, and the database must stay sound.
#include "db/Migrations.h"
#include "db/Schema.h"
#include "db/TPubDB.h"
#include "exchange/ExchangeProgress.h"
#include "platform/Paths.h"
#include "platform/Prompts.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace fuzzharness {

class QuietPrompts : public Prompts
{
public:
    void information(const QString &) override {}
    void warning(const QString &) override {}
    void error(const QString &) override {}
    bool confirm(const QString &) override { return true; }
    bool confirmWarning(const QString &) override { return true; }
    QString saveFileName(const FileDialogRequest &) override { return QString(); }
    QString openFileName(const FileDialogRequest &) override { return QString(); }
};

struct Harness
{
    QTemporaryDir dir;
    QuietPrompts prompts;
    ExchangeProgress progress;
    std::unique_ptr<TPubDB> db;
    QString importFile;
    int runs = 0;

    Harness()
    {
        QDir(dir.path()).mkpath(QStringLiteral("files"));
        paths::setProgramDir(dir.path());
        const QString database = paths::filePath(QStringLiteral("data.mdb"));
        sqlite3 *raw = nullptr;
        sqlite3_open(database.toUtf8().constData(), &raw);
        for (const QString &statement : schema::createStatements())
            sqlite3_exec(raw, statement.toUtf8().constData(), nullptr, nullptr, nullptr);
        migrations::applySteps(raw, 0);
        sqlite3_close(raw);
        Prompts::install(&prompts);
        db = std::make_unique<TPubDB>(database);
        importFile = dir.path() + QStringLiteral("/input");
    }

    void run(const uint8_t *data, size_t size, const std::function<void(TPubDB &, const QString &)> &reader)
    {
        QFile f(importFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), qsizetype(size));
        f.close();
        reader(*db, importFile);
        // Start every few inputs from empty tables, so that the database stays small and fast.
        if (++runs % 64 == 0)
            for (const char *t : {"zjry", "zjcs", "zjtt", "zjyx"})
                db->execOrThrow(QStringLiteral("delete from %1").arg(QString::fromLatin1(t)));
    }
};

inline Harness &harness()
{
    static Harness h;
    return h;
}

} // namespace fuzzharness
