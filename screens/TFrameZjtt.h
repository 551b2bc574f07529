#pragma once
#include "screens/TFrame.h"

class QComboBox;

class TFrameZjtt : public TFrame
{
    Q_OBJECT
public:
    TFrameZjtt(AppShared &shared, QWidget *parent);
    QWidget *firstControl() override;

private:
    QComboBox *m_cbJiaobie = nullptr;
};
