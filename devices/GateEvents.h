#pragma once
// A camera's event as the gate keeps it: what came of it at the desk and the
// picture it brought, stored whether or not anything was done.
#include "data/Records.h"
#include "devices/GateMatch.h"

// The stored form of a shown notice: the plate as read and its key, the
// vehicle or stay matched, and the outcome (no match, shown, a misread offered).
TGateEvent GateEventRecord(const TGateNotice &ANotice);

// Pictures are kept as files of the desk's own account for this many days;
// the events keep their file names.
constexpr int GatePictureDays = 90;
QString GatePictureFolder();
// Writes the event's picture beside the others and returns its file name;
// empty when the event brought none or it cannot be written.
QString KeepGatePicture(const TCameraEvent &AEvent);
