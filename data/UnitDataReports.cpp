// The stays the entries and presence reports list, read for a worker into
// compact rows: each stay's paid amount comes from its own row, and the
// vehicles' numbers and the places' names are read once and shared.
#include "data/UnitData.h"
#include "data/UnitDataSql.h"

#include <algorithm>
#include <future>

namespace {

const char *const StayRowColumns = "STAY.ID, STAY.ID_AUTO, STAY.ID_PLACE, STAY.IN_TIME, STAY.OUT_TIME, "
                                   "STAY.MINUTES_PAIED, STAY.PAID_KOPECKS, STAY.CREATED_TIME";

TStayRow ReadStayRow(const TDbQuery &query)
{
    TStayRow row;
    row.Id = query.AsInt("ID");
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

// The vehicles' numbers and the places' names, by id.
struct TStayTexts {
    QHash<int, QString> Gosnomers;
    QHash<int, QString> PlaceNames;
};

TStayTexts ReadStayTexts(const TOpenConnection &open)
{
    TDbConnection connection;
    open(connection);
    TDbTransaction snapshot(connection, true);
    return {ReadById<QString>(connection, snapshot, "SELECT ID, GOSNOMER FROM AUTO",
                              [](const TDbQuery &q) { return q.AsString("GOSNOMER"); }),
            ReadById<QString>(connection, snapshot, "SELECT ID, NAME FROM PLACES",
                              [](const TDbQuery &q) { return q.AsString("NAME"); })};
}

// Every stay of the filter's days, one scan (through the entry index when
// there are days), the texts joined from tables read once. A stay without a
// place, or whose vehicle or place row is gone, is not listed, as a join
// would leave it out.
TStayRowList EntriesJoinedInMemory(TDbConnection &connection, const TFilterStatement &statement,
                                   TReadControl &control, const TOpenConnection &open)
{
    // The stays' snapshot is taken first; the texts, read meanwhile on a
    // connection of their own, come from a later one, which holds every
    // vehicle and place those stays name (neither is ever removed).
    TDbTransaction snapshot(connection, true);
    auto texts = std::async(std::launch::async, [&open] { return ReadStayTexts(open); });
    // "+ 0": the place index would only add every stay to the read.
    TDbQuery query(connection,
                   QString("SELECT %1 FROM AUTO_ACTION STAY\n"
                           "WHERE STAY.ACTION_TYPE = 1 AND STAY.ID_PLACE + 0 > 0%2")
                       .arg(StayRowColumns, statement.Where),
                   &snapshot);
    statement.BindTo(query);
    query.Open();
    TStayRowList read;
    std::vector<int> autoIds;
    std::vector<std::pair<std::pair<TDateTime, int>, size_t>> keys;
    while (query.Next()) {
        control.CountRow();
        TStayRow row = ReadStayRow(query);
        autoIds.push_back(query.AsInt("ID_AUTO"));
        read.push_back(std::move(row));
        keys.push_back({{query.AsDateTime("CREATED_TIME"), read.back().Id}, read.size() - 1});
    }
    const TStayTexts joined = texts.get();
    std::vector<std::pair<std::pair<TDateTime, int>, size_t>> listed;
    listed.reserve(keys.size());
    for (const auto &key : keys) {
        TStayRow &row = read[key.second];
        const auto gosnomer = joined.Gosnomers.constFind(autoIds[key.second]);
        const auto placeName = joined.PlaceNames.constFind(row.PlaceId);
        if (gosnomer == joined.Gosnomers.cend() || placeName == joined.PlaceNames.cend())
            continue;
        row.Gosnomer = *gosnomer;
        row.PlaceName = *placeName;
        listed.push_back(key);
    }
    return NewestFirst(read, listed);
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

// Up to this many days a period's stays are fewer than the car park's
// vehicles (a month of the benchmark car park: 40,000 stays of 100,000
// vehicles), and looking their texts up by key costs less than reading them all.
constexpr qint64 JoinByKeyDays = 62;

TStayRowList ReadEntryRows(TDbConnection &connection, const TEntriesFilter &AFilter, TReadControl &control,
                           const TOpenConnection &open)
{
    TFilterStatement statement;
    // A stay that left by the last day also entered by it: the entry bounds
    // the index range at both ends, so an old month reads only its own stays.
    AddDayBounds(statement, QStringLiteral("STAY.IN_TIME"), AFilter.EnteredFrom, AFilter.LeftBy);
    if (AFilter.LeftBy.isValid())
        statement.Add(QStringLiteral("STAY.OUT_TIME < :dayAfter_"));
    AddPlateContains(statement, AFilter.Plate);
    const QDate last = AFilter.LeftBy.isValid() ? AFilter.LeftBy : QDate::currentDate();
    const bool fewStays = !PlateKey(AFilter.Plate).isEmpty()
                          || (AFilter.EnteredFrom.isValid() && AFilter.EnteredFrom.daysTo(last) < JoinByKeyDays);
    return fewStays ? EntriesJoinedInEngine(connection, statement, control)
                    : EntriesJoinedInMemory(connection, statement, control, open);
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

std::function<TStayRowList(TReadControl &)> TDModule::EntriesReader(const TEntriesFilter &AFilter) const
{
    const TOpenConnection open = [database = DatabaseFileName, user = ConnectionUser(),
                                  password = ConnectionPassword()](TDbConnection &connection) {
        connection.Open(database, user, password);
    };
    return WorkerRead<TStayRowList>(DatabaseFileName, ConnectionUser(), ConnectionPassword(),
                                    [AFilter, open](TDbConnection &connection, TReadControl &control) {
                                        return ReadEntryRows(connection, AFilter, control, open);
                                    });
}

std::function<TStayRowList(TReadControl &)> TDModule::PresentRowsReader(const QDateTime &AMoment) const
{
    return WorkerRead<TStayRowList>(DatabaseFileName, ConnectionUser(), ConnectionPassword(),
                                    [AMoment](TDbConnection &connection, TReadControl &control) {
                                        return ReadPresentRows(connection, AMoment, control);
                                    });
}
