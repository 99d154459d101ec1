// Camera event to the notice on screen: 1,000 exit events of vehicles parked
// on a generated car park posted as JSON webhooks (with their picture) to the
// real listener on a loopback port, each on a connection of its own; the desk's
// work follows as its slot does it (the notice resolves the plate against the
// open stays and shows it; the event is kept with its picture once painted),
// and each is timed from its connection's start to the notice's plate label
// painting the new plate. Beside it, in the same run, the floors: parsing the
// same request alone, and resolving and showing without the network; and the
// keeping that follows the paint.
//
//   bench_camera_notice [--db PATH] [--events N]
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "bench/common/BenchArgs.h"
#include "data/UnitData.h"
#include "data/UnitDataSql.h"
#include "devices/CameraFormats.h"
#include "devices/CameraListener.h"
#include "devices/GateEvents.h"
#include "shell/UnitGateNotice.h"

namespace {

// The picture of the webhook fixture, as cameras send it (base64 JPEG).
QString FixturePicture()
{
    QFile file(QStringLiteral(TOLLVANE_SOURCE_DIR "/tests/fixtures/webhook.json"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("image")).toString();
}

QByteArray Webhook(const QString &APlate, const QString &APicture)
{
    QJsonObject body{{"camera", "bench-exit"}, {"plate", APlate}, {"confidence", 0.93}, {"image", APicture}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QByteArray Request(const QByteArray &ABody)
{
    return "POST /camera/bench-exit HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
           "Content-Type: application/json\r\nContent-Length: "
           + QByteArray::number(ABody.size()) + "\r\n\r\n" + ABody;
}

double Percentile(QList<double> AValues, double AShare)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues.at(qMin(AValues.size() - 1, int(AShare * AValues.size())));
}

// Counts the paints of a widget and notes when the latest began, on the
// running timer: the deferred work after a paint is not the operator's wait.
class TPaintCounter : public QObject {
public:
    int Paints = 0;
    const QElapsedTimer *Timer = nullptr;
    double PaintedMs = 0;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AEvent->type() == QEvent::Paint) {
            ++Paints;
            PaintedMs = Timer && Timer->isValid() ? Timer->nsecsElapsed() / 1e6 : 0;
        }
        return QObject::eventFilter(AWatched, AEvent);
    }
};

void Keep(const TGateNotice &ANotice)
{
    TGateEvent record = GateEventRecord(ANotice);
    record.Picture = KeepGatePicture(ANotice.Event);
    DModule->AddGateEvent(record);
}

// What the desk's slot does with an event: shown, then kept once painted.
void ShowAndKeep(TFormGateNotice &ANotice, const TCameraEvent &AEvent)
{
    ANotice.ShowEvent(AEvent);
    QTimer::singleShot(0, &ANotice, [notice = ANotice.Notice()] { Keep(notice); });
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir cache; // the kept pictures
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    QApplication app(argc, argv);
    const TBenchArgs args = ReadBenchArgs(app.arguments(), 1);
    const int events = std::max(1, BenchArgValue(app.arguments(), "--events", "1000").toInt());
    TDModule module;
    if (!OpenBenchModule(module, args.Database))
        return 1;
    module.UpgradeSchemaObjects(); // a car park generated before the events were kept
    TOpenStayKeyList parked = module.GetOpenStayKeys();
    if (parked.isEmpty()) {
        // The generator writes stays straight into their table: the vehicles'
        // open stays are filled in once, as the start-up upgrade fills them.
        module.Connection().ExecuteSql("UPDATE AUTO SET OPEN_ACTION_ID = (" + NewestOpenStayOf("AUTO.ID") + ")");
        parked = module.GetOpenStayKeys();
    }
    const QString picture = FixturePicture();
    if (parked.isEmpty() || picture.isEmpty()) {
        std::fprintf(stderr, "no open stays or no fixture picture\n");
        return 1;
    }

    TCameraListener listener;
    TCameraListenerSettings settings;
    settings.Cameras = {{QStringLiteral("bench-exit"), TGateRole::Exit, QString(), QString(), 4 * 1024 * 1024}};
    const QString error = listener.Start(settings);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    TFormGateNotice notice;
    TPaintCounter painted;
    notice.LabelPlate->installEventFilter(&painted);
    // Queued to the notice's thread, as the desk's window takes the events.
    QObject::connect(&listener, &TCameraListener::EventReceived, &notice,
                     [&notice](const TCameraEvent &AEvent) { ShowAndKeep(notice, AEvent); });

    QList<double> toScreen, parsing, showing, keeping;
    int exact = 0;
    for (int i = 0; i < events; ++i) {
        const TOpenStayKey &stay = parked[i % parked.size()];
        const QByteArray body = Webhook(stay.Gosnomer, picture);
        const QByteArray request = Request(body);

        const QString before = notice.LabelPlate->text();
        const int paintsBefore = painted.Paints;
        QTcpSocket camera;
        QElapsedTimer timer;
        painted.Timer = &timer;
        timer.start();
        camera.connectToHost(QHostAddress::LocalHost, listener.Port());
        if (!camera.waitForConnected(5000))
            break;
        camera.write(request);
        // Until the label has been painted with this event's plate.
        while ((notice.LabelPlate->text() == before && i > 0) || painted.Paints == paintsBefore) {
            if (timer.elapsed() > 5000)
                break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        if (painted.Paints == paintsBefore)
            break;
        toScreen << painted.PaintedMs;
        painted.Timer = nullptr;
        exact += notice.Notice().MayActAlone() ? 1 : 0;
        if (camera.state() != QAbstractSocket::UnconnectedState)
            camera.waitForDisconnected(5000);
        QCoreApplication::processEvents(); // the event kept after its paint, as at an idle desk

        // The floors of the same event, in the same run.
        TCameraRequest parsed;
        parsed.ContentType = QStringLiteral("application/json");
        parsed.Body = body;
        TCameraEvent event;
        event.CameraId = QStringLiteral("bench-exit");
        event.Role = TGateRole::Exit;
        QElapsedTimer floor;
        floor.start();
        ParseCameraRequest(parsed, event);
        parsing << floor.nsecsElapsed() / 1e6;
        floor.restart();
        notice.ShowEvent(event);
        showing << floor.nsecsElapsed() / 1e6;
        floor.restart();
        Keep(notice.Notice());
        keeping << floor.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents(); // its paint, not timed
    }
    if (toScreen.size() != events) {
        std::fprintf(stderr, "%lld of %d events reached the screen\n", static_cast<long long>(toScreen.size()),
                     events);
        return 1;
    }
    std::printf("open stays: %lld; events: %d, matched exactly: %d; refused: %d\n",
                static_cast<long long>(parked.size()), events, exact, listener.Refused());
    std::printf("%-44s %10s %10s\n", "", "median ms", "p99 ms");
    std::printf("%-44s %10.3f %10.3f\n", "event received to notice painted", Percentile(toScreen, 0.5),
                Percentile(toScreen, 0.99));
    std::printf("%-44s %10.3f %10.3f\n", "floor: parsing alone", Percentile(parsing, 0.5), Percentile(parsing, 0.99));
    std::printf("%-44s %10.3f %10.3f\n", "floor: resolve and show, no network", Percentile(showing, 0.5),
                Percentile(showing, 0.99));
    std::printf("%-44s %10.3f %10.3f\n", "after the paint: keeping the event", Percentile(keeping, 0.5),
                Percentile(keeping, 0.99));
    std::printf("goal: median < 100 ms, p99 < 300 ms: %s\n",
                Percentile(toScreen, 0.5) < 100 && Percentile(toScreen, 0.99) < 300 ? "met" : "NOT met");
    return 0;
}
