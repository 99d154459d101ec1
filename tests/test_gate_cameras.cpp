// Plate events from cameras: recorded events of each format replayed with
// curl to a listener on a free loopback port reach the desk's thread by a
// queued signal; bad requests are refused with their HTTP status, counted,
// and the listener answers the next request as before.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "devices/CameraListener.h"
#include "tests/support/TestPaths.h"

// Q_DECLARE_METATYPE lets the two enums serve as QTest data columns and be read back with QFETCH;
// addColumn and QFETCH both need a registered metatype.
Q_DECLARE_METATYPE(TGateRole)
Q_DECLARE_METATYPE(TCameraFormat)

namespace {

// Fixtures are resolved under the source tree, so the recorded files are found whatever directory
// the test runs from.
QString Fixture(const QString &AName)
{
    return TestSourceDir() + "/fixtures/" + AName;
}

TCameraListenerSettings Settings()
{
    TCameraListenerSettings settings;
    settings.Cameras = {
        {QStringLiteral("gate-hik"), TGateRole::Entry, QStringLiteral("s3cret"), QString(), 1024 * 1024},
        {QStringLiteral("gate-dahua"), TGateRole::Exit, QString(), QStringLiteral("127.0.0.1"), 1024 * 1024},
        {QStringLiteral("gate-json"), TGateRole::Exit, QStringLiteral("json-key"), QString(), 64 * 1024},
        {QStringLiteral("gate-far"), TGateRole::Entry, QString(), QStringLiteral("10.20.30.40"), 1024 * 1024},
    };
    return settings;
}

// Runs curl against the listener: the HTTP status of the answer, "closed"
// when the listener closed the connection before answering, else curl's
// failure.
QString Curl(quint16 APort, const QString &APath, const QStringList &AArguments)
{
    QProcess curl;
    // -s and -o /dev/null keep the body off stdout, so with -w %{http_code} stdout holds only the
    // status digits. --max-time 60 is shorter than the 90 s wait below, so curl normally gives up
    // on its own first.
    curl.start(QStringLiteral("curl"), QStringList{"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "60"}
                                           + AArguments
                                           + QStringList{QStringLiteral("http://127.0.0.1:%1%2").arg(APort).arg(APath)});
    // If curl outlives the 90 s wait, it is killed and reaped, and "timeout" is returned. That
    // string matches no expected status, so the comparison fails instead of hanging.
    if (!curl.waitForFinished(90000)) {
        curl.kill();
        curl.waitForFinished();
        return QStringLiteral("timeout");
    }
    const QString status = QString::fromLatin1(curl.readAllStandardOutput());
    // Exit codes 52, 55 and 56 all mean the connection ended without a usable answer. The chunked
    // 100 MB row expects this "closed" result.
    switch (curl.exitCode()) {
    case 0: return status;
    case 52: // empty reply
    case 55: // failed sending
    case 56: // failed receiving
        return QStringLiteral("closed");
    default: return QStringLiteral("curl failed: %1").arg(curl.exitCode());
    }
}

// /status is the liveness probe. The refusal rows use it to show the listener still answers after
// a bad request.
QString StatusAnswer(quint16 APort)
{
    return Curl(APort, QStringLiteral("/status"), {});
}

// A file whose size is its only content: a sparse 100 MB of zeroes.
QString HugeFile(const QTemporaryDir &ADir)
{
    // Resizing a freshly created file extends it without writing any data. On failure an empty
    // name is returned, and the argument becomes a bare "@".
    QFile file(ADir.filePath(QStringLiteral("huge.bin")));
    if (!file.open(QIODevice::WriteOnly) || !file.resize(100LL * 1024 * 1024))
        return QString();
    return file.fileName();
}

} // namespace

class TestGateCameras : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Start returns error text, so an empty string means the listener is up. A non-zero Port()
        // is needed because every request in these tests is sent to it.
        QVERIFY(FListener.Start(Settings()).isEmpty());
        QVERIFY(FListener.Port() != 0);
        FEvents.clear();
        FThreads.clear();
        // The lambda's context object is this, so it runs on the test object's thread. The
        // recorded thread lets recordedEvents check delivery there. The connection is kept so
        // cleanup can drop it: init connects again for every row, and an old connection left in
        // place would record each event twice.
        FConnection = connect(&FListener, &TCameraListener::EventReceived, this, [this](const TCameraEvent &AEvent) {
            FEvents << AEvent;
            FThreads << QThread::currentThread();
        });
    }
    void cleanup()
    {
        disconnect(FConnection);
        FListener.Stop();
    }

    void recordedEvents_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("camera");
        QTest::addColumn<TGateRole>("role");
        QTest::addColumn<TCameraFormat>("format");
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("confidence");
        QTest::addColumn<QDateTime>("time");
        // The picture is read once per data table. If plate.jpg cannot be read it stays empty, and
        // recordedEvents then fails on its non-empty check.
        const QByteArray picture = [] {
            QFile file(Fixture("plate.jpg"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // The two Hikvision rows differ only in where the token travels (query or X-Gate-Token
        // header) and in the XML part's type (application/xml or text/xml). Both types must be
        // accepted.
        QTest::newRow("hikvision ISAPI multipart, token in the query")
            << "/camera/gate-hik?token=s3cret"
            << QStringList{"-F", "anpr.xml=@" + Fixture("hikvision_anpr.xml") + ";type=application/xml", "-F",
                           "licensePlatePicture.jpg=@" + Fixture("plate.jpg") + ";type=image/jpeg"}
            << "gate-hik" << TGateRole::Entry << TCameraFormat::Hikvision << "А123ВС77" << 0.96
            << QDateTime::fromString("2026-12-13T09:15:42+03:00", Qt::ISODate);
        QTest::newRow("hikvision ISAPI multipart, token in a header")
            << "/camera/gate-hik"
            << QStringList{"-H", "X-Gate-Token: s3cret", "-F",
                           "anpr.xml=@" + Fixture("hikvision_anpr.xml") + ";type=text/xml", "-F",
                           "licensePlatePicture.jpg=@" + Fixture("plate.jpg") + ";type=image/jpeg"}
            << "gate-hik" << TGateRole::Entry << TCameraFormat::Hikvision << "А123ВС77" << 0.96
            << QDateTime::fromString("2026-12-13T09:15:42+03:00", Qt::ISODate);
        // gate-dahua needs no token. The expected time has no zone, so it is compared as a local
        // time.
        QTest::newRow("dahua traffic junction")
            << "/camera/gate-dahua"
            << QStringList{"-H", "Content-Type: application/json", "--data-binary",
                           "@" + Fixture("dahua_traffic_junction.json")}
            << "gate-dahua" << TGateRole::Exit << TCameraFormat::Dahua << "К456МН177" << 0.91
            << QDateTime::fromString("2026-12-13 18:40:05.120", "yyyy-MM-dd HH:mm:ss.zzz");
        QTest::newRow("json webhook to its camera")
            << "/camera/gate-json"
            << QStringList{"-H", "X-Gate-Token: json-key", "-H", "Content-Type: application/json", "--data-binary",
                           "@" + Fixture("webhook.json")}
            << "gate-json" << TGateRole::Exit << TCameraFormat::Json << "Х777ХХ99" << 0.93
            << QDateTime::fromString("2026-12-13T12:00:00+03:00", Qt::ISODate);
        // /events carries no camera name, so the camera must come from webhook.json itself. The
        // token has to match gate-json's secret.
        QTest::newRow("json webhook naming its camera")
            << "/events?token=json-key"
            << QStringList{"-H", "Content-Type: application/json", "--data-binary", "@" + Fixture("webhook.json")}
            << "gate-json" << TGateRole::Exit << TCameraFormat::Json << "Х777ХХ99" << 0.93
            << QDateTime::fromString("2026-12-13T12:00:00+03:00", Qt::ISODate);
        // Every row compares the event's picture with these bytes, so each fixture, whatever its
        // format, must carry exactly plate.jpg's content.
        FPicture = picture;
    }
    void recordedEvents()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, arguments);
        QFETCH(QString, camera);
        QFETCH(TGateRole, role);
        QFETCH(TCameraFormat, format);
        QFETCH(QString, key);
        QFETCH(double, confidence);
        QFETCH(QDateTime, time);
        // Curl blocks this thread in waitForFinished, so the listener must serve requests off this
        // thread. QTRY_COMPARE then spins the event loop, which lets the queued EventReceived
        // reach the lambda.
        QCOMPARE(Curl(FListener.Port(), path, arguments), QStringLiteral("200"));
        QTRY_COMPARE(FEvents.size(), 1);
        const TCameraEvent &event = FEvents.first();
        // thread() is the test object's thread, the one the desk's code would run on.
        QCOMPARE(FThreads.first(), thread()); // delivered on the desk's thread
        QCOMPARE(event.CameraId, camera);
        QCOMPARE(int(event.Role), int(role));
        QCOMPARE(int(event.Format), int(format));
        QCOMPARE(event.Plate.Key, key);
        // Every recorded fixture is expected to read as the Private plate format.
        QCOMPARE(int(event.Plate.Format), int(TPlateFormat::Private));
        QCOMPARE(event.Confidence, confidence);
        QCOMPARE(event.Time, time);
        QVERIFY(!FPicture.isEmpty());
        QCOMPARE(event.Picture, FPicture);
        // The counters start at zero with each Start in init, so after one good request there is
        // exactly one accepted and none refused.
        QCOMPARE(FListener.Accepted(), 1);
        QCOMPARE(FListener.Refused(), 0);
    }

    void badRequests_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("counted");
        // The body stops in the middle of the XML with no closing boundary, so the parser meets an
        // incomplete part.
        const QString truncated = QStringLiteral(
            "--XyZ\r\nContent-Disposition: form-data; name=\"anpr.xml\"; filename=\"anpr.xml\"\r\n"
            "Content-Type: application/xml\r\n\r\n<?xml version=\"1.0\"?><EventNotificationAlert><eventType>AN");
        QTest::newRow("truncated multipart")
            << "/camera/gate-hik?token=s3cret"
            << QStringList{"-H", "Content-Type: multipart/form-data; boundary=XyZ", "--data-binary", truncated}
            << "400" << 400;
        QTest::newRow("multipart with no alert")
            << "/camera/gate-hik?token=s3cret" << QStringList{"-F", "note=hello"} << "400" << 400;
        // "@HUGE" is a placeholder that badRequests swaps for the sparse 100 MB file. curl sends
        // its Content-Length, so the size alone is enough to answer 413.
        QTest::newRow("100 MB body, its size told") << "/camera/gate-hik?token=s3cret"
                                                    << QStringList{"-H", "Content-Type: application/xml",
                                                                   "--data-binary", "@HUGE"}
                                                    << "413" << 413;
        // With chunked encoding no size is announced. The expected result is a dropped connection,
        // which is counted under status 0.
        QTest::newRow("100 MB body, chunked") << "/camera/gate-dahua"
                                              << QStringList{"-H", "Content-Type: application/json", "-H",
                                                             "Transfer-Encoding: chunked", "--data-binary", "@HUGE"}
                                              << "closed" << 0;
        QTest::newRow("wrong secret")
            << "/camera/gate-hik?token=guess"
            << QStringList{"-F", "anpr.xml=@" + Fixture("hikvision_anpr.xml") + ";type=application/xml"} << "401"
            << 401;
        QTest::newRow("no secret")
            << "/camera/gate-json"
            << QStringList{"-H", "Content-Type: application/json", "--data-binary", "@" + Fixture("webhook.json")}
            << "401" << 401;
        // The body names gate-json, so its secret json-key applies. gate-hik's s3cret in the query
        // must not pass.
        QTest::newRow("wrong secret for the camera the body names")
            << "/events?token=s3cret"
            << QStringList{"-H", "Content-Type: application/json", "--data-binary", "@" + Fixture("webhook.json")}
            << "401" << 401;
        // The body is a valid webhook, so only the address check can refuse it.
        QTest::newRow("address not allowed")
            << "/camera/gate-far"
            << QStringList{"-H", "Content-Type: application/json", "--data-binary", "@" + Fixture("webhook.json")}
            << "403" << 403;
        QTest::newRow("binary garbage as json")
            << "/camera/gate-dahua"
            << QStringList{"-H", "Content-Type: application/json", "--data-binary", "@" + Fixture("plate.jpg")}
            << "400" << 400;
        QTest::newRow("binary garbage as multipart")
            << "/camera/gate-dahua"
            << QStringList{"-H", "Content-Type: multipart/form-data; boundary=XyZ", "--data-binary",
                           "@" + Fixture("plate.jpg")}
            << "400" << 400;
        // The plate is present; only the NormalPic content "@@@" fails base64 decoding, and that
        // must still refuse the whole event.
        QTest::newRow("picture not base64")
            << "/camera/gate-dahua"
            << QStringList{"-H", "Content-Type: application/json", "--data-binary",
                           "{\"Picture\":{\"Plate\":{\"PlateNumber\":\"А123ВС77\"},\"NormalPic\":{\"Content\":\"@@@\"}}}"}
            << "400" << 400;
        // A plate number of a single space counts as no plate at all.
        QTest::newRow("no plate") << "/camera/gate-dahua"
                                  << QStringList{"-H", "Content-Type: application/json", "--data-binary",
                                                 "{\"Picture\":{\"Plate\":{\"PlateNumber\":\" \"}}}"}
                                  << "400" << 400;
        // The token is right and the 100 KiB body is larger than gate-json's 64 KiB limit. The
        // expected 413 shows the size refusal wins over the body not being JSON.
        QTest::newRow("body over the camera's own limit")
            << "/camera/gate-json?token=json-key"
            << QStringList{"-H", "Content-Type: application/json", "--data-binary", "@HUGE-100K"} << "413" << 413;
        // -d x makes curl send a POST with a form body. The unknown camera is refused with 404
        // whatever the content.
        QTest::newRow("unknown camera") << "/camera/nobody" << QStringList{"-d", "x"} << "404" << 404;
        QTest::newRow("unknown content type")
            << "/camera/gate-dahua" << QStringList{"-H", "Content-Type: image/jpeg", "--data-binary", "x"} << "415"
            << 415;
        // With no arguments curl sends a GET, which must be refused with 405.
        QTest::newRow("not a POST") << "/camera/gate-dahua" << QStringList{} << "405" << 405;
    }
    void badRequests()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, arguments);
        QFETCH(QString, status);
        QFETCH(int, counted);
        // The temporary directory and its files live until the end of this row, after every curl
        // call that reads them.
        QTemporaryDir dir;
        // The loop takes each argument by reference, so the placeholders are replaced inside the
        // list that is later handed to Curl.
        for (QString &argument : arguments) {
            if (argument == QLatin1String("@HUGE"))
                argument = '@' + HugeFile(dir);
            if (argument == QLatin1String("@HUGE-100K")) {
                QFile file(dir.filePath("100k.json"));
                QVERIFY(file.open(QIODevice::WriteOnly));
                // 100 * 1024 = 102400 bytes, which is over gate-json's 64 * 1024 = 65536 byte
                // limit.
                file.write(QByteArray(100 * 1024, ' '));
                argument = '@' + file.fileName();
            }
        }
        QCOMPARE(Curl(FListener.Port(), path, arguments), status);
        // The /status request counts neither as accepted nor as refused, since the counters
        // checked next still show exactly one refusal and no acceptance.
        QCOMPARE(StatusAnswer(FListener.Port()), QStringLiteral("200"));
        // Refused(counted) is the refusal count for that one status. Refused() with no argument is
        // the total.
        QCOMPARE(FListener.Refused(counted), 1);
        QCOMPARE(FListener.Refused(), 1);
        QCOMPARE(FListener.Accepted(), 0);
        // The 50 ms wait gives any wrongly queued event time to arrive, so the empty list actually
        // shows that none was sent.
        QTest::qWait(50);
        QVERIFY(FEvents.isEmpty());
        // A good event after the bad one is taken as before.
        QCOMPARE(Curl(FListener.Port(), "/camera/gate-dahua",
                      {"-H", "Content-Type: application/json", "--data-binary",
                       "@" + Fixture("dahua_traffic_junction.json")}),
                 QStringLiteral("200"));
        QTRY_COMPARE(FEvents.size(), 1);
    }

    // A camera's alert of another kind (its heartbeat among them) is taken
    // and dropped: no event, no refusal.
    void otherAlertsAreTakenAndDropped()
    {
        // A well-formed Hikvision alert whose eventType is videoloss. It must be answered 202,
        // counted as ignored, and produce no event.
        const QByteArray videoLoss =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><EventNotificationAlert version=\"2.0\" "
            "xmlns=\"http://www.hikvision.com/ver20/XMLSchema\"><ipAddress>127.0.0.1</ipAddress>"
            "<dateTime>2026-12-13T09:15:42+03:00</dateTime><activePostCount>0</activePostCount>"
            "<eventType>videoloss</eventType><eventState>inactive</eventState>"
            "<eventDescription>videoloss alarm</eventDescription></EventNotificationAlert>";
        QCOMPARE(Curl(FListener.Port(), "/camera/gate-hik?token=s3cret",
                      {"-H", "Content-Type: application/xml", "--data-binary", QString::fromUtf8(videoLoss)}),
                 QStringLiteral("202"));
        // An XML body that is no alert at all is refused with 400, unlike the alert of another
        // kind above.
        QCOMPARE(Curl(FListener.Port(), "/camera/gate-hik?token=s3cret",
                      {"-H", "Content-Type: application/xml", "--data-binary", "<other/>"}),
                 QStringLiteral("400"));
        QCOMPARE(FListener.Ignored(), 1);
        QCOMPARE(FListener.Refused(), 1);
        QCOMPARE(FListener.Accepted(), 0);
        QTest::qWait(50);
        QVERIFY(FEvents.isEmpty());
    }

    // Connections held open without a word are bounded by the connection
    // limit and the timeout; the listener still answers a camera meanwhile.
    void silentConnectionsDoNotBlock()
    {
        // Eight sockets are parented to the test object and deleted at the end. Each stays
        // connected for the whole test.
        QList<QTcpSocket *> silent;
        for (int i = 0; i < 8; ++i) {
            auto *socket = new QTcpSocket(this);
            socket->connectToHost(QHostAddress::LocalHost, FListener.Port());
            QVERIFY(socket->waitForConnected(5000));
            // The header block lacks its final blank line and no body follows, so each request
            // stays incomplete and holds its connection open.
            socket->write("POST /camera/gate-dahua HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n");
            silent << socket;
        }
        QCOMPARE(StatusAnswer(FListener.Port()), QStringLiteral("200"));
        QCOMPARE(Curl(FListener.Port(), "/camera/gate-dahua",
                      {"-H", "Content-Type: application/json", "--data-binary",
                       "@" + Fixture("dahua_traffic_junction.json")}),
                 QStringLiteral("200"));
        QTRY_COMPARE(FEvents.size(), 1);
        // Deleting the sockets closes the silent connections before cleanup stops the listener.
        qDeleteAll(silent);
    }

    void portInUseIsNamed()
    {
        TCameraListenerSettings settings = Settings();
        // The second listener asks for the port the first one already holds, so Start must fail
        // with text containing "could not start receiving".
        settings.Port = FListener.Port();
        TCameraListener second;
        QVERIFY(second.Start(settings).contains(QStringLiteral("Не удалось начать приём")));
        // An unparsable address must give a message containing "invalid address".
        settings.Address = QStringLiteral("not an address");
        QVERIFY(second.Start(settings).contains(QStringLiteral("Неверный адрес")));
    }

private:
    TCameraListener FListener;
    QMetaObject::Connection FConnection;
    QList<TCameraEvent> FEvents;
    QList<QThread *> FThreads;
    QByteArray FPicture;
};

QTEST_MAIN(TestGateCameras)
#include "test_gate_cameras.moc"
