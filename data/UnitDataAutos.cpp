// Vehicles with their current stay, and clients.
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include "data/UnitData.h"
#include "data/UnitDataSql.h"

namespace {

// Exactly the columns of IX_AUTO_GOSNOMER, so the engine walks the index instead
// of sorting wide vehicle rows; the open stays of one vehicle follow each other.
// The vehicles list, which reads every vehicle, sorts in memory instead.
const char *const DefaultAutoOrder = "AUTO.GOSNOMER, AUTO.MODEL, AUTO.COLOR, AUTO.ID";

// DefaultAutoOrder applied to rows already read, texts compared as the engine
// compares them.
void SortInDefaultOrder(TAutoList &list)
{
    std::vector<quint64> numbers;
    numbers.reserve(size_t(list.size()));
    for (const TAuto &vehicle : list)
        numbers.push_back(ColumnSortPrefix(vehicle.Gosnomer));
    SortRows(list, [&](qsizetype a, qsizetype b) {
        if (numbers[a] != numbers[b])
            return numbers[a] < numbers[b];
        const TAuto &x = list[a];
        const TAuto &y = list[b];
        int c = CompareAsColumn(x.Gosnomer, y.Gosnomer);
        if (c == 0)
            c = CompareAsColumn(x.Model, y.Model);
        if (c == 0)
            c = CompareAsColumn(x.Color, y.Color);
        return c != 0 ? c < 0 : x.Id < y.Id;
    });
}

// The vehicle columns every vehicle read fills.
const char *const AutoColumns = "AUTO.ID, AUTO.GOSNOMER, AUTO.MODEL, AUTO.COLOR, AUTO.OWNER_PHONE, AUTO.OWNER_FIO, "
                                "AUTO.OWNER_ADDRESS, AUTO.OWNER_DOCUMENT, AUTO.COMMENTS";

// The vehicles not deleted, with the caller's filter applied to the vehicle's
// own columns before any join, so that a name such as COMMENTS can only mean
// the vehicle's.
QString FilteredAutos(const QString &AFilter)
{
    return QString("(SELECT * FROM AUTO WHERE IS_DELETED = 0\n%1\n) AUTO").arg(AFilter);
}

// Place of the stay STAY (none when the stay names no place) with its
// occupancy.
QString StayPlaceJoins()
{
    return "LEFT JOIN PLACES STAY_PLACE ON STAY_PLACE.ID = STAY.ID_PLACE AND STAY.ID_PLACE > 0\n"
           + PlaceOccupancyJoins("STAY_PLACE");
}

QString StayColumns()
{
    return "STAY.ID AS STAY_ID, STAY.ID_PLACE, STAY.IN_TIME, STAY.OUT_TIME, STAY.ID_PAYMENT, STAY.MINUTES_PAIED, "
           + StayPaidSumma("STAY") + " AS PAYMENT_SUMMA, " + PlaceColumns("STAY_PLACE");
}

void ReadAutoColumns(const TDbQuery &query, TAuto &vehicle)
{
    vehicle.Id = query.AsInt("ID");
    vehicle.Gosnomer = query.AsString("GOSNOMER");
    vehicle.Model = query.AsString("MODEL");
    vehicle.Color = query.AsString("COLOR");
    vehicle.OwnerPhone = query.AsString("OWNER_PHONE");
    vehicle.OwnerFIO = query.AsString("OWNER_FIO");
    vehicle.OwnerAddress = query.AsString("OWNER_ADDRESS");
    vehicle.OwnerDocument = query.AsString("OWNER_DOCUMENT");
    vehicle.Comments = query.AsString("COMMENTS");
}

// The stay's place, minutes, payment and paid amount. The place is looked up only when the
// stay names one; a place row that is gone leaves Place empty.
void ReadStay(const TDbQuery &query, TAuto &vehicle)
{
    if (query.AsInt("ID_PLACE") > 0)
        vehicle.Place = ReadPlace(query);
    vehicle.MinutesPaied = query.AsInt("MINUTES_PAIED");
    vehicle.PaimentId = query.AsInt("ID_PAYMENT");
    vehicle.SummaPaied = query.AsDouble("PAYMENT_SUMMA");
}

void BindAuto(TDbQuery &query, const TAuto &vehicle)
{
    query.Bind("gosnomer_", PlateDisplay(vehicle.Gosnomer))
        .Bind("model_", vehicle.Model)
        .Bind("color_", vehicle.Color)
        .Bind("ownerPhone_", vehicle.OwnerPhone)
        .Bind("ownerFio_", vehicle.OwnerFIO)
        .Bind("ownerAddress_", vehicle.OwnerAddress)
        .Bind("ownerDocument_", vehicle.OwnerDocument)
        .Bind("comments_", vehicle.Comments)
        .Bind("ownerSerno_", vehicle.OWNER_SERNO)
        .Bind("ownerNumPassport_", vehicle.OWNER_NUMPASSPORT)
        .Bind("ownerVidanPassport_", vehicle.OWNER_VIDANPASSPORT)
        .Bind("numPrishep_", vehicle.NUMPRISHEP)
        .Bind("boolPassport_", vehicle.BOOLPASSPORT ? 1 : 0)
        .Bind("boolPrishep_", vehicle.BOOLPRISHEP ? 1 : 0)
        .Bind("dataVidan_", OptionalDate(vehicle.DATAVIDAN));
}

// Every desk saving a vehicle writes this row first, so the look-up of the
// number and the write of the vehicle are one step among desks; the unique
// index, once there, keeps other writers out too.
void LockNumbers(TDbConnection &connection, TDbTransaction &transaction)
{
    TDbQuery lock(connection,
                  "UPDATE OR INSERT INTO OPTIONS (\"NAME\", \"VAL\") VALUES ('AUTO_NUMBER_LOCK', '') MATCHING (\"NAME\")",
                  &transaction);
    lock.Execute();
}

// The vehicle not deleted, other than AExceptAutoId, that has the number; 0
// when none has it. An empty number belongs to nobody.
int SameNumberHolder(TDbConnection &connection, TDbTransaction &transaction, const QString &number,
                     int exceptAutoId)
{
    const QString key = PlateKey(number);
    if (key.isEmpty())
        return 0;
    TDbQuery query(connection,
                   "SELECT FIRST 1 ID FROM AUTO WHERE NUMBER_KEY = :numberKey_ AND ID <> :autoId_ "
                   "AND IS_DELETED = 0 ORDER BY ID",
                   &transaction);
    query.Bind("numberKey_", key).Bind("autoId_", exceptAutoId).Open();
    return query.Next() ? query.AsInt("ID") : 0;
}

// Runs a write of a vehicle with the numbers locked; another desk saving at
// the same moment holds the lock only briefly, so a conflict is tried again.
// A desk saving many vehicles one after another takes the lock back within
// milliseconds: the others try for a few seconds, each after a short wait of
// its own length, rather than five times in half a second, which let the
// busier desk win every time and failed the other's save.
bool WriteWithNumbersLocked(TDbConnection &connection, const std::function<bool(TDbTransaction &)> &write)
{
    constexpr qint64 tryingMs = 5000;
    QElapsedTimer trying;
    trying.start();
    for (;;) {
        bool locked = false;
        try {
            TDbTransaction transaction(connection);
            LockNumbers(connection, transaction);
            locked = true;
            if (!write(transaction))
                return false;
            transaction.Commit();
            return true;
        } catch (const TDbError &error) {
            // The first save on a database makes the lock's row: another
            // desk's row not yet committed meets this one's on its key.
            const bool lockHeld = error.IsConflict() || (!locked && error.IsUniqueViolation());
            if (!lockHeld || trying.elapsed() > tryingMs)
                return false;
            QThread::msleep(5 + QRandomGenerator::global()->bounded(25));
        }
    }
}

} // namespace

int TDModule::AddAuto(PAuto AAuto)
{
    FSameNumberAutoId = 0;
    int id = 0;
    WriteWithNumbersLocked(FConnection, [&](TDbTransaction &transaction) {
        FSameNumberAutoId = SameNumberHolder(FConnection, transaction, AAuto->Gosnomer, 0);
        if (FSameNumberAutoId > 0)
            return false;
        TDbQuery insert(FConnection,
                        "INSERT INTO AUTO (GOSNOMER, MODEL, COLOR, OWNER_PHONE, OWNER_FIO, OWNER_ADDRESS, "
                        "OWNER_DOCUMENT, COMMENTS, CREATED_TIME, CREATED_BY, OWNER_SERNO, OWNER_NUMPASSPORT, "
                        "OWNER_VIDANPASSPORT, NUMPRISHEP, BOOLPASSPORT, BOOLPRISHEP, DATAVIDAN) "
                        "VALUES (:gosnomer_, :model_, :color_, :ownerPhone_, :ownerFio_, :ownerAddress_, "
                        ":ownerDocument_, :comments_, :createdTime_, :createdBy_, :ownerSerno_, :ownerNumPassport_, "
                        ":ownerVidanPassport_, :numPrishep_, :boolPassport_, :boolPrishep_, :dataVidan_) "
                        "RETURNING ID",
                        &transaction);
        BindAuto(insert, *AAuto);
        insert.BindDateTime("createdTime_", Now()).Bind("createdBy_", CurrentUser.Id).Execute();
        id = insert.AsInt("ID");
        return true;
    });
    return FSameNumberAutoId > 0 ? 0 : id;
}

bool TDModule::UpdateAuto(PAuto AAuto)
{
    FSameNumberAutoId = 0;
    return WriteWithNumbersLocked(FConnection, [&](TDbTransaction &transaction) {
        FSameNumberAutoId = SameNumberHolder(FConnection, transaction, AAuto->Gosnomer, AAuto->Id);
        if (FSameNumberAutoId > 0)
            return false;
        TDbQuery update(FConnection,
                        "UPDATE AUTO SET GOSNOMER = :gosnomer_, MODEL = :model_, COLOR = :color_, "
                        "OWNER_PHONE = :ownerPhone_, OWNER_FIO = :ownerFio_, OWNER_ADDRESS = :ownerAddress_, "
                        "OWNER_DOCUMENT = :ownerDocument_, COMMENTS = :comments_, OWNER_SERNO = :ownerSerno_, "
                        "OWNER_NUMPASSPORT = :ownerNumPassport_, OWNER_VIDANPASSPORT = :ownerVidanPassport_, "
                        "NUMPRISHEP = :numPrishep_, BOOLPASSPORT = :boolPassport_, BOOLPRISHEP = :boolPrishep_, "
                        "DATAVIDAN = :dataVidan_, UPDATED_TIME = :updatedTime_, UPDATED_BY = :updatedBy_ "
                        "WHERE ID = :autoId_ AND IS_DELETED = 0",
                        &transaction);
        BindAuto(update, *AAuto);
        update.BindDateTime("updatedTime_", Now()).Bind("updatedBy_", CurrentUser.Id).Bind("autoId_", AAuto->Id);
        return update.Execute() > 0;
    });
}

TAuto TDModule::GetAutoById(int AAutoId)
{
    TAuto vehicle;
    {
        // Of several open stays (left by an older version) the newest is the
        // vehicle's, as its row keeps it; check-out closes it, then the next.
        TDbQuery query(FConnection,
                       QString("SELECT FIRST 1 %1, AUTO.OWNER_SERNO, AUTO.OWNER_NUMPASSPORT, AUTO.OWNER_VIDANPASSPORT, "
                               "AUTO.NUMPRISHEP, AUTO.BOOLPASSPORT, AUTO.BOOLPRISHEP, AUTO.DATAVIDAN, %2\n"
                               "FROM AUTO\n"
                               "LEFT JOIN AUTO_ACTION STAY ON STAY.ID_AUTO = AUTO.ID AND STAY.ACTION_TYPE = 1 AND %3\n"
                               "%4"
                               "WHERE AUTO.ID = :autoId_ AND AUTO.IS_DELETED = 0\n"
                               "ORDER BY STAY.CREATED_TIME DESC, STAY.ID DESC")
                           .arg(AutoColumns, StayColumns(), StayIsOpen("STAY"), StayPlaceJoins()));
        query.Bind("autoId_", AAutoId).Open();
        if (query.Next()) {
            ReadAutoColumns(query, vehicle);
            ReadStay(query, vehicle);
            if (query.AsInt("ID_PLACE") > 0)
                vehicle.InTime = query.AsDateTime("IN_TIME");
            vehicle.ActionId = query.AsInt("STAY_ID");
            vehicle.OWNER_SERNO = query.AsString("OWNER_SERNO");
            vehicle.OWNER_NUMPASSPORT = query.AsString("OWNER_NUMPASSPORT");
            vehicle.OWNER_VIDANPASSPORT = query.AsString("OWNER_VIDANPASSPORT");
            vehicle.NUMPRISHEP = query.AsString("NUMPRISHEP");
            vehicle.BOOLPASSPORT = query.AsInt("BOOLPASSPORT") == 1;
            vehicle.BOOLPRISHEP = query.AsInt("BOOLPRISHEP") == 1;
            vehicle.DATAVIDAN = query.AsDateTime("DATAVIDAN");
        }
    }
    // Payments and stays are read under the requested id whether or not the
    // vehicle row was found.
    TDbQuery payments(FConnection, "SELECT PAYMENTS.ID, PAYMENTS.ID_TARIF, PAYMENTS.SUMMA, PAYMENTS.MINUTES_START, "
                                   "PAYMENTS.MINUTES FROM AUTO_PAYMENT "
                                   "JOIN PAYMENTS ON PAYMENTS.ID = AUTO_PAYMENT.ID_PAYMENT "
                                   "WHERE AUTO_PAYMENT.ID_AUTO = :autoId_ "
                                   "ORDER BY PAYMENTS.CREATED_TIME, PAYMENTS.ID");
    payments.Bind("autoId_", AAutoId).Open();
    while (payments.Next()) {
        TPayment payment;
        payment.Id = payments.AsInt("ID");
        payment.AutoId = AAutoId;
        payment.TarifId = payments.AsInt("ID_TARIF");
        payment.Summa = payments.AsDouble("SUMMA");
        payment.MinutesStart = payments.AsInt("MINUTES_START");
        payment.Minutes = payments.AsInt("MINUTES");
        vehicle.Payments.append(payment);
    }
    TDbQuery stays(FConnection, "SELECT ID, ID_AUTO, IN_TIME, OUT_TIME, ID_PLACE FROM AUTO_ACTION "
                                "WHERE ACTION_TYPE = 1 AND ID_AUTO = :autoId_ ORDER BY CREATED_TIME, ID");
    stays.Bind("autoId_", AAutoId).Open();
    while (stays.Next()) {
        TVisit visit;
        visit.Id = stays.AsInt("ID");
        visit.AutoId = stays.AsInt("ID_AUTO");
        visit.InTime = stays.AsDateTime("IN_TIME");
        visit.OutTime = stays.AsDateTime("OUT_TIME");
        visit.PlaceId = stays.AsInt("ID_PLACE");
        vehicle.Visits.append(visit);
    }
    return vehicle;
}

namespace {

TAutoList ReadAutoList(TDbConnection &connection, const QString &AFilter, const QString &AOrder)
{
    // One row per vehicle and open stay; a vehicle with two open stays is
    // listed twice. InTime is the vehicle row's last entry, which every stay
    // row written keeps. The vehicles are one scan of their table; the few
    // open stays, with place and payment, one small statement on the state
    // index, joined to them here. The default order is applied here too:
    // walking the number index fetches the whole table in number order, page
    // after scattered page, and took as long again as sorting in memory.
    TDbTransaction snapshot(connection, true);
    QMultiHash<int, TAuto> openStays;
    {
        TDbQuery stays(connection,
                       QString("SELECT STAY.ID_AUTO, %1\n"
                               "FROM AUTO_ACTION STAY\n"
                               "%2"
                               "WHERE STAY.ACTION_TYPE = 1 AND %3")
                           .arg(StayColumns(), StayPlaceJoins(), StayIsOpen("STAY")),
                       &snapshot);
        stays.Open();
        while (stays.Next()) {
            TAuto stay;
            ReadStay(stays, stay);
            openStays.insert(stays.AsInt("ID_AUTO"), stay);
        }
    }
    const bool defaultOrder = AOrder.trimmed().isEmpty();
    TDbQuery query(connection,
                   QString("SELECT %1, AUTO.LAST_IN_TIME FROM %2\n%3")
                       .arg(AutoColumns, FilteredAutos(AFilter),
                            defaultOrder ? QString() : OrderClause(AOrder, QString())),
                   &snapshot);
    query.Open();
    TAutoList list;
    while (query.Next()) {
        TAuto vehicle;
        ReadAutoColumns(query, vehicle);
        vehicle.InTime = query.AsDateTime("LAST_IN_TIME");
        auto stay = openStays.constFind(vehicle.Id);
        if (stay == openStays.cend()) {
            list.append(std::move(vehicle));
            continue;
        }
        for (; stay != openStays.cend() && stay.key() == vehicle.Id; ++stay) {
            TAuto row = vehicle;
            row.Place = stay->Place;
            row.MinutesPaied = stay->MinutesPaied;
            row.PaimentId = stay->PaimentId;
            row.SummaPaied = stay->SummaPaied;
            list.append(std::move(row));
        }
    }
    if (defaultOrder)
        SortInDefaultOrder(list);
    return list;
}

// The vehicles list's rows: the vehicles of the filter by one scan of their
// table and the few open stays, with their place, by one small statement on
// the state index, joined here; each row goes to the sink as read, so no
// list of whole vehicle records is ever held.
void ReadAutoRows(TDbConnection &connection, const QString &AFilter, const TAutoRowSink &ASink,
                  TReadControl *AControl)
{
    TDbTransaction snapshot(connection, true);
    struct TOpenStay {
        QString PlaceName;
        bool Present = false;
    };
    QMultiHash<int, TOpenStay> openStays;
    {
        TDbQuery stays(connection,
                       QString("SELECT STAY.ID_AUTO, STAY_PLACE.ID AS PLACE_ID, STAY_PLACE.NAME AS PLACE_NAME\n"
                               "FROM AUTO_ACTION STAY\n"
                               "LEFT JOIN PLACES STAY_PLACE ON STAY_PLACE.ID = STAY.ID_PLACE AND STAY.ID_PLACE > 0\n"
                               "WHERE STAY.ACTION_TYPE = 1 AND %1")
                           .arg(StayIsOpen("STAY")),
                       &snapshot);
        stays.Open();
        while (stays.Next())
            openStays.insert(stays.AsInt("ID_AUTO"), {stays.AsString("PLACE_NAME"), !stays.IsNull("PLACE_ID")});
    }
    TDbQuery query(connection,
                   QString("SELECT AUTO.ID, AUTO.GOSNOMER, AUTO.NUMBER_KEY, AUTO.MODEL, AUTO.COLOR, AUTO.OWNER_FIO, "
                           "AUTO.COMMENTS, AUTO.LAST_IN_TIME FROM %1")
                       .arg(FilteredAutos(AFilter)),
                   &snapshot);
    query.Open();
    TAutoListRow row;
    while (query.Next()) {
        CountRow(AControl);
        row.Id = query.AsInt("ID");
        row.Gosnomer = query.AsString("GOSNOMER");
        row.NumberKey = query.AsString("NUMBER_KEY");
        row.Model = query.AsString("MODEL");
        row.Color = query.AsString("COLOR");
        row.OwnerFIO = query.AsString("OWNER_FIO");
        row.Comments = query.AsString("COMMENTS");
        row.LastEntry = query.AsDateTime("LAST_IN_TIME");
        auto stay = openStays.constFind(row.Id);
        if (stay == openStays.cend()) {
            row.PlaceName.clear();
            row.Present = false;
            ASink(row);
            continue;
        }
        for (; stay != openStays.cend() && stay.key() == row.Id; ++stay) {
            row.PlaceName = stay->PlaceName;
            row.Present = stay->Present;
            ASink(row);
        }
    }
}

// Present at the moment: checked in at or before it and either still open
// or left at or after it. The moment travels as a parameter; the engine
// reads the "YYYY-MM-DD HH:NN:SS" text as a timestamp.
TAutoList ReadAutoPresentList(TDbConnection &connection, const QString &ATimeStr, const QString &AFilter,
                              const QString &AOrder, TReadControl *AControl)
{
    TDbQuery query(connection,
                   QString("SELECT %1, %2\n"
                           "FROM %3\n"
                           "JOIN AUTO_ACTION STAY ON STAY.ID_AUTO = AUTO.ID AND STAY.ACTION_TYPE = 1 "
                           "AND STAY.IN_TIME <= CAST(:moment_ AS TIMESTAMP) "
                           "AND (%4 OR (STAY.ACTION_TYPE2 = 2 AND STAY.OUT_TIME >= CAST(:moment_ AS TIMESTAMP)))\n"
                           "%5%6")
                       .arg(AutoColumns, StayColumns(), FilteredAutos(AFilter), StayIsOpen("STAY"),
                            StayPlaceJoins(), OrderClause(AOrder, DefaultAutoOrder)));
    query.Bind("moment_", ATimeStr).Open();
    TAutoList list;
    while (query.Next()) {
        CountRow(AControl);
        TAuto vehicle;
        ReadAutoColumns(query, vehicle);
        ReadStay(query, vehicle);
        if (query.AsInt("ID_PLACE") > 0)
            vehicle.InTime = query.AsDateTime("IN_TIME");
        vehicle.OutTime = query.AsDateTime("OUT_TIME");
        list.append(vehicle);
    }
    return list;
}

} // namespace

TAutoList TDModule::GetAutoList(const QString &AFilter, const QString &AOrder)
{
    return ReadAutoList(FConnection, AFilter, AOrder);
}

void TDModule::GetAutoRows(const QString &AFilter, const TAutoRowSink &ASink)
{
    ReadAutoRows(FConnection, AFilter, ASink, nullptr);
}

std::function<void(TReadControl &, const TAutoRowSink &)> TDModule::AutoRowsReader(const QString &AFilter) const
{
    return [database = DatabaseFileName, user = ConnectionUser(), password = ConnectionPassword(),
            AFilter](TReadControl &control, const TAutoRowSink &sink) {
        const auto read = WorkerRead<bool>(database, user, password,
                                           [&](TDbConnection &connection, TReadControl &worker) {
                                               ReadAutoRows(connection, AFilter, sink, &worker);
                                               return true;
                                           });
        read(control);
    };
}

TAutoList TDModule::GetAutoPresentList(const QString &ATimeStr, const QString &AFilter, const QString &AOrder)
{
    return ReadAutoPresentList(FConnection, ATimeStr, AFilter, AOrder, nullptr);
}

TAutoList TDModule::GetAutosWithSameNumber(const QString &AGosnomer, int AExceptAutoId)
{
    TDbQuery query(FConnection, QString("SELECT %1 FROM AUTO WHERE NUMBER_KEY = :numberKey_ AND ID <> :autoId_ "
                                        "AND IS_DELETED = 0 ORDER BY ID").arg(AutoColumns));
    query.Bind("numberKey_", PlateKey(AGosnomer)).Bind("autoId_", AExceptAutoId).Open();
    TAutoList list;
    while (query.Next()) {
        TAuto vehicle;
        ReadAutoColumns(query, vehicle);
        list.append(vehicle);
    }
    return list;
}

TClientList TDModule::GetClientList(bool AActiveOnly, const QString &AFilter, const QString &AOrder)
{
    TDbQuery query(FConnection,
                   QString("SELECT ID, FIRST_NAME, LAST_NAME, MIDDLE_NAME, PHONE, EMAIL, ADDRESS, PASSPORT_NUMBER, "
                           "PASSPORT_DATE, PASSPORT_ISSUE, COMMENTS, IS_ACTIVE, SUMMA FROM CLIENTS "
                           "WHERE IS_DELETED = 0 %1\n%2\n%3")
                       .arg(AActiveOnly ? "AND IS_ACTIVE > 0" : "", AFilter,
                            OrderClause(AOrder, "LAST_NAME, FIRST_NAME, MIDDLE_NAME, ID")));
    query.Open();
    TClientList clients;
    while (query.Next()) {
        TClient client;
        client.Id = query.AsInt("ID");
        client.FirstName = query.AsString("FIRST_NAME");
        client.LastName = query.AsString("LAST_NAME");
        client.MiddleName = query.AsString("MIDDLE_NAME");
        client.Phone = query.AsString("PHONE");
        client.Email = query.AsString("EMAIL");
        client.Address = query.AsString("ADDRESS");
        client.PassportNumber = query.AsString("PASSPORT_NUMBER");
        client.PassportDate = query.AsDateTime("PASSPORT_DATE");
        client.PassportIssue = query.AsString("PASSPORT_ISSUE");
        client.Comments = query.AsString("COMMENTS");
        client.IsActive = query.AsInt("IS_ACTIVE") > 0;
        client.Summa = query.AsDouble("SUMMA");
        clients.append(client);
    }
    return clients;
}

QList<TAutoList> TDModule::GetDuplicateAutoGroups()
{
    TDbQuery query(FConnection,
                   QString("SELECT AUTO.NUMBER_KEY AS GROUP_KEY, %1 FROM AUTO\n"
                           "WHERE AUTO.IS_DELETED = 0 AND AUTO.NUMBER_KEY > '' AND EXISTS (SELECT 1 FROM AUTO TWIN "
                           "WHERE TWIN.NUMBER_KEY = AUTO.NUMBER_KEY AND TWIN.IS_DELETED = 0 AND TWIN.ID <> AUTO.ID)\n"
                           "ORDER BY AUTO.NUMBER_KEY, AUTO.ID")
                       .arg(AutoColumns));
    query.Open();
    QList<TAutoList> groups;
    QString groupKey;
    while (query.Next()) {
        const QString key = query.AsString("GROUP_KEY");
        if (groups.isEmpty() || key != groupKey)
            groups.append(TAutoList());
        groupKey = key;
        TAuto vehicle;
        ReadAutoColumns(query, vehicle);
        groups.last().append(vehicle);
    }
    return groups;
}

// The index refuses a second live vehicle of a key, so with it active the
// answer is known; an older database that kept duplicates has no index (the
// start-up makes it only once none is left) and counts them by one grouping.
int TDModule::CountDuplicateAutoGroups()
{
    TDbQuery guard(FConnection, "SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'UX_AUTO_NUMBER_KEY' "
                                "AND COALESCE(RDB$INDEX_INACTIVE, 0) = 0");
    guard.Open();
    if (guard.Next())
        return 0;
    guard.Close();
    TDbQuery count(FConnection, "SELECT COUNT(*) AS GROUPS FROM (SELECT NUMBER_KEY FROM AUTO "
                                "WHERE IS_DELETED = 0 AND NUMBER_KEY > '' GROUP BY NUMBER_KEY HAVING COUNT(*) > 1)");
    count.Open();
    return count.Next() ? count.AsInt("GROUPS") : 0;
}

// Everything the other record holds moves with one statement per table; the
// payments themselves stay as they were written, reached through their links.
bool TDModule::MergeAutos(int AKeepId, int AOtherId)
{
    if (AKeepId == AOtherId || AKeepId <= 0 || AOtherId <= 0)
        return false;
    try {
        TDbTransaction transaction(FConnection);
        TDbQuery lock(FConnection, "SELECT ID, SUMMA_KREDIT FROM AUTO WHERE ID IN (:keepId_, :otherId_) "
                                   "AND IS_DELETED = 0 WITH LOCK",
                      &transaction);
        lock.Bind("keepId_", AKeepId).Bind("otherId_", AOtherId).Open();
        int locked = 0;
        double otherTotal = 0;
        while (lock.Next()) {
            ++locked;
            if (lock.AsInt("ID") == AOtherId)
                otherTotal = lock.AsDouble("SUMMA_KREDIT");
        }
        lock.Close();
        if (locked != 2)
            return false;
        const auto run = [&](const QString &sql) {
            TDbQuery statement(FConnection, sql, &transaction);
            statement.Bind("keepId_", AKeepId).Bind("otherId_", AOtherId).Execute();
        };
        run("UPDATE AUTO_ACTION SET ID_AUTO = :keepId_ WHERE ID_AUTO = :otherId_");
        run("UPDATE AUTO_PAYMENT SET ID_AUTO = :keepId_ WHERE ID_AUTO = :otherId_");
        TDbQuery keep(FConnection,
                      "UPDATE AUTO SET SUMMA_KREDIT = COALESCE(SUMMA_KREDIT, 0) + :total_, "
                      "OPEN_ACTION_ID = (" + NewestOpenStayOf("AUTO.ID") + "), "
                      "LAST_IN_TIME = (SELECT MAX(STAY.IN_TIME) FROM AUTO_ACTION STAY WHERE STAY.ID_AUTO = AUTO.ID), "
                      "UPDATED_TIME = :now_, UPDATED_BY = :userId_ WHERE ID = :keepId_",
                      &transaction);
        keep.Bind("total_", otherTotal).BindDateTime("now_", Now()).Bind("userId_", CurrentUser.Id)
            .Bind("keepId_", AKeepId).Execute();
        TDbQuery other(FConnection,
                       "UPDATE AUTO SET IS_DELETED = 1, SUMMA_KREDIT = 0, OPEN_ACTION_ID = NULL, "
                       "UPDATED_TIME = :now_, UPDATED_BY = :userId_ WHERE ID = :otherId_",
                       &transaction);
        other.BindDateTime("now_", Now()).Bind("userId_", CurrentUser.Id).Bind("otherId_", AOtherId).Execute();
        transaction.Commit();
    } catch (const TDbError &) {
        return false;
    }
    UpgradeNumberKeyGuard();
    return true;
}
