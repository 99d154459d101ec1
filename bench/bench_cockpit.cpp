// Times the desk's cockpit on a generated car park (bench_generate): the
// board of places (its one statement, and the window's whole refresh) and the
// vehicles list filtered by typed text, each beside its floor from the same
// run.
//
//   bench_cockpit [--db PATH] [--runs N] [--text TYPED]
//
// Board floor: the plain read of the active places, without occupancy.
// Search floor: the list with the text filter as it was before the number
// key (a LIKE on the number as stored), the same typed text.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/common/BenchArgs.h"
#include "data/UnitData.h"
#include "shell/UnitAutos.h"
#include "shell/UnitMain.h"
#include "shell/UnitPlaceBoard.h"

namespace {

struct TMeasure {
    int Rows = 0;
    double Ms = 0;
};

TMeasure Median(int runs, const std::function<int()> &work)
{
    std::vector<double> times;
    TMeasure m;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        m.Rows = work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    m.Ms = times[times.size() / 2];
    return m;
}

void PrintLine(const char *name, const TMeasure &m, const TMeasure &floor, const char *goal)
{
    std::printf("%-34s %8d %10.1f %10.1f %8.2f   %s\n", name, m.Rows, m.Ms, floor.Ms, m.Ms / floor.Ms, goal);
    std::fflush(stdout);
}

int FloorPlaces()
{
    TDbQuery query(DModule->Connection(), "SELECT ID, NAME FROM PLACES WHERE (IS_DELETED = 0 OR IS_DELETED IS NULL) "
                                          "AND IS_ACTIVE > 0 ORDER BY NAME, ID");
    query.Open();
    int rows = 0;
    TPlaceTileList tiles;
    while (query.Next()) {
        TPlaceTile tile;
        tile.PlaceId = query.AsInt("ID");
        tile.PlaceName = query.AsString("NAME");
        tiles.append(tile);
        ++rows;
    }
    return rows;
}

// The text filter as the vehicles list wrote it before the number key.
QString FilterBeforeKey(const QString &typed)
{
    const QString pattern = "'%" + LikeLiteral(typed) + "%'" + LikeEscapeClause();
    QStringList conditions;
    for (const char *column : {"AUTO.GOSNOMER", "AUTO.MODEL", "AUTO.COLOR", "AUTO.OWNER_FIO", "AUTO.COMMENTS"})
        conditions << QString("(%1 LIKE %2)").arg(QLatin1String(column), pattern);
    return " AND (" + conditions.join("OR") + ") ";
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TBenchArgs args = ReadBenchArgs(app.arguments(), 7);
    const QString database = args.Database;
    const int runs = args.Runs;
    const QString typed = BenchArgValue(app.arguments(), "--text", QString::fromUtf8("А12"));
    TDModule module;
    if (!OpenBenchModule(module, database))
        return 1;
    QElapsedTimer upgrade;
    upgrade.start();
    module.UpgradeAutoColumns();
    module.UpgradeSchemaObjects();
    module.UpgradeNumberKeys();
    std::printf("%s, median of %d runs; schema upgrade (number keys included) %.1f s\n", qPrintable(database), runs,
                double(upgrade.elapsed()) / 1000.0);
    std::printf("%-34s %8s %10s %10s %8s   %s\n", "operation", "rows", "ms", "floor ms", "x floor", "goal");

    const TMeasure boardFloor = Median(runs, FloorPlaces);
    PrintLine("GetPlaceBoard", Median(runs, [] { return int(DModule->GetPlaceBoard().size()); }), boardFloor,
              "< 100 ms");

    QTemporaryDir programFolder;
    TFormMain main(programFolder.path());
    FormMain = &main;
    main.resize(1366, 768);
    main.show();
    main.ActionPlaceBoard->trigger();
    QApplication::processEvents();
    PrintLine("board window refresh (read + tiles)", Median(runs, [] {
                  FormPlaceBoard->RefreshBoard();
                  return int(FormPlaceBoard->TileCount());
              }),
              boardFloor, "< 100 ms");

    const QString before = FilterBeforeKey(typed);
    const QString after = AutoTextFilterSQL(typed);
    const TMeasure searchFloor = Median(runs, [&] { return int(DModule->GetAutoList(before).size()); });
    const TMeasure search = Median(runs, [&] { return int(DModule->GetAutoList(after).size()); });
    std::printf("typed \"%s\"\n", qPrintable(typed));
    PrintLine("GetAutoList (text filter)", search, searchFloor, "<= 1.2 x floor");
    const QString lower = typed.toLower();
    PrintLine("GetAutoList (same, typed lower)", Median(runs, [&] {
                  return int(DModule->GetAutoList(AutoTextFilterSQL(lower)).size());
              }),
              searchFloor, "<= 1.2 x floor");
    FormMain = nullptr;
    return 0;
}
