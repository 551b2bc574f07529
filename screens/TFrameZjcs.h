#pragma once
// The religious activity venues screen: entry, list and blank form of table zjcs, all from the record-frame engine.
#include "screens/TRecordFrame.h"

class TFrameZjcs : public TRecordFrame
{
    Q_OBJECT
public:
    TFrameZjcs(AppShared &shared, QWidget *parent);

    void lvQueryListSelectItem(QTreeWidgetItem *item, bool selected) { listSelectItem(item, selected); }
};
