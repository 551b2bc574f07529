#pragma once
// A screen of the main window. The main window runs FrameEnter when it switches to the screen from another one and
// when it is first shown; no other focus move (a message box, a Tab cycle, a click after a box) enters a screen.
#include "db/AppShared.h"

#include <QWidget>

class TFrame : public QWidget
{
    Q_OBJECT
public:
    TFrame(AppShared &shared, QWidget *parent) : QWidget(parent), m_shared(shared) {}

    virtual void FrameEnter() {}
    // The control that becomes active when the screen's toolbar action runs (cbJiaobie, or BtnSave).
    virtual QWidget *firstControl() = 0;

protected:
    AppShared &m_shared;
};
