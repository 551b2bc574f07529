/*
 * Ties the migrations' progress callback to this object's lifetime and turns its reports into an
 * application-modal dialog, created on the first report that comes late enough.
 */
#include "app/UpgradeProgress.h"

#include "db/Migrations.h"

#include <QCoreApplication>
#include <QProgressDialog>

UpgradeProgress::UpgradeProgress(QWidget *parent, int showAfterMs) : m_parent(parent), m_showAfterMs(showAfterMs)
{
    // The callback captures this, so the destructor has to clear it before the object is gone.
    migrations::setProgress([this](int done, int total) { report(done, total); });
}

UpgradeProgress::~UpgradeProgress()
{
    migrations::setProgress({});
}

QString UpgradeProgress::labelText()
{
    return QStringLiteral("正在升级数据库文件，请稍候…");
}

void UpgradeProgress::report(int done, int total)
{
    // The clock starts at the first report, not at construction: with 1000 ms, a report 900 ms
    // later shows nothing, one at 1050 ms opens the dialog.
    if (!m_timer.isValid())
        m_timer.start();
    if (!m_dialog) {
        if (m_timer.elapsed() < m_showAfterMs)
            return;
        // The null cancel text leaves the dialog without a cancel button.
        m_dialog = std::make_unique<QProgressDialog>(labelText(), QString(), 0, total, m_parent);
        m_dialog->setObjectName(QStringLiteral("UpgradeProgress"));
        m_dialog->setWindowTitle(QCoreApplication::applicationName());
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setMinimumDuration(0);
        // Otherwise a report with done equal to total would reset and hide the dialog.
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->show();
        m_shown = true;
    }
    m_dialog->setMaximum(total);
    m_dialog->setValue(done);
    m_lastValue = done;
    m_lastMaximum = total;
    // The engine calls from inside a statement: the dialog paints, the operator's input waits.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
