// The HTML exchange file: the page exactly as peers read it, the reader's cutting at "<tr>", "<td>" and "</td>",
// and the round trip.
#include "BothEnginesTest.h"

#include "exchange/ExchangeProgress.h"
#include "exchange/HtmlFile.h"
#include "platform/AppError.h"

namespace {

// The header names the id as well, ahead of the table's own columns, so its cells line up with
// those of venueRow().
QString headerRow(const QString &table)
{
    QString row = QStringLiteral("<tr>");
    for (const QString &c : tables::byName(table).allColumnNames())
        row += QStringLiteral("<td>") + c + QStringLiteral("</td>");
    return row + QStringLiteral("</tr>");
}

// The id is the first cell and the values follow in column order. The name goes in unescaped,
// which lets the block cases plant a tag inside a cell.
QString venueRow(int id, const QString &name)
{
    QString row = QStringLiteral("<tr><td>%1</td>").arg(id);
    for (const QString &v : venueValues(QStringLiteral("西湖区"), name))
        row += QStringLiteral("<td>") + v + QStringLiteral("</td>");
    return row + QStringLiteral("</tr>");
}

// Leaves out the line with the character set that the exporter writes; the reader has to manage
// without it.
QString page(const QString &body)
{
    return QStringLiteral("<html>\r\n<body>\r\n") + body + QStringLiteral("</body></html>\r\n");
}

// Rows are joined by line breaks, with one more after the last. Without rows that extra break is
// dropped, which gives the same text as an empty table in an exported page. The name is filled in
// before the rows are added, so a percent sign in a row is not taken for a placeholder.
QString table(const QString &name, const QStringList &rows)
{
    return QStringLiteral("<table id=\"%1\">\r\n").arg(name) + rows.join(QStringLiteral("\r\n")) +
           (rows.isEmpty() ? QString() : QStringLiteral("\r\n")) + QStringLiteral("</table>\r\n");
}

} // namespace

// Every case runs on both engines (BothEnginesTest).
class TestHtmlFile : public BothEnginesTest
{
    Q_OBJECT

    void importText(const QString &text)
    {
        // Goes through a real file in code page 936, so the decoding is tested along with the
        // cutting.
        f->writeGbk(QStringLiteral("in.html"), text);
        ExchangeProgress progress;
        getDataFromHtml(*f->db, f->path(QStringLiteral("in.html")), progress);
    }
    // The summary starts with a carriage return, so piece 0 is empty, piece 1 is the clergy and
    // piece 2 the venues. A summary message must have been shown before this is called, because
    // last() needs a list that is not empty.
    QString venueSummaryLine() const
    {
        return f->prompts->texts(ScriptedPrompts::Information).last().split(QLatin1Char('\r')).value(2);
    }

private slots:

    // Compares the whole page character by character. One college is stored, so the page shows
    // both forms of a table: an empty one has no header row, and one with a record has its header
    // and its row.
    void pageLayoutIsExact()
    {
        // Markup, an ampersand, quotes and a line break stand in the page as stored, with no
        // escaping. Peers read the cells as plain text, so escaping would change their values.
        f->insert(QStringLiteral("zjyx"), {{QStringLiteral("yxmc"), QStringLiteral("<b>佛学院</b> & \"一\"")},
                                           {QStringLiteral("dizhi"), QStringLiteral("一楼\r\n二楼")}});
        QVERIFY(ListExportHtml(*f->db, f->path(QStringLiteral("out.html"))));
        QCOMPARE(f->prompts->texts(), QStringList{QStringLiteral("输出文件成功！")});
        // The id cell is written by hand because the columns run through below do not include the
        // id. It is 1 for the first record of a new table.
        QString yx = QStringLiteral("<tr><td>1</td>");
        // A column without a value still gets its empty cell; a missing cell would shift the later
        // ones.
        for (const ColumnDef &c : tables::byName(QStringLiteral("zjyx")).columns)
            yx += QStringLiteral("<td>") +
                  (c.name == QLatin1String("yxmc")    ? QStringLiteral("<b>佛学院</b> & \"一\"")
                   : c.name == QLatin1String("dizhi") ? QStringLiteral("一楼\r\n二楼")
                                                      : QString()) +
                  QStringLiteral("</td>");
        yx += QStringLiteral("</tr>");
        const QString expected =
            QStringLiteral("<html>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />\r\n"
                           "<body>\r\n<table id=\"zjry\">\r\n</table>\r\n<table id=\"zjcs\">\r\n</table>\r\n"
                           "<table id=\"zjtt\">\r\n</table>\r\n<table id=\"zjyx\">\r\n") +
            headerRow(QStringLiteral("zjyx")) + QStringLiteral("\r\n") + yx +
            QStringLiteral("\r\n</table>\r\n</body></html>\r\n");
        QCOMPARE(f->readGbk(f->path(QStringLiteral("out.html"))), expected);
    }

    // Stores, exports, deletes and imports again, then compares the records with those read before
    // the export.
    void roundTripGivesBackEveryValue()
    {
        const QStringList columns = venueColumns();
        // Values that could be damaged on the way: a character of four bytes in the file, the
        // separator and line mark of other formats, and an apostrophe, which would end an SQL text
        // if it were not doubled.
        for (const QString &name : {QStringLiteral("𠀾寺"), QStringLiteral("a||b<br>c"), QStringLiteral("O'Hara")}) {
            QStringList v = venueValues(QStringLiteral("西湖区"), name);
            // A line break inside a cell must not be taken for the end of the row.
            v[7] = QStringLiteral("第一行\r\n第二行");
            QList<QPair<QString, QString>> values;
            for (int c = 0; c < columns.size(); ++c)
                values << qMakePair(columns.at(c), v.at(c));
            f->insert(QStringLiteral("zjcs"), values);
        }
        f->insert(QStringLiteral("zjtt"), {{QStringLiteral("mingcheng"), QStringLiteral("协会")}});
        // Read back from the database and not taken from the lists above, so the comparison covers
        // the columns that were not set too.
        const auto venues = f->records(QStringLiteral("zjcs"));
        const auto organisations = f->records(QStringLiteral("zjtt"));
        QVERIFY(ListExportHtml(*f->db, f->path(QStringLiteral("out.html"))));
        // Without this the rows would be skipped as duplicates, and the comparison would pass on
        // the old records.
        for (const QString &t : {QStringLiteral("zjcs"), QStringLiteral("zjtt")})
            f->db->execOrThrow(QStringLiteral("delete from ") + t);
        ExchangeProgress progress;
        const ImportReport report = getDataFromHtml(*f->db, f->path(QStringLiteral("out.html")), progress);
        QVERIFY(report.fileRead);
        QCOMPARE(f->records(QStringLiteral("zjcs")), venues);
        QCOMPARE(f->records(QStringLiteral("zjtt")), organisations);
        // The four tables are reported in their fixed order, the empty ones included.
        QCOMPARE(f->prompts->texts().last(),
                 QStringLiteral("\r宗教教职人员信息采集表无数据\r宗教活动场所信息采集表成功导入3条数据"
                                "\r宗教团体信息采集表成功导入1条数据\r宗教院校信息采集表无数据"));
    }

    // A row gives the page, the line expected for the venues and the names that must end up in the
    // table.
    void blockRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("summaryLine");
        QTest::addColumn<QStringList>("names");
        const QString h = headerRow(QStringLiteral("zjcs"));
        // The page has another table, so the file is readable, but a table that is absent is
        // reported differently from one that is empty.
        QTest::newRow("absent") << page(table(QStringLiteral("zjtt"), {})) << QStringLiteral("宗教活动场所信息采集表不存在")
                                << QStringList();
        QTest::newRow("empty") << page(table(QStringLiteral("zjcs"), {})) << QStringLiteral("宗教活动场所信息采集表无数据")
                               << QStringList();
        // Without its end mark the block is not imported, although its header and row are
        // complete. The summary says there is no data, and blockRules() also expects a warning.
        QTest::newRow("no </table>") << page(table(QStringLiteral("zjcs"), {h, venueRow(1, QStringLiteral("甲"))}).remove(QStringLiteral("</table>")))
                                     << QStringLiteral("宗教活动场所信息采集表无数据") << QStringList();
        // Text before the first table and an unusual order do no harm. Of two blocks for the same
        // table the first counts: 甲 is imported and 乙 is not.
        QTest::newRow("any order, first only")
            << QStringLiteral("前言<table id=\"zjyx\"></table>") + table(QStringLiteral("zjcs"), {h, venueRow(1, QStringLiteral("甲"))}) +
                   table(QStringLiteral("zjcs"), {h, venueRow(1, QStringLiteral("乙"))})
            << QStringLiteral("宗教活动场所信息采集表成功导入1条数据") << QStringList{QStringLiteral("甲")};
        // The cell ends at the first end mark, so 甲 is kept and the rest up to the next cell is
        // dropped.
        QTest::newRow("</td> cuts") << page(table(QStringLiteral("zjcs"), {h, venueRow(1, QStringLiteral("甲</td>乙"))}))
                                    << QStringLiteral("宗教活动场所信息采集表成功导入1条数据") << QStringList{QStringLiteral("甲")};
        // The mark inside the name cuts the row in two: the first piece stops after 甲 and the
        // second starts with 乙. Neither has the full set of cells, and no venue is stored.
        QTest::newRow("<tr> splits") << page(table(QStringLiteral("zjcs"), {h, venueRow(1, QStringLiteral("甲<tr>乙"))}))
                                     << QStringLiteral("宗教活动场所信息采集表成功导入0条数据") << QStringList();
        // The block ends inside the first row, which is left short, and the complete second row
        // lies outside it and is not read.
        QTest::newRow("</table> ends") << page(table(QStringLiteral("zjcs"), {h, venueRow(1, QStringLiteral("甲</table>")),
                                                                             venueRow(2, QStringLiteral("乙"))}))
                                       << QStringLiteral("宗教活动场所信息采集表成功导入0条数据") << QStringList();
    }
    void blockRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, summaryLine);
        QFETCH(QStringList, names);
        // Two outcomes are accepted for a damaged row: the import stops with an AppError, or it
        // finishes and its summary is compared below.
        try {
            importText(text);
        } catch (const AppError &) {
            // A row cut short of its key ends the import: no summary.
            QCOMPARE(f->count(QStringLiteral("zjcs")), 0);
            // An exception is right for these two pages; from another page it fails the case.
            QVERIFY(QByteArray(QTest::currentDataTag()) == "<tr> splits" ||
                    QByteArray(QTest::currentDataTag()) == "</table> ends");
            // No summary was shown, so venueSummaryLine() would call last() on an empty list.
            return;
        }
        QCOMPARE(venueSummaryLine(), summaryLine);
        // The names are compared as a list, so an extra, missing or wrongly cut record shows.
        QCOMPARE(f->column(QStringLiteral("zjcs"), QStringLiteral("csmc")), names);
        QCOMPARE(f->prompts->texts(ScriptedPrompts::Warning),
                 QByteArray(QTest::currentDataTag()) == "no </table>"
                     ? QStringList{QStringLiteral("宗教活动场所信息采集表（zjcs）没有结束标记</table>，"
                                                  "文件可能不完整（被截断）；此表的数据未导入。")}
                     : QStringList());
    }

    // The text is decoded before it is cut, so the search for marks sees characters and not bytes.
    // The angle brackets in the name stay too, because what they enclose is none of the marks the
    // reader looks for.
    void cellBytesInsideACharacterDoNotCut()
    {
        // The second byte of 乕 is '[' and of 亅 is '|'; in the text they are whole characters.
        importText(page(table(QStringLiteral("zjcs"), {headerRow(QStringLiteral("zjcs")), venueRow(1, QStringLiteral("乕<亅>"))})));
        QCOMPARE(f->column(QStringLiteral("zjcs"), QStringLiteral("csmc")), QStringList{QStringLiteral("乕<亅>")});
    }

    // The number of pieces is the number of marks plus one, and empty pieces stay. In the row
    // "edges" three marks give four pieces: an empty one, a, and two empty ones. Dropping them
    // would shift the cells of a row.
    void splitText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("none") << QStringLiteral("abc") << QStringList{QStringLiteral("abc")};
        QTest::newRow("empty") << QString() << QStringList{QString()};
        QTest::newRow("edges") << QStringLiteral("<td>a<td><td>") << QStringList{QString(), QStringLiteral("a"), QString(), QString()};
        // The mark is compared with its letter case, so <TD> is ordinary text and just one cut is
        // made.
        QTest::newRow("case") << QStringLiteral("a<TD>b<td>c") << QStringList{QStringLiteral("a<TD>b"), QStringLiteral("c")};
    }
    void splitText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, pieces);
        QCOMPARE(SplitText(text, QStringLiteral("<td>")), pieces);
    }

    // A UTF-8 byte-order mark in front of the page, or the page in UTF-8: read as its text, nothing garbled.
    void pageWithByteOrderMarkOrInUtf8_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<bool>("utf8");
        // The mark alone does not decide the encoding: the bytes after it are still in code page
        // 936.
        QTest::newRow("mark, code page 936") << QByteArray("\xEF\xBB\xBF") << false;
        // Nothing announces the encoding here, so it has to be recognised from the bytes
        // themselves.
        QTest::newRow("UTF-8") << QByteArray() << true;
        QTest::newRow("mark, UTF-8") << QByteArray("\xEF\xBB\xBF") << true;
    }
    void pageWithByteOrderMarkOrInUtf8()
    {
        QFETCH(QByteArray, prefix);
        QFETCH(bool, utf8);
        // The venue table first: the mark stands right before its start tag.
        const QString text = table(QStringLiteral("zjcs"), {headerRow(QStringLiteral("zjcs")), venueRow(3, QStringLiteral("灵隐寺"))});
        // Written as bytes and not through importText(), which would encode the text in code page
        // 936 whatever the row asks for.
        f->writeBytes(QStringLiteral("in.html"), prefix + (utf8 ? text.toUtf8() : codec::toGbk(text)));
        ExchangeProgress progress;
        getDataFromHtml(*f->db, f->path(QStringLiteral("in.html")), progress);
        // The records are compared without their id, so the 3 in the file plays no part.
        QCOMPARE(f->records(QStringLiteral("zjcs")), QList<QStringList>{venueValues(QStringLiteral("西湖区"), QStringLiteral("灵隐寺"))});
        QCOMPARE(venueSummaryLine(), QStringLiteral("宗教活动场所信息采集表成功导入1条数据"));
    }

};

// No window is needed: the messages go to the scripted prompts, so an application object without a
// GUI is enough.
QTEST_GUILESS_MAIN(TestHtmlFile)
#include "test_html_file.moc"
