#pragma once
// What a camera's event means at the desk: at an entry the registered
// vehicles of the plate (none: a new vehicle's card); at an exit the open
// stay the plate belongs to, exactly or as a suggestion for a misread.
#include "data/Records.h"
#include "devices/CameraEvent.h"

struct TGateNotice {
    TCameraEvent Event;
    TPlateMatchKind Kind = TPlateMatchKind::None;
    TOpenStayKeyList Stays;  // at an exit: the stay, or the stays offered
    TAutoList Vehicles;      // at an entry: the registered vehicles of the key

    // Only an exact match may be acted on without the operator.
    bool MayActAlone() const { return Kind == TPlateMatchKind::Exact; }
};

// The exit's open stay among AOpenStays (as GetOpenStayKeys gives them).
TGateNotice ResolveExit(const TCameraEvent &AEvent, const TOpenStayKeyList &AOpenStays);
// The entry's vehicles, read from the store.
TGateNotice ResolveEntry(const TCameraEvent &AEvent);
