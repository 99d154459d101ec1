// Times what the operator feels on a generated car park (bench_generate): the
// board of places opening and following an event and the vehicles' number
// index per keystroke, each with the longest stall of the GUI thread and
// beside its floor from the same run (the report windows: bench_reports).
//
//   bench_desk [--db PATH] [--runs N] [--scale N]
//
// Stall: a 10 ms timer runs while the work is started from the event loop;
// the largest gap between its ticks.
// Floors: the board's one statement alone; for the search, the same keys
// scanned in memory and the database's LIKE on the number key.
// --scale N adds the search on N generated numbers (default 1,000,000).
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/common/BenchArgs.h"
#include "bench/common/GuiStall.h"
#include "data/PlateIndex.h"
#include "data/UnitData.h"
#include "shell/UnitMain.h"
#include "shell/UnitPlaceBoard.h"

namespace {

void Line(const char *name, qint64 rows, double ms, double floorMs, double stallMs, const char *goal)
{
    std::printf("%-44s %9lld %9.1f %9.1f %7.2f %9.1f   %s\n", name, rows, ms, floorMs, floorMs > 0 ? ms / floorMs : 0,
                stallMs, goal);
    std::fflush(stdout);
}

// Every keystroke of typing the middle of some numbers: "1", "12", "123", ...
QStringList Keystrokes(const QStringList &numbers, int count)
{
    QStringList typed;
    const int step = std::max(1, int(numbers.size() / count));
    for (int i = 0; i < numbers.size() && typed.size() < count * 6; i += step) {
        const QString key = PlateKey(numbers[i]).mid(1);
        for (int n = 1; n <= std::min<int>(6, int(key.size())); ++n)
            typed << key.left(n);
    }
    return typed;
}

void SearchLines(const char *label, const QStringList &numbers, const QStringList &typed, bool withDatabase)
{
    QElapsedTimer build;
    build.start();
    TPlateIndex index;
    for (int i = 0; i < numbers.size(); ++i)
        index.Put(i + 1, numbers[i]);
    const double buildMs = double(build.nsecsElapsed()) / 1e6;
    std::vector<QString> keys;
    keys.reserve(size_t(numbers.size()));
    for (const QString &number : numbers)
        keys.push_back(PlateKey(number));
    std::vector<double> indexed, scanned;
    qint64 found = 0;
    for (const QString &text : typed) {
        QElapsedTimer timer;
        timer.start();
        found += index.Find(text).size();
        indexed.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        const QString key = PlateKey(text);
        QList<int> hits;
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i].contains(key))
                hits.append(int(i + 1));
        scanned.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("%s: %lld numbers, index built in %.0f ms, %lld keystrokes, %lld rows found in all\n", label,
                qint64(numbers.size()), buildMs, qint64(typed.size()), found);
    Line("  keystroke, index (median)", numbers.size(), Median(indexed), Median(scanned), 0,
         numbers.size() > 200000 ? "< 50 ms; floor: the keys scanned in memory" : "< 10 ms; floor: the keys scanned in memory");
    Line("  keystroke, index (slowest)", numbers.size(), *std::max_element(indexed.begin(), indexed.end()),
         *std::max_element(scanned.begin(), scanned.end()), 0, "");
    if (!withDatabase)
        return;
    std::vector<double> database;
    for (int i = 0; i < typed.size(); i += std::max(1, int(typed.size() / 12)))
        database.push_back(MedianMs(1, [&] { DModule->GetAutoList(" AND " + PlateKeyContains(typed[i])); }));
    Line("  keystroke, index vs the database's LIKE", numbers.size(), Median(indexed), Median(database), 0,
         "floor: the LIKE query of Enter");
}

QStringList GeneratedNumbers(int count)
{
    static const char16_t letters[] = u"АВЕКМНОРСТУХ";
    QStringList numbers;
    numbers.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int n = i * 7919 % 1000;
        numbers << QString("%1%2%3%4%5")
                       .arg(QChar(letters[i % 12]))
                       .arg(n, 3, 10, QChar('0'))
                       .arg(QChar(letters[(i / 12) % 12]))
                       .arg(QChar(letters[(i / 144) % 12]))
                       .arg(i / 1728 % 199 + 1);
    }
    return numbers;
}

void BoardLines(TFormMain &main, int runs)
{
    const double floorMs = MedianMs(runs, [] { DModule->GetPlaceBoard(); });
    const TTimed open = MedianWithStall(runs, [&main] {
        if (FormPlaceBoard)
            delete FormPlaceBoard.data();
        main.ActionPlaceBoard->trigger();
    });
    const qint64 tiles = FormPlaceBoard ? FormPlaceBoard->TileCount() : 0;
    Line("board: open, first tiles painted", tiles, open.Ms, floorMs, open.StallMs, "< 300 ms; floor: its statement");
    const TTimed event = MedianWithStall(runs, [] { FormPlaceBoard->RefreshBoard(); });
    Line("board: refresh of every tile (an event does less)", tiles, event.Ms, floorMs, event.StallMs,
         "< 30 ms; floor: its statement");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TBenchArgs args = ReadBenchArgs(app.arguments(), 3);
    const int scale = BenchArgValue(app.arguments(), "--scale", "1000000").toInt();
    TDModule module;
    if (!OpenBenchModule(module, args.Database))
        return 1;
    module.UpgradeAutoColumns();
    module.UpgradeSchemaObjects();
    module.UpgradeNumberKeys();
    std::printf("%s, median of %d runs\n", qPrintable(args.Database), args.Runs);
    std::printf("%-44s %9s %9s %9s %7s %9s   %s\n", "work", "rows", "ms", "floor ms", "x floor", "stall ms",
                "goal");

    QTemporaryDir programFolder;
    TFormMain main(programFolder.path());
    FormMain = &main;
    main.resize(1366, 768);
    main.show();
    QCoreApplication::processEvents();
    BoardLines(main, args.Runs);

    QStringList numbers;
    for (const TAuto &vehicle : DModule->GetAutoList(QString()))
        numbers << vehicle.Gosnomer;
    SearchLines("plate search, the car park's numbers", numbers, Keystrokes(numbers, 40), true);
    if (scale > 0) {
        const QStringList generated = GeneratedNumbers(scale);
        SearchLines("plate search, generated numbers", generated, Keystrokes(generated, 40), false);
    }

    FormMain = nullptr;
    return 0;
}
