/*
 * Shows the program options dialog, fills it from ConfigData (plus the stored BLIND_SHIFT_CLOSE
 * option), and on save writes every value back to ConfigData and through DModule->SetOption.
 * ExecuteDialog is the entry point: it creates the dialog under FormMain, runs Execute once and
 * deletes it. Execute must run before any values are saved, because only it loads the fields and
 * copies them back after the dialog is accepted. The gate button opens a separate dialog whose
 * result plays no part in this one's accept or cancel.
 */
#include "shell/UnitOptions.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "data/UnitData.h"
#include "operations/TarifPaymentDialog.h"
#include "platform/TextLimit.h"
#include "shell/CardLayout.h"
#include "shell/UnitGateOptions.h"
#include "shell/UnitMain.h"

// Being a QPointer, this becomes null once the dialog is deleted, so each ExecuteDialog call
// builds a fresh dialog.
QPointer<TFormOptions> FormOptions;

namespace {

// Column length of OPTIONS.VAL.
constexpr int ValueLength = 1000;


} // namespace

TFormOptions::TFormOptions(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormOptions"));
    setWindowTitle(QStringLiteral("Настройки программы"));

    // Each text field is capped at ValueLength, so a saved value fits the OPTIONS.VAL column.
    EditClubName = LimitedLineEdit(this, "EditClubName", QStringLiteral("Название парковки"), ValueLength);
    EditClubAddress = LimitedLineEdit(this, "EditClubAddress", QStringLiteral("Адрес парковки"), ValueLength);
    EditClubPhone = LimitedLineEdit(this, "EditClubPhone", QStringLiteral("Телефоны парковки"), ValueLength);
    EditClubEmail = LimitedLineEdit(this, "EditClubEmail", QStringLiteral("Email парковки"), ValueLength);
    EditClubSite = LimitedLineEdit(this, "EditClubSite", QStringLiteral("Web-сайт парковки"), ValueLength);
    CheckBoxUsePostPay = CaptionFirstCheckBox(
        this, QStringLiteral("CheckBoxUsePostPay"), QStringLiteral("Разрешать постоплату:"),
        QStringLiteral("Разрешать въезд ТС без предварительной оплаты (оплата при выезде)"));
    CheckBoxBlindClose = CaptionFirstCheckBox(
        this, QStringLiteral("CheckBoxBlindClose"), QStringLiteral("Закрывать смену вслепую:"),
        QStringLiteral("При закрытии смены кассир вводит пересчитанные наличные, не видя ожидаемой суммы"));
    EditConfirmAbove = CreateMoneyField(this, QStringLiteral("Платеж на большую сумму проводится только после подтверждения"));
    EditConfirmAbove->setObjectName(QStringLiteral("EditConfirmAbove"));
    // The threshold cannot be set below 1 here, so zero or a negative value is never saved from
    // this form.
    EditConfirmAbove->setMinimum(1);

    QFormLayout *rows = nullptr;
    // CardGroup hands back the group's form layout through rows; the parking rows must be added
    // before the next CardGroup call reuses rows for the second group.
    QGroupBox *parking = CardGroup(this, QStringLiteral(" Данные парковки "), &rows);
    rows->addRow(QStringLiteral("Название:"), EditClubName);
    rows->addRow(QStringLiteral("Адрес:"), EditClubAddress);
    rows->addRow(QStringLiteral("Телефон:"), EditClubPhone);
    rows->addRow(QStringLiteral("Email:"), EditClubEmail);
    rows->addRow(QStringLiteral("Web-сайт:"), EditClubSite);
    QGroupBox *functions = CardGroup(this, QStringLiteral(" Функции программы "), &rows);
    rows->addRow(CheckBoxUsePostPay);
    rows->addRow(CheckBoxBlindClose);
    rows->addRow(QStringLiteral("Подтверждать платежи свыше:"), EditConfirmAbove);
    // The gate's own dialog: its settings are saved there, apart from these.
    auto *gate = new QPushButton(QStringLiteral("Камеры, шлагбаумы и термопринтер..."), functions);
    gate->setObjectName(QStringLiteral("ButtonGateOptions"));
    gate->setToolTip(QStringLiteral("Настройка въезда и выезда"));
    // The gate dialog lives only for this lambda. Its Execute result is ignored, so closing it
    // leaves this dialog open and unaffected.
    connect(gate, &QPushButton::clicked, this, [this] { TFormGateOptions(this).Execute(); });
    rows->addRow(gate);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(parking);
    layout->addWidget(functions);
    // CardButtons sets btnSave through the pointer, so the connect on the next line must come
    // after this call.
    layout->addLayout(CardButtons(this, QStringLiteral("Сохранить настройки программы"), &btnSave));
    connect(btnSave, &QPushButton::clicked, this, &QDialog::accept);
    resize(460, 300);
}

bool TFormOptions::ExecuteDialog()
{
    // The QPointer check reuses a live dialog if one already exists; otherwise a new one is
    // created with FormMain as parent.
    if (!FormOptions)
        FormOptions = new TFormOptions(FormMain);
    // Freed after every use, whatever the outcome.
    const auto free = qScopeGuard([] { delete FormOptions; });
    // The guard deletes the dialog after Execute returns, whether it was saved, cancelled or left
    // by an exception.
    return FormOptions->Execute();
}

bool TFormOptions::Execute()
{
    EditClubName->setText(ConfigData.ParkingName);
    EditClubAddress->setText(ConfigData.ParkingAddress);
    EditClubPhone->setText(ConfigData.ParkingPhone);
    EditClubEmail->setText(ConfigData.ParkingEmail);
    EditClubSite->setText(ConfigData.ParkingSite);
    CheckBoxUsePostPay->setChecked(ConfigData.IsAllowCredit);
    // Only the exact text "YES" ticks the box; a missing option or any other value leaves it
    // unticked.
    CheckBoxBlindClose->setChecked(DModule->GetOption("BLIND_SHIFT_CLOSE") == "YES");
    EditConfirmAbove->setValue(ConfigData.ConfirmPaymentAbove);
    // On cancel nothing is written, and ConfigData keeps its old values.
    if (exec() != QDialog::Accepted)
        return false;

    // ConfigData is updated first, and the stored options below are then written from it, so both
    // hold the same values.
    ConfigData.ParkingName = EditClubName->text();
    ConfigData.ParkingAddress = EditClubAddress->text();
    ConfigData.ParkingPhone = EditClubPhone->text();
    ConfigData.ParkingEmail = EditClubEmail->text();
    ConfigData.ParkingSite = EditClubSite->text();
    ConfigData.IsAllowCredit = CheckBoxUsePostPay->isChecked();
    ConfigData.ConfirmPaymentAbove = EditConfirmAbove->value();

    DModule->SetOption("PARKING_NAME", ConfigData.ParkingName);
    DModule->SetOption("PARKING_ADDRESS", ConfigData.ParkingAddress);
    DModule->SetOption("PARKING_PHONE", ConfigData.ParkingPhone);
    DModule->SetOption("PARKING_EMAIL", ConfigData.ParkingEmail);
    DModule->SetOption("PARKING_SITE", ConfigData.ParkingSite);
    DModule->SetOption("ALLOW_CREDIT", ConfigData.IsAllowCredit ? "YES" : "NO");
    DModule->SetOption("BLIND_SHIFT_CLOSE", CheckBoxBlindClose->isChecked() ? "YES" : "NO");
    // Two fixed decimals are stored: 2500.5 becomes "2500.50", and 1000 becomes "1000.00".
    DModule->SetOption("CONFIRM_PAYMENT_ABOVE", QString::number(ConfigData.ConfirmPaymentAbove, 'f', 2));
    return true;
}
