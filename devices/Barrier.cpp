/*
 * Opens a barrier through one of three controllers behind the TBarrier interface: a Modbus coil
 * over TCP or a serial line, a command string on a serial port, or an HTTP request to a relay.
 * MakeBarrier picks the class from the settings' kind, and each Open reports its outcome through
 * OpenFinished, with an error text on failure. OpenBarrierAndWait builds a barrier for one open
 * and blocks in a local event loop until that signal comes, returning an empty string on success.
 */
#include "devices/Barrier.h"

#include <QEventLoop>
#include <QModbusRtuSerialClient>
#include <QModbusTcpClient>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSerialPort>
#include <QTimer>

namespace {

// A coil set on by Modbus, each open one write request: the client never
// retries, since a retried open whose first try arrived would open twice.
class TModbusBarrier : public TBarrier {
public:
    // Takes the client out of the unique_ptr and makes it a QObject child, so it is deleted with
    // the barrier.
    TModbusBarrier(const TBarrierSettings &ASettings, std::unique_ptr<QModbusClient> AClient)
        : FSettings(ASettings), FClient(AClient.release())
    {
        FClient->setParent(this);
        FClient->setTimeout(ASettings.TimeoutMs);
        FClient->setNumberOfRetries(0);
        connect(FClient, &QModbusDevice::stateChanged, this, &TModbusBarrier::StateChanged);
    }
    void Open() override
    {
        if (FClient->state() == QModbusDevice::ConnectedState) {
            WriteCoil(true);
            return;
        }
        // An open asked while not connected is only counted. StateChanged writes the coil once per
        // counted open on reaching the connected state, and fails them all on falling back to
        // unconnected. While a connection is already under way, no second connect is started.
        ++FWaiting;
        if (FClient->state() == QModbusDevice::UnconnectedState && !FClient->connectDevice())
            FailWaiting();
    }

private:
    void StateChanged(QModbusDevice::State AState)
    {
        if (AState == QModbusDevice::ConnectedState) {
            for (; FWaiting > 0; --FWaiting)
                WriteCoil(true);
        } else if (AState == QModbusDevice::UnconnectedState) {
            FailWaiting();
        }
    }

    void FailWaiting()
    {
        const QString error = QStringLiteral("Нет связи с контроллером шлагбаума: %1").arg(FClient->errorString());
        for (; FWaiting > 0; --FWaiting)
            emit OpenFinished(false, error);
    }

    void WriteCoil(bool AOn)
    {
        const QModbusDataUnit unit(QModbusDataUnit::Coils, FSettings.Coil, QList<quint16>{quint16(AOn)});
        QModbusReply *reply = FClient->sendWriteRequest(unit, FSettings.ServerAddress);
        // A null reply means the request was not sent; only a failed switch-on is reported, and a
        // failed switch-off passes silently.
        if (!reply) {
            if (AOn)
                emit OpenFinished(false, QStringLiteral("Контроллер шлагбаума не принял команду: %1")
                                             .arg(FClient->errorString()));
            return;
        }
        const auto finished = [this, reply, AOn] {
            reply->deleteLater();
            if (AOn)
                CoilSet(reply->error() == QModbusDevice::NoError, reply->errorString());
        };
        // A reply already finished is handled at once instead of waiting for its signal.
        if (reply->isFinished())
            finished();
        else
            connect(reply, &QModbusReply::finished, this, finished);
    }

    void CoilSet(bool AOk, const QString &AError)
    {
        // With a pulse length, the coil is switched back off PulseMs later and that result goes
        // unreported; with zero it stays on. The open is reported as soon as the switch-on is
        // confirmed, not after the release.
        if (AOk && FSettings.PulseMs > 0)
            QTimer::singleShot(FSettings.PulseMs, this, [this] { WriteCoil(false); });
        emit OpenFinished(AOk, AOk ? QString() : QStringLiteral("Контроллер шлагбаума не подтвердил открытие: %1").arg(AError));
    }

    const TBarrierSettings FSettings;
    QModbusClient *const FClient; // a child
    int FWaiting = 0;
};

std::unique_ptr<QModbusClient> ModbusTcpClient(const TBarrierSettings &ASettings)
{
    auto client = std::make_unique<QModbusTcpClient>();
    client->setConnectionParameter(QModbusDevice::NetworkAddressParameter, ASettings.Host);
    client->setConnectionParameter(QModbusDevice::NetworkPortParameter, ASettings.Port);
    return client;
}

std::unique_ptr<QModbusClient> ModbusRtuClient(const TBarrierSettings &ASettings)
{
    auto client = std::make_unique<QModbusRtuSerialClient>();
    client->setConnectionParameter(QModbusDevice::SerialPortNameParameter, ASettings.SerialPort);
    client->setConnectionParameter(QModbusDevice::SerialBaudRateParameter, ASettings.BaudRate);
    // Serial Modbus framing is fixed at 8 data bits, no parity and one stop bit; only the port
    // name and baud rate come from the settings.
    client->setConnectionParameter(QModbusDevice::SerialDataBitsParameter, QSerialPort::Data8);
    client->setConnectionParameter(QModbusDevice::SerialParityParameter, QSerialPort::NoParity);
    client->setConnectionParameter(QModbusDevice::SerialStopBitsParameter, QSerialPort::OneStop);
    return client;
}

// A command string on a serial line. With an answer configured, each answer
// confirms the oldest open still waiting; silence past the timeout fails
// every open waiting.
class TSerialTextBarrier : public TBarrier {
public:
    explicit TSerialTextBarrier(const TBarrierSettings &ASettings) : FSettings(ASettings)
    {
        // The port is only configured here; the first Open opens it, and it stays open until a
        // port error closes it, after which the next Open reopens it.
        FPort.setPortName(ASettings.SerialPort);
        FPort.setBaudRate(ASettings.BaudRate);
        FSilence.setSingleShot(true);
        FSilence.setInterval(ASettings.TimeoutMs);
        connect(&FSilence, &QTimer::timeout, this, [this] { FailWaiting(QStringLiteral("Контроллер шлагбаума не ответил.")); });
        connect(&FPort, &QSerialPort::readyRead, this, &TSerialTextBarrier::ReadAnswers);
        connect(&FPort, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError AError) {
            // An error of opening is reported by Open() itself.
            if (FPort.isOpen() && AError != QSerialPort::NoError && AError != QSerialPort::TimeoutError) {
                FailWaiting(QStringLiteral("Ошибка порта шлагбаума: %1").arg(FPort.errorString()));
                FPort.close();
            }
        });
    }

    void Open() override
    {
        if (!FPort.isOpen() && !FPort.open(QIODevice::ReadWrite)) {
            emit OpenFinished(false, QStringLiteral("Не открывается порт шлагбаума %1: %2")
                                         .arg(FSettings.SerialPort, FPort.errorString()));
            return;
        }
        // A partial write fails this open and leaves nothing waiting.
        if (FPort.write(FSettings.OpenCommand) != FSettings.OpenCommand.size()) {
            emit OpenFinished(false, QStringLiteral("Порт шлагбаума не принял команду: %1").arg(FPort.errorString()));
            return;
        }
        if (FSettings.OkReply.isEmpty()) {
            emit OpenFinished(true, QString());
            return;
        }
        // The silence timer runs only while opens wait. It starts with the first of them, so a
        // second open sent meanwhile does not push back the first one's deadline.
        if (FWaiting++ == 0)
            FSilence.start();
    }

private:
    void ReadAnswers()
    {
        FAnswers += FPort.readAll();
        qsizetype at;
        // Each occurrence of the answer confirms one waiting open and drops the buffer up to its
        // end. Example: with answer "OK", two opens waiting and buffer "xOKOK", the first match at
        // 1 removes 3 bytes and restarts the timer; the second removes 2 and stops it.
        while (FWaiting > 0 && (at = FAnswers.indexOf(FSettings.OkReply)) >= 0) {
            FAnswers.remove(0, at + FSettings.OkReply.size());
            if (--FWaiting > 0)
                FSilence.start();
            else
                FSilence.stop();
            emit OpenFinished(true, QString());
        }
        // Only the tail that may begin the next answer is kept.
        if (FAnswers.size() > FSettings.OkReply.size())
            FAnswers = FAnswers.right(FSettings.OkReply.size());
    }

    void FailWaiting(const QString &AError)
    {
        FSilence.stop();
        for (; FWaiting > 0; --FWaiting)
            emit OpenFinished(false, AError);
    }

    const TBarrierSettings FSettings;
    QSerialPort FPort;
    QTimer FSilence;
    QByteArray FAnswers;
    int FWaiting = 0;
};

// An HTTP relay: any 2xx answer confirms.
class THttpBarrier : public TBarrier {
public:
    explicit THttpBarrier(const TBarrierSettings &ASettings) : FSettings(ASettings)
    {
        // The timeout bounds each request; an aborted reply carries no HTTP status and so is
        // reported as no connection.
        FNetwork.setTransferTimeout(ASettings.TimeoutMs);
    }

    void Open() override
    {
        QNetworkRequest request(FSettings.Url);
        QNetworkReply *reply;
        // An empty body sends a GET; any other body is sent as a POST of raw bytes.
        if (FSettings.PostBody.isEmpty()) {
            reply = FNetwork.get(request);
        } else {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
            reply = FNetwork.post(request, FSettings.PostBody);
        }
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            reply->deleteLater();
            // Without an HTTP answer the status attribute is empty and reads as 0.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status >= 200 && status < 300)
                emit OpenFinished(true, QString());
            else if (status != 0)
                emit OpenFinished(false, QStringLiteral("Реле шлагбаума ответило ошибкой HTTP %1.").arg(status));
            else
                emit OpenFinished(false, QStringLiteral("Нет связи с реле шлагбаума: %1").arg(reply->errorString()));
        });
    }

private:
    const TBarrierSettings FSettings;
    QNetworkAccessManager FNetwork;
};

} // namespace

std::unique_ptr<TBarrier> MakeBarrier(const TBarrierSettings &ASettings)
{
    // HttpRelay and any kind outside these cases fall through to the HTTP relay.
    switch (ASettings.Kind) {
    case TBarrierKind::ModbusTcp: return std::make_unique<TModbusBarrier>(ASettings, ModbusTcpClient(ASettings));
    case TBarrierKind::ModbusRtu: return std::make_unique<TModbusBarrier>(ASettings, ModbusRtuClient(ASettings));
    case TBarrierKind::SerialText: return std::make_unique<TSerialTextBarrier>(ASettings);
    case TBarrierKind::HttpRelay: break;
    }
    return std::make_unique<THttpBarrier>(ASettings);
}

QString OpenBarrierAndWait(const TBarrierSettings &ASettings)
{
    const std::unique_ptr<TBarrier> barrier = MakeBarrier(ASettings);
    QEventLoop wait;
    // Serial and Modbus failures can emit inside Open itself, before the loop runs. The flag then
    // skips exec, which would otherwise wait for a signal already gone.
    bool finished = false;
    QString error;
    // The loop is the receiver's context and quits on the first signal; the barrier is destroyed
    // when the function returns.
    QObject::connect(barrier.get(), &TBarrier::OpenFinished, &wait, [&](bool AOk, const QString &AError) {
        error = AOk ? QString() : AError;
        finished = true;
        wait.quit();
    });
    barrier->Open();
    if (!finished)
        wait.exec();
    return error;
}
