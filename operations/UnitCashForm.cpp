/*
 * Runs one dialog for three cash actions: opening a shift with its starting cash, and putting cash
 * into or taking it out of an open shift. Both public entry points go through Run, which sets
 * FKind, retitles the dialog, hides the reason when opening, and resets the inputs before exec.
 * The save button calls Store, which picks the DModule call by FKind and accepts only on success.
 */
#include "operations/UnitCashForm.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/UnitData.h"
#include "operations/OpsTexts.h"
#include "operations/TarifPaymentDialog.h"
#include "platform/DialogButtons.h"
#include "platform/MessDlgs.h"
#include "platform/TextLimit.h"

TFormCash::TFormCash(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormCash"));
    BuildLayout();
}

void TFormCash::BuildLayout()
{
    LabelHint = new QLabel(this);
    LabelHint->setObjectName(QStringLiteral("LabelHint"));
    LabelHint->setWordWrap(true);
    EditAmount = CreateMoneyField(this, QStringLiteral("Сумма наличных, руб."));
    EditAmount->setObjectName(QStringLiteral("EditAmount"));
    MemoReason = new QPlainTextEdit(this);
    MemoReason->setObjectName(QStringLiteral("MemoReason"));
    MemoReason->setToolTip(QStringLiteral("Зачем внесены или изъяты наличные"));
    MemoReason->setMaximumHeight(60);
    SetMaxLength(MemoReason, CommentLength);
    // Kept as a member so Run can hide it together with MemoReason when a shift is being opened.
    LabelReason = new QLabel(QStringLiteral("Причина:"), this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Сумма:"), EditAmount);
    form->addRow(LabelReason, MemoReason);

    ButtonSave = new QPushButton(this);
    ButtonSave->setObjectName(QStringLiteral("ButtonSave"));
    ButtonClose = CreateCloseButton(this, QStringLiteral("ButtonClose"));
    // Accept follows only a successful Store. A refused entry keeps the dialog open with the typed
    // values.
    connect(ButtonSave, &QPushButton::clicked, this, [this] {
        if (Store())
            accept();
    });
    SetSaveButtons(this, {ButtonSave});

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelHint);
    layout->addLayout(form);
    layout->addLayout(ButtonRow({ButtonSave, ButtonClose}));
    resize(420, 220);
}

bool TFormCash::ExecuteOpenShift()
{
    return Run(TKind::OpenShift);
}

bool TFormCash::ExecuteMove(bool AIn)
{
    return Run(AIn ? TKind::CashIn : TKind::CashOut);
}

bool TFormCash::Run(TKind AKind)
{
    FKind = AKind;
    const bool opening = AKind == TKind::OpenShift;
    setWindowTitle(opening ? QStringLiteral("Открытие смены")
                           : AKind == TKind::CashIn ? QStringLiteral("Внесение наличных")
                                                    : QStringLiteral("Изъятие наличных"));
    LabelHint->setText(opening ? QStringLiteral("Пересчитайте наличные в кассе на начало смены (размен; может быть 0).")
                               : QStringLiteral("Укажите сумму и причину."));
    ButtonSave->setText(opening ? QStringLiteral("Открыть смену") : QStringLiteral("Сохранить"));
    ButtonSave->setToolTip(opening ? QStringLiteral("Открыть кассовую смену с этой суммой в кассе")
                                   : QStringLiteral("Записать движение наличных в смену"));
    // Opening a shift takes no reason, so the reason row is hidden. Moves need one.
    LabelReason->setVisible(!opening);
    MemoReason->setVisible(!opening);
    // The same dialog can be run again, so each run starts from 0 and an empty reason.
    EditAmount->setValue(0);
    MemoReason->clear();
    MarkTypedDataSaved(this);
    // Focus and selection on the amount let the operator type straight over the 0.
    EditAmount->setFocus();
    EditAmount->selectAll();
    return exec() == QDialog::Accepted;
}

bool TFormCash::Store()
{
    const double amount = EditAmount->value();
    const QString reason = MemoReason->toPlainText().trimmed();
    // Opening accepts any amount the field allows, 0 included. OpenShift returning 0 counts as
    // failure.
    if (FKind == TKind::OpenShift) {
        if (DModule->OpenShift(CurrentUser.Id, amount) != 0)
            return true;
        ShowWarning(QStringLiteral("Не удалось открыть смену.\r\nПовторите операцию или обратитесь к администратору!"));
        return false;
    }
    // A move needs a positive amount and a reason that is not blank after trimming. For example,
    // 0, or a reason of only spaces, is refused before DModule is called.
    if (amount <= 0 || reason.isEmpty()) {
        ShowWarning(QStringLiteral("Укажите сумму больше нуля и причину."));
        return false;
    }
    // Cash taken out is stored as a negative amount: taking out 500 stores -500.
    if (DModule->AddCashMovement(FKind == TKind::CashIn ? amount : -amount, reason))
        return true;
    ShowWarning(StayRefusalText(DModule->StayRefusal()) + QStringLiteral("\r\nДвижение наличных не записано."));
    return false;
}
