// Cash shifts: the cashier's payments between the opening and the closing of
// a shift, and the cash counted at its end.
#include <QHash>

#include "data/UnitData.h"
#include "data/UnitDataSql.h"

namespace {

// Passed where a transaction's read-only flag goes, so the shift transactions below can write; the
// report's snapshot passes true instead.
constexpr bool ReadOnly = false;
// Two desks of one cashier wait briefly for each other instead of failing.
constexpr bool NoWait = false;

// The user name is built from three COALESCEd parts and then trimmed. A missing part, or a missing
// user row (the join is LEFT), gives empty pieces instead of a NULL name, and the shift is still
// listed. The text ends in a newline so callers can append their WHERE.
const char *const ShiftSelect =
    "SELECT SHIFTS.ID, SHIFTS.USER_ID, SHIFTS.OPENED_TIME, SHIFTS.CLOSED_TIME, SHIFTS.EXPECTED, "
    "SHIFTS.COUNTED, SHIFTS.DIFFERENCE, SHIFTS.COMMENTS, SHIFTS.OPENING_CASH, "
    "TRIM(COALESCE(USERS.LAST_NAME, '') || ' ' || COALESCE(USERS.FIRST_NAME, '') || ' ' || "
    "COALESCE(USERS.MIDDLE_NAME, '')) AS USER_NAME\n"
    "FROM SHIFTS\n"
    "LEFT JOIN USERS ON USERS.ID = SHIFTS.USER_ID\n";

// The session value under which a desk's connection names its shift.
const char *const RunShiftName = "TOLLVANE_SHIFT";

// A payment belongs to the shift it was taken in; one stored before payments
// carried their shift belongs to the shift its cashier had open at the time.
// Each side of the OR is found through its own index (the shift's, the
// cashier's by time); an OR nested in the second side made the engine read
// every payment for each shift.
const char *const PaymentOfShift =
    "(PAYMENTS.SHIFT_ID = SHIFTS.ID OR (PAYMENTS.CREATED_BY = SHIFTS.USER_ID "
    "AND PAYMENTS.CREATED_TIME >= SHIFTS.OPENED_TIME "
    "AND PAYMENTS.CREATED_TIME <= COALESCE(SHIFTS.CLOSED_TIME, TIMESTAMP '9999-12-31 23:59:59') "
    "AND PAYMENTS.SHIFT_ID IS NULL))";

// An open shift has a NULL CLOSED_TIME, which is read as 0; other code can test ClosedTime against
// 0 to tell an open shift.
TShift ReadShift(const TDbQuery &query)
{
    TShift shift;
    shift.Id = query.AsInt("ID");
    shift.UserId = query.AsInt("USER_ID");
    shift.UserName = query.AsString("USER_NAME");
    shift.OpenedTime = query.AsDateTime("OPENED_TIME");
    shift.ClosedTime = query.IsNull("CLOSED_TIME") ? 0 : query.AsDateTime("CLOSED_TIME");
    shift.Expected = query.AsDouble("EXPECTED");
    shift.Counted = query.AsDouble("COUNTED");
    shift.Difference = query.AsDouble("DIFFERENCE");
    shift.Comments = query.AsString("COMMENTS");
    shift.OpeningCash = query.AsDouble("OPENING_CASH");
    return shift;
}

// Expects the columns of ReadShiftList's payment statement. GOSNOMER and TARIF_NAME come from LEFT
// JOINs, so a payment whose vehicle or tariff row is gone is still read.
TPayment ReadShiftPayment(const TDbQuery &query)
{
    TPayment payment;
    payment.Id = query.AsInt("ID");
    payment.AutoId = query.AsInt("ID_AUTO");
    payment.Gosnomer = query.AsString("GOSNOMER");
    payment.Summa = query.AsDouble("SUMMA");
    payment.Tarif.Id = query.AsInt("ID_TARIF");
    payment.Tarif.Name = query.AsString("TARIF_NAME");
    payment.Count = query.AsInt("VOLUME");
    payment.PayTime = query.AsDateTime("CREATED_TIME");
    payment.ManagerId = query.AsInt("CREATED_BY");
    payment.Comments = query.AsString("COMMENTS");
    payment.ShiftId = query.AsInt("SHIFT_ID");
    payment.Method = query.AsInt("PAY_METHOD");
    payment.VoidOf = query.AsInt("VOID_OF");
    return payment;
}

// The money of the shift as stored in the transaction: payments and voids by
// method, cash moved in and out.
TShiftFigures ReadFigures(TDbConnection &connection, TDbTransaction *transaction, int shiftId)
{
    // One aggregate row over the shift and its payments. MAX only lifts the shift's single
    // OPENING_CASH out of the aggregate. A NULL pay method counts as 0, the cash column. For
    // example, cash payments of 500 and 300 and a card payment of 200 give CASH_PAID 800 and
    // CARD_PAID 200. Rows with VOID_OF set are summed negated into the *_BACK columns.
    TShiftFigures figures;
    TDbQuery payments(connection,
                      QString("SELECT MAX(SHIFTS.OPENING_CASH) AS OPENING_CASH,\n"
                              "SUM(IIF(%2 = 0 AND PAYMENTS.VOID_OF IS NULL, PAYMENTS.SUMMA, 0)) AS CASH_PAID,\n"
                              "SUM(IIF(%2 = 1 AND PAYMENTS.VOID_OF IS NULL, PAYMENTS.SUMMA, 0)) AS CARD_PAID,\n"
                              "SUM(IIF(%2 = 0 AND PAYMENTS.VOID_OF IS NOT NULL, -PAYMENTS.SUMMA, 0)) AS CASH_BACK,\n"
                              "SUM(IIF(%2 = 1 AND PAYMENTS.VOID_OF IS NOT NULL, -PAYMENTS.SUMMA, 0)) AS CARD_BACK\n"
                              "FROM SHIFTS\nLEFT JOIN PAYMENTS ON %1\nWHERE SHIFTS.ID = :shiftId_")
                          .arg(PaymentOfShift, "COALESCE(PAYMENTS.PAY_METHOD, 0)"),
                      transaction);
    payments.Bind("shiftId_", shiftId).Open();
    if (payments.Next()) {
        figures.OpeningCash = payments.AsDouble("OPENING_CASH");
        figures.CashPayments = payments.AsDouble("CASH_PAID");
        figures.CardPayments = payments.AsDouble("CARD_PAID");
        figures.CashRefunds = payments.AsDouble("CASH_BACK");
        figures.CardRefunds = payments.AsDouble("CARD_BACK");
    }
    // Closed before the second statement is run in the same transaction.
    payments.Close();
    // Positive movements add up to CASH_IN, and negative ones to CASH_OUT as a positive number.
    // For example, +1000, -300 and -200 give CASH_IN 1000 and CASH_OUT 500.
    TDbQuery moves(connection,
                   "SELECT SUM(IIF(AMOUNT > 0, AMOUNT, 0)) AS CASH_IN, SUM(IIF(AMOUNT < 0, -AMOUNT, 0)) AS CASH_OUT "
                   "FROM SHIFT_CASH WHERE SHIFT_ID = :shiftId_",
                   transaction);
    moves.Bind("shiftId_", shiftId).Open();
    if (moves.Next()) {
        figures.CashIn = moves.AsDouble("CASH_IN");
        figures.CashOut = moves.AsDouble("CASH_OUT");
    }
    return figures;
}

// Shifts matching the filter, the oldest first, each with its payments.
TShiftList ReadShiftList(TDbConnection &connection, TDbTransaction *transaction, const QString &AFilter)
{
    // AFilter is pasted as-is after "WHERE 1 = 1", so it must start with AND, as GetShiftList's
    // caller does; an empty filter lists every shift.
    TDbQuery query(connection, QString(ShiftSelect) + QString("WHERE 1 = 1\n%1\n").arg(AFilter), transaction);
    query.Open();
    TShiftList shifts;
    while (query.Next())
        shifts.append(ReadShift(query));
    // Ordered in memory by opening time, so the statement needs no ORDER BY.
    SortByMoment(shifts, [](const TShift &s) { return s.OpenedTime; }, false);
    // Maps each shift id to its index in the list, so the single payment statement can hand each
    // row to its shift.
    QHash<int, qsizetype> positions;
    for (qsizetype i = 0; i < shifts.size(); ++i)
        positions.insert(shifts[i].Id, i);

    // Every payment of those shifts in one statement, handed to its shift.
    TDbQuery payments(connection,
                      QString("SELECT SHIFTS.ID AS SHIFT_ID, PAYMENTS.ID, PAYMENTS.ID_AUTO, PAYMENTS.SUMMA, "
                              "PAYMENTS.ID_TARIF, TARIFS.NAME AS TARIF_NAME, PAYMENTS.VOLUME, "
                              "PAYMENTS.CREATED_TIME, PAYMENTS.CREATED_BY, PAYMENTS.COMMENTS, PAYMENTS.SHIFT_ID, "
                              "PAYMENTS.PAY_METHOD, PAYMENTS.VOID_OF, AUTO.GOSNOMER\n"
                              "FROM SHIFTS\n"
                              "LEFT JOIN USERS ON USERS.ID = SHIFTS.USER_ID\n"
                              "JOIN PAYMENTS ON %1\n"
                              "LEFT JOIN AUTO ON AUTO.ID = PAYMENTS.ID_AUTO\n"
                              "LEFT JOIN TARIFS ON TARIFS.ID = PAYMENTS.ID_TARIF\n"
                              "WHERE 1 = 1\n%2\n")
                          .arg(PaymentOfShift, AFilter),
                      transaction);
    // This statement repeats the same filter and the USERS join, so a filter naming USERS columns
    // works in both statements. Its JOIN to PAYMENTS is inner, so a shift with no payments simply
    // gets no rows here.
    payments.Open();
    while (payments.Next()) {
        // A payment whose shift is not in the list is dropped. Without a shared transaction, the
        // two statements can see different moments, for example when a shift is opened between
        // them.
        const auto found = positions.constFind(payments.AsInt("SHIFT_ID"));
        if (found != positions.constEnd())
            shifts[*found].Payments.append(ReadShiftPayment(payments));
    }
    // Payments are sorted by pay time within each shift, after all shifts have been filled.
    for (TShift &shift : shifts)
        SortByMoment(shift.Payments, [](const TPayment &p) { return p.PayTime; }, false);
    return shifts;
}

// The order comes from SQL: creation time, then id to break ties.
TCashMovementList ReadCashMovements(TDbConnection &connection, TDbTransaction *transaction, int AShiftId)
{
    TDbQuery query(connection,
                   "SELECT ID, SHIFT_ID, CREATED_TIME, USER_ID, AMOUNT, REASON FROM SHIFT_CASH "
                   "WHERE SHIFT_ID = :shiftId_ ORDER BY CREATED_TIME, ID",
                   transaction);
    query.Bind("shiftId_", AShiftId).Open();
    TCashMovementList moves;
    while (query.Next()) {
        TCashMovement move;
        move.Id = query.AsInt("ID");
        move.ShiftId = query.AsInt("SHIFT_ID");
        move.CreatedTime = query.AsDateTime("CREATED_TIME");
        move.UserId = query.AsInt("USER_ID");
        move.Amount = query.AsDouble("AMOUNT");
        move.Reason = query.AsString("REASON");
        moves.append(move);
    }
    return moves;
}

// The shift report's read: the shifts and, for each, its money and cash
// moved, all of one moment.
TShiftReport ReadShiftReport(TDbConnection &connection, const QString &AFilter, TReadControl &control)
{
    // A read-only snapshot, so the list, each shift's figures and each shift's movements all
    // describe one moment.
    TDbTransaction snapshot(connection, true);
    TShiftReport report;
    report.Shifts = ReadShiftList(connection, &snapshot, AFilter);
    // Figures and Moves are appended in the same order as Shifts, so all three are aligned by
    // index. CountRow is called once per shift.
    for (const TShift &shift : report.Shifts) {
        control.CountRow();
        report.Figures.append(ReadFigures(connection, &snapshot, shift.Id));
        report.Moves.append(ReadCashMovements(connection, &snapshot, shift.Id));
    }
    return report;
}

// Two decimals followed by the currency suffix: 1234.5 becomes "1234.50" plus the suffix.
QString MoneyText(double AAmount)
{
    return QString::number(AAmount, 'f', 2) + " руб.";
}

} // namespace

// Returns the id of the new shift, the id of the cashier's shift that is already open, or 0 when
// the user row is missing or any database error occurs. Because NoWait is false, a second desk
// waits on the lock instead of failing.
int TDModule::OpenShift(int AUserId, double AOpeningCash)
{
    try {
        // The cashier's row lock makes two desks of one cashier open one shift.
        TDbTransaction transaction(FConnection, ReadOnly, NoWait);
        TDbQuery lock(FConnection, "SELECT ID FROM USERS WHERE ID = :userId_ WITH LOCK", &transaction);
        lock.Bind("userId_", AUserId).Open();
        // No such user: nothing is inserted and 0 is returned.
        if (!lock.Next())
            return 0;
        lock.Close();
        TDbQuery open(FConnection,
                      "SELECT FIRST 1 ID FROM SHIFTS WHERE USER_ID = :userId_ AND CLOSED_TIME IS NULL "
                      "ORDER BY OPENED_TIME DESC",
                      &transaction);
        open.Bind("userId_", AUserId).Open();
        // Two desks racing here both end up with this id, since the lock makes the second one see
        // the first one's committed shift.
        if (open.Next())
            return open.AsInt("ID");
        open.Close();
        TDbQuery insert(FConnection,
                        "INSERT INTO SHIFTS (USER_ID, OPENED_TIME, OPENING_CASH) "
                        "VALUES (:userId_, :openedTime_, :openingCash_) RETURNING ID",
                        &transaction);
        // The new id is read from the RETURNING clause after Execute.
        insert.Bind("userId_", AUserId).BindDateTime("openedTime_", Now()).Bind("openingCash_", AOpeningCash).Execute();
        const int id = insert.AsInt("ID");
        TActionLogEntry entry;
        entry.UserId = AUserId;
        entry.Action = TLogAction::ShiftOpen;
        entry.ObjectId = id;
        entry.After = "Размен: " + MoneyText(AOpeningCash);
        LogAction(transaction, entry);
        transaction.Commit();
        return id;
    } catch (const TDbError &) {
        return 0;
    }
}

// Outside any explicit transaction. If a cashier has several open shifts, the newest one is taken;
// if none, a default TShift is returned.
TShift TDModule::GetOpenShift(int AUserId)
{
    TDbQuery query(FConnection, QString(ShiftSelect)
                                    + "WHERE SHIFTS.USER_ID = :userId_ AND SHIFTS.CLOSED_TIME IS NULL\n"
                                      "ORDER BY SHIFTS.OPENED_TIME DESC");
    query.Bind("userId_", AUserId).Open();
    return query.Next() ? ReadShift(query) : TShift();
}

// The lock on the shift row, together with the CLOSED_TIME test, makes a second close from another
// desk return false instead of overwriting the first count. The difference is counted minus
// expected: with 4800 counted and 5000 expected it is -200.
bool TDModule::CloseShift(PShift AShift)
{
    try {
        TDbTransaction transaction(FConnection, ReadOnly, NoWait);
        TDbQuery lock(FConnection, "SELECT CLOSED_TIME FROM SHIFTS WHERE ID = :shiftId_ WITH LOCK", &transaction);
        lock.Bind("shiftId_", AShift->Id).Open();
        if (!lock.Next() || !lock.IsNull("CLOSED_TIME"))
            return false;
        lock.Close();
        const TDateTime closedTime = Now();
        // Counted against the payments stored up to the closing, whatever the
        // dialog showed when it opened.
        const double expected = ReadFigures(FConnection, &transaction, AShift->Id).ExpectedCash();
        TDbQuery update(FConnection,
                        "UPDATE SHIFTS SET CLOSED_TIME = :closedTime_, EXPECTED = :expected_, COUNTED = :counted_, "
                        "DIFFERENCE = :difference_, COMMENTS = :comments_ WHERE ID = :shiftId_",
                        &transaction);
        update.BindDateTime("closedTime_", closedTime)
            .Bind("expected_", expected)
            .Bind("counted_", AShift->Counted)
            .Bind("difference_", AShift->Counted - expected)
            .Bind("comments_", AShift->Comments)
            .Bind("shiftId_", AShift->Id)
            .Execute();
        TActionLogEntry entry;
        entry.Action = TLogAction::ShiftClose;
        entry.ObjectId = AShift->Id;
        entry.After = QString("Ожидалось: %1, пересчитано: %2, расхождение: %3")
                          .arg(MoneyText(expected), MoneyText(AShift->Counted), MoneyText(AShift->Counted - expected));
        entry.Reason = AShift->Comments;
        LogAction(transaction, entry);
        transaction.Commit();
        // The caller's shift is updated only after the commit, so a failure leaves it unchanged.
        AShift->ClosedTime = closedTime;
        AShift->Expected = expected;
        AShift->Difference = AShift->Counted - expected;
        return true;
    } catch (const TDbError &) {
        return false;
    }
}

// Shift id 0 stores an empty value, which ShiftRunElsewhere's text comparison never matches
// against a real id.
void TDModule::RunShift(int AShiftId)
{
    FConnection.SetSessionValue(RunShiftName, AShiftId != 0 ? QString::number(AShiftId) : QString());
}

// The session value is compared as text, so it must be written with QString::number, as RunShift
// does. Only other attachments count, so this desk's own value is ignored.
bool TDModule::ShiftRunElsewhere(int AShiftId)
{
    // The monitoring tables show the attachments of the desks' own database
    // user, which every desk shares; a read of its own sees them as they are now.
    TDbQuery run(FConnection, "SELECT FIRST 1 1 AS RUN FROM MON$CONTEXT_VARIABLES "
                              "WHERE MON$VARIABLE_NAME = :name_ AND MON$VARIABLE_VALUE = :shiftId_ "
                              "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
    run.Bind("name_", QString::fromLatin1(RunShiftName)).Bind("shiftId_", QString::number(AShiftId)).Open();
    return run.Next();
}

// Reuses the list read with a filter on the shift's id; returns an empty list if that shift no
// longer exists.
TPaymentList TDModule::GetShiftPayments(const TShift &AShift)
{
    const TShiftList shifts = GetShiftList(QString("AND (SHIFTS.ID = %1)").arg(AShift.Id));
    return shifts.isEmpty() ? TPaymentList() : shifts.first().Payments;
}

// With a null transaction, the shift statement and the payment statement are not tied to one
// snapshot.
TShiftList TDModule::GetShiftList(const QString &AFilter)
{
    return ReadShiftList(FConnection, nullptr, AFilter);
}

// Runs inside RunStayChange and is refused with NoShift when the current user has no open shift.
// The amount's sign carries the direction: positive is money put in, negative is money taken out.
bool TDModule::AddCashMovement(double AAmount, const QString &AReason)
{
    return RunStayChange(
        [&](TDbTransaction &transaction) {
            const int shiftId = OpenShiftOf(transaction, CurrentUser.Id);
            if (shiftId == 0) {
                FStayRefusal = TStayRefusal::NoShift;
                return false;
            }
            TDbQuery insert(FConnection,
                            "INSERT INTO SHIFT_CASH (SHIFT_ID, CREATED_TIME, USER_ID, AMOUNT, REASON) "
                            "VALUES (:shiftId_, :createdTime_, :userId_, :amount_, :reason_) RETURNING ID",
                            &transaction);
            insert.Bind("shiftId_", shiftId)
                .BindDateTime("createdTime_", Now())
                .Bind("userId_", CurrentUser.Id)
                .Bind("amount_", AAmount)
                .Bind("reason_", AReason)
                .Execute();
            TActionLogEntry entry;
            // Zero is logged as CashOut; the logged text shows only the amount's size.
            entry.Action = AAmount > 0 ? TLogAction::CashIn : TLogAction::CashOut;
            entry.ObjectId = insert.AsInt("ID");
            entry.After = MoneyText(qAbs(AAmount));
            entry.Reason = AReason;
            LogAction(transaction, entry);
            return true;
        },
        NoWait);
}

TCashMovementList TDModule::GetCashMovements(int AShiftId)
{
    return ReadCashMovements(FConnection, nullptr, AShiftId);
}

TShiftFigures TDModule::GetShiftFigures(int AShiftId)
{
    return ReadFigures(FConnection, nullptr, AShiftId);
}

// Reads inside the caller's transaction, so it sees that transaction's own changes. Returns 0 when
// no shift is open, and the newest id when several are open.
int TDModule::OpenShiftOf(TDbTransaction &ATransaction, int AUserId)
{
    TDbQuery open(FConnection,
                  "SELECT FIRST 1 ID FROM SHIFTS WHERE USER_ID = :userId_ AND CLOSED_TIME IS NULL "
                  "ORDER BY OPENED_TIME DESC",
                  &ATransaction);
    open.Bind("userId_", AUserId).Open();
    return open.Next() ? open.AsInt("ID") : 0;
}

// The filter is copied into the closure, and the report is read on the connection WorkerRead opens
// from these credentials, not on FConnection.
std::function<TShiftReport(TReadControl &)> TDModule::ShiftReportReader(const QString &AFilter) const
{
    return WorkerRead<TShiftReport>(DatabaseFileName, ConnectionUser(), ConnectionPassword(),
                                    [AFilter](TDbConnection &connection, TReadControl &control) {
                                        return ReadShiftReport(connection, AFilter, control);
                                    });
}
