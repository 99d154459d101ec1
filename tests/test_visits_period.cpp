// The stays list of a typed filter: exactly the stays entered within its
// days (around midnight, a leap day and a year's end), of its vehicle number
// part and place, the newest first, also when read by a worker.
#include <QtTest>

#include <algorithm>

#include "data/UnitData.h"
#include "platform/BackgroundRead.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

namespace {

// Id is what AddStay returned; Auto and Place are indexes into the two seeded vehicles and places.
struct TSeededStay {
    int Id;
    TDateTime In;
    int Auto; // 0: А123ВС77, 1: В456ОР99
    int Place; // 0: P1, 1: P2
};

QList<TSeededStay> SeedStays(QList<int> &places)
{
    const int autos[] = {StoreRows::AddAuto("А123ВС77"), StoreRows::AddAuto("В456ОР99")};
    places = {StoreRows::AddPlace("P1"), StoreRows::AddPlace("P2")};
    // The six entry moments fall on both sides of the leap day's two midnights and of the year's
    // end, in ascending order.
    const QList<TDateTime> moments = {StoreRows::At(2024, 2, 28, 23, 59, 59), StoreRows::At(2024, 2, 29, 0, 0, 0),
                                      StoreRows::At(2024, 2, 29, 23, 59, 59), StoreRows::At(2024, 3, 1, 0, 0, 0),
                                      StoreRows::At(2024, 12, 31, 23, 59, 59), StoreRows::At(2025, 1, 1, 0, 0, 0)};
    QList<TSeededStay> seeded;
    for (int i = 0; i < moments.size(); ++i) {
        // i % 2 alternates vehicles, so positions 0, 2 and 4 are А123ВС77 and 1, 3 and 5 are
        // В456ОР99.
        const int a = i % 2;
        // i / 3 puts positions 0–2 at P1 and 3–5 at P2.
        const int p = i / 3;
        const TDateTime in = moments.at(i);
        seeded.append({StoreRows::AddStay(autos[a], places.at(p), in, 2, in + 0.01, in), in, a, p});
    }
    return seeded;
}

QList<int> Ids(const TVisitList &visits)
{
    QList<int> ids;
    for (const TVisit &visit : visits)
        ids << visit.Id;
    return ids;
}

} // namespace

class TestVisitsPeriod : public QObject {
    Q_OBJECT
private slots:
    void filterKeepsItsStays_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("plate");
        QTest::addColumn<int>("place"); // 0: any; 1, 2: P1, P2
        QTest::addColumn<QList<int>>("shown"); // seeded positions, newest first
        const QDate none;
        // Positions are indexes into SeedStays' result.
        QTest::newRow("all") << none << none << "" << 0 << QList<int>{5, 4, 3, 2, 1, 0};
        // Both bounds are whole days, inclusive: 29 February keeps position 1 (00:00:00) and
        // position 2 (23:59:59), newest first.
        QTest::newRow("leap day") << QDate(2024, 2, 29) << QDate(2024, 2, 29) << "" << 0 << QList<int>{2, 1};
        QTest::newRow("from March 1st") << QDate(2024, 3, 1) << none << "" << 0 << QList<int>{5, 4, 3};
        QTest::newRow("to the year's end") << none << QDate(2024, 12, 31) << "" << 0 << QList<int>{4, 3, 2, 1, 0};
        QTest::newRow("a day without stays") << QDate(2024, 6, 1) << QDate(2024, 6, 1) << "" << 0 << QList<int>{};
        // The lower-case "а123" matches А123ВС77, so the plate filter ignores case.
        QTest::newRow("number part, any case") << none << none << "а123" << 0 << QList<int>{4, 2, 0};
        QTest::newRow("place") << none << none << "" << 2 << QList<int>{5, 4, 3};
        // The dates keep positions 1–4, В456 keeps 1 and 3, and P2 keeps 3–5, so only position 3
        // remains.
        QTest::newRow("all together") << QDate(2024, 2, 29) << QDate(2024, 12, 31) << "В456" << 2
                                      << QList<int>{3};
    }
    void filterKeepsItsStays()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, plate);
        QFETCH(int, place);
        QFETCH(QList<int>, shown);
        TTestDb db;
        db.OpenDataModule();
        QList<int> places;
        const QList<TSeededStay> seeded = SeedStays(places);
        TVisitFilter filter;
        filter.From = from;
        filter.To = to;
        filter.Plate = plate;
        // Row values 1 and 2 pick the seeded place id; 0 leaves PlaceId at 0, meaning no place
        // filter.
        filter.PlaceId = place > 0 ? places.at(place - 1) : 0;
        QList<int> expected;
        for (int position : shown)
            expected << seeded.at(position).Id;
        QCOMPARE(Ids(DModule->GetVisitList(filter)), expected);

        TVisitList read;
        TBackgroundRead<TVisitList> reader(
            this, [&read](TVisitList &&visits) { read = std::move(visits); }, [](std::exception_ptr) {});
        reader.Start(DModule->VisitListReader(filter));
        // QTRY_VERIFY runs the event loop until the read ends, which lets the callback be
        // delivered before the comparison.
        QTRY_VERIFY(!reader.IsReading());
        QCOMPARE(Ids(read), expected);
    }
};

QTEST_MAIN(TestVisitsPeriod)
#include "test_visits_period.moc"
