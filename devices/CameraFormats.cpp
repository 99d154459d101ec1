/*
 * Turns one received camera request into a TCameraEvent, choosing the parser by content type.
 * Multipart forms and XML bodies go to the Hikvision ANPR reader. Any other body goes to the JSON
 * reader, which takes the webhook when a "plate" key is present and the Dahua event otherwise.
 * Each parser sets format, time, confidence and picture, then ends in SetPlate, so it returns an
 * empty text only when a plate key was read. Fields may already be set on an event whose parse
 * then fails.
 */
#include "devices/CameraFormats.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <pugixml.hpp>

// Kept outside the anonymous namespace because the listener compares returned texts with it to
// tell a dropped alert from a refusal, so no other reason may share its wording.
const QString OtherCameraEvent = QStringLiteral("Событие камеры не о номере.");

namespace {

const QString NoPlateEvent = QStringLiteral("В запросе нет события распознавания номера.");
const QString BadPicture = QStringLiteral("Снимок в событии повреждён.");

// Tries ISO 8601 with milliseconds, then the two space-separated forms; an empty or unreadable
// text falls back to the current time.
QDateTime ParseTime(const QString &AText)
{
    QDateTime time = QDateTime::fromString(AText, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(AText, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (!time.isValid())
        time = QDateTime::fromString(AText, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return time.isValid() ? time : QDateTime::currentDateTime();
}

QString SetPlate(TCameraEvent &AEvent, const QString &AText)
{
    AEvent.PlateText = AText.trimmed();
    AEvent.Plate = ReadPlate(AEvent.PlateText);
    // The key is what ReadPlate derived from the trimmed text; an empty key refuses the event even
    // when the camera sent some text.
    return AEvent.Plate.Key.isEmpty() ? QStringLiteral("В событии камеры нет номера.") : QString();
}

// The alert's picture of the plate, else of the vehicle, else any picture.
QByteArray HikvisionPicture(const TCameraRequest &ARequest)
{
    // Names are tried in this order, each matching any part whose name begins with it, so a plate
    // picture wins over a vehicle picture whatever the form's order; empty parts are passed over.
    for (const char *name : {"licensePlatePicture", "detectionPicture", "vehiclePicture"}) {
        for (auto part = ARequest.Parts.cbegin(); part != ARequest.Parts.cend(); ++part) {
            if (part.key().startsWith(QLatin1String(name)) && !part.value().isEmpty())
                return part.value();
        }
    }
    // PartTypes iterates in key order, so the fallback is the first part by name whose type is an
    // image.
    for (auto type = ARequest.PartTypes.cbegin(); type != ARequest.PartTypes.cend(); ++type) {
        if (type.value().startsWith(QLatin1String("image/")))
            return ARequest.Parts.value(type.key());
    }
    return QByteArray();
}

QString ParseHikvision(const QByteArray &AXml, TCameraEvent &AEvent)
{
    pugi::xml_document document;
    if (!document.load_buffer(AXml.constData(), size_t(AXml.size())))
        return QStringLiteral("Событие камеры Hikvision не читается как XML.");
    const pugi::xml_node alert = document.child("EventNotificationAlert");
    if (!alert)
        return NoPlateEvent;
    if (QString::fromUtf8(alert.child_value("eventType")).compare(QLatin1String("ANPR"), Qt::CaseInsensitive) != 0)
        return OtherCameraEvent;
    // Without an ANPR node pugixml gives a null node whose values read as empty, so the alert ends
    // in SetPlate's no-plate reason.
    const pugi::xml_node anpr = alert.child("ANPR");
    AEvent.Format = TCameraFormat::Hikvision;
    AEvent.Time = ParseTime(QString::fromUtf8(alert.child_value("dateTime")));
    const pugi::xml_node confidence = anpr.child("confidenceLevel");
    if (confidence)
        AEvent.Confidence = confidence.text().as_double() / 100;
    return SetPlate(AEvent, QString::fromUtf8(anpr.child_value("licensePlate")));
}

// The picture's text in base64, absent or valid.
QString DecodePicture(const QJsonValue &AValue, TCameraEvent &AEvent)
{
    if (AValue.isUndefined() || AValue.isNull())
        return QString();
    const auto decoded = QByteArray::fromBase64Encoding(AValue.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // A value that is not a string is refused too, and decoding is strict, so one stray character
    // rejects the whole picture.
    if (!AValue.isString() || !decoded)
        return BadPicture;
    AEvent.Picture = *decoded;
    return QString();
}

// Dahua's traffic junction event: the plate under Picture.Plate (the
// picture upload) or under TrafficCar (the event stream's data).
QString ParseDahua(const QJsonObject &AObject, TCameraEvent &AEvent)
{
    const QJsonObject picture = AObject.value(QLatin1String("Picture")).toObject();
    // Picture.Plate is preferred; only without it is TrafficCar read, and a missing one gives an
    // empty object and so no plate.
    const QJsonObject plate = picture.contains(QLatin1String("Plate"))
                                  ? picture.value(QLatin1String("Plate")).toObject()
                                  : AObject.value(QLatin1String("TrafficCar")).toObject();
    AEvent.Format = TCameraFormat::Dahua;
    const QJsonObject snap = picture.value(QLatin1String("SnapInfo")).toObject();
    AEvent.Time = snap.contains(QLatin1String("AccurateTime"))
                      ? ParseTime(snap.value(QLatin1String("AccurateTime")).toString())
                      : ParseTime(QString());
    if (plate.contains(QLatin1String("Confidence")))
        AEvent.Confidence = plate.value(QLatin1String("Confidence")).toDouble() / 100;
    // A broken picture refuses the event before the plate is read.
    const QString pictureError =
        DecodePicture(picture.value(QLatin1String("NormalPic")).toObject().value(QLatin1String("Content")), AEvent);
    if (!pictureError.isEmpty())
        return pictureError;
    return SetPlate(AEvent, plate.value(QLatin1String("PlateNumber")).toString());
}

QString ParseWebhook(const QJsonObject &AObject, TCameraEvent &AEvent)
{
    AEvent.Format = TCameraFormat::Json;
    AEvent.Time = ParseTime(AObject.value(QLatin1String("time")).toString());
    const QJsonValue confidence = AObject.value(QLatin1String("confidence"));
    // The webhook's confidence is taken as already in 0..1, and only when it is a JSON number; a
    // string leaves -1.
    if (confidence.isDouble())
        AEvent.Confidence = confidence.toDouble();
    const QString pictureError = DecodePicture(AObject.value(QLatin1String("image")), AEvent);
    if (!pictureError.isEmpty())
        return pictureError;
    return SetPlate(AEvent, AObject.value(QLatin1String("plate")).toString());
}

QString ParseJson(const QByteArray &ABody, TCameraEvent &AEvent)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(ABody, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QStringLiteral("Событие камеры не читается как JSON.");
    const QJsonObject object = document.object();
    // A body with "plate" is read as the webhook even if it also carries Dahua keys.
    if (object.contains(QLatin1String("plate")))
        return ParseWebhook(object, AEvent);
    if (object.contains(QLatin1String("Picture")) || object.contains(QLatin1String("TrafficCar")))
        return ParseDahua(object, AEvent);
    return NoPlateEvent;
}

bool IsXml(const QString &AType)
{
    return AType == QLatin1String("application/xml") || AType == QLatin1String("text/xml");
}

} // namespace

QString ParseCameraRequest(const TCameraRequest &ARequest, TCameraEvent &AEvent)
{
    if (ARequest.ContentType == QLatin1String("multipart/form-data")) {
        for (auto type = ARequest.PartTypes.cbegin(); type != ARequest.PartTypes.cend(); ++type) {
            // Only parts that declared a content type are looked at; the first by name that is XML
            // by type or by a ".xml" name decides the result.
            if (!IsXml(type.value()) && !type.key().endsWith(QLatin1String(".xml")))
                continue;
            const QString error = ParseHikvision(ARequest.Parts.value(type.key()), AEvent);
            if (error.isEmpty())
                AEvent.Picture = HikvisionPicture(ARequest);
            return error;
        }
        return NoPlateEvent;
    }
    if (IsXml(ARequest.ContentType))
        return ParseHikvision(ARequest.Body, AEvent);
    // Everything else, text/plain included, is read as JSON.
    return ParseJson(ARequest.Body, AEvent);
}

QString JsonCameraId(const QByteArray &ABody)
{
    // Empty when the body is not a JSON object or lacks a string "camera".
    return QJsonDocument::fromJson(ABody).object().value(QLatin1String("camera")).toString();
}
