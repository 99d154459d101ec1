// The dashboard's figures: each one statement over its table, the counting by
// day and by hour done on the rows read, never a statement per day or hour.
#include <algorithm>
#include <cmath>
#include <vector>

#include <QSet>

#include "data/UnitData.h"
#include "data/UnitDataSql.h"

namespace {

constexpr int DaysOfRevenue = 30;
constexpr int HoursOfPresence = 7 * 24;
constexpr int LongestStaysShown = 10;
constexpr double HoursPerDay = 24;

// Today up to now, and the same stretch of the same weekday a week ago.
struct TDaySpans {
    TDateTime Today, Now, WeekAgo, WeekAgoNow;
    explicit TDaySpans(TDateTime now) : Today(std::floor(now)), Now(now), WeekAgo(Today - 7), WeekAgoNow(now - 7) {}
    bool IsToday(TDateTime moment) const { return moment >= Today && moment <= Now; }
    bool IsWeekAgo(TDateTime moment) const { return moment >= WeekAgo && moment < WeekAgoNow; }
};

// Revenue by day over the 30 days, today's and a week ago's, from one read of
// the payments of those days.
void ReadRevenue(TDbConnection &connection, TDateTime now, TDashboardFigures &figures)
{
    const TDaySpans span(now);
    const TDateTime first = span.Today - (DaysOfRevenue - 1);
    figures.RevenueByDay = QList<double>(DaysOfRevenue, 0.0);
    TDbQuery query(connection,
                   "SELECT CREATED_TIME, SUMMA FROM PAYMENTS WHERE CREATED_TIME >= :first_ AND CREATED_TIME <= :now_");
    query.BindDateTime("first_", first).BindDateTime("now_", now).Open();
    while (query.Next()) {
        const TDateTime moment = query.AsDateTime("CREATED_TIME");
        const double summa = query.AsDouble("SUMMA");
        const int day = int(std::floor(moment) - first);
        if (day >= 0 && day < DaysOfRevenue)
            figures.RevenueByDay[day] += summa;
        if (span.IsToday(moment))
            figures.RevenueToday += summa;
        else if (span.IsWeekAgo(moment))
            figures.RevenueWeekAgo += summa;
    }
}

// Vehicles present at each hour mark, and the entries of today and of a week
// ago, from one read of the stays of the last eight days and the open ones. A
// stay counts at a mark from its entry (inclusive) to its exit (exclusive);
// an open stay to now.
void ReadStays(TDbConnection &connection, TDateTime now, TDashboardFigures &figures)
{
    const TDaySpans span(now);
    figures.LastHour = std::floor(now * HoursPerDay) / HoursPerDay;
    const TDateTime firstHour = figures.LastHour - (HoursOfPresence - 1) / HoursPerDay;
    const TDateTime from = std::min(firstHour, span.WeekAgo);
    // "+ 0" keeps the engine off the entry index: nearly every stay began
    // before now, while the state index finds the few that matter.
    TDbQuery query(connection,
                   QString("SELECT A.IN_TIME, A.OUT_TIME, A.ACTION_TYPE2 FROM AUTO_ACTION A\n"
                           "WHERE A.ACTION_TYPE = 1 AND A.IN_TIME + 0 <= :now_\n"
                           "AND ((A.ACTION_TYPE2 = 2 AND A.OUT_TIME >= :from_) OR %1)")
                       .arg(StayIsOpen("A")));
    query.BindDateTime("now_", now).BindDateTime("from_", from).Open();
    // +1 at the first mark at or after the entry, -1 at the first mark at or
    // after the exit; a running sum over the marks gives the counts.
    std::vector<int> change(HoursOfPresence + 1, 0);
    const auto firstMarkFrom = [&](TDateTime moment) {
        const double marks = std::ceil((moment - firstHour) * HoursPerDay - 1e-7);
        return size_t(std::clamp(marks, 0.0, double(HoursOfPresence)));
    };
    while (query.Next()) {
        const TDateTime in = query.AsDateTime("IN_TIME");
        figures.EntriesToday += span.IsToday(in) ? 1 : 0;
        figures.EntriesWeekAgo += span.IsWeekAgo(in) ? 1 : 0;
        if (in > figures.LastHour)
            continue;
        const size_t entry = firstMarkFrom(in);
        const bool closed = query.AsInt("ACTION_TYPE2") == 2 && !query.IsNull("OUT_TIME");
        const size_t exit = closed ? firstMarkFrom(query.AsDateTime("OUT_TIME")) : size_t(HoursOfPresence);
        if (exit <= entry)
            continue;
        change[entry] += 1;
        change[exit] -= 1;
    }
    int present = 0;
    for (int hour = 0; hour < HoursOfPresence; ++hour) {
        present += change[size_t(hour)];
        figures.PresentByHour.append(present);
    }
}

struct TOpenStays {
    TVisitList Stays;       // the oldest first
    int BusyPlaces = 0;     // active places with an open stay
};

// The open stays are few (at most one a place): read through the state
// index and sorted here, never by walking the index of every entry. Reading
// them from the places' side would visit each place's history.
TOpenStays ReadOpenStays(TDbConnection &connection)
{
    TDbQuery query(connection,
                   QString("SELECT A.ID, A.ID_AUTO, A.IN_TIME, A.MINUTES_PAIED, A.ID_PLACE, AUTO.GOSNOMER, "
                           "PLACES.NAME AS PLACE_NAME, IIF(%2 AND PLACES.IS_ACTIVE > 0, 1, 0) AS PLACE_COUNTS\n"
                           "FROM AUTO_ACTION A\n"
                           "JOIN AUTO ON AUTO.ID = A.ID_AUTO\n"
                           "LEFT JOIN PLACES ON PLACES.ID = A.ID_PLACE\n"
                           "WHERE A.ACTION_TYPE = 1 AND %1")
                       .arg(StayIsOpen("A"), PlaceIsListed));
    query.Open();
    TOpenStays open;
    QSet<int> busy;
    while (query.Next()) {
        TVisit stay;
        stay.Id = query.AsInt("ID");
        stay.AutoId = query.AsInt("ID_AUTO");
        stay.InTime = query.IsNull("IN_TIME") ? 0 : query.AsDateTime("IN_TIME");
        stay.MinutesPaied = query.AsInt("MINUTES_PAIED");
        stay.PlaceId = query.AsInt("ID_PLACE");
        stay.Gosnomer = query.AsString("GOSNOMER");
        stay.PlaceName = query.AsString("PLACE_NAME");
        if (query.AsInt("PLACE_COUNTS") == 1)
            busy.insert(stay.PlaceId);
        open.Stays.append(stay);
    }
    SortByMoment(open.Stays, [](const TVisit &v) { return v.InTime; }, false);
    open.BusyPlaces = int(busy.size());
    return open;
}

int ReadActivePlaceCount(TDbConnection &connection)
{
    TDbQuery query(connection,
                   QString("SELECT COUNT(*) AS N FROM PLACES WHERE %1 AND PLACES.IS_ACTIVE > 0").arg(PlaceIsListed));
    query.Open();
    return query.Next() ? query.AsInt("N") : 0;
}

} // namespace

TDashboardFigures TDModule::GetDashboardFigures(TDateTime ANow)
{
    TDashboardFigures figures;
    const TOpenStays open = ReadOpenStays(FConnection);
    figures.PlacesBusy = open.BusyPlaces;
    figures.PlacesFree = std::max(0, ReadActivePlaceCount(FConnection) - open.BusyPlaces);
    figures.LongestStays = open.Stays.mid(0, LongestStaysShown);
    ReadRevenue(FConnection, ANow, figures);
    ReadStays(FConnection, ANow, figures);
    return figures;
}
