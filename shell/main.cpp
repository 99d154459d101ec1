#include "platform/ErrorBox.h"
#include "shell/AppStart.h"

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tollvane"));
    QApplication::setApplicationVersion(QStringLiteral(TOLLVANE_VERSION));

    TApplicationRun run(QApplication::applicationDirPath());
    if (!run.Start())
        return 1;
    return app.exec();
}
