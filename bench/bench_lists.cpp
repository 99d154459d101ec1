// Times the list windows themselves on the generated car park (bench_generate):
// each real window, offscreen, from its opening to its first painted rows,
// with the longest stall of the GUI thread meanwhile (a 10 ms timer; the
// largest gap between its ticks) and, for the payments, the memory the
// window holds and what stays after it closes; each beside its floor from
// the same run: the same rows read by one plain statement into compact
// records; beside the wall times, the CPU times of the process (the
// embedded engine included), which a shared machine disturbs less.
//
//   bench_lists [--db PATH] [--runs N] [--lists all|payments|vehicles]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "bench/common/BenchArgs.h"
#include "data/UnitData.h"
#include "operations/UnitPayments.h"
#include "platform/DataGrid.h"
#include "platform/MemTable.h"
#include "platform/PeriodChooser.h"
#include "shell/UnitAutos.h"

namespace {

// Resident memory of the process now, in MiB.
double ResidentMiB()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields.at(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

// CPU time of the whole process (every thread, the embedded engine's too)
// in milliseconds: what a work costs whatever else loads the machine.
double CpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Ticks every 10 ms on the GUI thread; keeps the largest gap between ticks
// and the largest resident memory seen.
class TStallMeter {
public:
    TStallMeter()
    {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
    }
    void Start()
    {
        FLongestMs = 0;
        FPeakMiB = ResidentMiB();
        FClock.start();
        FLast = 0;
        FTimer.start();
    }
    void Stop()
    {
        Tick();
        FTimer.stop();
    }
    double LongestMs() const { return FLongestMs; }
    double PeakMiB() const { return FPeakMiB; }

private:
    void Tick()
    {
        const double now = double(FClock.nsecsElapsed()) / 1e6;
        FLongestMs = std::max(FLongestMs, now - FLast);
        FLast = now;
        FPeakMiB = std::max(FPeakMiB, ResidentMiB());
    }
    QTimer FTimer;
    QElapsedTimer FClock;
    double FLast = 0;
    double FLongestMs = 0;
    double FPeakMiB = 0;
};

struct TWindowRun {
    int Rows = 0;
    double Ms = 0;
    double CpuMs = 0;
    double StallMs = 0;
    double PeakMiB = 0;  // above the memory before the opening
    double AfterMiB = 0; // left after the closing, above the memory before
    // Reading the same rows again with a row chosen: the time and the stall
    // (the old rows given back, the chosen row found again).
    double RefreshMs = 0;
    double RefreshStallMs = 0;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The compact record of a payment: every column the list holds, numbers
// typed, texts as places in one pool of distinct texts (as the list's rows
// keep them); what the floor reads.
struct TPaymentRecord {
    qint32 Id, AutoId, TarifId, Period, PeriodType, Volume, Method, VoidOf;
    qint64 Kopecks, PriceKopecks;
    double Moment;
    qint32 Gosnomer, Model, Color, TarifName, Comments;
};

struct TPaymentRecords {
    std::vector<TPaymentRecord> Rows;
    QHash<QString, qint32> Places;
    QStringList Texts;

    qint32 Place(const QString &text)
    {
        const auto found = Places.constFind(text);
        if (found != Places.cend())
            return *found;
        Texts.append(text);
        return *Places.insert(text, qint32(Texts.size() - 1));
    }
};

qint64 Kopecks(double amount)
{
    return std::llround(amount * 100.0);
}

const char *const PaymentRecordColumns =
    "P.ID, P.ID_AUTO, P.ID_TARIF, P.PERIOD, P.PERIOD_TYPE, P.VOLUME, P.PAY_METHOD, P.VOID_OF, P.SUMMA, P.PRICE, "
    "P.CREATED_TIME, P.COMMENTS";

TPaymentRecord PaymentRecord(const TDbQuery &query, TPaymentRecords &records)
{
    return {query.AsInt("ID"), query.AsInt("ID_AUTO"), query.AsInt("ID_TARIF"), query.AsInt("PERIOD"),
            query.AsInt("PERIOD_TYPE"), query.AsInt("VOLUME"), query.AsInt("PAY_METHOD"), query.AsInt("VOID_OF"),
            Kopecks(query.AsDouble("SUMMA")), Kopecks(query.AsDouble("PRICE")), query.AsDateTime("CREATED_TIME"),
            0, 0, 0, 0, records.Place(query.AsString("COMMENTS"))};
}

// A period's rows by one plain statement: the payments of the period through
// its index, their vehicle's and tariff's texts joined by the engine.
int ReadPeriodFloor(const TPaymentFilter &filter, TPaymentRecords &records)
{
    TDbQuery query(DModule->Connection(),
                   QString("SELECT %1, A.GOSNOMER, A.MODEL, A.COLOR, T.NAME FROM PAYMENTS P "
                           "JOIN AUTO A ON A.ID = P.ID_AUTO LEFT JOIN TARIFS T ON T.ID = P.ID_TARIF "
                           "WHERE P.CREATED_TIME >= :from_ AND P.CREATED_TIME < :after_")
                       .arg(PaymentRecordColumns));
    query.Bind("from_", filter.From).Bind("after_", filter.To.addDays(1)).Open();
    records = TPaymentRecords();
    while (query.Next()) {
        TPaymentRecord record = PaymentRecord(query, records);
        record.Gosnomer = records.Place(query.AsString("GOSNOMER"));
        record.Model = records.Place(query.AsString("MODEL"));
        record.Color = records.Place(query.AsString("COLOR"));
        record.TarifName = records.Place(query.AsString("NAME"));
        records.Rows.push_back(record);
    }
    return int(records.Rows.size());
}

// Every payment by one plain scan of the payments; the texts of a vehicle,
// shared by its many payments, are read once from the vehicles (the engine's
// join by key takes about three times the scan at a million payments).
int ReadAllFloor(TPaymentRecords &records)
{
    records = TPaymentRecords();
    struct TTexts {
        qint32 Gosnomer, Model, Color;
    };
    QHash<int, TTexts> vehicles;
    TDbQuery autos(DModule->Connection(), "SELECT ID, GOSNOMER, MODEL, COLOR FROM AUTO");
    for (autos.Open(); autos.Next();)
        vehicles.insert(autos.AsInt("ID"), {records.Place(autos.AsString("GOSNOMER")),
                                            records.Place(autos.AsString("MODEL")),
                                            records.Place(autos.AsString("COLOR"))});
    QHash<int, qint32> tarifs;
    TDbQuery names(DModule->Connection(), "SELECT ID, NAME FROM TARIFS");
    for (names.Open(); names.Next();)
        tarifs.insert(names.AsInt("ID"), records.Place(names.AsString("NAME")));
    const qint32 noTarif = records.Place(QString());
    TDbQuery query(DModule->Connection(), QString("SELECT %1 FROM PAYMENTS P").arg(PaymentRecordColumns));
    for (query.Open(); query.Next();) {
        TPaymentRecord record = PaymentRecord(query, records);
        const auto vehicle = vehicles.constFind(record.AutoId);
        if (vehicle == vehicles.cend())
            continue;
        record.Gosnomer = vehicle->Gosnomer;
        record.Model = vehicle->Model;
        record.Color = vehicle->Color;
        record.TarifName = tarifs.value(record.TarifId, noTarif);
        records.Rows.push_back(record);
    }
    return int(records.Rows.size());
}

// Opens the payments list on `period`, waits for its painted rows, closes it.
// The wait blocks between events (the meter's ticks wake it): processEvents
// with a time limit ignores WaitForMoreEvents and would spin, taking a core
// from the worker it waits for.
TWindowRun RunPayments(TListPeriod period, TStallMeter &meter)
{
    DModule->SetOption(QStringLiteral("PAYMENTS_LIST_PERIOD_%1").arg(CurrentUser.Id), QString::number(int(period)));
    TWindowRun run;
    const double before = ResidentMiB();
    meter.Start();
    QElapsedTimer clock;
    clock.start();
    const double cpu = CpuMs();
    auto *list = new TFormPayments;
    list->resize(1366, 700);
    list->show();
    while (list->IsReading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    auto *grid = list->findChild<TDataGrid *>();
    grid->View()->viewport()->repaint();
    run.Ms = double(clock.nsecsElapsed()) / 1e6;
    run.CpuMs = CpuMs() - cpu;
    run.Rows = grid->Table()->RecordCount();
    meter.Stop();
    run.StallMs = meter.LongestMs();
    run.PeakMiB = meter.PeakMiB() - before;
    if (period == TListPeriod::All) {
        grid->FocusRow(run.Rows / 2);
        meter.Start();
        clock.restart();
        list->RefreshTable();
        while (list->IsReading())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        grid->View()->viewport()->repaint();
        run.RefreshMs = double(clock.nsecsElapsed()) / 1e6;
        meter.Stop();
        run.RefreshStallMs = meter.LongestMs();
    }
    delete list;
    QApplication::processEvents();
    run.AfterMiB = ResidentMiB() - before;
    return run;
}

TWindowRun RunVehicles(TStallMeter &meter)
{
    TWindowRun run;
    meter.Start();
    QElapsedTimer clock;
    clock.start();
    const double cpu = CpuMs();
    auto *list = new TFormAutos;
    list->resize(1366, 700);
    list->show();
    while (list->IsReading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    list->Grid->View()->viewport()->repaint();
    run.Ms = double(clock.nsecsElapsed()) / 1e6;
    run.CpuMs = CpuMs() - cpu;
    run.Rows = list->Table->RecordCount();
    meter.Stop();
    run.StallMs = meter.LongestMs();
    delete list;
    return run;
}

// The floor's wall and CPU milliseconds, each the median of the runs.
struct TFloor {
    double Ms = 0;
    double CpuMs = 0;
};

TFloor Floor(int runs, const std::function<int()> &read, int &rows)
{
    std::vector<double> times, cpus;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        const double cpu = CpuMs();
        rows = read();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        cpus.push_back(CpuMs() - cpu);
    }
    return {Median(times), Median(cpus)};
}

void PrintLine(const char *work, const TWindowRun &run, const TFloor &floor, int floorRows, const char *goal)
{
    std::printf("%-30s %9d %10.1f %10.1f %8.2f %10.1f %10.1f %8.2f %10.1f   %s\n", work, run.Rows, run.Ms, floor.Ms,
                run.Ms / floor.Ms, run.CpuMs, floor.CpuMs, run.CpuMs / floor.CpuMs, run.StallMs, goal);
    if (run.Rows != floorRows)
        std::printf("  rows differ: window %d, floor %d\n", run.Rows, floorRows);
}

TWindowRun MedianRun(int runs, const std::function<TWindowRun()> &once)
{
    std::vector<TWindowRun> all;
    for (int i = 0; i < runs; ++i)
        all.push_back(once());
    std::sort(all.begin(), all.end(), [](const TWindowRun &a, const TWindowRun &b) { return a.Ms < b.Ms; });
    TWindowRun median = all[all.size() / 2];
    std::vector<double> cpus;
    for (const TWindowRun &run : all) {
        median.StallMs = std::max(median.StallMs, run.StallMs);
        median.RefreshStallMs = std::max(median.RefreshStallMs, run.RefreshStallMs);
        cpus.push_back(run.CpuMs);
    }
    median.CpuMs = Median(cpus);
    return median;
}

// A window's error box would wait for a click forever offscreen: its text
// is printed and the run ends.
void EndOnErrorBox()
{
    auto *watch = new QTimer(qApp);
    QObject::connect(watch, &QTimer::timeout, [] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        for (const QLabel *label : box->findChildren<QLabel *>())
            std::fprintf(stderr, "%s\n", qPrintable(label->text()));
        std::fflush(stdout);
        std::_Exit(1);
    });
    watch->start(500);
}

void RunPaymentLists(int runs, TStallMeter &meter)
{
    const QDate today = QDate::currentDate();
    TPaymentRecords records;
    for (const TListPeriod period : {TListPeriod::Today, TListPeriod::Month}) {
        TPaymentFilter filter;
        filter.From = PeriodFirstDay(period, today);
        filter.To = PeriodLastDay(period, today);
        int floorRows = 0;
        const TFloor floor = Floor(runs, [&] { return ReadPeriodFloor(filter, records); }, floorRows);
        const TWindowRun run = MedianRun(runs, [&] { return RunPayments(period, meter); });
        PrintLine(period == TListPeriod::Today ? "payments, today: first rows" : "payments, month: first rows", run,
                  floor, floorRows, "< 300 ms, stall < 100 ms");
    }

    int floorRows = 0;
    const double before = ResidentMiB();
    const TFloor allFloor = Floor(runs, [&] { return ReadAllFloor(records); }, floorRows);
    // Only what the last run's records hold: the runs before it gave theirs back.
    malloc_trim(0);
    const double recordsMiB = ResidentMiB() - before;
    records = TPaymentRecords();
    malloc_trim(0);
    const TWindowRun all = MedianRun(runs, [&] { return RunPayments(TListPeriod::All, meter); });
    PrintLine("payments, all: complete", all, allFloor, floorRows, "<= 1.3 x floor, stall < 100 ms");
    std::printf("%-30s %9s %10.0f %10.0f %8.2f %10s   %s\n", "payments, all: memory MiB", "", all.PeakMiB, recordsMiB,
                all.PeakMiB / recordsMiB, "", "<= 1.3 x the compact records");
    std::printf("%-30s %9d %10.1f %10s %8s %10s %10s %8s %10.1f   %s\n", "payments, all: read again", all.Rows,
                all.RefreshMs, "", "", "", "", "", all.RefreshStallMs, "stall < 100 ms");
    std::printf("%-30s %9s %10.0f %10s %8s %10s   %s\n", "payments, all: left after close", "", all.AfterMiB, "", "",
                "", "within 10 % of before");
}

// The compact record of a vehicle's row: what the floor reads, the columns
// the list shows.
struct TAutoRecord {
    qint32 Id;
    QString Gosnomer;
    QString Model;
    QString Color;
    QString Owner;
    QString Place;
    double LastEntry;
};

// Every vehicle with the place of its open stay, by one statement.
int ReadVehicleFloor(std::vector<TAutoRecord> &records)
{
    TDbQuery query(DModule->Connection(),
                   "SELECT AUTO.ID, AUTO.GOSNOMER, AUTO.MODEL, AUTO.COLOR, AUTO.OWNER_FIO, AUTO.LAST_IN_TIME, "
                   "PLACES.NAME FROM AUTO LEFT JOIN AUTO_ACTION STAY ON STAY.ID = AUTO.OPEN_ACTION_ID "
                   "LEFT JOIN PLACES ON PLACES.ID = STAY.ID_PLACE WHERE AUTO.IS_DELETED = 0");
    query.Open();
    records.clear();
    while (query.Next())
        records.push_back({query.AsInt("ID"), query.AsString("GOSNOMER"), query.AsString("MODEL"),
                           query.AsString("COLOR"), query.AsString("OWNER_FIO"), query.AsString("NAME"),
                           query.AsDateTime("LAST_IN_TIME")});
    return int(records.size());
}

void RunVehicleList(int runs, TStallMeter &meter)
{
    std::vector<TAutoRecord> vehicles;
    int floorRows = 0;
    const TFloor floor = Floor(runs, [&] { return ReadVehicleFloor(vehicles); }, floorRows);
    const TWindowRun autos = MedianRun(runs, [&] { return RunVehicles(meter); });
    PrintLine("vehicles list: complete", autos, floor, floorRows, "<= 1.3 x floor, stall < 100 ms");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TBenchArgs args = ReadBenchArgs(app.arguments(), 3);
    TDModule module;
    if (!OpenBenchModule(module, args.Database))
        return 1;
    // A car park generated by an older version gets the columns the windows read.
    module.UpgradeAutoColumns();
    module.UpgradeSchemaObjects();
    module.UpgradeNumberKeys();
    CurrentUser.Id = 1;
    EndOnErrorBox();
    TStallMeter meter;
    std::printf("%s, median of %d runs (stall: the longest of all runs)\n", qPrintable(args.Database), args.Runs);
    std::printf("%-30s %9s %10s %10s %8s %10s %10s %8s %10s   %s\n", "work", "rows", "ms", "floor ms", "x floor",
                "cpu ms", "floor cpu", "x cpu", "stall ms",
                "goal");

    const QString lists = BenchArgValue(app.arguments(), "--lists", "all");
    if (lists != "vehicles")
        RunPaymentLists(args.Runs, meter);
    if (lists != "payments")
        RunVehicleList(args.Runs, meter);
    DModule = nullptr;
    return 0;
}
