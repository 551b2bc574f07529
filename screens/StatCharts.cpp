#include "screens/StatCharts.h"

#include "stats/Overview.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>

namespace statCharts {

namespace {

// The charts' own type, smaller than the window's: a national overview puts thirty regions under one axis.
QFont chartFont(int pixels)
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(pixels);
    return f;
}

QChart *newChart(const QString &title)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->setTitleFont(chartFont(13));
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}

QChart *bars(const QString &title, const QStringList &labels, const QList<double> &values, int selected)
{
    QChart *chart = newChart(title);
    auto *set = new QBarSet(title);
    set->setColor(QColor(0x4a, 0x7e, 0xb5));
    set->setSelectedColor(QColor(0xe0, 0x8a, 0x1e));
    double top = 0;
    for (double v : values) {
        *set << v;
        top = std::max(top, v);
    }
    if (selected >= 0 && selected < values.size())
        set->selectBar(selected);
    auto *series = new QBarSeries;
    series->append(set);
    chart->addSeries(series);
    auto *x = new QBarCategoryAxis;
    x->append(labels);
    x->setLabelsAngle(labels.size() > 6 ? -90 : 0);
    x->setLabelsFont(chartFont(11));
    x->setTruncateLabels(false);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto *y = new QValueAxis;
    y->setRange(0, top > 0 ? top * 1.1 : 1);
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->setLabelsFont(chartFont(11));
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    return chart;
}

} // namespace

QChart *regionBars(const stats::StatTable &overview, int kind, int selectedRow)
{
    QStringList labels;
    QList<double> values;
    for (const stats::StatRow &r : overview.rows) {
        if (r.total)
            continue;
        labels << r.label;
        values << r.values.value(stats::kindColumn(kind));
    }
    return bars(stats::recordKinds().at(kind).caption + QStringLiteral("（按地区）"), labels, values,
                selectedRow < labels.size() ? selectedRow : -1);
}

QChart *religionPie(const stats::StatTable &overview, int row, int kind)
{
    if (row < 0 || row >= overview.rows.size())
        row = int(overview.rows.size()) - 1;
    const stats::StatRow &r = overview.rows.at(row);
    QChart *chart = newChart(r.label + QStringLiteral(" ") + stats::recordKinds().at(kind).caption +
                             QStringLiteral("（按教别）"));
    auto *series = new QPieSeries;
    for (int i = 0; i < stats::religionColumns().size(); ++i) {
        const double v = r.values.value(stats::kindColumn(kind, i));
        if (v > 0) {
            QPieSlice *slice = series->append(stats::religionColumns()[i] + QStringLiteral(" ") + stats::formatValue(v), v);
            slice->setLabelVisible(true);
            slice->setLabelFont(chartFont(11));
        }
    }
    chart->addSeries(series);
    return chart;
}

QChart *breakdownBars(const stats::StatTable &breakdown)
{
    QStringList labels;
    QList<double> values;
    for (const stats::StatRow &r : breakdown.rows) {
        if (r.total)
            continue;
        labels << r.label;
        values << r.values.value(0);
    }
    return bars(breakdown.title, labels, values, -1);
}

} // namespace statCharts
