/*
 * Adds a payment for CurrentAuto, or edits an existing one by id. Execute resets the fields, fills
 * the tariffs, loads the payment when an id is given, and shows the dialog. The two save buttons
 * differ only in FPrintAfterSave, and both accept only after ConfirmAmount. Save runs after the
 * dialog closes: a new payment needs an open shift and gets its id from AddPayment, while a loaded
 * one keeps its id and goes to UpdatePayment.
 */
#include "operations/UnitPaymentForm.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "data/UnitData.h"
#include "platform/ErrorBox.h"
#include "operations/OpsTexts.h"
#include "operations/PaidTime.h"
#include "operations/Receipt.h"
#include "platform/MessDlgs.h"
#include "platform/TextLimit.h"

TFormPayment *FormPayment = nullptr;

TFormPayment::TFormPayment(QWidget *parent) : TTarifPaymentDialog(parent)
{
    FormPayment = this;
    setWindowTitle("Платеж за ТС");
    BuildLayout();
    // The size is fixed at the layout's natural size here, and fixed again in Execute once the
    // vehicle title is known.
    setFixedSize(sizeHint());
}

TFormPayment::~TFormPayment()
{
    if (FormPayment == this)
        FormPayment = nullptr;
}

void TFormPayment::BuildLayout()
{
    EditAuto = new QLineEdit(this);
    EditAuto->setObjectName("EditAuto");
    EditAuto->setReadOnly(true);
    EditAuto->setToolTip("Выбранное ТС");
    CreateTarifFields("Количество тарифных единиц", "Сумма платежа");
    MemoComment = new QPlainTextEdit(this);
    MemoComment->setObjectName("MemoComment");
    MemoComment->setToolTip("Вы можете указать комментарий к данному платежу");
    SetMaxLength(MemoComment, CommentLength);
    MemoComment->setMaximumHeight(80);

    auto *frame = new QGroupBox(this);
    auto *fields = new QFormLayout(frame);
    fields->addRow("ТС:", EditAuto);
    fields->addRow("Тариф:", ComboTarif);
    fields->addRow("Количество:", SpinCount);
    fields->addRow("Сумма:", EditSumma);
    fields->addRow("Оплата:", ComboMethod);
    fields->addRow("Комментарий:", MemoComment);

    QHBoxLayout *buttons = CreateButtonRow("Сохранить", "Сохранить платеж");
    ButtonSavePrint = new QPushButton("Сохранить и Печать", this);
    ButtonSavePrint->setObjectName("ButtonSavePrint");
    ButtonSavePrint->setToolTip("Сохранить платеж и напечатать чек");
    connect(ButtonSave, &QPushButton::clicked, this, [this] {
        // The flag is set before ConfirmAmount, so the button pressed decides whether a receipt is
        // printed after Save.
        FPrintAfterSave = false;
        if (ConfirmAmount())
            accept();
    });
    connect(ButtonSavePrint, &QPushButton::clicked, this, [this] {
        FPrintAfterSave = true;
        if (ConfirmAmount())
            accept();
    });
    buttons->addWidget(ButtonSavePrint);

    auto *main = new QVBoxLayout(this);
    main->addWidget(frame);
    main->addLayout(buttons);
}

bool TFormPayment::Execute(int APaymentId)
{
    // The reset comes before the vehicle check, so even a refused run leaves no values from the
    // last one.
    FTarif = TTarif();
    SpinCount->setValue(0);
    EditSumma->setValue(0);
    MemoComment->clear();
    FPrintAfterSave = false;
    // With no current vehicle (Id 0) there is nothing to pay for, and the dialog is not shown.
    if (CurrentAuto.Id == 0)
        return false;
    SetWholeText(EditAuto, AutoTitle(CurrentAuto));
    // The form keeps one size while shown; a long vehicle title widens it.
    setFixedSize(sizeHint());
    if (!GuardedCall([this] { FillTarifList(); }))
        return false;
    FPayment = TPayment();
    // Only a positive id loads a payment; otherwise the default TPayment stands for a new one.
    if (APaymentId > 0 && !LoadPayment(APaymentId))
        return false;
    EditSumma->setValue(FPayment.Summa);
    MemoComment->setPlainText(FPayment.Comments);
    if (exec() != QDialog::Accepted)
        return false;
    if (!Save())
        return false;
    // Printing happens only after Save succeeded. It uses FPayment as saved, including the id
    // given by AddPayment.
    if (FPrintAfterSave)
        PrintReceipt(FPayment);
    return true;
}

bool TFormPayment::LoadPayment(int APaymentId)
{
    if (!GuardedCall([&] { FPayment = DModule->GetPaymentById(APaymentId); }))
        return false;
    if (FPayment.Id == 0) {
        ShowWarning("Объект не найден!\r\nПовторите операцию.");
        return false;
    }
    SelectTarif(FPayment.Tarif.Id);
    // SpinCount's signals are blocked while the stored count is put in, so no count-change handler
    // runs.
    const QSignalBlocker keepAmount(SpinCount);
    SpinCount->setValue(FPayment.Count);
    return true;
}

bool TFormPayment::Save()
{
    // BuildPayment makes a fresh record. The id is kept first and restored afterwards, and it
    // tells an edit from a new payment.
    const int paymentId = FPayment.Id;
    FPayment = BuildPayment(CurrentAuto.Id, FTarif, SpinCount->value(), EditSumma->value(),
                            MemoComment->toPlainText());
    FPayment.Id = paymentId;
    FPayment.Method = ChosenMethod();
    if (FPayment.Id == 0) {
        if (!EnsureOpenShift())
            return false;
        FPayment.Id = DModule->AddPayment(&FPayment);
        // The shift may have been closed at another desk since the check.
        if (FPayment.Id == 0)
            ShowWarning(StayRefusalText(DModule->StayRefusal()) + "\r\nОплата не проведена.");
        return FPayment.Id > 0;
    }
    return DModule->UpdatePayment(&FPayment);
}
