#include "screens/TFrameZjry.h"

#include "db/RecordTables.h"

TFrameZjry::TFrameZjry(AppShared &shared, QWidget *parent)
    : TRecordFrame(shared, tables::byName(QStringLiteral("zjry")), parent)
{
}
