#include "screens/TFrameZjtt.h"

#include <QComboBox>
#include <QVBoxLayout>

TFrameZjtt::TFrameZjtt(AppShared &shared, QWidget *parent) : TFrame(shared, parent)
{
    auto *layout = new QVBoxLayout(this);
    m_cbJiaobie = new QComboBox(this);
    m_cbJiaobie->setObjectName(QStringLiteral("cbJiaobie"));
    layout->addWidget(m_cbJiaobie, 0, Qt::AlignTop);
}

QWidget *TFrameZjtt::firstControl()
{
    return m_cbJiaobie;
}
