// Events of the stays table: a second connection's check-in reaches the
// listener on the user-interface thread; an older database gets the trigger
// from the start-up upgrade.
#include <QTest>
#include <QThread>

#include "data/UnitData.h"
#include "platform/FbEvents.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

using namespace StoreRows;

namespace {

// Another desk: its own attachment, its own commits.
void OtherDeskExec(const QString &database, const QString &sql)
{
    // A separate connection, not the data module's, so the stays event comes from another
    // attachment, as a second desk's would.
    TDbConnection other;
    other.Open(database, "SYSDBA", "gravelpit");
    other.ExecuteSql(sql);
}

} // namespace

class TestStaysEvents : public QObject {
    Q_OBJECT

private slots:
    void anotherConnectionsCheckInAndOutReachTheSubscriber()
    {
        TTestDb db;
        db.OpenDataModule();
        const int car = AddAuto("А1");
        const int place = AddPlace("1");
        QObject context;
        int calls = 0;
        Qt::HANDLE thread = nullptr;
        // The callback writes to calls and thread by reference. The subscription is tied to
        // context, whose destruction ends it (subscriptionEndsWithItsContext checks this).
        // SubscribeStays must return true before anything else is tried.
        QVERIFY(DModule->SubscribeStays(&context, [&] {
            ++calls;
            thread = QThread::currentThreadId();
        }));
        // Nothing posted yet: the first delivery only reports the counts.
        QTest::qWait(300);
        // After 300 ms with no stay change, no callback has run: registering the listener alone
        // does not count as a delivery.
        QCOMPARE(calls, 0);

        // A check-in row (ACTION_TYPE 1 with a place and an in time), committed by the other
        // connection.
        OtherDeskExec(db.DatabaseFile(), QString("INSERT INTO AUTO_ACTION (ID_AUTO, ACTION_TYPE, ID_PLACE, IN_TIME, "
                                                 "CREATED_TIME) VALUES (%1, 1, %2, CURRENT_TIMESTAMP, "
                                                 "CURRENT_TIMESTAMP)").arg(car).arg(place));
        // QTRY_VERIFY_WITH_TIMEOUT keeps processing events while it polls, so a delivery queued to
        // this thread can run within the 5000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(calls >= 1, 5000);
        // The callback ran on the thread running the test's event loop, so subscribers may touch
        // user-interface objects directly.
        QCOMPARE(thread, QThread::currentThreadId());

        // The listener asks again after each delivery: the check-out comes too.
        const int afterCheckIn = calls;
        // No WHERE clause is needed: the only AUTO_ACTION row is the check-in just made.
        OtherDeskExec(db.DatabaseFile(), "UPDATE AUTO_ACTION SET ACTION_TYPE2 = 2, OUT_TIME = CURRENT_TIMESTAMP");
        QTRY_VERIFY_WITH_TIMEOUT(calls > afterCheckIn, 5000);
    }

    void uncommittedOrRolledBackWorkPostsNothing()
    {
        TTestDb db;
        db.OpenDataModule();
        const int car = AddAuto("А1");
        QObject context;
        int calls = 0;
        QVERIFY(DModule->SubscribeStays(&context, [&] { ++calls; }));
        {
            TDbConnection other;
            other.Open(db.DatabaseFile(), "SYSDBA", "gravelpit");
            // The insert runs inside an explicit transaction that is rolled back, so nothing
            // reaches a commit.
            TDbTransaction transaction(other);
            TDbQuery insert(other, QString("INSERT INTO AUTO_ACTION (ID_AUTO, ACTION_TYPE, CREATED_TIME) "
                                           "VALUES (%1, 1, CURRENT_TIMESTAMP)").arg(car),
                            &transaction);
            insert.Execute();
            transaction.Rollback();
        }
        // Other tables post nothing either.
        AddPlace("2");
        QTest::qWait(500);
        QCOMPARE(calls, 0);
    }

    void subscriptionEndsWithItsContext()
    {
        TTestDb db;
        db.OpenDataModule();
        const int car = AddAuto("А1");
        int calls = 0;
        {
            QObject context;
            QVERIFY(DModule->SubscribeStays(&context, [&] { ++calls; }));
            // The context is destroyed when this block ends, before the other desk inserts.
            QTest::qWait(100);
        }
        OtherDeskExec(db.DatabaseFile(),
                      QString("INSERT INTO AUTO_ACTION (ID_AUTO, ACTION_TYPE) VALUES (%1, 1)").arg(car));
        QTest::qWait(500);
        QCOMPARE(calls, 0);
    }

    void listenerRefusesADatabaseItCannotReach()
    {
        // Constructing a listener on a path that cannot be opened throws TDbError from the
        // constructor instead of yielding an idle listener.
        QVERIFY_THROWS_EXCEPTION(TDbError, TDbEventListener("/nonexistent/folder/database.fdb", "SYSDBA",
                                                            "gravelpit", {"TOLLVANE_STAYS"}));
    }

    void startUpAddsTheTriggerToAnOlderDatabase()
    {
        TTestDb db;
        // Dropping the trigger makes the file look like an older database; the count query
        // confirms 0 before start-up.
        db.Isql("DROP TRIGGER AUTO_ACTION_STAYS_EVENT;");
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'AUTO_ACTION_STAYS_EVENT';"),
                 QString("0"));
        // Opening the data module runs the start-up upgrade, which recreates the trigger.
        db.OpenDataModule();
        db.CloseDataModule();
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'AUTO_ACTION_STAYS_EVENT';"),
                 QString("1"));
        // A second start finds it and changes nothing.
        db.OpenDataModule();
        // A second open and close leaves one trigger, so the upgrade checks for the trigger before
        // creating it.
        db.CloseDataModule();
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'AUTO_ACTION_STAYS_EVENT';"),
                 QString("1"));
    }
};

QTEST_MAIN(TestStaysEvents)
#include "test_stays_events.moc"
