// The window program starts without the libraries that only some commands and screens need: they are loaded
// when first used, so that the first paint does not wait for them. The dynamic loader's own list of what the
// executable brings in at start (LD_TRACE_LOADED_OBJECTS, as ldd prints it) must name none of them.
#include <QProcess>
#include <QtTest>

class TestStartLibraries : public QObject
{
    Q_OBJECT

private:
    QString m_loaded;

private slots:
    void initTestCase()
    {
        const QString program = qEnvironmentVariable("CORVESSA_PROGRAM_DIR") + QStringLiteral("/corvessa");
        QVERIFY2(QFile::exists(program), qPrintable(program + " is missing (run through ctest)"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.start(program, {});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        m_loaded = QString::fromLocal8Bit(p.readAllStandardOutput());
        // The list is real: it names what the window cannot start without.
        QVERIFY2(m_loaded.contains("libQt6Widgets.so"), qPrintable(m_loaded));
        QVERIFY2(m_loaded.contains("libsqlite3.so"), qPrintable(m_loaded));
    }

    void notLoadedAtStart_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("office server") << "libpq.so";
        QTest::newRow(".xls") << "libgsf-1.so";
        QTest::newRow(".xlsx written") << "libxlsxwriter.so";
        QTest::newRow(".xlsx read") << "libzip.so";
        QTest::newRow("statistics charts") << "libQt6Charts.so";
    }
    void notLoadedAtStart()
    {
        QFETCH(QString, library);
        QVERIFY2(!m_loaded.contains(library), qPrintable(m_loaded));
    }
};

QTEST_GUILESS_MAIN(TestStartLibraries)
#include "test_start_libraries.moc"
