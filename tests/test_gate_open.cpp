// "Открыть шлагбаум" by hand: the reason is required, the barrier's relay
// (a Modbus TCP server in this process) is really switched, and every
// attempt, failed ones too, is in the gate log under the operator.
#include <QComboBox>
#include <QModbusTcpServer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>

#include "data/UnitData.h"
#include "shell/UnitGateOpen.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

using namespace StoreRows;

namespace {

// Coil index written into both stored gates' barriers. The relay test reads this same index back
// from its own coil map, so the two values must agree.
constexpr int Coil = 3;

// Gets a loopback port by listening on port 0 and returning the port the system picked. The probe
// closes when the function returns, so the port is only likely to be free when the caller later
// binds it.
quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void StoreGates(quint16 APort)
{
    TGateSettings settings;
    for (const QString &name : {QStringLiteral("Въезд"), QStringLiteral("Выезд")}) {
        TGate gate;
        gate.Name = name;
        gate.Barrier.Host = QStringLiteral("127.0.0.1");
        gate.Barrier.Port = APort;
        gate.Barrier.Coil = Coil;
        gate.Barrier.TimeoutMs = 2000;
        settings.Gates << gate;
    }
    // QVERIFY in a void helper only returns from the helper on failure. The test is still marked
    // failed, but its remaining lines run.
    QVERIFY(DModule->SetGateSettingsText(GateSettingsText(settings)));
}

void LogIn()
{
    // Sets the global current user to the 'admin' row's id so log rows carry it as USER_ID. A
    // missing admin row leaves 0 and fails the check below.
    CurrentUser.Id = Scalar("SELECT ID FROM USERS WHERE LOGIN = 'admin'").toInt();
    QVERIFY(CurrentUser.Id > 0);
}

} // namespace

class TestGateOpen : public QObject {
    Q_OBJECT
private slots:
    void noGatesConfiguredSaysSo()
    {
        // No gates are stored here, so Execute must refuse with exactly one message box and return
        // false.
        TTestDb db;
        db.OpenDataModule();
        TFormGateOpen form;
        TModalAnswer answer;
        answer.Press(QStringLiteral("Cancel"));
        QVERIFY(!form.Execute());
        QCOMPARE(answer.Seen().size(), 1);
        QVERIFY(answer.Seen()[0].Text.contains(QStringLiteral("не настроены")));
    }

    void reasonRequiredNothingOpenedOrLogged()
    {
        TTestDb db;
        db.OpenDataModule();
        LogIn();
        StoreGates(FreePort());
        TFormGateOpen form;
        QVERIFY(form.Load());
        // Blanks and a newline must count as no reason and be refused like an empty memo.
        form.MemoReason->setPlainText(QStringLiteral("  \n "));
        TModalAnswer answer;
        answer.Press(QStringLiteral("Cancel"));
        form.btnSave->click();
        QCOMPARE(answer.Seen().size(), 1);
        QVERIFY(answer.Seen()[0].Text.contains(QStringLiteral("причину")));
        QVERIFY(form.result() != int(QDialog::Accepted));
        // The module is closed before the count is read through isql, and a count of 0 shows the
        // refused attempt wrote no log row.
        db.CloseDataModule();
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM GATE_LOG;"), QStringLiteral("0"));
    }

    void relaySwitchedAndOpeningLogged()
    {
        TTestDb db;
        db.OpenDataModule();
        LogIn();
        // A real Modbus TCP server with unit address 1 and eight coils from address 0, so coil 3
        // is in range and starts at zero.
        QModbusTcpServer relay;
        QModbusDataUnitMap map;
        map.insert(QModbusDataUnit::Coils, QModbusDataUnit(QModbusDataUnit::Coils, 0, 8));
        relay.setMap(map);
        relay.setServerAddress(1);
        const quint16 port = FreePort();
        relay.setConnectionParameter(QModbusDevice::NetworkAddressParameter, "127.0.0.1");
        relay.setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
        QVERIFY(relay.connectDevice());
        StoreGates(port);

        TFormGateOpen form;
        QVERIFY(form.Load());
        // Index 1 is the second stored gate, "Выезд", which the log row must then name.
        form.ComboGate->setCurrentIndex(1);
        form.MemoReason->setPlainText(QStringLiteral("Скорая помощь"));
        TModalAnswer answer;
        form.btnSave->click();
        // With no button queued and no box seen, a successful opening raises no message at all.
        QCOMPARE(answer.Seen().size(), 0);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        quint16 coil = 0;
        QVERIFY(relay.data(QModbusDataUnit::Coils, Coil, &coil));
        QVERIFY(coil != 0); // off until the desk switched it
        db.CloseDataModule();
        // Joins one log row's columns with '|' and turns a NULL FAILURE into '-'. The expected
        // value is gate "Выезд", AUTOMATIC 0, the typed reason, the logged-in id, and no failure.
        QCOMPARE(db.IsqlValue("SELECT GATE || '|' || AUTOMATIC || '|' || REASON || '|' || USER_ID || '|' || "
                              "COALESCE(FAILURE, '-') FROM GATE_LOG;"),
                 QStringLiteral("Выезд|0|Скорая помощь|%1|-").arg(CurrentUser.Id));
    }

    void unansweredRelayLoggedAsFailure()
    {
        TTestDb db;
        db.OpenDataModule();
        LogIn();
        StoreGates(FreePort()); // nothing listens there
        TFormGateOpen form;
        QVERIFY(form.Load());
        form.MemoReason->setPlainText(QStringLiteral("Сбой камеры"));
        TModalAnswer answer;
        answer.Press(QStringLiteral("Cancel"));
        form.btnSave->click();
        QCOMPARE(answer.Seen().size(), 1);
        // The failure message must say the attempt was logged, and the dialog must stay
        // unaccepted.
        QVERIFY(answer.Seen()[0].Text.contains(QStringLiteral("записана в журнал")));
        QVERIFY(form.result() != int(QDialog::Accepted));
        db.CloseDataModule();
        // The failed attempt is still logged: one row with a non-NULL FAILURE that keeps the
        // operator's reason.
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM GATE_LOG WHERE FAILURE IS NOT NULL AND REASON = 'Сбой камеры';"),
                 QStringLiteral("1"));
    }
};

QTEST_MAIN(TestGateOpen)
#include "test_gate_open.moc"
