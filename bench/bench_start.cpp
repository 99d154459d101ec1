// Times the desk's start up to the login dialog on a generated car park, beside
// its floor: the same start on an empty database, measured in the same run.
//
//   bench_start [--db PATH] [--runs N]
//
// Each start is a fresh process of this program (the application as main()
// starts it, offscreen); the time runs from starting the process until the
// login dialog is shown, and the dialog is then given up, which ends the
// run. A first start of each kind is not counted: it makes the day's archive
// copy of the database, which later starts of the day skip.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/common/BenchArgs.h"
#include "shell/AppStart.h"
#include "shell/UnitLogin.h"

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

int RunOnce(int argc, char **argv, const QString &programPath)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TLoginWatch watch;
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
    child.start(QCoreApplication::applicationFilePath(), {"--once", programPath});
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

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--once")
        return RunOnce(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    const TBenchArgs args = ReadBenchArgs(app.arguments(), 3);
    const QString database = args.Database;
    const int runs = args.Runs;
    const QString root = QDir::tempPath() + "/tollvane-bench-start";
    const QString empty = root + "/empty.fdb";
    if (!QFile::exists(empty)) {
        QProcess create;
        create.start("sh", {QString(TOLLVANE_SOURCE_DIR) + "/tools/create-database.sh", empty,
                            QString(TOLLVANE_SOURCE_DIR) + "/data/schema.sql"});
        create.waitForFinished(-1);
    }
    const double full = MedianStart(ProgramFolder(root + "/full", database), runs);
    const double floor = MedianStart(ProgramFolder(root + "/empty", empty), runs);
    std::printf("%s, median of %d starts\n", qPrintable(database), runs);
    std::printf("%-28s %10s %10s %8s\n", "operation", "ms", "floor ms", "x floor");
    std::printf("%-28s %10.1f %10.1f %8.2f\n", "start to login dialog", full, floor, full / floor);
    return 0;
}
