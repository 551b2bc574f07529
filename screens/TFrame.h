#pragma once
// A screen of the main window. FrameEnter runs whenever the focus enters the screen from a control outside it
// (the main window watches the focus; message boxes and other windows do not count).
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
