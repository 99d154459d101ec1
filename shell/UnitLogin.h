#pragma once
// The login dialog: a login picked from the users that may log in (or typed)
// and a password. Created once at start and reused for every login. The
// password is checked in a worker (the hash is slow by design) while the
// dialog says so and keeps answering.
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <exception>

#include "data/UnitData.h"
#include "platform/BackgroundRead.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormLogin : public QDialog {
    Q_OBJECT
public:
    explicit TFormLogin(QWidget *parent = nullptr);

    // False when the dialog was closed without "Войти" or while the password
    // was checked (that attempt counts nowhere); true after an attempt,
    // whatever its outcome, with the outcome in CurrentUser. A database error
    // is let through and leaves CurrentUser as it was.
    bool Execute();

    // Seconds "Войти" stays disabled after AFailedLogins failed attempts in a
    // row: none for the first five, then doubling from one second up to a minute.
    static int LoginDelaySeconds(int AFailedLogins);

    // The last successful login used the account's seeded default password.
    bool UsedDefaultPassword() const { return FDefaultPassword; }
    // A worker still checks a password (none once Execute has returned).
    bool Checking() const { return FCheck.HasWorker(); }

    QComboBox *EditLogin;
    QLineEdit *EditPassword;
    QPushButton *btnOk;
    QPushButton *btnClose;
    QLabel *LabelPassword;
    QLabel *LabelWait;
    QLabel *LabelCheck;

private:
    void StartWait(int ASeconds);
    void WaitTick();
    void ShowWait();
    // "Войти": reads the login's accounts and checks the password in a
    // worker; the dialog is accepted when the check ends (or the read fails).
    void StartCheck();
    void ShowChecking(bool AChecking);

    int FFailedLogins = 0;
    bool FDefaultPassword = false;
    int FWaitLeft = 0;
    QTimer FWaitTimer;
    TLoginCandidates FCandidates;
    TLoginMatch FMatch;
    // Raised by the read of the accounts or the check; Execute lets it through.
    std::exception_ptr FCheckError;
    TBackgroundRead<TLoginMatch> FCheck;
};

extern QPointer<TFormLogin> FormLogin;
