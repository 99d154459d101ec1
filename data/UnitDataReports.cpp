// The stays the entries and presence reports list, read for a worker into
// compact rows: each stay's paid amount comes from its own row, and the
// vehicles' numbers and the places' names are read once and shared.
#include "data/UnitData.h"
#include "data/UnitDataSql.h"
#include "data/VehicleTexts.h"

#include <algorithm>
#include <array>
#include <future>
#include <limits>
#include <memory>

namespace {

const char *const StayRowColumns = "STAY.ID, STAY.ID_AUTO, STAY.ID_PLACE, STAY.IN_TIME, STAY.OUT_TIME, "
                                   "STAY.MINUTES_PAIED, STAY.PAID_KOPECKS, STAY.CREATED_TIME";

TStayRow ReadStayRow(const TDbQuery &query)
{
    TStayRow row;
    row.Id = query.AsInt("ID");
    row.AutoId = query.AsInt("ID_AUTO");
    row.PlaceId = query.AsInt("ID_PLACE");
    row.InTime = query.AsDateTime("IN_TIME");
    row.OutTime = query.AsDateTime("OUT_TIME");
    row.MinutesPaied = query.AsInt("MINUTES_PAIED");
    row.PaidKopecks = query.AsInt64("PAID_KOPECKS");
    return row;
}

// Puts the rows in the order of their keys (positions sorted beside them).
template <typename TKey>
TStayRowList InKeyOrder(TStayRowList &rows, const std::vector<std::pair<TKey, size_t>> &keys)
{
    TStayRowList ordered;
    ordered.reserve(rows.size());
    for (const auto &key : keys)
        ordered.push_back(std::move(rows[key.second]));
    return ordered;
}

// The newest entry first: by creation, then by number, as the stays lists.
TStayRowList NewestFirst(TStayRowList &rows, std::vector<std::pair<std::pair<TDateTime, int>, size_t>> &keys)
{
    std::sort(keys.begin(), keys.end(), std::greater<>());
    return InKeyOrder(rows, keys);
}

// Opens a further connection to the reader's database.
using TOpenConnection = std::function<void(TDbConnection &)>;

// The vehicles' numbers and the places' names, by id; the numbers in two
// halves by id (below Middle, and from it on).
struct TStayTexts {
    qint64 Middle = 0;
    std::array<QHash<int, QString>, 2> Gosnomers;
    QHash<int, QString> PlaceNames;

    // Null when there is no such vehicle.
    const QString *Gosnomer(int autoId) const
    {
        const QHash<int, QString> &half = Gosnomers[autoId < Middle ? 0 : 1];
        const auto found = half.constFind(autoId);
        return found == half.cend() ? nullptr : &*found;
    }
};

// The numbers of the vehicles whose id is `comparison` `middle`.
QHash<int, QString> ReadGosnomers(TDbConnection &connection, TDbTransaction &snapshot, const char *comparison,
                                  qint64 middle)
{
    return ReadById<QString>(connection, snapshot,
                             QString("SELECT ID, GOSNOMER FROM AUTO WHERE ID %1 %2").arg(comparison).arg(middle),
                             [](const TDbQuery &q) { return q.AsString("GOSNOMER"); });
}

// A vehicle's number costs more to read than a month's stay: the two halves
// of the vehicles are read on two connections at once, each from a snapshot
// that begins once the caller's stays' have.
TStayTexts ReadStayTexts(const TOpenConnection &open, qint64 middle)
{
    auto upper = std::async(std::launch::async, [&open, middle] {
        TDbConnection connection;
        open(connection);
        TDbTransaction snapshot(connection, true);
        return ReadGosnomers(connection, snapshot, ">=", middle);
    });
    TDbConnection connection;
    open(connection);
    TDbTransaction snapshot(connection, true);
    TStayTexts texts;
    texts.Middle = middle;
    texts.Gosnomers[0] = ReadGosnomers(connection, snapshot, "<", middle);
    texts.PlaceNames = ReadById<QString>(connection, snapshot, "SELECT ID, NAME FROM PLACES",
                                         [](const TDbQuery &q) { return q.AsString("NAME"); });
    texts.Gosnomers[1] = upper.get();
    return texts;
}

// A read's stays before their texts, each with its order key (newest first:
// by creation, then by number, as the stays lists).
struct TReadStays {
    TStayRowList Rows;
    std::vector<std::pair<std::pair<TDateTime, int>, size_t>> Keys;
};

// The filter's stays on a place, on the given snapshot.
TReadStays ReadStays(TDbConnection &connection, TDbTransaction &snapshot, const TFilterStatement &statement,
                     TReadControl &control)
{
    // "+ 0": the place index would only add every stay to the read.
    TDbQuery query(connection,
                   QString("SELECT %1 FROM AUTO_ACTION STAY\n"
                           "WHERE STAY.ACTION_TYPE = 1 AND STAY.ID_PLACE + 0 > 0%2")
                       .arg(StayRowColumns, statement.Where),
                   &snapshot);
    statement.BindTo(query);
    query.Open();
    TReadStays read;
    while (query.Next()) {
        control.CountRow();
        read.Rows.push_back(ReadStayRow(query));
        read.Keys.push_back({{query.AsDateTime("CREATED_TIME"), read.Rows.back().Id}, read.Rows.size() - 1});
    }
    std::sort(read.Keys.begin(), read.Keys.end(), std::greater<>());
    return read;
}

// The statement for the stays numbered below `middle` or from it on.
TFilterStatement Half(const TFilterStatement &statement, bool newer, qint64 middle)
{
    TFilterStatement half = statement;
    half.Add(newer ? QStringLiteral("STAY.ID >= :middle_") : QStringLiteral("STAY.ID < :middle_"),
             QStringLiteral("middle_"), middle);
    return half;
}

// The newest of two halves' rows first, each row given its texts; a row
// whose vehicle or place row is gone is left out.
TStayRowList JoinedNewestFirst(std::array<TReadStays, 2> &halves, const TStayTexts &texts)
{
    TStayRowList joined;
    joined.reserve(halves[0].Rows.size() + halves[1].Rows.size());
    std::array<size_t, 2> next{0, 0};
    for (;;) {
        const bool lowerLeft = next[0] < halves[0].Keys.size();
        const bool upperLeft = next[1] < halves[1].Keys.size();
        if (!lowerLeft && !upperLeft)
            break;
        const int half = !upperLeft || (lowerLeft && halves[0].Keys[next[0]] > halves[1].Keys[next[1]]) ? 0 : 1;
        const size_t at = halves[half].Keys[next[half]++].second;
        TStayRow &row = halves[half].Rows[at];
        const QString *gosnomer = texts.Gosnomer(row.AutoId);
        const auto placeName = texts.PlaceNames.constFind(row.PlaceId);
        if (!gosnomer || placeName == texts.PlaceNames.cend())
            continue;
        row.Gosnomer = *gosnomer;
        row.PlaceName = *placeName;
        joined.push_back(std::move(row));
    }
    return joined;
}

// The next number a new row of the generator's table would take, less one:
// how many rows that table has had, known without reading it.
qint64 IssuedNumbers(TDbConnection &connection, const char *generator)
{
    TDbQuery query(connection, QString("SELECT GEN_ID(%1, 0) AS ISSUED FROM RDB$DATABASE").arg(generator));
    query.Open();
    return query.Next() ? query.AsInt64("ISSUED") : 0;
}

// The places' names, and the numbers of the stays' vehicles from the desk's
// memory, which the stays' snapshots were brought up to.
TStayTexts DeskStayTexts(TVehicleTexts &vehicles, TDbConnection &connection, TDbTransaction &snapshot,
                         const std::array<TReadStays, 2> &halves)
{
    TStayTexts texts;
    texts.Middle = std::numeric_limits<qint64>::max();
    texts.PlaceNames = ReadById<QString>(connection, snapshot, "SELECT ID, NAME FROM PLACES",
                                         [](const TDbQuery &q) { return q.AsString("NAME"); });
    for (const TReadStays &half : halves)
        for (const TStayRow &row : half.Rows)
            if (!texts.Gosnomers[0].contains(row.AutoId))
                if (const auto vehicle = vehicles.Of(row.AutoId))
                    texts.Gosnomers[0].insert(row.AutoId, vehicle->Gosnomer);
    return texts;
}

// Every stay of the filter's days, the texts joined in memory: from the
// desk's vehicles when it keeps them, else from tables read once on
// connections of their own meanwhile. Stays without a first day (all data,
// or up to a day) are read in two halves by number, each on its own
// connection, through the key's index: each half scans only its own stays,
// where a period's stays come through the entry index in one read. A stay
// without a place, or whose vehicle or place row is gone, is not listed, as
// a join would leave it out.
TStayRowList EntriesJoinedInMemory(TDbConnection &connection, const TFilterStatement &statement, bool inHalves,
                                   TReadControl &control, const TOpenConnection &open, TVehicleTexts *vehicles)
{
    // Every snapshot of the stays begins before the texts' one, which so
    // holds every vehicle and place those stays name (neither is ever
    // removed); the desk's texts are brought up to each stays' snapshot as
    // it begins. Each half has a snapshot of its own: a stay is in one half
    // only, as it was when its half's snapshot began.
    const auto begin = [vehicles](TDbConnection &on) {
        return vehicles ? vehicles->Snapshot(on) : std::make_unique<TDbTransaction>(on, true);
    };
    const qint64 middle = inHalves ? IssuedNumbers(connection, "GEN_AUTO_ACTION_ID") / 2 + 1 : 0;
    TDbConnection olderConnection;
    std::unique_ptr<TDbTransaction> olderSnapshot;
    if (inHalves) {
        open(olderConnection);
        olderSnapshot = begin(olderConnection);
    }
    const auto snapshot = begin(connection);
    std::future<TStayTexts> texts;
    if (!vehicles)
        texts = std::async(std::launch::async, [&open, vehiclesMiddle = IssuedNumbers(connection, "GEN_AUTO_ID") / 2 + 1] {
            return ReadStayTexts(open, vehiclesMiddle);
        });
    std::future<TReadStays> older;
    if (inHalves)
        older = std::async(std::launch::async,
                           [&olderConnection, &olderSnapshot, half = Half(statement, false, middle), &control] {
                               return ReadStays(olderConnection, *olderSnapshot, half, control);
                           });
    std::array<TReadStays, 2> halves;
    halves[1] = ReadStays(connection, *snapshot, inHalves ? Half(statement, true, middle) : statement, control);
    if (inHalves)
        halves[0] = older.get();
    return JoinedNewestFirst(halves, vehicles ? DeskStayTexts(*vehicles, connection, *snapshot, halves) : texts.get());
}

// Stays that are few beside the vehicles (those of a few weeks, or of the
// vehicles whose number contains the typed part): their vehicle and place
// looked up by key in the engine.
TStayRowList EntriesJoinedInEngine(TDbConnection &connection, const TFilterStatement &statement, TReadControl &control)
{
    TDbQuery query(connection,
                   QString("SELECT %1, AUTO.GOSNOMER, PLACES.NAME AS PLACE_NAME FROM AUTO_ACTION STAY\n"
                           "JOIN AUTO ON AUTO.ID = STAY.ID_AUTO\n"
                           "JOIN PLACES ON PLACES.ID = STAY.ID_PLACE\n"
                           "WHERE STAY.ACTION_TYPE = 1%2")
                       .arg(StayRowColumns, statement.Where));
    statement.BindTo(query);
    query.Open();
    TStayRowList rows;
    std::vector<std::pair<std::pair<TDateTime, int>, size_t>> keys;
    while (query.Next()) {
        control.CountRow();
        TStayRow row = ReadStayRow(query);
        row.Gosnomer = query.AsString("GOSNOMER");
        row.PlaceName = query.AsString("PLACE_NAME");
        keys.push_back({{query.AsDateTime("CREATED_TIME"), row.Id}, rows.size()});
        rows.push_back(std::move(row));
    }
    return NewestFirst(rows, keys);
}

// True when the filter's stays are at least a quarter as many as the
// vehicles ever numbered: counted through the entry index (or the table's
// order, for all data) only up to that bound, which keeps the count cheap.
bool ManyStays(TDbConnection &connection, const TFilterStatement &statement)
{
    const qint64 enough = IssuedNumbers(connection, "GEN_AUTO_ID") / EntriesVehiclesPerKeyJoin + 1;
    TDbQuery query(connection, QString("SELECT COUNT(*) AS STAYS FROM (SELECT FIRST :enough_ 1 AS ONE\n"
                                       "FROM AUTO_ACTION STAY WHERE STAY.ACTION_TYPE = 1%1)")
                                   .arg(statement.Where));
    statement.BindTo(query);
    query.Bind("enough_", enough);
    query.Open();
    return query.Next() && query.AsInt64("STAYS") >= enough;
}

TStayRowList ReadEntryRows(TDbConnection &connection, const TEntriesFilter &AFilter, TEntriesJoin join,
                           const std::shared_ptr<TVehicleTexts> &vehicles, TReadControl &control,
                           const TOpenConnection &open)
{
    TFilterStatement statement;
    // A stay that left by the last day also entered by it: the entry bounds
    // the index range at both ends, so an old month reads only its own stays.
    AddDayBounds(statement, QStringLiteral("STAY.IN_TIME"), AFilter.EnteredFrom, AFilter.LeftBy);
    if (AFilter.LeftBy.isValid())
        statement.Add(QStringLiteral("STAY.OUT_TIME < :dayAfter_"));
    // A part of the number is looked for in the vehicles' rows: in the engine.
    if (!PlateKey(AFilter.Plate).isEmpty())
        join = TEntriesJoin::InEngine;
    AddPlateContains(statement, AFilter.Plate);
    if (join == TEntriesJoin::ByCounts && vehicles)
        join = TEntriesJoin::FromDeskTexts;
    if (join == TEntriesJoin::FromDeskTexts && !vehicles)
        join = TEntriesJoin::ByCounts;
    if (join == TEntriesJoin::ByCounts)
        join = ManyStays(connection, statement) ? TEntriesJoin::InMemory : TEntriesJoin::InEngine;
    if (join == TEntriesJoin::InEngine)
        return EntriesJoinedInEngine(connection, statement, control);
    return EntriesJoinedInMemory(connection, statement, !AFilter.EnteredFrom.isValid(), control, open,
                                 join == TEntriesJoin::FromDeskTexts ? vehicles.get() : nullptr);
}

// The vehicles' order of the lists: number, model, colour, then the vehicle.
struct TVehicleOrder {
    QString Gosnomer;
    QString Model;
    QString Color;
    int AutoId = 0;

    bool operator<(const TVehicleOrder &other) const
    {
        int c = CompareAsColumn(Gosnomer, other.Gosnomer);
        if (c == 0)
            c = CompareAsColumn(Model, other.Model);
        if (c == 0)
            c = CompareAsColumn(Color, other.Color);
        return c != 0 ? c < 0 : AutoId < other.AutoId;
    }
};

// The stays on a place at the moment: still open, or left at or after it.
// Found through the state index from the stays; the vehicle and the place
// by key (outer joins keep the engine from starting at the vehicles). A
// deleted vehicle, or one whose row or place is gone, is not listed.
TStayRowList ReadPresentRows(TDbConnection &connection, const QDateTime &moment, TReadControl &control)
{
    TDbQuery query(connection,
                   QString("SELECT %1, AUTO.GOSNOMER, AUTO.MODEL, AUTO.COLOR, AUTO.IS_DELETED, "
                           "PLACES.NAME AS PLACE_NAME, PLACES.ID AS PLACE_ROW\n"
                           "FROM AUTO_ACTION STAY\n"
                           "LEFT JOIN AUTO ON AUTO.ID = STAY.ID_AUTO\n"
                           "LEFT JOIN PLACES ON PLACES.ID = STAY.ID_PLACE\n"
                           "WHERE STAY.ACTION_TYPE = 1 AND STAY.ID_PLACE + 0 > 0 AND STAY.IN_TIME + 0 <= :moment_ "
                           "AND (%2 OR (STAY.ACTION_TYPE2 = 2 AND STAY.OUT_TIME >= :moment_))")
                       .arg(StayRowColumns, StayIsOpen("STAY")));
    query.BindDateTime("moment_", DateTimeFromQt(moment)).Open();
    TStayRowList rows;
    std::vector<std::pair<TVehicleOrder, size_t>> keys;
    while (query.Next()) {
        control.CountRow();
        if (query.IsNull("PLACE_ROW") || query.IsNull("IS_DELETED") || query.AsInt("IS_DELETED") != 0)
            continue;
        TStayRow row = ReadStayRow(query);
        row.Gosnomer = query.AsString("GOSNOMER");
        row.PlaceName = query.AsString("PLACE_NAME");
        keys.push_back({{row.Gosnomer, query.AsString("MODEL"), query.AsString("COLOR"), query.AsInt("ID_AUTO")},
                        rows.size()});
        rows.push_back(std::move(row));
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    return InKeyOrder(rows, keys);
}

} // namespace

std::function<TStayRowList(TReadControl &)> TDModule::EntriesReader(const TEntriesFilter &AFilter,
                                                                   TEntriesJoin AJoin) const
{
    const TOpenConnection open = [database = DatabaseFileName, user = ConnectionUser(),
                                  password = ConnectionPassword()](TDbConnection &connection) {
        connection.Open(database, user, password);
    };
    return WorkerRead<TStayRowList>(
        DatabaseFileName, ConnectionUser(), ConnectionPassword(),
        [AFilter, AJoin, open, vehicles = FVehicleTexts](TDbConnection &connection, TReadControl &control) {
            return ReadEntryRows(connection, AFilter, AJoin, vehicles, control, open);
        });
}

std::function<TStayRowList(TReadControl &)> TDModule::PresentRowsReader(const QDateTime &AMoment) const
{
    return WorkerRead<TStayRowList>(DatabaseFileName, ConnectionUser(), ConnectionPassword(),
                                    [AMoment](TDbConnection &connection, TReadControl &control) {
                                        return ReadPresentRows(connection, AMoment, control);
                                    });
}
