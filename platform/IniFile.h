#pragma once
// An INI text file in code page 936: sections and keys match without regard to letter case, a value is the rest of
// the line after '=' (surrounding blanks removed), and lines the program does not know are kept as they are.
// Every write goes to disk at once, as a whole new file that replaces the old one only when completely written.
#include <QString>
#include <QStringList>

class IniFile
{
public:
    explicit IniFile(const QString &path);

    const QString &path() const { return m_path; }

    // The value, or defaultValue when the file, the section or the key is absent.
    // Throws AppError when the file exists but cannot be read.
    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // The value read as a decimal integer; defaultValue when absent or not a number.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;

    // Sets the key and writes the file. Throws AppError when the file cannot be written; the file is then unchanged.
    void writeString(const QString &section, const QString &key, const QString &value);

    // Parsing, public for tests and the fuzz target: the value of section/key in text, or null QString when absent.
    static QString lookup(const QStringList &lines, const QString &section, const QString &key);

private:
    void load() const;

    QString m_path;
    mutable bool m_loaded = false;
    mutable bool m_readError = false;
    mutable QString m_readErrorText;
    mutable QStringList m_lines;
    mutable QString m_eol = QStringLiteral("\r\n");
};
