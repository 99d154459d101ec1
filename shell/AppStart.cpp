#include "shell/AppStart.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QTranslator>

#include "data/UnitData.h"
#include "devices/GateSettings.h"
#include "operations/Receipt.h"
#include "platform/MessDlgs.h"
#include "reports/A7Rep.h"
#include "shell/CommandIcons.h"
#include "shell/UnitLogin.h"
#include "shell/UnitMain.h"
#include "shell/UnitUpgradeNotice.h"
#include "shell/UnitUserForm.h"

namespace {

void InstallDataHooks()
{
    DataHooks.ShowMessage = [](const QString &text, TMsgDlgType kind, TMsgDlgButtons buttons) {
        return ShowMessageDialog(text, kind, buttons);
    };
    DataHooks.CloseMainWindow = [] {
        if (FormMain)
            FormMain->close();
    };
    DataHooks.LongUpgrade = [](bool working) {
        static QPointer<TFormUpgradeNotice> notice;
        if (working && !notice) {
            notice = new TFormUpgradeNotice;
            notice->ShowNow();
        }
        else if (!working && notice)
            notice->close();
    };
    DataHooks.ArchiveProgress = [](int percent) {
        if (!FormMain)
            return;
        if (percent < 100)
            FormMain->statusBar()->showMessage(QStringLiteral("Архивная копия базы данных: %1 %").arg(percent));
        else
            FormMain->statusBar()->clearMessage();
    };
}

// Installed once per application object; a missing file leaves Qt's texts as
// they are (the desk still works).
void InstallQtTranslations()
{
    auto *translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

void PrepareApplication()
{
    if (qApp->property("TollvanePrepared").toBool())
        return;
    qApp->setProperty("TollvanePrepared", true);
    // Amounts, dates and month names read the Russian way whatever the system's locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    InstallQtTranslations();
    QApplication::setWindowIcon(ProgramIcon());
}

void ConnectThermalReceiptPrinter()
{
    ThermalReceiptPrinter = [] {
        const TThermalPrinterSettings settings =
            ReadThermalPrinterSettings(QSettings(DeskSettingsFile(), QSettings::IniFormat));
        return TThermalReceiptPrinter{settings.WidthDots, [settings](const QImage &AReceipt) {
                                          return TThermalPrinter(settings).Print(AReceipt);
                                      }};
    };
}

TApplicationRun::TApplicationRun(const QString &AProgramPath)
{
    PrepareApplication();
    ConnectThermalReceiptPrinter();
    FMain.reset(new TFormMain(AProgramPath));
    FModule.reset(new TDModule);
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
    // Receipts and reports of past days hold plates and amounts: a week is
    // enough to reopen one.
    TA7Rep::RemoveOldReports();
    FormLogin = new TFormLogin(FMain.get());
    // The vehicles list is open from the start.
    FMain->ActionAutoList->trigger();
    FormUser = new TFormUser(FMain.get());
    // Without a window manager nobody maximizes the window: it is given the
    // screen's free area itself, and the keyboard with it, so F2…F7 work at once.
    if (const QScreen *screen = FMain->screen())
        FMain->setGeometry(screen->availableGeometry());
    FMain->showMaximized();
    FMain->activateWindow();
    FMain->raise();
    // The folder was tried before the desk connected; the copy starts once
    // the window is up (after its first paint and the login's start, queued
    // before), so the operator never waits for it. A copy that cannot be
    // made still ends the run with its message.
    TDModule *module = FModule.get();
    QTimer::singleShot(0, FMain.get(), [module] {
        module->StartDailyArchive();
        module->StartVehicleTextsRead();
    });
    return true;
}
