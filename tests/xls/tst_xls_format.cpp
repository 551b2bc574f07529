// The .xls module on its own: text forms, limits, writer layout, reader records, and hostile input.
#include "OrdinaryUser.h"
#include "SampleWorkbook.h"
#include "XlsTestUtil.h"
#include "exchange/xls/WorkbookReader.h"
#include "exchange/xls/WorkbookWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>


using namespace xlstest;
using xls::WorkbookReader;
using xls::WorkbookWriter;

namespace {

// Checks the .xls writer and reader against each other and against the BIFF8 record layout. Round
// trips save SampleSheets with writeBook(), which calls beginSheet() before the rows of a sheet
// and finish() once at the end, then read them back through compareBook(). For the layout test
// records() splits the written stream into raw records. The reader tests assemble streams with
// RawBook and pass them to openWorkbookStream() directly or, wrapped in a compound file, to
// openData(). The hostile tests damage valid input and demand a refusal or results within bounds,
// inside a time limit.
void writeBook(const std::vector<SampleSheet> &book, const QString &path)
{
    WorkbookWriter w;
    for (const SampleSheet &s : book) {
        // Called for a sheet without rows as well, so that the empty table still appears in the
        // file.
        w.beginSheet(s.name);
        for (const Row &r : s.rows)
            w.addRow(r);
    }
    w.finish(path);
}

// Every value of the sample must come back in its text form, and typed as it was written.
void compareBook(const WorkbookReader &r, const std::vector<SampleSheet> &book)
{
    QStringList names;
    for (const SampleSheet &s : book)
        names << s.name;
    // The order of the sheets counts, not just the set of names.
    QCOMPARE(r.sheetNames(), names);
    for (const SampleSheet &s : book) {
        const WorkbookReader::Sheet *sh = r.sheet(s.name);
        QVERIFY(sh);
        // Starts at 1 because an empty sheet is reported as one row and one column.
        int cols = 1;
        for (const Row &row : s.rows)
            cols = std::max(cols, int(row.size()));
        QCOMPARE(sh->rowCount(), std::max(1, int(s.rows.size())));
        QCOMPARE(sh->columnCount(), cols);
        for (size_t ri = 0; ri < s.rows.size(); ++ri) {
            for (size_t ci = 0; ci < s.rows[ri].size(); ++ci) {
                const Cell &want = s.rows[ri][ci];
                // The reader counts rows and columns from 1, the vectors from 0.
                const QString got = sh->cellText(int(ri) + 1, int(ci) + 1);
                if (got != expectedText(want))
                    QFAIL(qPrintable(QStringLiteral("%1 R%2C%3: got \"%4\", want \"%5\"")
                                         .arg(s.name)
                                         .arg(ri + 1)
                                         .arg(ci + 1)
                                         .arg(got.left(60), expectedText(want).left(60))));
                const Cell back = sh->cell(int(ri) + 1, int(ci) + 1);
                if (want.kind == Cell::Number)
                    QCOMPARE(back.number, want.number); // bit for bit
                // Earlier dates are compared by text only. The sample holds 1899-12-31, which
                // toSerial() refuses, so it has no date number to come back from.
                if (want.kind == Cell::Date && want.date >= QDate(1900, 3, 1))
                    QCOMPARE(back.kind, Cell::Date);
                // Zero-length text is left out because it reads back as an empty cell.
                if (want.kind == Cell::Text && !want.text.isEmpty())
                    QCOMPARE(back.kind, Cell::Text);
            }
        }
        // A position below the last row must give an empty string, not an error.
        QCOMPARE(sh->cellText(int(s.rows.size()) + 5, 1), QString());
    }
}

// One raw BIFF record as it lies in the stream.
struct Rec
{
    unsigned id;
    // Position of the four-byte header; the data begins at offset + 4.
    int offset;
    QByteArray data;
};

// Splits the stream from the given position up to and including the first EOF record. From 0 that
// gives the globals alone; the sheets behind them need calls with their own offsets.
QVector<Rec> records(const QByteArray &stream, int from = 0)
{
    QVector<Rec> out;
    int off = from;
    while (off + 4 <= stream.size()) {
        // Both header fields are little-endian: the bytes 09 08 give the id 0x0809.
        const unsigned id = quint8(stream[off]) | (quint8(stream[off + 1]) << 8);
        const int len = quint8(stream[off + 2]) | (quint8(stream[off + 3]) << 8);
        if (id == 0 && len == 0)
            break; // padding
        // mid() shortens the data when the length runs past the end of the stream; the offset then
        // lies beyond the end and the loop stops.
        out.push_back({id, off, stream.mid(off + 4, len)});
        off += 4 + len;
        if (id == 0x000A)
            break;
    }
    return out;
}

// Little-endian reads. The casts to quint8 matter where char is signed: a byte 0xFF would
// otherwise extend to -1 and overwrite the upper bits.
unsigned u16(const QByteArray &b, int at) { return quint8(b[at]) | (quint8(b[at + 1]) << 8); }
quint32 u32(const QByteArray &b, int at) { return u16(b, at) | (quint32(u16(b, at + 2)) << 16); }

} // namespace

// The tests share no fields: each one creates its own writers, readers and temporary folders, so
// they can run singly and in any order.
class TestXlsFormat : public QObject
{
    Q_OBJECT

private slots:
    void numberText_data();
    void numberText();
    void serials();
    void limits();
    void writerRefusesAndLeavesTargetAlone();
    void writerIntoReadOnlyFolderLeavesTargetAlone();
    void roundTrip();
    void roundTripManySheets();
    void writerLayout();
    void fullSheet();
    void readerRecords();
    void readerSstContinue();
    void readerDateFormats();
    void readerRejects();
    void hostileTruncatedAndFlipped();
    void hostileContainer();
    void fuzzRegressions();
};

// The text is the shortest decimal that gives the same double again, written without an exponent
// however large or small the number is.
void TestXlsFormat::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0";
    // The sign of a negative zero is dropped.
    QTest::newRow("minus zero") << -0.0 << "0";
    QTest::newRow("one") << 1.0 << "1";
    QTest::newRow("negative") << -3.25 << "-3.25";
    QTest::newRow("1.1E+17") << 1.1e17 << "110000000000000000";
    // Doubles of this size lie 16 apart, and the nearest one to ...678 is ...680. This is why
    // 18-digit ID numbers must be stored as text.
    QTest::newRow("18 digits") << 123456789012345678.0 << "123456789012345680";
    QTest::newRow("0.1") << 0.1 << "0.1";
    QTest::newRow("1e-7") << 1e-7 << "0.0000001";
    QTest::newRow("123.45") << 123.45 << "123.45";
    QTest::newRow("big int") << 1234567890123.0 << "1234567890123";
    QTest::newRow("1e21") << 1e21 << "1000000000000000000000";
    QTest::newRow("0.30000000000000004") << (0.1 + 0.2) << "0.30000000000000004";
}

void TestXlsFormat::numberText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(xls::numberText(value), text);
    // Checks the table itself: the expected text must read back as the value.
    QCOMPARE(text.toDouble(), value);
}

// Serials count days from 1900-01-01 as 1, with the time as a fraction of a day, so noon adds 0.5.
// Serial 60 is a day that never existed, which is why February 28 is 59 and March 1 is 61.
void TestXlsFormat::serials()
{
    double s = 0;
    QVERIFY(xls::toSerial(QDate(1900, 1, 1), QTime(), &s));
    QCOMPARE(s, 1.0);
    QVERIFY(xls::toSerial(QDate(1900, 2, 28), QTime(), &s));
    QCOMPARE(s, 59.0);
    QVERIFY(xls::toSerial(QDate(1900, 3, 1), QTime(), &s));
    QCOMPARE(s, 61.0);
    QVERIFY(xls::toSerial(QDate(2024, 5, 6), QTime(12, 0), &s));
    QCOMPARE(s, 45418.5);
    // This day would be serial 0, before the first one the format can express.
    QVERIFY(!xls::toSerial(QDate(1899, 12, 31), QTime(), &s));
    QDate d;
    QTime t;
    QVERIFY(xls::fromSerial(45418.5, false, &d, &t));
    QCOMPARE(d, QDate(2024, 5, 6));
    QCOMPARE(t, QTime(12, 0));
    QVERIFY(xls::fromSerial(1, false, &d, &t));
    QCOMPARE(d, QDate(1900, 1, 1));
    QVERIFY(!xls::fromSerial(60, false, &d, &t)); // Excel's 1900-02-29
    QVERIFY(!xls::fromSerial(-1, false, &d, &t));
    // Must be refused before any conversion to a whole number of days, which could not hold it.
    QVERIFY(!xls::fromSerial(1e300, false, &d, &t));
    // The flag selects the 1904 date system, whose day 0 is 1904-01-01.
    QVERIFY(xls::fromSerial(0, true, &d, &t));
    QCOMPARE(d, QDate(1904, 1, 1));
    // 23:59:59.9 rounds to the next day rather than to a time of 24:00:00.
    QVERIFY(xls::fromSerial(45418 + 86399.9 / 86400, false, &d, &t));
    QCOMPARE(d, QDate(2024, 5, 7));
    QCOMPARE(t, QTime(0, 0));
    // A time of midnight is left out of the text, so a date entered with 00:00:00 reads the same
    // as one without a time.
    QCOMPARE(xls::dateText(QDate(2024, 5, 6), QTime(0, 0)), QStringLiteral("2024-05-06"));
    QCOMPARE(xls::dateText(QDate(2024, 5, 6), QTime(7, 8, 9)), QStringLiteral("2024-05-06 07:08:09"));
}

// The check functions return an empty string when the value fits and a message when it does not.
// Most limits are tested on both sides, such as 32,767 characters against 32,768.
void TestXlsFormat::limits()
{
    // A sheet has 65,536 rows, and the header takes one of them.
    QCOMPARE(xls::MaxDataRowsPerSheet, 65535);
    QVERIFY(xls::checkSheetSize(65535, 27).isEmpty());
    QVERIFY(!xls::checkSheetSize(65536, 27).isEmpty());
    QVERIFY(xls::checkSheetSize(65536, 27).contains(QLatin1String("65535")));
    // One column more than the 256 of a sheet.
    QVERIFY(!xls::checkSheetSize(10, 257).isEmpty());
    QVERIFY(xls::checkCell(Cell::fromText(QString(32767, QChar('a')))).isEmpty());
    QVERIFY(!xls::checkCell(Cell::fromText(QString(32768, QChar('a')))).isEmpty());
    QVERIFY(!xls::checkCell(Cell::fromNumber(std::numeric_limits<double>::quiet_NaN())).isEmpty());
    QVERIFY(!xls::checkCell(Cell::fromNumber(std::numeric_limits<double>::infinity())).isEmpty());
    QVERIFY(!xls::checkCell(Cell::fromDate(QDate())).isEmpty());
    QVERIFY(xls::checkSheetName(QStringLiteral("zjry")).isEmpty());
    QVERIFY(!xls::checkSheetName(QString()).isEmpty());
    QVERIFY(!xls::checkSheetName(QStringLiteral("a/b")).isEmpty());
    // One character more than the 31 a sheet name may have.
    QVERIFY(!xls::checkSheetName(QString(32, QChar('a'))).isEmpty());
}

// Errors are thrown as std::runtime_error. A refused call must leave the writer usable, and a
// failed finish() must leave the disk as it was.
void TestXlsFormat::writerRefusesAndLeavesTargetAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xls"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old content");
    }
    WorkbookWriter w;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, w.addRow({T("x")})); // no sheet yet
    w.beginSheet(QStringLiteral("zjry"));
    // Sheet names that differ only in case count as the same name, as they do in the reader's
    // lookup.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, w.beginSheet(QStringLiteral("ZJRY")));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, w.addRow({T(QString(32768, QChar('a')))}));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, w.addRow(Row(257, N(1))));
    w.addRow({T("id")});
    // Neither of the two refused rows was counted.
    QCOMPARE(w.rowCount(), 1);
    // A folder that does not exist: an error, and nothing changed.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, w.finish(dir.filePath(QStringLiteral("missing/out.xls"))));
    QCOMPARE(readAll(path), QByteArray("old content"));
    // Hidden files are listed too, so a forgotten temporary file would raise the count.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    WorkbookWriter empty;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, empty.finish(path)); // no sheet
    QCOMPARE(readAll(path), QByteArray("old content"));
}

void TestXlsFormat::writerIntoReadOnlyFolderLeavesTargetAlone()
{
    // Permission bits do not hold back root, for whom the write below would succeed.
    CORVESSA_AS_ORDINARY_USER();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xls"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old content");
    }
    // A read-only folder: an error, the old file untouched, no temporary file left behind.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    WorkbookWriter w;
    w.beginSheet(QStringLiteral("a"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, w.finish(path));
    // Restored before the comparisons, which return on failure: QTemporaryDir needs write
    // permission to remove the folder's content.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(readAll(path), QByteArray("old content"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.xls")});
}

// Beyond the general comparison, single cells are checked by position. Row 1 is the header, so
// cell(2, 3) is the sfzhm column of the first record.
void TestXlsFormat::roundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("round.xls"));
    const auto book = sampleWorkbook();
    writeBook(book, path);
    WorkbookReader r;
    QVERIFY2(r.open(path), qPrintable(r.errorString()));
    compareBook(r, book);
    // The typed values: the 18-digit ID number stays text, dates are dates.
    const WorkbookReader::Sheet *s = r.sheet(QStringLiteral("ZJRY")); // sheet names without regard to case
    QVERIFY(s);
    QCOMPARE(s->cell(2, 3).kind, Cell::Text);
    QCOMPARE(s->cellText(2, 3), QStringLiteral("110101199001011234"));
    QCOMPARE(s->cell(2, 5), Cell::fromDate(QDate(1990, 1, 1)));
    QCOMPARE(s->cell(2, 6), Cell::fromDate(QDate(2024, 5, 6), QTime(13, 45, 30)));
    // 1.1E+17 is stored as a number and must come out with all its digits.
    QCOMPARE(s->cellText(2, 7), QStringLiteral("110000000000000000"));
    QCOMPARE(s->cellText(2, 4), QStringLiteral("第一行\r\n第二行\r\n第三行"));
    QCOMPARE(s->cell(3, 9).kind, Cell::Empty);
    QCOMPARE(s->cell(3, 4).kind, Cell::Empty); // zero-length text
    QCOMPARE(s->cellText(2, 10), QString::fromUcs4(U"\U00020000字"));
    // An empty sheet is one cell, as Excel reports it.
    const WorkbookReader::Sheet *tt = r.sheet(QStringLiteral("zjtt"));
    QVERIFY(tt);
    QCOMPARE(tt->rowCount(), 1);
    QCOMPARE(tt->columnCount(), 1);
    QCOMPARE(tt->cellText(1, 1), QString());
    QVERIFY(!r.sheet(QStringLiteral("nosuch")));
    // The same bytes through openData.
    WorkbookReader r2;
    // Opens the content from memory, which must give the same result as opening by path.
    QVERIFY(r2.openData(readAll(path)));
    compareBook(r2, book);
}

// Sheets hold 0 to 4 rows in turn (i % 5), so 12 of the 60 are empty and lie between filled ones.
// One text occurs in all 120 rows and the others once each, so a wrong sheet offset or string
// index shows up as a wrong cell.
void TestXlsFormat::roundTripManySheets()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.xls"));
    std::vector<SampleSheet> book;
    for (int i = 0; i < 60; ++i) {
        SampleSheet s{QStringLiteral("表%1").arg(i), {}};
        for (int r = 0; r < i % 5; ++r)
            s.rows.push_back({N(r), T(QStringLiteral("s%1-%2").arg(i).arg(r)), T(QStringLiteral("共享"))});
        book.push_back(s);
    }
    writeBook(book, path);
    WorkbookReader r;
    QVERIFY2(r.open(path), qPrintable(r.errorString()));
    compareBook(r, book);
}

// Reads the written stream record by record, without WorkbookReader, so that an error shared by
// writer and reader cannot hide.
void TestXlsFormat::writerLayout()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layout.xls"));
    const auto book = sampleWorkbook();
    writeBook(book, path);
    const QByteArray stream = workbookStream(readAll(path));
    // From 4,096 bytes on, a compound file keeps a stream in ordinary sectors instead of the mini
    // stream.
    QVERIFY(stream.size() >= 4096);
    const QVector<Rec> globals = records(stream);
    QVERIFY(!globals.isEmpty());
    // The globals open with a BOF record that gives the BIFF8 version, 0x0600, and the substream
    // type 0x0005, and they close with EOF.
    QCOMPARE(globals.first().id, 0x0809u);
    QCOMPARE(u16(globals.first().data, 0), 0x0600u);
    QCOMPARE(u16(globals.first().data, 2), 0x0005u);
    QCOMPARE(globals.last().id, 0x000Au);
    int fonts = 0, xfs = 0, sheets = 0;
    QVector<int> sstRecs; // indexes into globals of SST and its CONTINUEs
    bool sawCodepage = false, sawDate1904 = false, sawWindow1 = false, sawStyle = false, sawExt = false;
    for (int i = 0; i < globals.size(); ++i) {
        const Rec &g = globals[i];
        QVERIFY2(g.data.size() <= 8224, "a record longer than 8,224 bytes");
        switch (g.id) {
        case 0x0042:
            sawCodepage = true;
            // Code page 1200 is UTF-16.
            QCOMPARE(u16(g.data, 0), 1200u);
            break;
        case 0x0022:
            sawDate1904 = true;
            break;
        case 0x003D:
            sawWindow1 = true;
            break;
        case 0x0031:
            ++fonts;
            break;
        case 0x00E0:
            ++xfs;
            break;
        case 0x0293:
            sawStyle = true;
            break;
        case 0x0085: {
            // BOUNDSHEET8 points at the sheet's BOF.
            const quint32 pos = u32(g.data, 0);
            // Eight bytes cover the record header and the two fields read next.
            QVERIFY(int(pos) + 8 <= stream.size());
            QCOMPARE(u16(stream, int(pos)), 0x0809u);
            // Four header bytes and the two version bytes come before the type; 0x0010 is a
            // worksheet.
            QCOMPARE(u16(stream, int(pos) + 6), 0x0010u);
            const QVector<Rec> sh = records(stream, int(pos));
            QCOMPARE(sh.last().id, 0x000Au);
            // A sheet must carry its DIMENSIONS (0x0200), WINDOW2 (0x023E) and WSBOOL (0x0081)
            // records.
            QVERIFY(std::any_of(sh.begin(), sh.end(), [](const Rec &x) { return x.id == 0x0200; }));
            QVERIFY(std::any_of(sh.begin(), sh.end(), [](const Rec &x) { return x.id == 0x023E; }));
            QVERIFY(std::any_of(sh.begin(), sh.end(), [](const Rec &x) { return x.id == 0x0081; }));
            ++sheets;
            break;
        }
        case 0x00FC:
            sstRecs << i;
            break;
        case 0x003C:
            // A CONTINUE belongs to the string table only if it directly follows the SST or
            // another CONTINUE of it; one after a different record is ignored.
            if (!sstRecs.isEmpty() && sstRecs.last() == i - 1)
                sstRecs << i;
            break;
        case 0x00FF:
            sawExt = true;
            break;
        }
    }
    QVERIFY(sawCodepage && sawDate1904 && sawWindow1 && sawStyle && sawExt);
    QCOMPARE(fonts, 5);
    // Fifteen style formats and the default cell format at index 15 make sixteen.
    QVERIFY(xfs >= 16);
    // One BOUNDSHEET8 per sheet, the empty one included.
    QCOMPARE(sheets, int(book.size()));
    QVERIFY2(sstRecs.size() > 10, "the sample must span many CONTINUE records");
    // EXTSST buckets point at the start of a string (its count and flags byte) within the SST records.
    const Rec &ext = *std::find_if(globals.begin(), globals.end(), [](const Rec &x) { return x.id == 0x00FF; });
    // After a two-byte bucket size the record holds eight bytes per bucket: the stream position
    // (4), the offset within the record (2) and two reserved bytes.
    const int buckets = (ext.data.size() - 2) / 8;
    QVERIFY(buckets > 0);
    for (int b = 0; b < buckets; ++b) {
        const quint32 ib = u32(ext.data, 2 + 8 * b);
        const unsigned cb = u16(ext.data, 6 + 8 * b);
        bool inside = false;
        for (int i : sstRecs) {
            const Rec &g = globals[i];
            if (int(ib) >= g.offset && int(ib) < g.offset + 4 + g.data.size()) {
                inside = true;
                // The offset counts from the record header. For the first string of the table it
                // is 12: four header bytes and the two four-byte counts.
                QCOMPARE(int(ib) - g.offset, int(cb));
                // The flags follow the two-byte length. The writer emits neither rich text nor
                // phonetic data, so only the bit for two-byte characters may be set.
                const unsigned flags = quint8(stream[int(ib) + 2]);
                QVERIFY(flags == 0 || flags == 1);
            }
        }
        // A bucket that points outside the SST and its CONTINUE records is wrong even if the
        // numbers agree.
        QVERIFY(inside);
    }
}

void TestXlsFormat::fullSheet()
{
    // 65,536 rows in one sheet (header and 65,535 data rows) fit; one more row is refused before anything is written.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.xls"));
    WorkbookWriter w;
    w.beginSheet(QStringLiteral("zjry"));
    w.addRow({T("id"), T("sfzhm")});
    for (int i = 1; i <= xls::MaxDataRowsPerSheet; ++i)
        w.addRow({N(i), T(QStringLiteral("1101011990%1").arg(i, 8, 10, QChar('0')))});
    QCOMPARE(w.rowCount(), 65536);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, w.addRow({N(65536)}));
    // The refused row must not have spoilt the writer: the full sheet is still written.
    w.finish(path);
    WorkbookReader r;
    QVERIFY2(r.open(path), qPrintable(r.errorString()));
    const WorkbookReader::Sheet *s = r.sheet(QStringLiteral("zjry"));
    QCOMPARE(s->rowCount(), 65536);
    QCOMPARE(s->columnCount(), 2);
    // Row 65,536 holds data row 65,535, because the header is row 1.
    QCOMPARE(s->cellText(65536, 1), QStringLiteral("65535"));
    QCOMPARE(s->cellText(65536, 2), QStringLiteral("110101199000065535"));
}

// Puts one example of each supported cell record into a single sheet. Records count rows and
// columns from 0, cellText() from 1, so cellHead(3, 0, ...) is checked as cellText(4, 1).
void TestXlsFormat::readerRecords()
{
    RawBook b;
    b.xfFormats = QVector<unsigned>(15, 0) << 0 << 14 << 2; // XF 16: built-in date format, XF 17: 0.00
    QByteArray sst;
    // The table opens with two counts: references in the workbook, then distinct strings.
    put32(sst, 2);
    put32(sst, 2);
    sst += ustr(QStringLiteral("shared"), false) + ustr(QString(), false);
    b.sst = rec(0x00FC, sst);
    QByteArray body;
    QByteArray d;
    // LABEL, UTF-16
    d = cellHead(0, 0, 15) + ustr(QStringLiteral("标签"), true);
    body += rec(0x0204, d);
    // RK: integer, x100, plain double, x100 integer
    auto rk = [&](unsigned col, quint32 v) {
        QByteArray x = cellHead(1, col, 15);
        put32(x, v);
        return rec(0x027E, x);
    };
    // The two low bits of an RK value are flags: bit 1 marks an integer in the upper 30 bits, bit
    // 0 a division by 100.
    body += rk(0, (quint32(-7) << 2) | 2);           // -7
    // Both flags are set, so the integer 12345 becomes 123.45.
    body += rk(1, (quint32(12345) << 2) | 3);        // 123.45
    // Without flags the value is the high half of a double whose low half is zero; 0x3FF00000 is
    // that of 1.0.
    body += rk(2, 0x3FF00000u);                      // 1.0 as a double
    // MULRK: row 2, columns 0-2
    d.clear();
    // Layout: row, first column, one format and RK value per cell, last column. The cells hold 10,
    // 11 and 12.
    put16(d, 2);
    put16(d, 0);
    for (int i = 0; i < 3; ++i) {
        put16(d, 15);
        put32(d, (quint32(i + 10) << 2) | 2);
    }
    put16(d, 2);
    body += rec(0x00BD, d);
    // NUMBER with a date format, NUMBER with 0.00
    d = cellHead(3, 0, 16);
    putF64(d, 45418.5);
    body += rec(0x0203, d);
    d = cellHead(3, 1, 17);
    putF64(d, 1.1e17);
    body += rec(0x0203, d);
    // BOOLERR true, error #N/A
    d = cellHead(4, 0, 15);
    // The first byte is the value, the second tells whether it is a boolean (0) or an error code
    // (1); 0x2A is #N/A.
    d.append(char(1));
    d.append(char(0));
    body += rec(0x0205, d);
    d = cellHead(4, 1, 15);
    d.append(char(0x2A));
    d.append(char(1));
    body += rec(0x0205, d);
    // FORMULA: number, string + STRING (with a SHRFMLA in between), bool, empty string
    auto formula = [&](unsigned col, const QByteArray &val8) {
        // The cached result comes right after the cell head. The options, a reserved field and an
        // expression length of 0 complete the record.
        QByteArray x = cellHead(5, col, 15) + val8;
        put16(x, 0);
        put32(x, 0);
        put16(x, 0);
        return rec(0x0006, x);
    };
    QByteArray v;
    putF64(v, 3.0);
    body += formula(0, v);
    // FF FF in the last two bytes says that the result is not a number, and the first byte gives
    // its type: 0 for a string, 1 for a boolean, 3 for an empty string. For type 0 the text
    // follows in a STRING record.
    body += formula(1, QByteArray::fromHex("0000000000000000FFFF").left(8).replace(6, 2, "\xFF\xFF"));
    // The reader must go on waiting for the STRING record across this one, or the cell would lose
    // its text.
    body += rec(0x04BC, QByteArray(10, '\0'));
    body += rec(0x0207, ustr(QStringLiteral("公式文本"), true));
    // Type 1 with the value in the third byte: TRUE.
    body += formula(2, QByteArray::fromHex("0100010000000000").replace(6, 2, "\xFF\xFF"));
    body += formula(3, QByteArray::fromHex("0300000000000000").replace(6, 2, "\xFF\xFF"));
    // LABELSST shared and the zero-length shared string, BLANK, MULBLANK far to the right
    d = cellHead(6, 0, 15);
    put32(d, 0);
    body += rec(0x00FD, d);
    d = cellHead(6, 1, 15);
    put32(d, 1);
    body += rec(0x00FD, d);
    body += rec(0x0201, cellHead(6, 2, 15));
    d.clear();
    // Blank cells in row 10 up to column 20. If they counted, the used range checked below would
    // grow to 10 rows and 20 columns.
    put16(d, 9);
    put16(d, 0);
    for (int i = 0; i < 20; ++i)
        put16(d, 15);
    put16(d, 19);
    body += rec(0x00BE, d);
    // An embedded chart substream: its records are not cells of the sheet.
    QByteArray chartCell = cellHead(7, 7, 15);
    putF64(chartCell, 99);
    // The chart has its own BOF and EOF inside the sheet. The reader must not take this EOF for
    // the end of the sheet, since more cells follow.
    body += bof(0x0020) + rec(0x0203, chartCell) + eof();
    // The same position twice: the later record wins.
    d = cellHead(0, 1, 15);
    // Belongs to the first row though it comes after all the others, so the reader cannot rely on
    // cells arriving in order.
    putF64(d, 1);
    body += rec(0x0203, d);
    d = cellHead(0, 1, 15);
    putF64(d, 2);
    body += rec(0x0203, d);
    b.addSheet(QStringLiteral("Sheet1"), body);
    b.addSheet(QStringLiteral("空表"), QByteArray());

    WorkbookReader r;
    QVERIFY2(r.openWorkbookStream(b.build()), qPrintable(r.errorString()));
    QCOMPARE(r.sheetNames(), QStringList({QStringLiteral("Sheet1"), QStringLiteral("空表")}));
    const WorkbookReader::Sheet *s = r.sheet(QStringLiteral("sheet1"));
    QVERIFY(s);
    QCOMPARE(s->cellText(1, 1), QStringLiteral("标签"));
    QCOMPARE(s->cellText(1, 2), QStringLiteral("2"));
    QCOMPARE(s->cellText(2, 1), QStringLiteral("-7"));
    QCOMPARE(s->cellText(2, 2), QStringLiteral("123.45"));
    QCOMPARE(s->cellText(2, 3), QStringLiteral("1"));
    QCOMPARE(s->cellText(3, 1), QStringLiteral("10"));
    QCOMPARE(s->cellText(3, 3), QStringLiteral("12"));
    QCOMPARE(s->cellText(4, 1), QStringLiteral("2024-05-06 12:00:00"));
    QCOMPARE(s->cellText(4, 2), QStringLiteral("110000000000000000"));
    QCOMPARE(s->cellText(5, 1), QStringLiteral("TRUE"));
    QCOMPARE(s->cellText(5, 2), QStringLiteral("#N/A"));
    QCOMPARE(s->cellText(6, 1), QStringLiteral("3"));
    QCOMPARE(s->cellText(6, 2), QStringLiteral("公式文本"));
    QCOMPARE(s->cellText(6, 3), QStringLiteral("TRUE"));
    QCOMPARE(s->cellText(6, 4), QString());
    QCOMPARE(s->cellText(7, 1), QStringLiteral("shared"));
    QCOMPARE(s->cellText(7, 2), QString());
    QCOMPARE(s->cellText(8, 8), QString()); // the chart's cell
    // The used range ends at the last non-empty value: blanks, zero-length texts and the chart do not count.
    QCOMPARE(s->rowCount(), 7);
    QCOMPARE(s->columnCount(), 3);
    const WorkbookReader::Sheet *e = r.sheet(QStringLiteral("空表"));
    QCOMPARE(e->rowCount(), 1);
    QCOMPARE(e->columnCount(), 1);

    // The same workbook inside a compound file.
    WorkbookReader r2;
    QVERIFY2(r2.openData(wrapOle(b.build())), qPrintable(r2.errorString()));
    QCOMPARE(r2.sheet(QStringLiteral("Sheet1"))->cellText(6, 2), QStringLiteral("公式文本"));
}

// A CONTINUE that splits the characters of a string starts with a new flags byte, as c3 does. One
// that splits formatting runs, phonetic data or a string header does not, as c1, c2 and c4 show.
// The reader has to tell these cases apart from where the cut fell.
void TestXlsFormat::readerSstContinue()
{
    // Strings as other writers lay them out: a rich-text string and one with phonetic data whose runs and
    // extension cross into a CONTINUE, a string whose characters switch from one byte to two bytes at a
    // CONTINUE, zero-length strings, and a string header split between records.
    QByteArray s1;
    put32(s1, 6);
    put32(s1, 6);
    // 0: rich text "Bold", 2 runs
    put16(s1, 4);
    // Flag 0x08 announces rich text, so a run count follows before the characters.
    s1.append(char(0x08));
    put16(s1, 2);
    s1 += "Bold";
    QByteArray runs;
    put16(runs, 0);
    put16(runs, 1);
    put16(runs, 2);
    put16(runs, 0);
    // Two runs of four bytes each: five bytes here, three in the next record.
    s1 += runs.left(5); // the runs go on in the next record
    QByteArray c1 = runs.mid(5);
    // 1: phonetic (ext-rst) "拼音", 10 bytes of ext data split over two records
    put16(c1, 2);
    // 0x04 for the extension data plus 0x01 for two-byte characters.
    c1.append(char(0x05));
    put32(c1, 10);
    put16(c1, 0x62FC);
    put16(c1, 0x97F3);
    // Four of the ten extension bytes; the other six open the next record.
    c1 += QByteArray(4, 'P');
    QByteArray c2 = QByteArray(6, 'Q');
    // 2: zero-length
    put16(c2, 0);
    c2.append(char(0));
    // 3: "abc" then continues as UTF-16 "中文"
    put16(c2, 5);
    c2.append(char(0));
    c2 += "abc";
    QByteArray c3;
    c3.append(char(1));
    put16(c3, 0x4E2D);
    put16(c3, 0x6587);
    // 4: zero-length with the rich flag and no runs
    put16(c3, 0);
    c3.append(char(0x08));
    put16(c3, 0);
    // 5: a header split between records (count in one, flags in the next)
    c3.append(char(2));
    QByteArray c4;
    c4.append(char(0)); // high byte of the count
    c4.append(char(0)); // flags
    c4 += "ok";
    RawBook b;
    b.xfFormats = QVector<unsigned>(16, 0);
    b.sst = rec(0x00FC, s1) + rec(0x003C, c1) + rec(0x003C, c2) + rec(0x003C, c3) + rec(0x003C, c4);
    QByteArray body;
    // One cell per string, so string i appears in column i + 1 and a misread length shifts all the
    // strings after it.
    for (int i = 0; i < 6; ++i) {
        QByteArray d = cellHead(0, unsigned(i), 15);
        put32(d, quint32(i));
        body += rec(0x00FD, d);
    }
    b.addSheet(QStringLiteral("S"), body);
    WorkbookReader r;
    QVERIFY2(r.openWorkbookStream(b.build()), qPrintable(r.errorString()));
    const WorkbookReader::Sheet *s = r.sheet(QStringLiteral("S"));
    QCOMPARE(s->cellText(1, 1), QStringLiteral("Bold"));
    QCOMPARE(s->cellText(1, 2), QStringLiteral("拼音"));
    QCOMPARE(s->cellText(1, 3), QString());
    QCOMPARE(s->cellText(1, 4), QStringLiteral("abc中文"));
    QCOMPARE(s->cellText(1, 5), QString());
    QCOMPARE(s->cellText(1, 6), QStringLiteral("ok"));
    // The empty strings in columns 3 and 5 do not end the range, because column 6 has a value.
    QCOMPARE(s->columnCount(), 6);
}

// Writes the same number under different formats, one per row, and tells from the text whether the
// reader took it for a date.
void TestXlsFormat::readerDateFormats()
{
    struct F
    {
        const char *format;
        bool date;
    };
    const F formats[] = {
        {"yyyy\"年\"m\"月\"d\"日\"", true}, {"[$-804]yyyy-mm-dd", true}, {"0.00\"d\"", false},
        {"#,##0_);[Red](#,##0)", false},      {"hh:mm", true},             {"\\d0", false},
        {"General", false},                    {"[h]:mm:ss", true},         {"@", false},
    };
    RawBook b;
    QByteArray fmts;
    // Sixteen plain entries come first, so format number i belongs to XF 16 + i.
    b.xfFormats = QVector<unsigned>(16, 0);
    int n = 0;
    for (const F &f : formats) {
        QByteArray d;
        put16(d, unsigned(200 + n));
        d += ustr(QString::fromUtf8(f.format), true);
        fmts += rec(0x041E, d);
        b.xfFormats << unsigned(200 + n);
        ++n;
    }
    // The first four are date formats known by number alone; the last is a plain integer and must
    // stay 45418.
    b.xfFormats << 14 << 22 << 31 << 57 << 1; // built-in formats without FORMAT records
    b.globalsExtra = fmts;
    QByteArray body;
    for (int i = 0; i < b.xfFormats.size() - 16; ++i) {
        QByteArray d = cellHead(unsigned(i), 0, unsigned(16 + i));
        // A whole number has no time part, so even the time formats give just 2024-05-06.
        putF64(d, 45418.0);
        body += rec(0x0203, d);
    }
    b.addSheet(QStringLiteral("S"), body);
    WorkbookReader r;
    QVERIFY2(r.openWorkbookStream(b.build()), qPrintable(r.errorString()));
    const WorkbookReader::Sheet *s = r.sheet(QStringLiteral("S"));
    for (int i = 0; i < n; ++i)
        QVERIFY2((s->cellText(i + 1, 1) == QStringLiteral("2024-05-06")) == formats[i].date, formats[i].format);
    QCOMPARE(s->cellText(n + 1, 1), QStringLiteral("2024-05-06"));
    QCOMPARE(s->cellText(n + 2, 1), QStringLiteral("2024-05-06"));
    QCOMPARE(s->cellText(n + 3, 1), QStringLiteral("2024-05-06"));
    QCOMPARE(s->cellText(n + 4, 1), QStringLiteral("2024-05-06"));
    QCOMPARE(s->cellText(n + 5, 1), QStringLiteral("45418"));

    // The 1904 date system.
    b.globalsExtra = rec(0x0022, QByteArray::fromHex("0100"));
    b.xfFormats = QVector<unsigned>(16, 0) << 14;
    QByteArray d = cellHead(0, 0, 16);
    putF64(d, 0);
    b.sheetBodies[0] = rec(0x0203, d);
    // The same reader is opened again; the new workbook and its date system replace the earlier
    // ones.
    QVERIFY(r.openWorkbookStream(b.build()));
    QCOMPARE(r.sheet(QStringLiteral("S"))->cellText(1, 1), QStringLiteral("1904-01-01"));
}

// Each input breaks one rule and must be refused with a message. The reader is used again after
// each failure, so a refusal must not hinder the next open.
void TestXlsFormat::readerRejects()
{
    WorkbookReader r;
    QVERIFY(!r.openData(QByteArray("id,name\n1,x\n")));
    QVERIFY(r.errorString().contains(QLatin1String("OLE2")));
    QVERIFY(!r.open(QStringLiteral("/nonexistent/file.xls")));
    QVERIFY(!r.errorString().isEmpty());
    QTemporaryDir folder;
    QVERIFY(!r.open(folder.path()));
    QVERIFY(!r.errorString().isEmpty());
    {
        // The block closes the file before the reader opens it.
        QFile empty(folder.filePath(QStringLiteral("empty.xls")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    QVERIFY(!r.open(folder.filePath(QStringLiteral("empty.xls"))));
    QVERIFY(r.errorString().contains(QLatin1String("OLE2")));

    RawBook good;
    good.xfFormats = QVector<unsigned>(16, 0);
    QByteArray sst;
    put32(sst, 1);
    put32(sst, 1);
    sst += ustr(QStringLiteral("v"), false);
    good.sst = rec(0x00FC, sst);
    QByteArray d = cellHead(0, 0, 15);
    put32(d, 0);
    good.addSheet(QStringLiteral("S"), rec(0x00FD, d));
    // Shows that the base workbook opens, so the refusals below come from the one thing each
    // variant changes.
    QVERIFY(r.openData(wrapOle(good.build())));

    // No Workbook stream, a BIFF5 "Book" stream, a BIFF5 BOF in a Workbook stream.
    QVERIFY(!r.openData(wrapOle(good.build(), "Other")));
    QVERIFY(r.errorString().contains(QLatin1String("no Workbook stream")));
    QVERIFY(!r.openData(wrapOle(bof(0x0005, 0x0500) + eof(), "Book")));
    QVERIFY(r.errorString().contains(QLatin1String("BIFF5")));
    QVERIFY(!r.openWorkbookStream(bof(0x0005, 0x0500) + eof()));
    QVERIFY(r.errorString().contains(QLatin1String("BIFF5")));
    // Encrypted.
    RawBook enc = good;
    enc.globalsExtra = rec(0x002F, QByteArray(6, '\0'));
    QVERIFY(!r.openWorkbookStream(enc.build()));
    QVERIFY(r.errorString().contains(QLatin1String("encrypted")));
    // A cell that names a shared string that is not there.
    RawBook bad = good;
    d = cellHead(0, 0, 15);
    // Index 5, while the table holds a single string with index 0.
    put32(d, 5);
    bad.sheetBodies[0] = rec(0x00FD, d);
    QVERIFY(!r.openWorkbookStream(bad.build()));
    QVERIFY(r.errorString().contains(QLatin1String("damaged")));
    // Nothing of a half-read workbook may remain visible after a failure.
    QVERIFY(r.sheetNames().isEmpty());
    // A cell beyond column 256.
    d = cellHead(0, 300, 15);
    putF64(d, 1);
    bad.sheetBodies[0] = rec(0x0203, d);
    QVERIFY(!r.openWorkbookStream(bad.build()));
    // A sheet offset beyond the stream, and one into the globals.
    QByteArray stream = good.build();
    // Finds the BOUNDSHEET8 record by its id bytes 85 00. The four bytes after its header, at bs +
    // 4 to bs + 7, are the sheet's position.
    const int bs = stream.indexOf(QByteArray::fromHex("8500"));
    QVERIFY(bs > 0);
    QByteArray far = stream;
    far[bs + 4] = char(0xFF);
    // With the highest byte 0x7F the position lies near 2 GB, still positive as a signed number.
    far[bs + 7] = char(0x7F);
    QVERIFY(!r.openWorkbookStream(far));
    QByteArray intoGlobals = stream;
    // Position 4 is inside the first BOF record, not at the start of a sheet.
    intoGlobals[bs + 4] = 4;
    intoGlobals[bs + 5] = 0;
    intoGlobals[bs + 6] = 0;
    intoGlobals[bs + 7] = 0;
    QVERIFY(!r.openWorkbookStream(intoGlobals));
    // An SST that claims four billion strings.
    RawBook huge = good;
    QByteArray hs;
    // The counts come from the file and must not decide how much memory is reserved; only one
    // string follows.
    put32(hs, 0xFFFFFFFF);
    put32(hs, 0xFFFFFFFF);
    hs += ustr(QStringLiteral("v"), false);
    huge.sst = rec(0x00FC, hs);
    QVERIFY(!r.openWorkbookStream(huge.build()));
    // Thousands of sheets that all point at the same substream: refused without quadratic work.
    RawBook many = good;
    QByteArray bigBody;
    // With 3,001 sheets sharing these 2,000 cells, a reader that followed every entry would read
    // about six million.
    for (int i = 0; i < 2000; ++i) {
        QByteArray c = cellHead(unsigned(i), 0, 15);
        putF64(c, i);
        bigBody += rec(0x0203, c);
    }
    many.sheetBodies[0] = bigBody;
    QByteArray ms = many.build();
    // The whole record: four header bytes plus the length, whose low byte is enough for such a
    // short name.
    const QByteArray bsRec = ms.mid(bs, 4 + int(quint8(ms[bs + 2])));
    QByteArray repeated;
    for (int i = 0; i < 3000; ++i)
        repeated += bsRec;
    ms.insert(bs, repeated);
    // Shift every sheet offset by the inserted bytes so they all still point at the one sheet.
    const quint32 sheetPos = quint32(u32(bsRec, 4)) + quint32(repeated.size());
    // Up to and including 3000, because the original record follows the inserted copies.
    for (int i = 0; i <= 3000; ++i) {
        const int at = bs + i * bsRec.size() + 4;
        ms[at] = char(sheetPos & 0xFF);
        ms[at + 1] = char((sheetPos >> 8) & 0xFF);
        ms[at + 2] = char((sheetPos >> 16) & 0xFF);
        ms[at + 3] = char(sheetPos >> 24);
    }
    QElapsedTimer t;
    t.start();
    QVERIFY(!r.openWorkbookStream(ms));
    QVERIFY(r.errorString().contains(QLatin1String("overlap")));
    QVERIFY(t.elapsed() < 5000);
}

void TestXlsFormat::hostileTruncatedAndFlipped()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h.xls"));
    std::vector<SampleSheet> book = sampleWorkbook();
    book[1].rows.resize(40); // smaller, so that many variants stay fast
    writeBook(book, path);
    const QByteArray file = readAll(path);
    const QByteArray stream = workbookStream(file);
    QVERIFY(!stream.isEmpty());
    QElapsedTimer t;
    t.start();
    int opened = 0;
    // Truncated compound files and truncated streams: refused (a cut stream is always damaged).
    for (int cut = 0; cut < file.size(); cut += 509) {
        WorkbookReader r;
        if (r.openData(file.left(cut)))
            ++opened;
        else
            QVERIFY(!r.errorString().isEmpty());
    }
    for (int cut = 0; cut < stream.size(); cut += 37) {
        WorkbookReader r;
        QByteArray part = stream.left(cut);
        if (r.openWorkbookStream(part)) {
            // Only a cut inside the padding after the last EOF may still read.
            QVERIFY(cut >= stream.lastIndexOf(QByteArray::fromHex("0a000000")));
            ++opened;
        }
    }
    // Flipped bytes: whatever comes out, no crash, no hang; a cell read anywhere is safe.
    QRandomGenerator g(7);
    // The generator has a fixed seed, so a failing variant comes back on the next run.
    for (int i = 0; i < 1500; ++i) {
        // A third of the variants damage the compound file and the rest the bare stream, where the
        // changes reach the record parser without the container in between.
        QByteArray s = (i % 3 == 0) ? file : stream;
        const int flips = 1 + int(g.bounded(4));
        for (int k = 0; k < flips; ++k)
            s[int(g.bounded(s.size()))] = char(g.bounded(256));
        WorkbookReader r;
        const bool ok = (i % 3 == 0) ? r.openData(s) : r.openWorkbookStream(s);
        if (ok) {
            for (int si = 0; si < r.sheetCount(); ++si) {
                const WorkbookReader::Sheet *sh = r.sheetAt(si);
                // Whatever the damage, an opened sheet must stay within the limits of the format.
                // The far corner and the first cell are then read.
                QVERIFY(sh->rowCount() >= 1 && sh->rowCount() <= 65536);
                QVERIFY(sh->columnCount() >= 1 && sh->columnCount() <= 256);
                (void)sh->cellText(sh->rowCount(), sh->columnCount());
                (void)sh->cellText(1, 1);
            }
        }
    }
    qInfo("hostile variants done in %lld ms", qint64(t.elapsed()));
    QVERIFY(t.elapsed() < 60000);
}

void TestXlsFormat::hostileContainer()
{
    // A loop in the sector chain of the Workbook stream, and a directory entry that is its own child.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.xls"));
    writeBook(sampleWorkbook(), path);
    const QByteArray file = readAll(path);
    // Header fields: the sector size as a power of two at 0x1E (9 gives 512), the first directory
    // sector at 0x30 and the first FAT sector at 0x4C.
    const int sectorShift = int(u16(file, 0x1E));
    const int sectorSize = 1 << sectorShift;
    const quint32 dirStart = u32(file, 0x30);
    const quint32 fat0 = u32(file, 0x4C);
    // The header fills the first sector's place, so sector n starts at (n + 1) times the sector
    // size.
    const int dirOff = int(dirStart + 1) * sectorSize;
    // Find the Workbook entry.
    int wbEntry = -1;
    // Directory entries take 128 bytes, four to a 512-byte sector. At 0x40 is the name's length in
    // bytes with its terminator: "Workbook" has 18, so 18 / 2 - 1 gives 8 characters.
    for (int e = 0; e < sectorSize / 128; ++e) {
        const QString name = QString::fromUtf16(reinterpret_cast<const char16_t *>(file.constData() + dirOff + 128 * e),
                                                int(u16(file, dirOff + 128 * e + 0x40)) / 2 - 1);
        if (name == QLatin1String("Workbook"))
            wbEntry = e;
    }
    // Entry 0 is the root storage, so a match there or none at all fails.
    QVERIFY(wbEntry > 0);
    const quint32 first = u32(file, dirOff + 128 * wbEntry + 0x74);
    auto setU32 = [](QByteArray &b, int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    QElapsedTimer t;
    t.start();
    {
        QByteArray loop = file;
        // FAT[first + 1] = first: the chain goes back on itself.
        setU32(loop, int(fat0 + 1) * sectorSize + 4 * int(first + 1), first);
        WorkbookReader r;
        QVERIFY(!r.openData(loop));
        QVERIFY(!r.errorString().isEmpty());
    }
    {
        QByteArray loop = file;
        setU32(loop, dirOff + 0x4C, 0); // the root storage's child is the root itself
        // Either outcome is accepted; what counts is that the call returns instead of following
        // the loop forever.
        WorkbookReader r;
        (void)r.openData(loop);
    }
    {
        QByteArray loop = file;
        setU32(loop, dirOff + 128 * wbEntry + 0x44, quint32(wbEntry)); // left sibling: itself
        setU32(loop, dirOff + 128 * wbEntry + 0x48, quint32(wbEntry)); // right sibling: itself
        WorkbookReader r;
        (void)r.openData(loop);
    }
    {
        QByteArray big = file;
        setU32(big, dirOff + 128 * wbEntry + 0x78, 0x7FFFFFF0u); // a stream size of 2 GB
        WorkbookReader r;
        // The claimed size far exceeds the file, so the stream must be refused.
        QVERIFY(!r.openData(big));
    }
    // One limit for all the variants together, so a loop that is left only after long work fails
    // too.
    QVERIFY(t.elapsed() < 10000);
}

void TestXlsFormat::fuzzRegressions()
{
    // Inputs that the fuzzer (tests/fuzz/xls_reader_fuzz.cpp) once found troublesome: they must read safely.
    const QString dirPath = qEnvironmentVariable("CORVESSA_SOURCE_DIR") + QStringLiteral("/tests/xls/data/fuzz");
    const QStringList files = QDir(dirPath).entryList(QDir::Files);
    for (const QString &f : files) {
        const QByteArray data = readAll(dirPath + QLatin1Char('/') + f);
        WorkbookReader r;
        // Files that start with the compound file signature go through the container; the others
        // are bare Workbook streams.
        const bool ok = data.startsWith("\xD0\xCF\x11\xE0") ? r.openData(data) : r.openWorkbookStream(data);
        if (ok)
            for (int si = 0; si < r.sheetCount(); ++si)
                (void)r.sheetAt(si)->cellText(1, 1);
    }
    // The number printed shows whether the folder was found and how many inputs took part.
    qInfo("%lld fuzz regression inputs read", qint64(files.size()));
}

QTEST_GUILESS_MAIN(TestXlsFormat)
#include "tst_xls_format.moc"
