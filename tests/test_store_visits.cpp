// Check-in and check-out of stays and the lists of stays, on a real database
// file.
#include <QTest>

#include "data/UnitData.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

using namespace StoreRows;

namespace {

// Stores a payment of 100 on tariff 1 for the vehicle, with Minutes and MinutesStart both set to
// minutes; a shift is opened before AddPayment, and the returned record carries the new id.
TPayment StoredPayment(int autoId, int minutes)
{
    TPayment payment;
    payment.AutoId = autoId;
    payment.Summa = 100;
    payment.Tarif.Id = 1;
    payment.Minutes = payment.MinutesStart = minutes;
    OpenShift();
    payment.Id = DModule->AddPayment(&payment);
    return payment;
}

// Reads MINUTES from the payment's row, so the check sees what was stored, not what a record in
// memory holds.
int StoredMinutes(int paymentId)
{
    return Scalar(QString("SELECT MINUTES FROM PAYMENTS WHERE ID = %1").arg(paymentId)).toInt();
}

} // namespace

namespace {

// What a database made before the vehicle row kept its open stay and last
// entry lacks: the marks that their fill was done.
const QString ForgetTheVehicleFills =
    "DELETE FROM OPTIONS WHERE \"NAME\" IN ('AUTO_OPEN_STAYS_FILLED', 'AUTO_LAST_ENTRIES_FILLED')";

// Every field of the stays list, one text per row.
QStringList VisitRows(const TVisitList &visits)
{
    // Times are written with nine decimals so that rows differing by a fraction of a second do not
    // compare equal; the fields are joined with '|'.
    QStringList rows;
    for (const TVisit &v : visits)
        rows << QStringList{QString::number(v.Id), QString::number(v.AutoId), v.Gosnomer, v.PlaceName,
                            QString::number(v.PlaceId), QString::number(v.InTime, 'f', 9),
                            QString::number(v.OutTime, 'f', 9), QString::number(v.ManagerId), v.Comments,
                            QString::number(v.Summa), QString::number(v.MinutesPaied),
                            QString::number(v.CreatedTime, 'f', 9), QString::number(v.OutStatus)}
                    .join('|');
    return rows;
}

} // namespace

// Each slot opens its own TTestDb and data module; stays are written either through StartVisit and
// StopVisit or straight into the table through AddStay and Exec.
class TestStoreVisits : public QObject {
    Q_OBJECT

private slots:
    // StartVisit must write an open stay for the car on the place, draw one day from the payment,
    // link the payment to the stay and leave the car's row pointing at that stay.
    void startVisitWritesStayDrawsOnPaymentAndLinks()
    {
        TTestDb db;
        db.OpenDataModule();
        // The new stay's ManagerId is taken from CurrentUser.Id, set here to 4.
        CurrentUser.Id = 4;
        TAuto car;
        car.Id = AddAuto("А1");
        TPlace place = DModule->GetPlaceById(AddPlace("1"));
        TPayment payment = StoredPayment(car.Id, 3000);
        const TDateTime before = Now();
        QVERIFY(DModule->StartVisit(&car, &place, &payment, 3000));
        const TVisit stay = DModule->GetAutoLastVisit(car.Id);
        QVERIFY(stay.Id > 0);
        QCOMPARE(stay.AutoId, car.Id);
        QCOMPARE(stay.OutStatus, 0);
        QCOMPARE(stay.OutTime, 0.0);
        QCOMPARE(stay.ManagerId, 4);
        // A stay made by StartVisit has the same creation time and check-in time.
        QCOMPARE(stay.CreatedTime, stay.InTime);
        QVERIFY(stay.InTime >= before - 1.0 / 86400000 && stay.InTime <= Now());
        // The stay row holds the place, the payment, the 3000 minutes handed in and ACTION_TYPE 1.
        QCOMPARE(Scalar(QString("SELECT ID_PLACE || ' ' || ID_PAYMENT || ' ' || MINUTES_PAIED || ' ' || ACTION_TYPE "
                                "FROM AUTO_ACTION WHERE ID = %1").arg(stay.Id)),
                 QString("%1 %2 3000 1").arg(place.Id).arg(payment.Id));
        // One subtraction of a day, not a remainder.
        QCOMPARE(StoredMinutes(payment.Id), 1560);
        // The payment kept 3000 - 1440 = 1560 minutes, where a remainder would have left 120; one
        // AUTO_PAYMENT row now links car, payment and stay.
        QCOMPARE(Scalar("SELECT ID_AUTO || ' ' || ID_PAYMENT || ' ' || ID_AUTO_ACTION FROM AUTO_PAYMENT"),
                 QString("%1 %2 %3").arg(car.Id).arg(payment.Id).arg(stay.Id));
        // GetAutoById reflects the check-in: the open stay's id, its place shown busy and the one
        // payment.
        const TAuto read = DModule->GetAutoById(car.Id);
        QCOMPARE(read.ActionId, stay.Id);
        QCOMPARE(read.Place.Id, place.Id);
        QVERIFY(read.Place.IsBusy);
        QCOMPARE(read.Payments.size(), 1);
    }

    // One day is drawn only when the payment holds at least 1440 minutes: 1439 and 1000 stay as
    // they are, 1440 drops to 0, 2880 to 1440 and 43200 to 41760.
    void drawingOfOneDay_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("kept");
        QTest::newRow("less than a day is kept") << 1439 << 1439;
        QTest::newRow("one day") << 1440 << 0;
        QTest::newRow("two days") << 2880 << 1440;
        QTest::newRow("a month") << 43200 << 41760;
        QTest::newRow("1000") << 1000 << 1000;
    }

    void drawingOfOneDay()
    {
        QFETCH(int, minutes);
        QFETCH(int, kept);
        TTestDb db;
        db.OpenDataModule();
        TAuto car;
        car.Id = AddAuto("А1");
        // The payment is stored with 99999 minutes before the record's Minutes is changed.
        TPayment payment = StoredPayment(car.Id, 99999);
        // The record handed in decides, not the stored value.
        payment.Minutes = minutes;
        // No place and no minutes are given for the stay, so only the drawing is checked.
        QVERIFY(DModule->StartVisit(&car, nullptr, &payment, 0));
        QCOMPARE(StoredMinutes(payment.Id), kept);
    }

    // A payment that was never stored has Id 0, so the stay gets place 0 and payment 0, no link
    // row is written and no payment row is made from it.
    void startVisitWithoutPaymentOrPlace()
    {
        TTestDb db;
        db.OpenDataModule();
        TAuto car;
        car.Id = AddAuto("А1");
        TPayment notStored;
        notStored.Minutes = 2000;
        QVERIFY(DModule->StartVisit(&car, nullptr, &notStored, 0));
        QCOMPARE(Scalar("SELECT ID_PLACE || ' ' || ID_PAYMENT FROM AUTO_ACTION"), QString("0 0"));
        QCOMPARE(Scalar("SELECT COUNT(*) FROM AUTO_PAYMENT"), QString("0"));
        QCOMPARE(Scalar("SELECT COUNT(*) FROM PAYMENTS"), QString("0"));
        // A stay without place is not in the list of all stays.
        QCOMPARE(DModule->GetAllAutoVisitList(QString()).size(), 0);
    }

    // Refusals write nothing: a null vehicle and a vehicle with Id 0 are refused before any stay
    // row exists.
    void startVisitRefusals()
    {
        TTestDb db;
        db.OpenDataModule();
        TPlace place = DModule->GetPlaceById(AddPlace("1"));
        QVERIFY(!DModule->StartVisit(nullptr, &place, nullptr, 0));
        TAuto nobody;
        QVERIFY(!DModule->StartVisit(&nobody, &place, nullptr, 0));
        QCOMPARE(Scalar("SELECT COUNT(*) FROM AUTO_ACTION"), QString("0"));

        TAuto first, second;
        first.Id = AddAuto("А1");
        second.Id = AddAuto("А2");
        // The first car takes the place with no payment.
        QVERIFY(DModule->StartVisit(&first, &place, nullptr, 0));
        // The place's newest stay is open: a second check-in is refused and
        // leaves the payment untouched.
        TPayment payment = StoredPayment(second.Id, 2000);
        QVERIFY(!DModule->StartVisit(&second, &place, &payment, 60));
        QCOMPARE(Scalar("SELECT COUNT(*) FROM AUTO_ACTION"), QString("1"));
        QCOMPARE(StoredMinutes(payment.Id), 2000);
        QCOMPARE(Scalar("SELECT COUNT(*) FROM AUTO_PAYMENT"), QString("0"));
        QVERIFY(DModule->StopVisit(&first, QString()));
        // Once the first car checks out, the place's newest stay is closed and the same check-in
        // with the payment goes through.
        QVERIFY(DModule->StartVisit(&second, &place, &payment, 60));
    }

    // A row lock held by another connection on the place makes StartVisit fail instead of writing
    // a stay.
    void startVisitFailsWhileAnotherDeskHoldsThePlace()
    {
        TTestDb db;
        db.OpenDataModule();
        TPlace place = DModule->GetPlaceById(AddPlace("1"));
        TAuto car;
        car.Id = AddAuto("А1");
        // A second connection to the same database file plays the other desk.
        TDbConnection otherDesk;
        otherDesk.Open(db.DatabaseFile(), "SYSDBA", "gravelpit");
        {
            TDbTransaction checkIn(otherDesk);
            // SELECT ... WITH LOCK inside the open transaction keeps the place row locked until
            // that transaction ends.
            TDbQuery lock(otherDesk, "SELECT ID FROM PLACES WHERE ID = :id_ WITH LOCK", &checkIn);
            lock.Bind("id_", place.Id).Open();
            QVERIFY(lock.Next());
            QVERIFY(!DModule->StartVisit(&car, &place, nullptr, 0));
            QCOMPARE(Scalar("SELECT COUNT(*) FROM AUTO_ACTION"), QString("0"));
        }
        // Leaving the block ends the other desk's query and transaction, and the lock with them,
        // so the same check-in now succeeds.
        QVERIFY(DModule->StartVisit(&car, &place, nullptr, 0));
    }

    // StopVisit with no ActionId on the record closes the car's newest stay, writing state 2, an
    // out time and the comment.
    void stopVisitClosesTheNewestOpenStay()
    {
        TTestDb db;
        db.OpenDataModule();
        TAuto car;
        car.Id = AddAuto("А1");
        const int place = AddPlace("1");
        // Two open stays on one place are written straight into the table.
        const int older = AddStay(car.Id, place, MinutesAgo(300), 0);
        const int newest = AddStay(car.Id, place, MinutesAgo(100), 0);
        QVERIFY(DModule->StopVisit(&car, "выезд"));
        QCOMPARE(Scalar(QString("SELECT ACTION_TYPE2 || ' ' || COMMENTS FROM AUTO_ACTION WHERE ID = %1").arg(newest)),
                 QString("2 выезд"));
        QVERIFY(!Scalar(QString("SELECT OUT_TIME FROM AUTO_ACTION WHERE ID = %1").arg(newest)).isEmpty());
        QCOMPARE(Scalar(QString("SELECT ACTION_TYPE2 FROM AUTO_ACTION WHERE ID = %1").arg(older)), QString("0"));
        // The newest stay is closed now: nothing more to close.
        QVERIFY(!DModule->StopVisit(&car, QString()));
        // The older stay is still open and is the only current visit left.
        QCOMPARE(DModule->GetAutoCurrentVisits(car.Id).size(), 1);
        QCOMPARE(DModule->GetAutoCurrentVisits(car.Id)[0].Id, older);
    }

    // A null vehicle, a vehicle with no stays and an id with no vehicle row are all refused.
    void stopVisitRefusals()
    {
        TTestDb db;
        db.OpenDataModule();
        QVERIFY(!DModule->StopVisit(nullptr, QString()));
        TAuto never;
        never.Id = AddAuto("А1");
        QVERIFY(!DModule->StopVisit(&never, QString()));
        TAuto missing;
        missing.Id = 777;
        QVERIFY(!DModule->StopVisit(&missing, QString()));
    }

    // StopVisit must change a stay only when its state is 0 in the table, not merely when it reads
    // back as 0.
    void stopVisitClosesOnlyAStayThatIsStillOpen()
    {
        TTestDb db;
        db.OpenDataModule();
        TAuto car;
        car.Id = AddAuto("А1");
        // A null state reads as 0 in the newest stay, but the stay is not open:
        // the guarded update changes nothing and says so.
        Exec("ALTER TABLE AUTO_ACTION ALTER COLUMN ACTION_TYPE2 DROP NOT NULL");
        // The NOT NULL rule on ACTION_TYPE2 was dropped just above so that this stay's state can
        // be set to NULL.
        const int stay = AddStay(car.Id, AddPlace("1"), MinutesAgo(100), 0);
        Exec(QString("UPDATE AUTO_ACTION SET ACTION_TYPE2 = NULL WHERE ID = %1").arg(stay));
        QCOMPARE(DModule->GetAutoLastVisit(car.Id).OutStatus, 0);
        QVERIFY(!DModule->StopVisit(&car, "выезд"));
        // Out time and comment both stay empty: the refused close wrote nothing.
        QVERIFY(Scalar(QString("SELECT OUT_TIME FROM AUTO_ACTION WHERE ID = %1").arg(stay)).isEmpty());
        QVERIFY(Scalar(QString("SELECT COMMENTS FROM AUTO_ACTION WHERE ID = %1").arg(stay)).isEmpty());
    }

    // GetAutoCurrentVisits lists open stays newest first and GetAutoLastVisit gives the newest
    // stay; before the first stay both find nothing.
    void lastAndCurrentVisits()
    {
        TTestDb db;
        db.OpenDataModule();
        const int car = AddAuto("А1");
        QCOMPARE(DModule->GetAutoLastVisit(car).Id, 0);
        QVERIFY(DModule->GetAutoCurrentVisits(car).isEmpty());
        const int place = AddPlace("1");
        AddStay(car, place, MinutesAgo(500), 2, MinutesAgo(400));
        const int open1 = AddStay(car, place, MinutesAgo(300), 0);
        const int open2 = AddStay(car, place, MinutesAgo(200), 0);
        // The closed stay from 500 minutes ago is left out; the two open stays come newest first.
        const TVisitList current = DModule->GetAutoCurrentVisits(car);
        QCOMPARE(current.size(), 2);
        QCOMPARE(current[0].Id, open2);
        QCOMPARE(current[1].Id, open1);
        QCOMPARE(DModule->GetAutoLastVisit(car).Id, open2);
        TAuto a;
        a.Id = car;
        QVERIFY(DModule->StopVisit(&a, QString()));
        // The first StopVisit closed open2, the newest; the second finds the newest stay closed
        // and fails, though open1 is still open.
        QVERIFY(DModule->StopVisit(&a, QString()) == false);
        QCOMPARE(DModule->GetAutoCurrentVisits(car).size(), 1);
    }

    // One open stay per vehicle: a second check-in is refused on any place,
    // and the vehicle's row keeps its open stay and last entry meanwhile.
    void vehicleOnTheCarParkIsRefused()
    {
        // The car's row must hold its open stay in OPEN_ACTION_ID and its last check-in in
        // LAST_IN_TIME.
        TTestDb db;
        db.OpenDataModule();
        TAuto car;
        car.Id = AddAuto("А1");
        TPlace first = DModule->GetPlaceById(AddPlace("1"));
        TPlace second = DModule->GetPlaceById(AddPlace("2"));
        QCOMPARE(Scalar(QString("SELECT COALESCE(OPEN_ACTION_ID, 0) FROM AUTO WHERE ID = %1").arg(car.Id)), QString("0"));
        QVERIFY(DModule->StartVisit(&car, &first, nullptr, 0));
        const int stay = DModule->GetAutoLastVisit(car.Id).Id;
        // After the check-in OPEN_ACTION_ID holds the new stay, and LAST_IN_TIME equals that
        // stay's IN_TIME.
        QCOMPARE(Scalar(QString("SELECT OPEN_ACTION_ID FROM AUTO WHERE ID = %1").arg(car.Id)).toInt(), stay);
        QCOMPARE(Scalar(QString("SELECT COUNT(*) FROM AUTO A JOIN AUTO_ACTION S ON S.ID = %1 "
                                "WHERE A.ID = %2 AND A.LAST_IN_TIME = S.IN_TIME").arg(stay).arg(car.Id)),
                 QString("1"));

        TPayment payment = StoredPayment(car.Id, 2000);
        QVERIFY(!DModule->StartVisit(&car, &second, &payment, 60));
        // StayRefusal reports why the last check-in was refused.
        QCOMPARE(DModule->StayRefusal(), TStayRefusal::AutoOnCarPark);
        // The refused check-in leaves the stored 2000 minutes untouched.
        QCOMPARE(StoredMinutes(payment.Id), 2000);
        // A new payment taken with a refused check-in is not stored at all.
        TPayment fresh;
        fresh.AutoId = car.Id;
        fresh.Summa = 300;
        fresh.Tarif.Id = 1;
        fresh.MinutesStart = 180;
        QVERIFY(!DModule->StartVisitWithNewPayment(&car, &second, &fresh, 180));
        QCOMPARE(DModule->StayRefusal(), TStayRefusal::AutoOnCarPark);
        // fresh.Id stays 0, and the only payment row is the one StoredPayment made.
        QCOMPARE(fresh.Id, 0);
        QCOMPARE(Scalar("SELECT COUNT(*) FROM PAYMENTS"), QString("1"));
        // SUMMA_KREDIT holds only that payment's 100.
        QCOMPARE(Scalar(QString("SELECT SUMMA_KREDIT FROM AUTO WHERE ID = %1").arg(car.Id)).toDouble(), 100.0);
        QCOMPARE(Scalar("SELECT COUNT(*) FROM AUTO_ACTION"), QString("1"));
        // A stay without a place counts as open too.
        TAuto other;
        other.Id = AddAuto("Б2");
        // The other car checks in without a place, and that open stay alone is enough to refuse it
        // on a place.
        QVERIFY(DModule->StartVisit(&other, nullptr, nullptr, 0));
        QVERIFY(!DModule->StartVisit(&other, &second, nullptr, 0));

        // Naming the stay in ActionId makes StopVisit close that stay.
        car.ActionId = stay;
        QVERIFY(DModule->StopVisit(&car, QString()));
        // The car has no open stay left, so OPEN_ACTION_ID is cleared.
        QCOMPARE(Scalar(QString("SELECT COALESCE(OPEN_ACTION_ID, 0) FROM AUTO WHERE ID = %1").arg(car.Id)), QString("0"));
        // The same fresh record now goes through and receives an id.
        QVERIFY(DModule->StartVisitWithNewPayment(&car, &second, &fresh, 180));
        QVERIFY(fresh.Id > 0);
        QCOMPARE(Scalar(QString("SELECT MINUTES_PAIED || ' ' || ID_PAYMENT FROM AUTO_ACTION WHERE ID_PLACE = %1")
                            .arg(second.Id)),
                 QString("180 %1").arg(fresh.Id));
        // SUMMA_KREDIT grows by the new 300, from 100 to 400.
        QCOMPARE(Scalar(QString("SELECT SUMMA_KREDIT FROM AUTO WHERE ID = %1").arg(car.Id)).toDouble(), 400.0);
    }

    // Check-out closes the stay it names, not the newest one; the vehicle's
    // row then keeps its other open stay. The upgrade fills both columns of
    // a database made before them.
    void stopVisitClosesTheNamedStayAndUpgradeFillsTheRow()
    {
        // The away vehicle has one closed stay; the car has two open stays on two places of their
        // own.
        TTestDb db;
        db.OpenDataModule();
        const int car = AddAuto("А1");
        const int away = AddAuto("Б2");
        AddStay(away, AddPlace("0"), MinutesAgo(600), 2, MinutesAgo(500));
        const int older = AddStay(car, AddPlace("1"), MinutesAgo(300), 0);
        const int newer = AddStay(car, AddPlace("2"), MinutesAgo(200), 0);
        // Trigger and columns are dropped and the fill marks deleted, so UpgradeAutoColumns meets
        // a database made before them.
        Exec("DROP TRIGGER AUTO_ACTION_LAST_IN");
        Exec("ALTER TABLE AUTO DROP OPEN_ACTION_ID, DROP LAST_IN_TIME");
        Exec(ForgetTheVehicleFills);
        DModule->UpgradeAutoColumns();
        // The upgrade sets the car's OPEN_ACTION_ID to its newest open stay and leaves the away
        // vehicle's empty.
        QCOMPARE(Scalar(QString("SELECT OPEN_ACTION_ID FROM AUTO WHERE ID = %1").arg(car)).toInt(), newer);
        QCOMPARE(Scalar(QString("SELECT COALESCE(OPEN_ACTION_ID, 0) FROM AUTO WHERE ID = %1").arg(away)), QString("0"));
        // A count of 2 means each vehicle's LAST_IN_TIME equals the check-in of its newest stay.
        QCOMPARE(Scalar(QString("SELECT COUNT(*) FROM AUTO A JOIN AUTO_ACTION S ON S.ID_AUTO = A.ID "
                                "WHERE A.LAST_IN_TIME = S.IN_TIME AND S.ID IN (%1, (SELECT MAX(ID) FROM AUTO_ACTION "
                                "WHERE ID_AUTO = %2))").arg(newer).arg(away)),
                 QString("2"));

        TAuto a;
        a.Id = car;
        a.ActionId = older;
        // Closing the older stay by id leaves the newer one open and still in OPEN_ACTION_ID.
        QVERIFY(DModule->StopVisit(&a, "старая"));
        QCOMPARE(Scalar(QString("SELECT ACTION_TYPE2 FROM AUTO_ACTION WHERE ID = %1").arg(newer)), QString("0"));
        QCOMPARE(Scalar(QString("SELECT OPEN_ACTION_ID FROM AUTO WHERE ID = %1").arg(car)).toInt(), newer);
        // Naming the now closed stay again is refused with StayClosed.
        QVERIFY(!DModule->StopVisit(&a, QString()));
        QCOMPARE(DModule->StayRefusal(), TStayRefusal::StayClosed);
        // Another vehicle's stay is not closed through this one.
        a.ActionId = newer;
        TAuto b;
        b.Id = away;
        b.ActionId = newer;
        // The away vehicle names the car's stay and is refused, so that stay stays open for the
        // car to close.
        QVERIFY(!DModule->StopVisit(&b, QString()));
        QVERIFY(DModule->StopVisit(&a, QString()));
        // With both stays closed, OPEN_ACTION_ID is cleared.
        QCOMPARE(Scalar(QString("SELECT COALESCE(OPEN_ACTION_ID, 0) FROM AUTO WHERE ID = %1").arg(car)), QString("0"));
    }

    // A start ended after the columns were added and before their fill was
    // committed left them blank; the next start fills them, the one after
    // that no longer rewrites every vehicle.
    void aStartEndedBeforeTheFillFillsAgain()
    {
        // The marks in OPTIONS, not the blank columns, decide whether UpgradeAutoColumns fills
        // them.
        TTestDb db;
        db.OpenDataModule();
        const int car = AddAuto("А1");
        const int stay = AddStay(car, AddPlace("1"), MinutesAgo(300), 0);
        const QString columns = QString("SELECT COALESCE(OPEN_ACTION_ID, 0) || ' ' || TRIM(IIF(LAST_IN_TIME IS NULL, "
                                        "'none', 'set')) FROM AUTO WHERE ID = %1").arg(car);
        const QString blank = "UPDATE AUTO SET OPEN_ACTION_ID = NULL, LAST_IN_TIME = NULL";

        // Blank columns and no marks: what a fill that was never committed leaves behind.
        Exec(blank);
        Exec(ForgetTheVehicleFills);
        DModule->UpgradeAutoColumns();
        // The fill sets the open stay's id and a check-in time, and writes both marks.
        QCOMPARE(Scalar(columns), QString("%1 set").arg(stay));
        QCOMPARE(Scalar("SELECT COUNT(*) FROM OPTIONS WHERE \"NAME\" IN ('AUTO_OPEN_STAYS_FILLED', "
                        "'AUTO_LAST_ENTRIES_FILLED')"),
                 QString("2"));

        // Blank again with the marks kept: the upgrade now skips the fill, so the columns read "0
        // none".
        Exec(blank);
        DModule->UpgradeAutoColumns();
        QCOMPARE(Scalar(columns), QString("0 none"));
    }

    // GetAllAutoVisitList orders by creation time, newest first, breaks ties by the higher id and
    // puts a null creation time last.
    void allVisitsNewestFirstTiesByIdUndatedLast()
    {
        TTestDb db;
        db.OpenDataModule();
        const int car = AddAuto("А1");
        const int place = AddPlace("1");
        const QList<QPair<int, QString>> rows = {
            {50, "'2024-03-01 10:00:00'"}, {40, "'2024-03-01 10:00:00'"}, {60, "NULL"}, {30, "'2024-03-01 11:00:00'"}};
        // The rows are inserted with fixed ids so that the tie order can be checked.
        for (const auto &[id, moment] : rows)
            Exec(QString("INSERT INTO AUTO_ACTION (ID, ID_AUTO, ACTION_TYPE, ACTION_TYPE2, ID_PLACE, IN_TIME, "
                         "CREATED_TIME) VALUES (%1, %2, 1, 2, %3, '2024-03-01 09:00:00', %4)")
                     .arg(id)
                     .arg(car)
                     .arg(place)
                     .arg(moment));
        QList<int> ids;
        for (const TVisit &v : DModule->GetAllAutoVisitList(QString()))
            ids << v.Id;
        // 30 is created latest at 11:00, 50 beats 40 on the same 10:00 by its higher id, and 60,
        // with no creation time, comes last.
        QCOMPARE(ids, QList<int>({30, 50, 40, 60}));
    }

    // Only type-1 stays with an existing vehicle and place are listed, and what a stay was paid is
    // summed from its linked payments.
    void allVisitsList()
    {
        TTestDb db;
        db.OpenDataModule();
        const int car = AddAuto("А1");
        const int gone = AddAuto("А2");
        const int place = AddPlace("Место 1");
        // The first stay runs from 10:00 to 12:00 and is closed, with 120 minutes paid as
        // MinutesPaied shows below.
        const int first = AddStay(car, place, At(2024, 3, 1, 10, 0), 2, At(2024, 3, 1, 12, 0), 0, 0, 120);
        Exec(QString("UPDATE AUTO_ACTION SET COMMENTS = 'ок' WHERE ID = %1").arg(first));
        // What the stay was paid is its payments' sum, whatever its own column says.
        for (const char *summa : {"200.25", "50.25"}) {
            Exec(QString("INSERT INTO PAYMENTS (ID_AUTO, SUMMA, CREATED_TIME) VALUES (%1, %2, CURRENT_TIMESTAMP)")
                     .arg(car).arg(summa));
            Exec(QString("INSERT INTO AUTO_PAYMENT (ID_AUTO, ID_PAYMENT, ID_AUTO_ACTION) "
                         "VALUES (%1, (SELECT MAX(ID) FROM PAYMENTS), %2)").arg(car).arg(first));
        }
        Exec(QString("UPDATE AUTO_ACTION SET SUMMA = 999 WHERE ID = %1").arg(first));
        // The second stay is open and has no linked payments.
        const int second = AddStay(car, place, At(2024, 3, 2, 10, 0), 0);
        // Stays on place 0, on place 999 that has no row, of the vehicle deleted below, and the
        // type-3 row are all left out of the list.
        AddStay(car, 0, At(2024, 3, 3, 10, 0), 0);
        AddStay(car, 999, At(2024, 3, 4, 10, 0), 0);
        AddStay(gone, place, At(2024, 3, 5, 10, 0), 2, At(2024, 3, 5, 11, 0));
        Exec(QString("DELETE FROM AUTO WHERE ID = %1").arg(gone));
        Exec(QString("INSERT INTO AUTO_ACTION (ID_AUTO, ACTION_TYPE, ID_PLACE, CREATED_TIME) VALUES (%1, 3, %2, "
                     "CURRENT_TIMESTAMP)").arg(car).arg(place));

        const TVisitList list = DModule->GetAllAutoVisitList(QString());
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].Id, second);
        // With no linked payments the sum reads 0.
        QCOMPARE(list[0].Summa, 0.0);
        QCOMPARE(list[0].OutTime, 0.0);
        QCOMPARE(list[1].Id, first);
        QCOMPARE(list[1].AutoId, car);
        QCOMPARE(list[1].Gosnomer, QString("А1"));
        QCOMPARE(list[1].PlaceName, QString("Место 1"));
        QCOMPARE(list[1].InTime, At(2024, 3, 1, 10, 0));
        QCOMPARE(list[1].OutTime, At(2024, 3, 1, 12, 0));
        QCOMPARE(list[1].OutStatus, 2);
        QCOMPARE(list[1].MinutesPaied, 120);
        // 200.25 + 50.25 = 250.5 from the linked payments; the 999 in the stay's own SUMMA is not
        // used.
        QCOMPARE(list[1].Summa, 250.5);
        QCOMPARE(list[1].Comments, QString("ок"));
        QCOMPARE(list[1].ManagerId, 1);
        // This list leaves PlaceId at 0; only PlaceName is filled.
        QCOMPARE(list[1].PlaceId, 0);

        // The same rows whether the list joins the vehicle and the place
        // itself or a filter that names them has the engine join them.
        QCOMPARE(VisitRows(DModule->GetAllAutoVisitList(" AND AUTO.ID = AUTO.ID AND PLACES.ID = PLACES.ID")),
                 VisitRows(list));

        // Filters as the callers write them: qualified by table name.
        QCOMPARE(DModule->GetAllAutoVisitList(QString(" AND (AUTO.ID = %1) ").arg(car)).size(), 2);
        // Only the second stay checked in from March 2 on and is still open; the later placeless
        // stays are never listed.
        QCOMPARE(DModule->GetAllAutoVisitList(" AND AUTO_ACTION.IN_TIME >= '2024-03-02 00:00:00' "
                                              "AND AUTO_ACTION.OUT_TIME IS NULL").size(), 1);
        // A filter naming PAYMENTS is accepted and here still returns both stays.
        QCOMPARE(DModule->GetAllAutoVisitList(" AND PAYMENTS.ID IS NULL").size(), 2);
        // A broken filter surfaces as a thrown TDbError, not as an empty list.
        QVERIFY_THROWS_EXCEPTION(TDbError, DModule->GetAllAutoVisitList(" AND BROKEN("));
    }
};

// Runs the slots without a GUI application; the moc output for the class declared here is included
// after it.
QTEST_GUILESS_MAIN(TestStoreVisits)
#include "test_store_visits.moc"
