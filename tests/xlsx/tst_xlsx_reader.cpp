// The .xlsx reader on workbooks made by hand: every kind of cell it reads, sparse rows and cells without
// references, and the hostile or damaged files it must refuse with a reason instead of reading part of them. And
// the writer, which hands its rows to libxlsxwriter on a thread of its own, read back.
#include "XlsxTestUtil.h"

#include "exchange/xlsx/XlsxReader.h"
#include "exchange/xlsx/XlsxWriter.h"
#include "platform/AppError.h"

#include <QDir>
#include <QTemporaryDir>

#include <stdexcept>
#include <QtTest>

using namespace xlsxtest;

namespace {

const QByteArray kStrings = "<si><t>名称</t></si><si><r><t>灵</t></r><r><rPr><b/></rPr><t>隐寺</t></r>"
                            "<rPh sb=\"0\" eb=\"1\"><t>LING</t></rPh></si>";

QList<QStringList> allRows(xlsx::XlsxReader &r, int sheet, int *hint = nullptr)
{
    QList<QStringList> rows;
    const bool read = r.readRows(sheet, [&](int row, const xlsx::Row &cells, int rowsHint) {
        if (row != rows.size() + 1)
            return false;
        rows << cells.toStringList();
        if (hint)
            *hint = rowsHint;
        return true;
    });
    return read ? rows : QList<QStringList>{{QStringLiteral("read failed: ") + r.errorString()}};
}

// Opens a workbook and reads every sheet: the first error on the way, or empty.
QString readWhole(xlsx::XlsxReader &r, const QString &path, int *rows = nullptr)
{
    if (!r.open(path))
        return r.errorString();
    for (int s = 0; s < r.sheetNames().size(); ++s)
        if (!r.readRows(s, [&](int row, const xlsx::Row &, int) { return rows ? (*rows = row, true) : true; }))
            return r.errorString();
    return QString();
}

} // namespace

class TestXlsxReader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString write(const Parts &parts, const QString &name = QStringLiteral("book.xlsx"))
    {
        const QString path = m_dir.filePath(name);
        if (!writeZip(path, parts))
            qWarning("could not write %s", qPrintable(path));
        return path;
    }

private slots:
    void readsEveryKindOfCell()
    {
        const QByteArray rows =
            "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>第三列</t></is></c></row>"
            "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>1</v></c><c r=\"B3\" s=\"1\"><v>43831</v></c>"
            "<c r=\"C3\" s=\"2\"><v>43831.5</v></c><c r=\"D3\" t=\"b\"><v>1</v></c><c r=\"E3\"><f>1+1</f><v>2</v></c>"
            "<c t=\"str\"><f>A1</f><v>名称</v></c><c t=\"inlineStr\"><is><t xml:space=\"preserve\"> a_x000D_b</t></is>"
            "</c><c><v>1.1E+17</v></c><c t=\"e\"><v>#N/A</v></c><c s=\"0\"><v>012</v></c></row>"
            "<row r=\"4\"><c r=\"B4\" t=\"inlineStr\"><is><t></t></is></c></row>";
        xlsx::XlsxReader r;
        QVERIFY2(r.open(write(workbook({{QStringLiteral("ZJCS"), rows}}, kStrings))), qPrintable(r.errorString()));
        QCOMPARE(r.sheetNames(), QStringList{QStringLiteral("ZJCS")});
        const int s = r.sheetIndex(QStringLiteral("zjcs"));
        QCOMPARE(s, 0);
        QCOMPARE(r.sheetIndex(QStringLiteral("zjry")), -1);
        int hint = -1;
        const QList<QStringList> got = allRows(r, s, &hint);
        // Row 4 holds only an empty text: the used range ends at row 3. Each row ends at its last value.
        QCOMPARE(got.size(), 3);
        QCOMPARE(hint, 1); // the dimension "A1" the sheet states
        QCOMPARE(got[0], QStringList({QStringLiteral("名称"), QString(), QStringLiteral("第三列")}));
        QCOMPARE(got[1], QStringList());
        // Rich text runs joined without the phonetic run; dates by the built-in and a custom format; a boolean; a
        // formula's cached result; the escape of CR; a number in plain decimal notation.
        QCOMPARE(got[2], QStringList({QStringLiteral("灵隐寺"), QStringLiteral("2020-01-01"),
                                      QStringLiteral("2020-01-01 12:00:00"), QStringLiteral("TRUE"), QStringLiteral("2"),
                                      QStringLiteral("名称"), QStringLiteral(" a\rb"),
                                      QStringLiteral("110000000000000000"), QStringLiteral("#N/A"),
                                      QStringLiteral("12")}));
        // Number cells are told from the rest (an ID number typed as a number has lost digits): a number, a
        // formula's numeric result, a number of the general format; not a date, a boolean or a text.
        QList<qsizetype> numbers;
        QVERIFY(r.readRows(s, [&](int row, const xlsx::Row &cells, int) {
            for (qsizetype c = 0; row == 3 && c < cells.size(); ++c)
                if (cells.isNumber(c))
                    numbers << c;
            return true;
        }));
        QCOMPARE(numbers, (QList<qsizetype>{4, 7, 9}));
    }

    void stopsWhenAskedAndReadsAgain()
    {
        QByteArray rows;
        for (int i = 1; i <= 5; ++i)
            rows += "<row><c t=\"inlineStr\"><is><t>" + QByteArray::number(i) + "</t></is></c></row>";
        xlsx::XlsxReader r;
        QVERIFY(r.open(write(workbook({{QStringLiteral("zjyx"), rows}}, QByteArray()))));
        int seen = 0;
        QVERIFY(r.readRows(0, [&](int row, const xlsx::Row &, int) { return ++seen, row < 2; }));
        QCOMPARE(seen, 2);
        // An exception out of the caller's row (the operator stopped the import) passes through; the parsing
        // thread is stopped with it, and the sheet reads again from its start.
        bool thrown = false;
        try {
            r.readRows(0, [&](int row, const xlsx::Row &, int) {
                if (row == 3)
                    throw std::runtime_error("stop");
                return true;
            });
        } catch (const std::runtime_error &) {
            thrown = true;
        }
        QVERIFY(thrown);
        QCOMPARE(allRows(r, 0).size(), 5);
        QCOMPARE(allRows(r, 0).last(), QStringList{QStringLiteral("5")});
    }

    void refusesDamagedAndHostileFiles_data()
    {
        QTest::addColumn<QByteArray>("part");     // the entry the case replaces
        QTest::addColumn<QByteArray>("content");  // its content; "-" removes it
        QTest::addColumn<QString>("reason");      // a piece of the error text

        const auto sheet = [](const QByteArray &rows) { return sheetXml(rows); };
        const QByteArray s1 = "xl/worksheets/sheet1.xml";
        QTest::newRow("shared string out of range")
            << s1 << sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>2</v></c></row>") << QStringLiteral("单元格A1引用的共享字符串2超出范围");
        QTest::newRow("negative shared string")
            << s1 << sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c></row>") << QStringLiteral("超出范围");
        QTest::newRow("rows out of order") << s1 << sheet("<row r=\"2\"/><row r=\"1\"/>") << QStringLiteral("次序不对");
        QTest::newRow("a row twice") << s1 << sheet("<row r=\"1\"/><row r=\"1\"/>") << QStringLiteral("次序不对");
        QTest::newRow("cells out of order")
            << s1 << sheet("<row r=\"1\"><c r=\"C1\"><v>1</v></c><c r=\"B1\"><v>1</v></c></row>")
            << QStringLiteral("次序不对");
        QTest::newRow("a cell in another row")
            << s1 << sheet("<row r=\"1\"><c r=\"A2\"><v>1</v></c></row>") << QStringLiteral("不在它所在的第1行");
        QTest::newRow("a column beyond XFD")
            << s1 << sheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>") << QStringLiteral("超出工作表的范围");
        QTest::newRow("a row beyond 1048576")
            << s1 << sheet("<row r=\"1048577\"><c><v>1</v></c></row>") << QStringLiteral("超出工作表的范围");
        QTest::newRow("a malformed reference")
            << s1 << sheet("<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>") << QStringLiteral("无效");
        QTest::newRow("a number that is none")
            << s1 << sheet("<row r=\"1\"><c r=\"A1\"><v>abc</v></c></row>") << QStringLiteral("数值");
        QTest::newRow("an entity in the sheet")
            << s1
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\">"
                          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><worksheet><sheetData><row><c t=\"str\">"
                          "<v>&b;</v></c></row></sheetData></worksheet>")
            << QStringLiteral("DTD");
        QTest::newRow("an entity in the shared strings")
            << QByteArray("xl/sharedStrings.xml")
            << QByteArray("<!DOCTYPE sst [<!ENTITY a \"x\">]><sst><si><t>&a;</t></si></sst>") << QStringLiteral("DTD");
        QTest::newRow("XML cut short") << s1 << QByteArray("<worksheet><sheetData><row r=\"1\"><c")
                                       << QStringLiteral("XML有误");
        QTest::newRow("the sheet's part missing") << s1 << QByteArray("-") << QStringLiteral("缺少");
        QTest::newRow("the workbook part missing")
            << QByteArray("xl/workbook.xml") << QByteArray("-") << QStringLiteral("缺少xl/workbook.xml");
        // 8 MiB of blanks deflate to a few KiB: a ratio far past any real sheet's.
        QTest::newRow("zip bomb") << s1 << sheet(QByteArray(8 << 20, ' ')) << QStringLiteral("疑为zip炸弹");
    }
    void refusesDamagedAndHostileFiles()
    {
        QFETCH(QByteArray, part);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        Parts parts = workbook({{QStringLiteral("zjcs"), "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"}},
                               "<si><t>id</t></si><si><t>x</t></si>");
        if (content == "-")
            parts.remove(QString::fromLatin1(part));
        else
            parts[QString::fromLatin1(part)] = content;
        xlsx::XlsxReader r;
        const QString error = readWhole(r, write(parts));
        QVERIFY2(error.contains(reason), qPrintable(error));
    }

    void aFaultFurtherOnComesAfterTheRowsBeforeIt()
    {
        QByteArray rows;
        for (int i = 1; i <= 1000; ++i)
            rows += "<row r=\"" + QByteArray::number(i) + "\"><c t=\"inlineStr\"><is><t>x</t></is></c></row>";
        rows += "<row r=\"7\"/>";
        xlsx::XlsxReader r;
        int last = 0;
        const QString error = readWhole(r, write(workbook({{QStringLiteral("zjry"), rows}}, QByteArray())), &last);
        QVERIFY2(error.contains(QStringLiteral("第7行出现在第1000行之后")), qPrintable(error));
        QCOMPARE(last, 1000);
    }

    void boundsWhatItInflates()
    {
        // A sheet of ordinary rows, some 200 KB inflated.
        QByteArray rows;
        for (int i = 1; i <= 2000; ++i)
            rows += "<row r=\"" + QByteArray::number(i) + "\"><c t=\"inlineStr\"><is><t>第" + QByteArray::number(i) +
                    "行的一些文字</t></is></c></row>";
        const QString path = write(workbook({{QStringLiteral("zjry"), rows}}, QByteArray()));
        xlsx::XlsxReader whole;
        int last = 0;
        QCOMPARE(readWhole(whole, path, &last), QString());
        QCOMPARE(last, 2000);

        xlsx::XlsxReader::Limits entry;
        entry.entryBytes = 64 * 1024;
        xlsx::XlsxReader small(entry);
        const QString tooLarge = readWhole(small, path);
        QVERIFY2(tooLarge.contains(QStringLiteral("上限")), qPrintable(tooLarge));

        xlsx::XlsxReader::Limits total;
        total.totalBytes = 150 * 1024;
        xlsx::XlsxReader few(total);
        const QString tooMuch = readWhole(few, path);
        QVERIFY2(tooMuch.contains(QStringLiteral("总共超过")), qPrintable(tooMuch));

        // The shared strings are held whole, so their count and their characters are bounded too.
        const QString strings = write(workbook({{QStringLiteral("zjry"), QByteArray()}},
                                               "<si><t>甲乙丙</t></si><si><t>丁戊</t></si>"));
        xlsx::XlsxReader::Limits count;
        count.sharedStrings = 1;
        xlsx::XlsxReader oneString(count);
        QVERIFY2(readWhole(oneString, strings).contains(QStringLiteral("共享字符串过多")), qPrintable(oneString.errorString()));
        xlsx::XlsxReader::Limits chars;
        chars.sharedChars = 4;
        xlsx::XlsxReader fourChars(chars);
        QVERIFY2(readWhole(fourChars, strings).contains(QStringLiteral("超过4个字符的上限")),
                 qPrintable(fourChars.errorString()));
        // The same reader opened again reads the second workbook alone.
        QCOMPARE(readWhole(whole, strings), QString());
        QCOMPARE(whole.sheetNames(), QStringList{QStringLiteral("zjry")});
    }

    void refusesWhatIsNoWorkbook_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("[table:zjry]\r\n");
        QTest::newRow("a zip header and nothing else") << QByteArray("PK\x03\x04\x14\x00\x00\x00", 8);
        QTest::newRow("an Excel 97-2003 file") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, 0);
    }
    void refusesWhatIsNoWorkbook()
    {
        QFETCH(QByteArray, bytes);
        xlsx::XlsxReader fromMemory;
        QVERIFY(!fromMemory.openData(bytes));
        QVERIFY2(fromMemory.errorString().contains(QStringLiteral("不是.xlsx工作簿")), qPrintable(fromMemory.errorString()));
        QFile f(m_dir.filePath(QStringLiteral("not.xlsx")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        xlsx::XlsxReader fromFile;
        QVERIFY(!fromFile.open(f.fileName()));
        QVERIFY(!fromFile.errorString().isEmpty());
    }

    // Rows of several sheets pass to the writing thread in batches: every row comes out in its sheet, in order,
    // the sheets' names and the cells' kinds as given.
    void writerKeepsSheetsAndRowsInOrder()
    {
        const QString folder = m_dir.filePath(QStringLiteral("written"));
        QVERIFY(QDir().mkpath(folder));
        const QList<QPair<QString, int>> sheets{
            {QStringLiteral("zjry"), 3000}, {QStringLiteral("zjcs"), 0}, {QStringLiteral("zjtt"), 257}};
        xlsx::XlsxWriter w(folder);
        for (const auto &[name, rows] : sheets) {
            w.beginSheet(name);
            for (int r = 1; r <= rows; ++r)
                w.addRow({xls::Cell::fromNumber(r), xls::Cell(), xls::Cell::fromText(name + QString::number(r)),
                          xls::Cell::fromDate(QDate(2020, 1, 1).addDays(r)),
                          xls::Cell::fromText(QStringLiteral("一\n二"))});
        }
        w.finish();
        xlsx::XlsxReader r;
        QVERIFY2(r.open(w.path()), qPrintable(r.errorString()));
        QCOMPARE(r.sheetNames(), (QStringList{QStringLiteral("zjry"), QStringLiteral("zjcs"), QStringLiteral("zjtt")}));
        for (int s = 0; s < sheets.size(); ++s) {
            const QList<QStringList> rows = allRows(r, s);
            QCOMPARE(rows.size(), sheets[s].second);
            for (int i = 0; i < rows.size(); ++i) {
                const int n = i + 1;
                const QStringList want{QString::number(n), QString(), sheets[s].first + QString::number(n),
                                       QDate(2020, 1, 1).addDays(n).toString(Qt::ISODate), QStringLiteral("一\n二")};
                if (rows[i] != want)
                    QFAIL(qPrintable(QStringLiteral("sheet %1 row %2: %3").arg(s).arg(n).arg(rows[i].join(u'|'))));
            }
        }
    }

    // What libxlsxwriter refuses on the writing thread reaches the caller as an error, at a later row or at the
    // end, never as a finished workbook.
    void writerPassesOnARefusalFromItsThread()
    {
        const QString folder = m_dir.filePath(QStringLiteral("refused"));
        QVERIFY(QDir().mkpath(folder));
        xlsx::XlsxWriter w(folder);
        w.beginSheet(QStringLiteral("zjcs"));
        QString thrown;
        try {
            w.addRow({xls::Cell::fromText(QString(40000, QLatin1Char('a')))});
            for (int r = 0; r < 100000; ++r)
                w.addRow({xls::Cell::fromNumber(r)});
            w.finish();
        } catch (const AppError &e) {
            thrown = e.text();
        }
        QVERIFY2(thrown.startsWith(QStringLiteral("写入.xlsx文件出错：")), qPrintable(thrown));
    }
};

QTEST_GUILESS_MAIN(TestXlsxReader)
#include "tst_xlsx_reader.moc"
