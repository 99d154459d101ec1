/*
 * Gives each test its own copy of one schema database and starts the data module on that copy. The
 * template is built once per process by a shell script into a temporary folder. The constructor
 * copies it into a private db folder. OpenDataModule installs the hook recorder, points the
 * configuration paths at the test folder and creates the module; CloseDataModule or the destructor
 * drops it. Isql and IsqlValue run statements on the same file through the isql-fb tool, so checks
 * can read the database around the module rather than through it.
 */
#include "tests/support/TestDb.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QCoreApplication>

#include "data/UnitData.h"

namespace {

// The script goes in on standard input, which is then closed so the tool reaches its end. Output
// and errors come back joined, so a failing statement shows in what callers read. A run longer
// than two minutes returns whatever was written by then.
QString RunIsql(const QStringList &args, const QString &input)
{
    QProcess isql;
    isql.start("isql-fb", args);
    if (!isql.waitForStarted())
        qFatal("isql-fb cannot be started");
    isql.write(input.toUtf8());
    isql.closeWriteChannel();
    isql.waitForFinished(120000);
    return QString::fromUtf8(isql.readAllStandardOutput() + isql.readAllStandardError());
}

} // namespace

QString TTestDb::TemplateDatabase()
{
    // Both statics live for the whole process. The script runs only on the first call, while the
    // path is still empty, and every later call returns the same file.
    static QTemporaryDir dir;
    static QString file;
    if (file.isEmpty()) {
        file = dir.filePath("template.fdb");
        QProcess create;
        create.start("sh", {TestSourceDir() + "/../tools/create-database.sh", file, TestSchemaFile()});
        create.waitForFinished(120000);
        if (create.exitCode() != 0 || !QFile::exists(file))
            qFatal("cannot create the test database: %s", create.readAllStandardError().constData());
    }
    return file;
}

TTestDb::TTestDb()
{
    QDir(FDir.path()).mkpath("db");
    if (!QFile::copy(TemplateDatabase(), DatabaseFile()))
        qFatal("cannot copy the test database");
    // The copy is made writable by its owner whatever the template's permissions were, since the
    // module and isql both write to it.
    QFile::setPermissions(DatabaseFile(), QFile::ReadOwner | QFile::WriteOwner);
}

TTestDb::~TTestDb()
{
    CloseDataModule();
}

QString TTestDb::ProgramPath() const
{
    return QDir(FDir.path()).absolutePath() + QDir::separator();
}

QString TTestDb::DatabaseFile() const
{
    return ProgramPath() + "db" + QDir::separator() + "database.fdb";
}

TDModule *TTestDb::OpenDataModule()
{
    // Opening again first drops any earlier module, so at most one module of this object is alive
    // at a time.
    CloseDataModule();
    TDataHookRecorder::Instance().Install();
    InitConfigPaths(ProgramPath());
    FModule.reset(new TDModule);
    DModule = FModule.get();
    // Tests need not wait before the first connection attempt.
    DModule->ConnectWaitMs = 0;
    // Many databases are seeded per test process; their hashes need not be slow.
    DModule->PasswordCost = TPasswordCost::Cheapest;
    if (!DModule->DataModuleCreate())
        qFatal("data module start-up failed");
    return DModule;
}

void TTestDb::CloseDataModule()
{
    // The global pointer is cleared only while it still names this object's module; a module set
    // there by other code is left alone.
    if (FModule && DModule == FModule.get())
        DModule = nullptr;
    FModule.reset();
}

QString TTestDb::Isql(const QString &sql) const
{
    return RunIsql({"-q", "-ch", "UTF8", "-user", "SYSDBA", "-password", "gravelpit", DatabaseFile()}, sql);
}

QString TTestDb::IsqlValue(const QString &sql) const
{
    // With headings off, the first nonblank output line is the first column of the first row, or
    // an error text. No rows gives an empty string.
    const QString out = Isql("SET HEADING OFF;\n" + sql);
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    for (const QString &line : lines)
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    return QString();
}

TDataHookRecorder &TDataHookRecorder::Instance()
{
    static TDataHookRecorder recorder;
    return recorder;
}

void TDataHookRecorder::Install()
{
    // Earlier tests' records are cleared first, so counts start at zero for each opened module.
    Messages.clear();
    CloseRequests = 0;
    // Every message is kept and answered OK without a dialog, and every request to close the main
    // window is only counted.
    DataHooks.ShowMessage = [this](const QString &text, TMsgDlgType kind, TMsgDlgButtons buttons) {
        Messages.append({text, int(kind), buttons});
        return int(mrOk);
    };
    DataHooks.CloseMainWindow = [this] { ++CloseRequests; };
}
