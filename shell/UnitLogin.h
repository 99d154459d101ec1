#pragma once
// The login dialog: a login picked from the users that may log in (or typed)
// and a password. Created once at start and reused for every login.
#include <QDialog>
#include <QPointer>
#include <QTimer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormLogin : public QDialog {
    Q_OBJECT
public:
    explicit TFormLogin(QWidget *parent = nullptr);

    // False when the dialog was closed without "Войти"; true after an attempt,
    // whatever its outcome, with the outcome in CurrentUser. A database error
    // is let through and leaves CurrentUser as it was.
    bool Execute();

    // Seconds "Войти" stays disabled after AFailedLogins failed attempts in a
    // row: none for the first five, then doubling from one second up to a minute.
    static int LoginDelaySeconds(int AFailedLogins);

    // The last successful login used the account's seeded default password.
    bool UsedDefaultPassword() const { return FDefaultPassword; }

    QComboBox *EditLogin;
    QLineEdit *EditPassword;
    QPushButton *btnOk;
    QPushButton *btnClose;
    QLabel *LabelPassword;
    QLabel *LabelWait;

private:
    void StartWait(int ASeconds);
    void WaitTick();
    void ShowWait();

    int FFailedLogins = 0;
    bool FDefaultPassword = false;
    int FWaitLeft = 0;
    QTimer FWaitTimer;
};

extern QPointer<TFormLogin> FormLogin;
