// The action log: a row written inside the transaction of its action is
// stored with it and rolled back with it; rows read back newest first with
// the user's name; an older database gets the table at start.
#include <QTest>

#include "data/UnitData.h"
#include "platform/FbDatabase.h"
#include "tests/support/OpsKit.h"
#include "tests/support/TestDb.h"

using namespace OpsKit;

namespace {

// A payment and its log row in one transaction, committed or rolled back.
void PayWithLogRow(int AAutoId, bool ACommit)
{
    // Tests the action log against a fresh database for each case. PayWithLogRow inserts a payment
    // and passes the same transaction to LogAction, so the log row is committed or rolled back
    // with the payment. Checks read the file through isql once the module is closed. Other cases
    // write through LogActionAlone, which takes no caller transaction, and read back with
    // GetActionLog filtered by an SQL fragment. One case drops the table to see the module create
    // it again at start.
    TDbTransaction transaction(DModule->Connection());
    TDbQuery insert(DModule->Connection(),
                    "INSERT INTO PAYMENTS (ID_AUTO, SUMMA, VOLUME, CREATED_TIME) "
                    "VALUES (:autoId_, 250, 1, CURRENT_TIMESTAMP) RETURNING ID",
                    &transaction);
    // RETURNING gives the new payment's id, which becomes the log row's object id. The committed
    // case compares that id with PAYMENTS.ID.
    insert.Bind("autoId_", AAutoId).Execute();
    TActionLogEntry entry;
    entry.Action = TLogAction::Payment;
    entry.ObjectId = insert.AsInt("ID");
    entry.After = "250,00 руб.";
    DModule->LogAction(transaction, entry);
    if (ACommit)
        transaction.Commit();
    else
        transaction.Rollback();
}

} // namespace

class TestActionLog : public QObject {
    Q_OBJECT

private slots:
    void rowIsStoredAndRolledBackWithItsAction_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::newRow("committed") << true;
        QTest::newRow("rolled back") << false;
    }

    void rowIsStoredAndRolledBackWithItsAction()
    {
        QFETCH(bool, commit);
        TTestDb db;
        db.OpenDataModule();
        // The entry sets no user, and the committed row's USER_ID equals this id.
        CurrentUser.Id = ScalarInt("SELECT ID FROM USERS WHERE LOGIN = 'admin'");
        const int user = CurrentUser.Id;
        PayWithLogRow(SeedAuto("А123ВС77"), commit);
        db.CloseDataModule();

        // Both counts follow the transaction: one row each when committed, none when rolled back.
        // The joined row reads 7 (the kind stored for a payment), then the user, the after text,
        // and "same" when the log's object is that payment.
        const QString expected = commit ? "1" : "0";
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM PAYMENTS;"), expected);
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM ACTION_LOG;"), expected);
        if (commit)
            QCOMPARE(db.IsqlValue(QString("SELECT L.ACTION_KIND || ' ' || L.USER_ID || ' ' || L.AFTER_TEXT || ' ' || "
                                          "IIF(L.OBJECT_ID = P.ID, 'same', 'other') FROM ACTION_LOG L, PAYMENTS P;")),
                     QString("7 %1 250,00 руб. same").arg(user));
    }

    void rowsReadNewestFirstWithTheUsersName()
    {
        TTestDb db;
        db.OpenDataModule();
        const int admin = ScalarInt("SELECT ID FROM USERS WHERE LOGIN = 'admin'");
        TActionLogEntry login;
        login.UserId = admin;
        login.Action = TLogAction::Login;
        QVERIFY(DModule->LogActionAlone(login));
        TActionLogEntry price;
        price.UserId = admin;
        price.Action = TLogAction::TarifChange;
        price.ObjectId = 4;
        price.Before = "Час: 100,00 руб.";
        price.After = "Час: 50,00 руб.";
        price.Reason = QString(1500, QChar(u'я'));  // cut to the column, the action not refused
        QVERIFY(DModule->LogActionAlone(price));

        // The fragment is added to the query's conditions, so it begins with AND.
        const TActionLogList rows = DModule->GetActionLog(QString("AND ACTION_LOG.USER_ID = %1").arg(admin));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].Action, TLogAction::TarifChange);
        QCOMPARE(rows[0].Before, QString("Час: 100,00 руб."));
        QCOMPARE(rows[0].After, QString("Час: 50,00 руб."));
        // 1500 characters stored as 1000.
        QCOMPARE(rows[0].Reason.size(), 1000);
        QCOMPARE(rows[0].UserName, QString("Администратор"));
        QCOMPARE(rows[1].Action, TLogAction::Login);
        // The test uses >= because both rows may carry the same timestamp.
        QVERIFY(rows[0].CreatedTime >= rows[1].CreatedTime);
        QCOMPARE(TDModule::ActionName(rows[0].Action), QString("Изменение тарифа"));
        // No row of kind 8 was written, so the list is empty.
        QVERIFY(DModule->GetActionLog("AND ACTION_LOG.ACTION_KIND = 8").isEmpty());
    }

    // Creating and deleting a place, a run of places, a tariff and a user
    // are changes like any other: each leaves a row with its object, empty
    // before when created and empty after when deleted.
    void creationsAndDeletionsAreLogged()
    {
        TTestDb db;
        db.OpenDataModule();
        CurrentUser.Id = ScalarInt("SELECT ID FROM USERS WHERE LOGIN = 'admin'");
        TPlace place;
        place.Name = "Б-01";
        place.IsActive = true;
        const int placeId = DModule->AddPlace(&place);
        QVERIFY(placeId > 0);
        DModule->DeletePlaceById(placeId);
        QString taken;
        QCOMPARE(DModule->AddPlaceRun({"В-01", "В-02"}, &taken), 2);
        TTarif tarif;
        tarif.Name = "Час";
        tarif.Price = 100;
        tarif.Period = 1;
        tarif.IsActive = true;
        const int tarifId = DModule->AddTarif(&tarif);
        QVERIFY(tarifId > 0);
        DModule->DeleteTarifById(tarifId);
        TUser user;
        user.Login = "kassa2";
        user.Password = "kassa2-parol";
        user.LastName = "Петрова";
        user.IsActive = true;
        user.Id = DModule->AddUser(&user);
        QVERIFY(user.Id > 0);
        QVERIFY(DModule->DeleteUser(&user));
        db.CloseDataModule();

        // LIST joins one code per row in ID order: the kind, then "b" or "-" for a before text and
        // "a" or "-" for an after text. The run of two places gives two ":-a" rows after the
        // single place's pair.
        const QString rows = db.IsqlValue(
            "SELECT CAST(LIST(R, ' ') AS VARCHAR(400)) FROM (SELECT ACTION_KIND || ':' || IIF(COALESCE(BEFORE_TEXT, '') = '', '-', 'b') "
            "|| IIF(COALESCE(AFTER_TEXT, '') = '', '-', 'a') AS R FROM ACTION_LOG ORDER BY ID);");
        const auto kind = [](TLogAction action) { return QString::number(int(action)); };
        QCOMPARE(rows, QStringList({kind(TLogAction::PlaceChange) + ":-a", kind(TLogAction::PlaceChange) + ":b-",
                                    kind(TLogAction::PlaceChange) + ":-a", kind(TLogAction::PlaceChange) + ":-a",
                                    kind(TLogAction::TarifChange) + ":-a", kind(TLogAction::TarifChange) + ":b-",
                                    kind(TLogAction::UserChange) + ":-a", kind(TLogAction::UserChange) + ":b-"})
                           .join(' '));
        // Creating and deleting the user both name its id as the object.
        QCOMPARE(db.IsqlValue(QString("SELECT COUNT(*) FROM ACTION_LOG WHERE OBJECT_ID = %1 AND ACTION_KIND = %2;")
                                  .arg(user.Id)
                                  .arg(kind(TLogAction::UserChange))),
                 QString("2"));
    }

    void olderDatabaseGetsTheLogAtStart()
    {
        TTestDb db;
        // Drops the table and its generator straight in the file, so the database looks like one
        // from before the log.
        db.Isql("DROP TABLE ACTION_LOG; DROP GENERATOR GEN_ACTION_LOG_ID; COMMIT;");
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ACTION_LOG';"),
                 QString("0"));
        db.OpenDataModule();
        TActionLogEntry logout;
        logout.UserId = 1;
        logout.Action = TLogAction::Logout;
        QVERIFY(DModule->LogActionAlone(logout));
        db.CloseDataModule();
        // The index comes with the recreated table. The stored kind 2 shows that the logout went
        // into it.
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_ACTION_LOG_CREATED';"),
                 QString("1"));
        QCOMPARE(db.IsqlValue("SELECT ACTION_KIND FROM ACTION_LOG;"), QString("2"));
    }
};

QTEST_MAIN(TestActionLog)
#include "test_action_log.moc"
