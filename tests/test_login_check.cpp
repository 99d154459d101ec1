// The login dialog checks the password in a worker: the dialog says so and
// its event loop keeps running meanwhile; the outcome is counted on the
// accounts as before; closing the dialog during the check leaves no worker
// and nobody logged in, and the dialog logs in again afterwards.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "data/UnitData.h"
#include "platform/PasswordHash.h"
#include "shell/UnitLogin.h"
#include "shell/UnitMain.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/ShellFixture.h"
#include "tests/support/StoreRows.h"

namespace {

// The accounts' passwords hashed at the desk's own cost, so that each check
// takes as long as on a desk (the fixture's cost is the cheapest).
void GiveInteractivePasswords()
{
    for (const auto &[login, password] : {std::pair{AdminLogin, AdminPassword}, {ManagerLogin, ManagerPassword}})
        StoreRows::Exec(QString("UPDATE USERS SET PASSWORD = '%1' WHERE LOGIN = '%2'")
                            .arg(HashPassword(password, TPasswordCost::Interactive), login));
}

int UserCount(const QString &ALogin, const char *AColumn)
{
    return StoreRows::Scalar(QString("SELECT COALESCE(%1, 0) FROM USERS WHERE LOGIN = '%2'").arg(AColumn, ALogin))
        .toInt();
}

int LoginRows()
{
    return StoreRows::Scalar(
               QString("SELECT COUNT(*) FROM ACTION_LOG WHERE ACTION_KIND = %1").arg(int(TLogAction::Login)))
        .toInt();
}

// What the dialog showed right after "Войти", and how often a timer of the
// GUI thread ticked while the check ran.
struct TCheckSeen {
    bool Said = false;          // "Проверка пароля…" shown
    bool FieldsLocked = false;  // fields and buttons disabled
    int TicksDuringCheck = 0;
};

TModalAnswer::TAction TypeAndWatch(const QString &ALogin, const QString &APassword, TCheckSeen &ASeen)
{
    return [ALogin, APassword, &ASeen](QWidget *modal) {
        auto *login = qobject_cast<TFormLogin *>(modal);
        QVERIFY(login);
        login->EditLogin->setEditText(ALogin);
        login->EditPassword->setText(APassword);
        auto *tick = new QTimer(login);
        tick->setInterval(0);
        QObject::connect(tick, &QTimer::timeout, login, [login, tick, &ASeen] {
            if (login->LabelCheck->isVisible() && login->isVisible())
                ++ASeen.TicksDuringCheck;
            else
                tick->deleteLater();
        });
        login->btnOk->click();
        ASeen.Said = login->LabelCheck->isVisible() && login->LabelCheck->text() == "Проверка пароля…";
        ASeen.FieldsLocked = !login->btnOk->isEnabled() && !login->btnClose->isEnabled()
                             && !login->EditPassword->isEnabled() && !login->EditLogin->isEnabled();
        tick->start();
    };
}

} // namespace

class TestLoginCheck : public QObject {
    Q_OBJECT
private slots:
    void attemptsCountAsBefore_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("loggedIn");
        QTest::addColumn<int>("adminFailed");
        QTest::addColumn<int>("managerFailed");
        QTest::addColumn<int>("successful");
        // A login of no account has no hash to check: its check ends at once.
        QTest::addColumn<bool>("hashChecked");
        QTest::addRow("administrator") << AdminLogin << AdminPassword << AdminLogin << 0 << 0 << 1 << true;
        QTest::addRow("manager") << ManagerLogin << ManagerPassword << ManagerLogin << 0 << 0 << 1 << true;
        QTest::addRow("another account's password") << ManagerLogin << AdminPassword << "" << 0 << 1 << 0 << true;
        QTest::addRow("wrong password") << AdminLogin << "Desk-Admin-2" << "" << 1 << 0 << 0 << true;
        QTest::addRow("password with a blank")
            << AdminLogin << QString(AdminPassword) + " " << "" << 1 << 0 << 0 << true;
        QTest::addRow("login with a blank") << "admin " << AdminPassword << "" << 0 << 0 << 0 << false;
        QTest::addRow("unknown login") << "cashier" << AdminPassword << "" << 0 << 0 << 0 << false;
    }

    // Through the dialog: the right account logs in, a refused attempt is
    // counted on the accounts of that login; the dialog said it was checking
    // and its event loop ran while it did.
    void attemptsCountAsBefore()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, loggedIn);
        QFETCH(int, adminFailed);
        QFETCH(int, managerFailed);
        QFETCH(int, successful);
        QFETCH(bool, hashChecked);
        TShellFixture shell;
        GiveInteractivePasswords();
        TModalAnswer answer;
        TCheckSeen seen;
        answer.Do(TypeAndWatch(login, password, seen));
        QVERIFY(FormLogin->Execute());
        QCOMPARE(answer.Pending(), 0);

        QCOMPARE(CurrentUser.Login, loggedIn);
        QCOMPARE(CurrentUser.Id > 0, !loggedIn.isEmpty());
        QVERIFY(CurrentUser.Password.isEmpty());
        QVERIFY(seen.Said);
        QVERIFY(seen.FieldsLocked);
        if (hashChecked)
            QVERIFY(seen.TicksDuringCheck > 0);
        QVERIFY(!FormLogin->Checking());
        QCOMPARE(UserCount(AdminLogin, "FAILED_LOGINS"), adminFailed);
        QCOMPARE(UserCount(ManagerLogin, "FAILED_LOGINS"), managerFailed);
        QCOMPARE(UserCount(AdminLogin, "SUCCESSFUL_LOGINS") + UserCount(ManagerLogin, "SUCCESSFUL_LOGINS"),
                 successful);
        QCOMPARE(LoginRows(), successful);
        // The password hashed at another cost is hashed anew at its use only.
        const QString stored = StoreRows::Scalar("SELECT PASSWORD FROM USERS WHERE LOGIN = 'admin'");
        QCOMPARE(PasswordNeedsRehash(stored, TPasswordCost::Cheapest), loggedIn != AdminLogin);
        QVERIFY(VerifyPassword(stored, AdminPassword));
    }

    void closingDuringTheCheck_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::addRow("Esc") << true;
        QTest::addRow("close box") << false;
    }

    // Esc or the close box while the password is checked: the worker is
    // waited for and its answer dropped, nothing is counted, nobody is logged
    // in; the same dialog then logs in.
    void closingDuringTheCheck()
    {
        QFETCH(bool, escape);
        TShellFixture shell;
        GiveInteractivePasswords();
        TModalAnswer answer;
        TCheckSeen seen;
        answer.Do([&](QWidget *modal) {
            TypeAndWatch(AdminLogin, AdminPassword, seen)(modal);
            if (escape)
                QTest::keyClick(modal, Qt::Key_Escape);
            else
                modal->close();
        });
        QVERIFY(!FormLogin->Execute());
        QVERIFY(!FormLogin->Checking());
        QCOMPARE(answer.Pending(), 0);
        QVERIFY(seen.Said);
        QCOMPARE(CurrentUser.Id, 0);
        QCOMPARE(UserCount(AdminLogin, "FAILED_LOGINS"), 0);
        QCOMPARE(UserCount(AdminLogin, "SUCCESSFUL_LOGINS"), 0);
        QCOMPARE(LoginRows(), 0);

        TCheckSeen again;
        answer.Do([&](QWidget *modal) {
            auto *login = qobject_cast<TFormLogin *>(modal);
            QVERIFY(login->btnOk->isEnabled() && login->EditPassword->isEnabled());
            QVERIFY(!login->LabelCheck->isVisible());
            TypeAndWatch(AdminLogin, AdminPassword, again)(modal);
        });
        QVERIFY(FormLogin->Execute());
        QCOMPARE(CurrentUser.Login, QString(AdminLogin));
        QCOMPARE(UserCount(AdminLogin, "SUCCESSFUL_LOGINS"), 1);
        QCOMPARE(LoginRows(), 1);
    }

    // The accounts' read fails (the connection lost): Execute lets the error
    // through once the dialog is gone, and nobody is logged in.
    void databaseErrorIsLetThrough()
    {
        TShellFixture shell;
        TModalAnswer answer;
        TCheckSeen seen;
        answer.Do([&](QWidget *modal) {
            DModule->Connection().Close();
            TypeAndWatch(AdminLogin, AdminPassword, seen)(modal);
        });
        QVERIFY_THROWS_EXCEPTION(TDbError, FormLogin->Execute());
        QCOMPARE(answer.Pending(), 0);
        QVERIFY(!FormLogin->isVisible());
        QVERIFY(!seen.Said);
        QCOMPARE(CurrentUser.Id, 0);
        QVERIFY(!FormLogin->Checking());
    }

    void duplicatesOfferedAtTheAdministratorsLogin_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("offered");
        QTest::addRow("administrator") << AdminLogin << AdminPassword << true;
        QTest::addRow("manager") << ManagerLogin << ManagerPassword << false;
    }

    // An older database that kept a number twice (no unique guard): the
    // administrator's login counts the groups and offers the merge; a
    // manager is not asked.
    void duplicatesOfferedAtTheAdministratorsLogin()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(bool, offered);
        TShellFixture shell;
        StoreRows::Exec("DROP INDEX UX_AUTO_NUMBER_KEY");
        for (const char *plate : {"А123ВС77", "a 123 bc 77", "Е001КХ99"})
            StoreRows::Exec(QString("INSERT INTO AUTO (GOSNOMER) VALUES ('%1')").arg(plate));
        TModalAnswer answer;
        TCheckSeen seen;
        answer.Do(TypeAndWatch(login, password, seen));
        answer.Press("ButtonSave");
        if (offered)
            answer.Press("No");
        FormMain->show();
        QTRY_COMPARE(answer.Pending(), 0);
        QTRY_COMPARE(CurrentUser.Login, login);
        QCOMPARE(answer.Seen().size(), offered ? 3 : 2);
        if (offered)
            QVERIFY2(answer.Seen().last().Text.contains("одним госномером (1)"),
                     qPrintable(answer.Seen().last().Text));
        for (const TModalSeen &modal : answer.Seen())
            QVERIFY(!modal.Unexpected);
    }
};

QTEST_MAIN(TestLoginCheck)
#include "test_login_check.moc"
