#pragma once
// A gate's barrier: one interface, a driver per way of reaching the relay
// that lifts it (Modbus TCP or RTU coil, a text command on a serial line, an
// HTTP relay). Open() returns at once; OpenFinished follows once for each
// call, in the order of the calls.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

enum class TBarrierKind { ModbusTcp, ModbusRtu, SerialText, HttpRelay };

struct TBarrierSettings {
    TBarrierKind Kind = TBarrierKind::ModbusTcp;
    int TimeoutMs = 3000;
    // Modbus TCP: the relay board's address; RTU and serial text: the line.
    QString Host;
    quint16 Port = 502;
    QString SerialPort;       // "/dev/ttyUSB0"
    int BaudRate = 9600;
    // Modbus: the board's unit address and the coil that lifts the barrier;
    // with a pulse the coil is set back off after it, else the board does.
    int ServerAddress = 1;
    int Coil = 0;
    int PulseMs = 0;
    // Serial text: the command, and the board's answer when it gives one.
    QByteArray OpenCommand = "OPEN1\r\n";
    QByteArray OkReply;
    // HTTP relay: GET, or POST of the body when it is set.
    QUrl Url;
    QByteArray PostBody;
};

class TBarrier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void Open() = 0;

signals:
    // AError in Russian when the barrier's relay did not confirm.
    void OpenFinished(bool AOk, const QString &AError);
};

std::unique_ptr<TBarrier> MakeBarrier(const TBarrierSettings &ASettings);

// Opens once and waits for the relay's answer in a local event loop: for a
// check or an opening by hand. The reason in Russian when it failed, else empty.
QString OpenBarrierAndWait(const TBarrierSettings &ASettings);
