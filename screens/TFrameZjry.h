#pragma once
#include "screens/TFrame.h"

class QComboBox;

class TFrameZjry : public TFrame
{
    Q_OBJECT
public:
    TFrameZjry(AppShared &shared, QWidget *parent);
    QWidget *firstControl() override;

private:
    QComboBox *m_cbJiaobie = nullptr;
};
