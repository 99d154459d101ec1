/*
 * Keeps an in-memory copy of each vehicle's number, model and colour, indexed by vehicle id and
 * guarded by one mutex. Snapshot begins a read-only transaction and reads every vehicle the first
 * time, and after that only rows stamped at or above FUnsureFrom. It stores each row through Put
 * and then raises that bound; Of answers from the copy.
 */
#include "data/VehicleTexts.h"

#include <algorithm>

std::unique_ptr<TDbTransaction> TVehicleTexts::Snapshot(TDbConnection &connection)
{
    std::lock_guard<std::mutex> lock(FLock);
    auto snapshot = std::make_unique<TDbTransaction>(connection, true);
    const qint64 oldestActive = snapshot->OldestActive();
    const bool first = FUnsureFrom < 0;
    TDbQuery query(connection,
                   first ? QStringLiteral("SELECT ID, GOSNOMER, MODEL, COLOR FROM AUTO")
                         : QStringLiteral("SELECT ID, GOSNOMER, MODEL, COLOR FROM AUTO WHERE TEXTS_TX >= :unsure_"),
                   snapshot.get());
    if (!first)
        query.Bind("unsure_", FUnsureFrom);
    query.Open();
    while (query.Next())
        Put(query.AsInt("ID"), query.AsString("GOSNOMER"), query.AsString("MODEL"), query.AsString("COLOR"));
    // A transaction numbered below the snapshot's oldest active one had
    // ended before it began: what it wrote is read now or never will be.
    FUnsureFrom = std::max(FUnsureFrom, oldestActive);
    return snapshot;
}

std::optional<TVehicleTexts::TVehicle> TVehicleTexts::Of(int AAutoId) const
{
    std::lock_guard<std::mutex> lock(FLock);
    // Put grows the vectors ahead of need, so a slot inside them may never have been filled, and
    // FKnown tells those slots apart. Example: Put(10) on empty vectors sizes both to 11, leaving
    // ids 0 to 9 unknown.
    if (AAutoId < 0 || size_t(AAutoId) >= FKnown.size() || !FKnown[size_t(AAutoId)])
        return std::nullopt;
    return FById[size_t(AAutoId)];
}

void TVehicleTexts::Put(int AAutoId, const QString &AGosnomer, const QString &AModel, const QString &AColor)
{
    if (AAutoId < 0)
        return;
    const size_t at = size_t(AAutoId);
    if (at >= FById.size()) {
        // Numbers come from a generator: room for the next ones at once.
        const size_t size = std::max(at + 1, FById.size() + FById.size() / 4);
        FById.resize(size);
        FKnown.resize(size, false);
    }
    FById[at] = {AGosnomer, Shared(AModel), Shared(AColor)};
    FKnown[at] = true;
}

QString TVehicleTexts::Shared(const QString &AText)
{
    const auto found = FShared.constFind(AText);
    if (found != FShared.cend())
        return *found;
    return *FShared.insert(AText, AText);
}
