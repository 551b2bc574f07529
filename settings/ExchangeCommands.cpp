#include "settings/ExchangeCommands.h"

#include "db/AppShared.h"
#include "exchange/Commands.h"
#include "exchange/ExchangeProgress.h"
#include "platform/Guard.h"
#include "platform/Prompts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

namespace {

void setText(QWidget *widget, const QString &text)
{
    if (widget)
        widget->setProperty("text", text);
}

bool startsWork(QWidget *w)
{
    return qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QLineEdit *>(w) ||
           qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QAbstractItemView *>(w);
}

// Pending window messages run at most this often: the window repaints and the counter advances, and a national
// import does not spend its time in the event loop.
constexpr qint64 kEventsEveryMs = 40;

} // namespace

// The progress controls of the screen, as the exchange code drives them.
class ExchangeCommands::ScreenProgress : public ExchangeProgress
{
public:
    explicit ScreenProgress(ExchangeCommands &commands) : m_c(commands) { m_sinceEvents.start(); }
    void setLabel(const QString &text) override
    {
        setText(m_c.m_staticTextP, text);
        processEvents();
    }
    void setBar(int percent) override
    {
        if (m_c.m_progressBar1)
            m_c.m_progressBar1->setValue(percent);
    }
    void setFigure(const QString &text) override { setText(m_c.m_staticText, text); }
    void processEvents() override
    {
        if (m_sinceEvents.elapsed() < kEventsEveryMs)
            return;
        QCoreApplication::processEvents();
        m_sinceEvents.restart();
    }
    void stopTimer() override { m_c.Timer1->stop(); }

private:
    ExchangeCommands &m_c;
    QElapsedTimer m_sinceEvents;
};

// While a command runs: no second command, no other database work, no closing of the window. Whatever way the
// command ends, the counter stops and what was disabled is enabled again.
class ExchangeCommands::Running
{
public:
    explicit Running(ExchangeCommands &commands) : m_c(commands), m_focus(QApplication::focusWidget())
    {
        m_c.m_running = true;
        const auto disable = [this](QObject *o, bool enabled) {
            if (!enabled)
                return;
            m_c.m_disabled.emplace_back(o);
            if (auto *w = qobject_cast<QWidget *>(o))
                w->setEnabled(false);
            else if (auto *a = qobject_cast<QAction *>(o))
                a->setEnabled(false);
        };
        for (QWidget *w : m_c.m_frame->findChildren<QWidget *>())
            if (startsWork(w))
                disable(w, w->isEnabled());
        QWidget *window = m_c.m_frame->window();
        if (window && window != m_c.m_frame) {
            if (auto *toolBar = window->findChild<QToolBar *>(QStringLiteral("ToolBar1")))
                disable(toolBar, toolBar->isEnabled());
            if (auto *menuBar = window->findChild<QMenuBar *>())
                disable(menuBar, menuBar->isEnabled());
            for (QAction *a : window->findChildren<QAction *>())
                disable(a, a->isEnabled());
        }
        if (window)
            window->installEventFilter(&m_c);
    }
    ~Running()
    {
        m_c.Timer1->stop();
        for (const QPointer<QObject> &o : m_c.m_disabled) {
            if (auto *w = qobject_cast<QWidget *>(o.data()))
                w->setEnabled(true);
            else if (auto *a = qobject_cast<QAction *>(o.data()))
                a->setEnabled(true);
        }
        m_c.m_disabled.clear();
        // Disabling the pressed button moved the focus elsewhere (onto whatever stayed enabled); it goes back.
        if (m_focus && m_focus->isVisible() && m_focus->isEnabled())
            m_focus->setFocus(Qt::OtherFocusReason);
        if (QWidget *window = m_c.m_frame->window())
            window->removeEventFilter(&m_c);
        m_c.m_running = false;
    }

private:
    ExchangeCommands &m_c;
    QPointer<QWidget> m_focus;
};

ExchangeCommands::ExchangeCommands(QWidget *frame, AppShared &shared)
    : QObject(frame), m_frame(frame), m_shared(shared)
{
    m_btnImport = frame->findChild<QPushButton *>(QStringLiteral("BtnImport"));
    m_btnExport = frame->findChild<QPushButton *>(QStringLiteral("BtnExport"));
    m_button1 = frame->findChild<QPushButton *>(QStringLiteral("Button1"));
    m_staticTextP = frame->findChild<QLabel *>(QStringLiteral("StaticTextP"));
    m_progressBar1 = frame->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
    m_staticText = frame->findChild<QLabel *>(QStringLiteral("StaticText"));
    m_staticText1 = frame->findChild<QLabel *>(QStringLiteral("StaticText1"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [g = guarded([this] { Timer1Timer(); })] { g(); });
    if (m_btnExport)
        connect(m_btnExport, &QAbstractButton::clicked, this, guarded([this](bool) { BtnExportClick(); }));
    if (m_btnImport)
        connect(m_btnImport, &QAbstractButton::clicked, this, guarded([this](bool) { BtnImportClick(); }));
    if (m_button1)
        connect(m_button1, &QAbstractButton::clicked, this, guarded([this](bool) { Button1Click(); }));
}

bool ExchangeCommands::eventFilter(QObject *watched, QEvent *event)
{
    // Closing the window in the middle of a command would pull the database from under it.
    if (m_running && event->type() == QEvent::Close) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ExchangeCommands::startCounter()
{
    ElapsedSeconds = 0;
    Timer1->start();
    if (m_staticText1)
        m_staticText1->setVisible(true);
}

void ExchangeCommands::Timer1Timer()
{
    ++ElapsedSeconds;
    setText(m_staticText1, exchange::elapsedText(ElapsedSeconds));
}

void ExchangeCommands::BtnExportClick()
{
    if (m_running || !m_shared.ready())
        return;
    const QString fileName = Prompts::instance().saveFileName(
        FileDialogRequest{exchange::proposedExportName(*m_shared.Settings), exchange::dialogFilter(),
                          exchange::dialogDefaultExtension()});
    if (fileName.isEmpty())
        return;
    Running running(*this);
    startCounter();
    ScreenProgress progress(*this);
    exchange::exportTo(m_shared, fileName, progress);
}

void ExchangeCommands::BtnImportClick()
{
    if (m_running || !m_shared.ready() || !exchange::importAllowed(*m_shared.Settings))
        return;
    const QString fileName = Prompts::instance().openFileName(
        FileDialogRequest{QString(), exchange::dialogFilter(), exchange::dialogDefaultExtension()});
    if (fileName.isEmpty())
        return;
    Running running(*this);
    startCounter();
    ScreenProgress progress(*this);
    exchange::importFrom(m_shared, fileName, progress);
}

void ExchangeCommands::Button1Click()
{
    if (m_running || !m_shared.ready())
        return;
    Running running(*this);
    ScreenProgress progress(*this);
    exchange::clearRecords(m_shared, progress);
}
