#pragma once
// The settings screen: the office's level and home region, confirmed with "确认设置".
#include "screens/TFrame.h"

class QPushButton;

class TFrameSetting : public TFrame
{
    Q_OBJECT
public:
    TFrameSetting(AppShared &shared, QWidget *parent);

    void FrameEnter() override;
    QWidget *firstControl() override;
    void BtnSaveClick();

private:
    QPushButton *m_btnSave = nullptr;
};
