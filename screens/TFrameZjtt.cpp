/*
 * Ties the screen to the zjtt definition, which the base holds by reference.
 */
#include "screens/TFrameZjtt.h"

#include "db/RecordTables.h"

TFrameZjtt::TFrameZjtt(AppShared &shared, QWidget *parent)
    : TRecordFrame(shared, tables::byName(QStringLiteral("zjtt")), parent)
{
}
