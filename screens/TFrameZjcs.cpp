/*
 * Gives the record-frame engine the table definition that tables::byName() finds for zjcs.
 */
#include "screens/TFrameZjcs.h"

#include "db/RecordTables.h"

TFrameZjcs::TFrameZjcs(AppShared &shared, QWidget *parent)
    : TRecordFrame(shared, tables::byName(QStringLiteral("zjcs")), parent)
{
}
