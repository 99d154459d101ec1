#pragma once
// Statement pieces shared by the store's lists, so that every list that shows
// a place computes its occupancy by the same rule in the same statement.
#include <QDate>
#include <QHash>
#include <QList>
#include <QVariant>
#include <QString>

#include <algorithm>
#include <functional>
#include <numeric>
#include <tuple>
#include <utility>
#include <vector>

#include "data/ListFilters.h"
#include "data/Records.h"
#include "platform/BackgroundRead.h"
#include "platform/FbDatabase.h"

// Occupancy of a place: only the place's newest stay counts (newest by
// CREATED_TIME, then by ID), among the stays whose vehicle row exists. The
// place is busy when that stay is not closed; a null state reads as 0 (open).
//
// PlaceColumns() names the place columns as PLACE_ID, PLACE_NAME,
// PLACE_COMMENTS, PLACE_IS_ACTIVE, PLACE_IS_BUSY, PLACE_GOSNOMER, read back by
// ReadPlace(). PlaceOccupancyJoins() joins the newest stay of the place whose
// row is reachable as `placeAlias` (PLACES or its alias).
QString PlaceColumns(const QString &placeAlias);
QString PlaceOccupancyJoins(const QString &placeAlias);
TPlace ReadPlace(const TDbQuery &query);

// The same newest stay, without the join with the vehicle: the rule of the
// free-places list. Gives the newest stay's ID for a place alias.
QString NewestStayIdOfPlace(const QString &placeAlias, bool withVehicle);

// The test for a stay that is still open, written as two ranges whose bounds
// are both outside the closed state, so that an index on ACTION_TYPE2 skips
// the closed stays; the state is an integer, and the test is false for a
// null state, exactly like "<> 2".
QString StayIsOpen(const QString &stayAlias);

// What a stay was paid: the sum of the payments linked to it (the one taken
// at check-in, debt payments, voids) and of its check-in payment where a
// stay kept by an older version names it without the link; 0 without any.
QString StayPaidSumma(const QString &stayAlias);

// The places that lists show: not deleted (a null flag counts as not deleted).
extern const char *const PlaceIsListed;
// The id of the newest open stay of the vehicle whose id is `autoIdExpr`
// (null when it has none): what AUTO.OPEN_ACTION_ID holds.
QString NewestOpenStayOf(const QString &autoIdExpr);

// ORDER BY clause: the caller's order when given, else the default.
QString OrderClause(const QString &AOrder, const QString &defaultOrder);

// Compares two texts as an ascending index on a UTF8 column orders them:
// null first, trailing spaces not counting ("A" equals "A "), then by code
// point, a text before every longer one it starts. Negative, zero or positive.
int CompareAsColumn(const QString &a, const QString &b);
// The first characters of a text as CompareAsColumn ranks them, in one
// number: of two texts with different numbers the smaller number is the
// smaller text; equal numbers need CompareAsColumn. A null text gives 0.
quint64 ColumnSortPrefix(const QString &text);

// True when a caller's filter names the table (as a whole word, mostly as
// "TABLE.COLUMN"). A list joins such a table in the engine only then, and
// otherwise joins its texts in memory.
bool FilterNamesTable(const QString &AFilter, const char *table);

// Rows of a small table by ID, read once for a whole list: the rows of the
// list copy their texts from here, so each text is stored once, however many
// rows show it, and no row is joined in the engine. Read in the list's own
// read-only snapshot, so the texts and the rows are of the same moment.
template <typename T, typename Read>
QHash<int, T> ReadById(TDbConnection &connection, TDbTransaction &snapshot, const QString &sql, Read read)
{
    QHash<int, T> byId;
    TDbQuery query(connection, sql, &snapshot);
    query.Open();
    while (query.Next())
        byId.insert(query.AsInt("ID"), read(query));
    return byId;
}

// A date field as a statement value: 0 (no date) is stored as null.
QVariant OptionalDate(TDateTime value);

// Asks the processor for a row's memory before it is needed.
template <typename T>
void PrefetchRow(const T &row)
{
    const char *bytes = reinterpret_cast<const char *>(&row);
    for (size_t offset = 0; offset < sizeof(T); offset += 64)
        __builtin_prefetch(bytes + offset, 1);
}

// Puts the rows in `order` (the old position of each new one) in place,
// cycle by cycle, so each row, a large record, is moved at most once and no
// second list of rows is ever held. Rows already in their place stay put.
// The rows of a cycle lie scattered over hundreds of megabytes at list
// sizes: the row a few moves further along the cycle is fetched ahead, so
// the moves do not each wait for memory in turn.
template <typename T>
void ApplyOrder(QList<T> &rows, const std::vector<qsizetype> &order)
{
    constexpr int FetchAhead = 6;
    const size_t count = size_t(rows.size());
    T *data = rows.data();
    std::vector<bool> placed(count, false);
    for (size_t start = 0; start < count; ++start) {
        if (placed[start] || size_t(order[start]) == start)
            continue;
        T held = std::move(data[start]);
        size_t at = start;
        size_t ahead = start;
        for (int step = 0; step < FetchAhead; ++step)
            ahead = size_t(order[ahead]);
        while (size_t(order[at]) != start) {
            PrefetchRow(data[ahead]);
            ahead = size_t(order[ahead]);
            data[at] = std::move(data[order[at]]);
            placed[at] = true;
            at = size_t(order[at]);
        }
        data[at] = std::move(held);
        placed[at] = true;
    }
}

// Sorts read rows by `less`, which compares two row positions (through keys
// the caller took from the rows beforehand).
template <typename T, typename Less>
void SortRows(QList<T> &rows, Less less)
{
    std::vector<qsizetype> order(size_t(rows.size()));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), less);
    ApplyOrder(rows, order);
}

// Orders read rows by their moment, then by ID, as "ORDER BY moment, ID" (or
// both DESC) would, an absent moment (0) counting as the earliest. The wide
// lists sort here instead of in the engine: the engine's sort carries each
// row's text columns at their full declared width and spills to disk at
// report sizes, while this only moves the rows already read. The keys are
// sorted together with the positions: a million keys looked up by position
// missed the cache on every comparison and took most of the sort's time.
template <typename T, typename Moment>
void SortByMoment(QList<T> &rows, Moment moment, bool newestFirst)
{
    std::vector<std::tuple<TDateTime, int, qsizetype>> keys;
    keys.reserve(size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i)
        keys.emplace_back(moment(rows.at(i)), rows.at(i).Id, i);
    if (newestFirst)
        std::sort(keys.begin(), keys.end(), std::greater<>());
    else
        std::sort(keys.begin(), keys.end());
    std::vector<qsizetype> order;
    order.reserve(keys.size());
    for (const auto &key : keys)
        order.push_back(std::get<2>(key));
    ApplyOrder(rows, order);
}

// A list's conditions as statement text (" AND (...)" each) with the values
// of its named parameters, so typed input never becomes statement text.
struct TFilterStatement {
    QString Where;
    QList<std::pair<QString, QVariant>> Params;

    void Add(const QString &condition) { Where += QStringLiteral(" AND (") + condition + QStringLiteral(")"); }
    void Add(const QString &condition, const QString &name, const QVariant &value)
    {
        Add(condition);
        Params.append({name, value});
    }
    void BindTo(TDbQuery &query) const
    {
        for (const auto &[name, value] : Params)
            query.Bind(name, value);
    }
};

// A whole-day bound: from the day's start, up to the next day's start.
void AddDayBounds(TFilterStatement &statement, const QString &column, const QDate &from, const QDate &to);
// The number key containing the key of `typed` (nothing for a typed text
// without a letter or digit); the vehicle's row must be joined as AUTO.
void AddPlateContains(TFilterStatement &statement, const QString &typed);

// The conditions of a payments filter on PAYMENTS (and AUTO for the number).
TFilterStatement PaymentStatement(const TPaymentFilter &AFilter);
// The payments' columns with their vehicle's number, model and colour and
// their tariff's current name (TARIF_NAME), joined by the engine; a WHERE
// follows.
QString JoinedPaymentSelect(const char *AColumns);

// Counts a row of a worker's read and stops it once cancelled; a read on the
// desk's own connection has no control.
inline void CountRow(TReadControl *control)
{
    if (control)
        control->CountRow();
}

// A read for a worker thread: on a connection of its own, which the read's
// cancellation interrupts in the engine.
template <typename T>
std::function<T(TReadControl &)> WorkerRead(const QString &database, const QString &user, const QString &password,
                                            std::function<T(TDbConnection &, TReadControl &)> read)
{
    return [=](TReadControl &control) {
        TDbConnection connection;
        connection.Open(database, user, password);
        const auto interrupt = control.Interrupt([&connection] { connection.CancelOperation(); });
        return read(connection, control);
    };
}
