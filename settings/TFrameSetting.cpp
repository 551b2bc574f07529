#include "settings/TFrameSetting.h"

#include <QPushButton>
#include <QVBoxLayout>

TFrameSetting::TFrameSetting(AppShared &shared, QWidget *parent) : TFrame(shared, parent)
{
    auto *layout = new QVBoxLayout(this);
    m_btnSave = new QPushButton(QStringLiteral("确认设置"), this);
    m_btnSave->setObjectName(QStringLiteral("BtnSave"));
    layout->addWidget(m_btnSave, 0, Qt::AlignCenter);
}

QWidget *TFrameSetting::firstControl()
{
    return m_btnSave;
}

void TFrameSetting::FrameEnter()
{
    m_shared.Settings->LoadSettings(*m_shared.PubDB);
}

void TFrameSetting::BtnSaveClick()
{
    m_shared.Settings->SaveSettings(*m_shared.PubDB);
}
