// The statistics screen driven by its widgets on a generated database: the path above the overview and going down
// and back up, the breakdown and charts following the selected row, the data checks with their counts and the
// record they open, and the exports read back (the CSV with its byte-order mark, the workbook by LibreOffice, the
// PDF's pages and texts by pdftotext).
#include "CsvText.h"
#include "ScriptedPrompts.h"
#include "StatFixture.h"

#include "platform/Codec.h"
#include "screens/StatReport.h"
#include "screens/TFrameStat.h"
#include "settings/TRSettings.h"
#include "stats/Overview.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPieSeries>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

using namespace stats;

namespace {

// The header row comes first, then the body, the same shape as textRows, viewRows and parseCsv
// give, so that whole tables compare with one QCOMPARE. Each header and cell must hold an item, as
// the item pointers are used unchecked.
QList<QStringList> widgetRows(const QTableWidget *t)
{
    QList<QStringList> out;
    QStringList header;
    for (int c = 0; c < t->columnCount(); ++c)
        header << t->horizontalHeaderItem(c)->text();
    out << header;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < t->columnCount(); ++c)
            row << t->item(r, c)->text();
        out << row;
    }
    return out;
}

// Exact match on the first column, the first hit winning. A label that is not there gives -1, so
// check the result before passing it to item().
int rowOf(const QTableWidget *t, const QString &label)
{
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, 0)->text() == label)
            return r;
    return -1;
}

// The path label holds rich text with links. Loading it into a document drops the tags and decodes
// entities, leaving the text as the user reads it.
QString plain(const QLabel *label)
{
    QTextDocument d;
    d.setHtml(label->text());
    return d.toPlainText();
}

// Text as pdftotext gives it back, folded so that it compares with what was drawn: the CJK font draws some
// ideographs with the glyph it shares with a radical (目 as ⽬, 页 as ⻚), and the PDF's text map names the radical;
// the spaces between words are not kept.
QString kc(const QString &text)
{
    // Compatibility normalization also turns full-width signs such as ： into their ASCII forms, so
    // both sides of a comparison have to pass through here.
    QString out = text.normalized(QString::NormalizationForm_KC);
    // Normalization maps the radicals of the Kangxi block to their ideographs but has no mapping
    // for U+2EDA, so this one is replaced by hand; without it the page number line would not be
    // found.
    out.replace(QChar(0x2EDA), QChar(0x9875));
    out.remove(QRegularExpression(QStringLiteral("\\s")));
    return out;
}
QString pdfText(const QByteArray &utf8)
{
    return kc(QString::fromUtf8(utf8));
}

// stdout of a program, or a null array when it is missing or fails.
QByteArray run(const QString &program, const QStringList &args)
{
    // A program that cannot start, runs beyond four minutes, crashes or exits with an error ends
    // in the same null result. Callers see it as empty text, on which their contains checks fail.
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(240000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
}

QList<QStringList> viewRows(const QTableView *t)
{
    // Reads through the model's display texts, since a QTableView has no items of its own;
    // otherwise the same layout as widgetRows.
    const QAbstractItemModel *m = t->model();
    QList<QStringList> out;
    QStringList header;
    for (int c = 0; c < m->columnCount(); ++c)
        header << m->headerData(c, Qt::Horizontal).toString();
    out << header;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m->columnCount(); ++c)
            row << m->index(r, c).data().toString();
        out << row;
    }
    return out;
}

} // namespace

// Qt Test runs the slots in the order they are declared, on one frame and one database built in
// initTestCase. The tests that use the screen begin with enterAs, which sets the office and the
// first tab anew whatever the test before left behind.
class TestStatScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<StatFixture> f;
    std::unique_ptr<ScriptedPrompts> prompts;
    AppShared shared;
    std::unique_ptr<TFrameStat> frame;
    // Takes the exported files of the tests that write any, so their file names have to differ; it
    // is removed with the test object.
    QTemporaryDir out;
    // Table and record id of each call to the open-record handler, in order.
    QList<std::pair<QString, qint64>> opened;

    // Looks a widget up by its object name and type. It gives null when either does not match, and
    // most callers use the result directly, so renaming a widget in the frame means changing the
    // name here too.
    template <typename T> T *w(const char *name) { return frame->findChild<T *>(QString::fromLatin1(name)); }

    // Runs the event loop while waiting, so that results can arrive and be shown. On a timeout the
    // failure is recorded and only this helper returns; the calling test carries on with its next
    // line.
    void waitIdle() { QTRY_VERIFY_WITH_TIMEOUT(!frame->busy(), 20000); }

    // The configuration has to be written before FrameEnter for the screen to come up with this
    // office. The arguments begin with the user type, but it fills the last placeholder. Regions
    // below the office's level are passed empty, such as shi and xian for a province.
    void enterAs(const QString &usertype, const QString &sheng, const QString &shi, const QString &xian)
    {
        f->dir->writeConfig(codec::toGbk(QStringLiteral("[client]\r\nID=0101\r\nName=测试办\r\n[xzqh]\r\nsheng=%1\r\n"
                                                        "shi=%2\r\nxian=%3\r\nusertype=%4\r\n")
                                             .arg(sheng, shi, xian, usertype)));
        // An earlier test may have left the checks tab in front, and the export buttons write the
        // table of the tab that is current.
        w<QTabWidget>("TabStat")->setCurrentIndex(0);
        frame->FrameEnter();
        waitIdle();
    }

private slots:
    void initTestCase()
    {
        f = std::make_unique<StatFixture>();
        f->generate();
        // One planted fault, for the checks' tab: a wrong check character.
        QString id = f->citizenId(QStringLiteral("130102"), QDate(1970, 1, 2), true);
        // Index 17 is the last of the 18 characters. A correct 1 becomes 2 and anything else, X
        // included, becomes 1, so the result differs from the right character in each case.
        id[17] = id[17] == QLatin1Char('1') ? QLatin1Char('2') : QLatin1Char('1');
        // The birth date repeats the one inside the ID number, and insert's default sex is male
        // like the number's, so the check character is the one thing wrong with the number.
        f->insert(QStringLiteral("zjry"), {{"sheng", "河北省"}, {"shi", "石家庄市"}, {"xian", "长安区"}, {"sfzhm", id},
                                           {"csny", "1970-01-02"}});
        prompts = std::make_unique<ScriptedPrompts>();
        // The database changes owner here. From now on the fixture has no handle for insert or its
        // division lookups, so records must be planted before this line. Its program directory
        // stays with it, and enterAs still writes the configuration there.
        shared.PubDB = std::move(f->db);
        shared.Settings = std::make_unique<TRSettings>();
        shared.NameList = std::make_unique<QStringList>();
        f->db = nullptr;
        frame = std::make_unique<TFrameStat>(shared, nullptr);
        // Opening a record is only noted down, so a test can see which one was asked for without
        // another screen.
        frame->setOpenRecordHandler([this](const QString &table, qint64 recordId) { opened.append({table, recordId}); });
        frame->resize(1000, 660);
        frame->show();
    }
    void cleanupTestCase()
    {
        // The frame goes first, while the database, the settings and the prompts it was set up
        // with still exist.
        frame.reset();
    }

    void pathGoesDownAndBackUp()
    {
        enterAs(QStringLiteral("quanguo"), {}, {}, {});
        auto *table = w<QTableWidget>("TableOverview");
        QCOMPARE(plain(w<QLabel>("LabelPath")), QStringLiteral("全国"));
        const QList<QStringList> national = widgetRows(table);
        // The expected rows come from the same statistics function, so this proves that the widget
        // shows them unchanged, not that the counts are right.
        QCOMPARE(national, stats::overview(shared.PubDB->handle(), RegionPath()).textRows());

        // A double-click goes down into the row's region; the path above names it.
        emit table->cellDoubleClicked(rowOf(table, QStringLiteral("河北省")), 0);
        waitIdle();
        QCOMPARE(plain(w<QLabel>("LabelPath")), QStringLiteral("全国 > 河北省"));
        QCOMPARE(frame->path().depth(), 1);
        emit table->cellDoubleClicked(rowOf(table, QStringLiteral("石家庄市")), 0);
        waitIdle();
        QCOMPARE(plain(w<QLabel>("LabelPath")), QStringLiteral("全国 > 河北省 > 石家庄市"));
        QCOMPARE(widgetRows(table), stats::overview(shared.PubDB->handle(), frame->path()).textRows());
        // The total row and "（其他）" lead nowhere.
        const int depth = frame->path().depth();
        emit table->cellDoubleClicked(rowOf(table, QStringLiteral("合计")), 0);
        emit table->cellDoubleClicked(rowOf(table, QStringLiteral("（其他）")), 0);
        waitIdle();
        // Both signals are emitted before the wait, and the depth must still be the 2 reached by
        // the two descents.
        QCOMPARE(frame->path().depth(), depth);

        // The path's first link goes back to the top.
        QVERIFY(w<QLabel>("LabelPath")->text().contains(QStringLiteral("href=\"0\"")));
        // The link's target is the text found in the href above. Emitting the signal spares the
        // test from hitting the link's position with the mouse.
        emit w<QLabel>("LabelPath")->linkActivated(QStringLiteral("0"));
        waitIdle();
        QCOMPARE(plain(w<QLabel>("LabelPath")), QStringLiteral("全国"));
        // Going back has to rebuild the same rows as on entering, not leave any of the city's.
        QCOMPARE(widgetRows(table), national);
    }

    void officeCannotGoAboveItsRegion()
    {
        enterAs(QStringLiteral("shi"), QStringLiteral("河北省"), QStringLiteral("石家庄市"), {});
        QCOMPARE(plain(w<QLabel>("LabelPath")), QStringLiteral("全国 > 河北省 > 石家庄市"));
        QVERIFY(!w<QLabel>("LabelPath")->text().contains(QStringLiteral("href")));
        // No link is drawn for this office, yet the signal is sent all the same: the handler
        // itself must refuse to leave the region, not just the label.
        emit w<QLabel>("LabelPath")->linkActivated(QStringLiteral("0"));
        waitIdle();
        QCOMPARE(frame->path().depth(), 2);
        QCOMPARE(frame->officeText(), QStringLiteral("河北省石家庄市"));
    }

    void breakdownAndChartsFollowTheRow()
    {
        enterAs(QStringLiteral("sheng"), QStringLiteral("河北省"), {}, {});
        auto *table = w<QTableWidget>("TableOverview");
        const int row = rowOf(table, QStringLiteral("石家庄市"));
        // The row is used for item() and as a bar index below, so a missing city must stop the
        // test here.
        QVERIFY(row >= 0);
        // The venues' column of the row: the pie and the bars follow the kind of the cell.
        const int venues = kindColumn(1) + 1;
        // The first column holds the region's name, hence the one added to kindColumn. Setting the
        // current cell moves both the row and the kind that the charts follow.
        table->setCurrentCell(row, venues);
        waitIdle();

        // The clergy by sex under that city add up to the row's clergy.
        w<QComboBox>("cbBreakdown")->setCurrentIndex(0);
        waitIdle();
        auto *breakdown = w<QTableWidget>("TableBreakdown");
        QCOMPARE(breakdown->item(breakdown->rowCount() - 1, 0)->text(), QStringLiteral("合计"));
        // The generator leaves the sex empty for about one in eight of the clergy. The sums agree
        // only if those are counted in some category as well.
        QCOMPARE(breakdown->item(breakdown->rowCount() - 1, 1)->text(), table->item(row, kindColumn(0) + 1)->text());
        // The venue breakdown too, and its chart has one bar per category.
        w<QComboBox>("cbBreakdown")->setCurrentIndex(6);
        waitIdle();
        QCOMPARE(breakdown->item(breakdown->rowCount() - 1, 1)->text(), table->item(row, venues)->text());
        // The charts come from the chart module of the build (modules/corvessa-charts.so).
        for (const char *name : {"ChartBreakdown", "ChartRegions", "ChartReligions"})
            QVERIFY2(w<QChartView>(name), name);
        // With no series, value(0) gives null and the cast keeps it null, so the check below stops
        // the test before the series is used.
        auto *bars = qobject_cast<QBarSeries *>(w<QChartView>("ChartBreakdown")->chart()->series().value(0));
        QVERIFY(bars);
        // The last row is the total and gets no bar: a breakdown of four categories has five rows
        // and four bars.
        QCOMPARE(bars->barSets().at(0)->count(), breakdown->rowCount() - 1);

        auto *regions = qobject_cast<QBarSeries *>(w<QChartView>("ChartRegions")->chart()->series().value(0));
        QVERIFY(regions);
        QBarSet *set = regions->barSets().at(0);
        // Here too the total row is left out. As it stands last, a bar's index equals its table
        // row, which the next two checks rely on.
        QCOMPARE(set->count(), table->rowCount() - 1);
        QCOMPARE(set->selectedBars(), QList<int>{row});
        // Bar values are doubles; QString::number writes a whole one without decimals, 12.0 as
        // "12", so it compares with the cell's text.
        QCOMPARE(QString::number(set->at(row)), table->item(row, venues)->text());
        auto *pie = qobject_cast<QPieSeries *>(w<QChartView>("ChartReligions")->chart()->series().value(0));
        QVERIFY(pie);
        // Some generated records have an empty religion or one outside the list. Their slices must
        // be there too for the sum to reach the cell's count.
        QCOMPARE(QString::number(pie->sum()), table->item(row, venues)->text());
    }

    void checksListAndOpenTheRecord()
    {
        enterAs(QStringLiteral("quanguo"), {}, {}, {});
        w<QTabWidget>("TabStat")->setCurrentIndex(1);
        waitIdle();
        auto *lists = w<QListWidget>("ListChecks");
        QCOMPARE(lists->count(), int(CheckCount));
        // The expected lists are taken as of the real current date, not the fixture's fixed
        // today(). Their order is that of the check constants, which therefore serve as list rows
        // and as indexes here.
        const QList<CheckList> checks = stats::dataChecks(shared.PubDB->handle(), QDate::currentDate());
        for (int i = 0; i < CheckCount; ++i)
            QCOMPARE(lists->item(i)->text(), QStringLiteral("%1（%2）").arg(checks[i].title).arg(checks[i].rows.size()));
        // The generated ID numbers carry correct check characters, so just the planted record may
        // turn up.
        QCOMPARE(checks[BadCitizenId].rows.size(), 1);
        // The table is read right after this without waitIdle, so selecting a check has to fill it
        // at once.
        lists->setCurrentRow(BadCitizenId);
        auto *table = w<QTableView>("TableCheck");
        QCOMPARE(table->model()->rowCount(), 1);
        QCOMPARE(viewRows(table), checks[BadCitizenId].textRows());
        // Forgets earlier calls, so that the comparison below proves one double-click opens
        // exactly one record.
        opened.clear();
        emit table->doubleClicked(table->model()->index(0, 0));
        QCOMPARE(opened, (QList<std::pair<QString, qint64>>{{QStringLiteral("zjry"), checks[BadCitizenId].rows[0].id}}));
    }

    void csvExportCarriesItsMark()
    {
        enterAs(QStringLiteral("quanguo"), {}, {}, {});
        const QString path = out.filePath(QStringLiteral("overview.csv"));
        // The answer has to be ready before the click, because the export asks for the file name
        // while the click is being handled. The file is read straight afterwards, so it must be
        // complete when click() returns.
        prompts->answerFileName(path);
        w<QPushButton>("BtnExportCsv")->click();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // The three bytes of the mark are cut off before parsing; the rest must equal the table,
        // header included.
        QCOMPARE(parseCsv(QString::fromUtf8(bytes.mid(3))), widgetRows(w<QTableWidget>("TableOverview")));
        // A check list exports the same way, its id as text.
        w<QTabWidget>("TabStat")->setCurrentIndex(1);
        waitIdle();
        w<QListWidget>("ListChecks")->setCurrentRow(BadCitizenId);
        prompts->answerFileName(out.filePath(QStringLiteral("check.csv")));
        w<QPushButton>("BtnExportCsv")->click();
        QFile check(out.filePath(QStringLiteral("check.csv")));
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(parseCsv(QString::fromUtf8(check.readAll().mid(3))), viewRows(w<QTableView>("TableCheck")));
    }

    void libreOfficeReadsTheWorkbook()
    {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            QSKIP("LibreOffice Calc is not installed (Debian package libreoffice-calc-nogui); peer test skipped");
        enterAs(QStringLiteral("sheng"), QStringLiteral("河北省"), {}, {});
        const QString path = out.filePath(QStringLiteral("hebei.xls"));
        prompts->answerFileName(path);
        w<QPushButton>("BtnExportXls")->click();
        // A profile of its own keeps the conversion apart from the user's settings and from a
        // LibreOffice already running, which would otherwise take over the request.
        QTemporaryDir profile;
        QProcess p;
        p.setWorkingDirectory(out.path());
        // The filter options ask for commas, double quotes and UTF-8, which is what parseCsv is
        // given below. The result takes the workbook's base name, hence hebei.csv in the output
        // directory.
        p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + profile.path(), QStringLiteral("--headless"),
                          QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                          QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"), QStringLiteral("--outdir"),
                          out.path(), path});
        QVERIFY(p.waitForFinished(240000) && p.exitCode() == 0);
        QFile csv(out.filePath(QStringLiteral("hebei.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(parseCsv(QString::fromUtf8(csv.readAll())), widgetRows(w<QTableWidget>("TableOverview")));
    }

    void pdfHasItsPagesAndTexts()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed (Debian package poppler-utils); PDF test skipped");
        // A report longer than a page: the heading and the page number on every page, every row once.
        StatReport report{QStringLiteral("数据检查 必填项目为空"), QStringLiteral("河北省"), QDate(2024, 6, 1), {}};
        report.rows << QStringList{QStringLiteral("类别"), QStringLiteral("名称")};
        // Enough rows to need at least three pages. The characters around the padded number keep
        // one name from being found inside another when they are counted.
        for (int i = 1; i <= 150; ++i)
            report.rows << QStringList{QStringLiteral("活动场所"), QStringLiteral("寺%1号").arg(i, 4, 10, QLatin1Char('0'))};
        const QString path = out.filePath(QStringLiteral("report.pdf"));
        report.savePdf(path);
        const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {path}));
        QVERIFY(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"))));
        // If pdfinfo gave nothing, the match is empty and toInt returns 0, which the next check
        // rejects.
        const int pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
        QVERIFY2(pages >= 3, qPrintable(info));
        QString all;
        for (int page = 1; page <= pages; ++page) {
            // The same number as first and last page extracts that page alone, so a heading
            // missing from one page cannot be hidden by another's.
            const QString text = pdfText(run(pdftotext, {QStringLiteral("-f"), QString::number(page),
                                                                   QStringLiteral("-l"), QString::number(page), path,
                                                                   QStringLiteral("-")}));
            QVERIFY2(text.contains(kc(report.title)), qPrintable(text));
            QVERIFY(text.contains(kc(QStringLiteral("填报单位：河北省"))));
            QVERIFY(text.contains(kc(QStringLiteral("日期：2024-06-01"))));
            QVERIFY2(text.contains(kc(QStringLiteral("第 %1 页 共 %2 页").arg(page).arg(pages))), qPrintable(text));
            all += text;
        }
        // Counted over the joined pages: 0 would mean a row lost at a page break, 2 a row drawn
        // again on the next page.
        for (int i = 1; i <= 150; ++i)
            QCOMPARE(all.count(kc(QStringLiteral("寺%1号").arg(i, 4, 10, QLatin1Char('0')))), 1);

        // The screen's own button writes the current table with the office's region.
        enterAs(QStringLiteral("sheng"), QStringLiteral("河北省"), {}, {});
        const QString screenPdf = out.filePath(QStringLiteral("screen.pdf"));
        prompts->answerFileName(screenPdf);
        w<QPushButton>("BtnPdf")->click();
        // No page range this time, so the texts are looked for in the whole document. The page
        // total is not known here, so the last check looks for the page number alone.
        const QString text = pdfText(run(pdftotext, {screenPdf, QStringLiteral("-")}));
        QVERIFY2(text.contains(kc(QStringLiteral("全国 > 河北省 统计"))), qPrintable(text));
        QVERIFY(text.contains(kc(QStringLiteral("填报单位：河北省"))));
        QVERIFY(text.contains(kc(QStringLiteral("石家庄市"))));
        QVERIFY(text.contains(kc(QStringLiteral("第 1 页"))));
    }
};

// Provides main with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestStatScreen)
#include "test_stat_screen.moc"
