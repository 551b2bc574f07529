#pragma once
// The exchange commands of the settings screen: "导入数据", "导出数据", "清空数据（慎用）", the progress bar with its
// two texts, the elapsed-time counter, the rate and time left, and "取消". The controls are the frame's own, found by
// their names; the commands themselves are the exchange code's (exchange/Commands.h), run by an ExchangeWorker on a
// thread of their own, so the window stays free while they run.
#include "db/SearchCatchUp.h"
#include "settings/ExchangeWorker.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>

struct AppShared;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

class ExchangeCommands : public QObject
{
    Q_OBJECT
public:
    // frame carries BtnImport, BtnExport, Button1, BtnCancel, StaticTextP, ProgressBar1, StaticText, StaticText1
    // and StaticTextRate.
    ExchangeCommands(QWidget *frame, AppShared &shared);
    ~ExchangeCommands() override;

    void BtnExportClick();
    void BtnImportClick();
    void Button1Click();
    void BtnCancelClick();
    void Timer1Timer();

    // Timer ticks since the current or last export or import started.
    int ElapsedSeconds = 0;
    QTimer *Timer1 = nullptr;

    bool running() const;
    // The indexing of the rows that imports left waiting for the search index: it runs while no command does.
    SearchCatchUp *searchCatchUp() const { return m_catchUp.get(); }

    // The message shown when a command is asked for while another runs.
    static QString busyText();
    // The question before the window closes under a running command.
    static QString closeQuestion();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Whether a command may start now; says why not when one runs.
    bool mayStart();
    void start(ExchangeWorker::Command command, bool stoppable);
    void commandEnded();
    void showProgress();
    void showRate(bool ended);
    void startCounter();
    void startCatchUp();

    QWidget *m_frame;
    AppShared &m_shared;
    QPushButton *m_btnImport = nullptr;
    QPushButton *m_btnExport = nullptr;
    QPushButton *m_button1 = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QLabel *m_staticTextP = nullptr;
    QProgressBar *m_progressBar1 = nullptr;
    QLabel *m_staticText = nullptr;
    QLabel *m_staticText1 = nullptr;
    QLabel *m_staticTextRate = nullptr;
    QTimer *m_progressTimer = nullptr;
    std::unique_ptr<ExchangeWorker> m_worker;
    std::unique_ptr<SearchCatchUp> m_catchUp;
    // The window closes once the command has stopped.
    bool m_closeWhenDone = false;

    // For the rate and the time left: when the command and the current table began, the rows counted at recent
    // moments, the current table's percentage.
    QElapsedTimer m_commandClock;
    qint64 m_tableStartMs = 0;
    int m_tablePercent = 0;
    qint64 m_rateShownMs = -1;
    std::deque<std::pair<qint64, qint64>> m_samples;
};
