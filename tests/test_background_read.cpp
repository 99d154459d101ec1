// Reads in a worker thread: a cancelled read stops (in the engine too) and
// delivers nothing, a newer read replaces an older one, and the end of the
// reader leaves no worker running.
#include <QFile>
#include <QPushButton>
#include <QtTest>

#include <unistd.h>

#include "data/UnitDataSql.h"
#include "platform/BackgroundRead.h"
#include "platform/ReadProgressLine.h"
#include "tests/support/TestDb.h"

namespace {

// A statement the engine works on for hours: only an interrupt ends it.
const char *const EndlessCount =
    "SELECT COUNT(*) FROM RDB$FIELDS A CROSS JOIN RDB$FIELDS B CROSS JOIN RDB$FIELDS C CROSS JOIN RDB$FIELDS D";

// True while the thread `tid` of this process exists.
bool ThreadExists(pid_t tid)
{
    return QFile::exists(QString("/proc/self/task/%1").arg(tid));
}

// Raises its flag when the work it lives in ends, however it ends.
struct TEndFlag {
    std::atomic<bool> &Ended;
    ~TEndFlag() { Ended = true; }
};

struct TDelivered {
    QList<int> Values;
    QStringList Errors;
};

std::unique_ptr<TBackgroundRead<int>> Reader(QObject *context, TDelivered &delivered)
{
    return std::make_unique<TBackgroundRead<int>>(
        context, [&delivered](int &&value) { delivered.Values << value; },
        [&delivered](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                delivered.Errors << QString::fromUtf8(e.what());
            }
        });
}

// Counts rows until cancelled; `started` is raised at the first row.
int CountUntilCancelled(TReadControl &control, std::atomic<bool> &started)
{
    for (;;) {
        control.CountRow();
        started = true;
        QThread::msleep(1);
    }
}

} // namespace

class TestBackgroundRead : public QObject {
    Q_OBJECT
private slots:
    void cancelInterruptsTheEngine()
    {
        TTestDb db;
        const QString file = db.DatabaseFile();
        QObject context;
        TDelivered delivered;
        auto reader = Reader(&context, delivered);
        std::atomic<bool> started{false};
        std::atomic<bool> ended{false};
        std::atomic<pid_t> worker{0};
        reader->Start(WorkerRead<int>(file, "SYSDBA", "gravelpit", [&](TDbConnection &c, TReadControl &) {
            const TEndFlag end{ended};
            worker = gettid();
            started = true;
            TDbQuery query(c, EndlessCount);
            query.Open();
            query.Next();
            return query.AsInt("COUNT");
        }));
        QTRY_VERIFY(started);
        const TReadControlPtr control = reader->Control();
        reader->Cancel();
        QVERIFY(!reader->IsReading());
        // The interrupt may reach the engine before the statement starts: it
        // is repeated until the worker ends, which without it would take hours.
        QTRY_VERIFY_WITH_TIMEOUT((control->Cancel(), ended.load()), 30000);
        QCoreApplication::processEvents();
        QCOMPARE(delivered.Values, QList<int>());
        QCOMPARE(delivered.Errors, QStringList());
        QCOMPARE(RunningReads(), 0);
        reader.reset();
        // The pool has waited for its threads; their last exit steps are the system's.
        QTRY_VERIFY(!ThreadExists(worker));
    }

    void stopWaitsForTheWorker()
    {
        QObject context;
        TDelivered delivered;
        auto reader = Reader(&context, delivered);
        std::atomic<bool> started{false};
        std::atomic<pid_t> worker{0};
        reader->Start([&](TReadControl &control) {
            worker = gettid();
            return CountUntilCancelled(control, started);
        });
        QTRY_VERIFY(started);
        QVERIFY(reader->Control()->Rows() > 0);
        QCOMPARE(RunningReads(), 1);
        QVERIFY(ThreadExists(worker));
        reader.reset();
        QCOMPARE(RunningReads(), 0);
        // The pool has waited for its threads; their last exit steps are the system's.
        QTRY_VERIFY(!ThreadExists(worker));
        QCoreApplication::processEvents();
        QCOMPARE(delivered.Values, QList<int>());
    }

    void newerReadReplacesOlder_data()
    {
        QTest::addColumn<int>("reads");
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
        QTest::newRow("five") << 5;
    }

    void newerReadReplacesOlder()
    {
        QFETCH(int, reads);
        QObject context;
        TDelivered delivered;
        auto reader = Reader(&context, delivered);
        for (int read = 1; read <= reads; ++read)
            reader->Start([read](TReadControl &control) {
                control.CountRow();
                return read;
            });
        QTRY_VERIFY(!reader->IsReading());
        // The older reads end too: nothing of theirs arrives meanwhile.
        reader->Stop();
        QCoreApplication::processEvents();
        QCOMPARE(delivered.Values, QList<int>{reads});
    }

    void failureReachesTheWindow()
    {
        TTestDb db;
        QObject context;
        TDelivered delivered;
        auto reader = Reader(&context, delivered);
        reader->Start(WorkerRead<int>(db.DatabaseFile(), "SYSDBA", "gravelpit", [](TDbConnection &c, TReadControl &) {
            TDbQuery query(c, "SELECT NO_SUCH_COLUMN FROM RDB$DATABASE");
            query.Open();
            return 0;
        }));
        QTRY_VERIFY(!reader->IsReading());
        QCOMPARE(delivered.Values, QList<int>());
        QCOMPARE(delivered.Errors.size(), 1);
        QVERIFY2(delivered.Errors.at(0).contains("NO_SUCH_COLUMN"), qPrintable(delivered.Errors.at(0)));
    }

    void progressLineFollowsTheCount()
    {
        TReadProgressLine line;
        QSignalSpy cancelled(&line, &TReadProgressLine::CancelClicked);
        auto control = std::make_shared<TReadControl>();
        line.Begin("Чтение платежей", control);
        QVERIFY(!line.isHidden());
        QCOMPARE(line.Text(), QString("Чтение платежей…"));
        for (int row = 0; row < 12345; ++row)
            control->CountRow();
        QTRY_COMPARE(line.Text(), QString("Чтение платежей… прочитано строк: 12\u00a0345"));
        line.findChild<QPushButton *>("ButtonReadCancel")->click();
        QCOMPARE(cancelled.count(), 1);
        line.End();
        QVERIFY(line.isHidden());
    }
};

QTEST_MAIN(TestBackgroundRead)
#include "test_background_read.moc"
