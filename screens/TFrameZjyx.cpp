#include "screens/TFrameZjyx.h"

#include <QComboBox>
#include <QVBoxLayout>

TFrameZjyx::TFrameZjyx(AppShared &shared, QWidget *parent) : TFrame(shared, parent)
{
    auto *layout = new QVBoxLayout(this);
    m_cbJiaobie = new QComboBox(this);
    m_cbJiaobie->setObjectName(QStringLiteral("cbJiaobie"));
    layout->addWidget(m_cbJiaobie, 0, Qt::AlignTop);
}

QWidget *TFrameZjyx::firstControl()
{
    return m_cbJiaobie;
}
