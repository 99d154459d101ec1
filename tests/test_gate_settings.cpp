// The gate's settings kept as text and the desk's thermal printer settings:
// every field survives the round trip, a damaged or partial text reads as
// the defaults.
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "devices/GateSettings.h"

namespace {

// Gives every field the test compares a set value, with Cyrillic ids and names, a quoted secret
// and command bytes ending in CR LF, so a field the text drops, renames or escapes wrongly shows
// up as a mismatch after the round trip.
TGateSettings EverythingSet()
{
    TGateSettings settings;
    settings.Listener.Address = QStringLiteral("0.0.0.0");
    settings.Listener.Port = 8088;
    // The two cameras differ in every field, from a secret and allowed address against blanks to
    // 2000000 against 512 body bytes, so values swapped between list entries would not compare
    // equal.
    settings.Listener.Cameras = {
        {QStringLiteral("въезд-1"), TGateRole::Entry, QStringLiteral("ключ \"1\""), QStringLiteral("192.168.1.64"), 2000000},
        {QStringLiteral("exit"), TGateRole::Exit, QString(), QString(), 512},
    };
    TGate entry;
    entry.Name = QStringLiteral("Въезд");
    entry.Role = TGateRole::Entry;
    entry.CameraIds = {QStringLiteral("въезд-1")};
    entry.Barrier.Kind = TBarrierKind::ModbusRtu;
    entry.Barrier.SerialPort = QStringLiteral("/dev/ttyUSB0");
    entry.Barrier.BaudRate = 19200;
    entry.Barrier.ServerAddress = 3;
    entry.Barrier.Coil = 5;
    entry.Barrier.PulseMs = 700;
    entry.Barrier.TimeoutMs = 1500;
    entry.OpenOnCheckIn = true;
    TGate exit;
    exit.Name = QStringLiteral("Выезд");
    exit.Role = TGateRole::Exit;
    // The exit gate names a camera id that no listener camera has; the round trip must keep the
    // list exactly as given.
    exit.CameraIds = {QStringLiteral("exit"), QStringLiteral("exit-2")};
    exit.Barrier.Kind = TBarrierKind::HttpRelay;
    exit.Barrier.Url = QUrl(QStringLiteral("http://10.0.0.5/relay?on=1"));
    exit.Barrier.PostBody = "{\"r\":1}";
    // The raw open command carries a carriage return and line feed, which the text form has to
    // store and give back byte for byte.
    exit.Barrier.OpenCommand = "$KE,REL,2,1\r\n";
    exit.Barrier.OkReply = "#REL,OK";
    exit.Barrier.Host = QStringLiteral("10.0.0.6");
    exit.Barrier.Port = 5020;
    exit.OpenOnPaidCheckOut = true;
    settings.Gates = {entry, exit};
    return settings;
}

// Goes member by member and casts the kind to int, so a failure names the barrier field that
// differs.
void CompareBarriers(const TBarrierSettings &AActual, const TBarrierSettings &AExpected)
{
    QCOMPARE(int(AActual.Kind), int(AExpected.Kind));
    QCOMPARE(AActual.TimeoutMs, AExpected.TimeoutMs);
    QCOMPARE(AActual.Host, AExpected.Host);
    QCOMPARE(AActual.Port, AExpected.Port);
    QCOMPARE(AActual.SerialPort, AExpected.SerialPort);
    QCOMPARE(AActual.BaudRate, AExpected.BaudRate);
    QCOMPARE(AActual.ServerAddress, AExpected.ServerAddress);
    QCOMPARE(AActual.Coil, AExpected.Coil);
    QCOMPARE(AActual.PulseMs, AExpected.PulseMs);
    QCOMPARE(AActual.OpenCommand, AExpected.OpenCommand);
    QCOMPARE(AActual.OkReply, AExpected.OkReply);
    QCOMPARE(AActual.Url, AExpected.Url);
    QCOMPARE(AActual.PostBody, AExpected.PostBody);
}

} // namespace

class TestGateSettings : public QObject {
    Q_OBJECT
private slots:
    void everyFieldSurvivesTheText()
    {
        const TGateSettings expected = EverythingSet();
        // One full round trip: written to text by GateSettingsText, then parsed back by
        // GateSettingsFromText.
        const TGateSettings read = GateSettingsFromText(GateSettingsText(expected));
        QCOMPARE(read.Listener.Address, expected.Listener.Address);
        QCOMPARE(read.Listener.Port, expected.Listener.Port);
        // Sizes are compared first, so the loop that follows can index the expected list by the
        // read list's positions.
        QCOMPARE(read.Listener.Cameras.size(), expected.Listener.Cameras.size());
        for (int i = 0; i < read.Listener.Cameras.size(); ++i) {
            QCOMPARE(read.Listener.Cameras[i].Id, expected.Listener.Cameras[i].Id);
            QCOMPARE(int(read.Listener.Cameras[i].Role), int(expected.Listener.Cameras[i].Role));
            QCOMPARE(read.Listener.Cameras[i].Secret, expected.Listener.Cameras[i].Secret);
            QCOMPARE(read.Listener.Cameras[i].AllowedAddress, expected.Listener.Cameras[i].AllowedAddress);
            QCOMPARE(read.Listener.Cameras[i].MaxBodyBytes, expected.Listener.Cameras[i].MaxBodyBytes);
        }
        QCOMPARE(read.Gates.size(), expected.Gates.size());
        for (int i = 0; i < read.Gates.size(); ++i) {
            QCOMPARE(read.Gates[i].Name, expected.Gates[i].Name);
            QCOMPARE(int(read.Gates[i].Role), int(expected.Gates[i].Role));
            QCOMPARE(read.Gates[i].CameraIds, expected.Gates[i].CameraIds);
            QCOMPARE(read.Gates[i].OpenOnCheckIn, expected.Gates[i].OpenOnCheckIn);
            QCOMPARE(read.Gates[i].OpenOnPaidCheckOut, expected.Gates[i].OpenOnPaidCheckOut);
            CompareBarriers(read.Gates[i].Barrier, expected.Gates[i].Barrier);
        }
    }

    // Each row is text that must not yield settings beyond the defaults: empty, cut-off JSON, a
    // top-level array, objects without fields, and a barrier kind that names no known kind.
    void damagedOrPartialTextReadsAsDefaults_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("not json") << "{\"cameras\": [";
        QTest::newRow("an array") << "[1, 2]";
        QTest::newRow("gate without fields") << "{\"gates\": [{}], \"cameras\": [{}]}";
        QTest::newRow("unknown barrier kind") << "{\"gates\": [{\"barrier\": {\"kind\": \"telepathy\"}}]}";
    }
    void damagedOrPartialTextReadsAsDefaults()
    {
        QFETCH(QString, text);
        const TGateSettings read = GateSettingsFromText(text);
        const TGateSettings defaults;
        QCOMPARE(read.Listener.Address, defaults.Listener.Address);
        QCOMPARE(read.Listener.Port, defaults.Listener.Port);
        // Whether empty entries are kept is left open; any camera or gate that is read must carry
        // only default values.
        for (const TCameraSettings &camera : read.Listener.Cameras) {
            QCOMPARE(int(camera.Role), int(TGateRole::Entry));
            QCOMPARE(camera.MaxBodyBytes, TCameraSettings().MaxBodyBytes);
        }
        for (const TGate &gate : read.Gates) {
            CompareBarriers(gate.Barrier, TBarrierSettings());
            QVERIFY(!gate.OpenOnCheckIn && !gate.OpenOnPaidCheckOut);
        }
    }

    void thermalPrinterAmongTheDeskSettings()
    {
        QTemporaryDir dir;
        // A new ini file in a temporary directory holds no keys, so the first reads give the
        // defaults of 576 dots and status checking on.
        QSettings desk(dir.filePath("desk.ini"), QSettings::IniFormat);
        QCOMPARE(ReadThermalPrinterSettings(desk).WidthDots, 576);
        QVERIFY(ReadThermalPrinterSettings(desk).CheckStatus);
        TThermalPrinterSettings printer;
        printer.Address = QStringLiteral("192.168.1.50:9100");
        printer.WidthDots = 384;
        printer.CheckStatus = false;
        WriteThermalPrinterSettings(desk, printer);
        // Written to disk before a second QSettings opens the same file, so the read below checks
        // what was stored rather than what is cached.
        desk.sync();
        const QSettings again(dir.filePath("desk.ini"), QSettings::IniFormat);
        const TThermalPrinterSettings read = ReadThermalPrinterSettings(again);
        QCOMPARE(read.Address, printer.Address);
        QCOMPARE(read.WidthDots, 384);
        QCOMPARE(read.CheckStatus, false);
        // Set straight under the key, bypassing WriteThermalPrinterSettings; the read must give
        // 576 rather than 500.
        desk.setValue("thermal/widthDots", 500); // no such head: the 80 mm one
        QCOMPARE(ReadThermalPrinterSettings(desk).WidthDots, 576);
    }
};

QTEST_APPLESS_MAIN(TestGateSettings)
#include "test_gate_settings.moc"
