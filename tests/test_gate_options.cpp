// The gate's settings dialog: what the store holds is shown, edits are saved
// back with the barrier's unshown fields kept, bad rows refused with nothing
// written, and the camera check finds its port free or taken.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTcpServer>
#include <QtTest>

#include "data/UnitData.h"
#include "shell/UnitGateOptions.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestDb.h"

namespace {

// Settings with one camera and one gate whose barrier also sets Coil and PulseMs. The gates grid
// has no column for these two, so a save can be checked for keeping them.
TGateSettings Stored()
{
    TGateSettings settings;
    settings.Listener.Port = 8090;
    // The last value, 2048 * 1024 = 2097152, is shown as "2048" in the cameras grid's column 4, so
    // that column works in units of 1024. The third value, "s1", comes back later as Secret.
    settings.Listener.Cameras = {{QStringLiteral("въезд-1"), TGateRole::Entry, QStringLiteral("s1"), QString(), 2048 * 1024}};
    TGate gate;
    gate.Name = QStringLiteral("Въезд");
    gate.CameraIds = {QStringLiteral("въезд-1")};
    gate.Barrier.Host = QStringLiteral("10.0.0.7");
    gate.Barrier.Port = 503;
    gate.Barrier.Coil = 4;
    gate.Barrier.PulseMs = 600;
    gate.OpenOnCheckIn = true;
    settings.Gates = {gate};
    return settings;
}

} // namespace

class TestGateOptions : public QObject {
    Q_OBJECT
private slots:
    void storedShownEditedAndSavedBack()
    {
        TTestDb db;
        db.OpenDataModule();
        QVERIFY(DModule->SetGateSettingsText(GateSettingsText(Stored())));
        TFormGateOptions form;
        form.Load();
        QCOMPARE(form.SpinListenPort->value(), 8090);
        QCOMPARE(form.GridCameras->rowCount(), 1);
        QCOMPARE(form.GridCameras->item(0, 0)->text(), QStringLiteral("въезд-1"));
        QCOMPARE(form.GridCameras->item(0, 4)->text(), QStringLiteral("2048"));
        // Column 4 of the gates grid shows the barrier as one "host:port" cell.
        QCOMPARE(form.GridGates->item(0, 4)->text(), QStringLiteral("10.0.0.7:503"));

        form.GridGates->item(0, 4)->setText(QStringLiteral("10.0.0.8:1502"));
        // Stored() never sets OpenOnPaidCheckOut, so checking column 6 is what makes it true after
        // the save.
        form.GridGates->item(0, 6)->setCheckState(Qt::Checked);
        // Adding a camera appends row 1, which has a role combo in column 1. Combo index 1 is
        // saved as TGateRole::Exit.
        QTest::mouseClick(form.findChild<QPushButton *>("ButtonAddCamera"), Qt::LeftButton);
        form.GridCameras->item(1, 0)->setText(QStringLiteral("exit"));
        qobject_cast<QComboBox *>(form.GridCameras->cellWidget(1, 1))->setCurrentIndex(1);
        form.EditPrinterAddress->setText(QStringLiteral("127.0.0.1:9100"));
        form.ComboPrinterWidth->setCurrentIndex(1);
        form.btnSave->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));

        const TGateSettings read = GateSettingsFromText(DModule->GetGateSettingsText());
        QCOMPARE(read.Listener.Cameras.size(), 2);
        QCOMPARE(int(read.Listener.Cameras[1].Role), int(TGateRole::Exit));
        // The secret has no column in the grid and must survive the round trip for the first
        // camera.
        QCOMPARE(read.Listener.Cameras[0].Secret, QStringLiteral("s1"));
        QCOMPARE(read.Gates.size(), 1);
        QCOMPARE(read.Gates[0].Barrier.Host, QStringLiteral("10.0.0.8"));
        QCOMPARE(read.Gates[0].Barrier.Port, quint16(1502));
        QCOMPARE(read.Gates[0].Barrier.Coil, 4);      // no column: kept as read
        QCOMPARE(read.Gates[0].Barrier.PulseMs, 600);
        QVERIFY(read.Gates[0].OpenOnCheckIn);
        QVERIFY(read.Gates[0].OpenOnPaidCheckOut);

        // A fresh form loading from the store shows that the printer address and width index were
        // saved, not just kept in the first form.
        TFormGateOptions again;
        again.Load();
        QCOMPARE(again.EditPrinterAddress->text(), QStringLiteral("127.0.0.1:9100"));
        QCOMPARE(again.ComboPrinterWidth->currentIndex(), 1);
    }

    // Each row writes text into row 0 of one grid at the given column and expects the save to be
    // refused with a message containing the fragment.
    void badRowsRefused_data()
    {
        QTest::addColumn<int>("grid");   // 0 cameras, 1 gates
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("camera without a name") << 0 << 0 << QString() << QStringLiteral("Камера в строке 1");
        QTest::newRow("camera name with a slash") << 0 << 0 << QStringLiteral("a/b") << QStringLiteral("Камера в строке 1");
        QTest::newRow("limit not a number") << 0 << 4 << QStringLiteral("много") << QStringLiteral("предел размера");
        // A limit of 0 is refused just like text that is not a number.
        QTest::newRow("limit nought") << 0 << 4 << QStringLiteral("0") << QStringLiteral("предел размера");
        QTest::newRow("gate without a name") << 1 << 0 << QStringLiteral(" ") << QStringLiteral("укажите название");
        // Port 70000 is above 65535 and is refused, and so is an address with no host.
        QTest::newRow("modbus port out of range") << 1 << 4 << QStringLiteral("10.0.0.1:70000")
                                                  << QStringLiteral("адрес не подходит");
        QTest::newRow("modbus without a host") << 1 << 4 << QString() << QStringLiteral("адрес не подходит");
    }

    void badRowsRefused()
    {
        QFETCH(int, grid);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, message);
        TTestDb db;
        db.OpenDataModule();
        const QString stored = GateSettingsText(Stored());
        QVERIFY(DModule->SetGateSettingsText(stored));
        TFormGateOptions form;
        form.Load();
        (grid == 0 ? form.GridCameras : form.GridGates)->item(0, column)->setText(text);
        TModalAnswer answer;
        answer.Press(QStringLiteral("Cancel"));
        form.btnSave->click();
        QCOMPARE(answer.Seen().size(), 1);
        QVERIFY2(answer.Seen()[0].Text.contains(message), qPrintable(answer.Seen()[0].Text));
        QVERIFY(form.result() != int(QDialog::Accepted));
        // The store must still hold exactly the text written before the click, which proves a
        // refused save writes nothing.
        QCOMPARE(DModule->GetGateSettingsText(), stored);
    }

    void cameraCheckFindsThePortFreeOrTaken()
    {
        TTestDb db;
        db.OpenDataModule();
        TFormGateOptions form;
        form.Load();
        form.EditListenAddress->setText(QStringLiteral("127.0.0.1"));
        QTcpServer taken;
        // While `taken` holds the port, the check must report something other than the success
        // word.
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        form.SpinListenPort->setValue(taken.serverPort());
        form.ButtonCheckCameras->click();
        QVERIFY2(!form.CheckResult().contains(QStringLiteral("работает")), qPrintable(form.CheckResult()));
        QVERIFY(!form.CheckResult().isEmpty());
        // The port is saved before close, because a closed QTcpServer reports port 0. The second
        // check on the now-free port must succeed.
        const quint16 port = taken.serverPort();
        taken.close();
        form.SpinListenPort->setValue(port);
        form.ButtonCheckCameras->click();
        QVERIFY2(form.CheckResult().contains(QStringLiteral("работает")), qPrintable(form.CheckResult()));
    }

    void printerCheckNamesAnUnreachablePrinter()
    {
        TTestDb db;
        db.OpenDataModule();
        TFormGateOptions form;
        form.Load();
        // Listening and then closing gives a loopback port with nothing behind it, so the printer
        // check must report a non-empty result that is not the ready word.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        form.EditPrinterAddress->setText(QStringLiteral("127.0.0.1:%1").arg(port));
        form.ButtonCheckPrinter->click();
        QVERIFY2(!form.CheckResult().contains(QStringLiteral("готов")), qPrintable(form.CheckResult()));
        QVERIFY(!form.CheckResult().isEmpty());
    }
};

QTEST_MAIN(TestGateOptions)
#include "test_gate_options.moc"
