// A C library opened when first needed: its functions found, also those of a library it depends on, and a
// missing library or function reported in the loader's words rather than a null pointer called later.
#include "platform/SharedLibrary.h"

#include <QtTest>

#include <cstring>

using Strlen = size_t (*)(const char *);

class TestSharedLibrary : public QObject
{
    Q_OBJECT

private slots:
    void resolve_data()
    {
        QTest::addColumn<QByteArray>("soname");
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QString>("error"); // a part of the reason; empty when the function is found
        QTest::newRow("found") << QByteArray("libc.so.6") << QByteArray("strlen") << QString();
        // libm depends on libc: a table over one library reaches the functions of what it brings.
        QTest::newRow("in a dependency") << QByteArray("libm.so.6") << QByteArray("strlen") << QString();
        QTest::newRow("no such library") << QByteArray("libcorvessa-absent.so.9") << QByteArray("strlen")
                                         << QStringLiteral("libcorvessa-absent.so.9");
        QTest::newRow("no such function") << QByteArray("libc.so.6") << QByteArray("corvessa_absent_function")
                                          << QStringLiteral("corvessa_absent_function");
    }
    void resolve()
    {
        QFETCH(QByteArray, soname);
        QFETCH(QByteArray, function);
        QFETCH(QString, error);
        SharedLibrary library(soname.constData());
        Strlen found = nullptr;
        library.resolve(found, function.constData());
        if (error.isEmpty()) {
            QVERIFY2(library.error().isEmpty(), qPrintable(library.error()));
            QVERIFY(found);
            QCOMPARE(found("corvessa"), size_t(8));
        } else {
            QVERIFY(!found);
            QVERIFY2(library.error().contains(error), qPrintable(library.error()));
        }
    }

    // The first failure is the one reported: a later function found does not clear it.
    void firstFailureKept()
    {
        SharedLibrary library("libc.so.6");
        Strlen missing = nullptr, found = nullptr;
        library.resolve(missing, "corvessa_absent_function");
        library.resolve(found, "strlen");
        QVERIFY(found);
        QVERIFY2(library.error().contains("corvessa_absent_function"), qPrintable(library.error()));
    }
};

QTEST_GUILESS_MAIN(TestSharedLibrary)
#include "test_shared_library.moc"
