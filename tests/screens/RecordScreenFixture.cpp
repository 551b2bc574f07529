/*
 * Builds a complete running record screen for one table and gives tests the means to drive it and
 * look at its data. The constructor goes from config file to database, settings and name list, and
 * only then to the frame, because the frame is handed the shared objects. Tests then work from two
 * sides: text, setText, fillValid, selectRow and listColumn go through the widgets, while rows,
 * insertRow and insertRows go straight to the database behind them. Both sides use the one TPubDB
 * in m_shared and the one table definition in m_def.
 */
#include "RecordScreenFixture.h"

#include "db/CitizenId.h"
#include "db/JetDialect.h"
#include "platform/Codec.h"
#include "screens/RegionPickers.h"
#include "screens/TFrameZjcs.h"
#include "screens/TFrameZjry.h"
#include "screens/TFrameZjtt.h"
#include "screens/TFrameZjyx.h"

#include <QApplication>
#include <QTest>

// A table name other than the three tested falls through to TFrameZjry. The frames get no parent
// widget, so the returned pointer is their sole owner.
std::unique_ptr<TRecordFrame> makeRecordFrame(const QString &table, AppShared &shared)
{
    if (table == QLatin1String("zjtt"))
        return std::make_unique<TFrameZjtt>(shared, nullptr);
    if (table == QLatin1String("zjyx"))
        return std::make_unique<TFrameZjyx>(shared, nullptr);
    if (table == QLatin1String("zjcs"))
        return std::make_unique<TFrameZjcs>(shared, nullptr);
    return std::make_unique<TFrameZjry>(shared, nullptr);
}

namespace {
// A function-local static is built on first use, so it is ready however early setDefaultServer is
// called. The value is shared by the whole process and affects only fixtures constructed
// afterwards.
QString &defaultServer()
{
    static QString server;
    return server;
}
} // namespace

void RecordScreenFixture::setDefaultServer(const QString &server)
{
    defaultServer() = server;
}

RecordScreenFixture::RecordScreenFixture(const QString &table, int pageSize, const QString &givenServer)
    : m_dir(std::make_unique<TestProgramDir>()), m_prompts(std::make_unique<ScriptedPrompts>()),
      m_def(&tables::byName(table))
{
    // Written as GBK bytes before the database and settings objects are made. The region here is
    // the same one that fillValid and insertRows use, so their records belong to the home office;
    // change them together.
    m_dir->writeConfig(codec::toGbk(QStringLiteral("[client]\r\nID=0101\r\nName=测试办\r\npagesize=%1\r\n"
                                                   "[xzqh]\r\nsheng=北京市\r\nshi=市辖区\r\nxian=东城区\r\n"
                                                   "usertype=quanguo\r\n")
                                        .arg(pageSize)));
    // An explicit server wins over the default. When both are empty, TPubDB is default-constructed
    // instead of being connected through onServer.
    const QString server = givenServer.isEmpty() ? defaultServer() : givenServer;
    m_shared.PubDB = server.isEmpty() ? std::make_unique<TPubDB>() : TPubDB::onServer(server);
    m_shared.Settings = std::make_unique<TRSettings>();
    m_shared.Settings->LoadSettings(*m_shared.PubDB);
    m_shared.NameList = std::make_unique<QStringList>();
    m_frame = makeRecordFrame(table, m_shared);
    m_frame->resize(1000, 660);
    m_frame->show();
    m_frame->activateWindow();
    // Failing to become active only logs a warning and the test goes on, so later checks that
    // depend on focus may fail for this reason.
    if (!QTest::qWaitForWindowActive(m_frame.get()))
        qWarning("the record screen did not become active");
    m_frame->FrameEnter();
}

RecordScreenFixture::~RecordScreenFixture()
{
    // The frame was built on m_shared, so it goes first. The database and settings are then
    // released while the program folder's object still exists: m_dir is declared first and
    // therefore destroyed last.
    m_frame.reset();
    m_shared = AppShared();
}

QString RecordScreenFixture::text(const QString &name) const
{
    QWidget *w = find(name);
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->currentText();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        return memo->toPlainText();
    // A missing or unsuitable control yields a marker holding its name, so a comparison in the
    // test fails with a readable value.
    return QStringLiteral("<no control %1>").arg(name);
}

void RecordScreenFixture::setText(const QString &name, const QString &value) const
{
    QWidget *w = find(name);
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->setText(value);
    else if (auto *combo = qobject_cast<QComboBox *>(w))
        setPickerText(combo, value);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        memo->setPlainText(value);
    else
        QTest::qFail(qPrintable(QStringLiteral("no text control %1").arg(name)), __FILE__, __LINE__);
}

QString RecordScreenFixture::key(int n) const
{
    if (m_def->keyColumn != QLatin1String("sfzhm"))
        return QStringLiteral("K%1").arg(n);
    // Head is 15 fixed digits plus n in two digits: n = 2 gives 11010519491231002, whose standard
    // check character is X. The added '0' fills the 18th place while that character is computed.
    // Since n is taken modulo 100, 2 and 102 give the same number; keep n within 0 to 99 for
    // distinct keys.
    const QString head = QStringLiteral("110105194912310%1").arg(n % 100, 2, 10, QLatin1Char('0'));
    return head + CitizenIdCheckChar(head + '0');
}

void RecordScreenFixture::fillValid(const QString &key) const
{
    // The order of the tests matters: region, key, yzbm and paibie get their fixed values even if
    // the column also has choices. Other columns take their first choice, or else two characters
    // of the caption plus 值, so 教职身份 would become 教职值.
    for (const ColumnDef &c : m_def->columns) {
        const QString name = c.controlName();
        if (c.kind == ControlKind::None || c.kind == ControlKind::Date)
            continue;
        QString value;
        if (c.name == QLatin1String("sheng"))
            value = QStringLiteral("北京市");
        else if (c.name == QLatin1String("shi"))
            value = QStringLiteral("市辖区");
        else if (c.name == QLatin1String("xian"))
            value = QStringLiteral("东城区");
        else if (c.name == m_def->keyColumn)
            value = key;
        else if (c.name == QLatin1String("yzbm"))
            value = QStringLiteral("100010");
        else if (c.name == QLatin1String("paibie"))
            value = m_def->sectVisible ? QStringLiteral("汉传佛教") : QString();
        else if (!c.choices.isEmpty())
            value = c.choices.first();
        else
            value = c.caption.left(2) + QStringLiteral("值");
        setText(name, value);
    }
    // Where the key is not the name, the loop has put a filler into the name column; it is
    // replaced here by a plausible name.
    if (m_def->keyColumn != m_def->nameColumn)
        setText(m_def->column(m_def->nameColumn)->controlName(), QStringLiteral("张三"));
}

QList<QStringList> RecordScreenFixture::rows(const QStringList &columns, const QString &where)
{
    TPubDB &db = *m_shared.PubDB;
    // The where text is given without its keyword and goes in unquoted. Substituting all three
    // arguments in one call keeps a %1 inside a condition from being taken for a placeholder.
    db.Sql = QStringLiteral("select %1 from %2%3 order by id")
                 .arg(columns.join(','), m_def->name, where.isEmpty() ? QString() : QStringLiteral(" where ") + where);
    db.OpenSql(1);
    QList<QStringList> out;
    TQuery &q = db.Query(1);
    for (q.First(); !q.Eof(); q.Next()) {
        QStringList row;
        // NULL gets its own marker so that tests can tell it from an empty string.
        for (const QString &c : columns)
            row << (q.IsNull(c) ? QStringLiteral("<null>") : q.AsString(c));
        out << row;
    }
    q.Close();
    return out;
}

void RecordScreenFixture::insertRow(const QHash<QString, QString> &values)
{
    QStringList names, literals;
    // Names and literals are collected in the same pass, so they stay paired although QHash has no
    // fixed order.
    for (auto it = values.begin(); it != values.end(); ++it) {
        names << it.key();
        literals << jet::quoted(it.value());
    }
    m_shared.PubDB->execOrThrow(QStringLiteral("insert into %1 (%2) values (%3)")
                                    .arg(m_def->name, names.join(','), literals.join(',')));
}

void RecordScreenFixture::insertRows(int count, const QString &prefix, const QString &recordDate)
{
    m_shared.PubDB->beginBatch();
    for (int i = 1; i <= count; ++i) {
        QHash<QString, QString> row{{QStringLiteral("jiaobie"), QStringLiteral("佛教")},
                                    {QStringLiteral("sheng"), QStringLiteral("北京市")},
                                    {QStringLiteral("shi"), QStringLiteral("市辖区")},
                                    {QStringLiteral("xian"), QStringLiteral("东城区")},
                                    {m_def->nameColumn, prefix + QString::number(i)}};
        // Without a date the column is left out of the insert and stays NULL, which differs from
        // storing an empty text.
        if (!recordDate.isEmpty())
            row.insert(QStringLiteral("record_date"), recordDate);
        insertRow(row);
    }
    m_shared.PubDB->commitBatch();
}

void RecordScreenFixture::selectRow(int r) const
{
    QTreeWidgetItem *item = list()->topLevelItem(r);
    if (!item) {
        QTest::qFail("no such list row", __FILE__, __LINE__);
        return;
    }
    // ClearAndSelect with Rows drops an earlier selection and selects the full row, besides making
    // it current.
    list()->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QStringList RecordScreenFixture::listColumn(int column) const
{
    QStringList out;
    for (int r = 0; r < list()->topLevelItemCount(); ++r)
        out << list()->topLevelItem(r)->text(column);
    return out;
}
