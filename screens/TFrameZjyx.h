#pragma once
// The religious schools screen: entry, list and blank form of table zjyx, all from the record-frame engine.
#include "screens/TRecordFrame.h"

class TFrameZjyx : public TRecordFrame
{
    Q_OBJECT
public:
    TFrameZjyx(AppShared &shared, QWidget *parent);

    void lvQueryListSelectItem(QTreeWidgetItem *item, bool selected) { listSelectItem(item, selected); }
};
