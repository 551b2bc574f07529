// The exchange workbooks (.xls and .xlsx) and CSV files against real peers: LibreOffice Calc reads the program's
// export (converted to CSV per sheet) with every value in place, the import takes in a workbook that LibreOffice
// wrote, Debian's python3-xlrd (.xls) and python3-openpyxl (.xlsx) read the export as another opinion, and
// LibreOffice opens the CSV export with its columns and Chinese. Each test skips with a message when its peer is
// missing (tools/debian-packages-test.txt installs them).
#include "CsvText.h"
#include "ExchangeFixture.h"

#include "exchange/CsvFile.h"
#include "exchange/ExcelFile.h"
#include "exchange/ExchangeProgress.h"
#include "exchange/XlsxFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The codes 44 and 34 are the comma and the double quote. The closing -1 asks for a CSV file per
// sheet, named after the workbook and the sheet, such as ours-zjry.csv. Without it a single file
// would come out and the tests could not find the names they open.
const char *kCsvFilter = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1";

// The order matters: the Python test pairs these names by index with the sheets the peer reports,
// and the CSV test pairs them with the list from csvExportNames. A new table has to be put in at
// the place where the exports write it.
const QStringList kSheets{QStringLiteral("zjry"), QStringLiteral("zjcs"), QStringLiteral("zjtt"),
                          QStringLiteral("zjyx")};

// A cell of a flat OpenDocument spreadsheet.
QString odsText(const QString &text)
{
    // Each line becomes a paragraph of its own, which is how OpenDocument holds a line break
    // inside a cell: "第一行\n第二行" gives two <text:p> elements. An empty text still gives one empty
    // paragraph, because split returns one empty piece.
    QString out = QStringLiteral("<table:table-cell office:value-type=\"string\">");
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        out += QStringLiteral("<text:p>");
        // Runs of blanks are kept only as <text:s>; a single blank would survive at the start or end neither.
        qsizetype i = 0;
        while (i < line.size()) {
            if (line[i] == QLatin1Char(' ')) {
                qsizetype n = 0;
                while (i + n < line.size() && line[i + n] == QLatin1Char(' '))
                    ++n;
                // A run is written as one element with its length. For "  灵隐寺  " the loop counts n
                // = 2 before the name and again after it, so both pairs of blanks reach
                // LibreOffice and the import has something to trim.
                out += QStringLiteral("<text:s text:c=\"%1\"/>").arg(n);
                i += n;
            } else {
                // In element content just < and & have to be escaped, so this function does not
                // suit attribute values, where quotes matter too. Copying goes by UTF-16 unit: a
                // character such as U+20000 passes as two units in a row, which join again in the
                // output.
                out += line[i].unicode() == '<'   ? QStringLiteral("&lt;")
                       : line[i].unicode() == '&' ? QStringLiteral("&amp;")
                                                  : QString(line[i]);
                ++i;
            }
        }
        out += QStringLiteral("</text:p>");
    }
    return out + QStringLiteral("</table:table-cell>");
}
QString odsNumber(const QString &value)
{
    // The number stays a string up to the XML, so no digits are lost through a double on this
    // side. It goes into the attribute unescaped; callers pass plain digits.
    return QStringLiteral("<table:table-cell office:value-type=\"float\" office:value=\"%1\"/>").arg(value);
}
QString odsDate(const QString &iso)
{
    // In .xls and .xlsx a date is a number that its cell format marks as a date, so the style
    // matters as much as the value. "1990-01-01" has no T and gets ce1, the date alone;
    // "2024-05-06T13:45:30" gets ce2, which shows the time as well. Both styles are defined in
    // fods().
    return QStringLiteral("<table:table-cell table:style-name=\"%1\" office:value-type=\"date\" "
                          "office:date-value=\"%2\"/>")
        .arg(iso.contains(QLatin1Char('T')) ? QStringLiteral("ce2") : QStringLiteral("ce1"), iso);
}

// One row of a table in the export's layout: the given cells by column name, the others empty.
QString odsRow(const TableDef &t, const QMap<QString, QString> &cells)
{
    QString out = QStringLiteral("<table:table-row>");
    // Position comes from the table definition, not from the map, and a missing column still takes
    // an empty cell so that the later ones do not shift left. A key that is not a column of the
    // table is dropped without a message, so a misspelt name shows up as an empty cell.
    for (const QString &name : t.allColumnNames())
        out += cells.value(name, QStringLiteral("<table:table-cell/>"));
    return out + QStringLiteral("</table:table-row>");
}
QString odsHeader(const TableDef &t)
{
    // The header goes through odsRow like the data, so names and values stand in the same column
    // order.
    QMap<QString, QString> cells;
    for (const QString &name : t.allColumnNames())
        cells[name] = odsText(name);
    return odsRow(t, cells);
}

// Wraps finished <table:table> elements into a flat OpenDocument file, a single XML text that
// needs no zip container. The argument is inserted as it is, so the caller must have escaped its
// contents. The styles ce1 and ce2 that odsDate names lead here to N1 (year-month-day) and N2 (the
// same with hours, minutes and seconds).
QString fods(const QString &tables)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
               "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
               "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
               "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" office:version=\"1.2\" "
               "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
               "<office:automatic-styles>"
               "<number:date-style style:name=\"N1\"><number:year number:style=\"long\"/><number:text>-</number:text>"
               "<number:month number:style=\"long\"/><number:text>-</number:text><number:day number:style=\"long\"/>"
               "</number:date-style>"
               "<number:date-style style:name=\"N2\"><number:year number:style=\"long\"/><number:text>-</number:text>"
               "<number:month number:style=\"long\"/><number:text>-</number:text><number:day number:style=\"long\"/>"
               "<number:text> </number:text><number:hours number:style=\"long\"/><number:text>:</number:text>"
               "<number:minutes number:style=\"long\"/><number:text>:</number:text>"
               "<number:seconds number:style=\"long\"/></number:date-style>"
               "<style:style style:name=\"ce1\" style:family=\"table-cell\" style:data-style-name=\"N1\"/>"
               "<style:style style:name=\"ce2\" style:family=\"table-cell\" style:data-style-name=\"N2\"/>"
               "</office:automatic-styles><office:body><office:spreadsheet>") +
           tables + QStringLiteral("</office:spreadsheet></office:body></office:document>\n");
}

} // namespace

// Qt Test runs the slots in the order of their declaration, and the tests share one database. The
// import test empties the tables, after which m_records no longer matches them; the CSV test
// exports from the live database and so has to stay before it.
class TestExcelPeers : public QObject
{
    Q_OBJECT

    std::unique_ptr<ExchangeFixture> f;
    // Exports, conversions and the foreign workbook share this directory, so their base names must
    // differ: ours, today, sheet and theirs. Two books called ours would both convert to
    // ours-zjry.csv, and one format could be checked against the output of the other.
    QTemporaryDir m_out;
    QTemporaryDir m_profile;
    // Empty when soffice is not on the PATH; the LibreOffice tests look at this before they call
    // runSoffice.
    QString m_soffice;
    QMap<QString, QString> m_books; // "xls", "xlsx": the export in that format
    // Every record of the export's tables, id first, as the database gives them.
    QMap<QString, QList<QStringList>> m_records;

    // Runs LibreOffice to its end and returns true only for a normal exit with code 0. That does
    // not prove that the wanted file was written, so callers still check that they can open or
    // read the result.
    bool runSoffice(const QStringList &args)
    {
        QProcess p;
        p.setWorkingDirectory(m_out.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        // A profile of the test's own, so that a running LibreOffice or a parallel test does not interfere.
        p.start(m_soffice, QStringList{QStringLiteral("-env:UserInstallation=file://") + m_profile.path(),
                                       QStringLiteral("--headless"), QStringLiteral("--norestore")} +
                               args);
        // The wait also returns false when soffice could not be started at all, so the warning
        // covers both cases. After kill() the second wait lets the process really end before the
        // QProcess is destroyed.
        if (!p.waitForFinished(240000)) {
            p.kill();
            p.waitForFinished();
            qWarning("soffice did not finish");
            return false;
        }
        // The channels are merged, so this holds the error output too and the warning below can
        // show it.
        const QByteArray out = p.readAll();
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            qWarning("soffice failed: %s", out.constData());
            return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        // A failed check in initTestCase keeps Qt Test from running any of the tests, so what
        // follows can rely on both directories.
        QVERIFY(m_out.isValid() && m_profile.isValid());
        // A missing soffice is no failure here, because the Python test can run without it.
        m_soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        f = std::make_unique<ExchangeFixture>();
        // The values are ones that a spreadsheet easily spoils. U+20000 needs a surrogate pair,
        // 012345 would lose its zero as a number, and the 18-digit sfzhm does not fit a double:
        // 110101196003011234 would become 110101196003011232. The line break and the time of day
        // have to survive as well.
        f->insert(QStringLiteral("zjry"), {{QStringLiteral("jiaobie"), QStringLiteral("佛教")},
                                           {QStringLiteral("paibie"), QStringLiteral("汉传佛教")},
                                           {QStringLiteral("sheng"), QStringLiteral("浙江省")},
                                           {QStringLiteral("xingming"), QString::fromUcs4(U"释\U00020000明")},
                                           {QStringLiteral("csny"), QStringLiteral("1960-03-01")},
                                           {QStringLiteral("sfzhm"), QStringLiteral("110101196003011234")},
                                           {QStringLiteral("yzbm"), QStringLiteral("012345")},
                                           {QStringLiteral("zjttrzqk"), QStringLiteral("第一行\r\n第二行")},
                                           {QStringLiteral("record_date"), QStringLiteral("2024-05-06 13:45:30")}});
        // The name holds a comma and double quotes, so a CSV field must be quoted and its inner
        // quotes doubled. The dianhua value looks like a number in exponent form but is text and
        // must stay so.
        f->insert(QStringLiteral("zjry"), {{QStringLiteral("xingming"), QStringLiteral("O'Brien, \"张\"")},
                                           {QStringLiteral("sfzhm"), QStringLiteral("44010619851212001X")},
                                           {QStringLiteral("dianhua"), QStringLiteral("1.1E+17")}});
        f->insert(QStringLiteral("zjcs"), {{QStringLiteral("csmc"), QStringLiteral("灵隐寺")},
                                           {QStringLiteral("pzslsj"), QStringLiteral("2001-09-10")}});
        // No record goes into zjtt, so every export also has to deal with an empty table.
        f->insert(QStringLiteral("zjyx"), {{QStringLiteral("yxmc"), QStringLiteral("中国佛学院")}});
        // The expected values are taken from the database rather than repeated from the inserts,
        // so columns that were not set are compared too. The tests match them by index with
        // allColumnNames(), which relies on select * giving the columns in that order, and by row
        // with an export sorted by id.
        for (const QString &t : kSheets) {
            auto c = f->db->openCursor(QStringLiteral("select * from %1 order by id").arg(t));
            while (c->next()) {
                QStringList row;
                for (int i = 0; i < c->columnCount(); ++i)
                    row << c->text(i);
                m_records[t] << row;
            }
        }
        m_books[QStringLiteral("xls")] = m_out.filePath(QStringLiteral("ours.xls"));
        QVERIFY(ListExport(*f->db, m_books[QStringLiteral("xls")]));
        ExchangeProgress progress;
        // The base name differs from that of the .xls so that the CSV files converted from the two
        // books do not overwrite each other.
        m_books[QStringLiteral("xlsx")] = m_out.filePath(QStringLiteral("today.xlsx"));
        QVERIFY(ListExportXlsx(*f->db, m_books[QStringLiteral("xlsx")], progress));
    }

    // Shared by two tests through their own _data slots. Qt Test does not run a slot whose name
    // ends in _data as a test, so this one can stand among the private slots.
    void formats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("xls") << QStringLiteral("xls");
        QTest::newRow("xlsx") << QStringLiteral("xlsx");
    }
    // Qt Test calls this after the last test, wherever it is declared.
    void cleanupTestCase() { f.reset(); }

    void libreOfficeReadsTheExport_data() { formats_data(); }
    // Converts the export to CSV, a file per sheet, and compares it cell by cell with m_records.
    // The comparison is on text, so the formats in the workbook count too: a date cell has to be
    // shown exactly as stored, for example 2024-05-06 13:45:30.
    void libreOfficeReadsTheExport()
    {
        QFETCH(QString, format);
        if (m_soffice.isEmpty())
            QSKIP("LibreOffice Calc is not installed (Debian package libreoffice-calc-nogui); peer test skipped");
        const QString book = m_books[format];
        QVERIFY(runSoffice({QStringLiteral("--convert-to"), QString::fromLatin1(kCsvFilter), QStringLiteral("--outdir"),
                            m_out.path(), book}));
        for (const QString &t : kSheets) {
            // For ours.xls and zjry this is ours-zjry.csv. That the file exists shows that the
            // sheet does, even for a table without records.
            QFile csv(m_out.filePath(QStringLiteral("%1-%2.csv").arg(QFileInfo(book).completeBaseName(), t)));
            QVERIFY2(csv.open(QIODevice::ReadOnly), qPrintable(QStringLiteral("LibreOffice wrote no sheet %1").arg(t)));
            const QList<QStringList> rows = parseCsv(QString::fromUtf8(csv.readAll()));
            const QList<QStringList> &records = m_records[t];
            // In the workbooks an empty table is a sheet without even a header row, so its CSV has
            // no rows at all. The CSV export differs, see libreOfficeOpensTheCsvExport.
            if (records.isEmpty()) {
                QVERIFY2(rows.isEmpty(), qPrintable(t));
                continue;
            }
            QCOMPARE(rows.size(), records.size() + 1);
            QCOMPARE(rows[0], tables::byName(t).allColumnNames());
            for (int r = 0; r < records.size(); ++r) {
                QStringList expected = records[r];
                // A line break within a cell comes back from LibreOffice as LF, while the database
                // holds CR LF.
                expected.replaceInStrings(QStringLiteral("\r\n"), QStringLiteral("\n"));
                QCOMPARE(rows[r + 1], expected);
            }
        }
    }

    void pythonReadsTheExport_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("script");
        // The script paths are relative to the source directory, which pythonReadsTheExport puts
        // in front.
        QTest::newRow("xlrd reads the .xls") << QStringLiteral("xls") << QStringLiteral("tests/xls/xlrd_dump.py");
        QTest::newRow("openpyxl reads the .xlsx")
            << QStringLiteral("xlsx") << QStringLiteral("tests/xlsx/openpyxl_dump.py");
    }
    // Runs a dump script on the export and checks the type of each cell as well as its value,
    // which the CSV route cannot show.
    void pythonReadsTheExport()
    {
        QFETCH(QString, format);
        QFETCH(QString, script);
        // Debian's own interpreter, the one python3-xlrd and python3-openpyxl are installed for.
        const QString python = QStringLiteral("/usr/bin/python3");
        if (!QFile::exists(python))
            QSKIP("/usr/bin/python3 is not installed; the Python peer test skipped");
        QProcess p;
        // The source directory comes from the environment. If the variable is unset, the path
        // starts at the root, Python does not find the script, and the exit code check below fails
        // instead of skipping.
        p.start(python, {qEnvironmentVariable("CORVESSA_SOURCE_DIR") + QLatin1Char('/') + script, m_books[format]});
        QVERIFY(p.waitForFinished(120000));
        // Exit code 3 is taken as the script's sign that its module is missing; any other code
        // except 0 is a failure.
        if (p.exitCode() == 3)
            QSKIP("python3-xlrd or python3-openpyxl is not installed; peer test skipped");
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        // Output that is not valid JSON gives an empty array here, so it is caught by the size
        // check that follows, as 0 against 4 sheets.
        const QJsonArray sheets =
            QJsonDocument::fromJson(p.readAllStandardOutput()).object().value(QLatin1String("sheets")).toArray();
        QCOMPARE(sheets.size(), kSheets.size());
        for (int s = 0; s < kSheets.size(); ++s) {
            const QJsonObject sheet = sheets[s].toObject();
            const TableDef &t = tables::byName(kSheets[s]);
            QCOMPARE(sheet.value(QLatin1String("name")).toString(), t.name);
            const QList<QStringList> &records = m_records[t.name];
            // The header counts as a row when there are records: the two of zjry make 3 rows, the
            // empty zjtt makes 0.
            QCOMPARE(sheet.value(QLatin1String("nrows")).toInt(), records.isEmpty() ? 0 : records.size() + 1);
            const QJsonArray rows = sheet.value(QLatin1String("rows")).toArray();
            const QStringList names = t.allColumnNames();
            for (int r = 0; r < records.size(); ++r) {
                const QJsonArray cells = rows[r + 1].toArray();
                for (int c = 0; c < names.size(); ++c) {
                    // A cell arrives as a pair, its type first and then its value as a string.
                    const QJsonArray cell = cells[c].toArray();
                    const QString type = cell[0].toString(), value = cell[1].toString();
                    const QString want = records[r][c];
                    const ColumnDef *def = t.column(names[c]);
                    // Takes the value if the cell has the expected type, otherwise the name of the
                    // type it has. One comparison thus checks both: an sfzhm stored as a number
                    // yields "number", which does not equal the stored digits. The id in column 0
                    // goes through a double, so "1.0" also matches "1"; QString::number keeps six
                    // significant digits, which is enough for the small ids of this test.
                    QString got;
                    if (want.isEmpty())
                        got = type == QLatin1String("empty") ? want : type;
                    else if (c == 0)
                        got = type == QLatin1String("number") ? QString::number(value.toDouble()) : type;
                    else if (def->isDate())
                        got = type == QLatin1String("date") ? value : type;
                    else
                        got = type == QLatin1String("text") ? value : type; // an ID number must stay text
                    // r + 2 is the row as a spreadsheet shows it, since counting starts at 1 and
                    // the header takes the first row. The last four values are filled in by one
                    // arg() call, so a % sign in a cell is not taken for a placeholder.
                    QVERIFY2(got == want, qPrintable(QStringLiteral("%1 row %2 %3: the peer reads %4 \"%5\", stored \"%6\"")
                                                         .arg(t.name)
                                                         .arg(r + 2)
                                                         .arg(names[c], type, value, want)));
                }
            }
        }
    }

    // Opens each exported CSV file in LibreOffice, lets it write the file out as CSV again, and
    // compares the header, the number of rows and the name column.
    void libreOfficeOpensTheCsvExport()
    {
        if (m_soffice.isEmpty())
            QSKIP("LibreOffice Calc is not installed (Debian package libreoffice-calc-nogui); peer test skipped");
        ExchangeProgress progress;
        const QString base = m_out.filePath(QStringLiteral("sheet.csv"));
        QVERIFY(ListExportCsv(*f->db, base, progress));
        // One path per table, expected in the order of kSheets, as files[i] is checked against the
        // table kSheets[i].
        const QStringList files = csvExportNames(base);
        for (int i = 0; i < kSheets.size(); ++i) {
            const TableDef &t = tables::byName(kSheets[i]);
            // A headless conversion takes the system's character set unless it is named, so the test names the one
            // the byte-order mark declares; the mark itself must not end up in the first column's name.
            QTemporaryDir converted;
            QVERIFY(runSoffice({QStringLiteral("--infilter=CSV:44,34,UTF8"), QStringLiteral("--convert-to"),
                                QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"),
                                QStringLiteral("--outdir"), converted.path(),
                                files[i]}));
            // No sheet number is given in this conversion, so the output keeps the plain file name
            // without a sheet suffix. That is why it needs a directory of its own: in m_out it
            // would have the same path as its source.
            QFile csv(converted.filePath(QFileInfo(files[i]).fileName()));
            QVERIFY2(csv.open(QIODevice::ReadOnly), qPrintable(files[i]));
            const QList<QStringList> rows = parseCsv(QString::fromUtf8(csv.readAll()));
            QVERIFY(!rows.isEmpty());
            QCOMPARE(rows[0], t.allColumnNames());
            const QList<QStringList> &records = m_records[t.name];
            // Here an empty table still has its header, so zjtt gives exactly 1 row, unlike its
            // sheet in the workbooks.
            QCOMPARE(rows.size(), records.size() + 1);
            // Text columns arrive as they are (LibreOffice turns digit strings and dates into numbers, as it would
            // for any CSV file); the name column of each table holds the Chinese.
            const int nameColumn = int(t.allColumnNames().indexOf(t.nameColumn));
            for (int r = 0; r < records.size(); ++r) {
                QString expected = records[r][nameColumn];
                expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                QCOMPARE(rows[r + 1][nameColumn], expected);
            }
        }
    }

    void importsAWorkbookLibreOfficeWrote_data() { formats_data(); }
    // Builds a spreadsheet by hand, lets LibreOffice save it in the format under test, and imports
    // that file into emptied tables. The cells then come in the form LibreOffice chooses, not in
    // the one the program's own export writes.
    void importsAWorkbookLibreOfficeWrote()
    {
        QFETCH(QString, format);
        if (m_soffice.isEmpty())
            QSKIP("LibreOffice Calc is not installed (Debian package libreoffice-calc-nogui); peer test skipped");
        const TableDef &ry = tables::byName(QStringLiteral("zjry"));
        const TableDef &cs = tables::byName(QStringLiteral("zjcs"));
        // The cells that both records have in common, already as XML, so that they can go straight
        // to odsRow.
        const QMap<QString, QString> identity{{QStringLiteral("jiaobie"), odsText(QStringLiteral("佛教"))},
                                              {QStringLiteral("paibie"), odsText(QStringLiteral("汉传佛教"))},
                                              {QStringLiteral("sheng"), odsText(QStringLiteral("浙江省"))},
                                              {QStringLiteral("shi"), odsText(QStringLiteral("杭州市"))},
                                              {QStringLiteral("xian"), odsText(QStringLiteral("西湖区"))}};
        QMap<QString, QString> first = identity, second = identity;
        first[QStringLiteral("id")] = odsNumber(QStringLiteral("1"));
        first[QStringLiteral("xingming")] = odsText(QString::fromUcs4(U"\U00020000字"));
        first[QStringLiteral("csny")] = odsDate(QStringLiteral("1990-01-01"));
        first[QStringLiteral("sfzhm")] = odsText(QStringLiteral("110101199001011234"));
        // A number cell on purpose, although the column holds text: the import has to store it as
        // 310000, without a decimal part.
        first[QStringLiteral("yzbm")] = odsNumber(QStringLiteral("310000"));
        first[QStringLiteral("zjttrzqk")] = odsText(QStringLiteral("第一行\n第二行"));
        first[QStringLiteral("record_date")] = odsDate(QStringLiteral("2024-05-06T13:45:30"));
        second[QStringLiteral("id")] = odsNumber(QStringLiteral("2"));
        second[QStringLiteral("xingming")] = odsText(QStringLiteral("李四"));
        second[QStringLiteral("sfzhm")] = odsText(QStringLiteral("44010619851212001X"));
        // Also a number, and one that a double holds exactly. It must be stored with all 18 digits
        // and not in a form like 1.1E+17.
        second[QStringLiteral("dianhua")] = odsNumber(QStringLiteral("110000000000000000"));
        // The blanks around the name are there to be removed; the last check expects 灵隐寺 alone.
        const QString venue = odsRow(cs, {{QStringLiteral("id"), odsNumber(QStringLiteral("9"))},
                                          {QStringLiteral("csmc"), odsText(QStringLiteral("  灵隐寺  "))}});
        // Besides the two filled tables, zjtt has a single empty row and zjyx is left out. The
        // import has to tell these cases apart: a sheet without data counts 0 records, a missing
        // sheet is reported as missing.
        const QString text =
            fods(QStringLiteral("<table:table table:name=\"zjry\">") + odsHeader(ry) + odsRow(ry, first) +
                 odsRow(ry, second) + QStringLiteral("</table:table><table:table table:name=\"zjcs\">") +
                 odsHeader(cs) + venue +
                 QStringLiteral("</table:table><table:table table:name=\"zjtt\"><table:table-row><table:table-cell/>"
                                "</table:table-row></table:table>"));
        {
            // The block closes the file, and so flushes it, before LibreOffice opens it by name.
            QFile out(m_out.filePath(QStringLiteral("theirs.fods")));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(text.toUtf8());
        }
        // The format name serves as the target extension too, so the result is theirs.xls or
        // theirs.xlsx.
        QVERIFY(runSoffice({QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), m_out.path(),
                            m_out.filePath(QStringLiteral("theirs.fods"))}));

        // Removes the records of initTestCase and, on the second data row, those the first one
        // imported. Otherwise the column checks below would find them among the new values.
        for (const QString &t : kSheets)
            f->db->execOrThrow(QStringLiteral("delete from ") + t);
        // Drops the messages of earlier steps, because the list is compared as a whole below.
        f->prompts->clear();
        ExchangeProgress progress;
        const QString theirs = m_out.filePath(QStringLiteral("theirs.") + format);
        QVERIFY(format == QLatin1String("xls") ? getDataFromExcel(*f->db, theirs, progress).fileRead
                                               : getDataFromXlsx(*f->db, theirs, progress).fileRead);
        // The import reports once at its end: a single text in which each table has its part,
        // introduced by a carriage return, in the order of kSheets.
        QCOMPARE(f->prompts->texts(), QStringList{QStringLiteral("\r宗教教职人员信息采集表成功导入2条数据"
                                                                 "\r宗教活动场所信息采集表成功导入1条数据"
                                                                 "\r宗教团体信息采集表成功导入0条数据"
                                                                 "\r宗教院校信息采集表不存在")});
        // Gives one zjry column over all records, so each list below has the value of 李四 second.
        const auto col = [&](const QString &name) { return f->column(QStringLiteral("zjry"), name); };
        QCOMPARE(col(QStringLiteral("xingming")),
                 QStringList({QString::fromUcs4(U"\U00020000字"), QStringLiteral("李四")}));
        QCOMPARE(col(QStringLiteral("sfzhm")),
                 QStringList({QStringLiteral("110101199001011234"), QStringLiteral("44010619851212001X")}));
        // The second record left this cell empty. QString() equals an empty string in this
        // comparison, so the check does not tell NULL from an empty text.
        QCOMPARE(col(QStringLiteral("csny")), QStringList({QStringLiteral("1990-01-01"), QString()}));
        // The T of the ISO form was needed just for the OpenDocument attribute; the stored form
        // has a blank between date and time.
        QCOMPARE(col(QStringLiteral("record_date")), QStringList({QStringLiteral("2024-05-06 13:45:30"), QString()}));
        QCOMPARE(col(QStringLiteral("yzbm")), QStringList({QStringLiteral("310000"), QString()}));
        QCOMPARE(col(QStringLiteral("dianhua")), QStringList({QString(), QStringLiteral("110000000000000000")}));
        // LibreOffice stores a line break typed in a cell as LF; it is stored as the screens store one.
        QCOMPARE(col(QStringLiteral("zjttrzqk")), QStringList({QStringLiteral("第一行\r\n第二行"), QString()}));
        QCOMPARE(f->column(QStringLiteral("zjcs"), QStringLiteral("csmc")), QStringList{QStringLiteral("灵隐寺")});
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display. The .moc file
// has to be included below because the class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestExcelPeers)
#include "test_excel_peers.moc"
