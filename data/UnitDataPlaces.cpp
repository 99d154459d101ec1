// Parking places with their occupancy, and tariffs.
#include <QHash>

#include "data/UnitData.h"
#include "data/UnitDataSql.h"

namespace {

// Places and tariffs flagged as deleted stay reachable by id, never by a list;
// a null flag is a row that is not deleted.
const char *const TarifIsListed = "(IS_DELETED = 0 OR IS_DELETED IS NULL)";

// Builds the place query that every place reader below shares: the column list and occupancy joins
// come from helpers, and callers append their own WHERE clause right after the joins.
QString PlaceSelect()
{
    return QString("SELECT %1 FROM PLACES\n%2").arg(PlaceColumns("PLACES"), PlaceOccupancyJoins("PLACES"));
}

// The query must already be bound, because it is opened here. Each row goes through ReadPlace, so
// an empty result gives an empty list.
TPlaceList ReadPlaces(TDbQuery &query)
{
    TPlaceList places;
    query.Open();
    while (query.Next())
        places.append(ReadPlace(query));
    return places;
}

// GetTarifById and GetTarifList both select this list, so it has to name every column that
// ReadTarif reads.
const char *const TarifColumns = "ID, NAME, COMMENTS, PRICE, PERIOD, PERIOD_TYPE, START_DATE, START_TIME, END_DATE, "
                                 "END_TIME, UPDATED_TIME, UPDATED_BY, IS_ACTIVE";

TTarif ReadTarif(const TDbQuery &query)
{
    TTarif tarif;
    tarif.Id = query.AsInt("ID");
    tarif.Name = query.AsString("NAME");
    tarif.Comments = query.AsString("COMMENTS");
    tarif.Price = query.AsDouble("PRICE");
    tarif.Period = query.AsInt("PERIOD");
    tarif.PeriodType = query.AsInt("PERIOD_TYPE");
    tarif.StartDate = query.AsDateTime("START_DATE");
    tarif.StartTime = query.AsDateTime("START_TIME");
    tarif.StopDate = query.AsDateTime("END_DATE");
    tarif.StopTime = query.AsDateTime("END_TIME");
    tarif.UpdatedTime = query.AsDateTime("UPDATED_TIME");
    tarif.UpdatedByUserId = query.AsInt("UPDATED_BY");
    // Any positive IS_ACTIVE counts as active, matching the "IS_ACTIVE > 0" filters used in the
    // lists.
    tarif.IsActive = query.AsInt("IS_ACTIVE") > 0;
    return tarif;
}

// Binds every tariff parameter except its id, so the INSERT and UPDATE that use this must share
// these parameter names. The update stamp comes from the now argument and the current user, not
// from the tariff object: saving a loaded tariff always replaces its stored UPDATED_TIME and
// UPDATED_BY.
void BindTarif(TDbQuery &query, const TTarif &tarif, TDateTime now)
{
    query.Bind("name_", tarif.Name)
        .Bind("comments_", tarif.Comments)
        .Bind("price_", tarif.Price)
        .Bind("period_", tarif.Period)
        .Bind("periodType_", tarif.PeriodType)
        .Bind("startDate_", OptionalDate(tarif.StartDate))
        .BindDateTime("startTime_", tarif.StartTime)
        .Bind("endDate_", OptionalDate(tarif.StopDate))
        .BindDateTime("endTime_", tarif.StopTime)
        .BindDateTime("updatedTime_", now)
        .Bind("updatedBy_", CurrentUser.Id)
        .Bind("isActive_", tarif.IsActive ? 1 : 0);
}

// Soft delete of a place or a tariff: who and when.
// A place and a tariff as the action log shows them before and after a change.
QString PlaceLogText(const TPlace &APlace)
{
    // Gives "name; активно; comments" for the action log, or "не активно" when the place is
    // inactive.
    return QString("%1; %2; %3").arg(APlace.Name, APlace.IsActive ? "активно" : "не активно", APlace.Comments);
}

QString TarifLogText(const TTarif &ATarif)
{
    // The first arg fills both %1 and %2, and the later args fill %3 to %5 in turn. A tariff named
    // Day costing 150 for period 1 of type 3 reads "Day: 150.00 руб. за 1 (тип 3); активен".
    // Comments and dates are left out.
    return QString("%1: %2 руб. за %3 (тип %4); %5")
        .arg(ATarif.Name, QString::number(ATarif.Price, 'f', 2))
        .arg(ATarif.Period)
        .arg(ATarif.PeriodType)
        .arg(ATarif.IsActive ? "активен" : "не активен");
}

} // namespace

// ------------------------------------------------------------ places

int TDModule::AddPlace(PPlace APlace)
{
    // The insert and its log entry run in one transaction and are committed together. On a
    // database error the commit is skipped and 0 is returned, so callers must treat 0 as failure.
    try {
        TDbTransaction transaction(FConnection);
        TDbQuery insert(FConnection,
                        "INSERT INTO PLACES (NAME, COMMENTS, IS_ACTIVE) "
                        "VALUES (:name_, :comments_, :isActive_) RETURNING ID",
                        &transaction);
        insert.Bind("name_", APlace->Name)
            .Bind("comments_", APlace->Comments)
            .Bind("isActive_", APlace->IsActive ? 1 : 0)
            .Execute();
        // The new id is read from the row that RETURNING gives back, once Execute has run.
        const int placeId = insert.AsInt("ID");
        // An empty before-text marks the log entry as a creation.
        LogChange(transaction, TLogAction::PlaceChange, placeId, QString(), PlaceLogText(*APlace));
        transaction.Commit();
        return placeId;
    } catch (const TDbError &) {
        return 0;
    }
}

bool TDModule::UpdatePlace(PPlace APlace)
{
    try {
        // The old values are read before the update so the log can show them. For an unknown id
        // this gives a default place, and the update then changes no rows.
        const TPlace before = GetPlaceById(APlace->Id);
        TDbTransaction transaction(FConnection);
        TDbQuery update(FConnection,
                        "UPDATE PLACES SET NAME = :name_, COMMENTS = :comments_, "
                        "IS_ACTIVE = :isActive_ WHERE ID = :placeId_",
                        &transaction);
        update.Bind("name_", APlace->Name)
            .Bind("comments_", APlace->Comments)
            .Bind("isActive_", APlace->IsActive ? 1 : 0)
            .Bind("placeId_", APlace->Id);
        // No row changed means no place has that id, so the method returns without a log entry or
        // a commit.
        if (update.Execute() == 0)
            return false;
        LogChange(transaction, TLogAction::PlaceChange, APlace->Id, PlaceLogText(before), PlaceLogText(*APlace));
        transaction.Commit();
        return true;
    } catch (const TDbError &) {
        return false;
    }
}

void TDModule::DeletePlaceById(int AItemId)
{
    // The log text is taken before the row is marked deleted. GetPlaceById does not filter deleted
    // rows, so even a place that is already deleted is still found here.
    MarkDeleted("PLACES", AItemId, TLogAction::PlaceChange, PlaceLogText(GetPlaceById(AItemId)));
}

namespace {

// The name of a place as two names are compared: case and outer blanks aside.
bool NameTaken(TDbConnection &connection, TDbTransaction *transaction, const QString &name, int exceptPlaceId)
{
    // Only listed places are compared, so the name of a deleted place can be used again. Passing
    // the place's own id lets a rename keep its own name, and 0 excludes no existing place.
    // Trimming and upper-casing both sides makes " abc " clash with "ABC". The CAST gives the
    // parameter a string type for TRIM and UPPER.
    TDbQuery query(connection,
                   QString("SELECT FIRST 1 1 FROM PLACES WHERE %1 AND ID <> :placeId_ "
                           "AND UPPER(TRIM(NAME)) = UPPER(TRIM(CAST(:name_ AS VARCHAR(100))))")
                       .arg(PlaceIsListed),
                   transaction);
    query.Bind("placeId_", exceptPlaceId).Bind("name_", name).Open();
    return query.Next();
}

} // namespace

bool TDModule::PlaceNameTaken(const QString &AName, int AExceptPlaceId)
{
    // No transaction is passed, so only committed names are seen.
    return NameTaken(FConnection, nullptr, AName, AExceptPlaceId);
}

int TDModule::AddPlaceRun(const QStringList &ANames, QString *ATakenName)
{
    // The whole run succeeds or fails together: nothing is committed unless every name is free.
    // Database errors are not caught here and reach the caller.
    TDbTransaction transaction(FConnection);
    for (const QString &name : ANames) {
        // The check runs inside the run's transaction, so it also sees names inserted earlier in
        // the same run. A list holding "A1" twice therefore stops at the second "A1".
        if (NameTaken(FConnection, &transaction, name, 0)) {
            *ATakenName = name;
            return 0;
        }
        // New places in a run start active and have no comments.
        TDbQuery insert(FConnection, "INSERT INTO PLACES (NAME, IS_ACTIVE) VALUES (:name_, 1) RETURNING ID",
                        &transaction);
        insert.Bind("name_", name).Execute();
        // The log text is built from a local place holding only what was inserted.
        TPlace place;
        place.Name = name;
        place.IsActive = true;
        LogChange(transaction, TLogAction::PlaceChange, insert.AsInt("ID"), QString(), PlaceLogText(place));
    }
    transaction.Commit();
    // An empty list commits nothing and also returns 0, but ATakenName is left unchanged, which is
    // how a caller can tell it apart from a clash.
    return int(ANames.size());
}

TPlace TDModule::GetPlaceById(int APlaceId)
{
    TDbQuery query(FConnection, PlaceSelect() + "WHERE PLACES.ID = :placeId_");
    query.Bind("placeId_", APlaceId).Open();
    // Deleted places are still returned here. A missing id gives a default-constructed place.
    return query.Next() ? ReadPlace(query) : TPlace();
}

TPlaceList TDModule::GetPlaceList(bool AActiveOnly)
{
    // Sorting by id after name keeps places with the same name in a stable order.
    TDbQuery query(FConnection, PlaceSelect()
                                    + QString("WHERE %1 %2\nORDER BY PLACES.NAME, PLACES.ID")
                                          .arg(PlaceIsListed, AActiveOnly ? "AND PLACES.IS_ACTIVE > 0" : ""));
    return ReadPlaces(query);
}

TPlaceList TDModule::GetPlaceFreeList()
{
    // The newest stay decides, here without the join with the vehicle; a
    // place is free without stays or when that stay is closed.
    TDbQuery query(FConnection,
                   QString("SELECT PLACES.ID, PLACES.NAME, PLACES.COMMENTS FROM PLACES\n"
                           "LEFT JOIN AUTO_ACTION NEWEST ON NEWEST.ID = %1\n"
                           "WHERE %2 AND PLACES.IS_ACTIVE > 0\n"
                           "AND (NEWEST.ID IS NULL OR NEWEST.ACTION_TYPE2 = 2)\n"
                           "ORDER BY PLACES.NAME, PLACES.ID")
                       .arg(NewestStayIdOfPlace("PLACES", false), PlaceIsListed));
    // Only id, name and comments are selected, so the other place fields keep their defaults.
    query.Open();
    TPlaceList places;
    while (query.Next()) {
        TPlace place;
        place.Id = query.AsInt("ID");
        place.Name = query.AsString("NAME");
        place.Comments = query.AsString("COMMENTS");
        places.append(place);
    }
    return places;
}

// A place is busy when its newest stay is open: the open stays (few, found
// on the state index) are each asked whether they are their place's newest,
// instead of every place being asked for its newest stay.
TPlaceCounts TDModule::GetPlaceCounts()
{
    // RDB$DATABASE is Firebird's one-row system table, so both counts come back in a single row.
    TDbQuery query(FConnection,
                   QString("SELECT (SELECT COUNT(*) FROM PLACES WHERE %1 AND PLACES.IS_ACTIVE > 0) AS ACTIVE, "
                           "(SELECT COUNT(*) FROM AUTO_ACTION OPEN_STAY "
                           "WHERE %2 AND OPEN_STAY.ACTION_TYPE = 1 "
                           "AND EXISTS (SELECT 1 FROM PLACES WHERE PLACES.ID = OPEN_STAY.ID_PLACE AND %1 "
                           "AND PLACES.IS_ACTIVE > 0 AND OPEN_STAY.ID = %3)) AS BUSY FROM RDB$DATABASE")
                       .arg(PlaceIsListed, StayIsOpen("OPEN_STAY"), NewestStayIdOfPlace("PLACES", false)));
    query.Open();
    TPlaceCounts counts;
    if (query.Next()) {
        counts.Busy = query.AsInt("BUSY");
        // Free is every active listed place minus the busy ones: 10 active and 3 busy give 7 free.
        // If no row comes back, both counts keep their defaults.
        counts.Free = query.AsInt("ACTIVE") - counts.Busy;
    }
    return counts;
}

bool TDModule::HasPlaces()
{
    // Inactive places count here as well. Only deleted ones are skipped.
    TDbQuery query(FConnection, QString("SELECT FIRST 1 ID FROM PLACES WHERE %1").arg(PlaceIsListed));
    query.Open();
    return query.Next();
}

bool TDModule::HasTarifs()
{
    // Applies the same rule as HasPlaces: inactive tariffs count, deleted ones do not.
    TDbQuery query(FConnection, QString("SELECT FIRST 1 ID FROM TARIFS WHERE %1").arg(TarifIsListed));
    query.Open();
    return query.Next();
}

TPlaceTileList TDModule::GetPlaceBoard()
{
    // One statement of two kinds of rows: the listed places (few) and the open
    // stays, found through the state index and joined to their vehicle by key.
    // Driven from the places, the engine looks up each place's stays one by
    // one, which at a million stays costs seconds; here the tiles are matched
    // to the stays in memory. Busy by the same newest-stay rule as the places
    // list and the free list, so the board never offers a place the check-in
    // would refuse: an open stay counts only when no newer stay with a vehicle
    // sits on its place (a short range of the place index, as the open stay is
    // nearly always the newest; "ID + 0" keeps the engine off the key index,
    // whose range past the stay's id spans most of the table).
    TDbQuery query(FConnection,
                   QString("SELECT 0 AS ROW_KIND, PLACES.ID AS PLACE_ID, PLACES.NAME AS ROW_TEXT, "
                           "CAST(NULL AS INTEGER) AS AUTO_ID, CAST(NULL AS TIMESTAMP) AS IN_TIME, "
                           "CAST(NULL AS INTEGER) AS MINUTES_PAIED, CAST(NULL AS TIMESTAMP) AS CREATED_TIME, "
                           "CAST(NULL AS INTEGER) AS STAY_ID\n"
                           "FROM PLACES WHERE %1 AND PLACES.IS_ACTIVE > 0\n"
                           "UNION ALL\n"
                           "SELECT 1, STAY.ID_PLACE, STAY_AUTO.GOSNOMER, STAY.ID_AUTO, STAY.IN_TIME, "
                           "STAY.MINUTES_PAIED, STAY.CREATED_TIME, STAY.ID\n"
                           "FROM AUTO_ACTION STAY JOIN AUTO STAY_AUTO ON STAY_AUTO.ID = STAY.ID_AUTO\n"
                           "WHERE %2 AND STAY.ACTION_TYPE = 1 AND NOT EXISTS (SELECT 1 FROM AUTO_ACTION NEWER "
                           "WHERE NEWER.ID_PLACE = STAY.ID_PLACE AND NEWER.ACTION_TYPE = 1 "
                           "AND NEWER.CREATED_TIME >= STAY.CREATED_TIME "
                           "AND (NEWER.CREATED_TIME > STAY.CREATED_TIME OR NEWER.ID + 0 > STAY.ID) "
                           "AND EXISTS (SELECT 1 FROM AUTO NEWER_AUTO WHERE NEWER_AUTO.ID = NEWER.ID_AUTO))\n"
                           "ORDER BY 1, 7, 8, 3, 2")
                       .arg(PlaceIsListed, StayIsOpen("STAY")));
    // Sorting on ROW_KIND first makes every place row arrive before any stay row, and the loop
    // relies on that order: a stay row read before its place's tile existed would be dropped.
    // Place rows have null CREATED_TIME and STAY_ID, so they sort by name and then id. Stay rows
    // sort by creation time and id, so if a place ever got two stay rows, the newer one would be
    // applied last.
    query.Open();
    TPlaceTileList tiles;
    // Maps each place id to its tile's index in the list. An index is stored rather than a pointer
    // because append can reallocate the list.
    QHash<int, qsizetype> tileOfPlace;
    while (query.Next()) {
        if (query.AsInt("ROW_KIND") == 0) {
            TPlaceTile tile;
            tile.PlaceId = query.AsInt("PLACE_ID");
            tile.PlaceName = query.AsString("ROW_TEXT");
            tileOfPlace.insert(tile.PlaceId, tiles.size());
            tiles.append(tile);
            continue;
        }
        const auto found = tileOfPlace.constFind(query.AsInt("PLACE_ID"));
        // A stay whose place is inactive or deleted has no tile and is skipped.
        if (found == tileOfPlace.constEnd())
            continue;
        TPlaceTile &tile = tiles[*found];
        // Tiles that get no stay row keep the values TPlaceTile starts with.
        tile.IsBusy = true;
        tile.AutoId = query.AsInt("AUTO_ID");
        tile.Gosnomer = query.AsString("ROW_TEXT");
        tile.InTime = query.AsDateTime("IN_TIME");
        tile.MinutesPaied = query.AsInt("MINUTES_PAIED");
    }
    return tiles;
}

// ------------------------------------------------------------ tariffs

int TDModule::AddTarif(PTarif ATarif)
{
    try {
        TDbTransaction transaction(FConnection);
        TDbQuery insert(FConnection,
                        "INSERT INTO TARIFS (NAME, PRICE, PERIOD, PERIOD_TYPE, START_DATE, END_DATE, START_TIME, "
                        "END_TIME, UPDATED_TIME, UPDATED_BY, COMMENTS, IS_ACTIVE) "
                        "VALUES (:name_, :price_, :period_, :periodType_, :startDate_, :endDate_, :startTime_, "
                        ":endTime_, :updatedTime_, :updatedBy_, :comments_, :isActive_) RETURNING ID",
                        &transaction);
        // The new row is stamped with the current time and user through BindTarif.
        BindTarif(insert, *ATarif, Now());
        insert.Execute();
        const int tarifId = insert.AsInt("ID");
        LogChange(transaction, TLogAction::TarifChange, tarifId, QString(), TarifLogText(*ATarif));
        transaction.Commit();
        return tarifId;
    } catch (const TDbError &) {
        return 0;
    }
}

bool TDModule::UpdateTarif(PTarif ATarif)
{
    try {
        // As in UpdatePlace, the old values are read first for the log, and an unknown id changes
        // no rows.
        const TTarif before = GetTarifById(ATarif->Id);
        TDbTransaction transaction(FConnection);
        TDbQuery update(FConnection,
                        "UPDATE TARIFS SET NAME = :name_, COMMENTS = :comments_, PRICE = :price_, PERIOD = :period_, "
                        "PERIOD_TYPE = :periodType_, START_DATE = :startDate_, START_TIME = :startTime_, "
                        "END_DATE = :endDate_, END_TIME = :endTime_, UPDATED_TIME = :updatedTime_, "
                        "UPDATED_BY = :updatedBy_, IS_ACTIVE = :isActive_ WHERE ID = :tarifId_",
                        &transaction);
        BindTarif(update, *ATarif, Now());
        // The id is bound separately because BindTarif leaves it out.
        update.Bind("tarifId_", ATarif->Id);
        if (update.Execute() == 0)
            return false;
        LogChange(transaction, TLogAction::TarifChange, ATarif->Id, TarifLogText(before), TarifLogText(*ATarif));
        transaction.Commit();
        return true;
    } catch (const TDbError &) {
        return false;
    }
}

void TDModule::DeleteTarifById(int ATarifId)
{
    // GetTarifById does not filter deleted rows, so the log text is found even for a tariff that
    // is already deleted.
    MarkDeleted("TARIFS", ATarifId, TLogAction::TarifChange, TarifLogText(GetTarifById(ATarifId)));
}

// The table name is put into the SQL text, not bound, and the callers here pass only PLACES and
// TARIFS. Errors are swallowed, so callers cannot tell whether the row was marked. The WHERE tests
// only the id, so deleting an already deleted row stamps it again and logs it again.
void TDModule::MarkDeleted(const QString &ATable, int AId, TLogAction AAction, const QString &ABefore)
{
    try {
        TDbTransaction transaction(FConnection);
        TDbQuery update(FConnection,
                        QString("UPDATE %1 SET IS_DELETED = 1, DELETED_BY = :deletedBy_, "
                                "DELETED_TIME = :deletedTime_ WHERE ID = :id_")
                            .arg(ATable),
                        &transaction);
        update.Bind("deletedBy_", CurrentUser.Id).BindDateTime("deletedTime_", Now()).Bind("id_", AId);
        // An unknown id changes no rows, so the method returns without logging or committing.
        if (update.Execute() == 0)
            return;
        // An empty after-text marks the entry as a deletion.
        LogChange(transaction, AAction, AId, ABefore, QString());
        transaction.Commit();
    } catch (const TDbError &) {
    }
}

// The entry is written in the caller's transaction, so it is committed or lost together with the
// change it records.
void TDModule::LogChange(TDbTransaction &ATransaction, TLogAction AAction, int AObjectId, const QString &ABefore,
                         const QString &AAfter)
{
    TActionLogEntry entry;
    entry.Action = AAction;
    entry.ObjectId = AObjectId;
    entry.Before = ABefore;
    entry.After = AAfter;
    LogAction(ATransaction, entry);
}

TTarif TDModule::GetTarifById(int ATarifId)
{
    // Has no deleted filter, unlike GetTarifList. An unknown id gives a default-constructed
    // tariff.
    TDbQuery query(FConnection, QString("SELECT %1 FROM TARIFS WHERE ID = :tarifId_").arg(TarifColumns));
    query.Bind("tarifId_", ATarifId).Open();
    return query.Next() ? ReadTarif(query) : TTarif();
}

TTarifList TDModule::GetTarifList(bool AActiveOnly)
{
    // Applies the same listing rule and name-then-id order as GetPlaceList.
    TDbQuery query(FConnection, QString("SELECT %1 FROM TARIFS WHERE %2 %3 ORDER BY NAME, ID")
                                    .arg(TarifColumns, TarifIsListed, AActiveOnly ? "AND IS_ACTIVE > 0" : ""));
    query.Open();
    TTarifList tarifs;
    while (query.Next())
        tarifs.append(ReadTarif(query));
    return tarifs;
}

QString TDModule::GetPeriodTypeStr(int APeriodType)
{
    static const char *const Names[] = {"Разово", "Минуты", "Час", "Дней", "Ночь", "Сутки", "Недели", "Месяц", "Год"};
    // Period types 0 to 8 index the names, so 2 gives "Час". Any other value gives an empty string
    // instead of reading past the array.
    if (APeriodType < 0 || APeriodType > 8)
        return QString();
    // The literals are read as UTF-8 source text, so they are converted with fromUtf8.
    return QString::fromUtf8(Names[APeriodType]);
}
