#pragma once
// The exchange commands of the settings screen: "导入数据", "导出数据", "清空数据（慎用）", the progress bar with its two
// texts and the elapsed-time counter. The controls are the frame's own, found by their names; the commands
// themselves are the exchange code's (exchange/Commands.h).
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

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
    // frame carries BtnImport, BtnExport, Button1, StaticTextP, ProgressBar1, StaticText and StaticText1.
    ExchangeCommands(QWidget *frame, AppShared &shared);

    void BtnExportClick();
    void BtnImportClick();
    void Button1Click();
    void Timer1Timer();

    // Timer ticks since the current or last export or import started.
    int ElapsedSeconds = 0;
    QTimer *Timer1 = nullptr;

    bool running() const { return m_running; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Running;
    class ScreenProgress;
    friend class Running;
    friend class ScreenProgress;

    void startCounter();

    QWidget *m_frame;
    AppShared &m_shared;
    QPushButton *m_btnImport = nullptr;
    QPushButton *m_btnExport = nullptr;
    QPushButton *m_button1 = nullptr;
    QLabel *m_staticTextP = nullptr;
    QProgressBar *m_progressBar1 = nullptr;
    QLabel *m_staticText = nullptr;
    QLabel *m_staticText1 = nullptr;
    bool m_running = false;
    // What a running command disabled, to be enabled again at its end (and nothing else).
    std::vector<QPointer<QObject>> m_disabled;
};
