// The settings record and files/config.ini: defaults, capacities in code-page-936 bytes, repair values, the keys
// written, and the INI rules (case-insensitive names, other lines kept, GBK on disk).
#include "OrdinaryUser.h"
#include "ScriptedPrompts.h"
#include "TestProgramDir.h"

#include "db/TPubDB.h"
#include "platform/AppError.h"
#include "platform/Codec.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "settings/MacAddress.h"
#include "settings/TRSettings.h"

#include <QtTest>

class TestSettingsStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProgramDir> m_dir;
    std::unique_ptr<TPubDB> m_db;

    QString configText() const { return codec::fromGbk(m_dir->configBytes()); }

private slots:
    // Qt Test calls this before each test function and each data row, so no row sees the
    // config.ini or PageSize of another.
    void init()
    {
        m_dir = std::make_unique<TestProgramDir>();
        m_db = std::make_unique<TPubDB>();
    }
    void cleanup()
    {
        m_db.reset();
        m_dir.reset();
    }

    void loadWithoutAFile()
    {
        TRSettings s;
        // 7 is neither the default nor a value from a file, so the 30 found below must have been
        // set by the load.
        m_db->PageSize = 7;
        s.LoadSettings(*m_db);
        QCOMPARE(s.sheng, QString());
        QCOMPARE(s.usertype, QString());
        QCOMPARE(s.level(), QStringLiteral("xian"));
        QCOMPARE(m_db->PageSize, 30);
        QCOMPARE(s.UniqueID, getMacAddress());
        // The load creates the file holding only the machine identifier.
        QCOMPARE(configText(), QStringLiteral("[client]\r\nUniqueID=%1\r\n").arg(s.UniqueID));
    }

    // Text that is no number, zero and negative numbers fall back to the default 30; blanks around
    // a number are dropped, so " 12 " gives 12.
    void pageSize_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("pageSize");
        QTest::newRow("number") << QByteArray("50") << 50;
        QTest::newRow("not a number") << QByteArray("abc") << 30;
        QTest::newRow("zero") << QByteArray("0") << 30;
        QTest::newRow("negative") << QByteArray("-5") << 30;
        QTest::newRow("blanks around") << QByteArray(" 12 ") << 12;
    }
    void pageSize()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, pageSize);
        m_dir->writeConfig("[Client]\r\nPageSize=" + value + "\r\n");
        TRSettings s;
        s.LoadSettings(*m_db);
        QCOMPARE(m_db->PageSize, pageSize);
    }

    void valuesAreCutToWholeCharacters()
    {
        // 20 Chinese characters are 40 bytes; sheng holds 30. A 31-byte cut would split a character.
        const QString forty = QString(20, QChar(0x7701));
        // One single-byte letter in front shifts each character to an odd offset: 41 bytes in all.
        const QString odd = QStringLiteral("a") + QString(20, QChar(0x7701));
        m_dir->writeConfig(codec::toGbk("[xzqh]\r\nsheng=" + forty + "\r\nshi=" + odd + "\r\nUSERTYPE=quanguo\r\n"));
        TRSettings s;
        s.LoadSettings(*m_db);
        QCOMPARE(s.sheng, QString(15, QChar(0x7701)));
        // 1 + 14 * 2 = 29 bytes; a fifteenth character would end at 31, past the 30, so the cut
        // falls one byte short of the capacity.
        QCOMPARE(s.shi, QStringLiteral("a") + QString(14, QChar(0x7701)));
        QCOMPARE(codec::gbkLength(s.shi), 29);
        QCOMPARE(s.usertype, QStringLiteral("quanguo"));
    }

    void saveWritesEveryKeyInGbkAndKeepsOtherLines()
    {
        // Section and key are spelt in another case than elsewhere in these tests, to show that
        // the save changes the existing Sheng line and keeps its spelling.
        m_dir->writeConfig(codec::toGbk("; 本单位的设置\r\n[XZQH]\r\nSheng=旧省\r\nother=留着\r\n"));
        TRSettings s;
        s.LoadSettings(*m_db);
        // Emptied so that the lines checked below show an empty value still written as a bare
        // "ID=".
        s.ID.clear();
        s.Name.clear();
        s.sheng = QStringLiteral("广东省");
        s.shi.clear();
        s.xian.clear();
        s.usertype = QStringLiteral("sheng");
        m_db->PageSize = 40;
        s.SaveSettings(*m_db);

        const QByteArray bytes = m_dir->configBytes();
        QVERIFY(bytes.contains(codec::toGbk(QStringLiteral("Sheng=广东省"))));
        QVERIFY(!bytes.contains(QStringLiteral("广东省").toUtf8()));
        const QStringList lines = configText().split(QStringLiteral("\r\n"));
        // Whole lines are compared: the comment and the unknown key other must come through the
        // save unchanged beside the keys written.
        for (const char *line : {"; 本单位的设置", "other=留着", "ID=", "Name=", "pagesize=40", "shi=", "xian=",
                                 "usertype=sheng"})
            QVERIFY2(lines.contains(QString::fromUtf8(line)), line);
        QVERIFY(lines.contains("UniqueID=" + getMacAddress()));
        // Lines starting with "[" are the section headers: the existing [XZQH] and one [client]. A
        // third would mean that a section was added again under another spelling.
        QCOMPARE(lines.filter(QRegularExpression("^\\[", QRegularExpression::CaseInsensitiveOption)).size(), 2);

        TRSettings again;
        again.LoadSettings(*m_db);
        QCOMPARE(again.sheng, QStringLiteral("广东省"));
        QCOMPARE(again.usertype, QStringLiteral("sheng"));
        QCOMPARE(m_db->PageSize, 40);
    }

    // A save that renames a new file over config.ini would turn the link into a plain file and
    // leave the shared one old, so both the link and the target's content are checked.
    void aLinkedFileStaysLinked()
    {
        QTemporaryDir shared;
        const QString real = shared.filePath(QStringLiteral("config.ini"));
        QFile f(real);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[xzqh]\r\nusertype=shi\r\n");
        f.close();
        // QFile::link does not replace an existing name, so this relies on the fresh program
        // folder holding no config.ini.
        QVERIFY(QFile::link(real, m_dir->file("config.ini")));
        TRSettings s;
        s.LoadSettings(*m_db);
        QCOMPARE(s.usertype, QStringLiteral("shi"));
        s.usertype = QStringLiteral("sheng");
        s.SaveSettings(*m_db);
        QVERIFY(QFileInfo(m_dir->file("config.ini")).isSymLink());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("usertype=sheng"));
    }

    void failedWriteRaisesAndKeepsTheFile()
    {
        CORVESSA_AS_ORDINARY_USER();
        m_dir->writeConfig("[client]\r\nName=x\r\n");
        // Only the folder is closed; config.ini itself keeps its own permissions. The save must
        // raise and leave the old bytes whole.
        QFile::setPermissions(m_dir->filesPath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        TRSettings s;
        QVERIFY_THROWS_EXCEPTION(AppError, s.SaveSettings(*m_db));
        QCOMPARE(m_dir->configBytes(), QByteArray("[client]\r\nName=x\r\n"));
    }

    void missingFilesFolderRaisesAtTheFirstWrite()
    {
        // Nothing here creates gone/, so the save itself has to meet the missing folder, and it
        // must raise rather than make it.
        paths::setFilesDir(m_dir->path() + QStringLiteral("gone/"));
        TRSettings s;
        try {
            s.SaveSettings(*m_db);
            QFAIL("saving into a missing folder must fail");
        } catch (const AppError &e) {
            QVERIFY(e.text().contains(QStringLiteral("config.ini")));
        }
        QVERIFY(!QFileInfo::exists(m_dir->path() + QStringLiteral("gone")));
        paths::setFilesDir(QString());
    }

    void unreadableFileTakesRepairValues()
    {
        CORVESSA_AS_ORDINARY_USER();
        m_dir->writeConfig("[client]\r\nName=x\r\n[xzqh]\r\nsheng=a\r\nusertype=sheng\r\npagesize=12\r\n");
        // Write without read: storing repair values over the file would be permitted, so the
        // unchanged bytes at the end show that the load itself held back.
        QFile::setPermissions(m_dir->file("config.ini"), QFileDevice::WriteOwner);
        TRSettings s;
        m_db->PageSize = 7;
        // Every key takes its repair value, and the failure is still reported.
        try {
            s.LoadSettings(*m_db);
            QFAIL("an unreadable config.ini must be reported");
        } catch (const AppError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("config.ini")) && e.text().contains(QStringLiteral("修复值")),
                     qPrintable(e.text()));
        }
        // The repair value "-" marks a text that could not be read, unlike the empty string sheng
        // takes when there is no file; usertype gets a working level instead.
        QCOMPARE(s.Name, QStringLiteral("-"));
        QCOMPARE(s.ID, QStringLiteral("-"));
        QCOMPARE(s.sheng, QStringLiteral("-"));
        QCOMPARE(s.shi, QStringLiteral("-"));
        QCOMPARE(s.xian, QStringLiteral("-"));
        QCOMPARE(s.usertype, QStringLiteral("xian"));
        QCOMPARE(m_db->PageSize, 30);
        QCOMPARE(s.UniqueID, getMacAddress());
        // The file the program could not read is left for the operator to mend, not replaced by repair values.
        QFile::setPermissions(m_dir->file("config.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(m_dir->configBytes(),
                 QByteArray("[client]\r\nName=x\r\n[xzqh]\r\nsheng=a\r\nusertype=sheng\r\npagesize=12\r\n"));
    }

    void readOnlyFolderLoadsEveryKey()
    {
        CORVESSA_AS_ORDINARY_USER();
        m_dir->writeConfig("[client]\r\nName=x\r\n[xzqh]\r\nusertype=shi\r\n");
        QFile::setPermissions(m_dir->filesPath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        TRSettings s;
        // The machine identifier cannot be written back; the keys read are all there, and the failure is raised.
        QVERIFY_THROWS_EXCEPTION(AppError, s.LoadSettings(*m_db));
        // The values were stored in s before the exception left LoadSettings, so a caller that
        // catches it can go on with them.
        QCOMPARE(s.Name, QStringLiteral("x"));
        QCOMPARE(s.usertype, QStringLiteral("shi"));
        QCOMPARE(m_db->PageSize, 30);
    }

    // A start writes the machine identifier; a file that holds it already is left as it is, so a folder the
    // program may only read raises nothing.
    void identifierHeldAlreadyIsNotWrittenAgain()
    {
        CORVESSA_AS_ORDINARY_USER();
        // The key is in lower case and one line ends in a bare LF: a lookup by exact case would
        // write the key again, and a rewrite could even out the line ends.
        const QByteArray held = "[client]\r\nuniqueid=" + getMacAddress().toLatin1() + "\r\n[xzqh]\nusertype=shi\r\n";
        m_dir->writeConfig(held);
        QFile::setPermissions(m_dir->filesPath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        TRSettings s;
        s.LoadSettings(*m_db);
        QCOMPARE(s.usertype, QStringLiteral("shi"));
        QCOMPARE(m_dir->configBytes(), held);
    }

    // Names match in any case and blanks around a value go. The first "=" ends the key, so ID=a=b
    // gives a=b. The first match wins, and a section that appears again is searched too, which
    // gives 4 in the last row.
    void iniLookup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "[client]\nID=12" << "12";
        QTest::newRow("case of names") << "[CLIENT]\nid = 12 " << "12";
        QTest::newRow("value keeps =") << "[client]\nID=a=b" << "a=b";
        QTest::newRow("other section") << "[xzqh]\nID=12" << QString();
        QTest::newRow("first of two") << "[client]\nID=1\nID=2" << "1";
        QTest::newRow("comment") << "[client]\n;ID=1" << QString();
        QTest::newRow("section again") << "[client]\n[other]\nID=3\n[client]\nID=4" << "4";
    }
    void iniLookup()
    {
        QFETCH(QString, text);
        QFETCH(QString, value);
        QCOMPARE(IniFile::lookup(text.split('\n'), QStringLiteral("client"), QStringLiteral("ID")), value);
    }

    // Six pairs of hex digits make an address, shown in capitals with dashes; all zeros, eight
    // pairs or a letter such as z give an empty string.
    void macAddressForm_data()
    {
        QTest::addColumn<QString>("kernel");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ethernet") << "52:54:00:ab:cd:0f" << "52-54-00-AB-CD-0F";
        QTest::newRow("all zero") << "00:00:00:00:00:00" << QString();
        QTest::newRow("infiniband length") << "80:00:02:08:fe:80:00:00" << QString();
        QTest::newRow("garbage") << "zz:00:00:00:00:01" << QString();
    }
    void macAddressForm()
    {
        QFETCH(QString, kernel);
        QFETCH(QString, shown);
        QCOMPARE(mac::formatAddress(kernel), shown);
    }

    void adaptersPreferPhysicalAndSkipLoopback()
    {
        QTemporaryDir net;
        // Builds an entry as Linux shows it under /sys/class/net: a folder with an address file,
        // and a device entry only for real hardware.
        const auto adapter = [&](const QString &name, const QByteArray &address, bool physical) {
            QDir(net.path()).mkpath(name);
            QFile f(net.path() + '/' + name + "/address");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(address + "\n");
            if (physical)
                QDir(net.path()).mkpath(name + "/device");
        };
        adapter("lo", "00:00:00:00:00:00", false);
        adapter("br0", "02:00:00:00:00:01", false);
        adapter("enp3s0", "52:54:00:00:00:02", true);
        const QStringList list = mac::adapters(net.path());
        QCOMPARE(list.size(), 2);
        // enp3s0 was made last and sorts after br0, so neither creation order nor name order would
        // put it first.
        QVERIFY(list.first().endsWith("enp3s0"));
    }

    // Sizes are GBK bytes: "ab中" is 1 + 1 + 2 = 4, so a limit of 3 leaves ab. The character
    // U+20000 takes four bytes, and with the a before it would end at 5, past the limit of 4.
    void codecCuts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("cut");
        QTest::newRow("fits") << "ab中" << 4 << "ab中";
        QTest::newRow("half a character") << "ab中" << 3 << "ab";
        QTest::newRow("outside GBK is four bytes") << QString::fromUcs4(U"a\U00020000b") << 4 << "a";
        QTest::newRow("zero") << "abc" << 0 << "";
    }
    void codecCuts()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QFETCH(QString, cut);
        QCOMPARE(codec::cutToBytes(text, bytes), cut);
        // Characters outside GBK survive the file round trip.
        QCOMPARE(codec::fromGbk(codec::toGbk(text)), text);
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "test_settings_store.moc"
