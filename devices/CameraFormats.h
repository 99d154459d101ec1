#pragma once
// The event formats of plate cameras, parsed into one event: Hikvision ISAPI's
// EventNotificationAlert of eventType ANPR (multipart/form-data with the XML
// and the pictures), Dahua's traffic junction plate event (JSON), and the
// plain JSON webhook {"camera", "plate", "confidence", "time", "image"}.
#include <QByteArray>
#include <QMap>
#include <QString>

#include "devices/CameraEvent.h"

// One request as the listener received it.
struct TCameraRequest {
    QString ContentType;                  // without parameters, lower case
    QByteArray Body;                      // when not multipart
    QMap<QString, QByteArray> Parts;      // multipart fields by name
    QMap<QString, QString> PartTypes;     // their content types, lower case
};

// What ParseCameraRequest says of a camera's well-formed alert of another
// kind (video loss, motion: Hikvision sends them, some as a heartbeat, to the
// same address): answered as taken and dropped, not refused.
extern const QString OtherCameraEvent;

// Fills the event's format, plate, confidence, time and picture from the
// request; the reason in Russian when the request carries no plate event.
QString ParseCameraRequest(const TCameraRequest &ARequest, TCameraEvent &AEvent);
// The webhook's "camera" field, for a request sent to no camera's address.
QString JsonCameraId(const QByteArray &ABody);
