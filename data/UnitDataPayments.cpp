// Payments and each vehicle's running total of them.
#include "data/UnitData.h"
#include "data/UnitDataSql.h"

namespace {

// Payments of one vehicle taken at two desks at once raise the same total:
// the later one waits briefly for the earlier instead of failing at once.
constexpr bool NoWait = false;
constexpr bool ReadOnly = false;
// Amounts typed into a filter match to the kopeck.
constexpr double AmountTolerance = 0.005;

const char *const PaymentColumns =
    "PAYMENTS.ID, PAYMENTS.ID_AUTO, PAYMENTS.SUMMA, PAYMENTS.ID_TARIF, PAYMENTS.PERIOD, PAYMENTS.PERIOD_TYPE, "
    "PAYMENTS.PRICE, PAYMENTS.VOLUME, PAYMENTS.CREATED_TIME, PAYMENTS.CREATED_BY, PAYMENTS.COMMENTS, "
    "PAYMENTS.MINUTES_START, PAYMENTS.MINUTES, PAYMENTS.SHIFT_ID, PAYMENTS.PAY_METHOD, PAYMENTS.VOID_OF";

// The payment's own columns. The tariff values are the copies stored with the
// payment; only the tariff's name (set by the caller) is its current one.
TPayment ReadPayment(const TDbQuery &query)
{
    TPayment payment;
    payment.Id = query.AsInt("ID");
    payment.AutoId = query.AsInt("ID_AUTO");
    payment.Summa = query.AsDouble("SUMMA");
    payment.Tarif.Id = query.AsInt("ID_TARIF");
    payment.Tarif.Period = query.AsInt("PERIOD");
    payment.Tarif.PeriodType = query.AsInt("PERIOD_TYPE");
    payment.Tarif.Price = query.AsDouble("PRICE");
    payment.Count = query.AsInt("VOLUME");
    payment.PayTime = query.AsDateTime("CREATED_TIME");
    payment.ManagerId = query.AsInt("CREATED_BY");
    payment.Comments = query.AsString("COMMENTS");
    payment.MinutesStart = query.AsInt("MINUTES_START");
    payment.Minutes = query.AsInt("MINUTES");
    payment.ShiftId = query.AsInt("SHIFT_ID");
    payment.Method = query.AsInt("PAY_METHOD");
    payment.VoidOf = query.AsInt("VOID_OF");
    return payment;
}

// A row of JoinedPaymentSelect: the payment with its tariff's current name.
TPayment ReadJoinedPayment(const TDbQuery &query)
{
    TPayment payment = ReadPayment(query);
    payment.Tarif.Name = query.AsString("TARIF_NAME");
    return payment;
}

// A filter that names the vehicle or the tariff: the engine joins them.
TPaymentList PaymentsJoinedInEngine(TDbConnection &connection, const TFilterStatement &AFilter,
                                    TReadControl *AControl)
{
    TDbQuery query(connection, JoinedPaymentSelect(PaymentColumns) + QString("WHERE 1 = 1\n%1\n").arg(AFilter.Where));
    AFilter.BindTo(query);
    query.Open();
    TPaymentList payments;
    while (query.Next()) {
        CountRow(AControl);
        TPayment payment = ReadJoinedPayment(query);
        payment.Gosnomer = query.AsString("GOSNOMER");
        payment.Model = query.AsString("MODEL");
        payment.Color = query.AsString("COLOR");
        payments.append(std::move(payment));
    }
    return payments;
}

struct TVehicleTexts {
    QString Gosnomer;
    QString Model;
    QString Color;
};

// Any other filter: one scan of the payments, the vehicle's and the tariff's
// texts from tables read once. A payment whose vehicle row is missing is left
// out, as the join with AUTO leaves it out; a missing tariff gives no name.
TPaymentList PaymentsJoinedInMemory(TDbConnection &connection, const TFilterStatement &AFilter,
                                    TReadControl *AControl)
{
    TDbTransaction snapshot(connection, true);
    const QHash<int, TVehicleTexts> vehicles = ReadById<TVehicleTexts>(
        connection, snapshot, "SELECT ID, GOSNOMER, MODEL, COLOR FROM AUTO", [](const TDbQuery &q) {
            return TVehicleTexts{q.AsString("GOSNOMER"), q.AsString("MODEL"), q.AsString("COLOR")};
        });
    const QHash<int, QString> tarifNames = ReadById<QString>(
        connection, snapshot, "SELECT ID, NAME FROM TARIFS", [](const TDbQuery &q) { return q.AsString("NAME"); });
    TDbQuery query(connection,
                   QString("SELECT %1 FROM PAYMENTS WHERE 1 = 1\n%2\n").arg(PaymentColumns, AFilter.Where),
                   &snapshot);
    AFilter.BindTo(query);
    query.Open();
    TPaymentList payments;
    while (query.Next()) {
        CountRow(AControl);
        const auto vehicle = vehicles.constFind(query.AsInt("ID_AUTO"));
        if (vehicle == vehicles.cend())
            continue;
        TPayment payment = ReadPayment(query);
        payment.Tarif.Name = tarifNames.value(payment.Tarif.Id);
        payment.Gosnomer = vehicle->Gosnomer;
        payment.Model = vehicle->Model;
        payment.Color = vehicle->Color;
        payments.append(std::move(payment));
    }
    return payments;
}

void BindPaymentValues(TDbQuery &query, const TPayment &payment)
{
    query.Bind("summa_", payment.Summa)
        .Bind("tarifId_", payment.Tarif.Id)
        .Bind("period_", payment.Tarif.Period)
        .Bind("periodType_", payment.Tarif.PeriodType)
        .Bind("price_", payment.Tarif.Price)
        .Bind("volume_", payment.Count)
        .Bind("minutesStart_", payment.MinutesStart)
        .Bind("minutes_", payment.Minutes)
        .Bind("comments_", payment.Comments);
}

void RaiseCredit(TDbConnection &connection, TDbTransaction &transaction, int autoId, double amount)
{
    TDbQuery raise(connection,
                   "UPDATE AUTO SET SUMMA_KREDIT = COALESCE(SUMMA_KREDIT, 0) + :summa_ WHERE ID = :autoId_",
                   &transaction);
    raise.Bind("summa_", amount).Bind("autoId_", autoId).Execute();
}

// The payment as the action log shows it.
QString PaymentText(const TPayment &APayment)
{
    return QString("%1 руб., %2, тариф %3 x %4")
        .arg(QString::number(APayment.Summa, 'f', 2), PayMethodName(APayment.Method))
        .arg(APayment.Tarif.Id)
        .arg(APayment.Count);
}

QVariant IdOrNull(int AId)
{
    return AId != 0 ? QVariant(AId) : QVariant();
}

// Every payment is one scan with the names joined in memory; a narrower list
// (a period, a vehicle) is found through the indexes with the names joined
// by key in the engine, without reading every vehicle first.
TPaymentList ReadPaymentList(TDbConnection &connection, const TPaymentFilter &AFilter, TReadControl *AControl)
{
    const TFilterStatement statement = PaymentStatement(AFilter);
    TPaymentList payments = statement.Where.isEmpty() ? PaymentsJoinedInMemory(connection, statement, AControl)
                                                      : PaymentsJoinedInEngine(connection, statement, AControl);
    SortByMoment(payments, [](const TPayment &p) { return p.PayTime; }, false);
    return payments;
}

// A payment's amount in kopecks, rounded as the windows round it (half away
// from zero), so that the database's sums equal theirs.
const char *const PaymentKopecks = "CAST(PAYMENTS.SUMMA * 100 AS BIGINT)";

// One row per day of the filter's payments, summed by the engine: the period
// bounds the creation-time index; the number joins the vehicles only when
// given. Every payment's vehicle row exists (vehicles are never deleted), so
// the sums are those of the payments list.
TRevenueDayList ReadRevenueByDay(TDbConnection &connection, const TPaymentFilter &AFilter, TReadControl &AControl)
{
    TFilterStatement statement;
    AddDayBounds(statement, QStringLiteral("PAYMENTS.CREATED_TIME"), AFilter.From, AFilter.To);
    AddPlateContains(statement, AFilter.Plate);
    TDbQuery query(connection,
                   QString("SELECT CAST(PAYMENTS.CREATED_TIME AS DATE) AS DAY_, COUNT(*) AS PAYMENTS_,\n"
                           "SUM(IIF(PAYMENTS.PAY_METHOD = %1, 0, %2)) AS CASH_,\n"
                           "SUM(IIF(PAYMENTS.PAY_METHOD = %1, %2, 0)) AS CARD_,\n"
                           "SUM(IIF(PAYMENTS.VOID_OF IS NULL, 0, %2)) AS VOIDS_\n"
                           "FROM PAYMENTS\n%3"
                           "WHERE 1 = 1 %4\n"
                           "GROUP BY 1 ORDER BY 1")
                       .arg(PayCard)
                       .arg(PaymentKopecks,
                            AFilter.Plate.isEmpty() ? QString() : QStringLiteral("JOIN AUTO ON AUTO.ID = PAYMENTS.ID_AUTO\n"),
                            statement.Where));
    statement.BindTo(query);
    query.Open();
    TRevenueDayList days;
    while (query.Next()) {
        AControl.CountRow();
        TRevenueDay day;
        day.Day = DateTimeToQt(query.AsDateTime("DAY_")).date();
        day.Payments = query.AsInt("PAYMENTS_");
        day.CashKopecks = query.AsInt64("CASH_");
        day.CardKopecks = query.AsInt64("CARD_");
        day.VoidKopecks = query.AsInt64("VOIDS_");
        days.append(day);
    }
    return days;
}

} // namespace

// Table names stay unaliased: callers' filters qualify columns with them
// (AUTO.ID, PAYMENTS.MINUTES, PAYMENTS.CREATED_TIME).
QString JoinedPaymentSelect(const char *AColumns)
{
    return QString("SELECT %1, TARIFS.NAME AS TARIF_NAME, AUTO.GOSNOMER, AUTO.MODEL, AUTO.COLOR\n"
                   "FROM PAYMENTS\n"
                   "JOIN AUTO ON AUTO.ID = PAYMENTS.ID_AUTO\n"
                   "LEFT JOIN TARIFS ON TARIFS.ID = PAYMENTS.ID_TARIF\n")
        .arg(AColumns);
}

TFilterStatement PaymentStatement(const TPaymentFilter &AFilter)
{
    TFilterStatement statement;
    AddDayBounds(statement, QStringLiteral("PAYMENTS.CREATED_TIME"), AFilter.From, AFilter.To);
    if (AFilter.Summa)
        statement.Add(QStringLiteral("ABS(PAYMENTS.SUMMA - :summa_) < %1").arg(AmountTolerance), QStringLiteral("summa_"),
                      *AFilter.Summa);
    if (AFilter.AutoId > 0)
        statement.Add(QStringLiteral("PAYMENTS.ID_AUTO = :autoId_"), QStringLiteral("autoId_"), AFilter.AutoId);
    AddPlateContains(statement, AFilter.Plate);
    return statement;
}

bool HasRight(const TUser &AUser, TUserRight ARight)
{
    return AUser.Role == 1 || (AUser.AccessRights & ARight) != 0;
}

QString PayMethodName(int AMethod)
{
    return AMethod == PayCard ? QStringLiteral("Карта") : QStringLiteral("Наличные");
}

// The payment and the raise of the vehicle's total are one change, so the
// total always equals the sum of the stored payments.
// The payment carries the shift of its cashier, so that it is counted in
// that shift whenever it was taken. Without an open shift nothing is written,
// not even a payment number drawn: 0 with the refusal NoShift.
int TDModule::InsertPayment(TDbTransaction &ATransaction, const TPayment &APayment)
{
    const int shiftId = OpenShiftOf(ATransaction, CurrentUser.Id);
    if (shiftId == 0) {
        FStayRefusal = TStayRefusal::NoShift;
        return 0;
    }
    TDbQuery insert(FConnection,
                    "INSERT INTO PAYMENTS (ID_AUTO, SUMMA, ID_TARIF, PERIOD, PERIOD_TYPE, PRICE, VOLUME, "
                    "MINUTES_START, MINUTES, COMMENTS, CREATED_BY, CREATED_TIME, SHIFT_ID, PAY_METHOD, VOID_OF) "
                    "VALUES (:autoId_, :summa_, :tarifId_, :period_, :periodType_, :price_, :volume_, "
                    ":minutesStart_, :minutes_, :comments_, :createdBy_, :createdTime_, :shiftId_, :method_, "
                    ":voidOf_) RETURNING ID",
                    &ATransaction);
    BindPaymentValues(insert, APayment);
    insert.Bind("autoId_", APayment.AutoId)
        .Bind("createdBy_", CurrentUser.Id)
        .BindDateTime("createdTime_", Now())
        .Bind("shiftId_", shiftId)
        .Bind("method_", APayment.Method)
        .Bind("voidOf_", IdOrNull(APayment.VoidOf))
        .Execute();
    const int id = insert.AsInt("ID");
    RaiseCredit(FConnection, ATransaction, APayment.AutoId, APayment.Summa);
    if (APayment.VoidOf == 0) {
        TActionLogEntry entry;
        entry.Action = TLogAction::Payment;
        entry.ObjectId = id;
        entry.After = PaymentText(APayment);
        LogAction(ATransaction, entry);
    }
    return id;
}

int TDModule::AddPayment(PPayment APayment)
{
    int id = 0;
    const bool added = RunStayChange(
        [&](TDbTransaction &transaction) {
            id = InsertPayment(transaction, *APayment);
            return id != 0;
        },
        NoWait);
    return added ? id : 0;
}

bool TDModule::UpdatePayment(PPayment APayment)
{
    try {
        // The payment stays the vehicle's; a changed amount moves the
        // vehicle's total by the difference.
        TDbTransaction transaction(FConnection, ReadOnly, NoWait);
        TDbQuery old(FConnection, "SELECT ID_AUTO, SUMMA FROM PAYMENTS WHERE ID = :paymentId_ WITH LOCK",
                     &transaction);
        old.Bind("paymentId_", APayment->Id).Open();
        if (!old.Next())
            return false;
        const int autoId = old.AsInt("ID_AUTO");
        const double oldSumma = old.AsDouble("SUMMA");
        old.Close();
        TDbQuery update(FConnection,
                        "UPDATE PAYMENTS SET SUMMA = :summa_, ID_TARIF = :tarifId_, PERIOD = :period_, "
                        "PERIOD_TYPE = :periodType_, PRICE = :price_, VOLUME = :volume_, "
                        "MINUTES_START = :minutesStart_, MINUTES = :minutes_, COMMENTS = :comments_ "
                        "WHERE ID = :paymentId_",
                        &transaction);
        BindPaymentValues(update, *APayment);
        update.Bind("paymentId_", APayment->Id);
        if (update.Execute() == 0)
            return false;
        if (APayment->Summa != oldSumma)
            RaiseCredit(FConnection, transaction, autoId, APayment->Summa - oldSumma);
        transaction.Commit();
        return true;
    } catch (const TDbError &) {
        return false;
    }
}

TPayment TDModule::GetPaymentById(int APaymentId)
{
    TDbQuery query(FConnection, JoinedPaymentSelect(PaymentColumns) + "WHERE PAYMENTS.ID = :paymentId_");
    query.Bind("paymentId_", APaymentId).Open();
    return query.Next() ? ReadJoinedPayment(query) : TPayment();
}

TPaymentList TDModule::GetPaymentList(const QString &AFilter)
{
    const TFilterStatement filter{AFilter, {}};
    TPaymentList payments = FilterNamesTable(AFilter, "AUTO") || FilterNamesTable(AFilter, "TARIFS")
                                ? PaymentsJoinedInEngine(FConnection, filter, nullptr)
                                : PaymentsJoinedInMemory(FConnection, filter, nullptr);
    SortByMoment(payments, [](const TPayment &p) { return p.PayTime; }, false);
    return payments;
}

TPaymentList TDModule::GetPaymentList(const TPaymentFilter &AFilter)
{
    return ReadPaymentList(FConnection, AFilter, nullptr);
}

std::function<TPaymentList(TReadControl &)> TDModule::PaymentListReader(const TPaymentFilter &AFilter) const
{
    return WorkerRead<TPaymentList>(DatabaseFileName, ConnectionUser(), ConnectionPassword(),
                                    [AFilter](TDbConnection &connection, TReadControl &control) {
                                        return ReadPaymentList(connection, AFilter, &control);
                                    });
}

std::function<TRevenueDayList(TReadControl &)> TDModule::RevenueByDayReader(const TPaymentFilter &AFilter) const
{
    return WorkerRead<TRevenueDayList>(DatabaseFileName, ConnectionUser(), ConnectionPassword(),
                                       [AFilter](TDbConnection &connection, TReadControl &control) {
                                           return ReadRevenueByDay(connection, AFilter, control);
                                       });
}

bool TDModule::PayStayDebt(PPayment APayment, int AActionId, int AMinutesPaiedSeen)
{
    // The vehicle's row is locked first, as check-in and check-out lock it,
    // so that desks working on one vehicle queue instead of deadlocking.
    TPayment payment = *APayment;
    payment.Minutes = 0;
    const bool paid = RunStayChange(
        [&](TDbTransaction &transaction) {
            if (!LockAuto(transaction, payment.AutoId))
                return false;
            TDbQuery stay(FConnection,
                          "SELECT ID_AUTO, ACTION_TYPE2, MINUTES_PAIED FROM AUTO_ACTION "
                          "WHERE ID = :actionId_ AND ACTION_TYPE = 1 WITH LOCK",
                          &transaction);
            stay.Bind("actionId_", AActionId).Open();
            if (!stay.Next() || stay.AsInt("ID_AUTO") != payment.AutoId || stay.AsInt("ACTION_TYPE2") != 0) {
                FStayRefusal = TStayRefusal::StayClosed;
                return false;
            }
            if (stay.AsInt("MINUTES_PAIED") != AMinutesPaiedSeen) {
                FStayRefusal = TStayRefusal::AlreadyPaid;
                return false;
            }
            stay.Close();
            payment.Id = InsertPayment(transaction, payment);
            if (payment.Id == 0)
                return false;
            TDbQuery link(FConnection,
                          "INSERT INTO AUTO_PAYMENT (ID_AUTO, ID_PAYMENT, ID_AUTO_ACTION) "
                          "VALUES (:autoId_, :paymentId_, :actionId_)",
                          &transaction);
            link.Bind("autoId_", payment.AutoId).Bind("paymentId_", payment.Id).Bind("actionId_", AActionId).Execute();
            // Raised in the statement itself, so nothing read earlier is
            // written back.
            TDbQuery raise(FConnection,
                           "UPDATE AUTO_ACTION SET SUMMA = COALESCE(SUMMA, 0) + :summaPaied_, "
                           "MINUTES_PAIED = COALESCE(MINUTES_PAIED, 0) + :minutesPaied_ WHERE ID = :actionId_",
                           &transaction);
            raise.Bind("summaPaied_", payment.Summa)
                .Bind("minutesPaied_", payment.MinutesStart)
                .Bind("actionId_", AActionId)
                .Execute();
            return true;
        },
        NoWait);
    if (paid)
        *APayment = payment;
    return paid;
}

namespace {

// What a payment still holds when it is voided, read under the vehicle's lock.
struct TVoidSource {
    TPayment Payment;
    bool Voided = false;
    int StayId = 0;       // the newest stay it was credited to
    bool StayOpen = false;
    int StayMinutes = 0;
    // The stay's amount holds its debt payments, not the one it began with.
    bool InStayAmount = false;
};

TVoidSource ReadVoidSource(TDbConnection &connection, TDbTransaction &transaction, int paymentId)
{
    TVoidSource source;
    TDbQuery payment(connection, QString("SELECT %1 FROM PAYMENTS WHERE ID = :paymentId_").arg(PaymentColumns),
                     &transaction);
    payment.Bind("paymentId_", paymentId).Open();
    if (!payment.Next())
        return source;
    source.Payment = ReadPayment(payment);
    payment.Close();
    TDbQuery voided(connection, "SELECT FIRST 1 ID FROM PAYMENTS WHERE VOID_OF = :paymentId_", &transaction);
    voided.Bind("paymentId_", paymentId).Open();
    source.Voided = voided.Next() || source.Payment.VoidOf != 0 || source.Payment.Summa <= 0;
    voided.Close();
    TDbQuery stay(connection,
                  "SELECT FIRST 1 A.ID, A.ACTION_TYPE2, A.MINUTES_PAIED, A.ID_PAYMENT FROM AUTO_PAYMENT AP "
                  "JOIN AUTO_ACTION A ON A.ID = AP.ID_AUTO_ACTION WHERE AP.ID_PAYMENT = :paymentId_ "
                  "ORDER BY A.IN_TIME DESC, A.ID DESC",
                  &transaction);
    stay.Bind("paymentId_", paymentId).Open();
    if (stay.Next()) {
        source.StayId = stay.AsInt("ID");
        source.StayOpen = stay.AsInt("ACTION_TYPE2") == 0;
        source.StayMinutes = stay.AsInt("MINUTES_PAIED");
        source.InStayAmount = stay.AsInt("ID_PAYMENT") != paymentId;
    }
    return source;
}

} // namespace

bool TDModule::VoidPayment(int APaymentId, const QString &AReason, PPayment AVoid)
{
    FStayRefusal = TStayRefusal::None;
    if (!HasRight(CurrentUser, RightVoidPayments)) {
        FStayRefusal = TStayRefusal::NotAllowed;
        return false;
    }
    const int autoId = GetPaymentById(APaymentId).AutoId;
    TPayment reversal;
    // The vehicle's lock, as payments and stays take it, queues two desks
    // voiding one payment; the unique index on VOID_OF is the last guard.
    const bool voided = RunStayChange(
        [&](TDbTransaction &transaction) {
            if (!LockAuto(transaction, autoId))
                return false;
            const TVoidSource source = ReadVoidSource(FConnection, transaction, APaymentId);
            if (source.Payment.Id == 0 || source.Voided) {
                FStayRefusal = source.Payment.Id == 0 ? TStayRefusal::Failed : TStayRefusal::AlreadyVoided;
                return false;
            }
            const TPayment &original = source.Payment;
            // The minutes an open stay drew from the payment go back with it,
            // so the stay owes them again; a closed stay used them up.
            const int taken = source.StayOpen ? qMin(original.MinutesStart - original.Minutes, source.StayMinutes) : 0;
            reversal = original;
            reversal.Summa = -original.Summa;
            reversal.Count = -original.Count;
            reversal.MinutesStart = -taken;
            reversal.Minutes = 0;
            reversal.VoidOf = original.Id;
            reversal.Comments = AReason;
            reversal.Id = InsertPayment(transaction, reversal);
            if (reversal.Id == 0)
                return false;
            if (source.StayId != 0) {
                TDbQuery link(FConnection,
                              "INSERT INTO AUTO_PAYMENT (ID_AUTO, ID_PAYMENT, ID_AUTO_ACTION) "
                              "VALUES (:autoId_, :paymentId_, :actionId_)",
                              &transaction);
                link.Bind("autoId_", autoId).Bind("paymentId_", reversal.Id).Bind("actionId_", source.StayId).Execute();
                TDbQuery lower(FConnection,
                               "UPDATE AUTO_ACTION SET SUMMA = COALESCE(SUMMA, 0) - :summa_, "
                               "MINUTES_PAIED = COALESCE(MINUTES_PAIED, 0) - :minutes_ WHERE ID = :actionId_",
                               &transaction);
                lower.Bind("summa_", source.InStayAmount ? original.Summa : 0.0)
                    .Bind("minutes_", taken).Bind("actionId_", source.StayId).Execute();
            }
            TActionLogEntry entry;
            entry.Action = TLogAction::Void;
            entry.ObjectId = original.Id;
            entry.Before = PaymentText(original);
            entry.After = PaymentText(reversal);
            entry.Reason = AReason;
            LogAction(transaction, entry);
            return true;
        },
        NoWait);
    // A desk that lost the race waited for the vehicle or hit the unique
    // index: it says what happened rather than that the database failed.
    if (!voided && (FStayRefusal == TStayRefusal::Busy || FStayRefusal == TStayRefusal::Failed)
        && !GetPaymentList(QString("AND PAYMENTS.VOID_OF = %1").arg(APaymentId)).isEmpty())
        FStayRefusal = TStayRefusal::AlreadyVoided;
    if (voided && AVoid)
        *AVoid = reversal;
    return voided;
}
