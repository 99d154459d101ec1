/*
 * Resolves a camera event against the car park's data. At an exit the plate key is matched against
 * the open stays' keys with MatchPlate. At an entry the store is asked for the vehicles with the
 * same key.
 */
#include "devices/GateMatch.h"

#include "data/UnitData.h"

TGateNotice ResolveExit(const TCameraEvent &AEvent, const TOpenStayKeyList &AOpenStays)
{
    TGateNotice notice;
    notice.Event = AEvent;
    QStringList keys;
    // The keys are built in the order of AOpenStays, so each candidate index MatchPlate returns
    // maps back to the same stay.
    keys.reserve(AOpenStays.size());
    for (const TOpenStayKey &stay : AOpenStays)
        keys << stay.NumberKey;
    const TPlateMatch match = MatchPlate(AEvent.Plate.Key, keys);
    notice.Kind = match.Kind;
    for (const int index : match.Candidates)
        notice.Stays << AOpenStays[index];
    return notice;
}

TGateNotice ResolveEntry(const TCameraEvent &AEvent)
{
    TGateNotice notice;
    notice.Event = AEvent;
    notice.Vehicles = DModule->GetAutosWithSameNumber(AEvent.Plate.Key, 0);
    notice.Kind = notice.Vehicles.size() == 1 ? TPlateMatchKind::Exact
                  : notice.Vehicles.isEmpty() ? TPlateMatchKind::None
                                              : TPlateMatchKind::Ambiguous;
    return notice;
}
