/*
 * Turns a resolved gate notice into the event record that is stored, and keeps the camera's
 * picture as a private file. GateEventRecord copies the event's time, camera, side and plate,
 * grades the outcome with OutcomeOf, and links a vehicle or stay only when a single choice is
 * left. KeepGatePicture returns the file name it wrote, for the record to keep.
 */
#include "devices/GateEvents.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include "platform/PrivateFolder.h"
#include "platform/TDateTime.h"

namespace {

TGateEventOutcome OutcomeOf(const TGateNotice &ANotice)
{
    // At an entry the grade rests on the vehicle list alone: several vehicles of one key still
    // make a Notice, and only an empty list is NoMatch.
    if (ANotice.Event.Role == TGateRole::Entry)
        return ANotice.Vehicles.isEmpty() ? TGateEventOutcome::NoMatch : TGateEventOutcome::Notice;
    switch (ANotice.Kind) {
    case TPlateMatchKind::Exact:
        return TGateEventOutcome::Notice;
    case TPlateMatchKind::None:
        return TGateEventOutcome::NoMatch;
    // Misread and Ambiguous both land here.
    default:
        return TGateEventOutcome::Suggestion;
    }
}

} // namespace

TGateEvent GateEventRecord(const TGateNotice &ANotice)
{
    const TCameraEvent &event = ANotice.Event;
    TGateEvent record;
    // An invalid camera time is stored as 0.
    record.EventTime = event.Time.isValid() ? DateTimeFromQt(event.Time) : 0;
    record.Camera = event.CameraId;
    record.Exit = event.Role == TGateRole::Exit;
    record.Plate = event.PlateText;
    record.PlateKey = event.Plate.Key;
    record.Outcome = OutcomeOf(ANotice);
    // Only what is certain is linked: the one vehicle of the plate, the
    // exactly matched stay. A misread is linked once the operator picks.
    if (record.Exit && ANotice.Kind == TPlateMatchKind::Exact) {
        // ResolveExit sets Exact only when MatchPlate found exactly one candidate, so a notice
        // from it holds one stay here.
        record.AutoId = ANotice.Stays.first().AutoId;
        record.ActionId = ANotice.Stays.first().ActionId;
    } else if (!record.Exit && ANotice.Vehicles.size() == 1) {
        record.AutoId = ANotice.Vehicles.first().Id;
    }
    return record;
}

QString GatePictureFolder()
{
    return PrivateFolder(QStringLiteral("gate-pictures"));
}

QString KeepGatePicture(const TCameraEvent &AEvent)
{
    // With no picture the folder is not looked up at all.
    const QString folder = AEvent.Picture.isEmpty() ? QString() : GatePictureFolder();
    if (folder.isEmpty())
        return QString();
    // The moment first, so the folder lists the pictures in their order.
    const QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz-"))
                         + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".jpg");
    QFile file(QDir(folder).filePath(name));
    // A failed open or a short write gives an empty name, so the event keeps no picture.
    if (!file.open(QIODevice::WriteOnly) || file.write(AEvent.Picture) != AEvent.Picture.size())
        return QString();
    file.close();
    MakeFilePrivate(file.fileName());
    return name;
}
