#include "exchange/Commands.h"

#include "db/AppShared.h"
#include "db/Regions.h"
#include "exchange/CsvFile.h"
#include "exchange/DataFile.h"
#include "exchange/ExcelFile.h"
#include "exchange/ExchangeProgress.h"
#include "exchange/HtmlFile.h"
#include "exchange/XlsxFile.h"
#include "platform/AppError.h"
#include "platform/Paths.h"
#include "platform/Prompts.h"
#include "settings/TRSettings.h"

#include <QDir>
#include <QFileInfo>

#include <new>

namespace exchange {

namespace {

Outcome importOutcome(const ImportReport &report)
{
    return report.fileRead && report.rejected() == 0 ? Outcome::Done : Outcome::Failed;
}

} // namespace

QString dialogFilter()
{
    return QStringLiteral("数据文件(.dat)|*.dat|Excel2000-2003（.xls）|*.xls|所有文件（*.*）|*.*|Excel工作簿（.xlsx）|*.xlsx|"
                          "CSV（逗号分隔）|*.csv");
}

QString dialogDefaultExtension()
{
    return QStringLiteral(".html");
}

QString proposedExportName(const TRSettings &settings)
{
    if (settings.usertype == QLatin1String("quanguo"))
        return QStringLiteral("全国性宗教团体");
    return StripRegionCode(settings.sheng) + QLatin1Char('_') + StripRegionCode(settings.shi) + QLatin1Char('_') +
           StripRegionCode(settings.xian);
}

QString elapsedText(int seconds)
{
    return QStringLiteral("耗时:") + QStringLiteral("%1").arg(seconds, 3) + QStringLiteral("秒");
}

Format formatOf(const QString &fileName)
{
    if (fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return Format::Xlsx;
    if (fileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return Format::Csv;
    if (fileName.endsWith(QLatin1String("xls"), Qt::CaseSensitive))
        return Format::Workbook;
    if (fileName.endsWith(QLatin1String("html"), Qt::CaseSensitive))
        return Format::Html;
    return Format::DataFile;
}

bool importAllowed(const TRSettings &settings)
{
    return settings.level() != QLatin1String("xian");
}

Outcome exportTo(AppShared &shared, const QString &fileName, ExchangeProgress &progress)
{
    if (fileName.isEmpty()) {
        Prompts::instance().error(QStringLiteral("请输入文件名！"));
        return Outcome::Failed;
    }
    const Format format = formatOf(fileName);
    // No overwrite question for a workbook; the writer replaces the file only once the new one is complete.
    if (format == Format::Workbook)
        return ListExport(*shared.PubDB, fileName) ? Outcome::Done : Outcome::Failed;
    // A CSV export writes one file a table beside the chosen name; one question covers them all.
    bool exists = false;
    for (const QString &name : format == Format::Csv ? csvExportNames(fileName) : QStringList{fileName})
        exists = exists || QFileInfo::exists(name);
    if (exists && !Prompts::instance().confirmWarning(QStringLiteral("文件已经存在，是否覆盖？")))
        return Outcome::Declined;
    bool written = false;
    switch (format) {
    case Format::Html:
        written = ListExportHtml(*shared.PubDB, fileName);
        break;
    case Format::Xlsx:
        written = ListExportXlsx(*shared.PubDB, fileName, progress);
        break;
    case Format::Csv:
        written = ListExportCsv(*shared.PubDB, fileName, progress);
        break;
    case Format::DataFile:
    case Format::Workbook:
        written = ListExportTxt(*shared.PubDB, fileName, progress);
        break;
    }
    return written ? Outcome::Done : Outcome::Failed;
}

Outcome importFrom(AppShared &shared, const QString &fileName, ExchangeProgress &progress)
{
    try {
        switch (formatOf(fileName)) {
        case Format::Workbook:
            return importOutcome(getDataFromExcel(*shared.PubDB, fileName, progress));
        case Format::Html:
            return importOutcome(getDataFromHtml(*shared.PubDB, fileName, progress));
        case Format::Xlsx:
            return importOutcome(getDataFromXlsx(*shared.PubDB, fileName, progress));
        case Format::Csv:
            return importFromCsv(shared, QStringList{fileName}, progress);
        case Format::DataFile:
            break;
        }
        return importOutcome(getDataFromTxt(*shared.PubDB, fileName, progress));
    } catch (const std::bad_alloc &) {
        // A file cut into pieces the reader cannot hold (a line of millions of "||", say): the rows imported
        // before stay, and the operator learns which file it was.
        throw AppError(QStringLiteral("内存不足：导入文件%1的内容异常（例如一行中有几百万个分隔符或单元格），无法读入，导入已停止。"
                                      "此前导入的数据已保存。")
                           .arg(QDir::toNativeSeparators(fileName)));
    }
}

Outcome importFromCsv(AppShared &shared, const QStringList &fileNames, ExchangeProgress &progress)
{
    return importOutcome(getDataFromCsv(*shared.PubDB, fileNames, progress));
}

Outcome clearRecords(AppShared &shared, ExchangeProgress &progress)
{
    if (!Prompts::instance().confirm(QStringLiteral("确认清空数据库吗？\r清空数据库后数据不能回复,请使用前先用导出数据备份！")))
        return Outcome::Declined;
    TPubDB &db = *shared.PubDB;
    // The copy is made through the engine, so rows committed but still in its log are in it too. Without a copy
    // nothing is cleared.
    try {
        db.backupTo(paths::filePath(QStringLiteral("data.mdb.bak")));
    } catch (const AppError &e) {
        Prompts::instance().error(QStringLiteral("无法备份数据库，数据未清空：") + e.text());
        return Outcome::Failed;
    }
    const char *const statements[] = {"delete * from zjry", "delete * from zjcs", "delete * from zjtt",
                                      "delete * from zjyx"};
    bool allDeleted = true;
    for (int i = 0; i < 4; ++i) {
        db.Sql = QString::fromLatin1(statements[i]);
        if (!db.ExecSql())
            allDeleted = false;
        if (i < 3)
            progress.processEvents();
    }
    if (!allDeleted) {
        Prompts::instance().information(QStringLiteral("部分数据未能清除！"));
        return Outcome::Failed;
    }
    Prompts::instance().information(QStringLiteral("清除数据成功！"));
    return Outcome::Done;
}

} // namespace exchange
