// The schema upgrade of a server's database, run by its owner (tollvane-admin
// upgrade), so that the desks' own user never needs to change the schema:
//   tool_upgrade DATAFILEPATH
// DATAFILEPATH names the database's folder as a desk's config.xml does
// ("localhost/3050:/var/lib/tollvane/server/"); the user and password are
// ISC_USER and ISC_PASSWORD. The start-up of a desk runs with them: every
// upgrade step, the first accounts of a new database, the schema level
// stamped. Its messages go to standard error; the status is 1 on failure.
#include <QCoreApplication>

#include <cstdio>

#include "data/UnitData.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tool_upgrade DATAFILEPATH (user and password in ISC_USER, ISC_PASSWORD)\n");
        return 2;
    }
    DataHooks.ShowMessage = [](const QString &text, TMsgDlgType, TMsgDlgButtons) {
        std::fprintf(stderr, "%s\n", qPrintable(QString(text).replace("\r\n", " ")));
        return 0;
    };
    DataHooks.CloseMainWindow = [] {};
    ConfigData.DataFilePath = QString::fromLocal8Bit(argv[1]);
    ConfigData.DataUser = qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA"));
    ConfigData.DataPassword = qEnvironmentVariable("ISC_PASSWORD");
    TDModule module;
    module.ConnectWaitMs = 0;
    if (!module.DataModuleCreate())
        return 1;
    std::printf("schema level %d of %s\n", TDModule::SchemaLevel(), qPrintable(module.DatabaseFileName));
    return 0;
}
