// The statistics screen when its chart module cannot be loaded (a damaged or partial install): the tables work as
// ever, and each chart tab says which module is missing instead of the window failing. A program of its own: the
// module is loaded once per process.
#include "ScriptedPrompts.h"
#include "StatFixture.h"

#include "platform/Codec.h"
#include "platform/Paths.h"
#include "screens/TFrameStat.h"
#include "settings/TRSettings.h"

#include <QLabel>
#include <QTableWidget>
#include <QtTest>

class TestStatScreenWithoutCharts : public QObject
{
    Q_OBJECT

private slots:
    void tablesStayAndTabsSayWhy()
    {
        StatFixture f;
        f.generate();
        QTemporaryDir noModules;
        paths::setModulesDir(noModules.path());
        f.dir->writeConfig(codec::toGbk(QStringLiteral("[client]\r\nID=0101\r\nName=测试办\r\n[xzqh]\r\nusertype=quanguo\r\n")));
        ScriptedPrompts prompts;
        AppShared shared;
        shared.PubDB = std::move(f.db);
        shared.Settings = std::make_unique<TRSettings>();
        shared.NameList = std::make_unique<QStringList>();
        TFrameStat frame(shared, nullptr);
        frame.resize(1000, 660);
        frame.show();
        frame.FrameEnter();
        QTRY_VERIFY_WITH_TIMEOUT(!frame.busy(), 20000);

        QVERIFY(frame.findChild<QTableWidget *>(QStringLiteral("TableOverview"))->rowCount() > 1);
        QVERIFY(frame.findChild<QTableWidget *>(QStringLiteral("TableBreakdown"))->rowCount() > 0);
        for (const char *name : {"ChartRegions", "ChartReligions", "ChartBreakdown"}) {
            auto *label = frame.findChild<QLabel *>(QString::fromLatin1(name));
            QVERIFY2(label, name);
            QVERIFY2(label->text().startsWith(QStringLiteral("无法载入统计图模块 ")), qPrintable(label->text()));
            QVERIFY2(label->text().contains(QStringLiteral("corvessa-charts.so")), qPrintable(label->text()));
        }
    }
};

QTEST_MAIN(TestStatScreenWithoutCharts)
#include "test_stat_screen_without_charts.moc"
