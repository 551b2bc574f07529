#pragma once
// The progress dialog of a database upgrade (db/Migrations): an upgrade that brings a large file up to date takes
// a while, and a window that shows nothing meanwhile looks hung. While an UpgradeProgress lives, an upgrade that has
// run for showAfterMs shows a dialog with the part done.
#include <QElapsedTimer>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

class UpgradeProgress
{
public:
    explicit UpgradeProgress(QWidget *parent, int showAfterMs = 1000);
    ~UpgradeProgress();
    UpgradeProgress(const UpgradeProgress &) = delete;
    UpgradeProgress &operator=(const UpgradeProgress &) = delete;

    static QString labelText();
    // The dialog was shown, and its last value and maximum.
    bool wasShown() const { return m_shown; }
    int lastValue() const { return m_lastValue; }
    int lastMaximum() const { return m_lastMaximum; }

private:
    void report(int done, int total);

    QWidget *m_parent;
    int m_showAfterMs;
    QElapsedTimer m_timer;
    std::unique_ptr<QProgressDialog> m_dialog;
    bool m_shown = false;
    int m_lastValue = -1;
    int m_lastMaximum = -1;
};
