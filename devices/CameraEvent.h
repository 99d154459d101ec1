#pragma once
// What a plate camera tells the desk, and how each camera is configured.
#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

#include "devices/Plates.h"

enum class TGateRole { Entry, Exit };

struct TCameraSettings {
    QString Id;               // the camera's name in the events' address: /camera/<Id>
    TGateRole Role = TGateRole::Entry;
    QString Secret;           // empty: none; else the X-Gate-Token header or ?token=
    QString AllowedAddress;   // empty: any; else the only client address taken
    qint64 MaxBodyBytes = 4 * 1024 * 1024;
};

// The formats cameras push events in.
enum class TCameraFormat { Hikvision, Dahua, Json };

struct TCameraEvent {
    QString CameraId;
    TGateRole Role = TGateRole::Entry;
    TCameraFormat Format = TCameraFormat::Json;
    QString PlateText;        // as the camera read it
    TPlateReading Plate;      // normalised, with its series
    double Confidence = -1;   // 0..1, or -1 when the camera gave none
    QDateTime Time;           // the camera's time of the read, else the arrival's
    QByteArray Picture;       // the plate or vehicle picture, as sent (JPEG)
};
Q_DECLARE_METATYPE(TCameraEvent)
