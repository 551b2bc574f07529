#pragma once
// A program folder of a test's own: a temporary folder with files/ holding a fresh copy of the database template,
// set as the program's folder for the test's run. The real files/ of the build is never touched.
#include <QString>
#include <QTemporaryDir>

class TestProgramDir
{
public:
    // withDatabase = false leaves files/ without data.mdb.
    explicit TestProgramDir(bool withDatabase = true);
    ~TestProgramDir();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const;       // ends in '/'
    QString filesPath() const;  // ends in '/'
    QString file(const QString &name) const { return filesPath() + name; }
    // Raw bytes of files/config.ini (empty when absent).
    QByteArray configBytes() const;
    void writeConfig(const QByteArray &gbkBytes) const;

    static QString templateDatabase();

private:
    QTemporaryDir m_dir;
};
