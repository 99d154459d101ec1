#pragma once
// The options dialog: the car park's requisites, the pay-at-exit switch and
// the amount above which a payment asks to be confirmed.
// Created when needed and freed after use.
#include <QDialog>
#include <QPointer>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;

class TFormOptions : public QDialog {
    Q_OBJECT
public:
    explicit TFormOptions(QWidget *parent = nullptr);

    // On "Сохранить" the values go to ConfigData and the settings table.
    bool Execute();
    // Creates FormOptions, runs its Execute and frees it (FormOptions is cleared).
    static bool ExecuteDialog();

    QLineEdit *EditClubName;
    QLineEdit *EditClubAddress;
    QLineEdit *EditClubPhone;
    QLineEdit *EditClubEmail;
    QLineEdit *EditClubSite;
    QCheckBox *CheckBoxUsePostPay;
    QCheckBox *CheckBoxBlindClose;
    QDoubleSpinBox *EditConfirmAbove;
    QPushButton *btnSave;
};

extern QPointer<TFormOptions> FormOptions;
