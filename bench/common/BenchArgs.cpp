/*
 * Reads the benchmarks' options as name-value pairs after the program name, and opens the data
 * module the way the desk's start does, vehicle texts included.
 */
#include "bench/common/BenchArgs.h"

#include <QDir>

#include <algorithm>
#include <cstdio>

#include "data/UnitData.h"

QString BenchArgValue(const QStringList &AArgs, const QString &AName, const QString &AFallback)
{
    // Names sit at odd indices: for "prog --runs 5 --db x", i takes 1, then 3. A name in last
    // place, with no value after it, yields the fallback.
    for (int i = 1; i + 1 < AArgs.size(); i += 2)
        if (AArgs[i] == AName)
            return AArgs[i + 1];
    return AFallback;
}

TBenchArgs ReadBenchArgs(const QStringList &AArgs, int ADefaultRuns)
{
    TBenchArgs args;
    args.Database = BenchArgValue(AArgs, "--db", QDir::tempPath() + "/tollvane-bench/database.fdb");
    // toInt gives 0 for text that is not a number, so "--runs x" or "--runs 0" runs the work once.
    args.Runs = std::max(1, BenchArgValue(AArgs, "--runs", QString::number(ADefaultRuns)).toInt());
    return args;
}

bool OpenBenchModule(TDModule &AModule, const QString &ADatabase)
{
    AModule.DatabaseFileName = ADatabase;
    AModule.ConnectWaitMs = 0;
    if (!AModule.Connect(1)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(ADatabase));
        return false;
    }
    DModule = &AModule;
    CurrentUser.Id = 1;
    // As the desk's start does: the period lists join the vehicles' texts
    // kept in memory, read by a worker meanwhile.
    AModule.KeepVehicleTexts();
    AModule.StartVehicleTextsRead();
    return true;
}
