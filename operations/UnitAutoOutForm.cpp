/*
 * Runs check-out for one vehicle. Execute rereads the stay, fills the tariffs and the payments
 * linked to the stay, and starts the exit moment. RefreshFigures then computes elapsed, paid and
 * unpaid minutes, and enables either the debt button or the exit button. PayDebt stores a payment
 * against the stay and adds its minutes and sum to the shared FAuto record, so the debt shrinks
 * without a reread. Once the dialog is accepted with nothing unpaid, RegisterExit stops the visit
 * with the comment and the stored exit moment.
 */
#include "operations/UnitAutoOutForm.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/UnitData.h"
#include "platform/DataGridColumns.h"
#include "platform/DialogButtons.h"
#include "platform/ErrorBox.h"
#include "operations/CheapestCover.h"
#include "operations/OpsTexts.h"
#include "operations/PaidTime.h"
#include "operations/Receipt.h"
#include "operations/StayMomentFields.h"
#include "platform/MessDlgs.h"
#include "platform/TextLimit.h"

// Set by the constructor. The destructor clears it only while it still points at this dialog, so
// destroying an older dialog leaves a newer one registered.
TFormAutoOut *FormAutoOut = nullptr;

namespace {
// Shown when the stay refusal is Failed, the case that has no refusal text of its own.
const char *const PaymentFailed =
    "При проведении оплаты возникла ошибка\r\nПовторите операцию или обратитесь к администратору!";
// Column order of ListPayments. The header labels in BuildLayout follow it; ColRest and ColId are
// filled but hidden.
enum TPaymentColumn { ColTime, ColCost, ColTarif, ColRest, ColId };

// Builds a named, read-only line edit with a tooltip. Every figure the dialog only displays uses
// it.
QLineEdit *ReadOnlyField(QWidget *parent, const char *name, const QString &hint)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setToolTip(hint);
    return field;
}
}

TFormAutoOut::TFormAutoOut(QWidget *parent) : TTarifPaymentDialog(parent)
{
    FormAutoOut = this;
    setWindowTitle("Выезд ТС");
    BuildLayout();
}

TFormAutoOut::~TFormAutoOut()
{
    if (FormAutoOut == this)
        FormAutoOut = nullptr;
}

void TFormAutoOut::BuildLayout()
{
    EditAuto = ReadOnlyField(this, "EditAuto", "Выбранное ТС");
    EditInTime = ReadOnlyField(this, "EditInTime", "Время въезда");
    EditPlace = ReadOnlyField(this, "EditPlace", "Занимаемое парковочное место");
    FOutTime = new TStayMomentFields(this, "выезда", "DateOut", "TimeOut");
    // A corrected exit changes what the stay owes.
    connect(FOutTime, &TStayMomentFields::Changed, this, &TFormAutoOut::RefreshFigures);
    MemoComment = new QPlainTextEdit(this);
    MemoComment->setObjectName("MemoComment");
    MemoComment->setToolTip("Вы можете оставить комментарий к данному действию");
    SetMaxLength(MemoComment, CommentLength);
    MemoComment->setMaximumHeight(60);
    EditTotalTime = ReadOnlyField(this, "EditTotalTime", "Всего времени на парковке");
    EditPaiedTime = ReadOnlyField(this, "EditPaiedTime", "Оплаченное время");
    EditPaiedSumma = ReadOnlyField(this, "EditPaiedSumma", "Оплачено сумма");
    EditDebt = ReadOnlyField(this, "EditDebt", "Неоплаченное время");

    auto *top = new QFormLayout;
    top->addRow("ТС:", EditAuto);
    top->addRow("Время въезда:", EditInTime);
    top->addRow("Место:", EditPlace);
    top->addRow("Время выезда:", FOutTime->Row);
    top->addRow(FOutTime->LabelReason, FOutTime->EditReason);
    top->addRow("Коммент.:", MemoComment);
    top->addRow("Всего времени:", EditTotalTime);
    top->addRow("Оплачено:", EditPaiedTime);
    top->addRow("Оплачено, руб:", EditPaiedSumma);
    top->addRow("Долг:", EditDebt);

    // Creates the inherited ComboTarif, SpinCount, EditSumma and ComboMethod. They must exist
    // before the debt group below adds them as rows.
    CreateTarifFields("Количество тарифных единиц", "Сумма платежа клиента");
    ButtonPayDebt = new QPushButton("Оплатить долг", this);
    ButtonPayDebt->setObjectName("ButtonPayDebt");
    connect(ButtonPayDebt, &QPushButton::clicked, this, &TFormAutoOut::PayDebt);
    auto *debtBox = new QGroupBox("Оплата долга:", this);
    auto *debt = new QFormLayout(debtBox);
    debt->addRow("Тариф:", ComboTarif);
    debt->addRow("Количество:", SpinCount);
    debt->addRow("Сумма:", EditSumma);
    debt->addRow("Оплата:", ComboMethod);
    // The cheapest-cover hint sits between the payment method and the pay button.
    debt->addRow(QString(), BuildSuggestionRow());
    debt->addRow(QString(), ButtonPayDebt);

    ListPayments = new QTreeWidget(this);
    ListPayments->setObjectName("ListPayments");
    ListPayments->setToolTip("Учтенные платежи");
    ListPayments->setRootIsDecorated(false);
    ListPayments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListPayments->setHeaderLabels({"Время платежа", "Стоимость", "Тариф", "Остаток", "ID"});
    ListPayments->setColumnHidden(ColRest, true);
    ListPayments->setColumnHidden(ColId, true);
    KeepListColumnsFitted(ListPayments, ListPayments->header(), {ColTarif});
    ListPayments->setMaximumHeight(90);

    // CreateButtonRow supplies ButtonSave. It must exist before it is connected here and before
    // RefreshFigures enables or disables it.
    QHBoxLayout *buttons = CreateButtonRow("Выезд ТС", "Зарегистрировать выезд ТС");
    connect(ButtonSave, &QPushButton::clicked, this, &TFormAutoOut::ValidateAndClose);
    // While time is unpaid the debt payment is the only action Enter can take.
    SetSaveButtons(this, {ButtonSave, ButtonPayDebt});

    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(debtBox);
    main->addWidget(new QLabel("Учтенные платежи:", this));
    main->addWidget(ListPayments);
    main->addLayout(buttons);
}

bool TFormAutoOut::Execute(PAuto AAuto)
{
    // A null vehicle or one with Id 0 has no stay to close, so the dialog is not shown.
    if (!AAuto || AAuto->Id == 0)
        return false;
    FAuto = AAuto;
    // The stay is reread before any field is filled, so the figures and the linked payments use
    // the current action id and paid minutes.
    if (!ReadStayAgain(true))
        return false;
    SetWholeText(EditAuto, AutoTitle(*FAuto));
    EditPlace->setText(FAuto->Place.Name);
    // Tariffs and linked payments both come from DModule. When GuardedCall returns false the
    // dialog is not opened.
    if (!GuardedCall([this] {
            FillTarifList();
            FillCountedPayments();
        }))
        return false;
    // Must run before RefreshFigures, which reads FOutTime->Effective() to get the elapsed
    // minutes.
    FOutTime->Start();
    RefreshFigures();
    // ButtonSave reaches accept through ValidateAndClose. The exit is registered only after the
    // dialog has closed, and that result becomes Execute's result.
    if (exec() != QDialog::Accepted)
        return false;
    return RegisterExit();
}

// Another desk may have checked the vehicle out or paid its debt since it was
// read: the dialog shows the stay as it stands, and says so when it changed
// (ATellChange) or when the vehicle has left.
bool TFormAutoOut::ReadStayAgain(bool ATellChange)
{
    TAuto fresh;
    // A read that fails, or that finds no vehicle (Id 0), returns here and leaves FAuto untouched.
    if (!GuardedCall([&] { fresh = DModule->GetAutoById(FAuto->Id); }) || fresh.Id == 0)
        return false;
    // The fresh record is compared with the held copy before it replaces it. A different action or
    // different paid minutes counts as a change.
    const bool changed = fresh.ActionId != FAuto->ActionId || fresh.MinutesPaied != FAuto->MinutesPaied;
    *FAuto = fresh;
    // ActionId 0 means the vehicle has no open stay. The caller's record has already been
    // overwritten; the warning appears whatever ATellChange is.
    if (FAuto->ActionId == 0) {
        ShowWarning("ТС не находится на парковке!\r\nДанные ТС обновлены.");
        return false;
    }
    if (changed && ATellChange)
        ShowInfo("Стоянка ТС изменилась на другом рабочем месте.\r\nПоказаны текущие данные.");
    return true;
}

void TFormAutoOut::RefreshFigures()
{
    int elapsed = 0;
    // With no check-in time, elapsed stays 0. With no paid minutes the debt is then 0, and exit is
    // allowed.
    if (FAuto->InTime == 0) {
        EditInTime->setText("Въезд не зарегистрирован!");
        EditTotalTime->setText("Въезд не зарегистрирован");
    } else {
        EditInTime->setText(DateTimeText(FAuto->InTime));
        elapsed = GetStayMinutes(FAuto->InTime, FOutTime->Effective());
        EditTotalTime->setText(GetDurationStr(elapsed));
    }
    EditPaiedTime->setText(FAuto->MinutesPaied != 0 ? GetDurationStr(FAuto->MinutesPaied) : "0");
    EditPaiedSumma->setText(FAuto->SummaPaied != 0 ? MoneyText(FAuto->SummaPaied) + " руб." : QString());
    // Debt is in minutes. For example, 130 elapsed and 120 paid leaves 10 unpaid. Paid time beyond
    // elapsed gives a negative value, which shows as 0.
    const int debt = elapsed - FAuto->MinutesPaied;
    EditDebt->setText(debt <= 0 ? QStringLiteral("0") : GetDurationStr(debt));
    // Exactly one action is enabled: paying while debt > 0, and exit once debt <= 0.
    ButtonPayDebt->setEnabled(debt > 0);
    ButtonSave->setEnabled(debt <= 0);
    // Recomputed on every refresh, so the hint follows exit-time edits and payments. It reads
    // FTarifs, which FillTarifList must have filled first.
    ShowSuggestion(debt);
}

// The cheapest cover of the debt with the tariffs offered; "Подставить" puts
// its first tariff and count into the debt fields, nothing is stored.
QHBoxLayout *TFormAutoOut::BuildSuggestionRow()
{
    LabelSuggestion = new QLabel(this);
    LabelSuggestion->setObjectName("LabelSuggestion");
    LabelSuggestion->setToolTip("Самый дешевый способ оплатить долг действующими тарифами");
    ButtonSuggest = new QPushButton("Подставить", this);
    ButtonSuggest->setObjectName("ButtonSuggest");
    ButtonSuggest->setToolTip("Выбрать предложенный тариф и количество");
    connect(ButtonSuggest, &QPushButton::clicked, this, &TFormAutoOut::ApplySuggestion);
    auto *row = new QHBoxLayout;
    row->addWidget(LabelSuggestion, 1);
    row->addWidget(ButtonSuggest);
    return row;
}

void TFormAutoOut::ShowSuggestion(int ADebtMinutes)
{
    // The label and the button are hidden whenever the cover has no parts.
    FSuggestion = CheapestCover(ADebtMinutes, FTarifs);
    LabelSuggestion->setText(CoverText(FSuggestion));
    LabelSuggestion->setVisible(!FSuggestion.Parts.isEmpty());
    ButtonSuggest->setVisible(!FSuggestion.Parts.isEmpty());
}

void TFormAutoOut::ApplySuggestion()
{
    if (FSuggestion.Parts.isEmpty())
        return;
    // Only the first part is applied. A cover made of several parts is paid one part at a time,
    // and each payment recomputes the hint for what remains.
    const TCoverPart &part = FSuggestion.Parts.first();
    SelectTarif(part.Tarif.Id);
    SpinCount->setValue(part.Count);
    // The sum is set after the count, so the value from CalcPaymentSumma is what stays in the
    // field.
    EditSumma->setValue(double(CalcPaymentSumma(part.Count, part.Tarif.Price)));
}

// Every payment linked to the stay: the one taken at check-in and the debt
// payments, whose sum is the stay's paid amount.
void TFormAutoOut::FillCountedPayments()
{
    ListPayments->clear();
    // Appended to the payment query. It keeps only payments linked through AUTO_PAYMENT to the
    // current action id.
    const QString linked = QString(" AND PAYMENTS.ID IN (SELECT ID_PAYMENT FROM AUTO_PAYMENT "
                                   "WHERE ID_AUTO_ACTION = %1) ").arg(FAuto->ActionId);
    for (const TPayment &payment : DModule->GetPaymentList(linked)) {
        auto *row = new QTreeWidgetItem(ListPayments);
        row->setText(ColTime, PaymentTimeText(payment.PayTime));
        row->setText(ColCost, MoneyText(payment.Summa));
        row->setText(ColTarif, payment.Tarif.Name);
        row->setText(ColRest, GetMinutesStr(payment.Minutes));
        row->setText(ColId, QString::number(payment.Id));
    }
}

void TFormAutoOut::PayDebt()
{
    // Order matters: the amount is confirmed first, then an open shift is ensured, and only then
    // is anything stored.
    if (!ConfirmAmount())
        return;
    if (!EnsureOpenShift())
        return;
    if (!StoreDebtPayment()) {
        ReportDebtRefused();
        return;
    }
    MarkTypedDataSaved(this);
    // FAuto already holds the new paid minutes, so the figures are redrawn without a reread.
    RefreshFigures();
    // A failed list reread does not undo the stored payment.
    GuardedCall([this] { FillCountedPayments(); });
    if (AskYesNo("Оплата проведена успешно.\r\nНапечатать чек?", mtInformation))
        PrintReceipt(FPayment);
}

// Stores the payment and adds it to the stay. Nothing is linked or credited
// for a payment that was not stored.
bool TFormAutoOut::StoreDebtPayment()
{
    // Count and sum are taken from the debt fields as typed; a debt payment carries no comment.
    FPayment = BuildPayment(FAuto->Id, FTarif, SpinCount->value(), EditSumma->value(), QString());
    FPayment.Method = ChosenMethod();
    // Passes the action id and the paid minutes this dialog last read along with the payment. On
    // false, FAuto is not credited.
    if (!DModule->PayStayDebt(&FPayment, FAuto->ActionId, FAuto->MinutesPaied))
        return false;
    // Credits the stay locally. For example, 120 paid plus a payment whose MinutesStart is 60
    // gives 180, which RefreshFigures subtracts from the elapsed time.
    FAuto->MinutesPaied += FPayment.MinutesStart;
    FAuto->SummaPaied += FPayment.Summa;
    return true;
}

// Nothing was stored. A stay paid or closed elsewhere is shown as it now
// stands; a closed one leaves nothing to do here.
void TFormAutoOut::ReportDebtRefused()
{
    const TStayRefusal refusal = DModule->StayRefusal();
    if (refusal == TStayRefusal::Failed) {
        ShowWarning(PaymentFailed);
        return;
    }
    ShowWarning(StayRefusalText(refusal) + "\r\nОплата не проведена.");
    // Only a stay paid or closed elsewhere is reread. Any other refusal leaves the form as it was.
    if (refusal != TStayRefusal::AlreadyPaid && refusal != TStayRefusal::StayClosed)
        return;
    // If the reread fails or shows the vehicle has left, the dialog closes rejected and no exit is
    // registered. Otherwise the new debt is shown.
    if (!ReadStayAgain(false))
        reject();
    else
        RefreshFigures();
}

void TFormAutoOut::ValidateAndClose()
{
    // The exit moment is checked against the entry time, with ExitBeforeEntry as the refusal. If
    // it is not acceptable, the dialog stays open.
    if (FOutTime->Acceptable(FAuto->InTime, TStayRefusal::ExitBeforeEntry))
        accept();
}

bool TFormAutoOut::RegisterExit()
{
    if (!DModule->StopVisit(FAuto, MemoComment->toPlainText(), FOutTime->Stored())) {
        const TStayRefusal refusal = DModule->StayRefusal();
        // Failed gets a generic retry message; any other refusal shows its own text. Either way
        // Execute returns false.
        ShowWarning(refusal == TStayRefusal::Failed
                        ? QString("При регистрации выезда ТС произошла ошибка!\r\nПовторите операцию")
                        : StayRefusalText(refusal));
        return false;
    }
    ShowInfo("Выезд ТС зарегистрирован");
    return true;
}
