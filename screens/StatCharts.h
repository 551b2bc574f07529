#pragma once
// The statistics screen's charts (Qt Charts): the overview by region as bars, the religions of one row as a pie,
// and one breakdown as bars. Each returns a new chart that the caller's view takes over.
#include "stats/StatTable.h"

class QChart;

namespace statCharts {

// Bars of one kind's total (kind 0 to 3, as the overview's columns) per region row, the selected row's bar marked.
QChart *regionBars(const stats::StatTable &overview, int kind, int selectedRow);
// The religions of one kind in one row of the overview.
QChart *religionPie(const stats::StatTable &overview, int row, int kind);
// Bars of a breakdown's first value column, every row but the total.
QChart *breakdownBars(const stats::StatTable &breakdown);

} // namespace statCharts
