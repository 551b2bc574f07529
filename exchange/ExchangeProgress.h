#pragma once
// What the exchange code shows while it runs. The settings screen puts it into its progress controls, the
// command-line tool onto standard error; the default shows nothing.
#include <QString>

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
    // Called once per imported row; throws AppError when the operator asked the import to stop. The rows handled
    // before stay in the database.
    virtual void checkStop() {}
};
