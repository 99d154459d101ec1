// One plate, one vehicle: every spelling of a number another vehicle has is
// refused, numbers are kept in their shown form, and a database that already
// holds duplicates merges them and only then gets its unique guard.
#include <QtTest>

#include <future>

#include "data/UnitData.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

using namespace StoreRows;

namespace {

const QString Stored = QStringLiteral("А123ВС77");

TAuto Vehicle(const QString &gosnomer, const QString &model)
{
    TAuto vehicle;
    vehicle.Gosnomer = gosnomer;
    vehicle.Model = model;
    return vehicle;
}

// The ids a select gives, "1,2,3", for isql to print as one value.
QString Listed(const QString &select)
{
    return QString("SELECT CAST(LIST(ID, ',') AS VARCHAR(200)) FROM (%1);").arg(select);
}

} // namespace

class TestOnePlate : public QObject {
    Q_OBJECT
private slots:
    void shownForm_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("lower case") << "в456ор199" << "В456ОР199";
        QTest::newRow("latin look-alikes") << "B456OP199" << "В456ОР199";
        QTest::newRow("blanks kept single") << "  в 456   ор\t199 " << "В 456 ОР 199";
        QTest::newRow("dashes kept") << "a-123-bc" << "А-123-ВС";
        QTest::newRow("other letters kept") << "z9q д" << "Z9Q Д";
        QTest::newRow("empty") << "   " << "";
    }
    void shownForm()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QCOMPARE(PlateDisplay(typed), shown);
        // The shown form is the same number as the search compares it.
        QCOMPARE(PlateKey(shown), PlateKey(typed));
    }

    void spellings_data()
    {
        QTest::addColumn<QString>("spelling");
        QTest::newRow("exactly") << "А123ВС77";
        QTest::newRow("lower case") << "а123вс77";
        QTest::newRow("latin look-alikes") << "A123BC77";
        QTest::newRow("latin lower case") << "a123bc77";
        QTest::newRow("blanks") << "А 123 ВС 77";
        QTest::newRow("blanks at the ends") << "  А123ВС77 ";
        QTest::newRow("dashes") << "А-123-ВС-77";
        QTest::newRow("long dash and tab") << "А\u2014123ВС\t77";
        QTest::newRow("latin, blanks and dashes") << "a 123-bc 77";
    }
    // Neither a new vehicle nor another vehicle's edit may take the number;
    // the refusal names the vehicle that has it and writes nothing.
    void spellings()
    {
        QFETCH(QString, spelling);
        TTestDb db;
        db.OpenDataModule();
        TAuto first = Vehicle(Stored, "Лада");
        first.Id = DModule->AddAuto(&first);
        QVERIFY(first.Id > 0);
        QCOMPARE(DModule->SameNumberAutoId(), 0);

        TAuto second = Vehicle(spelling, "Kia");
        QCOMPARE(DModule->AddAuto(&second), 0);
        QCOMPARE(DModule->SameNumberAutoId(), first.Id);

        TAuto other = Vehicle("Е001КХ99", "Volvo");
        other.Id = DModule->AddAuto(&other);
        QVERIFY(other.Id > 0);
        other.Gosnomer = spelling;
        QVERIFY(!DModule->UpdateAuto(&other));
        QCOMPARE(DModule->SameNumberAutoId(), first.Id);
        QCOMPARE(Scalar(QString("SELECT GOSNOMER FROM AUTO WHERE ID = %1").arg(other.Id)), QString("Е001КХ99"));
        QCOMPARE(Scalar("SELECT COUNT(*) FROM AUTO"), QString("2"));

        // The vehicle keeps its own number in any spelling, stored in the shown form.
        first.Gosnomer = spelling;
        QVERIFY(DModule->UpdateAuto(&first));
        QCOMPARE(DModule->SameNumberAutoId(), 0);
        QCOMPARE(Scalar(QString("SELECT GOSNOMER FROM AUTO WHERE ID = %1").arg(first.Id)), PlateDisplay(spelling));
    }

    // Any other writer meets the unique index; a deleted vehicle and vehicles
    // without a number are not held by it.
    void uniqueIndexGuardsOtherWriters()
    {
        TTestDb db;
        db.OpenDataModule();
        TAuto first = Vehicle(Stored, "Лада");
        first.Id = DModule->AddAuto(&first);
        db.CloseDataModule();
        const QString refused = db.Isql("INSERT INTO AUTO (GOSNOMER) VALUES ('a 123 bc 77'); COMMIT;");
        QVERIFY2(refused.contains("UX_AUTO_NUMBER_KEY"), qPrintable(refused));
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM AUTO;"), QString("1"));
        db.Isql(QString("UPDATE AUTO SET IS_DELETED = 1 WHERE ID = %1; COMMIT;").arg(first.Id)
                + "INSERT INTO AUTO (GOSNOMER) VALUES ('a 123 bc 77'); INSERT INTO AUTO (GOSNOMER) VALUES ('');"
                  "INSERT INTO AUTO (GOSNOMER) VALUES (''); INSERT INTO AUTO (GOSNOMER) VALUES (NULL); COMMIT;");
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM AUTO;"), QString("5"));
    }

    // Two desks saving their first vehicles at once on a database where no
    // vehicle was saved yet: the desk that finds the other's numbers lock
    // just made, not yet committed, waits for it instead of failing.
    void aSaveWaitsForTheFirstLockOfAnotherDesk()
    {
        TTestDb db;
        db.OpenDataModule();
        DModule->Connection().ExecuteSql("DELETE FROM OPTIONS WHERE \"NAME\" = 'AUTO_NUMBER_LOCK'");
        TDbConnection otherDesk;
        otherDesk.Open(db.DatabaseFile(), DModule->ConnectionUser(), DModule->ConnectionPassword());
        auto first = std::make_unique<TDbTransaction>(otherDesk);
        TDbQuery(otherDesk,
                 "UPDATE OR INSERT INTO OPTIONS (\"NAME\", \"VAL\") VALUES ('AUTO_NUMBER_LOCK', '') MATCHING (\"NAME\")",
                 first.get())
            .Execute();
        QTimer::singleShot(300, [&first] { first->Commit(); });
        TAuto vehicle = Vehicle(Stored, "Лада");
        int id = 0;
        auto saving = std::async(std::launch::async, [&] { id = DModule->AddAuto(&vehicle); });
        while (saving.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            QCoreApplication::processEvents();
        QVERIFY(id > 0);
        QCOMPARE(Scalar(QString("SELECT GOSNOMER FROM AUTO WHERE ID = %1").arg(id)), Stored);
    }

    void duplicateGroupsCounted_data()
    {
        QTest::addColumn<QString>("guard");
        QTest::addColumn<int>("groups");
        QTest::addRow("guard in place") << "" << 0;
        QTest::addRow("no guard") << "DROP INDEX UX_AUTO_NUMBER_KEY;" << 2;
        QTest::addRow("guard made inactive") << "ALTER INDEX UX_AUTO_NUMBER_KEY INACTIVE;" << 2;
    }

    // The count the login offers the merge by: none while the unique guard
    // holds, else the groups of live vehicles sharing a key (deleted ones and
    // empty numbers aside), as the merge window lists them.
    void duplicateGroupsCounted()
    {
        QFETCH(QString, guard);
        QFETCH(int, groups);
        TTestDb db;
        db.Isql(guard + "COMMIT;");
        // Empty numbers, missing ones and a deleted twin are no duplicates;
        // without the guard, two numbers are stored again in other spellings.
        QString inserts = "INSERT INTO AUTO (GOSNOMER) VALUES ('А123ВС77');"
                          "INSERT INTO AUTO (GOSNOMER) VALUES ('Е001КХ99');"
                          "INSERT INTO AUTO (GOSNOMER, IS_DELETED) VALUES ('е001кх99', 1);"
                          "INSERT INTO AUTO (GOSNOMER) VALUES ('');"
                          "INSERT INTO AUTO (GOSNOMER) VALUES ('');"
                          "INSERT INTO AUTO (GOSNOMER) VALUES (NULL);"
                          "INSERT INTO AUTO (GOSNOMER) VALUES (NULL);";
        if (groups > 0)
            inserts += "INSERT INTO AUTO (GOSNOMER) VALUES ('a 123 bc 77');"
                       "INSERT INTO AUTO (GOSNOMER) VALUES ('A123BC77');"
                       "INSERT INTO AUTO (GOSNOMER) VALUES ('E001KX 99');";
        db.Isql(inserts + "COMMIT;");
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM AUTO;"), QString::number(groups > 0 ? 10 : 7));
        db.OpenDataModule();
        QCOMPARE(DModule->CountDuplicateAutoGroups(), groups);
        QCOMPARE(int(DModule->GetDuplicateAutoGroups().size()), groups);
    }

    // An older database with the same car three times, stays open on two of
    // them and payments on each: the start-up leaves it working without the
    // guard, the merges move everything to one record, the guard follows.
    void duplicatesMergeKeepingStaysAndTotals()
    {
        TTestDb db;
        db.Isql("DROP INDEX UX_AUTO_NUMBER_KEY; COMMIT;");
        db.Isql("INSERT INTO PLACES (ID, NAME, IS_ACTIVE) VALUES (1, 'A-01', 1);"
                "INSERT INTO PLACES (ID, NAME, IS_ACTIVE) VALUES (2, 'A-03', 1);"
                "INSERT INTO AUTO (ID, GOSNOMER, SUMMA_KREDIT) VALUES (1, 'А123ВС77', 300);"
                "INSERT INTO AUTO (ID, GOSNOMER, SUMMA_KREDIT) VALUES (2, 'A123BC77', 200);"
                "INSERT INTO AUTO (ID, GOSNOMER, SUMMA_KREDIT) VALUES (3, 'А123ВС77', 0);"
                "INSERT INTO AUTO (ID, GOSNOMER, SUMMA_KREDIT) VALUES (4, 'Е001КХ99', 50);"
                "INSERT INTO PAYMENTS (ID, ID_AUTO, SUMMA) VALUES (1, 1, 300);"
                "INSERT INTO PAYMENTS (ID, ID_AUTO, SUMMA) VALUES (2, 2, 200);"
                "INSERT INTO PAYMENTS (ID, ID_AUTO, SUMMA) VALUES (3, 4, 50);"
                "INSERT INTO AUTO_PAYMENT (ID_AUTO, ID_PAYMENT) VALUES (1, 1);"
                "INSERT INTO AUTO_PAYMENT (ID_AUTO, ID_PAYMENT) VALUES (2, 2);"
                "INSERT INTO AUTO_PAYMENT (ID_AUTO, ID_PAYMENT) VALUES (4, 3);"
                "COMMIT;");
        db.OpenDataModule();
        const int closed = AddStay(1, 1, MinutesAgo(3000), 2, MinutesAgo(2900));
        const int openOnA01 = AddStay(1, 1, MinutesAgo(600), 0);
        const int openOnA03 = AddStay(2, 2, MinutesAgo(300), 0);
        Exec(QString("UPDATE AUTO SET OPEN_ACTION_ID = %1 WHERE ID = 1").arg(openOnA01));
        Exec(QString("UPDATE AUTO SET OPEN_ACTION_ID = %1 WHERE ID = 2").arg(openOnA03));
        db.CloseDataModule();
        db.OpenDataModule();
        // Started with duplicates: no guard yet, and saving still refuses the number.
        QCOMPARE(Scalar("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'UX_AUTO_NUMBER_KEY'"), QString("0"));
        TAuto fourth = Vehicle("a123bc77", "Kia");
        QCOMPARE(DModule->AddAuto(&fourth), 0);
        QVERIFY(DModule->SameNumberAutoId() > 0);

        const QList<TAutoList> groups = DModule->GetDuplicateAutoGroups();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().size(), 3);
        QCOMPARE(groups.first().at(0).Id, 1);
        QCOMPARE(DModule->CountDuplicateAutoGroups(), 1);
        QVERIFY(!DModule->MergeAutos(1, 1));
        QVERIFY(!DModule->MergeAutos(1, 4242));
        QVERIFY(DModule->MergeAutos(1, 2));
        QCOMPARE(Scalar("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'UX_AUTO_NUMBER_KEY'"), QString("0"));
        QCOMPARE(DModule->CountDuplicateAutoGroups(), 1);
        QVERIFY(DModule->MergeAutos(1, 3));
        QVERIFY(!DModule->MergeAutos(1, 3));
        QVERIFY(DModule->GetDuplicateAutoGroups().isEmpty());
        QCOMPARE(DModule->CountDuplicateAutoGroups(), 0);
        db.CloseDataModule();

        QCOMPARE(db.IsqlValue(Listed("SELECT ID FROM AUTO WHERE IS_DELETED = 0 ORDER BY ID")), QString("1,4"));
        QCOMPARE(db.IsqlValue("SELECT CAST(SUMMA_KREDIT AS INTEGER) FROM AUTO WHERE ID = 1;"), QString("500"));
        QCOMPARE(db.IsqlValue("SELECT CAST(SUM(SUMMA_KREDIT) AS INTEGER) FROM AUTO;"), QString("550"));
        QCOMPARE(db.IsqlValue("SELECT CAST(SUM(SUMMA) AS INTEGER) FROM PAYMENTS;"), QString("550"));
        QCOMPARE(db.IsqlValue(Listed("SELECT ID_PAYMENT AS ID FROM AUTO_PAYMENT WHERE ID_AUTO = 1 ORDER BY ID_PAYMENT")),
                 QString("1,2"));
        QCOMPARE(db.IsqlValue(Listed("SELECT ID FROM AUTO_ACTION WHERE ID_AUTO = 1 ORDER BY ID")),
                 QString("%1,%2,%3").arg(closed).arg(openOnA01).arg(openOnA03));
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM AUTO_ACTION WHERE ID_AUTO IN (2, 3);"), QString("0"));
        // The newest open stay is the record's, as check-out will close it first.
        QCOMPARE(db.IsqlValue("SELECT OPEN_ACTION_ID FROM AUTO WHERE ID = 1;"), QString::number(openOnA03));
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM AUTO WHERE ID IN (2, 3) AND IS_DELETED = 1 AND "
                              "SUMMA_KREDIT = 0;"),
                 QString("2"));
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'UX_AUTO_NUMBER_KEY';"),
                 QString("1"));
    }
};

QTEST_MAIN(TestOnePlate)
#include "test_one_plate.moc"
