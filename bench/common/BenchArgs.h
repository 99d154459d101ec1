#pragma once
// What every benchmark reads from its command line, and how it opens the
// generated car park.
#include <QString>
#include <QStringList>

class TDModule;

struct TBenchArgs {
    QString Database;
    int Runs = 3;
};

// "--db PATH" (default: bench_generate's database) and "--runs N" (at least 1).
TBenchArgs ReadBenchArgs(const QStringList &AArgs, int ADefaultRuns);
// The value after "--name", or AFallback.
QString BenchArgValue(const QStringList &AArgs, const QString &AName, const QString &AFallback);
// Connects the module at once, one attempt, and makes it the run's data
// module; false, with a line on stderr, when the database cannot be opened.
bool OpenBenchModule(TDModule &AModule, const QString &ADatabase);
