/*
 * Runs the shift-closing dialog. Execute takes the shift, Fill loads its payments and cash figures
 * from DModule and fills the caption, the per-tariff list and the fields, and Store writes the
 * counted cash and the comment through DModule->CloseShift. FExpected, taken once in Fill, is what
 * the difference field and the mismatch question compare against. FBlind, read from the
 * BLIND_SHIFT_CLOSE option, blanks the expected figure and the difference and skips the question.
 * The stored shift then comes back with its own Expected and Difference, which Store reports when
 * the close is blind or when they no longer equal FExpected.
 */
#include "operations/UnitShiftCloseForm.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/UnitData.h"
#include "operations/ShiftTotals.h"
#include "operations/TarifPaymentDialog.h"
#include "platform/DialogButtons.h"
#include "platform/MessDlgs.h"
#include "platform/TextLimit.h"

namespace {

// A read-only line edit with object name and tooltip, used for the two figures the operator may
// see but never type.
QLineEdit *ReadOnlyField(QWidget *parent, const char *name, const QString &hint)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setToolTip(hint);
    return field;
}

} // namespace

TFormShiftClose::TFormShiftClose(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormShiftClose"));
    setWindowTitle(QStringLiteral("Закрытие смены"));
    BuildLayout();
}

void TFormShiftClose::BuildLayout()
{
    LabelShift = new QLabel(this);
    LabelShift->setObjectName(QStringLiteral("LabelShift"));
    LabelShift->setWordWrap(true);

    ListTotals = new QTreeWidget(this);
    ListTotals->setObjectName(QStringLiteral("ListTotals"));
    ListTotals->setToolTip(QStringLiteral("Платежи смены по тарифам"));
    ListTotals->setRootIsDecorated(false);
    ListTotals->setHeaderLabels({QStringLiteral("Тариф"), QStringLiteral("Платежей"), QStringLiteral("Сумма, руб.")});
    ListTotals->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListTotals->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    ListTotals->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);

    EditExpected = ReadOnlyField(this, "EditExpected", QStringLiteral("Сумма платежей смены"));
    EditCounted = CreateMoneyField(this, QStringLiteral("Наличные, пересчитанные в кассе"));
    // The money field helper takes no object name, so it is set here afterwards.
    EditCounted->setObjectName(QStringLiteral("EditCounted"));
    EditDifference = ReadOnlyField(this, "EditDifference", QStringLiteral("Наличные в кассе минус ожидаемые"));
    MemoComment = new QPlainTextEdit(this);
    MemoComment->setObjectName(QStringLiteral("MemoComment"));
    MemoComment->setToolTip(QStringLiteral("Комментарий к закрытию смены"));
    MemoComment->setMaximumHeight(60);
    SetMaxLength(MemoComment, CommentLength);
    // Every change of the counted amount recomputes the difference text at once.
    connect(EditCounted, &QDoubleSpinBox::valueChanged, this, &TFormShiftClose::CountedChanged);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Ожидается в кассе:"), EditExpected);
    form->addRow(QStringLiteral("Наличные в кассе:"), EditCounted);
    form->addRow(QStringLiteral("Расхождение:"), EditDifference);
    form->addRow(QStringLiteral("Коммент.:"), MemoComment);

    ButtonSave = new QPushButton(QStringLiteral("Закрыть смену"), this);
    ButtonSave->setObjectName(QStringLiteral("ButtonSave"));
    ButtonSave->setToolTip(QStringLiteral("Сохранить пересчет кассы и закрыть смену"));
    ButtonClose = CreateCloseButton(this, QStringLiteral("ButtonClose"));
    // The dialog is accepted only when Store succeeds, so a declined question or a failed close
    // leaves it open with everything the operator typed.
    connect(ButtonSave, &QPushButton::clicked, this, [this] {
        if (Store())
            accept();
    });
    SetSaveButtons(this, {ButtonSave});

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelShift);
    layout->addWidget(ListTotals);
    layout->addLayout(form);
    layout->addLayout(ButtonRow({ButtonSave, ButtonClose}));
    resize(520, 460);
}

bool TFormShiftClose::Execute(PShift AShift)
{
    // Kept as a pointer: Store writes the stored shift back through it, which is how Execute's
    // caller sees the result.
    FShift = AShift;
    Fill();
    EditCounted->setFocus();
    // With the text selected, the first digit typed replaces the zero that Fill put there.
    EditCounted->selectAll();
    return exec() == QDialog::Accepted;
}

void TFormShiftClose::Fill()
{
    const TPaymentList payments = DModule->GetShiftPayments(*FShift);
    const TShiftFigures figures = DModule->GetShiftFigures(FShift->Id);
    FExpected = figures.ExpectedCash();
    // A blind close: the cash is counted before the expected figure is seen.
    FBlind = DModule->GetOption(QStringLiteral("BLIND_SHIFT_CLOSE")) == QStringLiteral("YES");
    // In a blind close only the operator, the opening time and the payment count are shown; the
    // line of cash figures is left out entirely.
    LabelShift->setText(QStringLiteral("Оператор: %1\nСмена открыта: %2\nПлатежей: %3")
                            .arg(FShift->UserName, DateTimeText(FShift->OpenedTime))
                            .arg(payments.size())
                        + (FBlind ? QString()
                                  : QStringLiteral("\nРазмен: %1; наличными: %2; картой: %3; возвраты: %4; "
                                                   "внесено: %5; изъято: %6")
                                        .arg(RublesText(figures.OpeningCash), RublesText(figures.CashPayments),
                                             RublesText(figures.CardPayments),
                                             RublesText(figures.CashRefunds + figures.CardRefunds),
                                             RublesText(figures.CashIn), RublesText(figures.CashOut))));
    // The rows go with their captions.
    auto *form = findChild<QFormLayout *>();
    // setRowVisible hides each row's caption together with its field.
    form->setRowVisible(EditExpected, !FBlind);
    form->setRowVisible(EditDifference, !FBlind);
    ListTotals->clear();
    // One row per tariff total, in the order ShiftTotalsByTarif returns them; the list is cleared
    // first so a repeated Execute never shows old rows.
    for (const TTarifTotal &total : ShiftTotalsByTarif(payments)) {
        auto *item = new QTreeWidgetItem(ListTotals);
        item->setText(0, total.TarifName);
        item->setText(1, QString::number(total.Count));
        // Two decimals in the user's locale; counts and sums are right-aligned so their digits
        // line up.
        item->setText(2, QLocale().toString(total.Summa, 'f', 2));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Hidden is not enough for a blind close: the field holds no figure either.
    EditExpected->setText(FBlind ? QString() : RublesText(FExpected));
    // The operator counts the cash: nothing is typed for him.
    EditCounted->setValue(0);
    // Called directly because setValue(0) on a field that already holds 0 does not emit
    // valueChanged, and the difference text must still be filled.
    CountedChanged();
}

void TFormShiftClose::CountedChanged()
{
    EditDifference->setText(FBlind ? QString() : RublesText(EditCounted->value() - FExpected));
}

bool TFormShiftClose::Store()
{
    // Counted minus expected: counting 4950 against an expected 5000 gives -50, which asks the
    // question below.
    const double difference = EditCounted->value() - FExpected;
    // Differences under half a kopeck count as none, so floating-point noise such as 0.0000001
    // never asks; a blind close never asks, since the operator must not learn the expected figure
    // before storing.
    if (!FBlind && qAbs(difference) >= 0.005
        && !AskYesNo(QStringLiteral("Наличные в кассе расходятся с ожидаемыми на %1.\r\nЗакрыть смену с расхождением?")
                         .arg(RublesText(difference))))
        return false;
    // Works on a copy, so a failed CloseShift leaves the caller's shift as it was; the copy is
    // written back only after success.
    TShift shift = *FShift;
    shift.Counted = EditCounted->value();
    shift.Comments = MemoComment->toPlainText();
    if (!DModule->CloseShift(&shift)) {
        ShowWarning(QStringLiteral("Смена не закрыта: она уже закрыта на другом рабочем месте или база данных "
                                   "недоступна."));
        return false;
    }
    *FShift = shift;
    // In a blind close this message is the first place the operator sees the expected cash and the
    // difference, as CloseShift left them in the copy.
    if (FBlind)
        ShowInfo(QStringLiteral("Смена закрыта.\r\nОжидалось в кассе: %1\r\nПересчитано: %2\r\nРасхождение: %3")
                     .arg(RublesText(shift.Expected), RublesText(shift.Counted), RublesText(shift.Difference)));
    else if (shift.Expected != FExpected)
        ShowInfo(QStringLiteral("За время пересчета поступили новые платежи.\r\nОжидалось в кассе: %1\r\n"
                                "Расхождение: %2")
                     .arg(RublesText(shift.Expected), RublesText(shift.Difference)));
    return true;
}
