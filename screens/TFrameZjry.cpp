#include "screens/TFrameZjry.h"

#include <QComboBox>
#include <QVBoxLayout>

TFrameZjry::TFrameZjry(AppShared &shared, QWidget *parent) : TFrame(shared, parent)
{
    auto *layout = new QVBoxLayout(this);
    m_cbJiaobie = new QComboBox(this);
    m_cbJiaobie->setObjectName(QStringLiteral("cbJiaobie"));
    layout->addWidget(m_cbJiaobie, 0, Qt::AlignTop);
}

QWidget *TFrameZjry::firstControl()
{
    return m_cbJiaobie;
}
