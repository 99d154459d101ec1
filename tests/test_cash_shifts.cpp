// Money in cash shifts: payments carry their shift and method, cash moved in
// and out with a reason, the expected cash of the close; voids that take a
// payment back with a trail (never touching the payment), the minutes back
// from the stay they paid, at most once, only with the right and an open
// shift; every one written to the action log with its action. Sums are read
// back with isql-fb.
#include <QTest>

#include "data/UnitData.h"
#include "operations/OpsTexts.h"
#include "operations/PaidTime.h"
#include "tests/support/OpsKit.h"
#include "tests/support/TestDb.h"

using namespace OpsKit;

namespace {

int UserId(const QString &ALogin)
{
    // The login is put into the SQL text as it stands; the logins used here are plain.
    return ScalarInt(QString("SELECT ID FROM USERS WHERE LOGIN = '%1'").arg(ALogin));
}

// Rights here live only in CurrentUser; the USERS row keeps its stored rights, while the role is
// read from it.
void LoginAs(const QString &ALogin, int ARights = 0)
{
    CurrentUser = TUser();
    CurrentUser.Id = UserId(ALogin);
    CurrentUser.Role = ScalarInt(QString("SELECT ROLE FROM USERS WHERE ID = %1").arg(CurrentUser.Id));
    CurrentUser.AccessRights = ARights;
}

// One unit of the tariff with an empty comment; the method is set afterwards.
TPayment Payment(int AAutoId, const TTarif &ATarif, double ASumma, int AMethod)
{
    TPayment payment = BuildPayment(AAutoId, ATarif, 1, ASumma, QString());
    payment.Method = AMethod;
    return payment;
}

int Pay(int AAutoId, const TTarif &ATarif, double ASumma, int AMethod)
{
    TPayment payment = Payment(AAutoId, ATarif, ASumma, AMethod);
    const int id = DModule->AddPayment(&payment);
    // A payment that is not stored stops the whole run, since later steps use its id.
    if (id <= 0)
        qFatal("payment not stored");
    return id;
}

// One way of taking money, by name; true when it was stored.
bool TakeMoney(const QString &AOperation, const TTarif &ATarif, int AAutoId, int AFreePlaceId, int AParkedStayId)
{
    // Every operation takes 100 in cash, so only the operation's name differs between rows.
    TPayment payment = Payment(AAutoId, ATarif, 100, PayCash);
    if (AOperation == "payment")
        return DModule->AddPayment(&payment) > 0;
    if (AOperation == "debt payment") {
        // The debt is paid for the car of the parked stay rather than AAutoId, since the debt
        // belongs to that stay.
        payment.AutoId = ScalarInt(QString("SELECT ID_AUTO FROM AUTO_ACTION WHERE ID = %1").arg(AParkedStayId));
        return DModule->PayStayDebt(&payment, AParkedStayId, 0);
    }
    if (AOperation == "check-in with a payment") {
        // The check-in uses the second car and the free place, so it does not meet the parked
        // car's stay.
        TAuto car = DModule->GetAutoById(payment.AutoId);
        TPlace place = DModule->GetPlaceById(AFreePlaceId);
        payment.Minutes = 0;
        return DModule->StartVisitWithNewPayment(&car, &place, &payment, payment.MinutesStart);
    }
    // Any other name is a cash movement: "cash in" stores 500, "cash out" -200.
    return DModule->AddCashMovement(AOperation == "cash in" ? 500 : -200, "размен");
}

// What a refused operation must leave as it was: rows and the numbers the
// generators would hand out next (a payment number is a receipt number).
const char *const MoneyTrace =
    "SELECT (SELECT COUNT(*) FROM PAYMENTS) || ' ' || (SELECT COUNT(*) FROM SHIFT_CASH) || ' ' || "
    "(SELECT COUNT(*) FROM AUTO_ACTION) || ' ' || (SELECT COUNT(*) FROM AUTO_PAYMENT) || ' ' || "
    "(SELECT COUNT(*) FROM ACTION_LOG) || ' ' || GEN_ID(GEN_PAYMENTS_ID, 0) || ' ' || "
    "GEN_ID(GEN_SHIFT_CASH_ID, 0) || ' ' || GEN_ID(GEN_AUTO_ACTION_ID, 0) || ' ' || "
    "(SELECT CAST(COALESCE(SUM(SUMMA_KREDIT), 0) AS NUMERIC(18, 2)) FROM AUTO) FROM RDB$DATABASE";

// The trace as the data module's own connection reads it now.
QString StoreTrace()
{
    // GEN_ID(..., 0) reads a generator without advancing it, so reading the trace changes nothing
    // it measures.
    return Scalar(MoneyTrace).toString();
}

} // namespace

class TestCashShifts : public QObject {
    Q_OBJECT

private slots:
    // The Russian locale is set for the amount texts the data module formats.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // Payments are listed as amounts: above 0 cash, below 0 card; the
    // payment at voidIndex (-1: none) is voided.
    void shiftCashReconciles_data()
    {
        QTest::addColumn<double>("opening");
        QTest::addColumn<QList<double>>("payments");
        QTest::addColumn<QList<double>>("moves");
        QTest::addColumn<int>("voidIndex");
        QTest::addColumn<double>("counted");
        QTest::addColumn<QString>("sums"); // cash paid, card paid, cash back, card back, in, out, expected
        // Sums order: cash paid, card paid, cash back, card back, cash in, cash out, expected; an
        // empty shift with no float reads all zeros.
        QTest::newRow("empty shift, no float") << 0.0 << QList<double>() << QList<double>() << -1 << 0.0
                                               << "0 0 0 0 0 0 0";
        QTest::newRow("float and cash") << 500.0 << QList<double>{100, 250.5} << QList<double>() << -1 << 850.5
                                        << "350.5 0 0 0 0 0 850.5";
        // Card money is counted but not in the drawer: 200 float + 100 cash = 300 expected.
        QTest::newRow("card not in the drawer") << 200.0 << QList<double>{100, -300} << QList<double>() << -1
                                                << 300.0 << "100 300 0 0 0 0 300";
        // 100 float + 50 cash + 1000 in - 425.5 out = 724.5 expected.
        QTest::newRow("cash in and out") << 100.0 << QList<double>{50} << QList<double>{1000, -400, -25.5} << -1
                                         << 724.5 << "50 0 0 0 1000 425.5 724.5";
        // Voiding index 1, the 200 in cash, is a cash refund: 0 + 300 - 200 = 100; the voided 200
        // stays in "cash paid".
        QTest::newRow("cash void is a refund") << 0.0 << QList<double>{100, 200, -700} << QList<double>() << 1
                                               << 100.0 << "300 700 200 0 0 0 100";
        // Voiding the 700 card payment gives 700 back on the card and leaves the drawer: 50 + 100
        // - 30 = 120.
        QTest::newRow("card void leaves the drawer") << 50.0 << QList<double>{100, -700} << QList<double>{-30} << 1
                                                     << 120.0 << "100 700 0 700 0 30 120";
    }

    void shiftCashReconciles()
    {
        QFETCH(double, opening);
        QFETCH(QList<double>, payments);
        QFETCH(QList<double>, moves);
        QFETCH(int, voidIndex);
        QFETCH(double, counted);
        QFETCH(QString, sums);
        TTestDb db;
        db.OpenDataModule();
        LoginAs("admin");
        const int car = SeedAuto("А123ВС77");
        const TTarif hour = SeedTarif("Час", 100, 1, 2);
        const int shiftId = DModule->OpenShift(CurrentUser.Id, opening);
        QVERIFY(shiftId > 0);
        QList<int> ids;
        for (double amount : payments)
            ids << Pay(car, hour, qAbs(amount), amount > 0 ? PayCash : PayCard);
        for (double amount : moves)
            QVERIFY(DModule->AddCashMovement(amount, "размен"));
        if (voidIndex >= 0)
            QVERIFY(DModule->VoidPayment(ids[voidIndex], "ошибка кассира", nullptr));
        const TShiftFigures figures = DModule->GetShiftFigures(shiftId);
        TShift shift = DModule->GetOpenShift(CurrentUser.Id);
        QCOMPARE(shift.OpeningCash, opening);
        shift.Counted = counted;
        // Each row counts exactly the expected cash, so the stored difference must be 0.
        QVERIFY(DModule->CloseShift(&shift));
        QCOMPARE(shift.Expected, figures.ExpectedCash());
        QCOMPARE(shift.Difference, 0.0);
        db.CloseDataModule();

        // The same sums, read by an independent tool from the stored rows.
        const QString sql = QString(
            "SELECT (SELECT COALESCE(SUM(IIF(PAY_METHOD = 0 AND VOID_OF IS NULL, SUMMA, 0)), 0) FROM PAYMENTS "
            "WHERE SHIFT_ID = %1) || ' ' || "
            "(SELECT COALESCE(SUM(IIF(PAY_METHOD = 1 AND VOID_OF IS NULL, SUMMA, 0)), 0) FROM PAYMENTS "
            "WHERE SHIFT_ID = %1) || ' ' || "
            "(SELECT COALESCE(SUM(IIF(PAY_METHOD = 0 AND VOID_OF IS NOT NULL, -SUMMA, 0)), 0) FROM PAYMENTS "
            "WHERE SHIFT_ID = %1) || ' ' || "
            "(SELECT COALESCE(SUM(IIF(PAY_METHOD = 1 AND VOID_OF IS NOT NULL, -SUMMA, 0)), 0) FROM PAYMENTS "
            "WHERE SHIFT_ID = %1) || ' ' || "
            "(SELECT COALESCE(SUM(IIF(AMOUNT > 0, AMOUNT, 0)), 0) FROM SHIFT_CASH WHERE SHIFT_ID = %1) || ' ' || "
            "(SELECT COALESCE(SUM(IIF(AMOUNT < 0, -AMOUNT, 0)), 0) FROM SHIFT_CASH WHERE SHIFT_ID = %1) || ' ' || "
            "EXPECTED FROM SHIFTS WHERE ID = %1;")
                                .arg(shiftId);
        QStringList read = db.IsqlValue(sql).split(' ');
        for (QString &figure : read)
            figure = QString::number(figure.toDouble());
        QCOMPARE(read.join(' '), sums);
        // Nothing was taken outside the shift, and the vehicle's total is the
        // sum of its payments, voids included.
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM PAYMENTS WHERE SHIFT_ID IS NULL;"), QString("0"));
        // One car is seeded, so its SUMMA_KREDIT must equal the sum of all payments, negative
        // voids included.
        QCOMPARE(db.IsqlValue("SELECT IIF(A.SUMMA_KREDIT = (SELECT COALESCE(SUM(SUMMA), 0) FROM PAYMENTS), 'equal', "
                              "'differs') FROM AUTO A;"),
                 QString("equal"));
        // Kinds 3 to 8 of the log: one row for each payment, movement and void, plus two more in
        // every row of the data.
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM ACTION_LOG WHERE ACTION_KIND IN (3, 4, 5, 6, 7, 8);").toInt(),
                 2 + payments.size() + moves.size() + (voidIndex >= 0 ? 1 : 0));
    }

    void voidOfAStayPaymentLeavesTheStayOwingItsMinutes()
    {
        TTestDb db;
        db.OpenDataModule();
        LoginAs("admin");
        QVERIFY(DModule->OpenShift(CurrentUser.Id) > 0);
        TAuto car = DModule->GetAutoById(SeedAuto("А123ВС77"));
        TPlace place = DModule->GetPlaceById(SeedPlace("A1"));
        const TTarif day = SeedTarif("Сутки", 1000, 1, 5);
        const TTarif hour = SeedTarif("Час", 100, 1, 2);
        TPayment entry = Payment(car.Id, day, 1000, PayCash);
        // The day tariff must give minutes, or the stay's minutes below would prove nothing.
        QVERIFY(entry.MinutesStart > 0);
        entry.Minutes = 0;
        QVERIFY(DModule->StartVisitWithNewPayment(&car, &place, &entry, entry.MinutesStart));
        const int stayId = ScalarInt("SELECT MAX(ID) FROM AUTO_ACTION");
        TPayment debt = Payment(car.Id, hour, 100, PayCard);
        // The debt payment adds its hour on top of the day already paid.
        QVERIFY(DModule->PayStayDebt(&debt, stayId, entry.MinutesStart));
        QCOMPARE(ScalarInt(QString("SELECT MINUTES_PAIED FROM AUTO_ACTION WHERE ID = %1").arg(stayId)),
                 entry.MinutesStart + debt.MinutesStart);

        TPayment reversal;
        QVERIFY(DModule->VoidPayment(entry.Id, "не тот тариф", &reversal));
        // The void is a new payment of the negated amount, linked to the voided one by VoidOf.
        QCOMPARE(reversal.Summa, -1000.0);
        QCOMPARE(reversal.VoidOf, entry.Id);
        // The stay keeps exactly the hour of the debt payment: the day is owed again.
        QCOMPARE(ScalarInt(QString("SELECT MINUTES_PAIED FROM AUTO_ACTION WHERE ID = %1").arg(stayId)),
                 debt.MinutesStart);
        QCOMPARE(ScalarDouble(QString("SELECT SUMMA FROM AUTO_ACTION WHERE ID = %1").arg(stayId)), 100.0);
        // The car's total: 1000 + 100 - 1000 = 100.
        QCOMPARE(ScalarDouble(QString("SELECT SUMMA_KREDIT FROM AUTO WHERE ID = %1").arg(car.Id)), 100.0);
        // A payment is voided once; a void is not voided.
        QVERIFY(!DModule->VoidPayment(entry.Id, "еще раз", nullptr));
        // Voiding the same payment again is refused with AlreadyVoided, and so is voiding the void
        // itself.
        QCOMPARE(DModule->StayRefusal(), TStayRefusal::AlreadyVoided);
        QVERIFY(!DModule->VoidPayment(reversal.Id, "сторно сторно", nullptr));
        QCOMPARE(DModule->StayRefusal(), TStayRefusal::AlreadyVoided);
        // The debt payment's void takes its hour and its amount off the stay too.
        QVERIFY(DModule->VoidPayment(debt.Id, "оплата картой не прошла", nullptr));
        QCOMPARE(ScalarInt(QString("SELECT MINUTES_PAIED FROM AUTO_ACTION WHERE ID = %1").arg(stayId)), 0);
        QCOMPARE(ScalarDouble(QString("SELECT SUMMA FROM AUTO_ACTION WHERE ID = %1").arg(stayId)), 0.0);
        db.CloseDataModule();

        // The payment itself is as it was stored; the void is linked to the stay.
        QCOMPARE(db.IsqlValue(QString("SELECT SUMMA || ' ' || MINUTES_START || ' ' || COALESCE(VOID_OF, 0) "
                                      "FROM PAYMENTS WHERE ID = %1;").arg(entry.Id)),
                 QString("1000.000000000000 %1 0").arg(entry.MinutesStart));
        // The voids are linked to the stay through AUTO_PAYMENT, so the stay's payments add up to
        // 1000 + 100 - 1000 - 100 = 0.
        QCOMPARE(db.IsqlValue(QString("SELECT SUM(P.SUMMA) FROM AUTO_PAYMENT AP JOIN PAYMENTS P ON P.ID = "
                                      "AP.ID_PAYMENT WHERE AP.ID_AUTO_ACTION = %1;").arg(stayId)).toDouble(),
                 0.0);
        QCOMPARE(db.IsqlValue(QString("SELECT ACTION_KIND || ' ' || OBJECT_ID || ' ' || REASON FROM ACTION_LOG "
                                      "WHERE ACTION_KIND = 8 ORDER BY ID;")),
                 QString("8 %1 не тот тариф").arg(entry.Id));
    }

    void voidedPaymentIsNotDrawnOnAtCheckIn()
    {
        TTestDb db;
        db.OpenDataModule();
        LoginAs("admin");
        QVERIFY(DModule->OpenShift(CurrentUser.Id) > 0);
        TAuto car = DModule->GetAutoById(SeedAuto("А123ВС77"));
        TPlace place = DModule->GetPlaceById(SeedPlace("A1"));
        TPayment week = Payment(car.Id, SeedTarif("Неделя", 5000, 1, 6), 5000, PayCash);
        week.Id = DModule->AddPayment(&week);
        QVERIFY(week.Id > 0);
        QVERIFY(DModule->VoidPayment(week.Id, "возврат клиенту", nullptr));
        // A voided prepaid week cannot pay a new stay: the check-in is refused and no stay row is
        // written.
        QVERIFY(!DModule->StartVisit(&car, &place, &week, 1440));
        QCOMPARE(DModule->StayRefusal(), TStayRefusal::AlreadyVoided);
        QCOMPARE(ScalarInt("SELECT COUNT(*) FROM AUTO_ACTION"), 0);
    }

    // Each refusal stores nothing: no payment, no cash, no log row.
    void refusalsWithoutShiftOrRight_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<int>("rights");
        QTest::addColumn<bool>("shiftOpen");
        QTest::addColumn<int>("refusal");
        // A shift is open here, so the refusal can only come from the missing right.
        QTest::newRow("manager without the right") << "manager" << 0 << true << int(TStayRefusal::NotAllowed);
        QTest::newRow("manager with the other right") << "manager" << int(RightChangeTarifs) << true
                                                      << int(TStayRefusal::NotAllowed);
        QTest::newRow("manager with the right, no shift") << "manager" << int(RightVoidPayments) << false
                                                          << int(TStayRefusal::NoShift);
        // The administrator needs no right, so only the missing shift is refused.
        QTest::newRow("administrator, no shift") << "admin" << 0 << false << int(TStayRefusal::NoShift);
    }

    void refusalsWithoutShiftOrRight()
    {
        QFETCH(QString, login);
        QFETCH(int, rights);
        QFETCH(bool, shiftOpen);
        QFETCH(int, refusal);
        TTestDb db;
        db.OpenDataModule();
        LoginAs("admin");
        // The administrator opens a shift, pays and closes it, so the payment to void belongs to a
        // shift that is no longer open.
        QVERIFY(DModule->OpenShift(CurrentUser.Id) > 0);
        const int paid = Pay(SeedAuto("А123ВС77"), SeedTarif("Час", 100, 1, 2), 100, PayCash);
        TShift adminShift = DModule->GetOpenShift(CurrentUser.Id);
        QVERIFY(DModule->CloseShift(&adminShift));
        LoginAs(login, rights);
        if (shiftOpen)
            QVERIFY(DModule->OpenShift(CurrentUser.Id) > 0);
        // Counted after the optional shift is opened, so the shift's own log row is not taken for
        // a refused operation's row.
        const int logRows = ScalarInt("SELECT COUNT(*) FROM ACTION_LOG");
        QVERIFY(!DModule->VoidPayment(paid, "причина", nullptr));
        QCOMPARE(int(DModule->StayRefusal()), refusal);
        if (!shiftOpen) {
            // Without a shift a cash movement is refused with the same NoShift.
            QVERIFY(!DModule->AddCashMovement(100, "размен"));
            QCOMPARE(DModule->StayRefusal(), TStayRefusal::NoShift);
        }
        QCOMPARE(ScalarInt("SELECT COUNT(*) FROM PAYMENTS"), 1);
        QCOMPARE(ScalarInt("SELECT COUNT(*) FROM SHIFT_CASH"), 0);
        QCOMPARE(ScalarInt("SELECT COUNT(*) FROM ACTION_LOG"), logRows);
    }

    // The data module itself refuses money without an open shift of the user
    // (here one closed before, as after "Закрыть смену"), writing nothing.
    void moneyOutsideAShiftIsRefused_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("shiftOpen");
        // Five operations, each once with the shift closed and once with it open: ten rows.
        for (const char *operation : {"payment", "debt payment", "check-in with a payment", "cash in", "cash out"}) {
            QTest::addRow("%s, shift closed", operation) << QString(operation) << false;
            QTest::addRow("%s, shift open", operation) << QString(operation) << true;
        }
    }

    void moneyOutsideAShiftIsRefused()
    {
        QFETCH(QString, operation);
        QFETCH(bool, shiftOpen);
        TTestDb db;
        db.OpenDataModule();
        LoginAs("admin");
        const TTarif hour = SeedTarif("Час", 100, 1, 2);
        TAuto parked = DModule->GetAutoById(SeedAuto("А123ВС77"));
        TPlace place = DModule->GetPlaceById(SeedPlace("A1"));
        TPayment none;
        // A stay without a payment is started before any shift is open; the debt payment row pays
        // towards it.
        QVERIFY(DModule->StartVisit(&parked, &place, &none, 0));
        const int stayId = ScalarInt("SELECT MAX(ID) FROM AUTO_ACTION");
        const int carId = SeedAuto("В001ВВ77");
        const int freePlaceId = SeedPlace("B1");
        TShift shift;
        shift.Id = DModule->OpenShift(CurrentUser.Id, 1000);
        QVERIFY(shift.Id > 0);
        if (!shiftOpen)
            QVERIFY(DModule->CloseShift(&shift));
        const QString before = StoreTrace();
        const bool taken = TakeMoney(operation, hour, carId, freePlaceId, stayId);
        QCOMPARE(taken, shiftOpen);
        if (!shiftOpen) {
            QCOMPARE(DModule->StayRefusal(), TStayRefusal::NoShift);
            QVERIFY(StayRefusalText(DModule->StayRefusal()).startsWith("Смена не открыта"));
        }
        db.CloseDataModule();

        // The trace is read again by isql-fb, which needs the terminating semicolon; a refusal
        // must leave it equal to the data module's earlier read.
        const QString after = db.IsqlValue(QString(MoneyTrace) + ";");
        if (!shiftOpen) {
            QCOMPARE(after, before);
            return;
        }
        // With the shift open something must have changed in the trace.
        QVERIFY(after != before);
        // Taken money is in the open shift, and the drawer expects it.
        const bool cash = operation.startsWith("cash");
        QCOMPARE(db.IsqlValue(QString("SELECT COUNT(*) FROM %1 WHERE SHIFT_ID = %2;")
                                  .arg(cash ? "SHIFT_CASH" : "PAYMENTS")
                                  .arg(shift.Id)),
                 QString("1"));
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM PAYMENTS WHERE SHIFT_ID IS NULL;"), QString("0"));
    }

    void olderDatabaseGetsTheCashColumnsAtStart()
    {
        TTestDb db;
        // The indexes over the columns about to go are dropped and committed first, then the cash
        // columns, table and generator, leaving an older schema.
        db.Isql("DROP INDEX UQ_PAYMENTS_VOID_OF; DROP INDEX IX_PAYMENTS_SHIFT; COMMIT; "
                "ALTER TABLE PAYMENTS DROP SHIFT_ID, DROP PAY_METHOD, DROP VOID_OF; "
                "ALTER TABLE SHIFTS DROP OPENING_CASH; DROP TABLE SHIFT_CASH; DROP GENERATOR GEN_SHIFT_CASH_ID; "
                "COMMIT;");
        db.OpenDataModule();
        LoginAs("admin");
        // Opening the data module on that schema has to restore what the shift, the movement and
        // the void below store.
        QVERIFY(DModule->OpenShift(CurrentUser.Id, 300) > 0);
        const int paid = Pay(SeedAuto("А123ВС77"), SeedTarif("Час", 100, 1, 2), 100, PayCard);
        QVERIFY(DModule->AddCashMovement(-50, "инкассация"));
        QVERIFY(DModule->VoidPayment(paid, "ошибка", nullptr));
        db.CloseDataModule();
        // The unique index on VOID_OF is there again after the start.
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'UQ_PAYMENTS_VOID_OF';"),
                 QString("1"));
        // The card payment and its void add up to 0, and both rows carry method 1, so the void
        // keeps the payment's method.
        QCOMPARE(db.IsqlValue("SELECT CAST(SUM(SUMMA) AS INTEGER) || ' ' || SUM(PAY_METHOD) FROM PAYMENTS;"), QString("0 2"));
    }
};

QTEST_MAIN(TestCashShifts)
#include "test_cash_shifts.moc"
