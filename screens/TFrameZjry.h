#pragma once
// The clergy screen: entry, list and blank form of table zjry, all from the record-frame engine.
#include "screens/TRecordFrame.h"

class TFrameZjry : public TRecordFrame
{
    Q_OBJECT
public:
    TFrameZjry(AppShared &shared, QWidget *parent);

    void lvquerylistSelectItem(QTreeWidgetItem *item, bool selected) { listSelectItem(item, selected); }
};
