// The data file: its exact layout, what a value becomes on the way out and back, the reader's block rules, the
// progress figures, and hostile files.
#include "BothEnginesTest.h"
#include "OrdinaryUser.h"

#include "exchange/DataFile.h"
#include "exchange/HtmlFile.h"
#include "exchange/ExchangeProgress.h"
#include "platform/AppError.h"

#include <sqlite3.h>

namespace {

// Records what the exchange code shows.
class RecordingProgress : public ExchangeProgress
{
public:
    QStringList labels, figures;
    QList<int> bars;
    int events = 0;
    bool timerStopped = false;
    void setLabel(const QString &text) override { labels << text; }
    void setBar(int percent) override { bars << percent; }
    void setFigure(const QString &text) override { figures << text; }
    void processEvents() override { ++events; }
    void stopTimer() override { timerStopped = true; }
};

QString header(const QString &table)
{
    return tables::byName(table).allColumnNames().join(QStringLiteral("||"));
}

// A venue line of a data file: id, then the venue values with the given name.
QString venueLine(int id, const QString &name, const QString &county = QStringLiteral("西湖区"))
{
    return QString::number(id) + QStringLiteral("||") + venueValues(county, name).join(QStringLiteral("||"));
}

QString block(const QString &table, const QStringList &lines)
{
    QString text = QStringLiteral("[table:%1]\r\n").arg(table);
    for (const QString &l : lines)
        text += l + QStringLiteral("\r\n");
    return text + QStringLiteral("[tableend:%1]\r\n").arg(table);
}

} // namespace

// Every case runs on both engines (BothEnginesTest).
class TestDataFile : public BothEnginesTest
{
    Q_OBJECT

    ImportReport importText(const QString &text, RecordingProgress *progress = nullptr)
    {
        f->writeGbk(QStringLiteral("in.dat"), text);
        RecordingProgress none;
        return getDataFromTxt(*f->db, f->path(QStringLiteral("in.dat")), progress ? *progress : none);
    }
    QString summary() const
    {
        const QStringList shown = f->prompts->texts(ScriptedPrompts::Information);
        return shown.isEmpty() ? QString() : shown.last();
    }

private slots:

    void emptyDatabaseExportsFourBareBlocks()
    {
        RecordingProgress progress;
        QVERIFY(ListExportTxt(*f->db, f->path(QStringLiteral("out.dat")), progress));
        QCOMPARE(f->readBytes(f->path(QStringLiteral("out.dat"))),
                 QByteArray("[table:zjry]\r\n[tableend:zjry]\r\n[table:zjcs]\r\n[tableend:zjcs]\r\n"
                            "[table:zjtt]\r\n[tableend:zjtt]\r\n[table:zjyx]\r\n[tableend:zjyx]\r\n"));
        QCOMPARE(progress.labels, (QStringList{QStringLiteral("宗教教职人员"), QStringLiteral("宗教活动场所"),
                                              QStringLiteral("宗教团体"), QStringLiteral("宗教院校")}));
        QVERIFY(progress.timerStopped);
        QCOMPARE(f->prompts->texts(), QStringList{QStringLiteral("输出文件成功！")});

        // Read back: every table is there without data.
        QVERIFY(getDataFromTxt(*f->db, f->path(QStringLiteral("out.dat")), progress).fileRead);
        QCOMPARE(summary(), QStringLiteral("\r宗教教职人员信息采集表无数据\r宗教活动场所信息采集表无数据"
                                           "\r宗教团体信息采集表无数据\r宗教院校信息采集表无数据"));
    }

    void recordLinesAndValueRewriting()
    {
        f->insert(QStringLiteral("zjtt"), {{QStringLiteral("jiaobie"), QStringLiteral("佛教")},
                                           {QStringLiteral("mingcheng"), QStringLiteral("甲\r\n乙\r丙\n丁")},
                                           {QStringLiteral("dizhi"), QStringLiteral("a||b<br>c")},
                                           {QStringLiteral("djsj"), QStringLiteral("2021-3-4")}});
        RecordingProgress progress;
        QVERIFY(ListExportTxt(*f->db, f->path(QStringLiteral("out.dat")), progress));
        const QStringList lines = f->readGbk(f->path(QStringLiteral("out.dat"))).split(QStringLiteral("\r\n"));
        const int at = lines.indexOf(QStringLiteral("[table:zjtt]"));
        QCOMPARE(lines.at(at + 1), header(QStringLiteral("zjtt")));
        QStringList values = lines.at(at + 2).split(QStringLiteral("||"));
        // id, the values in header order; a null is empty, CR becomes <br>, LF goes; "||" and "<br>" stay.
        QCOMPARE(values.at(0), QStringLiteral("1"));
        QCOMPARE(values.at(6), QStringLiteral("甲<br>乙<br>丙丁"));
        QCOMPARE(values.at(8), QStringLiteral("a"));
        QCOMPARE(values.at(9), QStringLiteral("b<br>c"));
        QCOMPARE(values.at(2), QString());
        QVERIFY(lines.at(at + 2).contains(QStringLiteral("||2021-03-04||")));
        QCOMPARE(lines.at(at + 3), QStringLiteral("[tableend:zjtt]"));
    }

    // The exports write the engine's bytes straight into the code page; every value must come out as its decoded
    // text would: the characters of both planes, the code page's four-byte forms, and bytes that are not UTF-8
    // (as replacement characters, the decoder's way), with the data file's CR and LF rule.
    void exportedBytesEqualTheEncodedText_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("ascii and CJK") << QByteArray("ab 12 宗教团体");
        QTest::newRow("line breaks") << QByteArray("甲\r\n乙\r丙\n丁\r");
        QTest::newRow("four-byte code page forms") << QByteArray("\xC2\x80 \xE2\x82\xAC \xEF\xBF\xBD \xEF\xBB\xBF");
        QTest::newRow("outside the basic plane") << QByteArray("\xF0\xA0\x80\x80\xF4\x8F\xBF\xBF");
        QTest::newRow("a byte that is no UTF-8, with a CR") << QByteArray("甲\xFF乙\r\n丙");
        QTest::newRow("cut sequence") << QByteArray("甲\xE4\xB8");
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80");
        QTest::newRow("overlong") << QByteArray("\xC0\xAF\xE0\x80\xAF");
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
        QTest::newRow("2 MiB") << QByteArray(1 << 20, 'a') + QByteArray("宗").repeated(350000);
    }
    void exportedBytesEqualTheEncodedText()
    {
        QFETCH(QByteArray, stored);
        const QByteArray value = "x" + stored + "y";
        f->insert(QStringLiteral("zjtt"), {{QStringLiteral("jiaobie"), QStringLiteral("佛教")}});
        if (f->db->handle()) {
            // An address: a column no index holds (the server's indexes refuse entries of 2 MiB).
            const QByteArray update = "update zjtt set dizhi = cast(x'" + value.toHex() + "' as text)";
            QCOMPARE(sqlite3_exec(f->db->handle(), update.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        } else if (QString::fromUtf8(value).toUtf8() == value) {
            f->db->execOrThrow(QStringLiteral("update zjtt set dizhi=") + jet::quoted(QString::fromUtf8(value)));
        } else {
            QSKIP("the server keeps valid UTF-8 only: it refuses such bytes when they are stored");
        }
        QStringEncoder gb("GB18030");
        QString text = QString::fromUtf8(value);
        const QByteArray html = "<td>" + QByteArray(gb.encode(text)) + "</td>";
        text.remove(QLatin1Char('\n')).replace(QLatin1Char('\r'), QStringLiteral("<br>"));
        const QByteArray dat = "||" + QByteArray(gb.encode(text)) + "||";
        RecordingProgress progress;
        QVERIFY(ListExportTxt(*f->db, f->path(QStringLiteral("out.dat")), progress));
        QVERIFY(f->readBytes(f->path(QStringLiteral("out.dat"))).contains(dat));
        QVERIFY(ListExportHtml(*f->db, f->path(QStringLiteral("out.html")), progress));
        QVERIFY(f->readBytes(f->path(QStringLiteral("out.html"))).contains(html));
    }

    // Records leave in id order, also after a change (a server keeps a changed row elsewhere and would give it
    // last when not told the order).
    void exportIsInIdOrderAfterChanges()
    {
        for (const char *name : {"甲", "乙", "丙"})
            f->insert(QStringLiteral("zjtt"), {{QStringLiteral("mingcheng"), QString::fromUtf8(name)}});
        f->db->execOrThrow(QStringLiteral("update zjtt set dizhi='改过' where id=1"));
        RecordingProgress progress;
        QVERIFY(ListExportTxt(*f->db, f->path(QStringLiteral("out.dat")), progress));
        const QStringList lines = f->readGbk(f->path(QStringLiteral("out.dat"))).split(QStringLiteral("\r\n"));
        const int at = lines.indexOf(QStringLiteral("[table:zjtt]"));
        QVERIFY(at >= 0);
        QStringList ids;
        for (int i = at + 2; i < lines.size() && !lines.at(i).startsWith('['); ++i)
            ids << lines.at(i).section(QStringLiteral("||"), 0, 0);
        QCOMPARE(ids, (QStringList{"1", "2", "3"}));
    }

    void roundTripGivesBackEveryValue()
    {
        const QStringList names{QStringLiteral("𠀾堃寺"), QStringLiteral("亅||乕"), QStringLiteral("O'Brien")};
        for (int i = 0; i < names.size(); ++i) {
            QList<QPair<QString, QString>> values;
            const QStringList columns = venueColumns();
            QStringList v = venueValues(QStringLiteral("西湖区"), names.at(i));
            v[7] = QStringLiteral("第一行\r\n第二行"); // dizhi with a line break
            for (int c = 0; c < columns.size(); ++c)
                values << qMakePair(columns.at(c), v.at(c));
            f->insert(QStringLiteral("zjcs"), values);
        }
        f->insert(QStringLiteral("zjry"), {{QStringLiteral("xingming"), QStringLiteral("𠀾")},
                                           {QStringLiteral("sfzhm"), QStringLiteral("11010519491231002X")},
                                           {QStringLiteral("zjttrzqk"), QStringLiteral("理事\r\n副会长")}});
        const auto venues = f->records(QStringLiteral("zjcs"));
        const auto clergy = f->records(QStringLiteral("zjry"));
        RecordingProgress progress;
        QVERIFY(ListExportTxt(*f->db, f->path(QStringLiteral("out.dat")), progress));
        // 𠀾 is outside code page 936 and is written in GB18030's four bytes, not as '?'.
        QVERIFY(f->readBytes(f->path(QStringLiteral("out.dat"))).contains(codec::toGbk(QStringLiteral("𠀾"))));

        f->db->execOrThrow(QStringLiteral("delete from zjcs"));
        f->db->execOrThrow(QStringLiteral("delete from zjry"));
        getDataFromTxt(*f->db, f->path(QStringLiteral("out.dat")), progress);
        QCOMPARE(f->records(QStringLiteral("zjry")), clergy);
        // "||" inside a value reads back as two values: that row no longer fits its header and is refused.
        QList<QStringList> expected = venues;
        expected.removeAt(1);
        QCOMPARE(f->records(QStringLiteral("zjcs")), expected);
        QCOMPARE(summary(), QStringLiteral("\r宗教教职人员信息采集表成功导入1条数据\r宗教活动场所信息采集表成功导入2条数据"
                                           "\r宗教团体信息采集表无数据\r宗教院校信息采集表无数据"));
    }

    void brInAValueComesBackAsALineBreak()
    {
        importText(block(QStringLiteral("zjcs"), {header(QStringLiteral("zjcs")),
                                                  venueLine(9, QStringLiteral("上<br>下"))}));
        QCOMPARE(f->column(QStringLiteral("zjcs"), QStringLiteral("csmc")), QStringList{QStringLiteral("上\r\n下")});
    }

    void blockRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("venueLine"); // the summary's venue line
        QTest::addColumn<int>("venues");
        const QString h = header(QStringLiteral("zjcs"));
        const QString rows = venueLine(1, QStringLiteral("甲寺")) + QStringLiteral("\r\n") + venueLine(2, QStringLiteral("乙寺"));
        QTest::newRow("no block") << block(QStringLiteral("zjtt"), {}) << QStringLiteral("宗教活动场所信息采集表不存在") << 0;
        QTest::newRow("empty block") << block(QStringLiteral("zjcs"), {}) << QStringLiteral("宗教活动场所信息采集表无数据") << 0;
        QTest::newRow("header only") << block(QStringLiteral("zjcs"), {h}) << QStringLiteral("宗教活动场所信息采集表无数据") << 0;
        QTest::newRow("no end marker") << QStringLiteral("[table:zjcs]\r\n") + h + QStringLiteral("\r\n") + rows
                                       << QStringLiteral("宗教活动场所信息采集表无数据") << 0;
        QTest::newRow("LF only") << block(QStringLiteral("zjcs"), {h, rows}).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                 << QStringLiteral("宗教活动场所信息采集表无数据") << 0;
        QTest::newRow("after other blocks") << block(QStringLiteral("zjyx"), {}) + block(QStringLiteral("zjcs"), {h, rows}) +
                                                   block(QStringLiteral("zjry"), {})
                                            << QStringLiteral("宗教活动场所信息采集表成功导入2条数据") << 2;
        QTest::newRow("first block only") << block(QStringLiteral("zjcs"), {h, venueLine(1, QStringLiteral("甲寺"))}) +
                                                 block(QStringLiteral("zjcs"), {h, rows})
                                          << QStringLiteral("宗教活动场所信息采集表成功导入1条数据") << 1;
        QTest::newRow("no CR LF at the end") << block(QStringLiteral("zjcs"), {h, rows}).chopped(2)
                                             << QStringLiteral("宗教活动场所信息采集表成功导入2条数据") << 2;
        // In code page 936 the second byte of 乕 is '[': the marker is looked for in the text, not the bytes.
        QTest::newRow("marker bytes in a name") << block(QStringLiteral("zjtt"), {header(QStringLiteral("zjtt")),
                                                      QStringLiteral("1||乕table:zjcs]")}) + block(QStringLiteral("zjcs"), {h, rows})
                                                << QStringLiteral("宗教活动场所信息采集表成功导入2条数据") << 2;
    }
    void blockRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, venueLine);
        QFETCH(int, venues);
        try {
            importText(text);
        } catch (const AppError &) {
            // The organisation row of the marker case is too short and ends the import after the venues.
        }
        QCOMPARE(f->count(QStringLiteral("zjcs")), venues);
        if (!QTest::currentDataTag() || QByteArray(QTest::currentDataTag()) != "marker bytes in a name")
            QCOMPARE(summary().split(QLatin1Char('\r')).value(2), venueLine);
        // A block cut off before its end marker is a file cut short: the operator is told, not only "无数据".
        QCOMPARE(f->prompts->texts(ScriptedPrompts::Warning),
                 QByteArray(QTest::currentDataTag()) == "no end marker"
                     ? QStringList{QStringLiteral("宗教活动场所信息采集表（zjcs）没有结束标记[tableend:zjcs]，"
                                                  "文件可能不完整（被截断）；此表的数据未导入。")}
                     : QStringList());
    }

    void separatorBytesInsideACharacterDoNotSplit()
    {
        // 亅 ends in the byte '|': next to the separator a byte search would see "||" one byte early.
        importText(block(QStringLiteral("zjcs"), {header(QStringLiteral("zjcs")), venueLine(1, QStringLiteral("寺亅"))}));
        QCOMPARE(f->column(QStringLiteral("zjcs"), QStringLiteral("csmc")), QStringList{QStringLiteral("寺亅")});
    }

    void emptyLastValueIsAValue()
    {
        QString line = venueLine(1, QStringLiteral("甲寺"));
        line = line.left(line.lastIndexOf(QStringLiteral("||")) + 2); // record_date left empty
        importText(block(QStringLiteral("zjcs"), {header(QStringLiteral("zjcs")), line}));
        QCOMPARE(f->column(QStringLiteral("zjcs"), QStringLiteral("record_date")), QStringList{QString()});
    }

    void progressFiguresOfThreeRecords()
    {
        for (int i = 0; i < 3; ++i)
            f->insert(QStringLiteral("zjyx"), {{QStringLiteral("yxmc"), QStringLiteral("学院%1").arg(i)}});
        RecordingProgress out;
        ListExportTxt(*f->db, f->path(QStringLiteral("out.dat")), out);
        const QStringList expected{QStringLiteral("34%[1/3]"), QStringLiteral("67%[2/3]"), QStringLiteral("100%[3/3]")};
        QCOMPARE(out.figures, expected);
        QCOMPARE(out.bars, (QList<int>{0, 0, 0, 0, 34, 67, 100}));
        QCOMPARE(out.events, 3);

        f->db->execOrThrow(QStringLiteral("delete from zjyx"));
        RecordingProgress in;
        getDataFromTxt(*f->db, f->path(QStringLiteral("out.dat")), in);
        QCOMPARE(in.figures, expected);
        QCOMPARE(in.labels, (QStringList{QStringLiteral("宗教教职人员"), QStringLiteral("宗教活动场所"),
                                        QStringLiteral("宗教团体信息"), QStringLiteral("宗教院校信息")}));
        QVERIFY(in.timerStopped);
    }

    void progressOf250RecordsEveryThirdAndTheLast()
    {
        QStringList lines{header(QStringLiteral("zjcs"))};
        for (int i = 1; i <= 250; ++i)
            lines << venueLine(i, QStringLiteral("寺%1").arg(i));
        RecordingProgress in;
        importText(block(QStringLiteral("zjcs"), lines), &in);
        // Rows 3, 6, ... 249 (83 of them), then 250; row 249 is also the one before the last.
        QCOMPARE(in.figures.size(), 84);
        QCOMPARE(in.figures.first(), QStringLiteral("2%[3/250]"));
        QCOMPARE(in.figures.at(82), QStringLiteral("100%[249/250]"));
        QCOMPARE(in.figures.last(), QStringLiteral("100%[250/250]"));
        QCOMPARE(in.events, 250);
    }

    void shortRowEndsTheImportKeepingTheRowsBefore()
    {
        QStringList lines{header(QStringLiteral("zjcs"))};
        for (int i = 1; i <= 5; ++i)
            lines << venueLine(i, QStringLiteral("寺%1").arg(i));
        lines << QStringLiteral("6||佛教||汉传佛教||浙江省||杭州市||西湖区"); // no name at position 7
        lines << venueLine(7, QStringLiteral("寺7"));
        QVERIFY_THROWS_EXCEPTION(AppError, importText(block(QStringLiteral("zjcs"), lines)));
        QCOMPARE(f->count(QStringLiteral("zjcs")), 5);
        QVERIFY(f->prompts->texts(ScriptedPrompts::Information).isEmpty()); // no summary
        // The rows are committed: another connection sees them.
        const std::unique_ptr<TPubDB> other = TPubDB::open(f->db->location());
        auto c = other->openCursor(QStringLiteral("select count(*) from zjcs"));
        QVERIFY(c->next());
        QCOMPARE(c->value(0).toInt(), 5);
    }

    void hostileFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray garbage;
        for (int i = 0; i < 70000; ++i)
            garbage += char((i * 7919 + (i >> 3)) & 0xff);
        const QByteArray good = codec::toGbk(block(QStringLiteral("zjcs"), {header(QStringLiteral("zjcs")),
                                                                              venueLine(1, QStringLiteral("甲寺"))}));
        QTest::newRow("garbage") << garbage;
        QTest::newRow("truncated") << good.left(good.size() - 9);
        QTest::newRow("cut inside a character") << good.left(good.indexOf("\r\n1||") + 25);
        QTest::newRow("UTF-8") << QByteArray(good).replace(codec::toGbk(QStringLiteral("甲寺")), QStringLiteral("甲寺").toUtf8())
                                      .replace(codec::toGbk(QStringLiteral("佛教")), QStringLiteral("佛教").toUtf8());
        QTest::newRow("10 MB line") << QByteArray("[table:zjcs]\r\n") + QByteArray(10 << 20, 'x') + "\r\n[tableend:zjcs]\r\n";
        QTest::newRow("10 MB header") << QByteArray("[table:zjcs]\r\nid||") + QByteArray(10 << 20, 'h') + "\r\n" +
                                             codec::toGbk(venueLine(1, QStringLiteral("甲寺"))) + "\r\n[tableend:zjcs]\r\n";
    }
    void hostileFiles()
    {
        QFETCH(QByteArray, bytes);
        f->writeBytes(QStringLiteral("bad.dat"), bytes);
        RecordingProgress progress;
        try {
            getDataFromTxt(*f->db, f->path(QStringLiteral("bad.dat")), progress);
        } catch (const AppError &e) {
            QVERIFY(!e.text().isEmpty());
            return;
        }
        // Whatever the file was, the operator was told something, and every message is of a sane size.
        QVERIFY(!f->prompts->shown.isEmpty());
        for (const auto &s : f->prompts->shown)
            QVERIFY(s.text.size() < 100000);
        QVERIFY(summary().startsWith(QLatin1Char('\r')));
    }

    void failedExportLeavesTheEarlierFile()
    {
        f->writeBytes(QStringLiteral("out.dat"), "earlier");
        // The rename cannot happen into a folder that has become read-only for the temporary file: use a target
        // whose folder is missing, which fails before anything is written.
        RecordingProgress progress;
        QVERIFY(!ListExportTxt(*f->db, f->path(QStringLiteral("missing/out.dat")), progress));
        QVERIFY(f->prompts->texts().last().startsWith(QStringLiteral("输出文件出错！")));
        // A database error in the middle leaves the earlier file as it was and no temporary file beside it.
        f->db->execOrThrow(QStringLiteral("alter table zjyx rename to zjyx_gone"));
        QVERIFY(!ListExportTxt(*f->db, f->path(QStringLiteral("out.dat")), progress));
        QCOMPARE(f->readBytes(f->path(QStringLiteral("out.dat"))), QByteArray("earlier"));
        QCOMPARE(QDir(f->dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("out.dat")});
        f->db->execOrThrow(QStringLiteral("alter table zjyx_gone rename to zjyx"));
    }

    void exportIntoAReadOnlyFolderLeavesTheEarlierFile()
    {
        CORVESSA_AS_ORDINARY_USER();
        f->writeBytes(QStringLiteral("out.dat"), "earlier");
        QVERIFY(QFile::setPermissions(f->dir->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        RecordingProgress progress;
        const bool written = ListExportTxt(*f->db, f->path(QStringLiteral("out.dat")), progress);
        QFile::setPermissions(f->dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!written);
        QVERIFY(f->prompts->texts().last().startsWith(QStringLiteral("输出文件出错！")));
        QCOMPARE(f->readBytes(f->path(QStringLiteral("out.dat"))), QByteArray("earlier"));
        QCOMPARE(QDir(f->dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.dat")});
    }

    // A file saved by Notepad or WPS: a UTF-8 byte-order mark in front of a code-page-936 text, or a UTF-8 text
    // with or without it. The mark must not swallow the first start marker, and UTF-8 must not arrive garbled.
    void fileWithByteOrderMarkOrInUtf8_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<bool>("utf8");
        QTest::newRow("mark, code page 936") << QByteArray("\xEF\xBB\xBF") << false;
        QTest::newRow("UTF-8") << QByteArray() << true;
        QTest::newRow("mark, UTF-8") << QByteArray("\xEF\xBB\xBF") << true;
    }
    void fileWithByteOrderMarkOrInUtf8()
    {
        QFETCH(QByteArray, prefix);
        QFETCH(bool, utf8);
        const QString text = block(QStringLiteral("zjcs"), {header(QStringLiteral("zjcs")), venueLine(7, QStringLiteral("灵隐寺")),
                                                          venueLine(8, QStringLiteral("净慈寺"))}) +
                             block(QStringLiteral("zjry"), {});
        f->writeBytes(QStringLiteral("in.dat"), prefix + (utf8 ? text.toUtf8() : codec::toGbk(text)));
        RecordingProgress progress;
        QVERIFY(getDataFromTxt(*f->db, f->path(QStringLiteral("in.dat")), progress).fileRead);
        QCOMPARE(f->column(QStringLiteral("zjcs"), QStringLiteral("csmc")),
                 (QStringList{QStringLiteral("灵隐寺"), QStringLiteral("净慈寺")}));
        QCOMPARE(f->column(QStringLiteral("zjcs"), QStringLiteral("xian")),
                 (QStringList{QStringLiteral("西湖区"), QStringLiteral("西湖区")}));
        QCOMPARE(f->prompts->texts(), QStringList{QStringLiteral("\r宗教教职人员信息采集表无数据\r宗教活动场所信息采集表成功导入2条数据"
                                                                 "\r宗教团体信息采集表不存在\r宗教院校信息采集表不存在")});
    }

    // Names that differ only in a byte outside code page 936 must not become equal: 0x80 is the euro sign, as in
    // Windows; a row holding any other such byte is refused with its table and place named, never stored with a
    // replacement character that would make it a duplicate of another.
    void bytesOutsideTheCodePageNeverMakeRecordsEqual()
    {
        const QByteArray lines = codec::toGbk(QStringLiteral("[table:zjcs]\r\n") + header(QStringLiteral("zjcs")) +
                                              QStringLiteral("\r\n"));
        const auto line = [](int id, const QByteArray &name) {
            return codec::toGbk(venueLine(id, QStringLiteral("寺NAME"))).replace("NAME", name) + "\r\n";
        };
        f->writeBytes(QStringLiteral("in.dat"), lines + line(1, "\x80") + line(2, "\xFF") + line(3, "\xFF\xFF") +
                                                    line(4, "\x80") + "[tableend:zjcs]\r\n");
        RecordingProgress progress;
        const ImportReport report = getDataFromTxt(*f->db, f->path(QStringLiteral("in.dat")), progress);
        QCOMPARE(f->column(QStringLiteral("zjcs"), QStringLiteral("csmc")), QStringList{QStringLiteral("寺€")});
        QCOMPARE(report.counts[1].imported, 1);
        QCOMPARE(report.counts[1].duplicates, 1); // the second 寺€ is one
        QCOMPARE(report.counts[1].rejected, 2);
        const QStringList shown = f->prompts->texts(ScriptedPrompts::Information);
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(0), QStringLiteral("宗教活动场所信息采集表（zjcs）第2条数据含有不是代码页936文字的字节0xFF，此条未导入。"));
        QVERIFY(shown.at(1).startsWith(QStringLiteral("宗教活动场所信息采集表（zjcs）第3条数据")));
        QCOMPARE(f->importLog().count(QStringLiteral("\r\n")), 1);
    }

};

QTEST_GUILESS_MAIN(TestDataFile)
#include "test_data_file.moc"
