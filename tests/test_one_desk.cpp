// One desk per embedded database file: a second desk process on the same
// file is told in Russian that the program already runs on it and ends
// without touching the file; once the first desk is gone (even killed), the
// next one starts.
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>

#include "tests/support/TestDb.h"

namespace {

int LogLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(file.readAll().count('\n'));
}

} // namespace

class TestOneDesk : public QObject {
    Q_OBJECT

private:
    QProcess *StartDesk(const TTestDb &db, const QStringList &args)
    {
        auto *desk = new QProcess(this);
        desk->setWorkingDirectory(db.ProgramPath());
        desk->setProcessChannelMode(QProcess::MergedChannels);
        desk->start(TOOL_DESK, args);
        if (!desk->waitForStarted())
            qFatal("tool_desk cannot be started");
        return desk;
    }

    // The exit code and everything the desk printed.
    QPair<int, QString> RunDesk(const TTestDb &db, const QStringList &args)
    {
        QProcess *desk = StartDesk(db, args);
        if (!desk->waitForFinished(120000)) {
            ::kill(pid_t(desk->processId()), SIGKILL);
            desk->waitForFinished(10000);
        }
        const int code = desk->exitStatus() == QProcess::NormalExit ? desk->exitCode() : -1;
        const QString printed = QString::fromUtf8(desk->readAll());
        delete desk;
        return {code, printed};
    }

private slots:
    void secondDeskOnTheSameFileIsToldAndEnds()
    {
        TTestDb db;
        QCOMPARE(RunDesk(db, {"--setup", "3"}).first, 0);
        const QString logFile = db.ProgramPath() + "commits.log";
        QProcess *first = StartDesk(db, {"--desk", "1", "--vehicles", "3", "--ops", "100000", "--seconds", "120",
                                         "--log", logFile});
        // Working on the file: its changes are committed.
        QTRY_VERIFY_WITH_TIMEOUT(LogLines(logFile) >= 3, 60000);

        const auto [code, printed] = RunDesk(db, {"--desk", "2", "--vehicles", "2", "--ops", "5"});
        QCOMPARE(code, 1);
        QVERIFY2(printed.contains("Программа уже запущена на этой базе данных"), qPrintable(printed));
        QVERIFY2(!printed.contains("already opened"), qPrintable(printed));
        QCOMPARE(first->state(), QProcess::Running);

        // The engine catches SIGTERM: the first desk ends by SIGKILL, and its lock with it.
        ::kill(pid_t(first->processId()), SIGKILL);
        QVERIFY(first->waitForFinished(10000));
        delete first;
        QCOMPARE(RunDesk(db, {"--desk", "3", "--vehicles", "2", "--ops", "5"}).first, 0);
        // Desk 2 stored nothing: the vehicles are those of desks 1 and 3 alone.
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM AUTO;"), QString("5"));
    }
};

QTEST_GUILESS_MAIN(TestOneDesk)
#include "test_one_desk.moc"
