#pragma once
#include "screens/TFrame.h"

class QComboBox;

class TFrameZjcs : public TFrame
{
    Q_OBJECT
public:
    TFrameZjcs(AppShared &shared, QWidget *parent);
    QWidget *firstControl() override;

private:
    QComboBox *m_cbJiaobie = nullptr;
};
