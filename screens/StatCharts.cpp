/*
 * Reduces statistics tables to the labels and values of one chart, and loads the plugin that draws
 * them. The three chart functions only read their table and return a fresh ChartData; module()
 * supplies the Api that such data is then shown with.
 */
#include "screens/StatCharts.h"

#include "platform/Paths.h"
#include "stats/Overview.h"

#include <QDir>
#include <QPluginLoader>

namespace statCharts {

ChartData regionBars(const stats::StatTable &overview, int kind, int selectedRow)
{
    ChartData c;
    for (const stats::StatRow &r : overview.rows) {
        if (r.total)
            continue;
        c.labels << r.label;
        c.values << r.values.value(stats::kindColumn(kind));
    }
    c.title = stats::recordKinds().at(kind).caption + QStringLiteral("（按地区）");
    // Total rows get no bar, so the row number fits the bars only where no total row stands before
    // it. With five regions and the total as row 5, selecting the total gives -1, no marked bar.
    c.selected = selectedRow < c.labels.size() ? selectedRow : -1;
    return c;
}

ChartData religionPie(const stats::StatTable &overview, int row, int kind)
{
    // A row outside the table falls back to the last one, so the table must hold at least one row.
    if (row < 0 || row >= overview.rows.size())
        row = int(overview.rows.size()) - 1;
    const stats::StatRow &r = overview.rows.at(row);
    ChartData c;
    c.kind = ChartData::Pie;
    c.title = r.label + QStringLiteral(" ") + stats::recordKinds().at(kind).caption + QStringLiteral("（按教别）");
    for (int i = 0; i < stats::religionColumns().size(); ++i) {
        const double v = r.values.value(stats::kindColumn(kind, i));
        // Religions without a positive value get neither slice nor label, which keeps labels and
        // values equally long.
        if (v > 0) {
            c.labels << stats::religionColumns()[i] + QStringLiteral(" ") + stats::formatValue(v);
            c.values << v;
        }
    }
    return c;
}

ChartData breakdownBars(const stats::StatTable &breakdown)
{
    ChartData c;
    c.title = breakdown.title;
    for (const stats::StatRow &r : breakdown.rows) {
        if (r.total)
            continue;
        c.labels << r.label;
        c.values << r.values.value(0);
    }
    return c;
}

Api *module(QString *problem)
{
    struct Loaded
    {
        Api *api = nullptr;
        QString problem;
    };
    // Once per process, on the window's thread: the plugin stays loaded until the end.
    static const Loaded loaded = [] {
        const QString path = paths::modulesDir() + QStringLiteral("corvessa-charts.so");
        QPluginLoader loader(path);
        Loaded l;
        // The cast gives null both when loading failed and when the plugin does not implement Api.
        // In the second case the loader may have no error text, hence the fallback wording. The
        // loader's destructor does not unload the plugin, so api stays valid after it.
        l.api = qobject_cast<Api *>(loader.instance());
        if (!l.api)
            l.problem = QStringLiteral("无法载入统计图模块 %1：%2")
                            .arg(QDir::toNativeSeparators(path),
                                 loader.errorString().isEmpty() ? QStringLiteral("不是统计图模块") : loader.errorString());
        return l;
    }();
    // A failure is remembered as well: later calls do not try again but report the same reason.
    if (problem)
        *problem = loaded.problem;
    return loaded.api;
}

} // namespace statCharts
