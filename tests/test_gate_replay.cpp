// A day at the gate replayed: 1,000 entry events and 1,000 exit events
// posted to the camera listener on a loopback port, each taken on the desk's
// thread, resolved against the store, kept as an event and acted on only when
// exact. One exit read in ten has a character misread: each is suggested, none
// acted on until the operator picks the vehicle offered (a click, no plate
// typed), after which every stay of the day is closed.
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QtTest>

#include "data/UnitData.h"
#include "devices/CameraListener.h"
#include "devices/GateEvents.h"
#include "devices/GateMatch.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

namespace {

constexpr int Vehicles = 1000;

const QString PlateLetters = QStringLiteral("АВЕКМНОРСТУХ");

QString RandomPlate(QRandomGenerator &ARandom)
{
    auto letter = [&] { return PlateLetters[ARandom.bounded(int(PlateLetters.size()))]; };
    return QString(letter()) + QString::number(ARandom.bounded(1000)).rightJustified(3, '0') + letter() + letter()
           + QString::number(10 + ARandom.bounded(90));
}

// One character read as another, never as another vehicle's whole plate.
QString Misread(const QString &APlate, const QSet<QString> &APlates, QRandomGenerator &ARandom)
{
    const QString alphabet = PlateLetters + QStringLiteral("0123456789");
    QString read;
    do {
        read = APlate;
        const int at = ARandom.bounded(int(read.size()));
        read[at] = alphabet[ARandom.bounded(int(alphabet.size()))];
    } while (read == APlate || APlates.contains(read));
    return read;
}

// Posts the webhook as a camera does, on a connection of its own; the
// listener's HTTP status.
int Post(quint16 APort, const QString &ACamera, const QString &APlate)
{
    const QByteArray body = QStringLiteral("{\"plate\": \"%1\", \"confidence\": 0.9}").arg(APlate).toUtf8();
    QTcpSocket camera;
    camera.connectToHost(QHostAddress::LocalHost, APort);
    if (!camera.waitForConnected(5000))
        return 0;
    camera.write("POST /camera/" + ACamera.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                 "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
                 + body);
    QByteArray answer;
    while (camera.waitForReadyRead(5000))
        answer += camera.readAll();
    return answer.mid(9, 3).toInt();
}

} // namespace

class TestGateReplay : public QObject {
    Q_OBJECT
private slots:
    void aDayAtTheGate()
    {
        TTestDb db;
        db.OpenDataModule();
        TCameraListener listener;
        TCameraListenerSettings settings;
        settings.Cameras = {{QStringLiteral("entry"), TGateRole::Entry, QString(), QString(), 64 * 1024},
                            {QStringLiteral("exit"), TGateRole::Exit, QString(), QString(), 64 * 1024}};
        QVERIFY(listener.Start(settings).isEmpty());

        QList<TGateNotice> suggestions;
        QList<int> suggestionEvents; // their stored events, at the same positions
        int actedAlone = 0;
        connect(&listener, &TCameraListener::EventReceived, this, [&](const TCameraEvent &AEvent) {
            TPayment none;
            if (AEvent.Role == TGateRole::Entry) {
                const TGateNotice notice = ResolveEntry(AEvent);
                const int eventId = DModule->AddGateEvent(GateEventRecord(notice));
                QVERIFY(eventId > 0);
                TAuto vehicle = notice.MayActAlone() ? notice.Vehicles.first() : TAuto();
                if (!notice.MayActAlone()) {
                    vehicle.Gosnomer = AEvent.PlateText; // the new vehicle's card, filled in from the read
                    vehicle.Id = DModule->AddAuto(&vehicle);
                }
                QVERIFY(DModule->StartVisit(&vehicle, nullptr, &none, 0));
                const int stay =
                    StoreRows::Scalar(QStringLiteral("SELECT OPEN_ACTION_ID FROM AUTO WHERE ID = %1").arg(vehicle.Id))
                        .toInt();
                QVERIFY(DModule->SetGateEventOutcome(eventId, GateEventRecord(notice).Outcome, stay));
                return;
            }
            const TGateNotice notice = ResolveExit(AEvent, DModule->GetOpenStayKeys());
            const int eventId = DModule->AddGateEvent(GateEventRecord(notice));
            QVERIFY(eventId > 0);
            if (!notice.MayActAlone()) {
                suggestions << notice;
                suggestionEvents << eventId;
                return;
            }
            TAuto vehicle;
            vehicle.Id = notice.Stays.first().AutoId;
            vehicle.ActionId = notice.Stays.first().ActionId;
            QVERIFY(DModule->StopVisit(&vehicle, QString()));
            ++actedAlone;
        });

        QRandomGenerator random(2828);
        QStringList plates;
        QSet<QString> known;
        while (plates.size() < Vehicles) {
            const QString plate = RandomPlate(random);
            if (!known.contains(plate)) {
                known << plate;
                plates << plate;
            }
        }
        for (const QString &plate : plates)
            QCOMPARE(Post(listener.Port(), "entry", plate), 200);
        QTRY_COMPARE_WITH_TIMEOUT(StoreRows::Scalar("SELECT COUNT(*) FROM AUTO WHERE OPEN_ACTION_ID IS NOT NULL"),
                                  QString::number(Vehicles), 120000);

        QHash<QString, QString> misreadOf; // the read → the plate it was
        for (int i = 0; i < Vehicles; ++i) {
            QString read = plates[i];
            if (i % 10 == 3) {
                read = Misread(plates[i], known, random);
                misreadOf.insert(read, plates[i]);
            }
            QCOMPARE(Post(listener.Port(), "exit", read), 200);
        }
        QTRY_COMPARE_WITH_TIMEOUT(actedAlone + suggestions.size(), Vehicles, 120000);
        QCOMPARE(actedAlone, Vehicles - misreadOf.size());
        QCOMPARE(suggestions.size(), misreadOf.size());

        int suggestedAlone = 0;
        int offeredAmongOthers = 0;
        for (const TGateNotice &notice : suggestions) {
            const QString meant = misreadOf.value(notice.Event.PlateText);
            QVERIFY(!meant.isEmpty());
            QStringList offered;
            for (const TOpenStayKey &stay : notice.Stays)
                offered << stay.Gosnomer;
            QVERIFY2(offered.contains(meant), qPrintable(notice.Event.PlateText));
            if (notice.Kind == TPlateMatchKind::Misread)
                ++suggestedAlone;
            else if (notice.Kind == TPlateMatchKind::Ambiguous && offered.size() > 1)
                ++offeredAmongOthers;
        }
        qInfo("exits: %d exact, acted on; %d misread: %d suggested alone, %d offered among others", actedAlone,
              int(suggestions.size()), suggestedAlone, offeredAmongOthers);
        QCOMPARE(suggestedAlone + offeredAmongOthers, int(suggestions.size()));
        QVERIFY(suggestedAlone >= suggestions.size() * 98 / 100);
        QCOMPARE(listener.Refused(), 0);
        // Nothing was done for a misread: those vehicles are still inside.
        QCOMPARE(StoreRows::Scalar("SELECT COUNT(*) FROM AUTO WHERE OPEN_ACTION_ID IS NOT NULL"),
                 QString::number(misreadOf.size()));

        // The operator picks the vehicle the notice offers, the one in the
        // picture; its check-out is then the menu's, linked to the event.
        for (int i = 0; i < suggestions.size(); ++i) {
            const QString meant = misreadOf.value(suggestions[i].Event.PlateText);
            for (const TOpenStayKey &stay : suggestions[i].Stays) {
                if (stay.Gosnomer != meant)
                    continue;
                TAuto vehicle;
                vehicle.Id = stay.AutoId;
                vehicle.ActionId = stay.ActionId;
                QVERIFY(DModule->StopVisit(&vehicle, QString()));
                QVERIFY(DModule->SetGateEventOutcome(suggestionEvents[i], TGateEventOutcome::Suggestion,
                                                     stay.ActionId));
            }
        }

        // Read back by isql: every stay closed, every event kept with its stay.
        db.CloseDataModule();
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM AUTO WHERE OPEN_ACTION_ID IS NOT NULL;"), QStringLiteral("0"));
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM AUTO_ACTION WHERE OUT_TIME IS NOT NULL AND ACTION_TYPE2 = 2;"),
                 QString::number(Vehicles));
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM AUTO;"), QString::number(Vehicles));
        const QString byOutcome = QStringLiteral(
            "SELECT COUNT(*) FROM GATE_EVENTS E JOIN AUTO_ACTION S ON S.ID = E.ID_AUTO_ACTION "
            "WHERE E.IS_EXIT = %1 AND E.OUTCOME = %2;");
        QCOMPARE(db.IsqlValue(byOutcome.arg(0).arg(int(TGateEventOutcome::NoMatch))), QString::number(Vehicles));
        QCOMPARE(db.IsqlValue(byOutcome.arg(1).arg(int(TGateEventOutcome::Notice))),
                 QString::number(Vehicles - misreadOf.size()));
        QCOMPARE(db.IsqlValue(byOutcome.arg(1).arg(int(TGateEventOutcome::Suggestion))),
                 QString::number(misreadOf.size()));
        // Each exit event names the stay of the very vehicle it saw.
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM GATE_EVENTS E JOIN AUTO_ACTION S ON S.ID = E.ID_AUTO_ACTION "
                              "JOIN GATE_EVENTS I ON I.ID_AUTO_ACTION = S.ID AND I.IS_EXIT = 0 "
                              "WHERE E.IS_EXIT = 1 AND S.OUT_TIME IS NOT NULL AND E.ID_AUTO = S.ID_AUTO;"),
                 QString::number(Vehicles));
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM GATE_EVENTS;"), QString::number(2 * Vehicles));
    }
};

QTEST_MAIN(TestGateReplay)
#include "test_gate_replay.moc"
