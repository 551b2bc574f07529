#pragma once
// The statistics screen's charts: the overview by region as bars, the religions of one row as a pie, and one
// breakdown as bars, as figures for the chart module that draws them (screens/StatChartsApi.h).
#include "screens/StatChartsApi.h"
#include "stats/StatTable.h"

namespace statCharts {

// Bars of one kind's total (kind 0 to 3, as the overview's columns) per region row, the selected row's bar marked.
ChartData regionBars(const stats::StatTable &overview, int kind, int selectedRow);
// The religions of one kind in one row of the overview.
ChartData religionPie(const stats::StatTable &overview, int row, int kind);
// Bars of a breakdown's first value column, every row but the total.
ChartData breakdownBars(const stats::StatTable &breakdown);

// The chart module, loaded on the first call from the program's modules folder (paths::modulesDir()). Null when
// it cannot be loaded, with the reason ("无法载入统计图模块 ...") in *problem.
Api *module(QString *problem);

} // namespace statCharts
