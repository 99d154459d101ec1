// The notice of a camera's event: each case of what a plate means at the
// desk shows its candidates as buttons, and nothing is asked of the desk
// until the operator presses one.
#include <QApplication>
#include <QLabel>
#include <QModbusTcpServer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "data/UnitData.h"
#include "devices/GateEvents.h"
#include "devices/GateSettings.h"
#include "shell/UnitGateNotice.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/OpsKit.h"
#include "tests/support/ShellFixture.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

using namespace StoreRows;

namespace {

// Builds the smallest event the notice needs: raw plate text plus its parsed plate. cam-1 is in no
// settings, because ShowEvent is called directly, without a listener.
TCameraEvent Event(TGateRole ARole, const QString &APlate)
{
    TCameraEvent event;
    event.CameraId = QStringLiteral("cam-1");
    event.Role = ARole;
    event.PlateText = APlate;
    event.Plate = ReadPlate(APlate);
    return event;
}

// Every QPushButton child is collected, hidden ones included, and the captions are sorted so child
// order does not matter. A notice with no candidates must therefore have no buttons left at all.
QStringList Choices(const TFormGateNotice &AForm)
{
    QStringList captions;
    for (const QPushButton *button : AForm.findChildren<QPushButton *>())
        captions << button->text();
    captions.sort();
    return captions;
}

// Returns null until the desk has shown a notice, which is why callers poll it with QTRY.
TFormGateNotice *VisibleNotice()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *notice = qobject_cast<TFormGateNotice *>(window); notice && notice->isVisible())
            return notice;
    return nullptr;
}

// The OS picks the port, and the probe releases it when it goes out of scope, leaving it for the
// listener or the relay.
quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// The exit camera's webhook for the plate, as the camera posts it.
void PostExit(quint16 APort, const QString &APlate)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/camera/cam-exit").arg(APort)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = network.post(
        request, QStringLiteral("{\"camera\": \"cam-exit\", \"plate\": \"%1\", \"confidence\": 0.93}").arg(APlate).toUtf8());
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
}

} // namespace

class TestGateNotice : public QObject {
    Q_OBJECT
private slots:
    void candidatesShownNothingDoneAlone_data()
    {
        QTest::addColumn<bool>("exit");
        QTest::addColumn<QString>("plate");
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QString>("meaning");
        QTest::addColumn<int>("outcome"); // as the event is stored
        const int shown = int(TGateEventOutcome::Notice);
        const int suggested = int(TGateEventOutcome::Suggestion);
        const int none = int(TGateEventOutcome::NoMatch);
        // The plate arrives in Latin letters, and the exact match must find the stored Cyrillic
        // plate of a vehicle that is inside.
        QTest::newRow("exit exact") << true << QStringLiteral("A123BC77") << QStringList{QStringLiteral("Выезд: А123ВС77")}
                                    << QStringLiteral("на стоянке") << shown;
        // Е777ОО77 differs in one letter from О777ОО77, which is inside, so one suggestion is
        // offered.
        QTest::newRow("exit misread") << true << QStringLiteral("Е777ОО77")
                                      << QStringList{QStringLiteral("Это О777ОО77? Выезд")} << QStringLiteral("с ошибкой")
                                      << suggested;
        // А123ВО77 is one letter away from both А123ВС77 and А123ВТ77, so both are offered.
        QTest::newRow("exit ambiguous") << true << QStringLiteral("А123ВО77")
                                        << QStringList{QStringLiteral("Это А123ВС77? Выезд"),
                                                       QStringLiteral("Это А123ВТ77? Выезд")}
                                        << QStringLiteral("с ошибкой") << suggested;
        // Nothing inside resembles К001КК99, so no buttons are shown and the event is stored as
        // NoMatch.
        QTest::newRow("exit unknown") << true << QStringLiteral("К001КК99") << QStringList() << QStringLiteral("нет")
                                      << none;
        // The lower-case plate still matches the registered М555ММ750, which has no open stay, and
        // the caption shows the plate normalised to upper case.
        QTest::newRow("entry registered") << false << QStringLiteral("м555мм750")
                                          << QStringList{QStringLiteral("Въезд: М555ММ750")}
                                          << QStringLiteral("зарегистрированное") << shown;
        // An unregistered plate on entry offers the new-vehicle button but is still stored as
        // NoMatch.
        QTest::newRow("entry new") << false << QStringLiteral("х999хх99")
                                   << QStringList{QStringLiteral("Новое ТС: Х999ХХ99")}
                                   << QStringLiteral("не зарегистрировано") << none;
    }

    void candidatesShownNothingDoneAlone()
    {
        QFETCH(bool, exit);
        QFETCH(QString, plate);
        QFETCH(QStringList, choices);
        QFETCH(QString, meaning);
        QFETCH(int, outcome);
        TTestDb db;
        db.OpenDataModule();
        // Three vehicles are given open stays for the exit rows. М555ММ750 is registered but stays
        // away, for the entry rows.
        for (const QString &inside : {QStringLiteral("А123ВС77"), QStringLiteral("А123ВТ77"), QStringLiteral("О777ОО77")}) {
            TAuto car;
            car.Id = AddAuto(inside);
            TPayment none;
            QVERIFY(DModule->StartVisit(&car, nullptr, &none, 0));
        }
        const int away = AddAuto(QStringLiteral("М555ММ750"));

        TFormGateNotice form;
        QSignalSpy in(&form, &TFormGateNotice::CheckInRequested);
        QSignalSpy out(&form, &TFormGateNotice::CheckOutRequested);
        form.ShowEvent(Event(exit ? TGateRole::Exit : TGateRole::Entry, plate));
        QCOMPARE(Choices(form), choices);
        QVERIFY2(form.LabelMeaning->text().contains(meaning), qPrintable(form.LabelMeaning->text()));
        // The plate label starts with the text exactly as the camera sent it, not the normalised
        // plate.
        QVERIFY(form.LabelPlate->text().startsWith(plate));
        QCOMPARE(in.size() + out.size(), 0);
        // Stored linked only to what is certain: the exact stay, the one vehicle.
        const TGateEvent record = GateEventRecord(form.Notice());
        QCOMPARE(int(record.Outcome), outcome);
        QCOMPARE(record.Exit, exit);
        QCOMPARE(record.ActionId != 0, exit && outcome == int(TGateEventOutcome::Notice));
        QCOMPARE(record.AutoId != 0, outcome == int(TGateEventOutcome::Notice));

        // The spy is created after ShowEvent, so it counts only what the click below causes.
        QSignalSpy card(&form, &TFormGateNotice::NewVehicleRequested);
        if (choices.isEmpty())
            return;
        // The new-vehicle button passes on the normalised plate and asks for no check-in or
        // check-out.
        if (choices[0].startsWith(QStringLiteral("Новое ТС"))) {
            form.findChild<QPushButton *>("ButtonNewVehicle")->click();
            QCOMPARE(card.size(), 1);
            QCOMPARE(card.at(0).at(0).toString(), QStringLiteral("Х999ХХ99"));
            QCOMPARE(in.size() + out.size(), 0);
            return;
        }
        // In the ambiguous row either candidate is acceptable, so the first child is clicked. Only
        // the kind of request and the vehicle it names are checked.
        form.findChildren<QPushButton *>().constFirst()->click();
        QCOMPARE((exit ? out : in).size(), 1);
        QCOMPARE((exit ? in : out).size(), 0);
        const int autoId = (exit ? out : in).at(0).at(0).toInt();
        if (!exit)
            QCOMPARE(autoId, away);
        else
            QVERIFY(Scalar(QStringLiteral("SELECT OPEN_ACTION_ID FROM AUTO WHERE ID = %1").arg(autoId)).toInt() > 0);
    }

    // Showing a second event must replace the buttons, not add to them. An exit with no match must
    // leave none.
    void nextEventReplacesTheChoices()
    {
        TTestDb db;
        db.OpenDataModule();
        AddAuto(QStringLiteral("М555ММ750"));
        TFormGateNotice form;
        form.ShowEvent(Event(TGateRole::Entry, QStringLiteral("М555ММ750")));
        form.ShowEvent(Event(TGateRole::Entry, QStringLiteral("М555ММ750")));
        QCOMPARE(Choices(form).size(), 1);
        form.ShowEvent(Event(TGateRole::Exit, QStringLiteral("Х999ХХ99")));
        QCOMPARE(Choices(form).size(), 0);
    }

    // The desk itself: after the login its listener takes a camera's webhook,
    // the notice shows it, and the operator's pick runs the check-out.
    void deskShowsTheEventAndRunsThePick()
    {
        // The gate settings are stored before login, because the desk's listener starts from them
        // after the login.
        TShellFixture shell;
        shell.Db.OpenDataModule();
        TAuto car;
        car.Id = AddAuto(QStringLiteral("А123ВС77"));
        TPlace place;
        place.Id = AddPlace(QStringLiteral("A-1"));
        TPayment none;
        QVERIFY(DModule->StartVisit(&car, &place, &none, 0));
        TGateSettings settings;
        settings.Listener.Port = FreePort();
        settings.Listener.Cameras = {{QStringLiteral("cam-exit"), TGateRole::Exit, QString(), QString(), 1024 * 1024}};
        QVERIFY(DModule->SetGateSettingsText(GateSettingsText(settings)));
        shell.Login(AdminLogin, AdminPassword);
        PostExit(settings.Listener.Port, QStringLiteral("A123BC77"));
        QTRY_VERIFY_WITH_TIMEOUT(VisibleNotice() != nullptr, 10000);
        TFormGateNotice *notice = VisibleNotice();
        QCOMPARE(Choices(*notice), QStringList{QStringLiteral("Выезд: А123ВС77")});

        // The click opens a TFormAutoOut dialog, which is answered with Escape, so the check-out
        // is cancelled and no gate is opened.
        TModalAnswer answer;
        answer.Key(Qt::Key_Escape);
        notice->findChild<QPushButton *>()->click();
        QCOMPARE(answer.Seen().size(), 1);
        QCOMPARE(answer.Seen()[0].ClassName, QStringLiteral("TFormAutoOut"));
        QCOMPARE(Scalar("SELECT COUNT(*) FROM GATE_LOG").toInt(), 0); // no exit, no opening
        // The event is kept as shown, with the stay it matched, though nothing came of it.
        QCOMPARE(Scalar("SELECT CAMERA || '|' || IS_EXIT || '|' || OUTCOME || '|' || PLATE || '|' || ID_AUTO_ACTION "
                        "FROM GATE_EVENTS"),
                 QStringLiteral("cam-exit|1|1|A123BC77|%1").arg(Scalar("SELECT ID FROM AUTO_ACTION")));
    }

    // The exit registered from the notice with nothing owed opens the
    // camera's gate (a Modbus relay in this process) and logs it with the event.
    void paidExitOpensTheCameraGate()
    {
        TShellFixture shell;
        shell.Db.OpenDataModule();
        TAuto car;
        car.Id = AddAuto(QStringLiteral("А123ВС77"));
        TPlace place;
        place.Id = AddPlace(QStringLiteral("A-1"));
        TPayment none;
        QVERIFY(DModule->StartVisit(&car, &place, &none, 0));
        const int stay = Scalar("SELECT ID FROM AUTO_ACTION").toInt();
        // An in-process Modbus server with eight coils starting at 0 stands in as the barrier
        // relay. The gate switches coil 2 on it.
        QModbusTcpServer relay;
        QModbusDataUnitMap map;
        map.insert(QModbusDataUnit::Coils, QModbusDataUnit(QModbusDataUnit::Coils, 0, 8));
        relay.setMap(map);
        relay.setServerAddress(1);
        const quint16 relayPort = FreePort();
        relay.setConnectionParameter(QModbusDevice::NetworkAddressParameter, "127.0.0.1");
        relay.setConnectionParameter(QModbusDevice::NetworkPortParameter, relayPort);
        QVERIFY(relay.connectDevice());
        TGateSettings settings;
        settings.Listener.Port = FreePort();
        settings.Listener.Cameras = {{QStringLiteral("cam-exit"), TGateRole::Exit, QString(), QString(), 1024 * 1024}};
        TGate gate;
        gate.Name = QStringLiteral("Выезд");
        gate.Role = TGateRole::Exit;
        gate.CameraIds = {QStringLiteral("cam-exit")};
        gate.Barrier.Host = QStringLiteral("127.0.0.1");
        gate.Barrier.Port = relayPort;
        gate.Barrier.Coil = 2;
        // The stay was started with an empty payment, so the check-out owes nothing, and
        // OpenOnPaidCheckOut lets the gate open.
        gate.OpenOnPaidCheckOut = true;
        settings.Gates = {gate};
        QVERIFY(DModule->SetGateSettingsText(GateSettingsText(settings)));
        shell.Login(AdminLogin, AdminPassword);
        PostExit(settings.Listener.Port, QStringLiteral("A123BC77"));
        QTRY_VERIFY_WITH_TIMEOUT(VisibleNotice() != nullptr, 10000);

        TModalAnswer answer;
        // The first dialog gets its ButtonSave clicked once it is up, and a later modal is
        // answered with OK.
        answer.Do([](QWidget *dialog) { OpsKit::ClickLater(dialog, "ButtonSave"); });
        answer.Press("OK");
        VisibleNotice()->findChild<QPushButton *>()->click();
        QCOMPARE(answer.Seen().at(0).ClassName, QStringLiteral("TFormAutoOut"));
        quint16 coil = 0;
        // Reading coil 2 after the click shows the desk switched it on.
        QVERIFY(relay.data(QModbusDataUnit::Coils, 2, &coil));
        QVERIFY(coil != 0); // off until the desk switched it
        shell.Db.CloseDataModule();
        // AUTOMATIC is 1 for the opening, and a missing FAILURE is shown as '-'. The row must
        // carry the camera, the plate as posted, and the stay it matched.
        QCOMPARE(shell.Db.IsqlValue("SELECT GATE || '|' || AUTOMATIC || '|' || CAMERA || '|' || PLATE || '|' || "
                                    "ID_AUTO_ACTION || '|' || COALESCE(FAILURE, '-') FROM GATE_LOG;"),
                 QStringLiteral("Выезд|1|cam-exit|A123BC77|%1|-").arg(stay));
        // The event says the barrier opened, and the opening names the event.
        QCOMPARE(shell.Db.IsqlValue("SELECT E.OUTCOME || '|' || E.GATES || '|' || E.ID_AUTO_ACTION FROM GATE_EVENTS E "
                                    "JOIN GATE_LOG L ON L.ID_GATE_EVENT = E.ID;"),
                 QStringLiteral("3|Выезд|%1").arg(stay));
    }
};

QTEST_MAIN(TestGateNotice)
#include "test_gate_notice.moc"
