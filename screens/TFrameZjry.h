#pragma once
// The clergy screen: entry, list and blank form of table zjry from the record-frame engine, and the screen's own
// rules: the chain religion -> sect -> clergy title, the religious-name prompts, the name placeholder and the
// citizen ID number check on leaving the ID field.
#include "screens/TRecordFrame.h"

class TFrameZjry : public TRecordFrame
{
    Q_OBJECT
public:
    TFrameZjry(AppShared &shared, QWidget *parent);

    void lvquerylistSelectItem(QTreeWidgetItem *item, bool selected) { listSelectItem(item, selected); }

    void cbJiaobieChange() override;
    void cbPaibieChange();
    void cbBajzsfEnter();
    void fillCbBajzsf();
    void EditJiaomingEnter();
    void EditXingmingEnter();
    void EditSfzhmExit();

protected:
    bool addsNoListTerm(const QLineEdit *edit) const override;
    QString valueOf(const QWidget *control) const override;
};
