// The program's .xls workbooks against real peers: LibreOffice Calc reads them (converted to CSV per sheet),
// our reader reads a workbook that LibreOffice wrote, and Debian's python3-xlrd reads them as a third opinion.
// Each test skips with a message when its peer is not installed (tools/debian-packages.txt installs them).
#include "CsvText.h"
#include "SampleWorkbook.h"
#include "XlsTestUtil.h"
#include "exchange/xls/WorkbookReader.h"
#include "exchange/xls/WorkbookWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace xlstest;
using xls::WorkbookReader;

namespace {

// 44 and 34 are the character codes of the comma and the double quote. The closing -1 asks for
// every sheet, each in a file of its own named after the workbook and the sheet, which is why the
// test below opens ours-<sheet>.csv.
const char *kCsvFilter = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1";

// An unset variable gives an empty string, so the paths built on it would start at /tests and the
// fixture and the script would not be found.
QString sourceDir() { return qEnvironmentVariable("CORVESSA_SOURCE_DIR"); }

// Rows go to the sheet begun last, so each sheet's rows must follow its own beginSheet, and finish
// comes once after all sheets. Peers may open the path only after this returns.
void writeBook(const std::vector<SampleSheet> &book, const QString &path)
{
    xls::WorkbookWriter w;
    for (const SampleSheet &s : book) {
        w.beginSheet(s.name);
        for (const Row &r : s.rows)
            w.addRow(r);
    }
    w.finish(path);
}

// The value LibreOffice shows for a cell written from `want` equals our text form, apart from LibreOffice's
// own display of numbers in General format (15 significant digits, 1.1E+017) and its line feeds for CR LF.
bool sameAsShown(const Cell &want, const QString &shown)
{
    // Numbers are compared as values, not as text, so 1.1E+017 matches 110000000000000000.
    // Rounding to 15 significant digits shifts a value by at most 5 parts in 1e15, which the
    // relative tolerance of 1e-14 covers. For a written 0 the tolerance is 0 and only an exact 0
    // passes.
    if (want.kind == Cell::Number) {
        bool ok = false;
        const double v = shown.toDouble(&ok);
        // Without ok, an empty or non-numeric field would parse as 0 and pass for a written 0.
        return ok && (v == want.number || std::fabs(v - want.number) <= 1e-14 * std::fabs(want.number));
    }
    QString expected = expectedText(want);
    expected.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown == expected;
}

} // namespace

class TestXlsPeers : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots, and a failure here keeps them from running.
    void initTestCase();
    void libreOfficeReadsOurWorkbook();
    void ourReaderReadsLibreOfficeWorkbook();
    void xlrdReadsOurWorkbook();

private:
    // Runs soffice to its end and returns true only for a normal exit with code 0. That says
    // nothing about the converted file, so callers still have to open it themselves.
    bool runSoffice(const QStringList &args, const QString &workDir);
    QString m_soffice;
    // Shared by all soffice runs of this object and removed with it.
    QTemporaryDir m_profile;
};

void TestXlsPeers::initTestCase()
{
    // Stays empty when soffice is not on the PATH; the two LibreOffice tests take that as their
    // sign to skip.
    m_soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    QVERIFY(m_profile.isValid());
}

bool TestXlsPeers::runSoffice(const QStringList &args, const QString &workDir)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    // Standard error joins standard output, so the one readAll below puts both into the warning.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // A profile of the test's own, so that a running LibreOffice or a parallel test does not interfere.
    QStringList all = {QStringLiteral("-env:UserInstallation=file://") + m_profile.path(), QStringLiteral("--headless"),
                       QStringLiteral("--norestore")};
    all += args;
    p.start(m_soffice, all);
    // Waits up to four minutes. False also comes back when the process could not be started at
    // all.
    if (!p.waitForFinished(240000)) {
        p.kill();
        // Waits for the killed process to be gone before p is destroyed and the caller's temporary
        // directory is removed.
        p.waitForFinished();
        qWarning("soffice did not finish");
        return false;
    }
    const QByteArray out = p.readAll();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("soffice failed: %s", out.constData());
        return false;
    }
    return true;
}

void TestXlsPeers::libreOfficeReadsOurWorkbook()
{
    if (m_soffice.isEmpty())
        QSKIP("LibreOffice Calc is not installed (Debian package libreoffice-calc-nogui); peer test skipped");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ours.xls"));
    const auto book = sampleWorkbook();
    writeBook(book, path);
    QVERIFY(runSoffice({QStringLiteral("--convert-to"), QString::fromLatin1(kCsvFilter), QStringLiteral("--outdir"),
                        dir.path(), path},
                       dir.path()));
    for (const SampleSheet &s : book) {
        const QString csvPath = dir.filePath(QStringLiteral("ours-%1.csv").arg(s.name));
        QFile f(csvPath);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(QStringLiteral("LibreOffice wrote no %1").arg(csvPath)));
        const QList<QStringList> rows = parseCsv(QString::fromUtf8(f.readAll()));
        // Must come before the loop, which indexes rows by the sample's row numbers.
        QCOMPARE(rows.size(), int(s.rows.size()));
        for (size_t r = 0; r < s.rows.size(); ++r) {
            for (size_t c = 0; c < s.rows[r].size(); ++c) {
                // value() gives an empty string past the end of a short CSV row, so a missing
                // field is compared as a blank instead of stopping the program.
                const QString shown = rows[int(r)].value(int(c));
                if (!sameAsShown(s.rows[r][c], shown))
                    QFAIL(qPrintable(QStringLiteral("%1 R%2C%3: LibreOffice shows \"%4\", written \"%5\"")
                                         .arg(s.name)
                                         .arg(r + 1)
                                         .arg(c + 1)
                                         .arg(shown.left(60), expectedText(s.rows[r][c]).left(60))));
            }
        }
    }
}

void TestXlsPeers::ourReaderReadsLibreOfficeWorkbook()
{
    if (m_soffice.isEmpty())
        QSKIP("LibreOffice Calc is not installed (Debian package libreoffice-calc-nogui); peer test skipped");
    QTemporaryDir dir;
    const QString longText = longCjk(10000);
    QByteArray fods = readAll(sourceDir() + QStringLiteral("/tests/xls/data/lo-fixture.fods"));
    QVERIFY(!fods.isEmpty());
    // The placeholder keeps the long text out of the fixture; the same string is expected back at
    // row 3, column 4.
    fods.replace("@LONG@", longText.toUtf8());
    const QString fodsPath = dir.filePath(QStringLiteral("lo.fods"));
    {
        // The inner scope closes the file, which flushes it to disk before soffice reads it.
        QFile f(fodsPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(fods);
    }
    QVERIFY(runSoffice({QStringLiteral("--convert-to"), QStringLiteral("xls"), QStringLiteral("--outdir"), dir.path(),
                        fodsPath},
                       dir.path()));
    WorkbookReader r;
    QVERIFY2(r.open(dir.filePath(QStringLiteral("lo.xls"))), qPrintable(r.errorString()));
    QCOMPARE(r.sheetNames(), QStringList({QStringLiteral("zjry"), QStringLiteral("zjcs"), QStringLiteral("zjtt")}));
    const WorkbookReader::Sheet *s = r.sheet(QStringLiteral("zjry"));
    QVERIFY(s);
    QCOMPARE(s->rowCount(), 4);
    QCOMPARE(s->columnCount(), 8);
    // Indexed from 0, while cellText counts from 1. The 18-digit sfzhm must stay text: as a
    // double, 110101199001011234 would become 110101199001011232. U+20000 needs a surrogate pair,
    // and the 9000 characters take 18000 bytes in UTF-16, beyond the 8224 data bytes of one BIFF8
    // record.
    const QStringList expected[] = {
        {"id", "xm", "sfzhm", "bz", "csrq", "djsj", "n", "f"},
        {"1", QStringLiteral("张三"), "110101199001011234", QStringLiteral("第一行\n第二行"), "1990-01-01",
         "2024-05-06 13:45:30", "110000000000000000", "3"},
        {"2", QString::fromUcs4(U"\U00020000字"), "44010619851212001X", longText, "2024-02-29", "", "-0.125",
         QStringLiteral("公式文本")},
        {"3", "", "012345", "", "", "", "0.1", QString(9000, QChar(0x957F))},
    };
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 8; ++col)
            if (s->cellText(row + 1, col + 1) != expected[row][col])
                QFAIL(qPrintable(QStringLiteral("zjry R%1C%2: read \"%3\", want \"%4\"")
                                     .arg(row + 1)
                                     .arg(col + 1)
                                     .arg(s->cellText(row + 1, col + 1).left(40), expected[row][col].left(40))));
    // The text comparison above cannot tell a real date from a string reading 1990-01-01, so the
    // kinds are checked separately.
    QCOMPARE(s->cell(2, 5).kind, Cell::Date);
    QCOMPARE(s->cell(2, 3).kind, Cell::Text);
    const WorkbookReader::Sheet *cs = r.sheet(QStringLiteral("zjcs"));
    QCOMPARE(cs->rowCount(), 2);
    QCOMPARE(cs->cellText(2, 2), QStringLiteral("  有空格的场所  ")); // the reader keeps blanks; the import trims
    const WorkbookReader::Sheet *tt = r.sheet(QStringLiteral("zjtt"));
    QCOMPARE(tt->rowCount(), 1);
    QCOMPARE(tt->columnCount(), 1);
}

void TestXlsPeers::xlrdReadsOurWorkbook()
{
    // A fixed path, because Debian's package installs xlrd for the system interpreter; another
    // python3 on the PATH might not see it.
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python))
        QSKIP("/usr/bin/python3 is not installed; the python3-xlrd peer test skipped");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ours.xls"));
    const auto book = sampleWorkbook();
    writeBook(book, path);
    QProcess p;
    p.start(python, {sourceDir() + QStringLiteral("/tests/xls/xlrd_dump.py"), path});
    QVERIFY(p.waitForFinished(120000));
    // The script's exit code 3 stands for a missing xlrd. This check must precede the one for 0,
    // or the skip would turn into a failure.
    if (p.exitCode() == 3)
        QSKIP("python3-xlrd is not installed (Debian package python3-xlrd); peer test skipped");
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    // Output that is not valid JSON becomes an empty object, which then fails the sheet count.
    const QJsonObject out = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    const QJsonArray sheets = out.value(QLatin1String("sheets")).toArray();
    QCOMPARE(sheets.size(), int(book.size()));
    for (size_t si = 0; si < book.size(); ++si) {
        const SampleSheet &s = book[si];
        const QJsonObject js = sheets[int(si)].toObject();
        QCOMPARE(js.value(QLatin1String("name")).toString(), s.name);
        QCOMPARE(js.value(QLatin1String("nrows")).toInt(), int(s.rows.size()));
        const QJsonArray rows = js.value(QLatin1String("rows")).toArray();
        for (size_t r = 0; r < s.rows.size(); ++r) {
            const QJsonArray cells = rows[int(r)].toArray();
            for (size_t c = 0; c < s.rows[r].size(); ++c) {
                const Cell &want = s.rows[r][c];
                // Each cell is an array of a type name and, optionally, a value. An index past the
                // end yields an empty type, which matches no case, so a missing cell fails even
                // where an empty one was written.
                const QJsonArray got = cells[int(c)].toArray();
                const QString type = got[0].toString();
                const QString value = got.size() > 1 ? got[1].toString() : QString();
                bool same = false;
                switch (want.kind) {
                case Cell::Empty:
                    same = type == QLatin1String("empty");
                    break;
                case Cell::Text:
                    // A text cell without characters is expected back as empty, just like
                    // Cell::Empty.
                    same = want.text.isEmpty() ? type == QLatin1String("empty")
                                               : (type == QLatin1String("text") && value == want.text);
                    break;
                case Cell::Number:
                    // Exact equality, unlike the CSV comparison, since no display format rounds
                    // the number here.
                    same = type == QLatin1String("number") && value.toDouble() == want.number;
                    break;
                case Cell::Date:
                    // The 1900 date system counts a 29 February 1900 that never existed, so serial
                    // numbers before 1 March are ambiguous. 1900-03-01 is expected as a date,
                    // 1900-02-28 as text, both with the same text form as value.
                    same = (want.date >= QDate(1900, 3, 1) ? type == QLatin1String("date")
                                                            : type == QLatin1String("text"))
                        && value == expectedText(want);
                    break;
                }
                if (!same)
                    QFAIL(qPrintable(QStringLiteral("%1 R%2C%3: xlrd reads %4 \"%5\", written \"%6\"")
                                         .arg(s.name)
                                         .arg(r + 1)
                                         .arg(c + 1)
                                         .arg(type, value.left(60), expectedText(want).left(60))));
            }
        }
    }
}

// Creates a QCoreApplication, so the test needs no display. The .moc include is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestXlsPeers)
#include "tst_xls_peers.moc"
