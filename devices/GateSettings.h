#pragma once
// The gate's devices as the car park configures them: cameras and barriers
// as one JSON text for the car park's store, the thermal printer among the
// desk's own settings.
#include <QList>
#include <QString>
#include <QStringList>

#include "devices/Barrier.h"
#include "devices/CameraListener.h"
#include "devices/ThermalPrinter.h"

class QSettings;

// A gate: its barrier, the cameras whose events it answers and when it opens
// without the operator.
struct TGate {
    QString Name;
    TGateRole Role = TGateRole::Entry;
    QStringList CameraIds;
    TBarrierSettings Barrier;
    bool OpenOnCheckIn = false;      // on a registered vehicle's check-in
    bool OpenOnPaidCheckOut = false; // on a check-out with nothing owed
};

struct TGateSettings {
    TCameraListenerSettings Listener;
    QList<TGate> Gates;
};

// As one JSON text; a missing or damaged text reads as no cameras and no
// gates, a missing field as its default.
QString GateSettingsText(const TGateSettings &ASettings);
TGateSettings GateSettingsFromText(const QString &AText);

TThermalPrinterSettings ReadThermalPrinterSettings(const QSettings &ADesk);
void WriteThermalPrinterSettings(QSettings &ADesk, const TThermalPrinterSettings &ASettings);
