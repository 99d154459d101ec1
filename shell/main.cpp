#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <sys/stat.h>

#include "platform/ErrorBox.h"
#include "shell/AppStart.h"

int main(int argc, char **argv)
{
    // Everything the program writes (config.xml, backup/, the archives) is
    // for the owner and the operators' group only.
    umask(S_IRWXO);
    TApplication app(argc, argv);
    // Amounts and dates read the Russian way whatever the system's locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Qt's own dialogs (print, print preview) speak Russian as well.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    QApplication::setApplicationName(QStringLiteral("Tollvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tollvane"));
    QApplication::setApplicationVersion(QStringLiteral(TOLLVANE_VERSION));

    TApplicationRun run(QApplication::applicationDirPath());
    if (!run.Start())
        return 1;
    return app.exec();
}
