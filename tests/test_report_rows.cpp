// The entries and presence reports' reads: the same rows, in the same order,
// with the same paid amounts as the data module's lists of stays and of
// vehicles present give on a prepared car park (stays across midnight and a
// month's end, one without payment, voids); and the paid amount each stay
// keeps on its row, which follows every change of its payment links.
#include <QTest>

#include <algorithm>
#include <cmath>

#include "data/UnitData.h"
#include "platform/BackgroundRead.h"
#include "reports/ReportTexts.h"
#include "tests/support/ReportCarPark.h"
#include "tests/support/TestDb.h"

namespace {

// The stays whose kept amount differs from their payments': those linked to
// them and the check-in payment an older version named without a link.
const char *const PaidMismatches =
    "SELECT COUNT(*) FROM AUTO_ACTION S WHERE S.PAID_KOPECKS IS DISTINCT FROM "
    "(COALESCE((SELECT SUM(CAST(P.SUMMA * 100 AS BIGINT)) FROM AUTO_PAYMENT L JOIN PAYMENTS P ON P.ID = L.ID_PAYMENT "
    "WHERE L.ID_AUTO_ACTION = S.ID), 0) + COALESCE((SELECT CAST(P.SUMMA * 100 AS BIGINT) FROM PAYMENTS P "
    "WHERE P.ID = S.ID_PAYMENT AND NOT EXISTS (SELECT 1 FROM AUTO_PAYMENT L WHERE L.ID_AUTO_ACTION = S.ID "
    "AND L.ID_PAYMENT = P.ID)), 0));";

// What a database of an older version lacks besides the column: the mark
// that its stays' amounts were filled.
const QString ForgetTheFill = "DELETE FROM OPTIONS WHERE \"NAME\" = 'STAY_AMOUNTS_FILLED'; COMMIT;";

QString Payment(int id, int autoId, const QString &summa, const QString &voidOf = "NULL")
{
    return QString("INSERT INTO PAYMENTS (ID, ID_AUTO, SUMMA, VOID_OF, CREATED_BY, CREATED_TIME) "
                   "VALUES (%1, %2, %3, %4, 1, '2021-05-11 10:00:00');")
        .arg(id)
        .arg(autoId)
        .arg(summa, voidOf);
}

QString Link(int autoId, int paymentId, int stayId)
{
    return QString("INSERT INTO AUTO_PAYMENT (ID_AUTO, ID_PAYMENT, ID_AUTO_ACTION) VALUES (%1, %2, %3);")
        .arg(autoId)
        .arg(paymentId)
        .arg(stayId);
}

QString Stay(int id, int autoId, int placeId, int paymentId)
{
    return QString("INSERT INTO AUTO_ACTION (ID, ID_AUTO, ACTION_TYPE, ACTION_TYPE2, IN_TIME, OUT_TIME, ID_PLACE, "
                   "ID_PAYMENT, CREATED_TIME) VALUES (%1, %2, 1, 2, '2021-05-30 23:00:00', '2021-05-31 01:00:00', "
                   "%3, %4, '2021-05-30 23:00:00');")
        .arg(id)
        .arg(autoId)
        .arg(placeId)
        .arg(paymentId);
}

qint64 Kopecks(double amount)
{
    return std::llround(amount * 100);
}

TStayRowList ReadRows(const std::function<TStayRowList(TReadControl &)> &read)
{
    TReadControl control;
    return read(control);
}

} // namespace

class TestReportRows : public QObject {
    Q_OBJECT

    std::unique_ptr<TReportCase> FCase;

    // A stay without payment on a place and a debt payment and its void on
    // the stay across midnight, so the lists compare more than the fixture's
    // one payment per stay.
    void AddPaymentsAndVoids()
    {
        TDbConnection &db = DModule->Connection();
        const TReportCarPark &park = FCase->Park;
        for (const QString &sql : {Payment(9001, park.Auto177, "50.25"), Link(park.Auto177, 9001, park.StayTwoDays),
                                   Payment(9002, park.Auto177, "-50.25", "9001"),
                                   Link(park.Auto177, 9002, park.StayTwoDays),
                                   Payment(9003, park.Auto177, "20.10"), Link(park.Auto177, 9003, park.StayTwoDays),
                                   Stay(9101, park.Auto777, park.PlaceB01, 0)})
            db.ExecuteSql(QString(sql).chopped(1));
    }

private slots:
    void init() { FCase = std::make_unique<TReportCase>(); }
    void cleanup() { FCase.reset(); }

    void entriesAreTheStaysListsRows_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("plate");
        QTest::newRow("all data") << QDate() << QDate() << QString();
        QTest::newRow("May") << QDate(2021, 5, 1) << QDate(2021, 5, 31) << QString();
        QTest::newRow("May and the first of June") << QDate(2021, 5, 1) << QDate(2021, 6, 1) << QString();
        QTest::newRow("a night across midnight") << QDate(2021, 5, 30) << QDate(2021, 5, 31) << QString();
        QTest::newRow("left by the 12th") << QDate() << QDate(2021, 5, 12) << QString();
        QTest::newRow("entered from the 10th") << QDate(2021, 5, 10) << QDate() << QString();
        QTest::newRow("a number, all data") << QDate() << QDate() << QStringLiteral("777");
        QTest::newRow("a number in May") << QDate(2021, 5, 1) << QDate(2021, 5, 31) << QStringLiteral("а 777");
    }

    void entriesAreTheStaysListsRows()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, plate);
        AddPaymentsAndVoids();
        QString filter;
        if (from.isValid())
            filter += FromDayCondition("AUTO_ACTION.IN_TIME", from);
        if (to.isValid())
            filter += ToDayCondition("AUTO_ACTION.IN_TIME", to) + ToDayCondition("AUTO_ACTION.OUT_TIME", to);
        filter += NumberContainsCondition(plate);
        const TVisitList before = DModule->GetAllAutoVisitList(filter);
        TEntriesFilter entries;
        entries.EnteredFrom = from;
        entries.LeftBy = to;
        entries.Plate = plate;
        const TStayRowList rows = ReadRows(DModule->EntriesReader(entries));
        QVERIFY(!before.isEmpty());
        QCOMPARE(rows.size(), size_t(before.size()));
        for (size_t i = 0; i < rows.size(); ++i) {
            const TVisit &visit = before.at(qsizetype(i));
            const TStayRow &row = rows[i];
            QCOMPARE(row.Id, visit.Id);
            QCOMPARE(row.PlaceName, visit.PlaceName);
            QCOMPARE(row.Gosnomer, visit.Gosnomer);
            QCOMPARE(row.InTime, visit.InTime);
            QCOMPARE(row.OutTime, visit.OutTime);
            QCOMPARE(row.MinutesPaied, visit.MinutesPaied);
            QCOMPARE(row.PaidKopecks, Kopecks(visit.Summa));
        }
    }

    // Every join of the entries (the desk's kept numbers among them) gives
    // the same rows in the same order, and the counts' choice gives them too:
    // a deleted vehicle's stays are listed, a stay without a place is not, a
    // number's part is looked for.
    void entriesJoinedInMemoryAreThoseJoinedInEngine_data()
    {
        entriesAreTheStaysListsRows_data();
        QTest::newRow("the first of June on") << QDate(2021, 6, 1) << QDate() << QString();
        QTest::newRow("a day without stays") << QDate(2021, 4, 1) << QDate(2021, 4, 1) << QString();
        QTest::newRow("the deleted vehicle's number") << QDate() << QDate() << QStringLiteral("177");
    }

    void entriesJoinedInMemoryAreThoseJoinedInEngine()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, plate);
        AddPaymentsAndVoids();
        DModule->Connection().ExecuteSql(
            QString("UPDATE AUTO SET IS_DELETED = 1 WHERE ID = %1").arg(FCase->Park.Auto177));
        TEntriesFilter entries;
        entries.EnteredFrom = from;
        entries.LeftBy = to;
        entries.Plate = plate;
        const TStayRowList inEngine = ReadRows(DModule->EntriesReader(entries, TEntriesJoin::InEngine));
        for (const TEntriesJoin join : {TEntriesJoin::InMemory, TEntriesJoin::ByCounts, TEntriesJoin::FromDeskTexts}) {
            const TStayRowList rows = ReadRows(DModule->EntriesReader(entries, join));
            QCOMPARE(rows.size(), inEngine.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                QCOMPARE(rows[i].Id, inEngine[i].Id);
                QCOMPARE(rows[i].AutoId, inEngine[i].AutoId);
                QCOMPARE(rows[i].PlaceId, inEngine[i].PlaceId);
                QCOMPARE(rows[i].PlaceName, inEngine[i].PlaceName);
                QCOMPARE(rows[i].Gosnomer, inEngine[i].Gosnomer);
                QCOMPARE(rows[i].InTime, inEngine[i].InTime);
                QCOMPARE(rows[i].OutTime, inEngine[i].OutTime);
                QCOMPARE(rows[i].MinutesPaied, inEngine[i].MinutesPaied);
                QCOMPARE(rows[i].PaidKopecks, inEngine[i].PaidKopecks);
            }
        }
        const auto listed = [&inEngine](int stay) {
            return std::any_of(inEngine.begin(), inEngine.end(), [stay](const TStayRow &row) { return row.Id == stay; });
        };
        QVERIFY(!listed(FCase->Park.StayNoPlace));
        if (!from.isValid() && !to.isValid() && PlateKey(plate).isEmpty())
            QVERIFY(listed(FCase->Park.StayTwoDays)); // the deleted vehicle's
    }

    void theStayAcrossMidnightKeepsItsPaymentsAndVoids()
    {
        AddPaymentsAndVoids();
        const TStayRowList rows = ReadRows(DModule->EntriesReader(TEntriesFilter()));
        QHash<int, qint64> paid;
        for (const TStayRow &row : rows)
            paid.insert(row.Id, row.PaidKopecks);
        // 100.40 at check-in, 50.25 voided, 20.10 more.
        QCOMPARE(paid.value(FCase->Park.StayTwoDays), qint64(12050));
        QCOMPARE(paid.value(FCase->Park.StayMonthEnd), qint64(15050));
        QVERIFY(paid.contains(9101));
        QCOMPARE(paid.value(9101), qint64(0));
        QVERIFY(!paid.contains(FCase->Park.StayNoPlace));
    }

    void presentAreTheVehiclesListsRows_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("now") << QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:00");
        QTest::newRow("across midnight") << QStringLiteral("2021-05-11 00:30:00");
        QTest::newRow("at an exit") << QStringLiteral("2021-05-01 18:00:00");
        QTest::newRow("at an entry") << QStringLiteral("2021-05-31 22:00:00");
        QTest::newRow("across the month's end") << QStringLiteral("2021-06-01 00:00:00");
        QTest::newRow("the stay without payment") << QStringLiteral("2021-05-31 00:30:00");
        QTest::newRow("before any stay") << QStringLiteral("2021-04-01 00:00:00");
    }

    void presentAreTheVehiclesListsRows()
    {
        QFETCH(QString, moment);
        AddPaymentsAndVoids();
        TAutoList before;
        for (const TAuto &vehicle : DModule->GetAutoPresentList(moment, QString()))
            if (vehicle.Place.Id != 0)
                before.append(vehicle);
        const TStayRowList rows =
            ReadRows(DModule->PresentRowsReader(QDateTime::fromString(moment, "yyyy-MM-dd HH:mm:ss")));
        QCOMPARE(rows.size(), size_t(before.size()));
        for (size_t i = 0; i < rows.size(); ++i) {
            const TAuto &vehicle = before.at(qsizetype(i));
            const TStayRow &row = rows[i];
            QCOMPARE(row.PlaceId, vehicle.Place.Id);
            QCOMPARE(row.PlaceName, vehicle.Place.Name);
            QCOMPARE(row.Gosnomer, vehicle.Gosnomer);
            QCOMPARE(row.InTime, vehicle.InTime);
            QCOMPARE(row.OutTime, vehicle.OutTime);
            QCOMPARE(row.MinutesPaied, vehicle.MinutesPaied);
            QCOMPARE(row.PaidKopecks, Kopecks(vehicle.SummaPaied));
        }
    }

    // Each step's writes by isql-fb, then the stay's kept amount and the
    // count of stays whose amount is not their payments', read by it.
    void theKeptAmountFollowsEveryLink()
    {
        const TReportCarPark &park = FCase->Park;
        FCase->Db.CloseDataModule();
        const int stay = park.StayTwoDays;
        struct TStep {
            const char *What;
            QString Sql;
            int Stay;
            qint64 Kopecks;
        };
        const TStep steps[] = {
            {"as written", QString(), stay, 10040},
            {"a debt payment", Payment(9001, park.Auto177, "50.25") + Link(park.Auto177, 9001, stay), stay, 15065},
            {"its void", Payment(9002, park.Auto177, "-50.25", "9001") + Link(park.Auto177, 9002, stay), stay, 10040},
            {"a stay without payment", Stay(9101, park.Auto777, park.PlaceB01, 0), 9101, 0},
            {"an older stay naming its payment unlinked", Payment(9003, park.Auto777, "75.30") + Stay(9102, park.Auto777,
             park.PlaceB01, 9003), 9102, 7530},
            {"that payment linked later", Link(park.Auto777, 9003, 9102), 9102, 7530},
            {"a link moved to the stay without payment",
             QString("UPDATE AUTO_PAYMENT SET ID_AUTO_ACTION = 9101 WHERE ID_PAYMENT = 9001;"), 9101, 5025},
            {"and the stay it left", QString(), stay, 5015},
            {"a link removed", QString("DELETE FROM AUTO_PAYMENT WHERE ID_PAYMENT = 9002;"), stay, 10040},
            // Its own link to 9001 and 9003 unlinked to it.
            {"the stay's check-in payment changed",
             QString("UPDATE AUTO_ACTION SET ID_PAYMENT = 9003 WHERE ID = 9101;"), 9101, 12555},
            {"a value written over it", QString("UPDATE AUTO_ACTION SET PAID_KOPECKS = 1 WHERE ID = %1;").arg(stay),
             stay, 10040},
        };
        for (const TStep &step : steps) {
            const QString read = QString("SELECT S.PAID_KOPECKS || ' ' || (%1) FROM AUTO_ACTION S WHERE S.ID = %2;")
                                     .arg(QString(PaidMismatches).chopped(1))
                                     .arg(step.Stay);
            const QString found = FCase->Db.IsqlValue(step.Sql + "COMMIT;" + read);
            QVERIFY2(found == QString("%1 0").arg(step.Kopecks), qPrintable(QString("%1: %2").arg(step.What, found)));
        }
    }

    // A start ended while it filled the amounts (column and triggers made,
    // the fill not committed) fills them all at the next start.
    void aStartEndedMidwayFillsAgain()
    {
        FCase->Db.CloseDataModule();
        FCase->Db.Isql("ALTER TRIGGER AUTO_ACTION_PAID INACTIVE; COMMIT; UPDATE AUTO_ACTION SET PAID_KOPECKS = NULL; "
                       "COMMIT; ALTER TRIGGER AUTO_ACTION_PAID ACTIVE; COMMIT; " + ForgetTheFill);
        const QString blank = "SELECT COUNT(*) FROM AUTO_ACTION WHERE PAID_KOPECKS IS NULL;";
        QVERIFY(FCase->Db.IsqlValue(blank) != "0");
        FCase->Db.OpenDataModule();
        FCase->Db.CloseDataModule();
        QCOMPARE(FCase->Db.IsqlValue(blank), QString("0"));
        QCOMPARE(FCase->Db.IsqlValue(PaidMismatches), QString("0"));
    }

    // A database of an older version gets the column and its triggers at
    // start, the amounts of its stays worked out.
    void anOlderDatabaseGetsTheAmounts()
    {
        FCase->Db.CloseDataModule();
        FCase->Db.Isql("DROP TRIGGER AUTO_ACTION_PAID; DROP TRIGGER AUTO_PAYMENT_PAID; COMMIT; "
                       "ALTER TABLE AUTO_ACTION DROP PAID_KOPECKS; COMMIT; " + ForgetTheFill);
        QCOMPARE(FCase->Db.IsqlValue("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'AUTO_ACTION' "
                                     "AND RDB$FIELD_NAME = 'PAID_KOPECKS';"),
                 QString("0"));
        // The rewrite of every stay is announced to the shell around it, once.
        QList<bool> told;
        DataHooks.LongUpgrade = [&told](bool working) { told << working; };
        FCase->Db.OpenDataModule();
        FCase->Db.CloseDataModule();
        QCOMPARE(told, (QList<bool>{true, false}));
        FCase->Db.OpenDataModule();
        FCase->Db.CloseDataModule();
        DataHooks.LongUpgrade = nullptr;
        QCOMPARE(told, (QList<bool>{true, false}));
        QCOMPARE(FCase->Db.IsqlValue(QString("SELECT PAID_KOPECKS || ' ' || (%1) FROM AUTO_ACTION WHERE ID = %2;")
                                         .arg(QString(PaidMismatches).chopped(1))
                                         .arg(FCase->Park.StayMonthEnd)),
                 QString("15050 0"));
        // And it is kept from then on.
        QCOMPARE(FCase->Db.IsqlValue(Payment(9001, FCase->Park.AutoOdd, "9.99")
                                     + Link(FCase->Park.AutoOdd, 9001, FCase->Park.StayMonthEnd)
                                     + QString("COMMIT; SELECT PAID_KOPECKS FROM AUTO_ACTION WHERE ID = %1;")
                                           .arg(FCase->Park.StayMonthEnd)),
                 QString("16049"));
    }
};

QTEST_MAIN(TestReportRows)
#include "test_report_rows.moc"
