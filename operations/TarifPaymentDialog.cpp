/*
 * Base dialog for operations that take a payment. It builds the tariff, count, amount and method
 * fields and the button row, keeps the list of sellable tariffs and the chosen tariff, and checks
 * a payment before it is stored. FillTarifList must run before the combo is used, because combo
 * entry i stands for FTarifs[i-1] and entry 0 for no tariff. Choosing a tariff reads it again and
 * sets the count's range; changing the count fills in the amount from the price.
 */
#include "operations/TarifPaymentDialog.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>

#include "data/UnitData.h"
#include "platform/DateFields.h"
#include "platform/DialogButtons.h"
#include "platform/ErrorBox.h"
#include "platform/MessDlgs.h"
#include "operations/OpsTexts.h"
#include "operations/UnitCashForm.h"
#include "platform/MessDlgs.h"
#include "operations/PaidTime.h"

namespace {
constexpr double MaxMoney = 999999999.0;
}

QDoubleSpinBox *CreateMoneyField(QWidget *AParent, const QString &AHint)
{
    // Two decimals from 0 up to MaxMoney; the desk's locale decides the decimal and group
    // separators the field shows.
    auto *field = new QDoubleSpinBox(AParent);
    field->setLocale(DeskLocale());
    field->setDecimals(2);
    field->setRange(0, MaxMoney);
    field->setGroupSeparatorShown(true);
    field->setSuffix(QStringLiteral(" ₽"));
    field->setToolTip(AHint);
    return field;
}

TTarifPaymentDialog::TTarifPaymentDialog(QWidget *parent) : QDialog(parent)
{
}

void TTarifPaymentDialog::CreateTarifFields(const QString &ACountHint, const QString &ASummaHint)
{
    ComboTarif = new QComboBox(this);
    ComboTarif->setObjectName("ComboTarif");
    ComboTarif->setToolTip("Оплачиваемый тариф");
    SpinCount = new QSpinBox(this);
    SpinCount->setObjectName("SpinCount");
    // A range of 0..0 pins the count at zero until a tariff is chosen and TarifChanged widens it.
    SpinCount->setRange(0, 0);
    SpinCount->setToolTip(ACountHint);
    EditSumma = CreateMoneyField(this, ASummaHint);
    EditSumma->setObjectName("EditSumma");
    ComboMethod = new QComboBox(this);
    ComboMethod->setObjectName("ComboMethod");
    ComboMethod->setToolTip("Наличными в кассу или картой");
    ComboMethod->addItem(PayMethodName(PayCash), int(PayCash));
    ComboMethod->addItem(PayMethodName(PayCard), int(PayCard));
    connect(ComboTarif, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TTarifPaymentDialog::TarifChanged);
    connect(SpinCount, qOverload<int>(&QSpinBox::valueChanged), this,
            &TTarifPaymentDialog::CountChanged);
}

void TTarifPaymentDialog::FillTarifList()
{
    const TDateTime now = Now();
    FTarifs.clear();
    for (const TTarif &tarif : DModule->GetTarifList(true))
        if (IsTarifSellable(tarif, now))
            FTarifs.append(tarif);
    // Blocked so that clearing and refilling the combo does not run TarifChanged for each entry.
    // FTarif and the count's range are reset by hand below instead.
    const QSignalBlocker block(ComboTarif);
    ComboTarif->clear();
    ComboTarif->addItem("Без тарифа");
    for (const TTarif &tarif : FTarifs)
        ComboTarif->addItem(TarifEntryText(tarif));
    ComboTarif->setCurrentIndex(0);
    // Every new payment of the dialog starts as cash.
    ComboMethod->setCurrentIndex(0);
    FTarif = TTarif();
    SpinCount->setRange(0, 0);
}

void TTarifPaymentDialog::SelectTarif(int ATarifId)
{
    int entry = 0;
    // If an id repeats, the last match wins. An id not in FTarifs leaves entry 0, no tariff.
    // Signals are not blocked here, so TarifChanged runs whenever the entry actually changes.
    for (int i = 0; i < FTarifs.size(); ++i)
        if (FTarifs[i].Id == ATarifId)
            entry = i + 1;
    ComboTarif->setCurrentIndex(entry);
}

bool TTarifPaymentDialog::EnsureOpenShift()
{
    // An id of 0 from GetOpenShift means the user has no open shift.
    if (DModule->GetOpenShift(CurrentUser.Id).Id != 0)
        return true;
    if (!AskYesNo(StayRefusalText(TStayRefusal::NoShift) + "\r\nОплата не проведена. Открыть смену сейчас?"))
        return false;
    TFormCash form(this);
    return form.ExecuteOpenShift();
}

int TTarifPaymentDialog::ChosenMethod() const
{
    return ComboMethod->currentData().toInt();
}

int TTarifPaymentDialog::ChosenTarifMinutes() const
{
    return FTarif.Id > 0 ? GetTarifMinutes(FTarif.Period, FTarif.PeriodType) : 0;
}

QHBoxLayout *TTarifPaymentDialog::CreateButtonRow(const QString &ASaveCaption, const QString &ASaveHint)
{
    ButtonClose = CreateCloseButton(this, "ButtonClose");
    ButtonSave = new QPushButton(ASaveCaption, this);
    ButtonSave->setObjectName("ButtonSave");
    ButtonSave->setToolTip(ASaveHint);
    SetSaveButtons(this, {ButtonSave});
    return ButtonRow({ButtonClose, ButtonSave});
}

bool TTarifPaymentDialog::ConfirmAmount()
{
    const double summa = EditSumma->value();
    if (summa <= 0) {
        ShowWarning("Введите сумму оплаты или выберите тариф и количество!");
        return false;
    }
    if (FTarif.Id > 0 && SpinCount->value() <= 0) {
        ShowWarning("Укажите количество тарифных единиц: не меньше 1!");
        return false;
    }
    // The tariff is checked against the present moment again, since it may have stopped being
    // sellable while the dialog stood open.
    if (FTarif.Id > 0 && (!FTarif.IsActive || !IsTarifSellable(FTarif, Now()))) {
        ShowWarning(QString("Тариф \"%1\" сейчас не продается!\r\nВыберите другой тариф.").arg(FTarif.Name));
        return false;
    }
    // Amounts up to and including the limit pass without a question. For example, with a limit of
    // 5000, an amount of 5000 passes and 5000.01 asks.
    if (summa <= ConfigData.ConfirmPaymentAbove)
        return true;
    return AskYesNo(QString("Сумма платежа %1 руб. больше %2 руб.\r\nПровести платеж?")
                        .arg(MoneyText(summa), MoneyText(ConfigData.ConfirmPaymentAbove)));
}

void TTarifPaymentDialog::done(int AResult)
{
    // A refused accept returns without closing, so the operator can correct the date; a rejection
    // always closes.
    if (AResult == QDialog::Accepted && !DateFieldsReadable(this))
        return;
    QDialog::done(AResult);
}

void TTarifPaymentDialog::TarifChanged(int AIndex)
{
    // Reset first, so the no-tariff entry or an out-of-range index leaves no tariff and a count
    // pinned at zero.
    FTarif = TTarif();
    SpinCount->setRange(0, 0);
    if (AIndex <= 0 || AIndex > FTarifs.size())
        return;
    const int tarifId = FTarifs[AIndex - 1].Id;
    // The tariff is read again by id so its current price and state are used. If the read fails,
    // FTarif stays the empty tariff set above.
    GuardedCall([&] { FTarif = DModule->GetTarifById(tarifId); });
    SpinCount->setRange(0, MaxTarifCount(FTarif));
}

void TTarifPaymentDialog::CountChanged(int ACount)
{
    // Only a chosen tariff with a positive price rewrites the amount; otherwise an amount the
    // operator typed is kept.
    if (FTarif.Id > 0 && FTarif.Price > 0)
        EditSumma->setValue(double(CalcPaymentSumma(ACount, FTarif.Price)));
}
