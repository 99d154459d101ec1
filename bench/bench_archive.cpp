// Times the daily archive of a big database (the worker started once the main
// window shows: a copy under the backup lock, then compressed) beside
// its floor, a plain copy of the same file, measured in the same run.
//
//   bench_archive [--db PATH] [--runs N]
//
// PATH is a generated car park (bench_generate; about 575 MB at its default
// sizes). Each run lays out a fresh backup folder in a temporary program
// folder, copies the file there, then archives it; the lines give the median
// seconds of each, the ratio and the archive's size.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench/common/BenchArgs.h"
#include "data/UnitData.h"
#include "data/UnitDataArchive.h"

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double SecondsOf(const std::function<bool()> &work)
{
    QElapsedTimer timer;
    timer.start();
    if (!work()) {
        std::fprintf(stderr, "bench_archive: the step failed\n");
        std::exit(1);
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const TBenchArgs args = ReadBenchArgs(app.arguments(), 3);
    const QString database = args.Database;
    const int runs = args.Runs;
    if (!QFileInfo(database).isFile()) {
        std::fprintf(stderr, "bench_archive: %s is missing; make it with bench_generate\n", qPrintable(database));
        return 1;
    }

    std::vector<double> copies, archives;
    qint64 archiveSize = 0;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir program;
        InitConfigPaths(program.path());
        QDir(program.path()).mkpath("backup");
        const QString copyPath = program.path() + "/backup/copy.fdb";
        copies.push_back(SecondsOf([&] { return QFile::copy(database, copyPath); }));
        QFile::remove(copyPath);

        TDModule module;
        module.DatabaseFileName = database;
        module.ConnectWaitMs = 0;
        if (!module.Connect()) {
            std::fprintf(stderr, "bench_archive: %s does not open\n", qPrintable(database));
            return 1;
        }
        archives.push_back(SecondsOf([&] {
            module.StartDailyArchive();
            while (module.DailyArchive().Running())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QCoreApplication::processEvents();
            return QDir(program.path() + "/backup").entryList(QDir::Files).size() == 1;
        }));
        archiveSize = QDir(program.path() + "/backup").entryInfoList(QDir::Files).first().size();
    }

    const double floor = Median(copies);
    const double archive = Median(archives);
    std::printf("database %s: %.0f MB, %d run(s)\n", qPrintable(database),
                double(QFileInfo(database).size()) / 1048576.0, runs);
    std::printf("%-34s %10s %10s %8s\n", "operation", "s", "floor s", "x floor");
    std::printf("%-34s %10.2f %10.2f %8.2f\n", "daily archive (deflate level 1)", archive, floor, archive / floor);
    std::printf("%-34s %10.2f %10s %8s\n", "plain copy of the file (floor)", floor, "-", "-");
    std::printf("archive size %.0f MB (%.1f%% of the database)\n", double(archiveSize) / 1048576.0,
                100.0 * double(archiveSize) / double(QFileInfo(database).size()));
    return 0;
}
