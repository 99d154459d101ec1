// Finished workbooks are the operator's own: each account writes into its
// own cache folder (0700, files 0600), a foreign or locked shared temporary
// folder stands in nobody's way, and files older than a week are removed.
// As root, two throwaway operator accounts print in turn as real processes.
//
// The same program, started as `test_private_output --operator-export
// <template>`, is one operator's export: it fills the template's "Title"
// band, writes the workbook and prints the file's path.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "reports/A7Rep.h"
#include "tests/support/TestPaths.h"

namespace {

const char *const ExportArgument = "--operator-export";

QString ReceiptTemplate()
{
    return TestTemplatesDir() + "/ШаблонЧек.xlsx";
}

int ExportAsOperator(const QString &ATemplate)
{
    TA7Rep::SetViewer([](const QString &fileName) { std::printf("%s\n", qPrintable(fileName)); });
    try {
        TA7Rep report;
        report.OpenTemplate(ATemplate);
        report.PasteBand(QStringLiteral("Title"));
        report.SetValue(QStringLiteral("#AUTO#"), QStringLiteral("А123ВС77"));
        report.Show();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

int Mode(const QString &APath)
{
    struct stat info {};
    return ::stat(QFile::encodeName(APath).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

uint Owner(const QString &APath)
{
    struct stat info {};
    return ::stat(QFile::encodeName(APath).constData(), &info) == 0 ? info.st_uid : uint(-1);
}

// One export in this process as the operator whose cache folder is ACache.
QString ExportWithCache(const QString &ACache)
{
    qputenv("XDG_CACHE_HOME", QFile::encodeName(ACache));
    QStringList shown;
    const TWorkbookViewer before = TA7Rep::SetViewer([&](const QString &fileName) { shown << fileName; });
    const auto restore = qScopeGuard([&] { TA7Rep::SetViewer(before); });
    TA7Rep report;
    report.OpenTemplate(ReceiptTemplate());
    report.PasteBand(QStringLiteral("Title"));
    report.Show();
    return shown.value(0);
}

int Run(const QString &AProgram, const QStringList &AArguments, QString *AOutput = nullptr)
{
    QProcess process;
    process.start(AProgram, AArguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    if (AOutput)
        *AOutput = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    // Only a run whose output is wanted tells why it failed; the others
    // (an absent account removed, a denied read) fail on purpose.
    const QByteArray errors = process.readAllStandardError();
    if (AOutput && process.exitCode() != 0)
        qWarning("%s: %s", qPrintable(AProgram), errors.constData());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A throwaway operator account with its home under /tmp, removed with it.
class TOperatorAccount {
public:
    explicit TOperatorAccount(const QString &AName)
        : FName(AName), FHome(QStringLiteral("/tmp/") + AName)
    {
        Run(QStringLiteral("userdel"), {QStringLiteral("-r"), FName});
        Created = Run(QStringLiteral("useradd"), {QStringLiteral("--create-home"), QStringLiteral("--home-dir"), FHome,
                                                  QStringLiteral("--shell"), QStringLiteral("/bin/sh"),
                                                  QStringLiteral("--user-group"), FName})
            == 0;
        QString uid;
        Run(QStringLiteral("id"), {QStringLiteral("-u"), FName}, &uid);
        Uid = uid.toUInt();
    }
    ~TOperatorAccount()
    {
        if (Created)
            Run(QStringLiteral("userdel"), {QStringLiteral("-r"), FName});
    }
    TOperatorAccount(const TOperatorAccount &) = delete;
    TOperatorAccount &operator=(const TOperatorAccount &) = delete;

    // Runs the program as this account, with its own home and nothing else
    // of the caller's environment.
    int RunAs(const QString &AProgram, const QStringList &AArguments, QString *AOutput) const
    {
        QStringList command = {QStringLiteral("--reuid=") + FName, QStringLiteral("--regid=") + FName,
                               QStringLiteral("--init-groups"), QStringLiteral("env"), QStringLiteral("-i"),
                               QStringLiteral("HOME=") + FHome, QStringLiteral("PATH=/usr/bin:/bin"),
                               QStringLiteral("LC_ALL=C.UTF-8"), QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                               AProgram};
        return Run(QStringLiteral("setpriv"), command + AArguments, AOutput);
    }

    bool Created = false;
    uint Uid = 0;
    QString Home() const { return FHome; }

private:
    QString FName;
    QString FHome;
};

} // namespace

class TestPrivateOutput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(FDir.isValid()); }

    // Two operators on one machine, one after the other in this process: a
    // shared temporary folder that the first left locked changes nothing.
    void eachOperatorWritesIntoOwnFolder()
    {
        const QString lockedShared = FDir.filePath("tmp/Tollvane");
        QVERIFY(QDir().mkpath(lockedShared));
        QVERIFY(QFile::setPermissions(lockedShared, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther));
        qputenv("TMPDIR", QFile::encodeName(FDir.filePath("tmp")));
        const auto restore = qScopeGuard([this] { QFile::setPermissions(FDir.filePath("tmp/Tollvane"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });

        const QString first = ExportWithCache(FDir.filePath("first/.cache"));
        const QString second = ExportWithCache(FDir.filePath("second/.cache"));
        QCOMPARE(QFileInfo(first).absolutePath(), FDir.filePath("first/.cache/Tollvane/workbooks"));
        QCOMPARE(QFileInfo(second).absolutePath(), FDir.filePath("second/.cache/Tollvane/workbooks"));
        for (const QString &file : {first, second}) {
            QVERIFY(QFileInfo(file).isFile());
            QCOMPARE(Mode(file), 0600);
            QCOMPARE(Mode(QFileInfo(file).absolutePath()), 0700);
            QCOMPARE(Mode(QFileInfo(QFileInfo(file).absolutePath()).absolutePath()), 0700);
        }
        QCOMPARE(QDir(FDir.filePath("second/.cache/Tollvane/workbooks")).entryList(QDir::Files).size(), 1);
        QVERIFY(QDir(lockedShared).entryList(QDir::Files).isEmpty());
    }

    // A folder that cannot be made (here the cache "folder" is a file, which
    // stops root as well) is reported in Russian, naming where.
    void unusableCacheIsReported()
    {
        const QString locked = FDir.filePath("not-a-folder");
        QFile file(locked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("XDG_CACHE_HOME", QFile::encodeName(locked));
        try {
            TA7Rep::ReportFolder();
            QFAIL("a folder was made in a locked folder");
        } catch (const TWorkbookError &error) {
            QCOMPARE(error.Message(), "Не удалось создать папку для книг в " + locked + ": нет доступа на запись");
        }
    }

    void workbooksOlderThanAWeekAreRemoved()
    {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(FDir.filePath("aged/.cache")));
        const QString folder = TA7Rep::ReportFolder();
        const QList<QPair<QString, int>> files = {{"eight-days.xlsx", 8}, {"six-days.xlsx", 6}, {"today.xlsx", 0}};
        for (const auto &file : files) {
            QFile written(QDir(folder).filePath(file.first));
            QVERIFY(written.open(QIODevice::WriteOnly));
            written.write("x");
            QVERIFY(written.flush());
            QVERIFY(written.setFileTime(QDateTime::currentDateTime().addDays(-file.second), QFileDevice::FileModificationTime));
        }
        QCOMPARE(TA7Rep::RemoveOldReports(), 1);
        QCOMPARE(QDir(folder).entryList(QDir::Files), (QStringList{"six-days.xlsx", "today.xlsx"}));
    }

    // Two real accounts print in turn (first, second, first again): each
    // succeeds, owns its own files, and cannot read the other's.
    void twoAccountsPrintInTurn()
    {
        if (::geteuid() != 0) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                QFAIL("CI runs as root: the two operator accounts must be tested there");
            QSKIP("creating operator accounts needs root");
        }
        // Both accounts read the program and the template from a folder open to them.
        QTemporaryDir shared(QStringLiteral("/tmp/tollvane-operators-XXXXXX"));
        QVERIFY(shared.isValid());
        QVERIFY(QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup
                                                         | QFile::ExeGroup));
        const QString program = shared.filePath(QStringLiteral("export"));
        const QString receipt = shared.filePath(QStringLiteral("receipt.xlsx"));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        QVERIFY(QFile::copy(ReceiptTemplate(), receipt));
        QVERIFY(QFile::setPermissions(receipt, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

        const QString stem = QStringLiteral("tvop%1").arg(QCoreApplication::applicationPid());
        TOperatorAccount first(stem + QStringLiteral("a"));
        TOperatorAccount second(stem + QStringLiteral("b"));
        QVERIFY(first.Created && second.Created);
        QVERIFY(first.Uid != second.Uid);

        QString firstFile, secondFile, firstAgain;
        QCOMPARE(first.RunAs(program, {ExportArgument, receipt}, &firstFile), 0);
        QCOMPARE(second.RunAs(program, {ExportArgument, receipt}, &secondFile), 0);
        QCOMPARE(first.RunAs(program, {ExportArgument, receipt}, &firstAgain), 0);

        QVERIFY2(firstFile.startsWith(first.Home() + "/.cache/Tollvane/workbooks/"), qPrintable(firstFile));
        QVERIFY2(secondFile.startsWith(second.Home() + "/.cache/Tollvane/workbooks/"), qPrintable(secondFile));
        QVERIFY(firstAgain != firstFile);
        const QList<QPair<QString, uint>> owned = {{firstFile, first.Uid}, {secondFile, second.Uid}, {firstAgain, first.Uid}};
        for (const auto &file : owned) {
            QCOMPARE(Owner(file.first), file.second);
            QCOMPARE(Mode(file.first), 0600);
            QCOMPARE(Mode(QFileInfo(file.first).absolutePath()), 0700);
        }
        // Plates and amounts stay with their operator.
        QVERIFY(second.RunAs(QStringLiteral("/bin/cat"), {firstFile}, nullptr) != 0);
        QVERIFY(first.RunAs(QStringLiteral("/bin/cat"), {secondFile}, nullptr) != 0);
        QCOMPARE(first.RunAs(QStringLiteral("/bin/cat"), {firstFile}, nullptr), 0);
    }

private:
    QTemporaryDir FDir;
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == ExportArgument)
        return ExportAsOperator(QString::fromLocal8Bit(argv[2]));
    TestPrivateOutput test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_private_output.moc"
