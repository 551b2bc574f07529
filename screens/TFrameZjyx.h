#pragma once
#include "screens/TFrame.h"

class QComboBox;

class TFrameZjyx : public TFrame
{
    Q_OBJECT
public:
    TFrameZjyx(AppShared &shared, QWidget *parent);
    QWidget *firstControl() override;

private:
    QComboBox *m_cbJiaobie = nullptr;
};
