/*
 * Edits one tariff in a modal card. ExecuteCard builds the card, runs Execute and then deletes the
 * card again. Execute fills the fields from a stored tariff, or from defaults for a new one. After
 * acceptance, ReadControls copies the fields back before the tariff is added or updated through
 * DModule. The save button accepts only when DateFieldsReadable(this) returns true.
 */
#include "shell/UnitServiceForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "data/UnitData.h"
#include "platform/DateFields.h"
#include "platform/MessDlgs.h"
#include "platform/TextLimit.h"
#include "shell/CardLayout.h"
#include "shell/UnitMain.h"

QPointer<TFormService> FormService;

namespace {

// Column lengths of TARIFS.NAME and TARIFS.COMMENTS.
constexpr int NameLength = 100;
constexpr int CommentsLength = 1000;

// The default span of a new tariff; TarifStartDateText and TarifStopDateText show exactly these
// two dates as dashes.
const QDate NewStartDate(2010, 1, 1);
const QDate NewStopDate(2030, 1, 1);

QDateEdit *DateField(QWidget *AParent, const char *AName, const QString &AHint)
{
    auto *edit = new TDateField(AParent);
    edit->setObjectName(QString::fromLatin1(AName));
    edit->setToolTip(AHint);
    return edit;
}

QTimeEdit *TimeField(QWidget *AParent, const char *AName, const QString &AHint)
{
    auto *edit = new TTimeField(AParent);
    edit->setObjectName(QString::fromLatin1(AName));
    edit->setToolTip(AHint);
    return edit;
}

} // namespace

TFormService::TFormService(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormService"));
    setWindowTitle(QStringLiteral("Тариф"));

    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    EditName->setToolTip(QStringLiteral("Название тарифа"));
    EditName->setMaxLength(NameLength);

    EditPrice = new QDoubleSpinBox(this);
    EditPrice->setObjectName(QStringLiteral("EditPrice"));
    EditPrice->setToolTip(QStringLiteral("Цена по тарифу"));
    EditPrice->setDecimals(2);
    // With NoButtons the price is only typed; the range allows 0 up to a billion with two
    // decimals.
    EditPrice->setRange(0, 1e9);
    EditPrice->setSuffix(QStringLiteral(" ₽"));
    EditPrice->setButtonSymbols(QAbstractSpinBox::NoButtons);

    MemoComment = new QPlainTextEdit(this);
    MemoComment->setObjectName(QStringLiteral("MemoComment"));
    MemoComment->setToolTip(QStringLiteral("Описание тарифа"));
    MemoComment->setTabChangesFocus(true);
    SetMaxLength(MemoComment, CommentsLength);

    CheckBoxIsActive = CaptionFirstCheckBox(this, QStringLiteral("CheckBoxIsActive"), QStringLiteral("Активен:"),
                                            QStringLiteral("Активность тарифа"));

    EditPeriod = new QSpinBox(this);
    EditPeriod->setObjectName(QStringLiteral("EditPeriod"));
    EditPeriod->setToolTip(QStringLiteral("Длительность периода предоставления услуги"));
    EditPeriod->setRange(0, 1000000);

    ComboBoxPeriodType = new QComboBox(this);
    ComboBoxPeriodType->setObjectName(QStringLiteral("ComboBoxPeriodType"));
    ComboBoxPeriodType->setToolTip(QStringLiteral("Длительность (тип) периода"));
    // The index of the chosen item is stored as PeriodType, so inserting or reordering items
    // changes what stored tariffs show here.
    ComboBoxPeriodType->addItems({"Разово", "Минута", "Час", "День", "Ночь", "Сутки", "Неделя", "Месяц", "Год"});

    EditStartDate = DateField(this, "EditStartDate", QStringLiteral("Дата начала периода оказания услуги"));
    EditStopDate = DateField(this, "EditStopDate", QStringLiteral("Дата окончания периода оказания услуги"));
    EditStartTime = TimeField(this, "EditStartTime", QStringLiteral("Время начала периода оказания услуги"));
    EditStopTime = TimeField(this, "EditStopTime", QStringLiteral("Время окончания периода оказания услуги"));

    QFormLayout *rows = nullptr;
    QGroupBox *general = CardGroup(this, QStringLiteral(" Общие данные "), &rows);
    rows->addRow(QStringLiteral("Название:"), EditName);
    rows->addRow(QStringLiteral("Стоимость:"), EditPrice);
    rows->addRow(QStringLiteral("Описание:"), MemoComment);
    QGroupBox *service = CardGroup(this, QStringLiteral(" Служебная информация "), &rows);
    rows->addRow(CheckBoxIsActive);
    QGroupBox *period = CardGroup(this, QStringLiteral(" Период оказания  "), &rows);
    rows->addRow(QStringLiteral("Период:"), EditPeriod);
    rows->addRow(QStringLiteral("Длительность периода:"), ComboBoxPeriodType);
    rows->addRow(QStringLiteral("Дата начала:"), EditStartDate);
    rows->addRow(QStringLiteral("Дата окончания:"), EditStopDate);
    rows->addRow(QStringLiteral("Время начала:"), EditStartTime);
    rows->addRow(QStringLiteral("Время окончания:"), EditStopTime);

    auto *left = new QVBoxLayout;
    left->addWidget(general);
    left->addWidget(service);
    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addWidget(period);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(CardButtons(this, QStringLiteral("Сохранить данные"), &btnSave));
    // If DateFieldsReadable returns false, the card stays open and nothing is read back.
    connect(btnSave, &QPushButton::clicked, this, [this] {
        if (DateFieldsReadable(this))
            accept();
    });
}

bool TFormService::ExecuteCard(int AItemId)
{
    if (!FormService)
        FormService = new TFormService(FormMain);
    // Freed after every use, whatever the outcome.
    const auto free = qScopeGuard([] { delete FormService; });
    return FormService->Execute(AItemId);
}

bool TFormService::Execute(int AItemId)
{
    if (AItemId < 1) {
        FTarif = TTarif();
        // A new tariff is meant to be sold: it starts active.
        FTarif.IsActive = true;
        // -1 leaves the period type box with no item chosen; a box left untouched is read back as
        // -1.
        FTarif.PeriodType = -1;
        FTarif.StartDate = DateFromQt(NewStartDate);
        FTarif.StopDate = DateFromQt(NewStopDate);
    } else {
        FTarif = DModule->GetTarifById(AItemId);
        if (FTarif.Id == 0) {
            ShowWarning(QStringLiteral("Тариф не найден!\r\nПовторите операцию."));
            return false;
        }
    }
    FillControls();
    // Without the right to change tariffs the card is only shown.
    btnSave->setEnabled(HasRight(CurrentUser, RightChangeTarifs));
    // Only after acceptance are the fields copied back; a cancelled card leaves FTarif and the
    // database untouched.
    if (exec() != QDialog::Accepted)
        return false;
    ReadControls();
    if (FTarif.Id > 0)
        return CardSaved(DModule->UpdateTarif(&FTarif));
    // AddTarif returns the new id; 0 or less counts as a failed save for CardSaved.
    FTarif.Id = DModule->AddTarif(&FTarif);
    return CardSaved(FTarif.Id > 0);
}

void TFormService::FillControls()
{
    EditName->setText(FTarif.Name);
    EditPrice->setValue(FTarif.Price);
    MemoComment->setPlainText(FTarif.Comments);
    CheckBoxIsActive->setChecked(FTarif.IsActive);
    EditPeriod->setValue(FTarif.Period);
    // An index outside the nine items, such as the -1 of a new tariff, shows an empty box.
    ComboBoxPeriodType->setCurrentIndex(FTarif.PeriodType);
    EditStartDate->setDate(DateToQt(FTarif.StartDate));
    EditStopDate->setDate(DateToQt(FTarif.StopDate));
    EditStartTime->setTime(TimeToQt(FTarif.StartTime));
    EditStopTime->setTime(TimeToQt(FTarif.StopTime));
    EditName->setFocus();
}

void TFormService::ReadControls()
{
    // The name is stored as typed, without trimming.
    FTarif.Name = EditName->text();
    FTarif.Comments = MemoComment->toPlainText();
    FTarif.Price = EditPrice->value();
    FTarif.Period = EditPeriod->value();
    FTarif.PeriodType = ComboBoxPeriodType->currentIndex();
    FTarif.StartDate = DateFromQt(EditStartDate->date());
    FTarif.StopDate = DateFromQt(EditStopDate->date());
    FTarif.StartTime = TimeFromQt(EditStartTime->time());
    FTarif.StopTime = TimeFromQt(EditStopTime->time());
    FTarif.IsActive = CheckBoxIsActive->isChecked();
}
