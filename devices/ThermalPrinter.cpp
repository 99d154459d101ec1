/*
 * Talks to an ESC/POS printer over a link opened for a single use: TCP through QTcpSocket, or a
 * device file through non-blocking POSIX I/O and poll. OpenLink chooses the kind from the address.
 * AskStatus sends the two DLE EOT requests and reads one byte for each. Print can check the status
 * on the same link before it sends the whole job. Every wait is bounded by a QDeadlineTimer built
 * from TimeoutMs, and the link closes when its unique_ptr is destroyed.
 */
#include "devices/ThermalPrinter.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QTcpSocket>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {

constexpr quint16 RawPrintPort = 9100;

// The connection a job or a status request goes over, opened for one use.
class TPrinterLink {
public:
    virtual ~TPrinterLink() = default;
    virtual bool Write(const QByteArray &AData, QDeadlineTimer ADeadline) = 0;
    // One byte of the printer's answer, or false when none came in time.
    virtual bool ReadByte(char &AByte, QDeadlineTimer ADeadline) = 0;
};

class TTcpLink : public TPrinterLink {
public:
    TTcpLink(const QString &AHost, quint16 APort, QDeadlineTimer ADeadline)
    {
        FSocket.connectToHost(AHost, APort);
        // When the connection fails, FConnected stays false and every later Write and ReadByte
        // returns false at once.
        FConnected = FSocket.waitForConnected(Remaining(ADeadline));
    }
    ~TTcpLink() override
    {
        FSocket.disconnectFromHost();
        // Closing can block up to one more second after the caller's deadline.
        if (FSocket.state() != QAbstractSocket::UnconnectedState)
            FSocket.waitForDisconnected(1000);
    }

    bool Write(const QByteArray &AData, QDeadlineTimer ADeadline) override
    {
        if (!FConnected || FSocket.write(AData) != AData.size())
            return false;
        // write() only queues the data, so this loop waits until the buffer is empty or the
        // deadline passes.
        while (FSocket.bytesToWrite() > 0) {
            if (!FSocket.waitForBytesWritten(Remaining(ADeadline)))
                return false;
        }
        return true;
    }

    bool ReadByte(char &AByte, QDeadlineTimer ADeadline) override
    {
        if (!FConnected)
            return false;
        while (FSocket.bytesAvailable() == 0) {
            if (!FSocket.waitForReadyRead(Remaining(ADeadline)))
                return false;
        }
        return FSocket.getChar(&AByte);
    }

private:
    // Clamped to at least 1 ms. An expired deadline gives 0, and a never-expiring one gives -1,
    // which Qt's wait calls take as waiting forever.
    static int Remaining(QDeadlineTimer ADeadline) { return int(qMax<qint64>(1, ADeadline.remainingTime())); }

    QTcpSocket FSocket;
    bool FConnected = false;
};

// A printer's device file, read and written without blocking so that a
// printer that stops taking data cannot hang the desk past the timeout.
class TDeviceLink : public TPrinterLink {
public:
    explicit TDeviceLink(const QString &APath)
        : FFd(::open(APath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~TDeviceLink() override
    {
        if (FFd >= 0)
            ::close(FFd);
    }

    bool Write(const QByteArray &AData, QDeadlineTimer ADeadline) override
    {
        qsizetype written = 0;
        while (written < AData.size()) {
            if (!Wait(POLLOUT, ADeadline))
                return false;
            const ssize_t n = ::write(FFd, AData.constData() + written, size_t(AData.size() - written));
            // EAGAIN or EINTR writes nothing, so the loop polls again. A negative n counts as 0
            // written.
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            written += qMax<ssize_t>(n, 0);
        }
        return true;
    }

    bool ReadByte(char &AByte, QDeadlineTimer ADeadline) override
    {
        while (Wait(POLLIN, ADeadline)) {
            const ssize_t n = ::read(FFd, &AByte, 1);
            if (n == 1)
                return true;
            // A read of 0 bytes means end of file, so the wait stops.
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                return false;
        }
        return false;
    }

private:
    bool Wait(short AEvents, QDeadlineTimer ADeadline) const
    {
        if (FFd < 0)
            return false;
        pollfd fd{FFd, AEvents, 0};
        // The time is clamped to 0, so an expired deadline polls once without waiting. A
        // never-expiring deadline's -1 would make poll block.
        const int ready = ::poll(&fd, 1, int(qMax<qint64>(0, ADeadline.remainingTime())));
        // POLLERR or POLLHUP alone do not count as ready.
        return ready > 0 && (fd.revents & AEvents);
    }

    const int FFd;
};

std::unique_ptr<TPrinterLink> OpenLink(const QString &AAddress, QDeadlineTimer ADeadline)
{
    if (AAddress.startsWith('/'))
        return std::make_unique<TDeviceLink>(AAddress);
    const qsizetype colon = AAddress.lastIndexOf(':');
    bool portGiven = false;
    // Examples: "printer:9100" gives port 9100. "printer" has no colon and uses RawPrintPort. For
    // "printer:abc" toUShort fails, so the whole text is the host and the port is 9100.
    const quint16 port = colon > 0 ? AAddress.mid(colon + 1).toUShort(&portGiven) : 0;
    return std::make_unique<TTcpLink>(portGiven ? AAddress.left(colon) : AAddress, portGiven ? port : RawPrintPort,
                                      ADeadline);
}

bool Ask(TPrinterLink &ALink, char AKind, char &AAnswer, QDeadlineTimer ADeadline)
{
    return ALink.Write(EscPosStatusRequest(AKind), ADeadline) && ALink.ReadByte(AAnswer, ADeadline);
}

TPrinterStatus AskStatus(TPrinterLink &ALink, int ATimeoutMs)
{
    char offline = 0;
    char roll = 0;
    // Each request gets its own TimeoutMs window. Any failure returns a default status with
    // Answered false.
    if (!Ask(ALink, EscPosOfflineCause, offline, QDeadlineTimer(ATimeoutMs))
        || !Ask(ALink, EscPosRollSensor, roll, QDeadlineTimer(ATimeoutMs)))
        return TPrinterStatus{};
    return EscPosStatus(offline, roll);
}

} // namespace

TThermalPrinter::TThermalPrinter(const TThermalPrinterSettings &ASettings) : FSettings(ASettings) {}

TPrinterStatus TThermalPrinter::ReadStatus() const
{
    const std::unique_ptr<TPrinterLink> link = OpenLink(FSettings.Address, QDeadlineTimer(FSettings.TimeoutMs));
    // The connect deadline and the two answer windows are separate, so this can take up to three
    // times TimeoutMs.
    return AskStatus(*link, FSettings.TimeoutMs);
}

QString TThermalPrinter::Print(const QImage &AReceipt) const
{
    const std::unique_ptr<TPrinterLink> link = OpenLink(FSettings.Address, QDeadlineTimer(FSettings.TimeoutMs));
    if (FSettings.CheckStatus) {
        // The status is asked over the same connection the job then goes on.
        const QString refusal = PrinterStatusError(AskStatus(*link, FSettings.TimeoutMs));
        if (!refusal.isEmpty())
            return refusal;
    }
    // The job gets a fresh window of its own, so a full Print can take connect plus two answers
    // plus the job, each up to TimeoutMs.
    if (!link->Write(EscPosReceiptJob(AReceipt), QDeadlineTimer(FSettings.TimeoutMs)))
        return QStringLiteral("Принтер чеков не принял чек: нет связи или он не успел его получить.");
    return QString();
}
