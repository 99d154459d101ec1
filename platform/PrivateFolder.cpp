/*
 * Makes a per-account folder under the generic cache location and narrows both the program's
 * folder and the named subfolder to their owner. Helpers narrow single files the same way and
 * prune files by age.
 */
#include "platform/PrivateFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Group and others get no bits at all.
constexpr QFile::Permissions OwnerOnlyFolder =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
constexpr QFile::Permissions OwnerOnlyFile =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

bool MakeOwnerFolder(const QString &APath)
{
    // mkpath also succeeds on an existing folder, and the permissions are set on every call, so a
    // folder that was widened is narrowed again.
    return QDir().mkpath(APath) && QFile::setPermissions(APath, OwnerOnlyFolder);
}

} // namespace

QString PrivateFolder(const QString &AName)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return QString();
    const QString program = QDir(cache).filePath(QStringLiteral("Tollvane"));
    const QString folder = QDir(program).filePath(AName);
    // The parent is made and narrowed before the child. Any failure, or a folder that cannot be
    // written, gives empty text.
    if (!MakeOwnerFolder(program) || !MakeOwnerFolder(folder) || !QFileInfo(folder).isWritable())
        return QString();
    return folder;
}

bool MakeFilePrivate(const QString &AFileName)
{
    return QFile::setPermissions(AFileName, OwnerOnlyFile);
}

int RemoveFilesOlderThan(const QString &AFolder, int ADays)
{
    // A file is removed only when its last change is strictly before now minus ADays. With 0,
    // anything changed before this moment goes. Hidden files count, subfolders are not entered,
    // and files that fail to delete are not counted.
    const QDateTime limit = QDateTime::currentDateTime().addDays(-ADays);
    int removed = 0;
    for (const QFileInfo &file : QDir(AFolder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (file.lastModified() < limit && QFile::remove(file.absoluteFilePath()))
            ++removed;
    }
    return removed;
}
