#pragma once
// The statistics screen: the overview of the records by region one level below the path shown above it, the
// breakdowns and charts of the selected region, and the data checks on a tab of their own. Every query runs on a
// connection of its own off the window's thread, with a busy bar meanwhile, so the window keeps responding.
#include "screens/TFrame.h"
#include "stats/DataChecks.h"
#include "stats/RegionPath.h"
#include "stats/StatTable.h"

#include <functional>

namespace statCharts {
class Api;
}
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QAbstractTableModel;
class QTableView;
class QTableWidget;
struct sqlite3;
struct StatReport;

class TFrameStat : public TFrame
{
    Q_OBJECT
public:
    TFrameStat(AppShared &shared, QWidget *parent);
    ~TFrameStat() override;

    void FrameEnter() override;
    // What the screen says on an office server, whose statistics it does not compute: its figures come from the
    // embedded database's own connection.
    static QString onServerText();
    QWidget *firstControl() override;

    // Opens a record of a data check on its screen; set by the main window.
    void setOpenRecordHandler(std::function<void(const QString &table, qint64 id)> handler)
    {
        m_openRecord = std::move(handler);
    }

    // Handlers of the controls.
    void goToDepth(int depth);
    void TableOverviewDoubleClick(int row);
    void TableOverviewSelect(int row, int column);
    void cbBreakdownChange(int index);
    void TableCheckDoubleClick(int row);
    void ListChecksSelect(int index);
    void BtnExportXlsClick();
    void BtnExportCsvClick();
    void BtnPrintClick();
    void BtnPdfClick();
    void BtnRefreshClick();

    const stats::RegionPath &path() const { return m_path; }
    // True while a query runs.
    bool busy() const { return m_busy > 0; }
    // What the export and print buttons act on: the table or list last used, with its title.
    QList<QStringList> currentRows() const;
    QString currentTitle() const;
    StatReport currentReport() const;
    // The office's region as the printed heading names it.
    QString officeText() const;

signals:
    void workFinished();

private:
    enum class Current { Overview, Breakdown, Check };
    template <typename T> void runWork(std::function<T(sqlite3 *)> work, std::function<void(const T &)> done);
    void refreshOverview();
    void refreshBreakdown();
    void refreshChecks();
    void showPath();
    void showCharts();
    void showCheck(int index);
    void beginBusy();
    void endBusy();
    stats::RegionPath breakdownPath() const;

    stats::RegionPath m_home;
    stats::RegionPath m_path;
    stats::StatTable m_overview;
    stats::StatTable m_breakdown;
    QList<stats::CheckList> m_checks;
    bool m_checksDone = false;
    int m_selectedRow = -1;
    int m_selectedKind = 0;
    int m_currentCheck = 0;
    int m_overviewRequest = 0;
    int m_breakdownRequest = 0;
    int m_busy = 0;
    Current m_current = Current::Overview;
    std::function<void(const QString &, qint64)> m_openRecord;

    QLabel *m_labelPath = nullptr;
    QTabWidget *m_tabs = nullptr;
    QTableWidget *m_tableOverview = nullptr;
    QComboBox *m_cbBreakdown = nullptr;
    QTableWidget *m_tableBreakdown = nullptr;
    QTabWidget *m_tabCharts = nullptr;
    statCharts::Api *m_charts = nullptr; // the chart module; null when it could not be loaded
    QWidget *m_chartRegions = nullptr;   // the module's chart views
    QWidget *m_chartReligions = nullptr;
    QWidget *m_chartBreakdown = nullptr;
    QListWidget *m_listChecks = nullptr;
    QTableView *m_tableCheck = nullptr;
    QAbstractTableModel *m_checkModel = nullptr;
    QProgressBar *m_busyBar = nullptr;
};
