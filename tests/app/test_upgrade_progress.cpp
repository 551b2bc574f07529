// The progress dialog of a database upgrade: a file of the first release (tests/data/first-release.mdb) opened while
// the window listens shows the dialog once the upgrade has run past the threshold, up to the last statement; a
// quick upgrade shows none; once the window stops listening, an upgrade tells nobody.
#include "TestProgramDir.h"

#include "app/UpgradeProgress.h"
#include "db/Migrations.h"
#include "db/TPubDB.h"

#include <QApplication>
#include <QProgressDialog>
#include <QtTest>

class TestUpgradeProgress : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramDir> m_dir;

    QString firstReleaseFile()
    {
        const QString path = m_dir->file(QStringLiteral("data.mdb"));
        QFile::remove(path);
        QFile::copy(qEnvironmentVariable("CORVESSA_SOURCE_DIR") + QStringLiteral("/tests/data/first-release.mdb"), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

private slots:
    void init() { m_dir = std::make_unique<TestProgramDir>(); }
    void cleanup() { m_dir.reset(); }

    void aLongUpgradeShowsItsProgress()
    {
        QString label;
        UpgradeProgress progress(nullptr, 0);
        TPubDB db(firstReleaseFile());
        QVERIFY(progress.wasShown());
        QVERIFY(progress.lastMaximum() > 0);
        QCOMPARE(progress.lastValue(), progress.lastMaximum());
        const auto dialogs = QApplication::topLevelWidgets();
        for (QWidget *w : dialogs)
            if (auto *d = qobject_cast<QProgressDialog *>(w); d && d->objectName() == QLatin1String("UpgradeProgress"))
                label = d->labelText();
        QCOMPARE(label, UpgradeProgress::labelText());
        QCOMPARE(migrations::versionOf(db.handle()), migrations::latestVersion());
    }

    void aQuickUpgradeShowsNothing()
    {
        UpgradeProgress progress(nullptr, 3600 * 1000);
        TPubDB db(firstReleaseFile());
        QVERIFY(!progress.wasShown());
        QCOMPARE(migrations::versionOf(db.handle()), migrations::latestVersion());
    }

    void nobodyListensAfterwards()
    {
        {
            UpgradeProgress progress(nullptr, 0);
        }
        // A hook left behind would call the destroyed object.
        TPubDB db(firstReleaseFile());
        QCOMPARE(migrations::versionOf(db.handle()), migrations::latestVersion());
    }
};

QTEST_MAIN(TestUpgradeProgress)
#include "test_upgrade_progress.moc"
