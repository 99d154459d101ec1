// The daily ZIP copy of the database file, kept in "backup" beside the program.
#include "data/UnitDataArchive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <zip.h>

#include <algorithm>

#include "data/UnitData.h"

namespace {

const int KeptArchives = 2;
const int ShortNameLimit = 16;
// Fast deflate: a big database is copied in seconds, at a little more space.
const zip_uint32_t CompressionLevel = 1;

QDate ArchiveDay()
{
    return DataHooks.Today ? DataHooks.Today() : QDate::currentDate();
}

void ShowArchiveProgress(int percent)
{
    if (DataHooks.ArchiveProgress)
        DataHooks.ArchiveProgress(percent);
}

// The archive is written under this name and renamed when complete, so a
// killed start never leaves what looks like a finished copy.
QString PartName(const QString &archiveName)
{
    return "." + archiveName + ".part";
}

// What a killed start may leave: the ".part" file, or libzip's temporary
// file beside it or beside an archive ("ARX_DB_261212.ZIP.3ftssr").
bool IsPartialArchive(const QString &name)
{
    static const QRegularExpression partial(R"(^\.?ARX_DB_\d{6}\.ZIP\..+$)",
                                            QRegularExpression::CaseInsensitiveOption);
    return partial.match(name).hasMatch();
}

// Removes short names and partial archives at once and all but the newest
// archives by name. Only regular files are touched: a folder or a symbolic
// link (say a link to a USB disk) is never deleted, followed or counted.
void PruneArchives(const QDir &folder)
{
    QStringList kept;
    const auto entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : entries) {
        const QFileInfo entry(folder.filePath(name));
        if (entry.isSymLink() || !entry.isFile())
            continue;
        if (name.size() <= ShortNameLimit || IsPartialArchive(name))
            QFile::remove(entry.filePath());
        else
            kept << name;
    }
    std::sort(kept.begin(), kept.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    while (kept.size() > KeptArchives)
        QFile::remove(folder.filePath(kept.takeFirst()));
}

// libzip calls this on the worker thread; the hook runs on the main one.
void ReportProgress(zip_t *, double fraction, void *context)
{
    const int percent = int(fraction * 100);
    QMetaObject::invokeMethod(static_cast<QObject *>(context), [percent] { ShowArchiveProgress(percent); },
                              Qt::QueuedConnection);
}

QString ZipOpenError(int error)
{
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    const QString message = QString::fromUtf8(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return message;
}

// libzip reads the database from disk while it writes the archive, so the
// file is never held in memory whole.
QString WriteZip(const QString &zipPath, const QString &databasePath, const QString &entryName,
                 QObject *context)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return ZipOpenError(error);
    zip_source_t *source = zip_source_file(archive, QFile::encodeName(databasePath).constData(), 0, -1);
    const QByteArray entry = entryName.toUtf8();
    const zip_int64_t index = source ? zip_file_add(archive, entry.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0 || zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, CompressionLevel) < 0) {
        const QString message = QString::fromUtf8(zip_strerror(archive));
        if (source && index < 0)
            zip_source_free(source);
        zip_discard(archive);
        return message;
    }
    zip_register_progress_callback_with_state(archive, 0.01, ReportProgress, nullptr, context);
    if (zip_close(archive) != 0) {
        const QString message = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        return message;
    }
    return QString();
}

// The header's backup state: a copy taken under the lock says "stalled" and
// the engine would look for the delta file beside it; cleared, the copy is a
// plain database (what "nbackup -F" does).
const qint64 HeaderFlagsOffset = 42;
const quint16 BackupStateMask = 0x0C00;

QString ClearBackupState(const QString &copyPath)
{
    QFile copy(copyPath);
    uchar flags[2];
    if (!copy.open(QIODevice::ReadWrite) || !copy.seek(HeaderFlagsOffset) || copy.read(reinterpret_cast<char *>(flags), 2) != 2)
        return QStringLiteral("не удалось прочитать копию ") + copyPath;
    const quint16 cleared = quint16(flags[0] | (flags[1] << 8)) & ~BackupStateMask;
    flags[0] = uchar(cleared & 0xFF);
    flags[1] = uchar(cleared >> 8);
    if (!copy.seek(HeaderFlagsOffset) || copy.write(reinterpret_cast<const char *>(flags), 2) != 2)
        return QStringLiteral("не удалось записать копию ") + copyPath;
    return QString();
}

// Runs on the worker: the locked main file is copied beside the archive,
// made a plain database and compressed, the archive written under the ".part"
// name and renamed when complete.
QString WriteArchive(const QString &folderPath, const QString &archiveName, const QString &databasePath,
                     QObject *context)
{
    const QDir folder(folderPath);
    const QString partPath = folder.filePath(PartName(archiveName));
    const QString copyPath = folder.filePath("." + archiveName + ".copy");
    QFile::remove(copyPath);
    QString error = QFile::copy(databasePath, copyPath) ? ClearBackupState(copyPath)
                                                         : QStringLiteral("не удалось скопировать ") + databasePath;
    if (error.isEmpty())
        error = WriteZip(partPath, copyPath, QFileInfo(databasePath).fileName(), context);
    QFile::remove(copyPath);
    if (error.isEmpty() && !QFile::rename(partPath, folder.filePath(archiveName)))
        error = QStringLiteral("не удалось переименовать ") + partPath;
    if (!error.isEmpty())
        QFile::remove(partPath);
    return error;
}

// A folder that cannot be written, or a full disk, is told at once and not
// after the worker's copy: the part file takes a first block.
QString ProbeFolder(const QString &folderPath, const QString &archiveName)
{
    if (!QDir(folderPath).exists())
        return QStringLiteral("папка не создана");
    QFile part(QDir(folderPath).filePath(PartName(archiveName)));
    const bool written = part.open(QIODevice::WriteOnly) && part.write(QByteArray(65536, '\0')) == 65536 && part.flush();
    const QString error = part.errorString();
    part.close();
    part.remove();
    return written ? QString() : error;
}

// A little after midnight, so the clock surely reads the new day.
int MsecsToNextDay()
{
    const QDateTime now = QDateTime::currentDateTime();
    return int(now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0))) + 1000);
}

} // namespace

TDailyArchive::TDailyArchive(TDModule &module)
    : FModule(module)
{
    FMidnight.setSingleShot(true);
    connect(&FMidnight, &QTimer::timeout, this, &TDailyArchive::Start);
    connect(&FWorker, &QFutureWatcher<QString>::finished, this, &TDailyArchive::Finish);
}

// Closing the desk waits for the copy: the lock must end on this connection.
TDailyArchive::~TDailyArchive()
{
    FWorker.waitForFinished();
    EndBackupLock();
}

bool TDailyArchive::Prepare()
{
    const QString folderPath = ConfigData.ProgramPath + "backup";
    QDir folder(folderPath);
    if (!folder.exists())
        QDir().mkpath(folderPath);
    PruneArchives(folder);
    const QString archiveName = "ARX_DB_" + ArchiveDay().toString("yyMMdd") + ".ZIP";
    if (QFileInfo::exists(folder.filePath(archiveName)))
        return true;
    const QString probe = ProbeFolder(folderPath, archiveName);
    if (!probe.isEmpty())
        Fail(folder.filePath(archiveName), probe);
    return probe.isEmpty();
}

void TDailyArchive::Start()
{
    if (Running() || FModule.IsRemoteDatabase())
        return;
    ArmMidnightTimer();
    const QString folderPath = ConfigData.ProgramPath + "backup";
    QDir folder(folderPath);
    if (!folder.exists())
        QDir().mkpath(folderPath);
    PruneArchives(folder);
    const QString archiveName = "ARX_DB_" + ArchiveDay().toString("yyMMdd") + ".ZIP";
    FArchivePath = folder.filePath(archiveName);
    if (QFileInfo::exists(FArchivePath))
        return;
    const QString probe = ProbeFolder(folderPath, archiveName);
    if (!probe.isEmpty()) {
        Fail(FArchivePath, probe);
        return;
    }
    try {
        // A desk killed under the lock left it on; the engine merges the delta first.
        TDbQuery state(FModule.Connection(), "SELECT MON$BACKUP_STATE AS S FROM MON$DATABASE");
        state.Open();
        if (state.Next() && state.AsInt("S") == 1)
            FModule.Connection().ExecuteSql("ALTER DATABASE END BACKUP");
        FModule.Connection().ExecuteSql("ALTER DATABASE BEGIN BACKUP");
        FLocked = true;
    } catch (const TDbError &e) {
        Fail(FArchivePath, e.Message());
        return;
    }
    ShowArchiveProgress(0);
    FWorker.setFuture(QtConcurrent::run(WriteArchive, folderPath, archiveName, FModule.DatabaseFileName,
                                        static_cast<QObject *>(this)));
}

void TDailyArchive::Finish()
{
    ShowArchiveProgress(100);
    const QString error = FWorker.result();
    EndBackupLock();
    if (!error.isEmpty())
        Fail(FArchivePath, error);
}

void TDailyArchive::EndBackupLock()
{
    if (!FLocked)
        return;
    FLocked = false;
    try {
        FModule.Connection().ExecuteSql("ALTER DATABASE END BACKUP");
    } catch (const TDbError &e) {
        qWarning("the archive's backup lock did not end: %s", qPrintable(e.Message()));
    }
}

void TDailyArchive::ArmMidnightTimer()
{
    FMidnight.start(MsecsToNextDay());
}

void TDailyArchive::Fail(const QString &archivePath, const QString &error)
{
    // Without today's copy the desk must not run unnoticed; say why it stops.
    FFailed = true;
    DataShowMessage(QStringLiteral("Не удалось создать архивную копию базы данных:\r\n") + archivePath
                        + QStringLiteral("\r\nТекст ошибки: ") + error
                        + QStringLiteral("\r\nОбратитесь к системному администратору."),
                    mtError, MsgButton(mbCancel));
    FModule.RequestEnd();
}

void TDModule::StartDailyArchive()
{
    FArchive->Start();
}
