// One clerk's save of a new venue record on the office server, by the statements the entry screen runs for
// "新增并保存": the duplicate test through query 1, then the insert of every column through the statement builder
// and ExecSql. It connects, prints "ready", waits for a line on standard input, saves, and prints every message the
// screen would show, one a line. Two of these started together save the same record at the same moment.
#include "db/RecordTables.h"
#include "db/ShortDate.h"
#include "db/TPubDB.h"
#include "platform/Prompts.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

class PrintedPrompts : public Prompts
{
public:
    void information(const QString &text) override { print(text); }
    void warning(const QString &text) override { print(text); }
    void error(const QString &text) override { print(text); }
    bool confirm(const QString &) override { return false; }
    bool confirmWarning(const QString &) override { return false; }
    QString saveFileName(const FileDialogRequest &) override { return QString(); }
    QString openFileName(const FileDialogRequest &) override { return QString(); }
    static void print(const QString &text)
    {
        std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    PrintedPrompts prompts;
    Prompts::install(&prompts);
    std::unique_ptr<TPubDB> db = TPubDB::onServer(QString::fromUtf8(argv[1]));
    const TableDef &venues = tables::byName(QStringLiteral("zjcs"));
    const auto valueOf = [](const QString &column) {
        if (column == QLatin1String("jiaobie"))
            return QStringLiteral("佛教");
        if (column == QLatin1String("paibie"))
            return QStringLiteral("汉传佛教");
        if (column == QLatin1String("sheng"))
            return QStringLiteral("浙江省");
        if (column == QLatin1String("shi"))
            return QStringLiteral("杭州市");
        if (column == QLatin1String("xian"))
            return QStringLiteral("西湖区");
        if (column == QLatin1String("csmc"))
            return QStringLiteral("灵隐寺");
        if (column == QLatin1String("record_date") || column == QLatin1String("pzslsj") || column == QLatin1String("djsj"))
            return shortdate::format(QDate::currentDate());
        return column + QStringLiteral("值");
    };
    PrintedPrompts::print(QStringLiteral("ready"));
    std::string line;
    std::getline(std::cin, line);

    QStringList terms;
    for (const QString &column : venues.duplicateColumns)
        terms << column + QStringLiteral("='") + valueOf(column) + QLatin1Char('\'');
    db->Sql = QStringLiteral("select * from zjcs where ") + terms.join(QStringLiteral(" and "));
    db->OpenSql(1);
    const bool exists = db->Query(1).RecordCount() > 0;
    db->Query(1).Close();
    if (exists) {
        Prompts::instance().information(venues.duplicateMessage);
        return 0;
    }
    db->InsertInit(venues.name);
    for (const ColumnDef &c : venues.columns)
        db->InsertAdd(c.name, valueOf(c.name), QStringLiteral("string"));
    db->InsertEnd();
    int rows = -1;
    if (db->ExecSql(rows) && rows >= 0)
        Prompts::instance().information(QStringLiteral("保存成功！"));
    // Standard error tells which of the two tests refused it, for the test's report.
    if (db->refusedAsDuplicate())
        std::fputs("refused by the unique index\n", stderr);
    Prompts::install(nullptr);
    return 0;
}
