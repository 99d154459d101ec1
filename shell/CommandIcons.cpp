/*
 * Looks up command icons by name in the compiled-in :/icons resource and registers that resource
 * once before the first lookup.
 */
#include "shell/CommandIcons.h"

#include <QDir>
#include <QFile>

// The resource lives in a static library: register it before the first use.
static void EnsureIconResource()
{
    // The static local runs its lambda once per process, so Q_INIT_RESOURCE is never repeated.
    static const bool registered = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    Q_UNUSED(registered);
}

QStringList CommandIconNames()
{
    EnsureIconResource();
    QStringList names;
    for (const QString &file : QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.png")}))
        names << file.chopped(4);
    return names;
}

QIcon ProgramIcon()
{
    EnsureIconResource();
    return QIcon(QStringLiteral(":/icons/tollvane.svg"));
}

QIcon CommandIcon(const QString &name)
{
    EnsureIconResource();
    const QString path = QStringLiteral(":/icons/") + name + QStringLiteral(".png");
    return QFile::exists(path) ? QIcon(path) : QIcon();
}
