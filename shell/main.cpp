#include <sys/stat.h>

#include "platform/ErrorBox.h"
#include "platform/FbDatabase.h"
#include "shell/AppStart.h"

int main(int argc, char **argv)
{
    // Everything the program writes (config.xml, backup/, the archives) is
    // for the owner and the operators' group only.
    umask(S_IRWXO);
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tollvane"));
    QApplication::setApplicationVersion(QStringLiteral(TOLLVANE_VERSION));

    // A desk told to stop (system shutdown, kill) ends as when it is closed.
    OnEngineStoppedBySignal([] {
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    TApplicationRun run(QApplication::applicationDirPath());
    if (!run.Start())
        return 1;
    return app.exec();
}
