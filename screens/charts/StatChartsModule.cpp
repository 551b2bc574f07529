// The statistics screen's chart module: draws the figures the screen prepares with Qt Charts. Built as a plugin
// of its own (modules/corvessa-charts.so beside the programs) so that only entering the screen loads Qt Charts.
#include "screens/StatChartsApi.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QObject>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>

#include <algorithm>

namespace {

// The charts' own type, smaller than the window's: a national overview puts thirty regions under one axis.
QFont chartFont(int pixels)
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(pixels);
    return f;
}

// bars() and pie() both start from this chart and add only what differs, so a setting changed here
// changes both kinds.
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

QChart *bars(const statCharts::ChartData &data)
{
    QChart *chart = newChart(data.title);
    auto *set = new QBarSet(data.title);
    set->setColor(QColor(0x4a, 0x7e, 0xb5));
    set->setSelectedColor(QColor(0xe0, 0x8a, 0x1e));
    double top = 0;
    for (double v : data.values) {
        *set << v;
        top = std::max(top, v);
    }
    // An index outside the values, such as -1, leaves every bar in the plain colour.
    if (data.selected >= 0 && data.selected < data.values.size())
        set->selectBar(data.selected);
    auto *series = new QBarSeries;
    series->append(set);
    // attachAxis() works only between a series and an axis that are already on the same chart, so
    // each is added before the two are joined.
    chart->addSeries(series);
    auto *x = new QBarCategoryAxis;
    x->append(data.labels);
    // Seven or more labels are turned upright to fit side by side; six still lie flat.
    x->setLabelsAngle(data.labels.size() > 6 ? -90 : 0);
    x->setLabelsFont(chartFont(11));
    x->setTruncateLabels(false);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto *y = new QValueAxis;
    // A tenth of headroom above the tallest bar: a top of 200 gives an axis up to 220. With no
    // value above zero the axis runs from 0 to 1, so that its range is never empty.
    y->setRange(0, top > 0 ? top * 1.1 : 1);
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->setLabelsFont(chartFont(11));
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    return chart;
}

QChart *pie(const statCharts::ChartData &data)
{
    QChart *chart = newChart(data.title);
    auto *series = new QPieSeries;
    // Stops at the shorter of the two lists, so a label without a value, or a value without a
    // label, gets no slice.
    for (qsizetype i = 0; i < data.labels.size() && i < data.values.size(); ++i) {
        QPieSlice *slice = series->append(data.labels[i], data.values[i]);
        slice->setLabelVisible(true);
        slice->setLabelFont(chartFont(11));
    }
    chart->addSeries(series);
    return chart;
}

} // namespace

class StatChartsModule : public QObject, public statCharts::Api
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVESSA_STAT_CHARTS_IID)
    Q_INTERFACES(statCharts::Api)

public:
    QWidget *newView() override
    {
        auto *view = new QChartView(new QChart);
        view->setRenderHint(QPainter::Antialiasing);
        return view;
    }

    void show(QWidget *view, const statCharts::ChartData &data) override
    {
        auto *chartView = qobject_cast<QChartView *>(view);
        if (!chartView)
            return;
        // setChart() leaves the previous chart to the caller, so it is fetched first and deleted
        // only once the view shows the new one.
        QChart *old = chartView->chart();
        chartView->setChart(data.kind == statCharts::ChartData::Pie ? pie(data) : bars(data));
        delete old;
    }
};

#include "StatChartsModule.moc"
