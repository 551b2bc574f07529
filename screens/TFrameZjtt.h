#pragma once
// The religious organisations screen: entry, list and blank form of table zjtt, all from the record-frame engine.
#include "screens/TRecordFrame.h"

class TFrameZjtt : public TRecordFrame
{
    Q_OBJECT
public:
    TFrameZjtt(AppShared &shared, QWidget *parent);

    void lvQuerylistSelectItem(QTreeWidgetItem *item, bool selected) { listSelectItem(item, selected); }
};
