// Barriers opened through each driver against a relay in the test: a
// Modbus TCP server in this process counts the coil writes of 1,000 opens,
// a socat pty pair carries Modbus RTU and the serial text protocol, and a
// loopback HTTP server plays the HTTP relay. No open is lost or doubled.
#include <QModbusRtuSerialServer>
#include <QModbusTcpServer>
#include <QProcess>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "devices/Barrier.h"

namespace {

// The coil each barrier is set to pulse; TCountingServer counts a write to any other address as
// Elsewhere.
constexpr int Coil = 3;
// The server address given to each Modbus relay and to the barrier settings, so the two always
// match.
constexpr int UnitAddress = 7;

// Counts the coil writes a Modbus server is asked for, by the value written.
template <typename TServer>
class TCountingServer : public TServer {
public:
    // Single-coil writes to Coil that set it on (value 0xFF00, the Modbus on value), so one per
    // open.
    int On = 0;
    // Writes to Coil with any other value; only a pulsed barrier is expected to make them.
    int Off = 0;
    // Coil writes that miss Coil, including any multiple-coil write; every test expects zero.
    int Elsewhere = 0;

protected:
    // Counts the request first, then hands it to the real server so the relay still answers and
    // its coil map changes as a device's would.
    QModbusResponse processRequest(const QModbusPdu &ARequest) override
    {
        if (ARequest.functionCode() == QModbusPdu::WriteSingleCoil) {
            quint16 address = 0;
            quint16 value = 0;
            // Writing a single coil carries the address and then the value, each as 16 bits.
            ARequest.decodeData(&address, &value);
            if (address != Coil)
                ++Elsewhere;
            else
                ++(value == 0xFF00 ? On : Off);
        } else if (ARequest.functionCode() == QModbusPdu::WriteMultipleCoils) {
            // Opens are expected only as single-coil writes, so a multiple-coil write counts as a
            // stray.
            ++Elsewhere;
        }
        // Without this call the barrier would get no reply and every open would end in its
        // timeout.
        return TServer::processRequest(ARequest);
    }
};

// Gives a relay coils to write and the unit address that the barrier settings name.
template <typename TServer>
void Serve(TServer &AServer)
{
    QModbusDataUnitMap map;
    // Sixteen coils from address 0, which takes in Coil 3; a write outside the map would get a
    // Modbus exception.
    map.insert(QModbusDataUnit::Coils, QModbusDataUnit(QModbusDataUnit::Coils, 0, 16));
    AServer.setMap(map);
    AServer.setServerAddress(UnitAddress);
}

// Port 0 makes the system pick a free port; the probe closes when it goes out of scope, so the
// port is free again for a relay, or left with no listener for the tests that expect no
// connection.
quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The results a barrier reports, in order.
struct TResults {
    int Ok = 0;
    QStringList Errors;
};

void Collect(TBarrier &ABarrier, TResults &AResults)
{
    // The lambda holds AResults by reference and tallies each OpenFinished, so a test can wait
    // until Ok plus the error count reaches the number of opens.
    QObject::connect(&ABarrier, &TBarrier::OpenFinished, &ABarrier, [&AResults](bool AOk, const QString &AError) {
        if (AOk)
            ++AResults.Ok;
        else
            AResults.Errors << AError;
    });
}

// A pair of linked pseudo-terminals by socat: what one end writes the other
// reads, as a serial cable between the desk and a relay board.
class TPtyPair {
public:
    TPtyPair()
    {
        // socat makes two linked ptys and puts symlinks named desk and relay in the temporary
        // folder; -d -d only makes it report more.
        FSocat.start(QStringLiteral("socat"), {"-d", "-d", "pty,raw,echo=0,link=" + Desk(), "pty,raw,echo=0,link=" + Relay()});
    }
    ~TPtyPair()
    {
        // Asks socat to stop and kills it only if it has not ended within two seconds.
        FSocat.terminate();
        if (!FSocat.waitForFinished(2000)) {
            FSocat.kill();
            FSocat.waitForFinished(5000);
        }
    }
    bool Ready()
    {
        QDeadlineTimer deadline(10000);
        // The links appear only after socat starts, so this polls every 20 ms for up to ten
        // seconds; Ready is false if either link is still missing.
        while (!deadline.hasExpired() && !(QFile::exists(Desk()) && QFile::exists(Relay())))
            QTest::qWait(20);
        return QFile::exists(Desk()) && QFile::exists(Relay());
    }
    QString Desk() const { return FDir.filePath("desk"); }
    QString Relay() const { return FDir.filePath("relay"); }

private:
    QTemporaryDir FDir;
    QProcess FSocat;
};

// An HTTP relay on 127.0.0.1: keeps each request's first line and body and
// answers it with the status it was given.
class THttpRelay : public QTcpServer {
public:
    explicit THttpRelay(int AStatus) : FStatus(AStatus)
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Takes every pending connection, since several may arrive before one newConnection
            // signal is handled.
            while (QTcpSocket *socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
        });
    }
    QStringList Requests;
    QList<QByteArray> Bodies;

private:
    void Read(QTcpSocket *ASocket)
    {
        // Each socket keeps its own buffer, because a request can arrive over several readyRead
        // signals.
        QByteArray &buffer = FBuffers[ASocket];
        buffer += ASocket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        // Waits until the whole header block has arrived.
        if (headEnd < 0)
            return;
        const QByteArray head = buffer.left(headEnd);
        const qsizetype lengthAt = head.toLower().indexOf("content-length:");
        // The header name is found in a lowered copy but read from the original, whose offsets are
        // the same; 15 skips the name and its colon, so "Content-Length: 27" gives 27, and a
        // request with no such header has a body of 0 bytes.
        const int length = lengthAt < 0 ? 0 : head.mid(lengthAt + 15).split('\r').first().trimmed().toInt();
        // Waits until the body is complete: header, the four bytes of the blank line, then length
        // bytes.
        if (buffer.size() < headEnd + 4 + length)
            return;
        Requests << QString::fromLatin1(head.split('\r').first());
        Bodies << buffer.mid(headEnd + 4, length);
        // Drops the request just handled so that the next one on the same connection starts at the
        // buffer's front.
        buffer.remove(0, headEnd + 4 + length);
        // The reason phrase does not matter here; the status is what is checked, and
        // Content-Length 0 tells the client that the answer has ended.
        ASocket->write(QStringLiteral("HTTP/1.1 %1 X\r\nContent-Length: 0\r\n\r\n").arg(FStatus).toLatin1());
    }

    const int FStatus;
    QHash<QTcpSocket *, QByteArray> FBuffers;
};

} // namespace

class TestGateBarriers : public QObject {
    Q_OBJECT
private slots:
    // A thousand opens issued at once must each give one on write to Coil and one success, with no
    // off writes and no strays.
    void modbusTcpThousandOpens()
    {
        TCountingServer<QModbusTcpServer> relay;
        Serve(relay);
        const quint16 port = FreePort();
        relay.setConnectionParameter(QModbusDevice::NetworkAddressParameter, "127.0.0.1");
        relay.setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
        QVERIFY(relay.connectDevice());

        TBarrierSettings settings;
        settings.Kind = TBarrierKind::ModbusTcp;
        settings.Host = QStringLiteral("127.0.0.1");
        settings.Port = port;
        settings.ServerAddress = UnitAddress;
        settings.Coil = Coil;
        settings.TimeoutMs = 10000;
        const std::unique_ptr<TBarrier> barrier = MakeBarrier(settings);
        TResults results;
        Collect(*barrier, results);
        for (int i = 0; i < 1000; ++i)
            barrier->Open();
        // Waits until every open has reported, whichever way it ended, before the counts are
        // checked.
        QTRY_COMPARE_WITH_TIMEOUT(results.Ok + results.Errors.size(), 1000, 60000);
        QCOMPARE(results.Errors, QStringList());
        QCOMPARE(relay.On, 1000);
        QCOMPARE(relay.Off, 0);
        QCOMPARE(relay.Elsewhere, 0);
        // A late write after all 1,000 reports would show up here as a doubled open.
        QTest::qWait(100); // nothing more arrives late
        QCOMPARE(relay.On, 1000);
    }

    void modbusPulseSetsTheCoilBack()
    {
        TCountingServer<QModbusTcpServer> relay;
        Serve(relay);
        const quint16 port = FreePort();
        relay.setConnectionParameter(QModbusDevice::NetworkAddressParameter, "127.0.0.1");
        relay.setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
        QVERIFY(relay.connectDevice());
        // Kind is left at its default; the test counts on that default reaching this Modbus TCP
        // server.
        TBarrierSettings settings;
        settings.Host = QStringLiteral("127.0.0.1");
        settings.Port = port;
        settings.ServerAddress = UnitAddress;
        settings.Coil = Coil;
        // With a pulse, each open is expected to set the coil and then write it off again, so five
        // opens give five writes of each kind.
        settings.PulseMs = 20;
        const std::unique_ptr<TBarrier> barrier = MakeBarrier(settings);
        TResults results;
        Collect(*barrier, results);
        for (int i = 0; i < 5; ++i)
            barrier->Open();
        QTRY_COMPARE(relay.Off, 5);
        QCOMPARE(relay.On, 5);
        QCOMPARE(results.Ok, 5);
        // Reads the coil back from the server's own map to show that the last pulse left it off.
        QModbusDataUnit coil(QModbusDataUnit::Coils, Coil, 1);
        QVERIFY(relay.data(&coil));
        QCOMPARE(coil.value(0), quint16(0));
    }

    void modbusWithoutARelayFails()
    {
        TBarrierSettings settings;
        settings.Host = QStringLiteral("127.0.0.1");
        // Nothing listens on this free port, so every open must fail, and two opens give two
        // errors.
        settings.Port = FreePort();
        settings.TimeoutMs = 1000;
        const std::unique_ptr<TBarrier> barrier = MakeBarrier(settings);
        TResults results;
        Collect(*barrier, results);
        barrier->Open();
        barrier->Open();
        QTRY_COMPARE(results.Errors.size(), 2);
        QCOMPARE(results.Ok, 0);
        QVERIFY2(results.Errors.first().startsWith(QStringLiteral("Нет связи с контроллером шлагбаума")),
                 qPrintable(results.Errors.first()));
    }

    // Modbus RTU across the pty pair, using the same counting server on the relay end.
    void modbusRtuOverASerialLine()
    {
        TPtyPair line;
        QVERIFY(line.Ready());
        TCountingServer<QModbusRtuSerialServer> relay;
        Serve(relay);
        relay.setConnectionParameter(QModbusDevice::SerialPortNameParameter, line.Relay());
        relay.setConnectionParameter(QModbusDevice::SerialBaudRateParameter, QSerialPort::Baud115200);
        QVERIFY2(relay.connectDevice(), qPrintable(relay.errorString()));
        TBarrierSettings settings;
        settings.Kind = TBarrierKind::ModbusRtu;
        settings.SerialPort = line.Desk();
        settings.BaudRate = 115200;
        settings.ServerAddress = UnitAddress;
        settings.Coil = Coil;
        const std::unique_ptr<TBarrier> barrier = MakeBarrier(settings);
        TResults results;
        Collect(*barrier, results);
        for (int i = 0; i < 100; ++i)
            barrier->Open();
        QTRY_COMPARE_WITH_TIMEOUT(results.Ok + results.Errors.size(), 100, 60000);
        QCOMPARE(results.Errors, QStringList());
        QCOMPARE(relay.On, 100);
        relay.disconnectDevice();
    }

    void serialTextThousandOpens_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("answered") << QByteArray("OPEN1\r\n") << QByteArray("OK\r\n");
        // With an empty reply the relay answers nothing; the row still expects 1,000 successes, so
        // an empty OkReply means the barrier does not wait for an answer.
        QTest::newRow("unanswered, other command") << QByteArray("$KE,REL,1,1\r\n") << QByteArray();
    }
    void serialTextThousandOpens()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, reply);
        TPtyPair line;
        QVERIFY(line.Ready());
        QSerialPort relay(line.Relay());
        QVERIFY(relay.open(QIODevice::ReadWrite));
        QByteArray received;
        int commands = 0;
        connect(&relay, &QSerialPort::readyRead, &relay, [&] {
            received += relay.readAll();
            qsizetype at;
            while ((at = received.indexOf(command)) >= 0) {
                // Each command must sit at the start of the buffer, so a stray byte or two
                // commands mixed together fail the test.
                QCOMPARE(at, qsizetype(0)); // nothing but whole commands arrive
                received.remove(0, command.size());
                ++commands;
                // In the unanswered row an empty write sends nothing back.
                relay.write(reply.isEmpty() ? QByteArray() : reply);
            }
        });
        TBarrierSettings settings;
        settings.Kind = TBarrierKind::SerialText;
        settings.SerialPort = line.Desk();
        settings.OpenCommand = command;
        settings.OkReply = reply;
        settings.TimeoutMs = 10000;
        const std::unique_ptr<TBarrier> barrier = MakeBarrier(settings);
        TResults results;
        Collect(*barrier, results);
        for (int i = 0; i < 1000; ++i)
            barrier->Open();
        // Counts commands as the relay saw them before it counts what the barrier reported.
        QTRY_COMPARE_WITH_TIMEOUT(commands, 1000, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(results.Ok + results.Errors.size(), 1000, 60000);
        QCOMPARE(results.Errors, QStringList());
        QTest::qWait(100);
        QCOMPARE(commands, 1000);
        // No part of a command may be left over after all thousand have been matched.
        QVERIFY(received.isEmpty());
    }

    void serialTextSilentRelayFails()
    {
        TPtyPair line;
        QVERIFY(line.Ready());
        QSerialPort relay(line.Relay());
        QVERIFY(relay.open(QIODevice::ReadWrite)); // takes the command, answers nothing
        TBarrierSettings settings;
        settings.Kind = TBarrierKind::SerialText;
        settings.SerialPort = line.Desk();
        settings.OkReply = "OK";
        // A short timeout: the relay takes the command but never answers, so the one open must end
        // in the no-answer error.
        settings.TimeoutMs = 300;
        const std::unique_ptr<TBarrier> barrier = MakeBarrier(settings);
        TResults results;
        Collect(*barrier, results);
        barrier->Open();
        QTRY_COMPARE(results.Errors, QStringList{QStringLiteral("Контроллер шлагбаума не ответил.")});

        settings.SerialPort = QStringLiteral("/nonexistent/ttyUSB9");
        const std::unique_ptr<TBarrier> absent = MakeBarrier(settings);
        TResults absentResults;
        Collect(*absent, absentResults);
        absent->Open();
        // Checked without waiting, so a port that cannot be opened is expected to be reported
        // before Open returns.
        QCOMPARE(absentResults.Errors.size(), 1);
        QVERIFY(absentResults.Errors.first().startsWith(QStringLiteral("Не открывается порт шлагбаума")));
    }

    void httpRelay_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("requestLine");
        QTest::addColumn<QString>("error");
        // An empty body is expected to go as GET and a body as POST, both to the same path and
        // query.
        QTest::newRow("GET") << QByteArray() << 200 << "GET /relay/1/on?pulse=1 HTTP/1.1" << "";
        QTest::newRow("POST") << QByteArray("{\"relay\":1,\"state\":\"pulse\"}") << 204 << "POST /relay/1/on?pulse=1 HTTP/1.1"
                              << "";
        // A 500 status must make every open fail with the status named in the message, even though
        // the request was received.
        QTest::newRow("relay's error") << QByteArray() << 500 << "GET /relay/1/on?pulse=1 HTTP/1.1"
                                       << "Реле шлагбаума ответило ошибкой HTTP 500.";
    }
    void httpRelay()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, requestLine);
        QFETCH(QString, error);
        THttpRelay relay(status);
        TBarrierSettings settings;
        settings.Kind = TBarrierKind::HttpRelay;
        settings.Url = QUrl(QStringLiteral("http://127.0.0.1:%1/relay/1/on?pulse=1").arg(relay.serverPort()));
        settings.PostBody = body;
        const std::unique_ptr<TBarrier> barrier = MakeBarrier(settings);
        TResults results;
        Collect(*barrier, results);
        for (int i = 0; i < 20; ++i)
            barrier->Open();
        QTRY_COMPARE_WITH_TIMEOUT(results.Ok + results.Errors.size(), 20, 30000);
        // One request per open, each with the same request line, shows that no open was lost or
        // doubled on the way.
        QCOMPARE(relay.Requests, QStringList(20, requestLine));
        QCOMPARE(relay.Bodies, QList<QByteArray>(20, body));
        QCOMPARE(results.Ok, error.isEmpty() ? 20 : 0);
        QCOMPARE(results.Errors, error.isEmpty() ? QStringList() : QStringList(20, error));
    }

    void httpRelayAbsent()
    {
        TBarrierSettings settings;
        settings.Kind = TBarrierKind::HttpRelay;
        // Nothing listens on this free port, so the one open must fail with the no-connection
        // error.
        settings.Url = QUrl(QStringLiteral("http://127.0.0.1:%1/open").arg(FreePort()));
        const std::unique_ptr<TBarrier> barrier = MakeBarrier(settings);
        TResults results;
        Collect(*barrier, results);
        barrier->Open();
        QTRY_COMPARE(results.Errors.size(), 1);
        QVERIFY(results.Errors.first().startsWith(QStringLiteral("Нет связи с реле шлагбаума")));
    }
};

QTEST_MAIN(TestGateBarriers)
#include "test_gate_barriers.moc"
