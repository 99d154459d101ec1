// Every list costs the same number of statements whatever its length: a list
// run on 3 vehicles and on 30 runs exactly as many statements.
#include <QTest>

#include <functional>

#include "data/UnitData.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

using namespace StoreRows;

namespace {

// What one list call cost in statements and how many rows it returned.
struct TListRun {
    qint64 Statements;
    int Rows;
};

// ExecutedCount is read before and after the call, so Statements counts only what the list itself
// ran; Rows is the size the list reports.
TListRun Run(const std::function<int()> &list)
{
    const qint64 before = TDbQuery::ExecutedCount();
    const int rows = list();
    return {TDbQuery::ExecutedCount() - before, rows};
}

// Vehicles each with a closed stay and an open one on a place of their own,
// a check-in payment and a linked debt payment.
void AddVehicles(int from, int to, int tarifId)
{
    // A shift is opened before any payment is added, as each AddPayment in these tests is preceded
    // by one.
    OpenShift();
    for (int i = from; i < to; ++i) {
        // Plates and place names are padded to three digits, so vehicle 7 gets "Н007".
        const int car = AddAuto(QString("Н%1").arg(i, 3, 10, QChar('0')));
        const int place = AddPlace(QString("М%1").arg(i, 3, 10, QChar('0')));
        // A second place per vehicle stays free, so the free list grows with the vehicles too.
        AddPlace(QString("С%1").arg(i, 3, 10, QChar('0')));
        TPayment payment;
        payment.AutoId = car;
        payment.Summa = 100 + i;
        payment.Tarif.Id = tarifId;
        payment.Minutes = 1500;
        payment.Id = DModule->AddPayment(&payment);
        // Each closed stay is shifted by i minutes, so no two share an in or out time.
        AddStay(car, place, MinutesAgo(3000 + i), 2, MinutesAgo(2900 + i));
        TAuto a;
        a.Id = car;
        TPlace p;
        p.Id = place;
        // The check-in opens a stay on the vehicle's first place and draws on its payment.
        QVERIFY(DModule->StartVisit(&a, &p, &payment, 1500));
    }
}

} // namespace

class TestStoreSetBased : public QObject {
    Q_OBJECT

private slots:
    // Each row names one list and the number of statements it may run.
    void listsCostAFixedNumberOfStatements_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<qint64>("statements");
        // The stays and payments lists read the texts they show (vehicles,
        // places, tariffs) once each, beside their one scan; the vehicles
        // list reads the open stays beside the vehicles.
        const std::pair<const char *, qint64> lists[] = {
            {"GetAutoList", 2},         {"GetAutoPresentList", 1}, {"GetPlaceList", 1}, {"GetPlaceFreeList", 1},
            {"GetAllAutoVisitList", 3}, {"GetPaymentList", 3},     {"GetTarifList", 1}, {"GetClientList", 1}};
        for (const auto &[name, statements] : lists)
            QTest::newRow(name) << QString(name) << statements;
    }

    // The same list runs on 3 vehicles and then on 30; it must run as many statements both times,
    // and that number must match the row's.
    void listsCostAFixedNumberOfStatements()
    {
        QFETCH(QString, list);
        QFETCH(qint64, statements);
        TTestDb db;
        db.OpenDataModule();
        const int tarif = AddTarif("Сутки", 900, 1, 5);
        const QHash<QString, std::function<int()>> lists = {
            {"GetAutoList", [] { return int(DModule->GetAutoList(QString()).size()); }},
            {"GetAutoPresentList",
             [] {
                 // The moment is one minute ahead, 1/1440 of a day, with seconds zeroed, so stays
                 // opened just now fall before it.
                 const QString nextMinute = FormatDateTime("YYYY-MM-DD HH:NN:00", Now() + 1.0 / 1440);
                 return int(DModule->GetAutoPresentList(nextMinute, QString()).size());
             }},
            {"GetPlaceList", [] { return int(DModule->GetPlaceList(false).size()); }},
            {"GetPlaceFreeList", [] { return int(DModule->GetPlaceFreeList().size()); }},
            {"GetAllAutoVisitList", [] { return int(DModule->GetAllAutoVisitList(QString()).size()); }},
            {"GetPaymentList", [] { return int(DModule->GetPaymentList(QString()).size()); }},
            {"GetTarifList", [] { return int(DModule->GetTarifList(false).size()); }},
            {"GetClientList", [] { return int(DModule->GetClientList(false, QString()).size()); }},
        };
        const auto &run = lists[list];

        AddVehicles(0, 3, tarif);
        Exec("INSERT INTO CLIENTS (LAST_NAME) VALUES ('К1')");
        const TListRun small = Run(run);
        AddVehicles(3, 30, tarif);
        // 27 more tariffs make 28 in all against 1, so the tariff list grows at least tenfold too.
        for (int i = 0; i < 27; ++i)
            AddTarif(QString("Т%1").arg(i), 10, 1, 2);
        // One client per vehicle is added, 30 beside the first one.
        Exec("INSERT INTO CLIENTS (LAST_NAME) SELECT 'К' || ID FROM AUTO");
        const TListRun large = Run(run);

        // small.Rows > 0 keeps an empty list from passing, and the tenfold growth makes any
        // statement run per row show up in the count.
        QVERIFY2(large.Rows >= 10 * small.Rows && small.Rows > 0,
                 qPrintable(QString("%1 rows, then %2").arg(small.Rows).arg(large.Rows)));
        QCOMPARE(large.Statements, small.Statements);
        QCOMPARE(small.Statements, statements);
    }

    // GetAutoById must run three statements whether the vehicle has one stay or twenty more.
    void byIdLookupsCostAFixedNumberOfStatements()
    {
        TTestDb db;
        db.OpenDataModule();
        const int tarif = AddTarif("Сутки", 900, 1, 5);
        AddVehicles(0, 1, tarif);
        const int car = Scalar("SELECT MIN(ID) FROM AUTO").toInt();
        const TListRun few = Run([&] { return int(DModule->GetAutoById(car).Visits.size()); });
        for (int i = 0; i < 20; ++i)
            AddStay(car, 0, MinutesAgo(5000 + i), 2, MinutesAgo(4990 + i));
        const TListRun many = Run([&] { return int(DModule->GetAutoById(car).Visits.size()); });
        QCOMPARE(many.Rows, few.Rows + 20);
        QCOMPARE(many.Statements, few.Statements);
        QCOMPARE(few.Statements, qint64(3));
    }
};

// Runs the slots without a GUI application; the moc output for the class declared here is included
// after it.
QTEST_GUILESS_MAIN(TestStoreSetBased)
#include "test_store_setbased.moc"
