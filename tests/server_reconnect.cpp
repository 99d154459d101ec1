// A desk on a loopback Firebird server survives the server: after a restart
// the next action attaches again and succeeds; while the server is down the
// action fails at once with a Russian error, and the desk goes on as soon as
// the server is back, without a restart of the desk. Skipped without root or
// the server package, except under CI. The server is a private one on a free
// port (tools/firebird-server.sh), set up by tools/tollvane-admin init.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "data/UnitData.h"
#include "platform/ErrorBox.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestPaths.h"

namespace {

const QString SourceDir = TestSourceDir() + "/..";

QString RunScript(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("sh", arguments);
    process.waitForFinished(120000);
    const QString output = QString::fromUtf8(process.readAll());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return "FAILED: " + output;
    return QString();
}

QString FileText(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

QString Server(const QString &command, const QString &folder)
{
    return RunScript({SourceDir + "/tools/firebird-server.sh", command, folder});
}

bool IsRussianFirstLine(const QString &text)
{
    const QString first = text.section('\n', 0, 0);
    return std::any_of(first.begin(), first.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
}

} // namespace

class TestServerReconnect : public QObject {
    Q_OBJECT

    QTemporaryDir FWork;
    QString FServer;
    QString FProgram;

    QString PlaceNames()
    {
        QStringList names;
        for (const TPlace &place : DModule->GetPlaceList(false))
            names << place.Name;
        return names.join(',');
    }

    // The action runs against a stopped server: it fails within a bounded
    // time, and what the operator reads begins in Russian.
    void ExpectRussianFailure()
    {
        QElapsedTimer clock;
        clock.start();
        try {
            PlaceNames();
            QFAIL("a read against a stopped server succeeded");
        } catch (const TDbError &error) {
            const QString text = ErrorBoxText(error);
            QVERIFY2(IsRussianFirstLine(text), qPrintable(text));
            QVERIFY2(text.startsWith("Нет связи с сервером базы данных") || text.startsWith("Связь с сервером"),
                     qPrintable(text));
        }
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    }

private slots:
    void initTestCase()
    {
        const bool ci = qgetenv("CI") == "true";
        if (geteuid() != 0 || !QFileInfo(QStringLiteral("/usr/sbin/firebird")).isExecutable()) {
            if (ci)
                QFAIL("the server test needs root and firebird3.0-server under CI");
            QSKIP("needs root and firebird3.0-server");
        }
        QFile::setPermissions(FWork.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::ExeOther);
        FServer = FWork.path() + "/server";
        FProgram = FWork.path() + "/program";
        QDir().mkpath(FProgram);
        QCOMPARE(Server("start", FServer), QString());
        // The server's own SYSDBA password, made at its start, creates the
        // database; the desk works as the desks' user, as config.xml names it.
        QCOMPARE(RunScript({SourceDir + "/tools/tollvane-admin", "--conf", FServer + "/admin.conf", "--upgrade-tool",
                            TOOL_UPGRADE, "init"}),
                 QString());
        InitConfigPaths(FProgram);
        ConfigData.DataFilePath = "localhost/" + FileText(FServer + "/port") + ":" + FServer + "/db/";
        ConfigData.DataUser = QStringLiteral("TOLLVANE_DESK");
        ConfigData.DataPassword = FileText(FServer + "/desk.password");
        TDataHookRecorder::Instance().Install();
        DModule = new TDModule;
        DModule->ConnectWaitMs = 0;
        QVERIFY(DModule->DataModuleCreate());
    }

    void cleanupTestCase()
    {
        delete DModule;
        DModule = nullptr;
        if (!FServer.isEmpty())
            Server("stop", FServer);
    }

    // The status bar's word on the server's backups, from the time
    // tollvane-admin backup records: none yet, fresh, older than two days.
    void backupWarningFollowsTheLastGoodCopy()
    {
        const QDate today(2026, 12, 13);
        QCOMPARE(DModule->BackupWarning(today), QString("Резервная копия не создана"));
        QVERIFY(DModule->SetOption("LAST_GOOD_BACKUP", "2026-12-11T02:30:00"));
        QCOMPARE(DModule->BackupWarning(today), QString());
        QVERIFY(DModule->SetOption("LAST_GOOD_BACKUP", "2026-12-08T02:30:00"));
        QCOMPARE(DModule->BackupWarning(today), QString("Резервная копия не создана 5 дн."));
    }

    void nextActionAfterARestartSucceeds()
    {
        TPlace place;
        place.Name = "П1";
        place.IsActive = true;
        QVERIFY(DModule->AddPlace(&place) > 0);
        QCOMPARE(PlaceNames(), QString("П1"));
        DModule->RunShift(7);

        QCOMPARE(Server("stop", FServer), QString());
        QCOMPARE(Server("start", FServer), QString());

        // No error at all: the first action finds the connection dead and
        // attaches again before it runs.
        QCOMPARE(PlaceNames(), QString("П1"));
        // The new attachment names the desk's shift again for the other desks.
        TDbQuery shift(DModule->Connection(),
                       "SELECT RDB$GET_CONTEXT('USER_SESSION', 'TOLLVANE_SHIFT') AS SHIFT_ID FROM RDB$DATABASE");
        shift.Open();
        QVERIFY(shift.Next());
        QCOMPARE(shift.AsString("SHIFT_ID"), QString("7"));
        place.Name = "П2";
        QVERIFY(DModule->AddPlace(&place) > 0);
        QCOMPARE(PlaceNames(), QString("П1,П2"));
    }

    void whileDownErrorsAreRussianThenTheDeskGoesOn()
    {
        QCOMPARE(Server("stop", FServer), QString());
        ExpectRussianFailure();
        ExpectRussianFailure(); // every action tries again, none hangs
        TPlace place;
        place.Name = "П3";
        QCOMPARE(DModule->AddPlace(&place), 0); // a write reports failure, nothing half done

        QCOMPARE(Server("start", FServer), QString());
        QCOMPARE(PlaceNames(), QString("П1,П2"));
        QVERIFY(DModule->AddPlace(&place) > 0);
        QCOMPARE(PlaceNames(), QString("П1,П2,П3"));
    }
};

QTEST_GUILESS_MAIN(TestServerReconnect)
#include "server_reconnect.moc"
