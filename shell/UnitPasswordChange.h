#pragma once
// "Смена пароля": an account that logged in with its seeded default password
// sets its own before it may work. Modal; cancelling it ends the login.
#include <QDialog>

#include "data/Records.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TFormPasswordChange : public QDialog {
    Q_OBJECT
public:
    explicit TFormPasswordChange(QWidget *parent = nullptr);

    // True exactly when the user's new password was stored.
    bool Execute(const TUser &AUser);

    QLineEdit *EditPassword1 = nullptr;
    QLineEdit *EditPassword2 = nullptr;
    QPushButton *ButtonSave = nullptr;
    QPushButton *ButtonClose = nullptr;

private:
    void BuildLayout();
    // Refuses a weak or mistyped password with a warning, keeping the
    // dialog open; stores an acceptable one and closes.
    void SaveAndClose();

    TUser FUser;
    QLabel *LabelHint = nullptr;
};
