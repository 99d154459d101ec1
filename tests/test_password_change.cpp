// The seeded default password on a fresh database: the first login asks for
// the account's own password ("Смена пароля"), refuses a short one, the
// default and two that differ, stores the new one hashed and logged; then the
// account logs in with it and is not asked again. Cancelling ends the login.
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

// Thirteen characters, so it passes the length rule, and it differs from both seeded defaults; the
// forced change stores it and the second login uses it.
const QString NewPassword = "Nightshift-42";
// Captions are matched against TModalSeen::Caption to tell which dialog came up at each step of
// the login.
const QString LoginCaption = "Вход пользователя";
const QString ChangeCaption = "Смена пароля";

// Returns an answer for the login dialog that fills the login and password and presses OK; if the
// modal is some other dialog, QVERIFY fails the test and the lambda returns without typing
// anything.
TModalAnswer::TAction TypeLogin(const QString &ALogin, const QString &APassword)
{
    return [ALogin, APassword](QWidget *modal) {
        auto *login = qobject_cast<TFormLogin *>(modal);
        QVERIFY(login);
        login->EditLogin->setEditText(ALogin);
        login->EditPassword->setText(APassword);
        login->btnOk->click();
    };
}

// Returns an answer for the change dialog that finds both fields and the save button by object
// name, so it works without the dialog's class.
TModalAnswer::TAction TypeNewPassword(const QString &AFirst, const QString &ASecond)
{
    return [AFirst, ASecond](QWidget *modal) {
        modal->findChild<QLineEdit *>("EditPassword1")->setText(AFirst);
        modal->findChild<QLineEdit *>("EditPassword2")->setText(ASecond);
        // The click is queued, so it runs from the event loop after this answer returns; any
        // message box the save opens then comes up there, where TModalAnswer can answer it with
        // the next queued action.
        QMetaObject::invokeMethod(modal->findChild<QPushButton *>("ButtonSave"), &QPushButton::click,
                                  Qt::QueuedConnection);
    };
}

// The stored PASSWORD text for one login, read before and after the change to see that the row was
// rewritten.
QString StoredPassword(const QString &ALogin)
{
    return StoreRows::Scalar("SELECT PASSWORD FROM USERS WHERE LOGIN = '" + ALogin + "'");
}

// Converts the first value of a query to int; it serves both for COUNT(*) and for reading a user's
// ID in passwordRules.
int Count(const QString &ASql)
{
    return StoreRows::Scalar(ASql).toInt();
}

// Rows of the action log of one kind, matched by the enum's integer value.
int LogRows(TLogAction AAction)
{
    return Count(QString("SELECT COUNT(*) FROM ACTION_LOG WHERE ACTION_KIND = %1").arg(int(AAction)));
}

} // namespace

class TestPasswordChange : public QObject {
    Q_OBJECT
private slots:
    // Both seeded accounts, each with its own default password from TDModule::DefaultPassword.
    void forcedChangeOnAFreshDatabase_data()
    {
        QTest::addColumn<QString>("login");
        QTest::newRow("administrator") << "admin";
        QTest::newRow("manager") << "manager";
    }
    void forcedChangeOnAFreshDatabase()
    {
        QFETCH(QString, login);
        // A fresh database whose accounts still hold their seeded passwords, which is what makes
        // the first login demand a change.
        TShellFixture shell(TShellFixture::SeededPasswords);
        const QString seeded = TDModule::DefaultPassword(login);
        const QString hashBefore = StoredPassword(login);
        const QString tooShort = "Kassa-7";
        QString hint;
        QString statusDuringChange;
        QList<TModalSeen> seen;
        {
            TModalAnswer answer;
            // Nine modals in order: 0 login, 1 change with the 7-character "Kassa-7", 2 too-short
            // message, 3 change with a mismatch, 4 mismatch message, 5 change to the default, 6
            // default message, 7 change to NewPassword, 8 the shift dialog.
            answer.Do(TypeLogin(login, seeded));
            // Captures the hint and the main window's status while the change dialog is still
            // open, before the user is taken.
            answer.Do([&](QWidget *modal) {
                hint = modal->findChild<QLabel *>("LabelHint")->text();
                statusDuringChange = FormMain->StatusPanel(0)->text();
                TypeNewPassword(tooShort, tooShort)(modal);
            });
            answer.Press("Cancel");
            // The trailing "x" is the only difference, so the two fields differ but both are long
            // enough.
            answer.Do(TypeNewPassword(NewPassword, NewPassword + "x"));
            answer.Press("Cancel");
            answer.Do(TypeNewPassword(seeded, seeded));
            answer.Press("Cancel");
            answer.Do(TypeNewPassword(NewPassword, NewPassword));
            answer.Press("ButtonClose"); // the shift is not opened here
            // The answers are queued first; showing the main window starts the login that brings
            // up the modals they answer.
            FormMain->show();
            // Zero pending means every queued answer found its modal, so the dialogs came in the
            // number expected.
            QTRY_COMPARE(answer.Pending(), 0);
            // The user's ID is set only once the whole login, change included, has finished.
            QTRY_VERIFY(CurrentUser.Id > 0);
            seen = answer.Seen();
        }

        QCOMPARE(seen.size(), 9);
        QCOMPARE(seen.at(0).Caption, LoginCaption);
        QCOMPARE(seen.at(1).Caption, ChangeCaption);
        // The hint must name the account and the 8-character minimum.
        QVERIFY2(hint.contains(login) && hint.contains("8 символов"), qPrintable(hint));
        // The main window takes the user only after the change.
        QCOMPARE(FormMain->StatusPanel(0)->text(), DModule->GetRoleName(CurrentUser.Role));
        // During the change the status did not yet show the user's role.
        QVERIFY(statusDuringChange != FormMain->StatusPanel(0)->text());
        QCOMPARE(seen.at(2).Text, QString("Пароль должен быть не короче 8 символов!"));
        QCOMPARE(seen.at(4).Text, QString("Пароли не одинаковые!"));
        // "Gates908" has 8 characters: only the default rule refuses it;
        // "DeskOfficer" likewise.
        QCOMPARE(seen.at(6).Text, QString("Пароль не должен совпадать с паролем по умолчанию!"));
        QCOMPARE(seen.at(8).Caption, QString("Открытие смены"));
        QCOMPARE(CurrentUser.Login, login);

        // Comparing with the hash read before the login shows the row was rewritten.
        const QString hashAfter = StoredPassword(login);
        QVERIFY(hashAfter != hashBefore);
        // The new value must be in hash form and must verify against NewPassword.
        QVERIFY(IsPasswordHash(hashAfter));
        QVERIFY(VerifyPassword(hashAfter, NewPassword));
        QCOMPARE(LogRows(TLogAction::PasswordChange), 1);
        // The one change row names the current user both as the one acting and as the object: he
        // changed his own password.
        QCOMPARE(Count(QString("SELECT COUNT(*) FROM ACTION_LOG WHERE ACTION_KIND = %1 "
                                              "AND USER_ID = %2 AND OBJECT_ID = %2")
                                          .arg(int(TLogAction::PasswordChange))
                                          .arg(CurrentUser.Id)),
                 1);

        // The default no longer opens the account; the new password does,
        // and nothing asks for a change again.
        TModalAnswer again;
        // Four modals: 0 login with the old default, 1 "user not found" message, 2 login again, 3
        // the shift dialog; no change dialog shows among them.
        again.Do(TypeLogin(login, seeded));
        again.Press("Cancel");
        again.Do(TypeLogin(login, NewPassword));
        again.Press("ButtonClose");
        // Changing user brings back the login dialog that the answers above wait for.
        FormMain->ActionChangeUser->trigger();
        QTRY_COMPARE(again.Pending(), 0);
        QCOMPARE(again.Seen().size(), 4);
        QCOMPARE(again.Seen().at(1).Text, QString("Пользователь не найден"));
        QCOMPARE(again.Seen().at(2).Caption, LoginCaption);
        QCOMPARE(again.Seen().at(3).Caption, QString("Открытие смены"));
        QCOMPARE(CurrentUser.Login, login);
        // Still one change row: the second login logged no change.
        QCOMPARE(LogRows(TLogAction::PasswordChange), 1);
    }

    // Cancelling the change ends the login: nobody works, no shift, the
    // default stays, and the login dialog comes back.
    void cancellingEndsTheLogin()
    {
        // Modals: 0 login with the default, 1 the change dialog closed with ButtonClose, 2 the
        // login dialog again, answered by the lambda below.
        TShellFixture shell(TShellFixture::SeededPasswords);
        TModalAnswer answer;
        answer.Do(TypeLogin(AdminLogin, TDModule::DefaultPassword(AdminLogin)));
        answer.Press("ButtonClose");
        int userAtLogin = -1;
        QString statusAtLogin;
        // Runs when the login dialog comes back: it records who is logged in and what the status
        // shows at that moment, then closes it.
        answer.Do([&](QWidget *modal) {
            userAtLogin = CurrentUser.Id;
            statusAtLogin = FormMain->StatusPanel(0)->text();
            modal->findChild<QPushButton *>("btnClose")->click();
        });
        FormMain->show();
        QTRY_COMPARE(answer.Pending(), 0);
        // Closing the returned login dialog also hides the main window.
        QTRY_VERIFY(!FormMain->isVisible());

        QCOMPARE(answer.Seen().size(), 3);
        QCOMPARE(answer.Seen().at(1).Caption, ChangeCaption);
        QCOMPARE(answer.Seen().at(2).Caption, LoginCaption);
        QCOMPARE(CurrentUser.Id, 0);
        QCOMPARE(userAtLogin, 0);
        QVERIFY(statusAtLogin != DModule->GetRoleName(1));
        // No shift was opened, no change logged and one logout recorded.
        QCOMPARE(Count("SELECT COUNT(*) FROM SHIFTS"), 0);
        QCOMPARE(LogRows(TLogAction::PasswordChange), 0);
        QCOMPARE(LogRows(TLogAction::Logout), 1);
        // The default password still opens the account after the cancelled change.
        QVERIFY(DModule->LoginUser(AdminLogin, TDModule::DefaultPassword(AdminLogin)).Id > 0);
    }

    // An empty refusal means the password is accepted. "Abcdef1" has 7 characters and is refused,
    // "Abcdef12" has 8 and passes; the login rule ignores case; a default is refused only for its
    // own account; the Cyrillic row checks the length in characters.
    void passwordRules_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("refusal");
        const QString tooShort = "Пароль должен быть не короче 8 символов!";
        const QString theLogin = "Пароль не должен совпадать с логином!";
        const QString theDefault = "Пароль не должен совпадать с паролем по умолчанию!";
        QTest::newRow("empty") << "admin" << "" << tooShort;
        QTest::newRow("seven characters") << "admin" << "Abcdef1" << tooShort;
        QTest::newRow("eight characters") << "admin" << "Abcdef12" << "";
        QTest::newRow("the login") << "kassir-main" << "kassir-main" << theLogin;
        QTest::newRow("the login in capitals") << "kassir-main" << "KASSIR-MAIN" << theLogin;
        QTest::newRow("the admin default") << "admin" << "Gates908" << theDefault;
        QTest::newRow("the manager default") << "manager" << "DeskOfficer" << theDefault;
        QTest::newRow("another account's default") << "manager" << "Gates908" << "";
        QTest::newRow("Cyrillic") << "manager" << "Смена-ночь" << "";
    }
    // The rules, and the data module refusing what they refuse.
    void passwordRules()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, refusal);
        // The rule itself, with no database.
        QCOMPARE(TDModule::NewPasswordRefusal(login, password), refusal);

        TTestDb db;
        db.OpenDataModule();
        // Adds the account the login rows use, so each row's login has a user to change.
        StoreRows::Exec("INSERT INTO USERS (LOGIN, PASSWORD, ROLE, IS_ACTIVE, IS_DELETED) VALUES ('kassir-main', "
                        "'Kassa-2026', 0, 1, 0)");
        // Count here reads the user's ID, not a count.
        const int userId = Count("SELECT ID FROM USERS WHERE LOGIN = '" + login + "'");
        const QString before = StoredPassword(login);
        // The data module accepts exactly what the rule accepts, and the stored value and log
        // follow the same outcome.
        QCOMPARE(DModule->ChangeOwnPassword(userId, password), refusal.isEmpty());
        QCOMPARE(StoredPassword(login) == before, !refusal.isEmpty());
        QCOMPARE(LogRows(TLogAction::PasswordChange), refusal.isEmpty() ? 1 : 0);
        // A refused password opens the account only when it was its password already.
        QCOMPARE(DModule->LoginUser(login, password).Id > 0,
                 refusal.isEmpty() || password == TDModule::DefaultPassword(login));
    }
};

// Creates the application and runs every private slot as a test.
QTEST_MAIN(TestPasswordChange)
#include "test_password_change.moc"
