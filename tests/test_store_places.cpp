// Places with their occupancy, and tariffs, on a real database file.
#include <QTest>

#include "data/UnitData.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

using namespace StoreRows;

// Each slot builds its own TTestDb and opens the data module through it before calling DModule,
// and every place, stay and tariff it checks is made inside that slot.
class TestStorePlaces : public QObject {
    Q_OBJECT

private slots:
    // A place written by AddPlace must read back field for field through GetPlaceById, and
    // UpdatePlace must change that same stored row.
    void placeRoundTripAndUpdate()
    {
        TTestDb db;
        db.OpenDataModule();
        TPlace place;
        place.Name = "А-01";
        // The single quotes inside the comment must come back unchanged, so the text reaches the
        // database as a value and not as part of the statement.
        place.Comments = "у 'въезда'";
        place.IsActive = true;
        const int id = DModule->AddPlace(&place);
        QVERIFY(id > 0);
        TPlace read = DModule->GetPlaceById(id);
        QCOMPARE(read.Id, id);
        QCOMPARE(read.Name, QString("А-01"));
        QCOMPARE(read.Comments, QString("у 'въезда'"));
        QVERIFY(read.IsActive);
        // With no stays written, the place reads as free and its Gosnomer stays a null string.
        QVERIFY(!read.IsBusy);
        QCOMPARE(read.Gosnomer, QString());

        read.Name = "А-02";
        read.IsActive = false;
        QVERIFY(DModule->UpdatePlace(&read));
        const TPlace updated = DModule->GetPlaceById(id);
        QCOMPARE(updated.Name, QString("А-02"));
        QVERIFY(!updated.IsActive);
        // Two places of the same name are two rows with their own ids.
        QVERIFY(AddPlace("А-02") != id);
    }

    // Failed writes must leave the table as it was, and a lookup of an unknown id must give an
    // empty record rather than fail.
    void placeFailuresAndNotFound()
    {
        TTestDb db;
        db.OpenDataModule();
        TPlace tooLong;
        // A name of 101 characters is expected to be refused by both AddPlace and UpdatePlace.
        tooLong.Name = QString(101, 'x');
        QCOMPARE(DModule->AddPlace(&tooLong), 0);
        // The refused add leaves no row at all, not a row with a shortened name.
        QCOMPARE(Scalar("SELECT COUNT(*) FROM PLACES"), QString("0"));
        TPlace missing;
        missing.Id = 999;
        missing.Name = "нет";
        QVERIFY(!DModule->UpdatePlace(&missing));
        const int id = AddPlace("Б-1");
        // The too-long record now carries a real id, so the refusal comes from the name alone, and
        // the stored name "Б-1" must survive it.
        tooLong.Id = id;
        QVERIFY(!DModule->UpdatePlace(&tooLong));
        QCOMPARE(DModule->GetPlaceById(id).Name, QString("Б-1"));
        // Id 999 was never written; the default record comes back with Id 0 and an empty name.
        const TPlace none = DModule->GetPlaceById(999);
        QCOMPARE(none.Id, 0);
        QVERIFY(none.Name.isEmpty());
    }

    // Stays are written with state 2 for closed and 0 for open, as the count query in a later slot
    // treats state 2 as closed; only the newest stay of a place decides whether it is busy and
    // whose plate it shows.
    void occupancyComesFromTheNewestStayOnly()
    {
        TTestDb db;
        db.OpenDataModule();
        const int car1 = AddAuto("А111АА77");
        const int car2 = AddAuto("В222ВВ77");
        const int busy = AddPlace("1");
        const int olderOpen = AddPlace("2");
        const int empty = AddPlace("3");
        const int closed = AddPlace("4");
        // Newest stay open: busy with that vehicle, whatever came before.
        AddStay(car1, busy, MinutesAgo(600), 2, MinutesAgo(500));
        AddStay(car2, busy, MinutesAgo(60), 0);
        // An older stay still open under a newer closed one: free.
        AddStay(car1, olderOpen, MinutesAgo(300), 0);
        // This closed stay, 200 to 100 minutes ago, is newer than the open one from 300 minutes
        // ago, so place "2" reads free although car1 never checked out of it.
        AddStay(car2, olderOpen, MinutesAgo(200), 2, MinutesAgo(100));
        // Place "4" has only a stay closed 30 minutes ago; place "3" has none.
        AddStay(car1, closed, MinutesAgo(90), 2, MinutesAgo(30));

        const TPlace b = DModule->GetPlaceById(busy);
        QVERIFY(b.IsBusy);
        QCOMPARE(b.Gosnomer, QString("В222ВВ77"));
        QVERIFY(!DModule->GetPlaceById(olderOpen).IsBusy);
        QVERIFY(!DModule->GetPlaceById(empty).IsBusy);
        QVERIFY(!DModule->GetPlaceById(closed).IsBusy);

        // GetPlaceList(false) gives the four places in the order they were added here.
        const TPlaceList list = DModule->GetPlaceList(false);
        QCOMPARE(list.size(), 4);
        QCOMPARE(list[0].Id, busy);
        QVERIFY(list[0].IsBusy);
        QCOMPARE(list[0].Gosnomer, QString("В222ВВ77"));
        // Place "2" still holds an open stay for car1, yet its Gosnomer is empty: the plate comes
        // only from an open newest stay.
        QVERIFY(!list[1].IsBusy);
        QVERIFY(list[1].Gosnomer.isEmpty());

        // The free list leaves IsActive, IsBusy and Gosnomer at their defaults: IsActive reads
        // false although every place here was added active.
        QList<int> free;
        for (const TPlace &p : DModule->GetPlaceFreeList()) {
            free << p.Id;
            QVERIFY(!p.IsActive && !p.IsBusy && p.Gosnomer.isEmpty());
        }
        // Busy place "1" is the only one left out; the other three keep the order they were added
        // in.
        QCOMPARE(free, QList<int>({olderOpen, empty, closed}));
    }

    // The newest stay of a place is the last one created, whatever its check-in time says.
    void newestIsByCreationTimeNotByInTime()
    {
        TTestDb db;
        db.OpenDataModule();
        const int car = AddAuto("С333СС77");
        const int place = AddPlace("1");
        // Written later but with an earlier check-in moment: still the newest.
        AddStay(car, place, MinutesAgo(100), 2, MinutesAgo(90), MinutesAgo(50));
        // This open stay checked in 40 minutes ago but was created 60 minutes ago, ten minutes
        // before the closed one above, so it is not the newest and the place stays free.
        AddStay(car, place, MinutesAgo(40), 0, 0, MinutesAgo(60));
        QVERIFY(!DModule->GetPlaceById(place).IsBusy);
        // The free list agrees: the single place counts as free.
        QCOMPARE(DModule->GetPlaceFreeList().size(), 1);
    }

    // GetPlaceById and GetPlaceFreeList can disagree when the newest stay names a vehicle that has
    // no row.
    void stayOfAMissingVehicleCountsOnlyForTheFreeList()
    {
        TTestDb db;
        db.OpenDataModule();
        const int car = AddAuto("Е444ЕЕ77");
        const int place = AddPlace("1");
        AddStay(car, place, MinutesAgo(100), 0);
        // This newer stay, closed 40 minutes ago, names vehicle 4242, the missing vehicle of the
        // slot's name; the older open stay belongs to the real car.
        AddStay(4242, place, MinutesAgo(50), 2, MinutesAgo(40));
        // Occupancy joins the vehicle: the newest stay with a vehicle is open.
        const TPlace p = DModule->GetPlaceById(place);
        QVERIFY(p.IsBusy);
        QCOMPARE(p.Gosnomer, QString("Е444ЕЕ77"));
        // The free list looks at the newest stay without the vehicle.
        QCOMPARE(DModule->GetPlaceFreeList().size(), 1);
    }

    // Inactive places stay in the full list, a deleted one leaves every list but is still found by
    // id, and a null deletion flag counts as not deleted.
    void inactiveAndDeletedPlaces()
    {
        TTestDb db;
        db.OpenDataModule();
        const int car = AddAuto("К555КК77");
        const int active = AddPlace("1");
        // Passing false as the second argument makes the place inactive.
        const int inactiveBusy = AddPlace("2", false);
        const int inactiveFree = AddPlace("3", false);
        const int deleted = AddPlace("4");
        const int nullFlag = AddPlace("5");
        AddStay(car, inactiveBusy, MinutesAgo(10), 0);
        // IS_DELETED is set to NULL by hand to check that the lists read a null flag as not
        // deleted.
        Exec(QString("UPDATE PLACES SET IS_DELETED = NULL WHERE ID = %1").arg(nullFlag));
        // DeletePlaceById records the current user, so the id is set first and read back as "7"
        // from DELETED_BY.
        CurrentUser.Id = 7;
        DModule->DeletePlaceById(deleted);
        QCOMPARE(Scalar(QString("SELECT DELETED_BY FROM PLACES WHERE ID = %1").arg(deleted)), QString("7"));
        QVERIFY(!Scalar(QString("SELECT DELETED_TIME FROM PLACES WHERE ID = %1").arg(deleted)).isEmpty());

        QList<int> all, activeOnly, free;
        for (const TPlace &p : DModule->GetPlaceList(false))
            all << p.Id;
        for (const TPlace &p : DModule->GetPlaceList(true))
            activeOnly << p.Id;
        for (const TPlace &p : DModule->GetPlaceFreeList())
            free << p.Id;
        // The deleted place is gone from all three lists, while the null-flag place is in all
        // three.
        QCOMPARE(all, QList<int>({active, inactiveBusy, inactiveFree, nullFlag}));
        QCOMPARE(activeOnly, QList<int>({active, nullFlag}));
        // Both inactive places are left out of the free list, so here it matches the active list.
        QCOMPARE(free, QList<int>({active, nullFlag}));
        // Index 1 is the inactive place with an open stay: the full list still reports it busy.
        QVERIFY(DModule->GetPlaceList(false)[1].IsBusy);
        // Found by id only.
        QCOMPARE(DModule->GetPlaceById(deleted).Id, deleted);
    }

    // The status bar's counts: a place is busy when its newest stay is open,
    // counted from the open stays; the same as asking every place for its
    // newest stay, which the board does (checked with isql-fb).
    void placeCountsFollowEachPlaceNewestStay()
    {
        // Thirteen places are made, one per case; the inactive and the deleted one are left out of
        // the counts, so Busy plus Free must come to 11.
        TTestDb db;
        db.OpenDataModule();
        const int car = AddAuto("М666ММ77");
        // The lambda lets each case be written inline with a plain string name.
        const auto place = [](const char *name, bool active = true) { return AddPlace(name, active); };
        const int reopened = place("closed, then open");
        AddStay(car, reopened, MinutesAgo(600), 2, MinutesAgo(500));
        AddStay(car, reopened, MinutesAgo(60), 0);
        const int closedOverOpen = place("open under a newer closed");
        AddStay(car, closedOverOpen, MinutesAgo(300), 0);
        AddStay(car, closedOverOpen, MinutesAgo(200), 2, MinutesAgo(100));
        // Never used: no stays, counted free.
        place("never used");
        AddStay(car, place("closed"), MinutesAgo(90), 2, MinutesAgo(30));
        // Inactive: its open stay does not make it busy, because the place is not counted at all.
        AddStay(car, place("inactive", false), MinutesAgo(10), 0);
        const int deleted = place("deleted");
        AddStay(car, deleted, MinutesAgo(10), 0);
        DModule->DeletePlaceById(deleted);
        const int nullFlag = place("null deleted flag");
        AddStay(car, nullFlag, MinutesAgo(10), 0);
        // Null flag: still counted, and busy through its open stay.
        Exec(QString("UPDATE PLACES SET IS_DELETED = NULL WHERE ID = %1").arg(nullFlag));
        const int written = place("newest written, not newest entered");
        AddStay(car, written, MinutesAgo(100), 2, MinutesAgo(90), MinutesAgo(50));
        AddStay(car, written, MinutesAgo(40), 0, 0, MinutesAgo(60));
        // Vehicle missing: its open stay is counted busy here, and the reference query below does
        // not join the vehicle either.
        AddStay(4242, place("vehicle missing"), MinutesAgo(10), 0);
        const int twoOpen = place("two open");
        AddStay(car, twoOpen, MinutesAgo(20), 0);
        // Two open stays: the newer one is open, so the place is busy.
        AddStay(car, twoOpen, MinutesAgo(10), 0);
        const int openFirst = place("same moment, open first");
        // Same moment: with equal creation times the reference query orders by ID DESC, so the row
        // written second is the newest; here it is closed and the place is free.
        AddStay(car, openFirst, MinutesAgo(10), 0);
        AddStay(car, openFirst, MinutesAgo(10), 2, MinutesAgo(5));
        const int openLast = place("same moment, open last");
        AddStay(car, openLast, MinutesAgo(10), 2, MinutesAgo(5));
        // Open last: the row written second is open, so the place is busy.
        AddStay(car, openLast, MinutesAgo(10), 0);
        const int otherKind = AddStay(car, place("open row of another kind"), MinutesAgo(10), 0);
        // The row's ACTION_TYPE becomes 3; only rows of type 1 are stays for the reference query,
        // so this place has no stay and counts free.
        Exec(QString("UPDATE AUTO_ACTION SET ACTION_TYPE = 3 WHERE ID = %1").arg(otherKind));

        // The counts are taken before the data module is closed; the reference value then comes
        // from a separate isql run on the same file.
        const TPlaceCounts counts = DModule->GetPlaceCounts();
        db.CloseDataModule();
        // Busy: reopened, null flag, vehicle missing, two open, open last.
        QCOMPARE(counts.Busy, 5);
        QCOMPARE(counts.Free, 6);
        // For each active, not deleted place the query joins its newest type-1 stay by creation
        // time, then by id, counts the place busy when that stay exists and its ACTION_TYPE2, null
        // read as 0, is not 2, and returns busy and total joined by a slash.
        const QString eachPlace = db.IsqlValue(
            "SELECT SUM(IIF(NEWEST.ID IS NOT NULL AND COALESCE(NEWEST.ACTION_TYPE2, 0) <> 2, 1, 0)) || '/' || "
            "COUNT(*) FROM PLACES LEFT JOIN AUTO_ACTION NEWEST ON NEWEST.ID = (SELECT FIRST 1 NX.ID FROM "
            "AUTO_ACTION NX WHERE NX.ID_PLACE = PLACES.ID AND NX.ACTION_TYPE = 1 "
            "ORDER BY NX.CREATED_TIME DESC, NX.ID DESC) "
            "WHERE COALESCE(PLACES.IS_DELETED, 0) = 0 AND PLACES.IS_ACTIVE > 0;");
        // With the counts above, both sides must read "5/11".
        QCOMPARE(eachPlace, QString("%1/%2").arg(counts.Busy).arg(counts.Busy + counts.Free));
    }

    // A tariff's fields must read back as written, dates and times through the Qt conversions, and
    // an update must fail on an unknown id or a too-long name.
    void tariffRoundTrip()
    {
        TTestDb db;
        db.OpenDataModule();
        // The stored UpdatedByUserId is checked against this id after the add.
        CurrentUser.Id = 3;
        TTarif tarif;
        tarif.Name = "Сутки";
        tarif.Comments = "круглосуточно";
        tarif.Price = 850.5;
        tarif.Period = 1;
        tarif.PeriodType = 5;
        tarif.StartDate = DateFromQt(QDate(2024, 1, 1));
        tarif.StopDate = DateFromQt(QDate(2024, 12, 31));
        tarif.StartTime = TimeFromQt(QTime(8, 0));
        tarif.StopTime = TimeFromQt(QTime(20, 30));
        tarif.IsActive = true;
        // Count is handed in as 5 but must read back as 0, so the round trip does not keep it.
        tarif.Count = 5;
        const TDateTime before = Now();
        const int id = DModule->AddTarif(&tarif);
        QVERIFY(id > 0);
        TTarif read = DModule->GetTarifById(id);
        QCOMPARE(read.Id, id);
        QCOMPARE(read.Name, QString("Сутки"));
        QCOMPARE(read.Comments, QString("круглосуточно"));
        QCOMPARE(read.Price, 850.5);
        QCOMPARE(read.Period, 1);
        QCOMPARE(read.PeriodType, 5);
        QCOMPARE(DateToQt(read.StartDate), QDate(2024, 1, 1));
        QCOMPARE(DateToQt(read.StopDate), QDate(2024, 12, 31));
        QCOMPARE(TimeToQt(read.StartTime), QTime(8, 0));
        QCOMPARE(TimeToQt(read.StopTime), QTime(20, 30));
        // One day is 86,400,000 milliseconds, so 1.0 / 86400000 lets the stored update time be up
        // to a millisecond earlier than the moment taken before the add.
        QVERIFY(read.UpdatedTime >= before - 1.0 / 86400000);
        QCOMPARE(read.UpdatedByUserId, 3);
        QVERIFY(read.IsActive);
        QCOMPARE(read.Count, 0);

        read.Price = 900;
        read.IsActive = false;
        QVERIFY(DModule->UpdateTarif(&read));
        QCOMPARE(DModule->GetTarifById(id).Price, 900.0);
        // Each copy of the read record differs only in its id or its name, so each refusal is tied
        // to that one field.
        TTarif missing = read;
        missing.Id = 999;
        QVERIFY(!DModule->UpdateTarif(&missing));
        TTarif bad = read;
        bad.Name = QString(101, 'x');
        QVERIFY(!DModule->UpdateTarif(&bad));
        // The same too-long name makes AddTarif return 0 as well.
        QCOMPARE(DModule->AddTarif(&bad), 0);
        QCOMPARE(DModule->GetTarifById(999).Id, 0);
    }

    // Tariff lists come sorted by name, not by id: "Б" is added before "А" but listed after it.
    void tariffLists()
    {
        TTestDb db;
        db.OpenDataModule();
        const int b = AddTarif("Б", 10, 1, 2);
        const int a = AddTarif("А", 10, 1, 2);
        TTarif inactive;
        inactive.Name = "В";
        inactive.IsActive = false;
        // Tariff "В" is added inactive through DModule->AddTarif.
        const int c = DModule->AddTarif(&inactive);
        const int d = AddTarif("Г", 10, 1, 2);
        // Deleted tariff "Г" leaves both lists but, as with places, is still found by id.
        DModule->DeleteTarifById(d);
        QList<int> all, active;
        for (const TTarif &t : DModule->GetTarifList(false))
            all << t.Id;
        for (const TTarif &t : DModule->GetTarifList(true))
            active << t.Id;
        QCOMPARE(all, QList<int>({a, b, c}));
        QCOMPARE(active, QList<int>({a, b}));
        QCOMPARE(DModule->GetTarifById(d).Id, d);
    }
};

// QTEST_GUILESS_MAIN runs the slots without a GUI application; the class is declared in this .cpp,
// so its moc output is included after it.
QTEST_GUILESS_MAIN(TestStorePlaces)
#include "test_store_places.moc"
