#pragma once
// The rows of an export's "select" on either engine, read forward: on the embedded database a prepared
// statement, on an office server a cursor that fetches a few thousand rows at a time, so a national table is
// never held whole. Values come as the engine's UTF-8 bytes, as the export writes them.
#include <QByteArray>
#include <QString>

#include <memory>

class TPubDB;
class SqliteStatement;
namespace pg {
class Connection;
class Result;
}

class RowSource
{
public:
    // sql is plain SQL that both engines read alike (the exports' "select * from" and "select count(*)").
    // Throws AppError with the engine's message.
    RowSource(TPubDB &db, const QString &sql);
    ~RowSource();
    RowSource(const RowSource &) = delete;
    RowSource &operator=(const RowSource &) = delete;

    bool step();
    int columnCount() const;
    QString columnName(int column) const;
    // As SqliteStatement's: empty for a null, numbers in plain decimal notation.
    QString text(int column) const;
    QByteArray rawUtf8(int column) const;
    bool isReal(int column) const;
    // A null, which text() gives as empty like an empty text.
    bool isNull(int column) const;

private:
    void fetch();
    std::unique_ptr<SqliteStatement> m_sqlite;
    pg::Connection *m_server = nullptr;
    std::unique_ptr<pg::Result> m_batch;
    QString m_cursorName;
    int m_row = -1;
    bool m_cursorOpen = false;
    bool m_done = false;
};
