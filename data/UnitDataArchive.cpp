// The daily ZIP copy of the database file, kept in "backup" beside the program.
#include "data/UnitData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <zip.h>

#include <algorithm>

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

void ReportProgress(zip_t *, double fraction, void *)
{
    ShowArchiveProgress(int(fraction * 100));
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
QString WriteZip(const QString &zipPath, const QString &databasePath)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return ZipOpenError(error);
    zip_source_t *source = zip_source_file(archive, QFile::encodeName(databasePath).constData(), 0, -1);
    const QByteArray entry = QFileInfo(databasePath).fileName().toUtf8();
    const zip_int64_t index = source ? zip_file_add(archive, entry.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0 || zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, CompressionLevel) < 0) {
        const QString message = QString::fromUtf8(zip_strerror(archive));
        if (source && index < 0)
            zip_source_free(source);
        zip_discard(archive);
        return message;
    }
    zip_register_progress_callback_with_state(archive, 0.01, ReportProgress, nullptr, nullptr);
    if (zip_close(archive) != 0) {
        const QString message = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        return message;
    }
    return QString();
}

QString WriteArchive(const QDir &folder, const QString &archiveName, const QString &databasePath)
{
    const QString partPath = folder.filePath(PartName(archiveName));
    ShowArchiveProgress(0);
    QString error = WriteZip(partPath, databasePath);
    if (error.isEmpty() && !QFile::rename(partPath, folder.filePath(archiveName)))
        error = QStringLiteral("не удалось переименовать ") + partPath;
    if (!error.isEmpty())
        QFile::remove(partPath);
    ShowArchiveProgress(100);
    return error;
}

} // namespace

void TDModule::ArxivData()
{
    const QString folderPath = ConfigData.ProgramPath + "backup";
    QDir folder(folderPath);
    if (!folder.exists())
        QDir().mkpath(folderPath);
    PruneArchives(folder);

    const QString archiveName = "ARX_DB_" + ArchiveDay().toString("yyMMdd") + ".ZIP";
    const QString archivePath = folder.filePath(archiveName);
    if (QFileInfo::exists(archivePath))
        return;
    const QString error = QDir(folderPath).exists() ? WriteArchive(folder, archiveName, DatabaseFileName)
                                                    : QStringLiteral("папка не создана");
    if (error.isEmpty())
        return;
    // Without today's copy the desk must not run unnoticed; say why it stops.
    DataShowMessage(QStringLiteral("Не удалось создать архивную копию базы данных:\r\n") + archivePath
                        + QStringLiteral("\r\nТекст ошибки: ") + error
                        + QStringLiteral("\r\nОбратитесь к системному администратору."),
                    mtError, MsgButton(mbCancel));
    RequestEnd();
}
