// Stays: check-in, check-out and the lists of stays.
#include "data/UnitData.h"
#include "data/UnitDataSql.h"

namespace {

const char *const VisitColumns = "ID, ID_AUTO, IN_TIME, OUT_TIME, ID_MANAGER, COMMENTS, CREATED_TIME, ACTION_TYPE2";

TVisit ReadVisit(const TDbQuery &query)
{
    TVisit visit;
    visit.Id = query.AsInt("ID");
    visit.AutoId = query.AsInt("ID_AUTO");
    visit.InTime = query.AsDateTime("IN_TIME");
    visit.OutTime = query.AsDateTime("OUT_TIME");
    visit.ManagerId = query.AsInt("ID_MANAGER");
    visit.Comments = query.AsString("COMMENTS");
    visit.CreatedTime = query.AsDateTime("CREATED_TIME");
    visit.OutStatus = query.AsInt("ACTION_TYPE2");
    return visit;
}

// Locks the place's row for the transaction, so that a second desk checking a
// vehicle in to the same place fails at once instead of both succeeding, and
// tells whether the place's newest stay leaves it free.
bool LockFreePlace(TDbConnection &connection, TDbTransaction &transaction, int placeId)
{
    TDbQuery lock(connection, "SELECT ID FROM PLACES WHERE ID = :placeId_ WITH LOCK", &transaction);
    lock.Bind("placeId_", placeId).Open();
    lock.Next();
    lock.Close();
    TDbQuery newest(connection,
                    "SELECT FIRST 1 ACTION_TYPE2 FROM AUTO_ACTION WHERE ID_PLACE = :placeId_ AND ACTION_TYPE = 1 "
                    "ORDER BY CREATED_TIME DESC, ID DESC",
                    &transaction);
    newest.Bind("placeId_", placeId).Open();
    return !newest.Next() || newest.AsInt("ACTION_TYPE2") == 2;
}

// Columns of the stays list besides those of ReadVisit; SUMMA is what the
// stay was paid by all its payments.
const QString ListedStayColumns = "AUTO_ACTION.ID, AUTO_ACTION.ID_AUTO, AUTO_ACTION.IN_TIME, "
                                  "AUTO_ACTION.OUT_TIME, AUTO_ACTION.ID_MANAGER, AUTO_ACTION.COMMENTS, "
                                  "AUTO_ACTION.CREATED_TIME, AUTO_ACTION.ACTION_TYPE2, "
                                  "AUTO_ACTION.MINUTES_PAIED, AUTO_ACTION.ID_PLACE, "
                                  + StayPaidSumma("AUTO_ACTION") + " AS SUMMA";

TVisit ReadListedVisit(const TDbQuery &query)
{
    TVisit visit = ReadVisit(query);
    visit.MinutesPaied = query.AsInt("MINUTES_PAIED");
    visit.Summa = query.AsDouble("SUMMA");
    return visit;
}

// A filter that names the vehicle, the place or the payment: the engine joins
// them. Table names stay unaliased, as callers' filters qualify columns with
// them (AUTO.ID, AUTO_ACTION.IN_TIME). The stay's payment is joined only when
// the filter names it; it adds no column and, joined by key, no row.
TVisitList VisitsJoinedInEngine(TDbConnection &connection, const TFilterStatement &AStatement, TReadControl *AControl)
{
    const QString &AFilter = AStatement.Where;
    TDbQuery query(connection,
                   QString("SELECT %1, AUTO.GOSNOMER, PLACES.NAME AS PLACE_NAME\n"
                           "FROM AUTO_ACTION\n"
                           "JOIN AUTO ON AUTO.ID = AUTO_ACTION.ID_AUTO\n"
                           "JOIN PLACES ON PLACES.ID = AUTO_ACTION.ID_PLACE\n"
                           "%2"
                           "WHERE AUTO_ACTION.ACTION_TYPE = 1\n"
                           "%3\n")
                       .arg(ListedStayColumns,
                            FilterNamesTable(AFilter, "PAYMENTS")
                                ? "LEFT JOIN PAYMENTS ON PAYMENTS.ID = AUTO_ACTION.ID_PAYMENT\n"
                                : "",
                            AFilter));
    AStatement.BindTo(query);
    query.Open();
    TVisitList visits;
    while (query.Next()) {
        CountRow(AControl);
        TVisit visit = ReadListedVisit(query);
        visit.Gosnomer = query.AsString("GOSNOMER");
        visit.PlaceName = query.AsString("PLACE_NAME");
        visits.append(std::move(visit));
    }
    return visits;
}

// Any other filter: one scan of the stays, the vehicle's number and the
// place's name from tables read once. A stay without a place, or whose
// vehicle or place row is missing, is left out, as the joins leave it out.
TVisitList VisitsJoinedInMemory(TDbConnection &connection, const TFilterStatement &AStatement, TReadControl *AControl)
{
    TDbTransaction snapshot(connection, true);
    const QHash<int, QString> gosnomers = ReadById<QString>(
        connection, snapshot, "SELECT ID, GOSNOMER FROM AUTO", [](const TDbQuery &q) { return q.AsString("GOSNOMER"); });
    const QHash<int, QString> placeNames = ReadById<QString>(
        connection, snapshot, "SELECT ID, NAME FROM PLACES", [](const TDbQuery &q) { return q.AsString("NAME"); });
    TDbQuery query(connection,
                   QString("SELECT %1 FROM AUTO_ACTION\n"
                           "WHERE AUTO_ACTION.ACTION_TYPE = 1 AND AUTO_ACTION.ID_PLACE > 0\n"
                           "%2\n")
                       .arg(ListedStayColumns, AStatement.Where),
                   &snapshot);
    AStatement.BindTo(query);
    query.Open();
    TVisitList visits;
    while (query.Next()) {
        CountRow(AControl);
        const auto gosnomer = gosnomers.constFind(query.AsInt("ID_AUTO"));
        const auto placeName = placeNames.constFind(query.AsInt("ID_PLACE"));
        if (gosnomer == gosnomers.cend() || placeName == placeNames.cend())
            continue;
        TVisit visit = ReadListedVisit(query);
        visit.Gosnomer = *gosnomer;
        visit.PlaceName = *placeName;
        visits.append(std::move(visit));
    }
    return visits;
}

// Every stay is one scan with the texts joined in memory; a narrower list (a
// period, a vehicle, a place) is found through the indexes and joined by key
// in the engine. The newest entry first.
TVisitList ReadStays(TDbConnection &connection, const TFilterStatement &AStatement, TReadControl *AControl)
{
    TVisitList visits = AStatement.Where.isEmpty() ? VisitsJoinedInMemory(connection, AStatement, AControl)
                                                   : VisitsJoinedInEngine(connection, AStatement, AControl);
    SortByMoment(visits, [](const TVisit &v) { return v.CreatedTime; }, true);
    return visits;
}

TFilterStatement VisitStatement(const TVisitFilter &AFilter)
{
    TFilterStatement statement;
    AddDayBounds(statement, QStringLiteral("AUTO_ACTION.IN_TIME"), AFilter.From, AFilter.To);
    if (AFilter.AutoId > 0)
        statement.Add(QStringLiteral("AUTO_ACTION.ID_AUTO = :autoId_"), QStringLiteral("autoId_"), AFilter.AutoId);
    if (AFilter.PlaceId > 0)
        statement.Add(QStringLiteral("AUTO_ACTION.ID_PLACE = :placeId_"), QStringLiteral("placeId_"), AFilter.PlaceId);
    if (AFilter.TarifId > 0)
        statement.Add(QStringLiteral("PAYMENTS.ID_TARIF = :tarifId_"), QStringLiteral("tarifId_"), AFilter.TarifId);
    AddPlateContains(statement, AFilter.Plate);
    return statement;
}

TVisitList ReadVisitList(TDbConnection &connection, const TVisitFilter &AFilter, TReadControl *AControl)
{
    return ReadStays(connection, VisitStatement(AFilter), AControl);
}

// Keeps the vehicle's open stay on its row: the newest of its open stays, so
// that a vehicle left with two by an older version shows the other one after
// the first is closed.
void KeepOpenStay(TDbConnection &connection, TDbTransaction &transaction, int autoId)
{
    TDbQuery keep(connection,
                  "UPDATE AUTO SET OPEN_ACTION_ID = (" + NewestOpenStayOf(":autoId_") + ") WHERE ID = :autoId_",
                  &transaction);
    keep.Bind("autoId_", autoId).Execute();
}

bool HasOpenStay(TDbConnection &connection, TDbTransaction &transaction, int autoId)
{
    TDbQuery open(connection, NewestOpenStayOf(":autoId_"), &transaction);
    open.Bind("autoId_", autoId).Open();
    return open.Next();
}

// The newest stay of the vehicle, open or not: what a check-out that names
// no stay works on.
int NewestStayId(TDbConnection &connection, TDbTransaction &transaction, int autoId)
{
    TDbQuery newest(connection,
                    "SELECT FIRST 1 ID FROM AUTO_ACTION WHERE ID_AUTO = :autoId_ AND ACTION_TYPE = 1 "
                    "ORDER BY CREATED_TIME DESC, ID DESC",
                    &transaction);
    newest.Bind("autoId_", autoId).Open();
    return newest.Next() ? newest.AsInt("ID") : 0;
}

// A typed moment may lie this far ahead of the clock.
constexpr TDateTime MomentTolerance = 5.0 / (24 * 60);

// The latest exit of the vehicle's stays and of the place's: a corrected
// entry before it would put the vehicle, or a second vehicle on the place,
// in two stays at once.
TDateTime LatestExit(TDbConnection &connection, TDbTransaction &transaction, int autoId, int placeId)
{
    TDbQuery latest(connection,
                    "SELECT MAX(OUT_TIME) AS OUT_TIME FROM AUTO_ACTION WHERE ACTION_TYPE = 1 "
                    "AND (ID_AUTO = :autoId_ OR ID_PLACE = :placeId_)",
                    &transaction);
    latest.Bind("autoId_", autoId).Bind("placeId_", placeId > 0 ? placeId : -1).Open();
    return latest.Next() && !latest.IsNull("OUT_TIME") ? latest.AsDateTime("OUT_TIME") : 0;
}

TDateTime StayEntry(TDbConnection &connection, TDbTransaction &transaction, int stayId)
{
    TDbQuery entry(connection, "SELECT IN_TIME FROM AUTO_ACTION WHERE ID = :id_", &transaction);
    entry.Bind("id_", stayId).Open();
    return entry.Next() && !entry.IsNull("IN_TIME") ? entry.AsDateTime("IN_TIME") : 0;
}

} // namespace

bool IsMomentAhead(TDateTime AMoment)
{
    return AMoment > Now() + MomentTolerance;
}

bool TDModule::CorrectionAllowed(const TStayMoment &AMoment, TDateTime ANotBefore, TStayRefusal AEarly)
{
    if (CurrentUser.Role != 1)
        FStayRefusal = TStayRefusal::NotAllowed;
    else if (IsMomentAhead(AMoment.Moment))
        FStayRefusal = TStayRefusal::MomentAhead;
    else if (AMoment.Moment < ANotBefore)
        FStayRefusal = AEarly;
    else
        return true;
    return false;
}

void TDModule::LogCorrection(TDbTransaction &ATransaction, int AStayId, const QString &AWhat, TDateTime AClock,
                             const TStayMoment &AMoment)
{
    TActionLogEntry entry;
    entry.Action = TLogAction::StayTimeCorrection;
    entry.ObjectId = AStayId;
    entry.Before = AWhat + ": " + FullDateTimeText(AClock);
    entry.After = AWhat + ": " + FullDateTimeText(AMoment.Moment);
    entry.Reason = AMoment.Reason;
    LogAction(ATransaction, entry);
}

bool TDModule::LockAuto(TDbTransaction &ATransaction, int AAutoId)
{
    TDbQuery lock(FConnection, "SELECT ID FROM AUTO WHERE ID = :autoId_ WITH LOCK", &ATransaction);
    lock.Bind("autoId_", AAutoId).Open();
    if (lock.Next())
        return true;
    FStayRefusal = TStayRefusal::Failed;
    return false;
}

bool TDModule::RunStayChange(const std::function<bool(TDbTransaction &)> &AChange, bool ANoWait)
{
    FStayRefusal = TStayRefusal::None;
    try {
        TDbTransaction transaction(FConnection, false, ANoWait);
        if (!AChange(transaction))
            return false;
        transaction.Commit();
        return true;
    } catch (const TDbError &error) {
        FStayRefusal = error.IsConflict() ? TStayRefusal::Busy : TStayRefusal::Failed;
        return false;
    }
}

int TDModule::OpenStay(TDbTransaction &ATransaction, PAuto AAuto, PPlace APlace, PPayment APayment,
                       int AMinutesPaied, const TStayMoment &AInTime)
{
    const int placeId = APlace ? APlace->Id : 0;
    const int paymentId = APayment && APayment->Id >= 1 ? APayment->Id : 0;
    if (placeId > 0 && !LockFreePlace(FConnection, ATransaction, placeId)) {
        FStayRefusal = TStayRefusal::PlaceBusy;
        return 0;
    }
    // Under the vehicle's row lock no other desk can open a stay for it
    // between this check and the commit.
    if (!LockAuto(ATransaction, AAuto->Id))
        return 0;
    if (HasOpenStay(FConnection, ATransaction, AAuto->Id)) {
        FStayRefusal = TStayRefusal::AutoOnCarPark;
        return 0;
    }
    // The moment is taken under the lock: a desk that checked a vehicle in
    // and out on the place meanwhile wrote an earlier moment, so this stay
    // is the place's newest. A corrected entry changes the stay's IN_TIME,
    // never its CREATED_TIME, which orders the stays.
    const TDateTime now = Now();
    const bool corrected = AInTime.Moment != 0;
    if (corrected
        && !CorrectionAllowed(AInTime, LatestExit(FConnection, ATransaction, AAuto->Id, placeId),
                              TStayRefusal::EntryOverlaps))
        return 0;
    const TDateTime inTime = corrected ? AInTime.Moment : now;
    TDbQuery insert(FConnection,
                    "INSERT INTO AUTO_ACTION (ID_AUTO, IN_TIME, ACTION_TYPE, ID_PAYMENT, ID_PLACE, ID_MANAGER, "
                    "MINUTES_PAIED, CREATED_TIME) VALUES (:autoId_, :inTime_, 1, :paymentId_, :placeId_, "
                    ":managerId_, :minutesPaied_, :createdTime_) RETURNING ID",
                    &ATransaction);
    insert.Bind("autoId_", AAuto->Id)
        .BindDateTime("inTime_", inTime)
        .Bind("paymentId_", paymentId)
        .Bind("placeId_", placeId)
        .Bind("managerId_", CurrentUser.Id)
        .Bind("minutesPaied_", AMinutesPaied)
        .BindDateTime("createdTime_", now)
        .Execute();
    const int stayId = insert.AsInt("ID");
    TDbQuery keep(FConnection, "UPDATE AUTO SET OPEN_ACTION_ID = :stayId_, LAST_IN_TIME = :inTime_ WHERE ID = :autoId_",
                  &ATransaction);
    keep.Bind("stayId_", stayId).BindDateTime("inTime_", inTime).Bind("autoId_", AAuto->Id).Execute();
    if (paymentId > 0) {
        // Every check-in against a payment takes one day of its time,
        // once; less than a day left is kept.
        const int minutes = APayment->Minutes >= 1440 ? APayment->Minutes - 1440 : APayment->Minutes;
        // A voided payment has no time left to draw on.
        TDbQuery draw(FConnection,
                      "UPDATE PAYMENTS SET MINUTES = :minutes_ WHERE ID = :paymentId_ "
                      "AND NOT EXISTS (SELECT 1 FROM PAYMENTS VOIDS WHERE VOIDS.VOID_OF = PAYMENTS.ID)",
                      &ATransaction);
        if (draw.Bind("minutes_", minutes).Bind("paymentId_", paymentId).Execute() == 0) {
            FStayRefusal = TStayRefusal::AlreadyVoided;
            return 0;
        }
        TDbQuery link(FConnection,
                      "INSERT INTO AUTO_PAYMENT (ID_AUTO, ID_PAYMENT, ID_AUTO_ACTION) "
                      "VALUES (:autoId_, :paymentId_, :stayId_)",
                      &ATransaction);
        link.Bind("autoId_", AAuto->Id).Bind("paymentId_", paymentId).Bind("stayId_", stayId).Execute();
    }
    TActionLogEntry entry;
    entry.Action = TLogAction::CheckIn;
    entry.ObjectId = stayId;
    entry.After = QString("%1, место %2, оплачено минут: %3").arg(AAuto->Gosnomer).arg(placeId).arg(AMinutesPaied);
    LogAction(ATransaction, entry);
    if (corrected)
        LogCorrection(ATransaction, stayId, QStringLiteral("Въезд"), now, AInTime);
    return stayId;
}

bool TDModule::StartVisit(PAuto AAuto, PPlace APlace, PPayment APayment, int AMinutesPaied,
                          const TStayMoment &AInTime)
{
    FStayRefusal = TStayRefusal::None;
    if (!AAuto || AAuto->Id == 0)
        return false;
    // The stay, the drawing on the payment and the link are one change.
    return RunStayChange(
        [&](TDbTransaction &transaction) {
            return OpenStay(transaction, AAuto, APlace, APayment, AMinutesPaied, AInTime) > 0;
        },
        true);
}

bool TDModule::StartVisitWithNewPayment(PAuto AAuto, PPlace APlace, PPayment ANewPayment, int AMinutesPaied,
                                        const TStayMoment &AInTime)
{
    FStayRefusal = TStayRefusal::None;
    if (!AAuto || AAuto->Id == 0 || !ANewPayment)
        return false;
    // A refused check-in takes no money: the payment is stored with its stay
    // or not at all.
    TPayment payment = *ANewPayment;
    const bool started = RunStayChange(
        [&](TDbTransaction &transaction) {
            payment.Id = InsertPayment(transaction, payment);
            if (payment.Id == 0)
                return false;
            return OpenStay(transaction, AAuto, APlace, &payment, AMinutesPaied, AInTime) > 0;
        },
        true);
    ANewPayment->Id = started ? payment.Id : 0;
    return started;
}

bool TDModule::StopVisit(PAuto AAuto, const QString &AComments, const TStayMoment &AOutTime)
{
    FStayRefusal = TStayRefusal::None;
    if (!AAuto)
        return false;
    return RunStayChange(
        [&](TDbTransaction &transaction) {
            if (!LockAuto(transaction, AAuto->Id))
                return false;
            const int stayId =
                AAuto->ActionId > 0 ? AAuto->ActionId : NewestStayId(FConnection, transaction, AAuto->Id);
            const TDateTime now = Now();
            const bool corrected = AOutTime.Moment != 0;
            if (corrected
                && !CorrectionAllowed(AOutTime, StayEntry(FConnection, transaction, stayId),
                                      TStayRefusal::ExitBeforeEntry))
                return false;
            // Closes the stay only while it is still open: a second desk that
            // closed it first leaves nothing to change here.
            TDbQuery update(FConnection,
                            "UPDATE AUTO_ACTION SET OUT_TIME = :outTime_, ACTION_TYPE2 = 2, COMMENTS = :comments_ "
                            "WHERE ID = :id_ AND ID_AUTO = :autoId_ AND ACTION_TYPE = 1 AND ACTION_TYPE2 = 0",
                            &transaction);
            update.BindDateTime("outTime_", corrected ? AOutTime.Moment : now)
                .Bind("comments_", AComments)
                .Bind("id_", stayId)
                .Bind("autoId_", AAuto->Id);
            if (update.Execute() == 0) {
                FStayRefusal = TStayRefusal::StayClosed;
                return false;
            }
            KeepOpenStay(FConnection, transaction, AAuto->Id);
            TActionLogEntry entry;
            entry.Action = TLogAction::CheckOut;
            entry.ObjectId = stayId;
            entry.After = AAuto->Gosnomer;
            entry.Reason = AComments;
            LogAction(transaction, entry);
            if (corrected)
                LogCorrection(transaction, stayId, QStringLiteral("Выезд"), now, AOutTime);
            return true;
        },
        true);
}

TVisit TDModule::GetAutoLastVisit(int AAutoId)
{
    TDbQuery query(FConnection, QString("SELECT FIRST 1 %1 FROM AUTO_ACTION WHERE ID_AUTO = :autoId_ "
                                        "AND ACTION_TYPE = 1 ORDER BY CREATED_TIME DESC, ID DESC")
                                    .arg(VisitColumns));
    query.Bind("autoId_", AAutoId).Open();
    return query.Next() ? ReadVisit(query) : TVisit();
}

TVisitList TDModule::GetAutoCurrentVisits(int AAutoId)
{
    TDbQuery query(FConnection, QString("SELECT %1 FROM AUTO_ACTION WHERE ID_AUTO = :autoId_ AND ACTION_TYPE = 1 "
                                        "AND OUT_TIME IS NULL ORDER BY CREATED_TIME DESC, ID DESC")
                                    .arg(VisitColumns));
    query.Bind("autoId_", AAutoId).Open();
    TVisitList visits;
    while (query.Next())
        visits.append(ReadVisit(query));
    return visits;
}

TVisitList TDModule::GetAllAutoVisitList(const QString &AFilter)
{
    const TFilterStatement statement{AFilter, {}};
    TVisitList visits = FilterNamesTable(AFilter, "AUTO") || FilterNamesTable(AFilter, "PLACES")
                                || FilterNamesTable(AFilter, "PAYMENTS")
                            ? VisitsJoinedInEngine(FConnection, statement, nullptr)
                            : VisitsJoinedInMemory(FConnection, statement, nullptr);
    SortByMoment(visits, [](const TVisit &v) { return v.CreatedTime; }, true);
    return visits;
}

TVisitList TDModule::GetVisitList(const TVisitFilter &AFilter)
{
    return ReadVisitList(FConnection, AFilter, nullptr);
}

std::function<TVisitList(TReadControl &)> TDModule::VisitListReader(const TVisitFilter &AFilter) const
{
    return WorkerRead<TVisitList>(DatabaseFileName, ConnectionUser(), ConnectionPassword(),
                                  [AFilter](TDbConnection &connection, TReadControl &control) {
                                      return ReadVisitList(connection, AFilter, &control);
                                  });
}
