// Camera event received to the event on the desk's thread: 1,000 events
// posted to the listener on a loopback port, each on a new connection as a
// camera sends it, timed from the first byte written to the queued signal's
// slot on the main thread; beside the floor of parsing the same requests
// alone. Prints median and p99 in milliseconds for each format.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>

#include "devices/CameraFormats.h"
#include "devices/CameraListener.h"

namespace {

// Events sets both the parse and delivery loop counts and the size main demands of each result
// list; a shorter list means a step stopped early.
constexpr int Events = 1000;

// One camera format carried two ways: the raw header value and body sent over the socket, and
// Parsed, the same request already split, handed straight to the parser for the floor.
struct TFormatCase {
    const char *Name;
    QByteArray ContentType; // the whole header value
    QByteArray Body;
    TCameraRequest Parsed;  // the same request as the listener hands it to the parser
};

// A missing or unreadable fixture gives an empty array rather than an error, so the failure shows
// up later as a failed parse or a short run.
QByteArray Fixture(const char *AName)
{
    QFile file(QStringLiteral(TOLLVANE_SOURCE_DIR "/tests/fixtures/") + QLatin1String(AName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TFormatCase Webhook()
{
    TFormatCase format{"json webhook", "application/json", Fixture("webhook.json"), {}};
    format.Parsed.ContentType = QStringLiteral("application/json");
    format.Parsed.Body = format.Body;
    return format;
}

// The multipart body is built by hand: the XML part first, then the JPEG, each closed with CRLF,
// and the whole ended by the boundary followed by "--". Parsed holds the same two parts by name,
// with the content type stripped of its boundary parameter.
TFormatCase Hikvision()
{
    const QByteArray xml = Fixture("hikvision_anpr.xml");
    const QByteArray picture = Fixture("plate.jpg");
    const QByteArray boundary = "bench-boundary";
    QByteArray body;
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"anpr.xml\"; filename=\"anpr.xml\"\r\n"
            "Content-Type: application/xml\r\n\r\n" + xml + "\r\n";
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"licensePlatePicture.jpg\"; "
            "filename=\"licensePlatePicture.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n" + picture + "\r\n";
    body += "--" + boundary + "--\r\n";
    TFormatCase format{"hikvision multipart", "multipart/form-data; boundary=" + boundary, body, {}};
    format.Parsed.ContentType = QStringLiteral("multipart/form-data");
    format.Parsed.Parts = {{"anpr.xml", xml}, {"licensePlatePicture.jpg", picture}};
    format.Parsed.PartTypes = {{"anpr.xml", "application/xml"}, {"licensePlatePicture.jpg", "image/jpeg"}};
    return format;
}

double Percentile(QList<double> AValues, double AShare)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues.at(qMin(AValues.size() - 1, int(AShare * AValues.size())));
}

// Any parse error returns an empty list at once, which main reports as "failed".
QList<double> TimeParsing(const TFormatCase &AFormat)
{
    QList<double> times;
    for (int i = 0; i < Events; ++i) {
        QElapsedTimer timer;
        timer.start();
        TCameraEvent event;
        if (!ParseCameraRequest(AFormat.Parsed, event).isEmpty())
            return {};
        times << timer.nsecsElapsed() / 1e6;
    }
    return times;
}

QList<double> TimeDelivery(TCameraListener &AListener, const TFormatCase &AFormat)
{
    int delivered = 0;
    // The counter is the only link between the slot and the loop below; disconnecting it at the
    // end lets the next format count from zero.
    const QMetaObject::Connection connection =
        QObject::connect(&AListener, &TCameraListener::EventReceived, [&delivered] { ++delivered; });
    // Connection: close asks the listener to end each connection, as a camera opening one per
    // event expects.
    const QByteArray request = "POST /camera/bench HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: "
                               + AFormat.ContentType + "\r\nContent-Length: " + QByteArray::number(AFormat.Body.size())
                               + "\r\n\r\n" + AFormat.Body;
    QList<double> times;
    for (int i = 0; i < Events; ++i) {
        QTcpSocket camera;
        QElapsedTimer timer;
        timer.start();
        camera.connectToHost(QHostAddress::LocalHost, AListener.Port());
        if (!camera.waitForConnected(5000))
            break;
        camera.write(request);
        // Event i has arrived when delivered moves from i to i+1; each wait lasts at most 50 ms,
        // so the 5 s limit is checked even when nothing comes.
        while (delivered == i && timer.elapsed() < 5000) // until this event arrives
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // A timeout, or a count that skipped past i+1, stops the loop and leaves fewer than Events
        // times.
        if (delivered != i + 1)
            break;
        times << timer.nsecsElapsed() / 1e6;
        // Waiting for the listener to close this socket keeps the next connection from overlapping
        // it.
        if (camera.state() != QAbstractSocket::UnconnectedState)
            camera.waitForDisconnected(5000);
    }
    QObject::disconnect(connection);
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TCameraListener listener;
    TCameraListenerSettings settings;
    // Only one camera is configured, named bench, the name the requests post to under /camera/.
    settings.Cameras = {{QStringLiteral("bench"), TGateRole::Exit, QString(), QString(), 4 * 1024 * 1024}};
    const QString error = listener.Start(settings);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%-22s %8s %10s %10s %14s %14s\n", "format", "events", "median ms", "p99 ms", "floor median", "floor p99");
    // For each format the parse floor is timed first, then delivery, both against the one listener
    // started above.
    for (const TFormatCase &format : {Webhook(), Hikvision()}) {
        const QList<double> floor = TimeParsing(format);
        const QList<double> delivery = TimeDelivery(listener, format);
        if (floor.size() != Events || delivery.size() != Events) {
            std::fprintf(stderr, "%s: %lld of %d events delivered, parse %s\n", format.Name,
                         static_cast<long long>(delivery.size()), Events, floor.isEmpty() ? "failed" : "ok");
            return 1;
        }
        std::printf("%-22s %8d %10.3f %10.3f %14.4f %14.4f\n", format.Name, Events, Percentile(delivery, 0.5),
                    Percentile(delivery, 0.99), Percentile(floor, 0.5), Percentile(floor, 0.99));
    }
    std::printf("refused: %d\n", listener.Refused());
    // The exit status fails whenever the listener refused any request, even if every event was
    // timed.
    return listener.Refused() == 0 ? 0 : 1;
}
