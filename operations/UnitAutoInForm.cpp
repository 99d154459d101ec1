/*
 * Check-in dialog. The operator picks a free place, the moment of entry and how the stay is paid:
 * a new payment, an earlier payment of the vehicle with time left, or payment at exit. Execute
 * reads the vehicle again, refuses one already on the car park, fills the lists and runs the
 * dialog. ValidateAndClose checks the choices before accepting, and Save then stores them and
 * reports the outcome. The radio buttons decide which payment fields are enabled and which branch
 * Save takes.
 */
#include "operations/UnitAutoInForm.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/UnitData.h"
#include "platform/DataGridColumns.h"
#include "platform/ErrorBox.h"
#include "operations/OpsTexts.h"
#include "operations/PaidTime.h"
#include "operations/Receipt.h"
#include "operations/StayMomentFields.h"
#include "platform/MessDlgs.h"
#include "platform/TextLimit.h"

// Set by the constructor, and cleared by the destructor only while it still points to that
// instance, so an older dialog never resets a newer one's pointer.
TFormAutoIn *FormAutoIn = nullptr;

namespace {
const char *const PaymentChoiceRefused = "Неверно выбрана оплата парковки!";
constexpr int DayMinutes = 1440;
// Column order of ListPayments. It indexes both the header labels and the samples in
// PaymentsListWidth; ColId holds the hidden payment id.
enum TPaymentColumn { ColTime, ColSumma, ColTarif, ColRest, ColId };

// Wide enough for a payment's whole row: its moment, amount, tariff and
// what is left, each beside its heading; the dialog grows with it.
int PaymentsListWidth(const QTreeWidget *list)
{
    const QFontMetrics metrics = list->fontMetrics();
    const QStringList samples = {WidestMomentText(), "99 999,00 ₽", "Сутки (1 сут.)", "99 сут. 23 ч."};
    // Starts from two line heights of slack, then adds, for each shown column, the wider of its
    // sample and its header plus padding on both sides. ColId is left out because it is hidden.
    int width = 2 * metrics.height();
    for (int column = ColTime; column <= ColRest; ++column)
        width += std::max(metrics.horizontalAdvance(samples[column]),
                          metrics.horizontalAdvance(list->headerItem()->text(column)))
                 + 2 * CellPadding(metrics);
    return width;
}

}

TFormAutoIn::TFormAutoIn(QWidget *parent) : TTarifPaymentDialog(parent)
{
    FormAutoIn = this;
    setWindowTitle("Въезд ТС");
    BuildLayout();
}

TFormAutoIn::~TFormAutoIn()
{
    if (FormAutoIn == this)
        FormAutoIn = nullptr;
}

void TFormAutoIn::BuildLayout()
{
    EditAuto = new QLineEdit(this);
    EditAuto->setObjectName("EditAuto");
    EditAuto->setReadOnly(true);
    EditAuto->setToolTip("Выбранное ТС");
    ComboPlace = new QComboBox(this);
    ComboPlace->setObjectName("ComboPlace");
    ComboPlace->setToolTip("Место для парковки");
    FInTime = new TStayMomentFields(this, "въезда", "DateIn", "TimeIn");

    auto *top = new QFormLayout;
    top->addRow("ТС:", EditAuto);
    top->addRow("Место:", ComboPlace);
    top->addRow("Время въезда:", FInTime->Row);
    top->addRow(FInTime->LabelReason, FInTime->EditReason);

    CreateTarifFields("Количество", "Сумма платежа клиента");
    GroupPayment = new QGroupBox(" Платеж ", this);
    RadioNewPayment = new QRadioButton("Новый платеж", GroupPayment);
    RadioNewPayment->setObjectName("RadioNewPayment");
    RadioExistingPayment = new QRadioButton("Существующий платеж", GroupPayment);
    RadioExistingPayment->setObjectName("RadioExistingPayment");
    RadioCredit = new QRadioButton("Оплата при выезде", GroupPayment);
    RadioCredit->setObjectName("RadioCredit");
    LabelTarif = new QLabel("Тариф:", GroupPayment);
    LabelCount = new QLabel("Количество:", GroupPayment);
    LabelSumma = new QLabel("Сумма:", GroupPayment);
    ListPayments = new QTreeWidget(GroupPayment);
    ListPayments->setObjectName("ListPayments");
    ListPayments->setToolTip("Выбрать выполненный платеж");
    ListPayments->setRootIsDecorated(false);
    ListPayments->setSelectionMode(QAbstractItemView::SingleSelection);
    ListPayments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListPayments->setHeaderLabels({"Время платежа", "Сумма", "Тариф", "Остаток", "ID"});
    // SelectedPaymentId reads the chosen payment's id from this hidden column.
    ListPayments->setColumnHidden(ColId, true);
    KeepListColumnsFitted(ListPayments, ListPayments->header(), {ColTarif});
    ListPayments->setMinimumWidth(PaymentsListWidth(ListPayments));

    auto *newPayment = new QFormLayout;
    newPayment->addRow(LabelTarif, ComboTarif);
    newPayment->addRow(LabelCount, SpinCount);
    newPayment->addRow(LabelSumma, EditSumma);
    newPayment->addRow("Оплата:", ComboMethod);
    auto *group = new QVBoxLayout(GroupPayment);
    group->addWidget(RadioNewPayment);
    group->addLayout(newPayment);
    group->addWidget(RadioExistingPayment);
    group->addWidget(ListPayments);
    group->addWidget(RadioCredit);
    // Any radio click re-applies which fields are enabled. clicked fires only on user action, so
    // Execute calls ApplyChoiceRule itself after checking a radio.
    for (QRadioButton *radio : {RadioNewPayment, RadioExistingPayment, RadioCredit})
        connect(radio, &QRadioButton::clicked, this, &TFormAutoIn::ApplyChoiceRule);

    MemoComment = new QPlainTextEdit(this);
    MemoComment->setObjectName("MemoComment");
    MemoComment->setToolTip("Вы можете указать комментарий к данному ТС");
    SetMaxLength(MemoComment, CommentLength);
    MemoComment->setMaximumHeight(60);

    QHBoxLayout *buttons = CreateButtonRow("Въезд ТС", "Зарегистрировать въезд ТС");
    ButtonSave->setDefault(true);
    connect(ButtonSave, &QPushButton::clicked, this, &TFormAutoIn::ValidateAndClose);

    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(GroupPayment);
    main->addWidget(new QLabel("Служебная информация:", this));
    main->addWidget(MemoComment);
    main->addLayout(buttons);
}

bool TFormAutoIn::Execute(PAuto AAuto, int APlaceId)
{
    // Reset before the vehicle checks, so an early return leaves no payment, count, amount or
    // comment from a previous check-in.
    FPayment = TPayment();
    SpinCount->setValue(0);
    EditSumma->setValue(0);
    MemoComment->clear();
    if (!AAuto || AAuto->Id == 0)
        return false;
    FAuto = AAuto;
    // Another desk may have checked the vehicle in since it was read.
    if (!GuardedCall([this] { *FAuto = DModule->GetAutoById(FAuto->Id); }) || FAuto->Id == 0)
        return false;
    // A positive ActionId marks a vehicle that is already on the car park; its freshly read data
    // is now in FAuto.
    if (FAuto->ActionId > 0) {
        ShowWarning(StayRefusalText(TStayRefusal::AutoOnCarPark) + "\r\nМесто: " + FAuto->Place.Name
                    + "\r\nДанные ТС обновлены.");
        return false;
    }
    SetWholeText(EditAuto, AutoTitle(*FAuto));
    // All three lists are filled inside one GuardedCall, so any failing read keeps the dialog from
    // opening.
    const bool filled = GuardedCall([this, APlaceId] {
        FillPlaceList(APlaceId);
        FillTarifList();
        FillPaymentList();
    });
    if (!filled)
        return false;
    FInTime->Start();
    RadioNewPayment->setChecked(true);
    ApplyChoiceRule();
    // The new-payment radio was checked above, so hiding the credit choice cannot leave it
    // selected.
    RadioCredit->setVisible(ConfigData.IsAllowCredit);
    if (exec() != QDialog::Accepted)
        return false;
    // Save runs after the dialog has closed; its refusals come as message boxes, not back in the
    // dialog.
    return Save();
}

void TFormAutoIn::FillPlaceList(int APlaceId)
{
    // Kept as a member: ValidateAndClose maps combo entry i to element i-1 of this list and holds
    // a pointer into it.
    FPlaceFreeList = DModule->GetPlaceFreeList();
    ComboPlace->clear();
    ComboPlace->addItem("Выберите место");
    int chosen = 0;
    for (const TPlace &place : FPlaceFreeList) {
        ComboPlace->addItem(place.Name);
        if (place.Id == APlaceId)
            chosen = ComboPlace->count() - 1;
    }
    ComboPlace->setCurrentIndex(chosen);
}

void TFormAutoIn::FillPaymentList()
{
    // Only this vehicle's payments with minutes left and no payment voiding them are offered.
    const QString filter = " AND (AUTO.ID = " + QString::number(FAuto->Id) + ") "
                           + " AND (PAYMENTS.MINUTES > 0)"
                           + " AND NOT EXISTS (SELECT 1 FROM PAYMENTS VOIDS WHERE VOIDS.VOID_OF = PAYMENTS.ID)";
    const TPaymentList payments = DModule->GetPaymentList(filter);
    ListPayments->clear();
    for (const TPayment &payment : payments) {
        auto *row = new QTreeWidgetItem(ListPayments);
        row->setText(ColTime, PaymentTimeText(payment.PayTime));
        row->setText(ColSumma, PlainNumberText(payment.Summa));
        row->setText(ColTarif, payment.Tarif.Name);
        row->setText(ColRest, GetMinutesStr(payment.Minutes));
        row->setText(ColId, QString::number(payment.Id));
    }
}

void TFormAutoIn::ApplyChoiceRule()
{
    const bool isNew = RadioNewPayment->isChecked();
    for (QWidget *field : {static_cast<QWidget *>(ComboTarif), static_cast<QWidget *>(SpinCount),
                           static_cast<QWidget *>(EditSumma), static_cast<QWidget *>(LabelTarif),
                           static_cast<QWidget *>(LabelCount), static_cast<QWidget *>(LabelSumma)})
        field->setEnabled(isNew);
    ListPayments->setEnabled(RadioExistingPayment->isChecked());
}

int TFormAutoIn::SelectedPaymentId() const
{
    // Single selection allows at most one selected row; with none selected the result is 0, which
    // ValidateAndClose refuses.
    for (int i = 0; i < ListPayments->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = ListPayments->topLevelItem(i);
        if (row->isSelected())
            return row->text(ColId).toInt();
    }
    return 0;
}

// A new payment must carry an amount and buy parking time; a payment that
// buys none would be stored without starting any stay.
bool TFormAutoIn::IsNewPaymentAcceptable()
{
    // ChosenTarifMinutes is 0 without a tariff, so an amount alone is refused and a new payment
    // must name a tariff that buys time.
    return EditSumma->value() > 0 && ChosenTarifMinutes() > 0;
}

void TFormAutoIn::ValidateAndClose()
{
    FPaymentId = 0;
    FNewPlacePtr = nullptr;
    const int placeEntry = ComboPlace->currentIndex();
    if (placeEntry > 0 && placeEntry <= FPlaceFreeList.size())
        FNewPlacePtr = &FPlaceFreeList[placeEntry - 1];
    if (!FNewPlacePtr) {
        ShowWarning("Выберите место стоянки ТС!");
        ComboPlace->setFocus();
        return;
    }
    // The vehicle's and the place's earlier stays are checked when storing.
    if (!FInTime->Acceptable(0, TStayRefusal::EntryOverlaps))
        return;
    bool acceptable = false;
    if (RadioNewPayment->isChecked()) {
        acceptable = IsNewPaymentAcceptable();
        // A bad amount or tariff falls through to the common refusal below. ConfirmAmount shows
        // its own warning and returns without a second one.
        if (acceptable && !ConfirmAmount())
            return;
    } else if (RadioExistingPayment->isChecked()) {
        FPaymentId = SelectedPaymentId();
        acceptable = FPaymentId > 0;
    } else if (RadioCredit->isChecked()) {
        // Payment at exit is accepted only while the options allow credit, even if its radio is
        // checked.
        acceptable = ConfigData.IsAllowCredit;
    }
    if (!acceptable) {
        ShowWarning(PaymentChoiceRefused);
        return;
    }
    accept();
}

bool TFormAutoIn::Save()
{
    bool started = false;
    if (RadioNewPayment->isChecked()) {
        // The shift is checked only now, after the dialog has closed; declining to open one ends
        // the check-in with nothing stored.
        if (!EnsureOpenShift())
            return false;
        // The new payment is spent on this stay as a whole, so nothing of it
        // is left to credit a later stay again; a refused check-in stores it
        // not at all.
        FPayment = BuildPayment(FAuto->Id, FTarif, SpinCount->value(), EditSumma->value(), QString());
        FPayment.Method = ChosenMethod();
        // The stored copy carries 0 minutes, while FPayment.Minutes goes to
        // StartVisitWithNewPayment as the stay's paid time. The id written into the copy is
        // carried back into FPayment for the receipt.
        TPayment spent = FPayment;
        spent.Minutes = 0;
        started = DModule->StartVisitWithNewPayment(FAuto, FNewPlacePtr, &spent, FPayment.Minutes, FInTime->Stored());
        FPayment.Id = spent.Id;
    } else if (RadioExistingPayment->isChecked()) {
        const int paymentId = SelectedPaymentId();
        // The payment is read again rather than taken from the list row, so minutes used since the
        // list was filled are seen; a failed read ends the save.
        if (paymentId > 0 && !GuardedCall([&] { FPayment = DModule->GetPaymentById(paymentId); }))
            return false;
        if (FPayment.Id <= 0 || FPayment.Minutes <= 0)
            return false;
        // The stay gets the day StartVisit draws from the payment, or nothing
        // when less than a day is left (then the stay is settled at exit).
        const int minutesPaied = FPayment.Minutes >= DayMinutes ? DayMinutes : 0;
        started = DModule->StartVisit(FAuto, FNewPlacePtr, &FPayment, minutesPaied, FInTime->Stored());
    } else if (ConfigData.IsAllowCredit && RadioCredit->isChecked()) {
        TPayment none;
        // An empty payment with 0 paid minutes starts a stay that is settled at exit.
        started = DModule->StartVisit(FAuto, FNewPlacePtr, &none, 0, FInTime->Stored());
    } else {
        return false;
    }
    if (!started) {
        // StayRefusal names why the start was refused; Failed gets a generic error text instead of
        // a reason.
        ReportRefused();
        return false;
    }
    ReportStarted();
    return true;
}

void TFormAutoIn::ReportRefused()
{
    const TStayRefusal refusal = DModule->StayRefusal();
    QString text = refusal == TStayRefusal::Failed ? QString("При регистрации въезда ТС произошла ошибка!")
                                                    : StayRefusalText(refusal);
    text += "\r\nВъезд ТС не зарегистрирован";
    if (RadioNewPayment->isChecked())
        text += ", оплата не проведена";
    ShowWarning(text + ".\r\nПовторите операцию");
}

void TFormAutoIn::ReportStarted()
{
    // Only a payment with a positive id gets the receipt offer. With the existing-payment choice,
    // that is the earlier payment, printed again.
    if (FPayment.Id <= 0) {
        ShowInfo("Въезд ТС зафиксирован");
        return;
    }
    if (AskYesNo("Въезд ТС зафиксирован, оплата проведена успешно.\r\nНапечатать чек?", mtInformation))
        PrintReceipt(FPayment);
}
