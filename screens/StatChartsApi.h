#pragma once
// What the statistics screen asks of its chart module (screens/charts): Qt Charts and the OpenGL libraries it
// brings are loaded when the screen is first entered, not when the window starts. The screen prepares each
// chart's figures; the module makes the views and draws them.
#include <QList>
#include <QString>
#include <QStringList>
#include <QtPlugin>

class QWidget;

namespace statCharts {

// One chart: bars, one per label, the selected one marked (-1: none); or a pie, one slice per label.
struct ChartData
{
    enum Kind { Bars, Pie };
    Kind kind = Bars;
    QString title;
    QStringList labels;
    QList<double> values;
    int selected = -1;
};

class Api
{
public:
    virtual ~Api() = default;
    // A new view (a QChartView) with an empty chart, for the caller to place and own.
    virtual QWidget *newView() = 0;
    // Replaces the chart in view, made by newView().
    virtual void show(QWidget *view, const ChartData &chart) = 0;
};

} // namespace statCharts

#define CORVESSA_STAT_CHARTS_IID "org.corvessa.StatCharts/1.0"
Q_DECLARE_INTERFACE(statCharts::Api, CORVESSA_STAT_CHARTS_IID)
