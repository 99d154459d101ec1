// The dashboard's figures: each one statement over its table, the counting by
// day and by hour done on the rows read, never a statement per day or hour.
#include <algorithm>
#include <cmath>
#include <vector>

#include "data/UnitData.h"
#include "data/UnitDataSql.h"

namespace {

constexpr int DaysOfRevenue = 30;
constexpr int HoursOfPresence = 7 * 24;
constexpr int LongestStaysShown = 10;
constexpr double HoursPerDay = 24;

struct TTodayAndWeekAgo {
    TDateTime Today, Now, WeekAgo, WeekAgoNow;
};

TTodayAndWeekAgo TodayAndWeekAgo(TDateTime now)
{
    const TDateTime today = std::floor(now);
    return {today, now, today - 7, now - 7};
}

// Sums `value` over the rows of `table` whose `moment` falls in today up to
// now, and in the same stretch of the day a week ago.
void ReadTodayAndWeekAgo(TDbConnection &connection, const QString &table, const QString &moment,
                         const QString &value, TDateTime now, double &today, double &weekAgo)
{
    const TTodayAndWeekAgo span = TodayAndWeekAgo(now);
    TDbQuery query(connection,
                   QString("SELECT COALESCE(SUM(IIF(%2 >= :today_, %3, 0)), 0) AS TODAY_VALUE, "
                           "COALESCE(SUM(IIF(%2 < :weekAgoNow_, %3, 0)), 0) AS WEEK_AGO_VALUE\n"
                           "FROM %1\n"
                           "WHERE (%2 >= :today_ AND %2 <= :now_) OR (%2 >= :weekAgo_ AND %2 < :weekAgoNow_)")
                       .arg(table, moment, value));
    query.BindDateTime("today_", span.Today)
        .BindDateTime("now_", span.Now)
        .BindDateTime("weekAgo_", span.WeekAgo)
        .BindDateTime("weekAgoNow_", span.WeekAgoNow)
        .Open();
    if (query.Next()) {
        today = query.AsDouble("TODAY_VALUE");
        weekAgo = query.AsDouble("WEEK_AGO_VALUE");
    }
}

QList<double> ReadRevenueByDay(TDbConnection &connection, TDateTime now)
{
    const TDateTime today = std::floor(now);
    const TDateTime first = today - (DaysOfRevenue - 1);
    QList<double> days(DaysOfRevenue, 0.0);
    TDbQuery query(connection,
                   "SELECT CAST(CREATED_TIME AS DATE) AS PAY_DAY, SUM(SUMMA) AS TOTAL FROM PAYMENTS\n"
                   "WHERE CREATED_TIME >= :first_ AND CREATED_TIME <= :now_\n"
                   "GROUP BY 1");
    query.BindDateTime("first_", first).BindDateTime("now_", now).Open();
    while (query.Next()) {
        const int index = int(std::lround(query.AsDateTime("PAY_DAY") - first));
        if (index >= 0 && index < DaysOfRevenue)
            days[index] += query.AsDouble("TOTAL");
    }
    return days;
}

// Vehicles present at each hour mark: a stay counts from its entry (inclusive)
// to its exit (exclusive); an open stay to now.
QList<int> ReadPresentByHour(TDbConnection &connection, TDateTime lastHour)
{
    const TDateTime firstHour = lastHour - (HoursOfPresence - 1) / HoursPerDay;
    TDbQuery query(connection,
                   QString("SELECT A.IN_TIME, A.OUT_TIME, A.ACTION_TYPE2 FROM AUTO_ACTION A\n"
                           "WHERE A.ACTION_TYPE = 1 AND A.IN_TIME <= :lastHour_\n"
                           "AND ((A.ACTION_TYPE2 = 2 AND A.OUT_TIME > :firstHour_) OR %1)")
                       .arg(StayIsOpen("A")));
    query.BindDateTime("lastHour_", lastHour).BindDateTime("firstHour_", firstHour).Open();
    // +1 at the first mark at or after the entry, -1 at the first mark at or
    // after the exit; a running sum over the marks gives the counts.
    std::vector<int> change(HoursOfPresence + 1, 0);
    const auto firstMarkFrom = [&](TDateTime moment) {
        const double marks = std::ceil((moment - firstHour) * HoursPerDay - 1e-7);
        return size_t(std::clamp(marks, 0.0, double(HoursOfPresence)));
    };
    while (query.Next()) {
        const size_t entry = firstMarkFrom(query.AsDateTime("IN_TIME"));
        const bool closed = query.AsInt("ACTION_TYPE2") == 2 && !query.IsNull("OUT_TIME");
        const size_t exit = closed ? firstMarkFrom(query.AsDateTime("OUT_TIME")) : size_t(HoursOfPresence);
        if (exit <= entry)
            continue;
        change[entry] += 1;
        change[exit] -= 1;
    }
    QList<int> counts;
    int present = 0;
    for (int hour = 0; hour < HoursOfPresence; ++hour) {
        present += change[size_t(hour)];
        counts.append(present);
    }
    return counts;
}

TVisitList ReadLongestStays(TDbConnection &connection)
{
    TDbQuery query(connection,
                   QString("SELECT A.ID, A.ID_AUTO, A.IN_TIME, A.MINUTES_PAIED, A.ID_PLACE, AUTO.GOSNOMER, "
                           "PLACES.NAME AS PLACE_NAME FROM AUTO_ACTION A\n"
                           "JOIN AUTO ON AUTO.ID = A.ID_AUTO\n"
                           "LEFT JOIN PLACES ON PLACES.ID = A.ID_PLACE\n"
                           "WHERE A.ACTION_TYPE = 1 AND %1")
                       .arg(StayIsOpen("A")));
    query.Open();
    TVisitList stays;
    while (query.Next()) {
        TVisit stay;
        stay.Id = query.AsInt("ID");
        stay.AutoId = query.AsInt("ID_AUTO");
        stay.InTime = query.IsNull("IN_TIME") ? 0 : query.AsDateTime("IN_TIME");
        stay.MinutesPaied = query.AsInt("MINUTES_PAIED");
        stay.PlaceId = query.AsInt("ID_PLACE");
        stay.Gosnomer = query.AsString("GOSNOMER");
        stay.PlaceName = query.AsString("PLACE_NAME");
        stays.append(stay);
    }
    // The open stays are few (at most one a place): sorted here, not walked
    // through the engine's index of every entry.
    SortByMoment(stays, [](const TVisit &v) { return v.InTime; }, false);
    return stays.mid(0, LongestStaysShown);
}

} // namespace

TDashboardFigures TDModule::GetDashboardFigures(TDateTime ANow)
{
    TDashboardFigures figures;
    for (const TPlace &place : GetPlaceList(true))
        ++(place.IsBusy ? figures.PlacesBusy : figures.PlacesFree);
    ReadTodayAndWeekAgo(FConnection, "PAYMENTS", "CREATED_TIME", "SUMMA", ANow, figures.RevenueToday,
                        figures.RevenueWeekAgo);
    double entriesToday = 0, entriesWeekAgo = 0;
    ReadTodayAndWeekAgo(FConnection, "AUTO_ACTION", "IN_TIME", "IIF(ACTION_TYPE = 1, 1, 0)", ANow, entriesToday,
                        entriesWeekAgo);
    figures.EntriesToday = int(entriesToday);
    figures.EntriesWeekAgo = int(entriesWeekAgo);
    figures.RevenueByDay = ReadRevenueByDay(FConnection, ANow);
    figures.LastHour = std::floor(ANow * HoursPerDay) / HoursPerDay;
    figures.PresentByHour = ReadPresentByHour(FConnection, figures.LastHour);
    figures.LongestStays = ReadLongestStays(FConnection);
    return figures;
}
