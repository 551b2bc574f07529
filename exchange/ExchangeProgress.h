#pragma once
// What the exchange code shows while it runs. The settings screen puts it into its progress controls, the
// command-line tool onto standard error; the default shows nothing.
#include "platform/AppError.h"

#include <QString>

// Thrown by checkStop when the operator stopped the command (the settings screen's "取消", closing the window,
// Ctrl+C in the command-line tool). The commands catch it and say what was kept.
class ExchangeCancelled : public AppError
{
public:
    ExchangeCancelled() : AppError(QStringLiteral("已取消")) {}
};

class ExchangeProgress
{
public:
    virtual ~ExchangeProgress() = default;

    // The current table's label (StaticTextP).
    virtual void setLabel(const QString &) {}
    // Percentage of the current table done (ProgressBar1), 0 to 100.
    virtual void setBar(int) {}
    // The figure beside the bar (StaticText), such as "34%[1/3]".
    virtual void setFigure(const QString &) {}
    // Lets pending window messages run, so the window repaints and the elapsed time advances.
    virtual void processEvents() {}
    // Stops the elapsed-time counter (Timer1).
    virtual void stopTimer() {}
    // Called once per row that an import or export is about to handle; throws ExchangeCancelled when the operator
    // asked the command to stop. The rows an import handled before stay in the database; an export that stops
    // writes no file.
    virtual void checkStop() {}
};
