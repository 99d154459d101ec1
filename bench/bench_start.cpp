// Times the desk's start up to the login dialog on a generated car park, and
// the login from its "Войти" to a usable main window, each beside its floor:
// the same on an empty database, measured in the same run.
//
//   bench_start [--db PATH] [--runs N]
//
// Each start is a fresh process of this program (the application as main()
// starts it, offscreen). The start runs from starting the process until the
// login dialog is shown, and the dialog is then given up, which ends the
// run. The login runs from the click on "Войти" with the manager's
// credentials, and again with the administrator's (whose login also looks
// for duplicate vehicles), the shift's opening cash answered at once, until
// the main window, its vehicles list open with its frame, has painted after the
// login and its event loop answers again; beside it the longest stall of the
// GUI thread meanwhile and, for the record, when the list's rows were all
// shown. A first start of each kind is not counted: it makes the day's
// archive copy of the database, which later starts of the day skip.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/common/BenchArgs.h"
#include "bench/common/GuiStall.h"
#include "data/UnitData.h"
#include "shell/AppStart.h"
#include "shell/UnitAutos.h"
#include "shell/UnitLogin.h"
#include "shell/UnitMain.h"

namespace {

// Reports the first show of the login dialog on stdout and gives it up.
class TLoginWatch : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<TFormLogin *>(watched)) {
            std::printf("login shown\n");
            std::fflush(stdout);
            QTimer::singleShot(0, watched, [watched] { static_cast<QWidget *>(watched)->close(); });
        }
        return QObject::eventFilter(watched, event);
    }
};

// The logins the benchmark types: the seeded accounts, with a password of
// their own (a seeded password would ask for a new one first).
const char *const ManagerLogin = "manager";
const char *const AdminLogin = "admin";
const char *const BenchPassword = "Bench-Login-1";

// Logs in at the login dialog and reports on stdout "login <ms> <stall ms>
// <list ms>": the time from "Войти" to the main window painted after the
// login and answering, the longest stall of the GUI thread meanwhile, and the
// time until the vehicles list showed all its rows. The shift opened is
// closed again, so that every run logs in alike.
class TLoginRun : public QObject {
public:
    explicit TLoginRun(const char *ALogin) : FLogin(ALogin) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<TFormLogin *>(watched))
            QTimer::singleShot(0, this, [this, login = static_cast<TFormLogin *>(watched)] { Login(login); });
        else if (event->type() == QEvent::Show && FClock.isValid() && watched->objectName() == "FormCash")
            QTimer::singleShot(0, watched, [watched] { watched->findChild<QPushButton *>("ButtonSave")->click(); });
        else if (event->type() == QEvent::Paint && FWaitPaint && watched == FormMain) {
            FWaitPaint = false;
            QTimer::singleShot(0, this, [this] { MainAnswers(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Login(TFormLogin *login)
    {
        login->EditLogin->setEditText(FLogin);
        login->EditPassword->setText(BenchPassword);
        connect(FormMain, &TFormMain::UserLoggedIn, this, [this] {
            // After the login's own steps, once the event loop runs again.
            QTimer::singleShot(0, this, [this] {
                FWaitPaint = true;
                FormMain->update();
            });
        });
        FStall.Start();
        FClock.start();
        login->btnOk->click();
    }
    void MainAnswers()
    {
        FLoginMs = double(FClock.nsecsElapsed()) / 1e6;
        FStallMs = FStall.Stop();
        WaitForList();
    }
    void WaitForList()
    {
        if (FormAutos && FormAutos->IsReading()) {
            QTimer::singleShot(5, this, [this] { WaitForList(); });
            return;
        }
        std::printf("login %.1f %.1f %.1f\n", FLoginMs, FStallMs, double(FClock.nsecsElapsed()) / 1e6);
        std::fflush(stdout);
        TShift open = DModule->GetOpenShift(CurrentUser.Id);
        if (open.Id != 0)
            DModule->CloseShift(&open);
        QCoreApplication::quit();
    }

    const char *FLogin;
    QElapsedTimer FClock;
    TGuiStallWatch FStall;
    bool FWaitPaint = false;
    double FLoginMs = 0;
    double FStallMs = 0;
};

// A login as `login`, or (null) a start up to the login dialog.
int RunOnce(int argc, char **argv, const QString &programPath, const char *login)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TLoginWatch watch;
    TLoginRun loginRun(login);
    if (login)
        app.installEventFilter(&loginRun);
    else
        app.installEventFilter(&watch);
    TApplicationRun run(programPath);
    if (!run.Start())
        return 1;
    return app.exec();
}

// A program folder whose db/database.fdb is `database`.
QString ProgramFolder(const QString &folder, const QString &database)
{
    QDir().mkpath(folder + "/db");
    const QString link = folder + "/db/database.fdb";
    if (QFileInfo(link).symLinkTarget() != QFileInfo(database).absoluteFilePath()) {
        QFile::remove(link);
        QFile::link(QFileInfo(database).absoluteFilePath(), link);
    }
    return folder + "/";
}

// Milliseconds from starting a run until it reports the login dialog.
double TimeToLogin(const QString &programPath)
{
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {"--start", programPath});
    double ms = -1;
    while (child.waitForReadyRead(-1)) {
        if (child.readAllStandardOutput().contains("login shown")) {
            ms = double(timer.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (!child.waitForFinished(20000))
        child.kill();
    child.waitForFinished();
    return ms;
}

double MedianStart(const QString &programPath, int runs)
{
    TimeToLogin(programPath);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(TimeToLogin(programPath));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A login's figures: time, longest stall, all rows of the vehicles list.
struct TLoginFigures {
    double Ms = -1;
    double StallMs = -1;
    double ListMs = -1;
};

TLoginFigures LoginOnce(const QString &programPath, const QString &mode)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {mode, programPath});
    TLoginFigures figures;
    QByteArray output;
    while (child.waitForReadyRead(60000)) {
        output += child.readAllStandardOutput();
        const qsizetype at = output.indexOf("login ");
        if (at >= 0 && output.indexOf('\n', at) > at) {
            const QList<QByteArray> fields = output.mid(at).split('\n').first().split(' ');
            figures = {fields.value(1).toDouble(), fields.value(2).toDouble(), fields.value(3).toDouble()};
            break;
        }
    }
    if (!child.waitForFinished(20000))
        child.kill();
    child.waitForFinished();
    return figures;
}

// The median time and list time of the logins, and the longest stall of them all.
TLoginFigures MedianLogin(const QString &programPath, const QString &mode, int runs)
{
    std::vector<double> times, lists;
    double stall = 0;
    for (int i = 0; i < runs; ++i) {
        const TLoginFigures once = LoginOnce(programPath, mode);
        times.push_back(once.Ms);
        lists.push_back(once.ListMs);
        stall = std::max(stall, once.StallMs);
    }
    return {Median(times), stall, Median(lists)};
}

// Gives the seeded accounts the benchmark's password once (the database's
// first start seeded them).
void SetBenchPasswords(const QString &database)
{
    TDModule module;
    if (!OpenBenchModule(module, database))
        return;
    for (const char *login : {ManagerLogin, AdminLogin}) {
        const TUser seeded = module.LoginUser(login, TDModule::DefaultPassword(login));
        if (seeded.Id > 0)
            module.ChangeOwnPassword(seeded.Id, BenchPassword);
    }
    DModule = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--start")
        return RunOnce(argc, argv, QString::fromLocal8Bit(argv[2]), nullptr);
    if (argc == 3 && (QByteArray(argv[1]) == "--login" || QByteArray(argv[1]) == "--login-admin"))
        return RunOnce(argc, argv, QString::fromLocal8Bit(argv[2]),
                       QByteArray(argv[1]) == "--login" ? ManagerLogin : AdminLogin);

    QCoreApplication app(argc, argv);
    const TBenchArgs args = ReadBenchArgs(app.arguments(), 3);
    const QString database = args.Database;
    const int runs = args.Runs;
    const QString root = QDir::tempPath() + "/tollvane-bench-start";
    const QString empty = root + "/empty.fdb";
    QDir().mkpath(root);
    if (!QFile::exists(empty)) {
        QProcess create;
        create.start("sh", {QString(TOLLVANE_SOURCE_DIR) + "/tools/create-database.sh", empty,
                            QString(TOLLVANE_SOURCE_DIR) + "/data/schema.sql"});
        create.waitForFinished(-1);
    }
    const QString fullProgram = ProgramFolder(root + "/full", database);
    const QString emptyProgram = ProgramFolder(root + "/empty", empty);
    const double full = MedianStart(fullProgram, runs);
    const double floor = MedianStart(emptyProgram, runs);
    SetBenchPasswords(database);
    SetBenchPasswords(empty);
    const TLoginFigures login = MedianLogin(fullProgram, "--login", runs);
    const TLoginFigures loginFloor = MedianLogin(emptyProgram, "--login", runs);
    const TLoginFigures admin = MedianLogin(fullProgram, "--login-admin", runs);
    const TLoginFigures adminFloor = MedianLogin(emptyProgram, "--login-admin", runs);
    std::printf("%s, median of %d starts (stall: the longest of all)\n", qPrintable(database), runs);
    std::printf("%-36s %10s %10s %8s %10s   %s\n", "operation", "ms", "floor ms", "x floor", "stall ms", "goal");
    std::printf("%-36s %10.1f %10.1f %8.2f %10s   %s\n", "start to login dialog", full, floor, full / floor, "",
                "0.8 s");
    std::printf("%-36s %10.1f %10.1f %8.2f %10.1f   %s\n", "login to usable main window", login.Ms, loginFloor.Ms,
                login.Ms / loginFloor.Ms, login.StallMs, "< 0.8 s, stall < 100 ms");
    std::printf("%-36s %10.1f %10.1f %8.2f %10s\n", "login to all vehicles listed", login.ListMs,
                loginFloor.ListMs, login.ListMs / loginFloor.ListMs, "");
    std::printf("%-36s %10.1f %10.1f %8.2f %10.1f   %s\n", "administrator's login to main window", admin.Ms,
                adminFloor.Ms, admin.Ms / adminFloor.Ms, admin.StallMs, "< 0.8 s, stall < 100 ms");
    std::printf("(floor: the same on an empty database; its login stalls %.1f ms, administrator's %.1f ms)\n",
                loginFloor.StallMs, adminFloor.StallMs);
    return 0;
}
