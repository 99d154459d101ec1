/*
 * Creates a whole run of places from one prefix and a number range. RunNames turns the three
 * fields into the list of names. ShowPreview shows the run's first name, last name and count as
 * the fields change. CreatePlaces checks the run and hands it to DModule->AddPlaceRun in one call.
 * The dialog is accepted only when that call reports places created; otherwise it stays open with
 * a warning naming the taken name.
 */
#include "shell/UnitPlaceRun.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "data/UnitData.h"
#include "platform/ErrorBox.h"
#include "platform/MessDlgs.h"
#include "shell/CardLayout.h"

namespace {

// Column length of PLACES.NAME less the digits of the largest run.
constexpr int PrefixLength = 90;
constexpr int LargestNumber = 9999;
// More at once is a slip of the keyboard rather than a car park.
constexpr int LargestRun = 2000;

QSpinBox *NumberField(QWidget *AParent, const QString &AName, const QString &AHint, int AValue)
{
    auto *field = new QSpinBox(AParent);
    field->setObjectName(AName);
    field->setToolTip(AHint);
    // The range 0 to 9999 keeps every number within four digits, so the width chosen in RunNames
    // is never more than four.
    field->setRange(0, LargestNumber);
    field->setValue(AValue);
    return field;
}

} // namespace

TFormPlaceRun::TFormPlaceRun(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormPlaceRun"));
    setWindowTitle(QStringLiteral("Создать места"));

    EditPrefix = new QLineEdit(QStringLiteral("A-"), this);
    EditPrefix->setObjectName(QStringLiteral("EditPrefix"));
    EditPrefix->setToolTip(QStringLiteral("Начало названия каждого места, например «A-»"));
    EditPrefix->setMaxLength(PrefixLength);
    EditFrom = NumberField(this, QStringLiteral("EditFrom"), QStringLiteral("Номер первого места"), 1);
    EditTo = NumberField(this, QStringLiteral("EditTo"), QStringLiteral("Номер последнего места"), 50);
    LabelPreview = new QLabel(this);
    LabelPreview->setObjectName(QStringLiteral("LabelPreview"));
    LabelPreview->setWordWrap(true);

    QFormLayout *rows = nullptr;
    QGroupBox *run = CardGroup(this, QStringLiteral(" Ряд мест "), &rows);
    rows->addRow(QStringLiteral("Префикс:"), EditPrefix);
    rows->addRow(QStringLiteral("С номера:"), EditFrom);
    rows->addRow(QStringLiteral("По номер:"), EditTo);
    rows->addRow(LabelPreview);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(run);
    layout->addLayout(CardButtons(this, QStringLiteral("Создать места"), &btnSave));
    connect(btnSave, &QPushButton::clicked, this, [this] { GuardedCall([this] { CreatePlaces(); }); });
    connect(EditPrefix, &QLineEdit::textChanged, this, &TFormPlaceRun::ShowPreview);
    connect(EditFrom, &QSpinBox::valueChanged, this, &TFormPlaceRun::ShowPreview);
    connect(EditTo, &QSpinBox::valueChanged, this, &TFormPlaceRun::ShowPreview);
    // Fills the preview once for the default fields, since the signals above fire only on later
    // changes.
    ShowPreview();
}

QStringList TFormPlaceRun::RunNames(const QString &APrefix, int AFrom, int ATo)
{
    QStringList names;
    // Pads to the digit count of the last number, at least two, after trimming the prefix: " B ",
    // 7, 120 gives width 3 and names "B007" … "B120".
    const int width = std::max(2, int(QString::number(ATo).size()));
    // AFrom above ATo gives no names, which both ShowPreview and CreatePlaces take as a reversed
    // range.
    for (int number = AFrom; number <= ATo; ++number)
        names << APrefix.trimmed() + QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
    return names;
}

void TFormPlaceRun::ShowPreview()
{
    const QStringList names = RunNames(EditPrefix->text(), EditFrom->value(), EditTo->value());
    if (names.isEmpty())
        LabelPreview->setText(QStringLiteral("Последний номер меньше первого."));
    else
        LabelPreview->setText(QStringLiteral("Будут созданы места %1 … %2 (%3).")
                                  .arg(names.first(), names.last())
                                  .arg(names.size()));
}

void TFormPlaceRun::CreatePlaces()
{
    const QStringList names = RunNames(EditPrefix->text(), EditFrom->value(), EditTo->value());
    if (names.isEmpty()) {
        ShowWarning(QStringLiteral("Последний номер меньше первого!\r\nИсправьте диапазон."));
        return;
    }
    // A range of 0 to 9999 would make 10000 places; more than LargestRun is refused before
    // anything is written.
    if (names.size() > LargestRun) {
        ShowWarning(QStringLiteral("Слишком много мест за один раз (больше %1)!\r\nИсправьте диапазон.")
                        .arg(LargestRun));
        return;
    }
    QString taken;
    // When no places are added, the warning below shows whatever AddPlaceRun left in taken.
    if (DModule->AddPlaceRun(names, &taken) > 0) {
        accept();
        return;
    }
    ShowWarning(QStringLiteral("Место «%1» уже есть!\r\nНи одно место не создано: измените префикс или диапазон.")
                    .arg(taken));
}

bool TFormPlaceRun::Execute()
{
    EditPrefix->setFocus();
    EditPrefix->selectAll();
    return exec() == QDialog::Accepted;
}
