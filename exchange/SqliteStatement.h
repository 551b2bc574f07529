#pragma once
// A prepared statement of the exchange on the program's own connection, for the statements that run once per
// row of a national data set: the duplicate test, the insert, the table read of an export. Values are always
// bound, never written into the statement's text. Texts pass as UTF-8, the engine's own form, so no value is
// converted twice.
#include <QByteArray>
#include <QString>
#include <QStringEncoder>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class SqliteStatement
{
public:
    // Throws AppError with the engine's message when the text does not prepare.
    SqliteStatement(sqlite3 *db, const QString &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Back to the start, bindings cleared.
    void reset();
    // Parameters count from 1.
    void bindText(int parameter, QStringView value);
    void bindNull(int parameter);
    // True for a row, false at the end. Throws AppError with the engine's message on failure.
    bool step();

    int columnCount() const;
    QString columnName(int column) const;
    // A column of the current row in text form: empty for a null, numbers in plain decimal notation, texts
    // unchanged (as the query runner gives them).
    QString text(int column) const;
    // The same column's UTF-8 bytes without a copy: valid until the next step or reset; empty for a null.
    QByteArray rawUtf8(int column) const;
    // The column of the current row holds a real number (whose text form is the program's, not the engine's).
    bool isReal(int column) const;
    bool isNull(int column) const;
    // The connection is no longer inside a transaction (the engine rolled one back after a severe failure).
    bool autocommit() const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    std::vector<QByteArray> m_bound;
    QStringEncoder m_utf8{QStringEncoder::Utf8};
};
