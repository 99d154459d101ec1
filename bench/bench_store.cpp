// Times the store's lists and the check-in road on a generated car park
// (bench_generate), beside two anchors on the same data: the floor, the least
// work that yields the same rows through the same database layer (a plain
// scan of the base table; the texts of other tables joined from maps read
// once; a sort in memory where the list needs one), and for the vehicles and
// places lists the row-by-row algorithm, run once. The stays, payments and
// presence lists are compared with the statements they replaced, run once.
// The peak memory of the payments list and of its floor is measured in a
// fresh process each.
//
//   bench_store [--db PATH] [--runs N]
//   bench_store [--db PATH] --peak payments|payments-floor
//
// One line per operation: rows, median milliseconds, ratio to the floor and
// ratio to the row-by-row algorithm. Check-in and check-out leave their stays
// behind (the vehicles used leave again at once).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <tuple>
#include <vector>

#include "bench/common/BenchArgs.h"
#include "bench/common/PerRowLists.h"
#include "bench/common/PreviousLists.h"
#include "data/UnitData.h"

namespace {

struct TMeasure {
    int Rows = 0;
    double Ms = 0;
    double CpuMs = 0;
};

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Timings of one piece of work, which returns the rows it produced. The
// engine runs in this process, so its CPU time is the work's own cost even
// when other programs share the machine.
class TSamples {
public:
    void Add(const std::function<int()> &work)
    {
        QElapsedTimer timer;
        const double cpuStart = ProcessCpuMs();
        timer.start();
        FRows = work();
        FMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        FCpuMs.push_back(ProcessCpuMs() - cpuStart);
    }
    TMeasure Median()
    {
        std::sort(FMs.begin(), FMs.end());
        std::sort(FCpuMs.begin(), FCpuMs.end());
        return {FRows, FMs[FMs.size() / 2], FCpuMs[FCpuMs.size() / 2]};
    }

private:
    int FRows = 0;
    std::vector<double> FMs, FCpuMs;
};

TMeasure Median(int runs, const std::function<int()> &work)
{
    TSamples samples;
    for (int i = 0; i < runs; ++i)
        samples.Add(work);
    return samples.Median();
}

// The work and its floor by turns, so that a slower spell of a shared machine
// falls on both alike: medians of each, after one untimed turn that brings
// the pages both read into the engine's cache.
std::pair<TMeasure, TMeasure> PairedMedians(int runs, const std::function<int()> &work,
                                            const std::function<int()> &floor)
{
    work();
    floor();
    TSamples workSamples, floorSamples;
    for (int i = 0; i < runs; ++i) {
        workSamples.Add(work);
        floorSamples.Add(floor);
    }
    return {workSamples.Median(), floorSamples.Median()};
}

void PrintHeader()
{
    std::printf("%-28s %8s %10s %10s %10s %8s %8s %10s\n", "operation", "rows", "ms", "cpu ms", "floor ms",
                "x floor", "(cpu)", "x per-row");
}

void PrintLine(const char *name, const TMeasure &m, const TMeasure *floor, const TMeasure *perRow)
{
    std::printf("%-28s %8d %10.1f %10.1f", name, m.Rows, m.Ms, m.CpuMs);
    if (floor)
        std::printf(" %10.1f %8.2f %8.2f", floor->Ms, m.Ms / floor->Ms, m.CpuMs / floor->CpuMs);
    else
        std::printf(" %10s %8s %8s", "-", "-", "-");
    if (perRow)
        std::printf(" %10.4f  (per-row: %d rows, %.0f ms, cpu %.0f ms)", m.Ms / perRow->Ms, perRow->Rows, perRow->Ms,
                    perRow->CpuMs);
    std::printf("\n");
    std::fflush(stdout);
}

// A plain SELECT read into records through the same layer: the cost of the
// rows themselves.
template <typename Fill>
int ReadAll(const QString &sql, Fill fill)
{
    TDbQuery query(DModule->Connection(), sql);
    query.Open();
    int rows = 0;
    while (query.Next()) {
        fill(query);
        ++rows;
    }
    return rows;
}

// The vehicles as stored, then sorted in memory by number, model, colour.
int FloorAutos()
{
    TAutoList list;
    const int rows = ReadAll("SELECT ID, GOSNOMER, MODEL, COLOR, OWNER_PHONE, OWNER_FIO, OWNER_ADDRESS, "
                             "OWNER_DOCUMENT, COMMENTS FROM AUTO WHERE IS_DELETED = 0",
                             [&](const TDbQuery &q) {
                                 TAuto a;
                                 a.Id = q.AsInt("ID");
                                 a.Gosnomer = q.AsString("GOSNOMER");
                                 a.Model = q.AsString("MODEL");
                                 a.Color = q.AsString("COLOR");
                                 a.OwnerPhone = q.AsString("OWNER_PHONE");
                                 a.OwnerFIO = q.AsString("OWNER_FIO");
                                 a.OwnerAddress = q.AsString("OWNER_ADDRESS");
                                 a.OwnerDocument = q.AsString("OWNER_DOCUMENT");
                                 a.Comments = q.AsString("COMMENTS");
                                 list.append(a);
                             });
    std::sort(list.begin(), list.end(), [](const TAuto &x, const TAuto &y) {
        return std::tie(x.Gosnomer, x.Model, x.Color, x.Id) < std::tie(y.Gosnomer, y.Model, y.Color, y.Id);
    });
    return rows;
}

// Texts of a table by id, read once.
QHash<int, QString> TextsById(const QString &sql)
{
    QHash<int, QString> texts;
    ReadAll(sql, [&](const TDbQuery &q) { texts.insert(q.AsInt("ID"), q.AsString("TEXT")); });
    return texts;
}

int FloorPresent(const QString &moment)
{
    TAutoList list;
    return ReadAll(QString("SELECT ID_AUTO, ID_PLACE, IN_TIME, OUT_TIME, ID_PAYMENT, MINUTES_PAIED FROM AUTO_ACTION "
                           "WHERE ACTION_TYPE = 1 AND IN_TIME <= '%1' "
                           "AND (ACTION_TYPE2 < 2 OR ACTION_TYPE2 >= 3 OR (ACTION_TYPE2 = 2 AND OUT_TIME >= '%1'))")
                       .arg(moment),
                   [&](const TDbQuery &q) {
                       TAuto a;
                       a.Id = q.AsInt("ID_AUTO");
                       a.Place.Id = q.AsInt("ID_PLACE");
                       a.InTime = q.AsDateTime("IN_TIME");
                       a.OutTime = q.AsDateTime("OUT_TIME");
                       a.PaimentId = q.AsInt("ID_PAYMENT");
                       a.MinutesPaied = q.AsInt("MINUTES_PAIED");
                       list.append(a);
                   });
}

int FloorPlaces(bool activeOnly)
{
    TPlaceList list;
    return ReadAll(QString("SELECT ID, NAME, COMMENTS, IS_ACTIVE FROM PLACES "
                           "WHERE (IS_DELETED = 0 OR IS_DELETED IS NULL) %1 ORDER BY NAME, ID")
                       .arg(activeOnly ? "AND IS_ACTIVE > 0" : ""),
                   [&](const TDbQuery &q) {
                       TPlace p;
                       p.Id = q.AsInt("ID");
                       p.Name = q.AsString("NAME");
                       p.Comments = q.AsString("COMMENTS");
                       p.IsActive = q.AsInt("IS_ACTIVE") > 0;
                       list.append(p);
                   });
}

// One scan of the stays as stored, the vehicle's number and the place's name
// joined from maps read once; no sort.
int FloorVisits()
{
    const QHash<int, QString> gosnomers = TextsById("SELECT ID, GOSNOMER AS TEXT FROM AUTO");
    const QHash<int, QString> places = TextsById("SELECT ID, NAME AS TEXT FROM PLACES");
    TVisitList list;
    return ReadAll("SELECT ID, ID_AUTO, ID_PLACE, IN_TIME, OUT_TIME, ID_MANAGER, COMMENTS, CREATED_TIME, "
                   "ACTION_TYPE2, MINUTES_PAIED, SUMMA FROM AUTO_ACTION WHERE ACTION_TYPE = 1 AND ID_PLACE > 0",
                   [&](const TDbQuery &q) {
                       TVisit v;
                       v.Id = q.AsInt("ID");
                       v.AutoId = q.AsInt("ID_AUTO");
                       v.Gosnomer = gosnomers.value(v.AutoId);
                       v.PlaceName = places.value(q.AsInt("ID_PLACE"));
                       v.InTime = q.AsDateTime("IN_TIME");
                       v.OutTime = q.AsDateTime("OUT_TIME");
                       v.ManagerId = q.AsInt("ID_MANAGER");
                       v.Comments = q.AsString("COMMENTS");
                       v.CreatedTime = q.AsDateTime("CREATED_TIME");
                       v.OutStatus = q.AsInt("ACTION_TYPE2");
                       v.MinutesPaied = q.AsInt("MINUTES_PAIED");
                       v.Summa = q.AsDouble("SUMMA");
                       list.append(v);
                   });
}

// One scan of the payments as stored, the vehicle's and the tariff's texts
// joined from maps read once; no sort. The records stay held until the
// function returns, which the peak memory measures.
int FloorPayments()
{
    struct TVehicleTexts {
        QString Gosnomer, Model, Color;
    };
    QHash<int, TVehicleTexts> vehicles;
    ReadAll("SELECT ID, GOSNOMER, MODEL, COLOR FROM AUTO", [&](const TDbQuery &q) {
        vehicles.insert(q.AsInt("ID"), {q.AsString("GOSNOMER"), q.AsString("MODEL"), q.AsString("COLOR")});
    });
    const QHash<int, QString> tarifs = TextsById("SELECT ID, NAME AS TEXT FROM TARIFS");
    TPaymentList list;
    return ReadAll("SELECT ID, ID_AUTO, SUMMA, ID_TARIF, PERIOD, PERIOD_TYPE, PRICE, VOLUME, CREATED_TIME, CREATED_BY, "
                   "COMMENTS, MINUTES_START, MINUTES FROM PAYMENTS",
                   [&](const TDbQuery &q) {
                       TPayment p;
                       p.Id = q.AsInt("ID");
                       p.AutoId = q.AsInt("ID_AUTO");
                       const TVehicleTexts vehicle = vehicles.value(p.AutoId);
                       p.Gosnomer = vehicle.Gosnomer;
                       p.Model = vehicle.Model;
                       p.Color = vehicle.Color;
                       p.Summa = q.AsDouble("SUMMA");
                       p.Tarif.Id = q.AsInt("ID_TARIF");
                       p.Tarif.Name = tarifs.value(p.Tarif.Id);
                       p.Tarif.Period = q.AsInt("PERIOD");
                       p.Tarif.PeriodType = q.AsInt("PERIOD_TYPE");
                       p.Tarif.Price = q.AsDouble("PRICE");
                       p.Count = q.AsInt("VOLUME");
                       p.PayTime = q.AsDateTime("CREATED_TIME");
                       p.ManagerId = q.AsInt("CREATED_BY");
                       p.Comments = q.AsString("COMMENTS");
                       p.MinutesStart = q.AsInt("MINUTES_START");
                       p.Minutes = q.AsInt("MINUTES");
                       list.append(p);
                   });
}

// The process's peak resident memory in MiB (VmHWM).
double PeakMemoryMiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Runs this program again to measure one peak in a process of its own.
double PeakInOwnProcess(const QString &database, const QString &what)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--db", database, "--peak", what});
    child.waitForFinished(-1);
    return child.readAllStandardOutput().trimmed().toDouble();
}

void Compare(const char *what, const char *reference, bool same, const QString &difference)
{
    std::printf("  %s: %s\n", what,
                qPrintable(same ? QString("same rows as the %1").arg(reference) : "DIFFERENT: " + difference));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const TBenchArgs args = ReadBenchArgs(app.arguments(), 5);
    const QString database = args.Database;
    const int runs = args.Runs;
    const QString peak = BenchArgValue(app.arguments(), "--peak", QString());
    // First, while this process does not hold the database: the embedded
    // engine lets one process open the file at a time.
    if (peak.isEmpty()) {
        const double listPeak = PeakInOwnProcess(database, "payments");
        const double floorPeak = PeakInOwnProcess(database, "payments-floor");
        std::printf("GetPaymentList peak memory %.1f MiB, floor %.1f MiB, x floor %.2f\n", listPeak, floorPeak,
                    floorPeak > 0 ? listPeak / floorPeak : 0.0);
        std::fflush(stdout);
    }
    TDModule module;
    if (!OpenBenchModule(module, database))
        return 1;
    // The columns, triggers and indexes the desk's start-up adds to an older database.
    module.UpgradeAutoColumns();
    module.UpgradeSchemaObjects();
    if (peak == "payments") {
        const int rows = int(module.GetPaymentList(QString()).size());
        std::printf("%.1f\n", rows > 0 ? PeakMemoryMiB() : 0.0);
        return 0;
    }
    if (peak == "payments-floor") {
        const int rows = FloorPayments();
        std::printf("%.1f\n", rows > 0 ? PeakMemoryMiB() : 0.0);
        return 0;
    }
    std::printf("%s, median of %d runs\n", qPrintable(database), runs);
    std::fflush(stdout);
    PrintHeader();

    const QString moment = FormatDateTime("YYYY-MM-DD HH:NN:00", Now());
    {
        TAutoList list;
        const auto [m, floor] = PairedMedians(
            runs, [&] { return int((list = module.GetAutoList(QString())).size()); },
            FloorAutos);
        TAutoList perRowList;
        const TMeasure perRow = Median(1, [&] {
            return int((perRowList = PerRowAutoList(module.Connection(), QString())).size());
        });
        PrintLine("GetAutoList", m, &floor, &perRow);
        QString difference;
        Compare("GetAutoList", "per-row algorithm", SameAutos(list, perRowList, difference), difference);
        const QString filter = " AND (GOSNOMER LIKE 'А1%' OR COMMENTS LIKE 'пост%')";
        const TMeasure filtered = Median(runs, [&] { return int(module.GetAutoList(filter).size()); });
        PrintLine("GetAutoList (filtered)", filtered, nullptr, nullptr);
    }
    {
        const auto [m, floor] = PairedMedians(
            runs, [&] { return int(module.GetAutoPresentList(moment, QString()).size()); },
            [&] { return FloorPresent(moment); });
        PrintLine("GetAutoPresentList (now)", m, &floor, nullptr);
        TAutoList previous;
        const TMeasure before = Median(1, [&] {
            return int((previous = PreviousPresentList(module.Connection(), moment)).size());
        });
        PrintLine("  previous statement (> 2)", before, &floor, nullptr);
        TAutoList list = module.GetAutoPresentList(moment, QString());
        for (TAuto &a : list)
            a.Place = TPlace{a.Place.Id, {}, {}, false, false, {}};
        QString difference;
        Compare("GetAutoPresentList", "previous statement", SamePresentRows(list, previous, difference), difference);
    }
    {
        TPlaceList list;
        const auto [m, floor] = PairedMedians(
            runs, [&] { return int((list = module.GetPlaceList(false)).size()); },
            [] { return FloorPlaces(false); });
        TPlaceList perRowList;
        const TMeasure perRow = Median(1, [&] {
            return int((perRowList = PerRowPlaceList(module.Connection(), false)).size());
        });
        PrintLine("GetPlaceList", m, &floor, &perRow);
        QString difference;
        Compare("GetPlaceList", "per-row algorithm", SamePlaces(list, perRowList, difference), difference);
    }
    {
        const auto [m, floor] = PairedMedians(
            runs, [&] { return int(module.GetPlaceFreeList().size()); },
            [] { return FloorPlaces(true); });
        PrintLine("GetPlaceFreeList", m, &floor, nullptr);
    }
    {
        const auto [m, floor] = PairedMedians(
            runs, [&] { return int(module.GetAllAutoVisitList(QString()).size()); },
            FloorVisits);
        PrintLine("GetAllAutoVisitList", m, &floor, nullptr);
        QString difference;
        const bool same = SameVisitRows(module.GetAllAutoVisitList(QString()),
                                        PreviousVisitList(module.Connection()), difference);
        Compare("GetAllAutoVisitList", "previous statement", same, difference);
    }
    {
        const auto [m, floor] = PairedMedians(
            runs, [&] { return int(module.GetPaymentList(QString()).size()); },
            FloorPayments);
        PrintLine("GetPaymentList", m, &floor, nullptr);
        QString difference;
        const bool same = SamePaymentRows(module.GetPaymentList(QString()),
                                          PreviousPaymentList(module.Connection()), difference);
        Compare("GetPaymentList", "previous statement", same, difference);
    }

    // A present vehicle with its history, then check-ins of absent vehicles
    // onto free places and their check-outs.
    const TAutoList present = module.GetAutoPresentList(moment, QString());
    const int presentId = present.isEmpty() ? 1 : present.first().Id;
    const TMeasure byId = Median(runs * 4, [&] {
        const TAuto a = module.GetAutoById(presentId);
        return 1 + int(a.Visits.size() + a.Payments.size());
    });
    PrintLine("GetAutoById", byId, nullptr, nullptr);

    // Money is taken only in an open shift: the bench takes it as the first
    // user of the login list.
    CurrentUser = module.GetUserLoginList().value(0);
    module.OpenShift(CurrentUser.Id);
    TTarif hour = module.GetTarifList(true).value(0);
    const TPlaceList free = module.GetPlaceFreeList();
    QList<TAuto> checkedIn;
    int next = 0;
    const TMeasure checkIn = Median(std::min<int>(runs * 4, int(free.size())), [&] {
        TAuto a;
        a.Id = 7 + next * 13;
        TPlace place = free[next++];
        TPayment payment;
        payment.AutoId = a.Id;
        payment.Summa = hour.Price;
        payment.Tarif = hour;
        payment.Count = 1;
        payment.MinutesStart = payment.Minutes = 60;
        payment.Id = module.AddPayment(&payment);
        const bool ok = payment.Id > 0 && module.StartVisit(&a, &place, &payment, payment.Minutes);
        if (ok)
            checkedIn.append(a);
        return ok ? 1 : 0;
    });
    PrintLine("check-in (AddPayment+Start)", checkIn, nullptr, nullptr);
    int out = 0;
    const TMeasure checkOut = Median(int(checkedIn.size()), [&] {
        return module.StopVisit(&checkedIn[out++], QString()) ? 1 : 0;
    });
    PrintLine("check-out (StopVisit)", checkOut, nullptr, nullptr);
    return 0;
}
