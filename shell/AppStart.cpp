#include "shell/AppStart.h"

#include <QPointer>
#include <QProgressDialog>

#include "data/UnitData.h"
#include "platform/MessDlgs.h"
#include "shell/UnitLogin.h"
#include "shell/UnitMain.h"
#include "shell/UnitUserForm.h"

namespace {

// The daily archive of a big database takes a while: the operator sees it
// going (the dialog appears only when it would last over a second).
void ShowArchiveProgress(int percent)
{
    static QPointer<QProgressDialog> window;
    if (percent >= 100) {
        delete window;
        return;
    }
    if (!window) {
        window = new QProgressDialog(QStringLiteral("Создаётся архивная копия базы данных…"), QString(), 0, 100);
        window->setWindowTitle(QStringLiteral("Архивная копия"));
        window->setWindowModality(Qt::ApplicationModal);
        window->setCancelButton(nullptr);
        window->setMinimumDuration(1000);
    }
    window->setValue(percent);
}

void InstallDataHooks()
{
    DataHooks.ShowMessage = [](const QString &text, TMsgDlgType kind, TMsgDlgButtons buttons) {
        return ShowMessageDialog(text, kind, buttons);
    };
    DataHooks.CloseMainWindow = [] {
        if (FormMain)
            FormMain->close();
    };
    DataHooks.ArchiveProgress = ShowArchiveProgress;
}

} // namespace

TApplicationRun::TApplicationRun(const QString &AProgramPath)
    : FMain(new TFormMain(AProgramPath)), FModule(new TDModule)
{
    FormMain = FMain.get();
    InstallDataHooks();
    DModule = FModule.get();
}

TApplicationRun::~TApplicationRun()
{
    // The windows may still read through the module while they close.
    FMain.reset();
    DModule = nullptr;
    FModule.reset();
}

bool TApplicationRun::Start()
{
    if (!FModule->DataModuleCreate())
        return false;
    FormLogin = new TFormLogin(FMain.get());
    // The vehicles list is open from the start.
    FMain->ActionAutoList->trigger();
    FormUser = new TFormUser(FMain.get());
    FMain->showMaximized();
    return true;
}
