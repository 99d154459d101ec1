/*
 * Looks up a spreadsheet template by name in three folders in turn (the settings folder's
 * Templates, the program folder's Templates, then the shared one) and returns the first regular
 * file found, else the program folder's path.
 */
#include "data/TemplatePath.h"

#include <QDir>
#include <QFileInfo>

#include "data/UnitData.h"

namespace {
const char *const SharedTemplates = "/usr/share/tollvane/Templates";
} // namespace

QString TemplateFilePath(const QString &AName)
{
    // Order decides precedence: a copy beside config.xml shadows the program's own.
    const QStringList folders = {QDir(ConfigData.XMLConfigFilePath).filePath(QStringLiteral("Templates")),
                                 QDir(ConfigData.ProgramPath).filePath(QStringLiteral("Templates")),
                                 QString::fromLatin1(SharedTemplates)};
    for (const QString &folder : folders) {
        const QString file = QDir(folder).filePath(AName);
        if (QFileInfo(file).isFile())
            return file;
    }
    // Missing everywhere: the program's own name, which the error names.
    return QDir(folders.at(1)).filePath(AName);
}
