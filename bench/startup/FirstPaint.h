#pragma once
// Ends the program right after the window's first paint, writing on standard output how long the program took
// from its start to that moment. Shared by both start-up programs, so that both end at the same point.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

class FirstPaint : public QObject
{
public:
    explicit FirstPaint(const QElapsedTimer &sinceStart) : m_sinceStart(sinceStart) {}
    void watch(QWidget *window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // After the whole window (the children too) has been painted and flushed.
            QTimer::singleShot(0, [this] {
                std::printf("%.2f\n", double(m_sinceStart.nsecsElapsed()) / 1e6);
                std::fflush(stdout);
                ::_exit(0);
            });
        }
        return false;
    }

private:
    const QElapsedTimer &m_sinceStart;
    bool m_seen = false;
};
