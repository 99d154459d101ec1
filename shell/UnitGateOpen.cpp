/*
 * Opens a gate by hand and logs the opening. Load reads the gates from the stored settings text
 * and fills the combo in the same order, so the combo index selects the FGates entry. OpenGate
 * requires a reason, opens the barrier and waits, logs the attempt whether or not it failed, and
 * closes the dialog only when the barrier opened.
 */
#include "shell/UnitGateOpen.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/UnitData.h"
#include "platform/MessDlgs.h"
#include "platform/TextLimit.h"
#include "shell/CardLayout.h"

namespace {

// Column length of GATE_LOG.REASON.
constexpr int ReasonLength = 1000;

} // namespace

TFormGateOpen::TFormGateOpen(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormGateOpen"));
    setWindowTitle(QStringLiteral("Открыть шлагбаум"));
    QFormLayout *rows = nullptr;
    QGroupBox *group = CardGroup(this, QStringLiteral(" Открытие вручную "), &rows);
    ComboGate = new QComboBox(group);
    ComboGate->setObjectName(QStringLiteral("ComboGate"));
    ComboGate->setToolTip(QStringLiteral("Шлагбаум, который нужно открыть"));
    MemoReason = new QPlainTextEdit(group);
    MemoReason->setObjectName(QStringLiteral("MemoReason"));
    MemoReason->setToolTip(QStringLiteral("Почему шлагбаум открывается вручную (обязательно)"));
    // Keeps the reason within the database column.
    SetMaxLength(MemoReason, ReasonLength);
    rows->addRow(QStringLiteral("Шлагбаум:"), ComboGate);
    rows->addRow(QStringLiteral("Причина:"), MemoReason);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(CardButtons(this, QStringLiteral("Открыть шлагбаум и записать в журнал"), &btnSave));
    btnSave->setText(QStringLiteral("Открыть"));
    connect(btnSave, &QPushButton::clicked, this, &TFormGateOpen::OpenGate);
    resize(420, 260);
}

bool TFormGateOpen::Load()
{
    FGates = GateSettingsFromText(DModule->GetGateSettingsText()).Gates;
    ComboGate->clear();
    for (const TGate &gate : FGates)
        ComboGate->addItem(gate.Name);
    if (FGates.isEmpty())
        ShowWarning(QStringLiteral("Шлагбаумы не настроены.\r\nДобавьте их в параметрах программы."));
    return !FGates.isEmpty();
}

bool TFormGateOpen::Execute()
{
    // With no gates Load returns false and the dialog is never shown.
    return Load() && exec() == QDialog::Accepted;
}

void TFormGateOpen::OpenGate()
{
    // Trimmed, so a reason of spaces only counts as empty.
    const QString reason = MemoReason->toPlainText().trimmed();
    const int index = ComboGate->currentIndex();
    if (reason.isEmpty()) {
        ShowWarning(QStringLiteral("Укажите причину открытия шлагбаума."));
        return;
    }
    // The index is -1 when the combo is empty.
    if (index < 0 || index >= FGates.size())
        return;
    TGateOpening opening;
    opening.Gate = FGates[index].Name;
    opening.UserId = CurrentUser.Id;
    opening.Reason = reason;
    // An empty failure text means the barrier opened; otherwise the text is logged and shown.
    opening.Failure = OpenBarrierAndWait(FGates[index].Barrier);
    // A zero result is taken as a failed write; the outcome of the opening is still reported
    // below.
    if (DModule->AddGateOpening(opening) == 0)
        ShowError(QStringLiteral("Открытие не записано в журнал шлагбаумов: ошибка базы данных."));
    // On failure the dialog stays open so the operator can try again.
    if (!opening.Failure.isEmpty()) {
        ShowWarning(opening.Failure + QStringLiteral("\r\nПопытка записана в журнал шлагбаумов."));
        return;
    }
    accept();
}
