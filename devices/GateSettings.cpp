/*
 * Converts the gate settings to and from one compact JSON text, and reads and writes the thermal
 * printer's settings under "thermal/" keys in QSettings. Each struct has a writer (…Json) and a
 * reader (…Of). Most readers fall back to the struct's default when a field is missing, so an
 * older text with fewer fields still loads. Roles and barrier kinds are stored as words, not
 * numbers.
 */
#include "devices/GateSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace {

QString RoleText(TGateRole ARole)
{
    return ARole == TGateRole::Exit ? QStringLiteral("exit") : QStringLiteral("entry");
}

TGateRole RoleOf(const QJsonValue &AValue)
{
    // Anything but "exit", including a missing role, reads as an entry.
    return AValue.toString() == QLatin1String("exit") ? TGateRole::Exit : TGateRole::Entry;
}

// The text at position n stands for TBarrierKind(n) both ways: BarrierJson indexes this list by
// int(Kind), and BarrierOf maps back with indexOf.
const QStringList BarrierKindTexts{"modbus-tcp", "modbus-rtu", "serial-text", "http"};

QJsonObject CameraJson(const TCameraSettings &ACamera)
{
    return QJsonObject{{"id", ACamera.Id},
                       {"role", RoleText(ACamera.Role)},
                       {"secret", ACamera.Secret},
                       {"allowedAddress", ACamera.AllowedAddress},
                       {"maxBodyBytes", double(ACamera.MaxBodyBytes)}};
}

TCameraSettings CameraOf(const QJsonObject &AObject)
{
    TCameraSettings camera;
    camera.Id = AObject.value("id").toString();
    camera.Role = RoleOf(AObject.value("role"));
    camera.Secret = AObject.value("secret").toString();
    camera.AllowedAddress = AObject.value("allowedAddress").toString();
    // A missing size keeps the struct's default.
    camera.MaxBodyBytes = qint64(AObject.value("maxBodyBytes").toDouble(double(camera.MaxBodyBytes)));
    return camera;
}

QJsonObject BarrierJson(const TBarrierSettings &ABarrier)
{
    // An out-of-range Kind gives an empty string from value(), which BarrierOf reads back as the
    // first kind.
    return QJsonObject{{"kind", BarrierKindTexts.value(int(ABarrier.Kind))},
                       {"timeoutMs", ABarrier.TimeoutMs},
                       {"host", ABarrier.Host},
                       {"port", ABarrier.Port},
                       {"serialPort", ABarrier.SerialPort},
                       {"baudRate", ABarrier.BaudRate},
                       {"serverAddress", ABarrier.ServerAddress},
                       {"coil", ABarrier.Coil},
                       {"pulseMs", ABarrier.PulseMs},
                       {"openCommand", QString::fromUtf8(ABarrier.OpenCommand)},
                       {"okReply", QString::fromUtf8(ABarrier.OkReply)},
                       {"url", ABarrier.Url.toString()},
                       {"postBody", QString::fromUtf8(ABarrier.PostBody)}};
}

TBarrierSettings BarrierOf(const QJsonObject &AObject)
{
    TBarrierSettings barrier;
    // An unknown or missing kind makes indexOf return -1, which is clamped to 0 ("modbus-tcp").
    barrier.Kind = TBarrierKind(qMax(0, int(BarrierKindTexts.indexOf(AObject.value("kind").toString()))));
    barrier.TimeoutMs = AObject.value("timeoutMs").toInt(barrier.TimeoutMs);
    barrier.Host = AObject.value("host").toString();
    // The port is cut to 16 bits: a stored 70000 reads as 4464.
    barrier.Port = quint16(AObject.value("port").toInt(barrier.Port));
    barrier.SerialPort = AObject.value("serialPort").toString();
    barrier.BaudRate = AObject.value("baudRate").toInt(barrier.BaudRate);
    barrier.ServerAddress = AObject.value("serverAddress").toInt(barrier.ServerAddress);
    barrier.Coil = AObject.value("coil").toInt(barrier.Coil);
    barrier.PulseMs = AObject.value("pulseMs").toInt(barrier.PulseMs);
    // A missing OpenCommand keeps its default, while OkReply and PostBody become empty. All three
    // go through UTF-8 both ways.
    barrier.OpenCommand = AObject.value("openCommand").toString(QString::fromUtf8(barrier.OpenCommand)).toUtf8();
    barrier.OkReply = AObject.value("okReply").toString().toUtf8();
    barrier.Url = QUrl(AObject.value("url").toString());
    barrier.PostBody = AObject.value("postBody").toString().toUtf8();
    return barrier;
}

QJsonObject GateJson(const TGate &AGate)
{
    return QJsonObject{{"name", AGate.Name},
                       {"role", RoleText(AGate.Role)},
                       {"cameras", QJsonArray::fromStringList(AGate.CameraIds)},
                       {"barrier", BarrierJson(AGate.Barrier)},
                       {"openOnCheckIn", AGate.OpenOnCheckIn},
                       {"openOnPaidCheckOut", AGate.OpenOnPaidCheckOut}};
}

TGate GateOf(const QJsonObject &AObject)
{
    TGate gate;
    gate.Name = AObject.value("name").toString();
    gate.Role = RoleOf(AObject.value("role"));
    for (const QJsonValue &camera : AObject.value("cameras").toArray())
        gate.CameraIds << camera.toString();
    gate.Barrier = BarrierOf(AObject.value("barrier").toObject());
    // Missing flags read as false, so a gate never opens alone unless the text says so.
    gate.OpenOnCheckIn = AObject.value("openOnCheckIn").toBool();
    gate.OpenOnPaidCheckOut = AObject.value("openOnPaidCheckOut").toBool();
    return gate;
}

} // namespace

QString GateSettingsText(const TGateSettings &ASettings)
{
    QJsonArray cameras;
    for (const TCameraSettings &camera : ASettings.Listener.Cameras)
        cameras << CameraJson(camera);
    QJsonArray gates;
    for (const TGate &gate : ASettings.Gates)
        gates << GateJson(gate);
    const QJsonObject root{{"address", ASettings.Listener.Address},
                           {"port", ASettings.Listener.Port},
                           {"cameras", cameras},
                           {"gates", gates}};
    // The text is compact JSON, with no line breaks.
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

TGateSettings GateSettingsFromText(const QString &AText)
{
    TGateSettings settings;
    // Damaged or empty text gives a null document whose object() is empty. Every field then falls
    // back to its default, and both lists stay empty.
    const QJsonObject root = QJsonDocument::fromJson(AText.toUtf8()).object();
    settings.Listener.Address = root.value("address").toString(settings.Listener.Address);
    // The listener port is narrowed to 16 bits in the same way.
    settings.Listener.Port = quint16(root.value("port").toInt(settings.Listener.Port));
    for (const QJsonValue &camera : root.value("cameras").toArray())
        settings.Listener.Cameras << CameraOf(camera.toObject());
    for (const QJsonValue &gate : root.value("gates").toArray())
        settings.Gates << GateOf(gate.toObject());
    return settings;
}

TThermalPrinterSettings ReadThermalPrinterSettings(const QSettings &ADesk)
{
    // TimeoutMs is neither read nor written here, so it always has the struct's default.
    TThermalPrinterSettings settings;
    settings.Address = ADesk.value("thermal/address").toString();
    // Any width other than exactly 384 becomes 576: a stored 512 reads back as 576.
    settings.WidthDots = ADesk.value("thermal/widthDots", settings.WidthDots).toInt() == 384 ? 384 : 576;
    settings.CheckStatus = ADesk.value("thermal/checkStatus", settings.CheckStatus).toBool();
    return settings;
}

void WriteThermalPrinterSettings(QSettings &ADesk, const TThermalPrinterSettings &ASettings)
{
    ADesk.setValue("thermal/address", ASettings.Address);
    ADesk.setValue("thermal/widthDots", ASettings.WidthDots);
    ADesk.setValue("thermal/checkStatus", ASettings.CheckStatus);
}
