// Times the dashboard on a generated car park (bench_generate: 1,000,000
// stays): opening the window from its command until every figure is shown,
// and the figures' reads alone, beside the floor (a plain read of the rows the
// figures come from: the payments of 30 days and the stays of 8 days and the open ones, through
// the same database layer, without any counting) and the goal.
//
//   bench_dashboard [--db PATH] [--runs N]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/common/BenchArgs.h"
#include "bench/common/GuiStall.h"
#include "data/UnitData.h"
#include "shell/UnitDashboard.h"
#include "shell/UnitMain.h"

namespace {

constexpr double GoalMs = 1000;

int ReadRows(const QString &sql, const TDateTime from)
{
    TDbQuery query(DModule->Connection(), sql);
    query.BindDateTime("from_", from).Open();
    int rows = 0;
    while (query.Next())
        rows += query.AsDateTime("MOMENT") > 0 ? 1 : 0;
    return rows;
}

void ReadFloorRows()
{
    const TDateTime now = Now();
    ReadRows("SELECT CREATED_TIME AS MOMENT, SUMMA FROM PAYMENTS WHERE CREATED_TIME >= :from_", std::floor(now) - 29);
    ReadRows("SELECT IN_TIME AS MOMENT, OUT_TIME FROM AUTO_ACTION "
             "WHERE (ACTION_TYPE2 = 2 AND OUT_TIME >= :from_) OR ACTION_TYPE2 < 2 OR ACTION_TYPE2 >= 3", std::floor(now) - 7);
}

void OpenDashboard()
{
    FormMain->ActionDashboardExecute();
    while (FormDashboard->LabelUpdated->text().isEmpty())
        QApplication::processEvents();
    // Freed at once, so that the next run opens a new window.
    delete FormDashboard.data();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TBenchArgs args = ReadBenchArgs(app.arguments(), 3);
    const QString database = args.Database;
    const int runs = args.Runs;
    FormMain = new TFormMain(QCoreApplication::applicationDirPath() + "/");
    TDModule module;
    if (!OpenBenchModule(module, database))
        return 1;
    FormMain->show();

    TDashboardFigures figures;
    const double floorMs = MedianMs(runs, ReadFloorRows);
    const double figuresMs = MedianMs(runs, [&] { figures = module.GetDashboardFigures(Now()); });
    const double openMs = MedianMs(runs, OpenDashboard);
    std::printf("%s, median of %d runs; %d places busy, %d free\n", qPrintable(database), runs, figures.PlacesBusy,
                figures.PlacesFree);
    std::printf("%-34s %10s %12s %10s %10s\n", "operation", "ms", "floor ms", "x floor", "goal ms");
    std::printf("%-34s %10.1f %12.1f %10.2f %10.0f\n", "dashboard figures", figuresMs, floorMs, figuresMs / floorMs,
                GoalMs);
    std::printf("%-34s %10.1f %12.1f %10.2f %10.0f\n", "dashboard window opened", openMs, floorMs, openMs / floorMs,
                GoalMs);
    std::printf("(floor: plain read of the payments of 30 days, the stays of 8 days and the open ones)\n");
    delete FormMain.data();
    DModule = nullptr;
    return openMs <= GoalMs ? 0 : 1;
}
