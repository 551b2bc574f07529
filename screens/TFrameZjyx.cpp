/*
 * Selects the zjyx definition, from which the base constructor builds the panels.
 */
#include "screens/TFrameZjyx.h"

#include "db/RecordTables.h"

TFrameZjyx::TFrameZjyx(AppShared &shared, QWidget *parent)
    : TRecordFrame(shared, tables::byName(QStringLiteral("zjyx")), parent)
{
}
