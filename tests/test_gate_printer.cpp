// Receipts on a thermal printer: the raster the receipt is drawn as, the
// ESC/POS bytes a fake network printer on a loopback port captures, decoded
// back into a picture whose QR code zbarimg reads, and the printer's status
// answers turned into the reasons the desk shows.
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "devices/EscPos.h"
#include "devices/ThermalPrinter.h"
#include "operations/ReceiptPrint.h"

namespace {

// A receipt printer on 127.0.0.1: answers DLE EOT requests with the status
// bytes it was given and keeps every other byte it receives.
class TFakePrinter : public QThread {
public:
    // The two status bytes are fixed for the fake's life, and each status request is answered with
    // one of them.
    TFakePrinter(char AOfflineCause, char ARollSensor) : FOfflineCause(AOfflineCause), FRollSensor(ARollSensor)
    {
        moveToThread(this);
    }
    ~TFakePrinter() override
    {
        // quit() ends exec() in run(), and wait() blocks until run() has returned, so the server
        // and sockets are gone before the members are destroyed.
        quit();
        wait();
    }

    quint16 Listen()
    {
        // Blocks until run() has stored the port. The loop rechecks FPort under the mutex, so a
        // wakeAll sent before waiting began is not lost.
        start();
        QMutexLocker lock(&FMutex);
        while (FPort == 0)
            FPortSet.wait(&FMutex);
        return FPort;
    }
    QByteArray Captured()
    {
        // The counters and buffer are written on the fake's thread and read from the test thread,
        // hence the lock.
        QMutexLocker lock(&FMutex);
        return FCaptured;
    }
    int Closed()
    {
        QMutexLocker lock(&FMutex);
        // Counts closed client connections. Tests poll it to know a connection has ended before
        // reading Captured.
        return FClosed;
    }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        // Each signal drains every pending connection, since several may arrive between events.
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                Serve(socket);
        });
        {
            QMutexLocker lock(&FMutex);
            FPort = server.serverPort();
        }
        FPortSet.wakeAll();
        exec();
    }

private:
    void Serve(QTcpSocket *ASocket)
    {
        // One buffer per connection, kept alive by the lambda's copy of the shared pointer. It
        // holds bytes that do not yet make a whole request.
        auto pending = std::make_shared<QByteArray>();
        QObject::connect(ASocket, &QTcpSocket::readyRead, ASocket, [this, ASocket, pending] {
            *pending += ASocket->readAll();
            // Status requests come before the job's ESC @; the job itself is
            // kept whole, whatever bytes its picture holds.
            while (pending->startsWith("\x10\x04") && pending->size() >= 3) {
                // The request's third byte picks the answer: 2 gets FOfflineCause, and any other
                // value gets FRollSensor.
                ASocket->write(QByteArray(1, pending->at(2) == 2 ? FOfflineCause : FRollSensor));
                pending->remove(0, 3);
            }
            if (pending->startsWith("\x1b@")) {
                QMutexLocker lock(&FMutex);
                FCaptured += *pending;
                pending->clear();
            }
        });
        QObject::connect(ASocket, &QTcpSocket::disconnected, ASocket, [this, ASocket] {
            {
                QMutexLocker lock(&FMutex);
                ++FClosed;
            }
            // The socket is deleted by the event loop once the connection is gone.
            ASocket->deleteLater();
        });
    }

    const char FOfflineCause;
    const char FRollSensor;
    QMutex FMutex;
    QWaitCondition FPortSet;
    quint16 FPort = 0;
    QByteArray FCaptured;
    int FClosed = 0;
};

// Status byte the fakes send when nothing should stop a job. Test rows OR further bits into it.
constexpr char Ready = 0x12;

// One fixed receipt, with a two-line title split by CR LF, so every test renders the same content.
TReceiptData SampleReceipt()
{
    TReceiptData data;
    data.Title = QStringLiteral("Автостоянка «Тестовая»\r\nадрес: ул. Заводская, 1");
    data.Id = 4711;
    data.PayDate = QStringLiteral("13.12.2026");
    data.PayTime = QStringLiteral("09:41");
    data.Tarif = QStringLiteral("Сутки");
    data.Auto = QStringLiteral("А123ВС77");
    data.Place = QStringLiteral("A-07");
    data.PaidUntil = QStringLiteral("16.12.2026 09:41");
    data.Count = 3;
    data.Summa = 450.5;
    data.Method = QStringLiteral("Наличные");
    data.Cashier = QStringLiteral("Иванова А. С.");
    data.PrintDate = QStringLiteral("13.12.2026");
    return data;
}

// Reads the job the independent way: ESC @, GS v 0 bands stacked into one
// picture (a set bit is a black dot), the feed and the cut. A job of any
// other shape fails the test.
QImage DecodeJob(QByteArray AJob)
{
    // QVERIFY returns on failure, so it sits in a void lambda inside this QImage-returning
    // function. A failure only leaves the lambda and marks the test failed.
    [&] { QVERIFY(AJob.startsWith("\x1b@")); }();
    AJob.remove(0, 2);
    QImage picture;
    while (AJob.startsWith("\x1dv0")) {
        const auto byteAt = [&](int i) { return int(uchar(AJob.at(i))); };
        // Sizes are 16-bit little-endian after the 4-byte command: a 576-dot row is 72 bytes,
        // giving bytes 4 and 5 as 72 and 0. Byte 3 is not checked.
        const int rowBytes = byteAt(4) + 256 * byteAt(5);
        const int rows = byteAt(6) + 256 * byteAt(7);
        QImage band(rowBytes * 8, rows, QImage::Format_RGB32);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < rowBytes * 8; ++x)
                band.setPixel(x, y, (byteAt(8 + y * rowBytes + x / 8) >> (7 - x % 8)) & 1 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        // Each band goes below the picture built so far. The first band starts from a null picture
        // of height 0, and the width is taken from the band.
        QImage stacked(band.width(), picture.height() + rows, QImage::Format_RGB32);
        stacked.fill(Qt::white);
        QPainter painter(&stacked);
        painter.drawImage(0, 0, picture);
        painter.drawImage(0, picture.height(), band);
        painter.end();
        picture = stacked;
        // Drops the 8 header bytes and the rowBytes * rows picture bytes, so the next command is
        // at the front.
        AJob.remove(0, 8 + rowBytes * rows);
    }
    // What remains must be exactly these six bytes, ESC d 4 then GS V 1. Any trailing or missing
    // byte fails.
    [&] { QCOMPARE(AJob, QByteArray("\x1b" "d\x04\x1dV\x01", 6)); }();
    return picture;
}

// Returns an empty string if the picture cannot be saved or zbarimg does not finish within 30 s.
// --raw prints only the decoded data.
QString ZbarRead(const QImage &APicture)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("receipt.png");
    if (!APicture.save(file))
        return QString();
    QProcess zbar;
    zbar.start("zbarimg", {"--raw", "-q", file});
    if (!zbar.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

// Counts rows holding at least one pixel darker than gray 128.
int RowsWithDots(const QImage &APicture)
{
    int rows = 0;
    for (int y = 0; y < APicture.height(); ++y) {
        for (int x = 0; x < APicture.width(); ++x) {
            if (qGray(APicture.pixel(x, y)) < 128) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

// A printer on a device file: the far end of a socat pty pair, answering
// the status requests and keeping the job until it is whole.
class TPtyPrinter {
public:
    TPtyPrinter()
    {
        // socat links two ptys in the temporary directory: Device() for the printer under test and
        // "printer" for the fake's end.
        FSocat.start(QStringLiteral("socat"), {"-d", "-d", "pty,raw,echo=0,link=" + Device(),
                                               "pty,raw,echo=0,link=" + FDir.filePath("printer")});
    }
    ~TPtyPrinter()
    {
        // The serve thread is joined first, so it closes its descriptor before socat is stopped.
        // socat is killed if it has not ended 2 s after terminate.
        if (FServe.joinable())
            FServe.join();
        FSocat.terminate();
        if (!FSocat.waitForFinished(2000)) {
            FSocat.kill();
            FSocat.waitForFinished(5000);
        }
    }
    QString Device() const { return FDir.filePath("lp0"); }

    bool Serve(qsizetype AJobSize)
    {
        QDeadlineTimer deadline(10000);
        // Waits up to 10 s for socat to create the link, running events while it waits.
        while (!deadline.hasExpired() && !QFile::exists(FDir.filePath("printer")))
            QTest::qWait(20);
        const int fd = ::open(QFile::encodeName(FDir.filePath("printer")).constData(), O_RDWR | O_NOCTTY);
        if (fd < 0)
            return false;
        // Runs until the captured job reaches AJobSize bytes or 20 s pass, polling 100 ms at a
        // time. A timed-out or failed poll or read appends nothing, because n is clamped to 0.
        FServe = std::thread([this, fd, AJobSize] {
            QByteArray pending;
            QDeadlineTimer jobDeadline(20000);
            while (Captured.size() < AJobSize && !jobDeadline.hasExpired()) {
                pollfd ready{fd, POLLIN, 0};
                char buffer[4096];
                const ssize_t n = ::poll(&ready, 1, 100) > 0 ? ::read(fd, buffer, sizeof buffer) : 0;
                pending.append(buffer, qMax<ssize_t>(n, 0));
                // Status requests are answered only before the job starts. Once anything is
                // captured, bytes that look like a request belong to the picture.
                while (Captured.isEmpty() && pending.startsWith("\x10\x04") && pending.size() >= 3) {
                    const char answer = 0x12;
                    [[maybe_unused]] const ssize_t written = ::write(fd, &answer, 1);
                    pending.remove(0, 3);
                }
                // From the first ESC @ on, every chunk is appended whole.
                if (!Captured.isEmpty() || pending.startsWith("\x1b@")) {
                    Captured += pending;
                    pending.clear();
                }
            }
            ::close(fd);
        });
        return true;
    }
    // Written by the serve thread with no lock, so it is only consistent once Join has returned.
    QByteArray Captured; // read after Join()
    void Join() { FServe.join(); }

private:
    QTemporaryDir FDir;
    QProcess FSocat;
    std::thread FServe;
};

} // namespace

class TestGatePrinter : public QObject {
    Q_OBJECT
private slots:
    // The receipt travels to the printer and back into the same picture, whose
    // QR code reads as the receipt's code; on both roll widths.
    void receiptReachesANetworkPrinter_data()
    {
        QTest::addColumn<int>("widthDots");
        // Two paper widths in dots: 576 and 384.
        QTest::newRow("80 mm") << 576;
        QTest::newRow("58 mm") << 384;
    }
    void receiptReachesANetworkPrinter()
    {
        QFETCH(int, widthDots);
        const TReceiptData data = SampleReceipt();
        const QImage raster = RenderReceiptRaster(data, widthDots);
        QCOMPARE(raster.width(), widthDots);
        // The raster is taller than one band, so the job holds several GS v 0 bands and
        // DecodeJob's stacking is exercised.
        QVERIFY(raster.height() > EscPosBandRows); // more than one band goes

        TFakePrinter fake(Ready, Ready);
        TThermalPrinterSettings settings;
        settings.Address = QStringLiteral("127.0.0.1:%1").arg(fake.Listen());
        settings.WidthDots = widthDots;
        // Print returns an empty string on success and the reason for refusal otherwise.
        QCOMPARE(TThermalPrinter(settings).Print(raster), QString());
        // Waiting for the connection to close ensures the whole job has been captured before
        // decoding.
        QTRY_VERIFY(fake.Closed() == 1);

        const QImage decoded = DecodeJob(fake.Captured());
        QCOMPARE(decoded.size(), raster.size());
        // Compared in RGB32 because DecodeJob builds that format. Equality shows the bytes carry
        // every pixel of the raster.
        QCOMPARE(decoded, raster.convertToFormat(QImage::Format_RGB32));
        QVERIFY2(RowsWithDots(decoded) > decoded.height() / 3, "the receipt is mostly blank");
        // The QR code read from the decoded picture must equal the receipt's QR text.
        QCOMPARE(ZbarRead(decoded), ReceiptQrText(data));
        // Left in the test's folder for a person to look at.
        decoded.save(QStringLiteral("thermal-receipt-%1.png").arg(widthDots));
    }

    // What the printer answers decides whether the receipt is sent, and the
    // desk is told why not in Russian.
    void statusStopsTheJob_data()
    {
        // Each row gives the byte answered to the offline-cause request and the byte answered to
        // the roll-sensor request, plus the fragment the refusal must contain.
        QTest::addColumn<char>("offlineCause");
        QTest::addColumn<char>("rollSensor");
        QTest::addColumn<QString>("reason");
        QTest::newRow("cover open") << char(0x12 | 0x04) << Ready << "Открыта крышка";
        QTest::newRow("paper out, roll sensor") << Ready << char(0x12 | 0x60) << "закончилась бумага";
        QTest::newRow("stopped at paper end") << char(0x12 | 0x20) << Ready << "закончилась бумага";
        QTest::newRow("not a status byte") << char(0x00) << Ready << "не отвечает";
    }
    void statusStopsTheJob()
    {
        QFETCH(char, offlineCause);
        QFETCH(char, rollSensor);
        QFETCH(QString, reason);
        TFakePrinter fake(offlineCause, rollSensor);
        TThermalPrinterSettings settings;
        settings.Address = QStringLiteral("127.0.0.1:%1").arg(fake.Listen());
        settings.TimeoutMs = 1000;
        const QString refusal = TThermalPrinter(settings).Print(RenderReceiptRaster(SampleReceipt(), 576));
        QVERIFY2(refusal.contains(reason), qPrintable(refusal));
        QTRY_VERIFY(fake.Closed() == 1);
        // Nothing captured means the refusal came before any ESC @ was sent.
        QVERIFY(fake.Captured().isEmpty());
    }

    void nearEndStillPrints()
    {
        TFakePrinter fake(Ready, char(0x12 | 0x0C));
        TThermalPrinterSettings settings;
        settings.Address = QStringLiteral("127.0.0.1:%1").arg(fake.Listen());
        const TPrinterStatus status = TThermalPrinter(settings).ReadStatus();
        // The near-end state must be read as answered and near the end, with paper not out and the
        // cover not open.
        QVERIFY(status.Answered && status.PaperNearEnd && !status.PaperOut && !status.CoverOpen);
        QCOMPARE(TThermalPrinter(settings).Print(RenderReceiptRaster(SampleReceipt(), 576)), QString());
        // Two connections close, one from ReadStatus and one from Print, and Print still sent the
        // job.
        QTRY_VERIFY(fake.Closed() == 2);
        QVERIFY(fake.Captured().startsWith("\x1b@"));
    }

    void receiptThroughADeviceFile()
    {
        const QImage raster = RenderReceiptRaster(SampleReceipt(), 576);
        // The job is built directly to know its byte count, which tells the pty thread when to
        // stop reading.
        const QByteArray job = EscPosReceiptJob(raster);
        TPtyPrinter printer;
        QVERIFY(printer.Serve(job.size()));
        TThermalPrinterSettings settings;
        settings.Address = printer.Device();
        settings.TimeoutMs = 10000;
        QCOMPARE(TThermalPrinter(settings).Print(raster), QString());
        // Join first, since Captured is written by the serve thread.
        printer.Join();
        QCOMPARE(printer.Captured.size(), job.size());
        QCOMPARE(DecodeJob(printer.Captured), raster.convertToFormat(QImage::Format_RGB32));
    }

    void unreachablePrinterIsNamed()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        TThermalPrinterSettings settings;
        settings.Address = QStringLiteral("127.0.0.1:%1").arg(port);
        settings.TimeoutMs = 1000;
        // Nothing listens on this port, so with the status check on, Print returns exactly the
        // not-answering message.
        QCOMPARE(TThermalPrinter(settings).Print(RenderReceiptRaster(SampleReceipt(), 576)),
                 QStringLiteral("Принтер чеков не отвечает."));
        settings.CheckStatus = false;
        // With the status check off, the failure comes from sending the job and names that
        // instead.
        QVERIFY(TThermalPrinter(settings).Print(RenderReceiptRaster(SampleReceipt(), 576)).contains("не принял"));
        settings.Address = QStringLiteral("/nonexistent/lp0");
        // A device path that does not exist must still give a non-empty reason.
        QCOMPARE(TThermalPrinter(settings).Print(RenderReceiptRaster(SampleReceipt(), 576)).isEmpty(), false);
    }
};

QTEST_MAIN(TestGatePrinter)
#include "test_gate_printer.moc"
