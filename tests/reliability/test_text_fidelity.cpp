// Every value makes the whole journey — entered on a record screen or through the statement builder, stored,
// exported by one office and imported by another — and arrives with the same meaning. Where a format cannot carry
// a value (a "||" in a data file, a "</td>" in an HTML page, blanks around a workbook cell), the value fares exactly
// as the format's reader makes it fare, and the rows and tables around it are untouched.
#include "TableRecords.h"
#include "RecordScreenFixture.h"
#include "WidgetInput.h"

#include "db/AppShared.h"
#include "db/RecordTables.h"
#include "db/TPubDB.h"
#include "exchange/Commands.h"
#include "exchange/ExchangeProgress.h"
#include "platform/AppError.h"
#include "platform/Codec.h"
#include "platform/Paths.h"

#include <QtTest>

#include <memory>

namespace {

// What becomes of the row that carries the value under test.
enum class Fate {
    Stored,     // imported; the value as expected, every other value unchanged
    Rejected,   // its insert is refused; every other row and table imported
    EndsBlock,  // its table's block ends inside it: it and the rows after it are not imported, later tables are
    EndsImport  // the import stops at it with an error: the rows before it stay, nothing after it is imported
};

class QuietProgress : public ExchangeProgress
{
};

// An office: a program folder of its own with a fresh database.
struct Office
{
    TestProgramDir dir;
    AppShared shared;

    Office() { shared.PubDB = std::make_unique<TPubDB>(dir.file(QStringLiteral("data.mdb"))); }
    TPubDB &db() { return *shared.PubDB; }
};

QString fileNameFor(const QString &format)
{
    return QStringLiteral("exchange.") + format;
}

// Valid values of record i of a table, in column order without id; the key differs from record to record.
QStringList recordValues(const TableDef &t, int i)
{
    QStringList v;
    for (const ColumnDef &c : t.columns) {
        if (c.name == QLatin1String("jiaobie"))
            v << QStringLiteral("佛教");
        else if (c.name == QLatin1String("paibie"))
            v << (t.sectVisible ? QStringLiteral("汉传佛教") : QString());
        else if (c.name == QLatin1String("sheng"))
            v << QStringLiteral("北京市");
        else if (c.name == QLatin1String("shi"))
            v << QStringLiteral("市辖区");
        else if (c.name == QLatin1String("xian"))
            v << QStringLiteral("东城区");
        else if (c.name == QLatin1String("sfzhm"))
            v << QStringLiteral("11010119800101%1").arg(i, 4, 10, QLatin1Char('0'));
        else if (c.name == t.keyColumn)
            v << QStringLiteral("记录%1").arg(i);
        else if (c.isDate())
            v << QStringLiteral("2003-04-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        else if (!c.choices.isEmpty())
            v << c.choices.first();
        else
            v << QStringLiteral("%1第%2条").arg(c.caption.isEmpty() ? c.name : c.caption.left(4)).arg(i);
    }
    return v;
}

// A new record through the statement builder, as a screen saves it: every value tagged "string" (trimmed).
qint64 insertRecord(TPubDB &db, const TableDef &t, const QStringList &values)
{
    db.InsertInit(t.name);
    for (size_t c = 0; c < t.columns.size(); ++c)
        db.InsertAdd(t.columns[c].name, values.at(int(c)), QStringLiteral("string"));
    db.InsertEnd();
    if (!db.ExecSql())
        return -1;
    auto id = db.openCursor(QStringLiteral("select max(id) from ") + t.name);
    return id->next() ? id->value(0).toLongLong() : -1;
}

// A saved change through the statement builder: the value untrimmed.
bool updateValue(TPubDB &db, const TableDef &t, qint64 id, const QString &column, const QString &value)
{
    db.UpdateInit(t.name);
    db.UpdateAdd(column, value, QStringLiteral("string"));
    db.UpdateWhere(QStringLiteral("id=") + QString::number(id));
    return db.ExecSql();
}


int columnIndex(const TableDef &t, const QString &column)
{
    for (size_t c = 0; c < t.columns.size(); ++c)
        if (t.columns[c].name == column)
            return int(c);
    return -1;
}

// How an exchange from one office to the other ended.
struct Round
{
    exchange::Outcome exported = exchange::Outcome::Failed;
    exchange::Outcome imported = exchange::Outcome::Failed;
    QString importError; // text of an error that ended the import, empty when none did
};

Round exchangeRound(Office &from, Office &to, const QString &format)
{
    Round round;
    QuietProgress progress;
    const QString file = from.dir.path() + fileNameFor(format);
    paths::setProgramDir(from.dir.path());
    round.exported = exchange::exportTo(from.shared, file, progress);
    // The import log belongs to the importing office.
    paths::setProgramDir(to.dir.path());
    try {
        round.imported = exchange::importFrom(to.shared, file, progress);
    } catch (const AppError &e) {
        round.importError = e.text();
    }
    return round;
}

// Types at the cursor as the operator does: ASCII as key presses, everything else one character at a time as the
// input method commits it (a character outside the basic plane as one commit of both its halves).
void typeInto(QWidget *control, const QString &text)
{
    control->setFocus(Qt::MouseFocusReason);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            QTest::keyClick(control, c.toLatin1());
        } else {
            const qsizetype n = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            QInputMethodEvent commit;
            commit.setCommitString(text.mid(i, n));
            QCoreApplication::sendEvent(control, &commit);
            i += n - 1;
        }
        // Between two keystrokes the screen handles what the first one set off.
        QCoreApplication::processEvents();
    }
}

// Leading and trailing blanks and control characters go, as the workbook reader drops them.
QString trimmedAsWorkbookCell(const QString &value)
{
    qsizetype from = 0, to = value.size();
    while (from < to && value.at(from).unicode() <= 32)
        ++from;
    while (to > from && value.at(to - 1).unicode() <= 32)
        --to;
    return value.mid(from, to - from);
}

// Records of a table that carry the longest values the screens let the operator type (each limited text exactly
// at its limit in code-page-936 bytes, characters outside code page 936 and in it mixed), empty values, and
// texts that every format carries: quotes, markers of the other formats, breaks inside multi-line texts.
QList<QStringList> demandingRecords(const TableDef &t)
{
    const QString fill = QStringLiteral("宗教事务𠀀局A𪚥\"'处");
    QStringList longest = recordValues(t, 1), empty = recordValues(t, 2), marked = recordValues(t, 3);
    for (size_t c = 0; c < t.columns.size(); ++c) {
        const ColumnDef &col = t.columns[c];
        const bool free = col.choices.isEmpty() && !col.isDate() && col.kind != ControlKind::None;
        if (!free || col.name == QLatin1String("sfzhm") || col.name == QLatin1String("yzbm") ||
            col.name == QLatin1String("sheng") || col.name == QLatin1String("shi") ||
            col.name == QLatin1String("xian") || col.name == QLatin1String("paibie"))
            continue;
        const int limit = col.limit > 0 ? col.limit : 4000;
        QString text;
        while (codec::gbkLength(text) < limit + 8)
            text += fill;
        text = codec::cutToBytes(text, limit);
        // A lone ASCII character makes up a byte that a two- or four-byte character would leave over.
        while (codec::gbkLength(text) < limit)
            text += QLatin1Char('x');
        longest[int(c)] = text;
        if (col.name != t.keyColumn)
            empty[int(c)] = QString();
        if (col.kind == ControlKind::Memo)
            marked[int(c)] = QStringLiteral("第一行\"引号\"\r\n第二行'单引号'\r\n第三行 [FieldName] [FieldValue]");
        else if (col.name != t.keyColumn)
            marked[int(c)] = QStringLiteral("O'Brien \"双引\" 'x'' 100% & < >");
    }
    return {longest, empty, marked};
}

} // namespace

class TestTextFidelity : public QObject
{
    Q_OBJECT

    std::unique_ptr<Office> m_from, m_to;

private slots:
    void init()
    {
        m_from = std::make_unique<Office>();
        m_to = std::make_unique<Office>();
    }
    void cleanup()
    {
        m_to.reset();
        m_from.reset();
    }

    // The longest, empty and marked records of all four tables arrive whole in every format; only the workbook
    // drops blanks around a value.
    void everyTableArrivesWhole_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("data file") << QStringLiteral("dat");
        QTest::newRow("html") << QStringLiteral("html");
        QTest::newRow("workbook") << QStringLiteral("xls");
    }
    void everyTableArrivesWhole()
    {
        QFETCH(QString, format);
        for (const TableDef &t : tables::all())
            for (const QStringList &values : demandingRecords(t))
                QVERIFY2(insertRecord(m_from->db(), t, values) > 0, qPrintable(t.name));
        // The longest record holds each limited text at its limit exactly.
        for (const TableDef &t : tables::all()) {
            const QStringList longest = tableRecords(m_from->db(), t.name).at(0);
            for (size_t c = 0; c < t.columns.size(); ++c)
                if (t.columns[c].limit > 0 && t.columns[c].choices.isEmpty() && t.columns[c].name != "sfzhm" &&
                    t.columns[c].name != "yzbm")
                    QCOMPARE(codec::gbkLength(longest.at(int(c))), t.columns[c].limit);
        }

        const Round round = exchangeRound(*m_from, *m_to, format);
        QCOMPARE(round.exported, exchange::Outcome::Done);
        QCOMPARE(round.importError, QString());
        QCOMPARE(round.imported, exchange::Outcome::Done);
        for (const TableDef &t : tables::all()) {
            QList<QStringList> expected = tableRecords(m_from->db(), t.name);
            if (format == QLatin1String("xls"))
                for (QStringList &row : expected)
                    for (QString &v : row)
                        v = trimmedAsWorkbookCell(v);
            QCOMPARE(tableRecords(m_to->db(), t.name), expected);
        }
    }

    // One clergy record carries the value under test, between two plain clergy records, with a plain record in
    // each of the other tables. The value goes in as a saved change, so the builder keeps it as it is.
    void valueThroughFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("fate");
        QTest::addColumn<QString>("expected");     // the value imported, for Fate::Stored
        QTest::addColumn<QString>("expectedNext"); // the next column's value imported; null: unchanged

        const auto stored = [](const char *name, const QString &format, const QString &column, const QString &value,
                               const QString &expected, const QString &next = QString()) {
            QTest::newRow(name) << format << column << value << int(Fate::Stored) << expected << next;
        };
        const auto fated = [](const char *name, const QString &format, const QString &column, const QString &value,
                              Fate fate) {
            QTest::newRow(name) << format << column << value << int(fate) << QString() << QString();
        };
        const QString dat = QStringLiteral("dat"), html = QStringLiteral("html"), xls = QStringLiteral("xls");
        const QString name = QStringLiteral("xingming"), memo = QStringLiteral("zjttrzqk"),
                      address = QStringLiteral("txdz"), optional = QStringLiteral("jiaoming");
        const QString rare = QStringLiteral("𠀀𪚥"), quotes = QStringLiteral("他说\"好\"，O'Brien的''家'");
        const QString blanks = QStringLiteral("  东城区 北新桥  "), markup = QStringLiteral("甲</td>乙<td>丙<tr>丁</table>戊");

        stored("dat: outside code page 936", dat, name, rare, rare);
        stored("dat: CR LF", dat, memo, QStringLiteral("一\r\n二\r\n"), QStringLiteral("一\r\n二\r\n"));
        stored("dat: lone CR becomes CR LF", dat, memo, QStringLiteral("一\r二"), QStringLiteral("一\r\n二"));
        stored("dat: lone LF is removed", dat, memo, QStringLiteral("一\n二"), QStringLiteral("一二"));
        stored("dat: <br> becomes CR LF", dat, address, QStringLiteral("甲<br>乙<BR>丙"), QStringLiteral("甲\r\n乙<BR>丙"));
        stored("dat: blanks kept", dat, address, blanks, blanks);
        stored("dat: quotes", dat, address, quotes, quotes);
        stored("dat: HTML markup", dat, address, markup, markup);
        stored("dat: empty", dat, optional, QString(), QString());
        fated("dat: || splits the value", dat, address, QStringLiteral("甲||乙"), Fate::Rejected);
        // A value ending in "|" meets the separator as "|||": the reader splits at the first two, so the value
        // loses its "|" and the next value gains it.
        stored("dat: trailing | moves on", dat, address, QStringLiteral("甲|"), QStringLiteral("甲"),
               QStringLiteral("|") + recordValues(tables::byName(QStringLiteral("zjry")), 5).at(
                                         columnIndex(tables::byName(QStringLiteral("zjry")), QStringLiteral("hkszd"))));
        fated("dat: || in the key", dat, QStringLiteral("sfzhm"), QStringLiteral("1101||01"), Fate::Rejected);

        stored("html: outside code page 936", html, name, rare, rare);
        stored("html: CR LF", html, memo, QStringLiteral("一\r\n二\r\n"), QStringLiteral("一\r\n二\r\n"));
        stored("html: lone CR", html, memo, QStringLiteral("一\r二"), QStringLiteral("一\r二"));
        stored("html: lone LF", html, memo, QStringLiteral("一\n二"), QStringLiteral("一\n二"));
        stored("html: <br> and ||", html, address, QStringLiteral("甲<br>乙||丙"), QStringLiteral("甲<br>乙||丙"));
        stored("html: blanks kept", html, address, blanks, blanks);
        stored("html: quotes", html, address, quotes, quotes);
        stored("html: empty", html, optional, QString(), QString());
        stored("html: </td> cuts the value", html, address, QStringLiteral("甲</td>乙"), QStringLiteral("甲"));
        stored("html: </td> in a memo", html, memo, QStringLiteral("一\r\n</td>二"), QStringLiteral("一\r\n"));
        fated("html: <td> splits the cell", html, address, QStringLiteral("甲<td>乙"), Fate::Rejected);
        // Cut at "<tr>", the rest of the row reads as a row of its own that lacks the key position.
        fated("html: <tr> splits the row", html, address, QStringLiteral("甲<tr>乙"), Fate::EndsImport);
        fated("html: </table> ends the block", html, address, QStringLiteral("甲</table>乙"), Fate::EndsBlock);

        stored("xls: outside code page 936", xls, name, rare, rare);
        stored("xls: breaks inside kept, LF alone as CR LF, at the end dropped", xls, memo,
               QStringLiteral("\r\n一\r\n二\r三\n四\r\n"), QStringLiteral("一\r\n二\r三\r\n四"));
        stored("xls: blanks dropped", xls, address, blanks, QStringLiteral("东城区 北新桥"));
        stored("xls: control characters at the ends dropped", xls, address, QStringLiteral("\t甲\x01 乙\x1f"),
               QStringLiteral("甲\x01 乙"));
        stored("xls: quotes", xls, address, quotes, quotes);
        stored("xls: markers of the other formats", xls, address, markup + QStringLiteral("||<br>[tableend:zjry]"),
               markup + QStringLiteral("||<br>[tableend:zjry]"));
        stored("xls: empty", xls, optional, QString(), QString());
        stored("xls: blanks alone", xls, optional, QStringLiteral("   "), QString());
    }
    void valueThroughFormat()
    {
        QFETCH(QString, format);
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(int, fate);
        QFETCH(QString, expected);
        QFETCH(QString, expectedNext);

        const TableDef &zjry = tables::byName(QStringLiteral("zjry"));
        QVERIFY(insertRecord(m_from->db(), zjry, recordValues(zjry, 4)) > 0);
        const qint64 carrier = insertRecord(m_from->db(), zjry, recordValues(zjry, 5));
        QVERIFY(carrier > 0);
        QVERIFY(updateValue(m_from->db(), zjry, carrier, column, value));
        QVERIFY(insertRecord(m_from->db(), zjry, recordValues(zjry, 6)) > 0);
        for (const TableDef &t : tables::all())
            if (t.name != zjry.name)
                QVERIFY(insertRecord(m_from->db(), t, recordValues(t, 7)) > 0);
        const QList<QStringList> sent = tableRecords(m_from->db(), zjry.name);
        const int at = columnIndex(zjry, column);
        QCOMPARE(sent.at(1).at(at), value);

        ScriptedPrompts prompts;
        const Round round = exchangeRound(*m_from, *m_to, format);
        QCOMPARE(round.exported, exchange::Outcome::Done);

        const QList<QStringList> got = tableRecords(m_to->db(), zjry.name);
        QList<QStringList> want = sent;
        switch (Fate(fate)) {
        case Fate::Stored:
            want[1][at] = expected;
            if (!expectedNext.isNull())
                want[1][at + 1] = expectedNext;
            QCOMPARE(round.importError, QString());
            QCOMPARE(round.imported, exchange::Outcome::Done);
            break;
        case Fate::Rejected:
            want.removeAt(1);
            QCOMPARE(round.importError, QString());
            QCOMPARE(round.imported, exchange::Outcome::Failed);
            // The refused insert is shown as the statement the row made.
            QVERIFY2(prompts.texts().filter(QStringLiteral("insert into zjry")).size() == 1,
                     qPrintable(prompts.texts().join(QLatin1Char('\n'))));
            break;
        case Fate::EndsBlock:
            want = want.mid(0, 1);
            QCOMPARE(round.importError, QString());
            break;
        case Fate::EndsImport:
            want = want.mid(0, 1);
            QVERIFY(round.importError.contains(zjry.summaryTitle));
            break;
        }
        QCOMPARE(got, want);
        for (const TableDef &t : tables::all())
            if (t.name != zjry.name)
                QCOMPARE(tableRecords(m_to->db(), t.name),
                         Fate(fate) == Fate::EndsImport ? QList<QStringList>() : tableRecords(m_from->db(), t.name));
    }

    // The clergy screen, as the operator uses it: a new record typed in (a rare name committed by the input
    // method with blanks around it, posts on several lines, every limited box typed past its limit), saved; then
    // loaded, blanks added around the address and a line added to a post, saved as a change. Both saves reach the
    // other office as stored.
    void clergyScreenToOtherOffice_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("data file") << QStringLiteral("dat");
        QTest::newRow("html") << QStringLiteral("html");
        QTest::newRow("workbook") << QStringLiteral("xls");
    }
    void clergyScreenToOtherOffice()
    {
        QFETCH(QString, format);
        m_to.reset();
        m_from.reset();
        RecordScreenFixture screen(QStringLiteral("zjry"));
        screen.fillValid(screen.key(1));

        auto *name = screen.find<QLineEdit>(QStringLiteral("EditXingming"));
        name->clear();
        typeInto(name, QStringLiteral("  𠀀𪚥 "));
        QCOMPARE(name->text(), QStringLiteral("  𠀀𪚥 "));

        auto *posts = screen.find<QPlainTextEdit>(QStringLiteral("MemoZjttrzqk"));
        posts->clear();
        typeInto(posts, QStringLiteral("北京市佛教协会 理事"));
        QTest::keyClick(posts, Qt::Key_Return);
        typeInto(posts, QStringLiteral("东城区佛教协会 副会长"));

        // Typed past the limit, each box keeps exactly the characters that fit.
        QHash<QString, QString> typedToLimit;
        for (const char *box : {"EditJiaoming", "EditDianhua", "EditZsbfdw", "EditZsbh", "EditBajg"}) {
            const QString control = QString::fromLatin1(box);
            auto *edit = screen.find<QLineEdit>(control);
            const ColumnDef *col = screen.def().column(control.mid(4).toLower());
            QVERIFY(col && col->limit > 0);
            QString text = control == QLatin1String("EditDianhua") ? QString() : QStringLiteral("宗教");
            while (codec::gbkLength(text) <= col->limit)
                text += control == QLatin1String("EditDianhua") ? QStringLiteral("0") : QStringLiteral("事务局");
            edit->clear();
            typeInto(edit, text);
            QCOMPARE(codec::gbkLength(edit->text()), col->limit);
            typedToLimit.insert(col->name, edit->text());
        }

        input::click(screen.button(QStringLiteral("BtnSave")));
        QCOMPARE(screen.prompts().texts(), QStringList{QStringLiteral("保存成功！")});
        const QStringList saved{"xingming", "zjttrzqk", "jiaoming", "dianhua", "zsbfdw", "zsbh", "bajg"};
        QList<QStringList> rows = screen.rows(saved);
        QCOMPARE(rows.size(), 1);
        // A new record's texts are trimmed; the post's line break is the CR LF of every text file of the program.
        QCOMPARE(rows.at(0).at(0), QStringLiteral("𠀀𪚥"));
        QCOMPARE(rows.at(0).at(1), QStringLiteral("北京市佛教协会 理事\r\n东城区佛教协会 副会长"));
        for (int i = 2; i < saved.size(); ++i)
            QCOMPARE(rows.at(0).at(i), typedToLimit.value(saved.at(i)));

        screen.prompts().clear();
        screen.selectRow(0);
        QCOMPARE(screen.text(QStringLiteral("EditXingming")), QStringLiteral("𠀀𪚥"));
        auto *address = screen.find<QLineEdit>(QStringLiteral("EditTxdz"));
        const QString addressBefore = address->text();
        address->setFocus(Qt::MouseFocusReason);
        address->home(false);
        QTest::keyClicks(address, QStringLiteral("  "));
        address->end(false);
        QTest::keyClicks(address, QStringLiteral("   "));
        posts->setFocus(Qt::MouseFocusReason);
        posts->moveCursor(QTextCursor::End);
        QTest::keyClick(posts, Qt::Key_Return);
        typeInto(posts, QStringLiteral("\"监院\" O'Brien"));
        input::click(screen.button(QStringLiteral("BtnUpdate")));
        QCOMPARE(screen.prompts().texts(), QStringList{QStringLiteral("保存成功！")});
        rows = screen.rows({QStringLiteral("txdz"), QStringLiteral("zjttrzqk"), QStringLiteral("xingming")});
        QCOMPARE(rows.size(), 1);
        // A saved change keeps the blanks.
        QCOMPARE(rows.at(0).at(0), QStringLiteral("  ") + addressBefore + QStringLiteral("   "));
        QCOMPARE(rows.at(0).at(1),
                 QStringLiteral("北京市佛教协会 理事\r\n东城区佛教协会 副会长\r\n\"监院\" O'Brien"));
        QCOMPARE(rows.at(0).at(2), QStringLiteral("𠀀𪚥"));

        QuietProgress progress;
        const QString file = screen.dir().path() + fileNameFor(format);
        QCOMPARE(exchange::exportTo(screen.shared(), file, progress), exchange::Outcome::Done);
        Office other;
        QCOMPARE(exchange::importFrom(other.shared, file, progress), exchange::Outcome::Done);
        QList<QStringList> expected = tableRecords(*screen.shared().PubDB, QStringLiteral("zjry"));
        if (format == QLatin1String("xls"))
            for (QString &v : expected[0])
                v = trimmedAsWorkbookCell(v);
        QCOMPARE(tableRecords(other.db(), QStringLiteral("zjry")), expected);
    }
};

QTEST_MAIN(TestTextFidelity)
#include "test_text_fidelity.moc"
