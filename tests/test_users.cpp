// Accounts: seeding of the first two, login rules and the account operations.
#include <QTest>

#include <chrono>
#include <thread>

#include "data/UnitData.h"
#include "platform/FbDatabase.h"
#include "platform/PasswordHash.h"
#include "tests/support/TestDb.h"

// Every slot except roleNames starts from its own TTestDb, and the counts it checks (the two
// seeded accounts plus whatever the slot adds) assume that database starts empty of other test
// data.
class TestUsers : public QObject {
    Q_OBJECT

    static TUser NewUser(const QString &login, const QString &password, bool active = true)
    {
        // Only the fields the account operations need are filled; Id keeps TUser's default until
        // the caller stores AddUser's result back into it.
        TUser u;
        u.Login = login;
        u.Password = password;
        u.FirstName = "Иван";
        u.LastName = "Петров";
        // Role 0 is the manager role, as roleNames shows.
        u.Role = 0;
        // Passing active = false is how the blocked account in login() and the inactive one in
        // listsOrderAndFilter are made.
        u.IsActive = active;
        return u;
    }

private slots:
    void freshDatabaseGetsExactlyTwoAccountsOnce()
    {
        TTestDb db;
        TDModule *m = db.OpenDataModule();
        // The seeded pair comes back in a fixed order, admin (role 1) before manager (role 0), and
        // the login list carries no password.
        TUserList users = m->GetUserLoginList();
        QCOMPARE(users.size(), 2);
        QCOMPARE(users[0].Login, QString("admin"));
        QCOMPARE(users[0].Role, 1);
        QCOMPARE(users[0].FirstName, QString("Администратор"));
        QCOMPARE(users[1].Login, QString("manager"));
        QCOMPARE(users[1].Role, 0);
        QCOMPARE(users[1].FirstName, QString("Менеджер"));
        QVERIFY(users[0].Password.isEmpty());
        // Opening the module again runs its start once more; the count staying at 2 shows seeding
        // is skipped when accounts already exist.
        m = db.OpenDataModule();
        QCOMPARE(m->GetUserList(false, QString()).size(), 2);
        db.CloseDataModule();
        // The count is read with the module closed and comes back as text; both seeded rows have
        // CREATED_BY = 0 and ACCESS_RIGHTS = 0, so no creator is recorded for them.
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM USERS WHERE CREATED_BY = 0 AND ACCESS_RIGHTS = 0;"),
                 QString("2"));
    }

    void seedsReturnWhenNoActiveAccountIsLeft()
    {
        TTestDb db;
        TDModule *m = db.OpenDataModule();
        TUser third = NewUser("clerk", "pw");
        third.Id = m->AddUser(&third);
        QVERIFY(third.Id > 0);
        // Every account except clerk is deleted, leaving clerk as the only active one; each TUser
        // is a local copy because DeleteUser takes a non-const pointer.
        for (TUser u : m->GetUserLoginList())
            if (u.Login != "clerk")
                QVERIFY(m->DeleteUser(&u));
        m = db.OpenDataModule();
        // One account while clerk is still active: no seeding happens while any active account
        // exists.
        QCOMPARE(m->GetUserLoginList().size(), 1);

        third.IsActive = false;
        QVERIFY(m->UpdateUser(&third));
        m = db.OpenDataModule();
        const TUserList users = m->GetUserLoginList();
        // Two, not three: the inactive clerk is not in the login list, and with no active account
        // left, the start has seeded admin and manager again with their usual passwords.
        QCOMPARE(users.size(), 2);
        QCOMPARE(users[0].Login, QString("admin"));
        QVERIFY(m->LoginUser("admin", "Gates908").Id > 0);
    }

    void login_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        // Only exact login and exact password pass. The rows cover case, surrounding blanks, a
        // shortened password, quote characters taken as plain text, and accounts that are inactive
        // or deleted.
        QTest::newRow("admin") << "admin" << "Gates908" << true;
        QTest::newRow("manager") << "manager" << "DeskOfficer" << true;
        QTest::newRow("wrong password") << "admin" << "gates908" << false;
        QTest::newRow("login in other case") << "Admin" << "Gates908" << false;
        QTest::newRow("empty") << "" << "" << false;
        QTest::newRow("injection") << "admin' --" << "x' OR '1'='1" << false;
        QTest::newRow("trailing blanks") << "admin" << "Gates908   " << false;
        QTest::newRow("leading blank") << "admin" << " Gates908" << false;
        QTest::newRow("login with a trailing blank") << "admin " << "Gates908" << false;
        QTest::newRow("password cut short") << "admin" << "Gates90" << false;
        // The blocked and deleted accounts do not exist yet; login() creates both, with password
        // "pw", in each row's fresh database.
        QTest::newRow("blocked") << "blocked" << "pw" << false;
        QTest::newRow("deleted") << "deleted" << "pw" << false;
    }

    void login()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        TTestDb db;
        TDModule *m = db.OpenDataModule();
        TUser blocked = NewUser("blocked", "pw", false);
        QVERIFY(m->AddUser(&blocked) > 0);
        TUser deleted = NewUser("deleted", "pw");
        deleted.Id = m->AddUser(&deleted);
        QVERIFY(m->DeleteUser(&deleted));
        // A refused login returns a default TUser: Id 0 and an empty Login.
        const TUser user = m->LoginUser(login, password);
        QCOMPARE(user.Id > 0, accepted);
        // The logged-in user's login is known; no password ever leaves the store.
        QCOMPARE(user.Login, accepted ? login : QString());
        QVERIFY(user.Password.isEmpty());
        if (accepted)
            QCOMPARE(user.Role, login == "admin" ? 1 : 0);
    }

    void addUpdateDeleteAndLookups()
    {
        TTestDb db;
        TDModule *m = db.OpenDataModule();
        // CurrentUser is recorded as the actor; the final check reads 1 back from DELETED_BY.
        CurrentUser.Id = 1;
        // The apostrophes in the login and comments check that quote characters are stored and
        // read back exactly as typed.
        TUser u = NewUser("o'neil", "secret");
        u.MiddleName = "Сергеевич";
        u.Email = "a@b.ru";
        u.Comments = "смена 'Б'";
        u.Id = m->AddUser(&u);
        QVERIFY(u.Id > 0);

        TUser read = m->GetUserById(u.Id);
        QCOMPARE(read.Login, QString("o'neil"));
        QCOMPARE(read.Comments, QString("смена 'Б'"));
        QVERIFY(read.Password.isEmpty());
        QVERIFY(read.IsActive);

        // An empty password leaves the stored one; a new one replaces it.
        read.Password.clear();
        // Changing only the role, with an empty password, keeps the old password working, and the
        // new role shows at the next login.
        read.Role = 1;
        QVERIFY(m->UpdateUser(&read));
        QVERIFY(m->LoginUser("o'neil", "secret").Id == u.Id);
        QCOMPARE(m->LoginUser("o'neil", "secret").Role, 1);
        read.Password = "new";
        QVERIFY(m->UpdateUser(&read));
        // Once a new password is set, the old one gets Id 0.
        QCOMPARE(m->LoginUser("o'neil", "secret").Id, 0);
        QCOMPARE(m->LoginUser("o'neil", "new").Id, u.Id);

        QVERIFY(m->DeleteUser(&read));
        // Both a deleted account and an id that was never used read back as Id 0, and the list
        // returns to the two seeded accounts.
        QCOMPARE(m->GetUserById(u.Id).Id, 0);
        QCOMPARE(m->GetUserList(false, QString()).size(), 2);
        QCOMPARE(m->GetUserById(987654).Id, 0);
        db.CloseDataModule();
        // The deleted row is still in the table; "1/0" means DELETED_BY holds the current user's
        // id 1 and IS_ACTIVE is 0.
        QCOMPARE(db.IsqlValue(QString("SELECT DELETED_BY || '/' || IS_ACTIVE FROM USERS WHERE ID = %1;").arg(u.Id)),
                 QString("1/0"));
    }

    void listsOrderAndFilter()
    {
        TTestDb db;
        TDModule *m = db.OpenDataModule();
        TUser a = NewUser("z", "1");
        a.LastName = "Аверин";
        TUser b = NewUser("y", "1", false);
        b.LastName = "Борисов";
        // Account a is active (Аверин) and b is inactive (Борисов), so the full list has 4 rows
        // and the active-only list has 3.
        m->AddUser(&a);
        m->AddUser(&b);
        const TUserList all = m->GetUserList(false, QString());
        QCOMPARE(all.size(), 4);
        // The two added accounts follow the two seeded ones, Аверин before Борисов.
        QCOMPARE(all[2].LastName, QString("Аверин"));
        QCOMPARE(all[3].LastName, QString("Борисов"));
        QCOMPARE(m->GetUserList(true, QString()).size(), 3);
        // The second argument is SQL appended to the query; ROLE = 1 matches only admin.
        QCOMPARE(m->GetUserList(false, "AND ROLE = 1").size(), 1);
        // An unknown column makes the query throw TDbError rather than return an empty list.
        QVERIFY_THROWS_EXCEPTION(TDbError, m->GetUserList(false, "AND NO_SUCH_COLUMN = 1"));
    }

    void roleNames()
    {
        // GetRoleName works on a TDModule with no database opened; only 1 and 0 have names, and
        // any other value, negative ones included, gives an empty string.
        TDModule m;
        QCOMPARE(m.GetRoleName(1), QString("Администратор"));
        QCOMPARE(m.GetRoleName(0), QString("Менеджер"));
        QCOMPARE(m.GetRoleName(2), QString());
        QCOMPARE(m.GetRoleName(-1), QString());
    }

    // What an operator types never reaches the file: the seeded accounts, a
    // new one and a changed one all keep an Argon2id hash that verifies.
    void passwordsAreStoredAsHashes()
    {
        TTestDb db;
        TDModule *m = db.OpenDataModule();
        TUser added = NewUser("clerk", "Kassa 2024");
        added.Id = m->AddUser(&added);
        // The last entry of the login list is manager; the QCOMPARE on the next line checks this
        // before its password is changed.
        TUser changed = m->GetUserLoginList().last();
        QCOMPARE(changed.Login, QString("manager"));
        changed.Password = "Smena-7";
        QVERIFY(m->UpdateUser(&changed));
        db.CloseDataModule();

        const QList<QPair<QString, QString>> accounts = {
            {"admin", "Gates908"}, {"manager", "Smena-7"}, {"clerk", "Kassa 2024"}};
        for (const auto &[login, password] : accounts) {
            const QString stored = db.IsqlValue(QString("SELECT PASSWORD FROM USERS WHERE LOGIN = '%1';").arg(login));
            QVERIFY2(stored.startsWith("$argon2id$"), qPrintable(login + ": " + stored));
            QVERIFY(VerifyPassword(stored, password));
            // A trailing blank makes the hash fail to verify, so the match is exact.
            QVERIFY(!VerifyPassword(stored, password + " "));
        }
        // No row holds any of the typed passwords, any text containing the seeded admin password's
        // first word, or NULL.
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM USERS WHERE PASSWORD IN ('Gates908', 'DeskOfficer', "
                              "'Smena-7', 'Kassa 2024') OR PASSWORD CONTAINING 'Gates' OR PASSWORD IS NULL;"),
                 QString("0"));
        // Two hashes of one password differ (each has its own salt).
        QVERIFY(HashPassword("x", TPasswordCost::Cheapest) != HashPassword("x", TPasswordCost::Cheapest));
        // The program itself hashes at the interactive cost.
        QCOMPARE(TDModule().PasswordCost, TPasswordCost::Interactive);
        // A hash just made at the interactive cost is not marked for rehashing at that same cost.
        QVERIFY(!PasswordNeedsRehash(HashPassword("x", TPasswordCost::Interactive), TPasswordCost::Interactive));
    }

    // A database of an older version: the password column as narrow as it
    // was, no login counters, and a password kept as plain text. The start
    // widens and adds; the plain password logs in once, exactly as typed, and
    // is stored as a hash from then on.
    void plainTextPasswordLogsInOnceThenIsHashed()
    {
        TTestDb db;
        // Drops the counter columns and remakes PASSWORD as VARCHAR(50), then inserts one admin
        // row with a plain-text password before the module has opened the file.
        db.Isql("ALTER TABLE USERS DROP FAILED_LOGINS;\nALTER TABLE USERS DROP SUCCESSFUL_LOGINS;\n"
                "ALTER TABLE USERS DROP PASSWORD;\nALTER TABLE USERS ADD PASSWORD VARCHAR(50);\nCOMMIT;\n"
                "INSERT INTO USERS (LOGIN, PASSWORD, ROLE, IS_ACTIVE, IS_DELETED) VALUES ('admin', 'Gates908', 1, 1, 0);\n"
                "COMMIT;");
        QCOMPARE(db.IsqlValue("SELECT PASSWORD FROM USERS;"), QString("Gates908"));
        TDModule *m = db.OpenDataModule();
        // One active account already exists, so no seeding happens.
        QCOMPARE(m->GetUserLoginList().size(), 1);
        // A plain-text password is also compared exactly; this refused attempt is the "1" in
        // FAILED_LOGINS checked below.
        QCOMPARE(m->LoginUser("admin", "Gates908 ").Id, 0);
        QVERIFY(m->LoginUser("admin", "Gates908").Id > 0);
        db.CloseDataModule();
        const QString stored = db.IsqlValue("SELECT PASSWORD FROM USERS;");
        QVERIFY2(stored.startsWith("$argon2id$"), qPrintable(stored));
        // The start has added both counters; "1/1" is the refused attempt with a trailing blank
        // plus the one accepted login.
        QCOMPARE(db.IsqlValue("SELECT FAILED_LOGINS || '/' || SUCCESSFUL_LOGINS FROM USERS;"), QString("1/1"));
        // The start widened the column to 128 characters, room for the hash.
        QCOMPARE(db.IsqlValue("SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F "
                              "ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE WHERE R.RDB$RELATION_NAME = 'USERS' "
                              "AND R.RDB$FIELD_NAME = 'PASSWORD';"),
                 QString("128"));

        // The hash now logs in, the plain text compared as text no longer exists.
        m = db.OpenDataModule();
        QVERIFY(m->LoginUser("admin", "Gates908").Id > 0);
        // The stored hash typed as a password is refused, because passwords are no longer compared
        // as text.
        QCOMPARE(m->LoginUser("admin", stored).Id, 0);
        db.CloseDataModule();
        // A login with the hashed password leaves the stored value unchanged, so the password is
        // hashed only once.
        QCOMPARE(db.IsqlValue("SELECT PASSWORD FROM USERS;"), stored);
    }

    // Failed and successful logins are counted on the account they name; a
    // login nobody has counts nowhere.
    void loginsAreCountedPerAccount()
    {
        TTestDb db;
        TDModule *m = db.OpenDataModule();
        QCOMPARE(m->LoginUser("admin", "guess1").Id, 0);
        QCOMPARE(m->LoginUser("admin", "guess2").Id, 0);
        // No account is named "nobody", so this attempt adds to no row's counters.
        QCOMPARE(m->LoginUser("nobody", "guess3").Id, 0);
        QVERIFY(m->LoginUser("admin", "Gates908").Id > 0);
        QVERIFY(m->LoginUser("manager", "DeskOfficer").Id > 0);
        db.CloseDataModule();
        // simplified() folds isql's column padding into single blanks, giving two failed and one
        // successful login for admin, and zero failed and one successful for manager.
        QCOMPARE(db.Isql("SET HEADING OFF;\nSELECT LOGIN, FAILED_LOGINS, SUCCESSFUL_LOGINS FROM USERS ORDER BY LOGIN;")
                     .simplified(),
                 QString("admin 2 1 manager 0 1"));
    }

    // Another desk logging in to the same account holds its row; when it
    // commits, this login counts on top of it rather than failing.
    void loginWaitsForAnotherDeskCountingOnTheSameAccount()
    {
        TTestDb db;
        TDModule *m = db.OpenDataModule();
        TUser user;
        {
            // A second connection updates admin's counter and leaves the transaction open, so it
            // holds the row lock.
            TDbConnection otherDesk;
            otherDesk.Open(db.DatabaseFile(), "SYSDBA", "gravelpit");
            TDbTransaction counting(otherDesk);
            TDbQuery(otherDesk,
                     "UPDATE USERS SET SUCCESSFUL_LOGINS = COALESCE(SUCCESSFUL_LOGINS, 0) + 1 WHERE LOGIN = 'admin'",
                     &counting)
                .Execute();
            // The other desk commits after 300 ms while LoginUser is waiting on that row.
            std::thread commitLater([&counting] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                counting.Commit();
            });
            try {
                user = m->LoginUser("admin", "Gates908");
            } catch (const TDbError &error) {
                QWARN(qPrintable(error.Message()));
            }
            // The thread is joined before the block ends, so counting is not destroyed while the
            // thread may still commit it.
            commitLater.join();
        }
        QVERIFY(user.Id > 0);
        db.CloseDataModule();
        // 2 is the other desk's increment plus this login's increment, with neither lost.
        QCOMPARE(db.IsqlValue("SELECT SUCCESSFUL_LOGINS FROM USERS WHERE LOGIN = 'admin';"), QString("2"));
    }

    void addFailureReturnsZero()
    {
        TTestDb db;
        TDModule *m = db.OpenDataModule();
        // The 51-character login makes AddUser fail; the failure comes back as 0, not as an
        // exception.
        TUser u = NewUser(QString(51, 'x'), "pw");
        QCOMPARE(m->AddUser(&u), 0);
        // Id 1 is set so UpdateUser targets an existing row; the same long login makes it return
        // false.
        u.Id = 1;
        QVERIFY(!m->UpdateUser(&u));
    }
};

QTEST_GUILESS_MAIN(TestUsers)
#include "test_users.moc"
