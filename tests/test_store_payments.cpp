// Payments, the vehicle's running total and the debt payment of a stay, on a
// real database file.
#include <QTest>

#include "data/UnitData.h"
#include "operations/PaidTime.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

using namespace StoreRows;

namespace {

// Leaves out the tariff by default. A tariff with Id 0 gives a payment with count and minutes 0
// that keeps only the summa.
TPayment Payment(int autoId, double summa, const TTarif &tarif = TTarif(), int count = 1)
{
    return BuildPayment(autoId, tarif, count, summa, QString());
}

// Reads the vehicle's running total from AUTO.SUMMA_KREDIT, the figure that storing, updating and
// paying a debt move.
double Credit(int autoId)
{
    return Scalar(QString("SELECT SUMMA_KREDIT FROM AUTO WHERE ID = %1").arg(autoId)).toDouble();
}

// Every field of the payments list, one text per row.
QStringList PaymentRows(const TPaymentList &payments)
{
    QStringList rows;
    // PayTime is printed to 9 decimal places of a day, so times that differ by less than a
    // millisecond still compare as different rows.
    for (const TPayment &p : payments)
        rows << QStringList{QString::number(p.Id), QString::number(p.AutoId), p.Gosnomer, p.Model, p.Color,
                            QString::number(p.Summa), QString::number(p.Tarif.Id), p.Tarif.Name,
                            QString::number(p.Tarif.Period), QString::number(p.Tarif.PeriodType),
                            QString::number(p.Tarif.Price), QString::number(p.Count),
                            QString::number(p.PayTime, 'f', 9), QString::number(p.ManagerId), p.Comments,
                            QString::number(p.MinutesStart), QString::number(p.Minutes)}
                    .join('|');
    return rows;
}

} // namespace

class TestStorePayments : public QObject {
    Q_OBJECT

private slots:
    void addAndReadBack()
    {
        TTestDb db;
        db.OpenDataModule();
        CurrentUser.Id = 8;
        OpenShift();
        const int car = AddAuto("А1");
        const TTarif hour = DModule->GetTarifById(AddTarif("Час", 120, 1, 2));
        TPayment p = BuildPayment(car, hour, 3, 360, "наличные");
        const TDateTime before = Now();
        // AddPayment answers the new id; the payment keeps Id 0 until it is assigned here.
        p.Id = DModule->AddPayment(&p);
        QVERIFY(p.Id > 0);
        const TPayment read = DModule->GetPaymentById(p.Id);
        QCOMPARE(read.Id, p.Id);
        QCOMPARE(read.AutoId, car);
        QCOMPARE(read.Summa, 360.0);
        QCOMPARE(read.Tarif.Id, hour.Id);
        QCOMPARE(read.Tarif.Name, QString("Час"));
        QCOMPARE(read.Tarif.Period, 1);
        QCOMPARE(read.Tarif.PeriodType, 2);
        QCOMPARE(read.Tarif.Price, 120.0);
        QCOMPARE(read.Count, 3);
        // 3 hours × 60 = 180 minutes, both bought and still left.
        QCOMPARE(read.MinutesStart, 180);
        QCOMPARE(read.Minutes, 180);
        QCOMPARE(read.Comments, QString("наличные"));
        QCOMPARE(read.ManagerId, 8);
        // The lower bound allows up to 1 ms (1/86400000 of a day) before the moment taken ahead of
        // AddPayment.
        QVERIFY(read.PayTime >= before - 1.0 / 86400000 && read.PayTime <= Now());
        // TarifId stays 0 on read; the tariff's id comes back in Tarif.Id.
        QCOMPARE(read.TarifId, 0);
        // Reading a single payment does not fill the vehicle's plate, model or colour; only the
        // list does.
        QVERIFY(read.Gosnomer.isEmpty() && read.Model.isEmpty() && read.Color.isEmpty());
        QCOMPARE(DModule->GetPaymentById(p.Id + 100).Id, 0);
    }

    void runningTotalFollowsStoredPaymentsOnly()
    {
        TTestDb db;
        db.OpenDataModule();
        OpenShift();
        const int car = AddAuto("А1");
        TPayment a = Payment(car, 100), b = Payment(car, 50);
        QVERIFY(DModule->AddPayment(&a) > 0);
        QVERIFY(DModule->AddPayment(&b) > 0);
        QCOMPARE(Credit(car), 150.0);
        // A payment that cannot be stored does not raise the total.
        TPayment bad = Payment(car, 1000);
        // A comment of 1001 characters cannot be stored, so AddPayment answers 0.
        bad.Comments = QString(1001, 'x');
        QCOMPARE(DModule->AddPayment(&bad), 0);
        // The total is still 150 after the failed insert, so the insert and the raise of the total
        // fail together.
        QCOMPARE(Credit(car), 150.0);
        QCOMPARE(Scalar("SELECT COUNT(*) FROM PAYMENTS"), QString("2"));
        QCOMPARE(Scalar(QString("SELECT SUM(SUMMA) FROM PAYMENTS WHERE ID_AUTO = %1").arg(car)).toDouble(), 150.0);
    }

    void tariffChangesDoNotAlterStoredPayments()
    {
        TTestDb db;
        db.OpenDataModule();
        OpenShift();
        const int car = AddAuto("А1");
        TTarif day = DModule->GetTarifById(AddTarif("Сутки", 900, 1, 5));
        TPayment p = BuildPayment(car, day, 1, 900, QString());
        p.Id = DModule->AddPayment(&p);
        day.Price = 1500;
        day.Period = 2;
        day.Name = "Сутки+";
        QVERIFY(DModule->UpdateTarif(&day));
        const TPayment read = DModule->GetPaymentById(p.Id);
        // Price and period come from the payment row as paid, 900 for 1 day, not from the edited
        // tariff.
        QCOMPARE(read.Tarif.Price, 900.0);
        QCOMPARE(read.Tarif.Period, 1);
        // The name is the tariff's current one, also once it is deleted.
        QCOMPARE(read.Tarif.Name, QString("Сутки+"));
        DModule->DeleteTarifById(day.Id);
        QCOMPARE(DModule->GetPaymentById(p.Id).Tarif.Name, QString("Сутки+"));
        TPayment none = Payment(car, 10);
        none.Id = DModule->AddPayment(&none);
        QCOMPARE(DModule->GetPaymentById(none.Id).Tarif.Name, QString());
    }

    void listOrderFiltersAndMissingVehicles()
    {
        TTestDb db;
        db.OpenDataModule();
        const int car = AddAuto("А1");
        const int other = AddAuto("Б2");
        const int hour = AddTarif("Час", 100, 1, 2);
        // These rows are written straight to PAYMENTS: one refers to tariff 77, which does not
        // exist, and one to vehicle 999, which does not exist either.
        Exec(QString("INSERT INTO PAYMENTS (ID_AUTO, SUMMA, MINUTES, CREATED_TIME, ID_TARIF) VALUES (%1, 1, 0, '2024-03-02 10:00:00', %2)").arg(car).arg(hour));
        Exec(QString("INSERT INTO PAYMENTS (ID_AUTO, SUMMA, MINUTES, CREATED_TIME, ID_TARIF) VALUES (%1, 2, 60, '2024-03-01 10:00:00', 77)").arg(other));
        Exec(QString("INSERT INTO PAYMENTS (ID_AUTO, SUMMA, MINUTES, CREATED_TIME) VALUES (%1, 3, 30, '2024-03-03 10:00:00')").arg(car));
        Exec("INSERT INTO PAYMENTS (ID_AUTO, SUMMA, MINUTES, CREATED_TIME) VALUES (999, 4, 30, '2024-03-04 10:00:00')");
        const int orphan = Scalar("SELECT MAX(ID) FROM PAYMENTS").toInt();
        // The payment of vehicle 999 is neither found by id nor listed, so a payment is returned
        // only with its vehicle.
        QCOMPARE(DModule->GetPaymentById(orphan).Id, 0);

        const TPaymentList all = DModule->GetPaymentList(QString());
        QList<double> sums;
        for (const TPayment &p : all)
            sums << p.Summa;
        // The list runs by CREATED_TIME: 1 March (2), 2 March (1), 3 March (3). The orphan of 4
        // March is missing.
        QCOMPARE(sums, QList<double>({2, 1, 3}));
        QCOMPARE(all[0].Gosnomer, QString("Б2"));
        // The model and colour come from the vehicle row as AddAuto made it.
        QCOMPARE(all[0].Model, QString("Model Б2"));
        QCOMPARE(all[0].Color, QString("белый"));
        QCOMPARE(all[0].Tarif.Name, QString());   // a tariff row that is missing
        QCOMPARE(all[1].Tarif.Name, QString("Час"));
        // The same rows whether the list joins the vehicle and the tariff
        // itself or a filter that names them has the engine join them.
        QCOMPARE(PaymentRows(DModule->GetPaymentList(" AND AUTO.ID = AUTO.ID")), PaymentRows(all));
        // The check-in's filter: the vehicle's payments with minutes left.
        const TPaymentList offered =
            DModule->GetPaymentList(QString(" AND (AUTO.ID = %1) ").arg(car) + " AND (PAYMENTS.MINUTES > 0)");
        // Of the car's two payments, only the one with 30 minutes left passes; the one with 0
        // minutes does not.
        QCOMPARE(offered.size(), 1);
        QCOMPARE(offered[0].Summa, 3.0);
        // The date filter keeps only the 2 March payment, the one with summa 1.
        QCOMPARE(DModule->GetPaymentList(" AND PAYMENTS.CREATED_TIME >= '2024-03-02 00:00:00' "
                                         "AND PAYMENTS.CREATED_TIME < '2024-03-03 00:00:00'").size(), 1);
        // A filter that names an unknown column raises TDbError instead of giving an empty list.
        QVERIFY_THROWS_EXCEPTION(TDbError, DModule->GetPaymentList(" AND NOPE = 1"));
    }

    void listOrderBreaksTiesByIdAndPutsUndatedFirst()
    {
        TTestDb db;
        db.OpenDataModule();
        const int car = AddAuto("А1");
        // Identifiers against the order of the moments, two equal moments and
        // one payment without a moment.
        const QList<QPair<int, QString>> rows = {
            {50, "'2024-03-01 10:00:00'"}, {40, "'2024-03-01 10:00:00'"}, {60, "NULL"}, {30, "'2024-03-01 11:00:00'"}};
        for (const auto &[id, moment] : rows)
            Exec(QString("INSERT INTO PAYMENTS (ID, ID_AUTO, SUMMA, MINUTES, CREATED_TIME) VALUES (%1, %2, 1, 0, %3)")
                     .arg(id)
                     .arg(car)
                     .arg(moment));
        QList<int> ids;
        for (const TPayment &p : DModule->GetPaymentList(QString()))
            ids << p.Id;
        // The undated payment, 60, comes first. The two equal moments follow by id, 40 before 50,
        // and the 11:00 payment, 30, comes last.
        QCOMPARE(ids, QList<int>({60, 40, 50, 30}));
    }

    void listOrderOfManyPaymentsWrittenOutOfTheirOrder()
    {
        // A car park written place by place leaves the moments scattered over
        // the rows as stored: the list reorders them along long cycles, with
        // ties among them. The engine's own ORDER BY is the reference.
        TTestDb db;
        db.OpenDataModule();
        const int car = AddAuto("А1");
        Exec(QString("INSERT INTO PAYMENTS (ID_AUTO, SUMMA, MINUTES, CREATED_TIME) "
                     "WITH RECURSIVE N AS (SELECT 0 AS I FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N WHERE I < 599) "
                     "SELECT %1, I, 0, DATEADD(MOD(I * 211, 400) MINUTE TO TIMESTAMP '2024-03-01 00:00:00') FROM N")
                 .arg(car));
        QList<int> expected;
        // The module's list must equal the engine's ORDER BY CREATED_TIME, ID exactly.
        TDbQuery ordered(DModule->Connection(), "SELECT ID FROM PAYMENTS ORDER BY CREATED_TIME, ID");
        ordered.Open();
        while (ordered.Next())
            expected << ordered.AsInt("ID");
        QList<int> ids;
        for (const TPayment &p : DModule->GetPaymentList(QString()))
            ids << p.Id;
        QCOMPARE(ids.size(), 600);
        QCOMPARE(ids, expected);
    }

    void updateStoresEditableFieldsAndMovesTheTotal()
    {
        TTestDb db;
        db.OpenDataModule();
        OpenShift();
        const int car = AddAuto("А1");
        TPayment p = Payment(car, 500);
        p.Id = DModule->AddPayment(&p);
        const TTarif week = DModule->GetTarifById(AddTarif("Неделя", 3000, 1, 6));
        TPayment edited = BuildPayment(car, week, 2, 6000, "исправлено");
        edited.Id = p.Id;
        // The edit changes the tariff, count, summa and comment of a stored payment; the minutes
        // are worked out again from the new tariff.
        QVERIFY(DModule->UpdatePayment(&edited));
        const TPayment read = DModule->GetPaymentById(p.Id);
        QCOMPARE(read.Summa, 6000.0);
        QCOMPARE(read.Tarif.Id, week.Id);
        QCOMPARE(read.Tarif.PeriodType, 6);
        QCOMPARE(read.Tarif.Price, 3000.0);
        QCOMPARE(read.Count, 2);
        // 2 weeks × 10080 = 20160 minutes, and the same for MinutesStart.
        QCOMPARE(read.Minutes, 2 * 10080);
        QCOMPARE(read.MinutesStart, 2 * 10080);
        QCOMPARE(read.Comments, QString("исправлено"));
        // The total follows the edit from 500 to 6000, so the old summa is replaced rather than
        // added to.
        QCOMPARE(Credit(car), 6000.0);

        TPayment missing = edited;
        missing.Id = p.Id + 10;
        // An id that matches no row gives false.
        QVERIFY(!DModule->UpdatePayment(&missing));
        TPayment bad = edited;
        bad.Summa = 1;
        bad.Comments = QString(1001, 'x');
        // A comment that is too long fails the update; the summa and the total both stay at 6000.
        QVERIFY(!DModule->UpdatePayment(&bad));
        QCOMPARE(DModule->GetPaymentById(p.Id).Summa, 6000.0);
        QCOMPARE(Credit(car), 6000.0);
    }

    void debtPaymentRaisesTheStayTotals()
    {
        TTestDb db;
        db.OpenDataModule();
        OpenShift();
        const int car = AddAuto("А1");
        // The stay began 150 minutes ago; the last argument, 60, is what the checks below read
        // back as its paid minutes.
        const int stay = AddStay(car, AddPlace("1"), MinutesAgo(150), 0, 0, 0, 0, 60);
        const TTarif hour = DModule->GetTarifById(AddTarif("Час", 100, 1, 2));
        TPayment debt = BuildPayment(car, hour, 2, 200, QString());
        // The 60 passed in must equal the stay's paid minutes at the moment of paying; the stale
        // case shows a mismatch being refused.
        QVERIFY(DModule->PayStayDebt(&debt, stay, 60));
        QVERIFY(debt.Id > 0);
        QCOMPARE(Scalar(QString("SELECT MINUTES_PAIED || ' ' || SUMMA FROM AUTO_ACTION WHERE ID = %1").arg(stay)),
                 QString("180 200.0000000000000"));
        // The single AUTO_PAYMENT row ties the vehicle, the payment and the stay.
        QCOMPARE(Scalar("SELECT ID_AUTO || ' ' || ID_PAYMENT || ' ' || ID_AUTO_ACTION FROM AUTO_PAYMENT"),
                 QString("%1 %2 %3").arg(car).arg(debt.Id).arg(stay));
        QCOMPARE(Credit(car), 200.0);
        // The stay used the minutes up: never offered again; what was bought stays.
        QCOMPARE(Scalar(QString("SELECT MINUTES || ' ' || MINUTES_START FROM PAYMENTS WHERE ID = %1").arg(debt.Id)),
                 QString("0 120"));
        const TAuto a = DModule->GetAutoById(car);
        // 150 minutes stayed against 180 paid leaves no debt.
        QVERIFY(GetStayMinutes(a.InTime, Now()) - a.MinutesPaied <= 0);
        // A second payment on top of the first, computed from the new figure.
        TPayment more = BuildPayment(car, hour, 1, 100, QString());
        // The second payment must pass the new figure, 180; the paid minutes then become 180 + 60
        // = 240, and the total becomes 300.
        QVERIFY(DModule->PayStayDebt(&more, stay, 180));
        QCOMPARE(Scalar(QString("SELECT MINUTES_PAIED FROM AUTO_ACTION WHERE ID = %1").arg(stay)), QString("240"));
        QCOMPARE(Credit(car), 300.0);
    }

    void debtPaymentRefusals_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("refusal");
        // "stale" passes 0 paid minutes while the open stay holds 60, so it reads as already paid.
        // A missing stay and another vehicle's stay are both refused as closed.
        QTest::newRow("paid meanwhile") << "stale" << int(TStayRefusal::AlreadyPaid);
        QTest::newRow("stay closed") << "closed" << int(TStayRefusal::StayClosed);
        QTest::newRow("no such stay") << "missing" << int(TStayRefusal::StayClosed);
        QTest::newRow("another vehicle's stay") << "foreign" << int(TStayRefusal::StayClosed);
    }

    // A refused debt payment stores nothing: no payment, no link, no raise of
    // the vehicle's total or of the stay.
    void debtPaymentRefusals()
    {
        QFETCH(QString, situation);
        QFETCH(int, refusal);
        TTestDb db;
        db.OpenDataModule();
        OpenShift();
        const int car = AddAuto("А1");
        const int other = AddAuto("Б2");
        const int place = AddPlace("1");
        const int open = AddStay(car, place, MinutesAgo(150), 0, 0, 0, 0, 60);
        const int closed = AddStay(car, AddPlace("2"), MinutesAgo(500), 2, MinutesAgo(400), 0, 0, 0);
        const int foreign = AddStay(other, AddPlace("3"), MinutesAgo(150), 0, 0, 0, 0, 60);
        const TTarif hour = DModule->GetTarifById(AddTarif("Час", 100, 1, 2));
        TPayment debt = BuildPayment(car, hour, 2, 200, QString());
        // The missing id is foreign + 50, past every stay that was created.
        const int stay = situation == "closed" ? closed : situation == "missing" ? foreign + 50
                       : situation == "foreign"                                ? foreign
                                                                               : open;
        // The closed stay was created with 0 paid minutes, so passing 0 makes it fail only for
        // being closed, not for being stale.
        const int seen = situation == "stale" ? 0 : situation == "closed" ? 0 : 60;
        QVERIFY(!DModule->PayStayDebt(&debt, stay, seen));
        // StayRefusal holds why the last PayStayDebt failed, and it is read right after the call.
        QCOMPARE(int(DModule->StayRefusal()), refusal);
        QCOMPARE(debt.Id, 0);
        QCOMPARE(Scalar("SELECT COUNT(*) FROM PAYMENTS"), QString("0"));
        QCOMPARE(Scalar("SELECT COUNT(*) FROM AUTO_PAYMENT"), QString("0"));
        QCOMPARE(Credit(car), 0.0);
        // The stays were created with 60, 0 and 60 paid minutes, 120 in all, and no summa; the
        // sums show that no stay was raised.
        QCOMPARE(Scalar("SELECT SUM(MINUTES_PAIED) || ' ' || CAST(SUM(COALESCE(SUMMA, 0)) AS INTEGER) FROM AUTO_ACTION"),
                 QString("120 0"));
    }
};

QTEST_GUILESS_MAIN(TestStorePayments)
#include "test_store_payments.moc"
