#pragma once
// The base of an exchange test whose every case runs on both engines, the embedded database file and an office
// server: one server for the whole class, a fresh fixture for each case on the engine of the global data row.
#include "ExchangeFixture.h"
#include "PgServer.h"
#include "PgTestDatabase.h"

#include <QObject>
#include <QtTest>

#include <memory>

class BothEnginesTest : public QObject
{
    Q_OBJECT

protected:
    std::unique_ptr<PgServer> m_server;
    std::unique_ptr<ExchangeFixture> f;

private slots:
    void initTestCase_data() { pgtest::addEngines(); }
    void initTestCase()
    {
        m_server = std::make_unique<PgServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
    }
    void cleanupTestCase() { m_server.reset(); }
    void init() { f = std::make_unique<ExchangeFixture>(pgtest::engineOfRow(*m_server)); }
    void cleanup() { f.reset(); }
};
