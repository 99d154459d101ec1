/*
 * A combo of five periods with two date fields that follow it. Picking a period fills the fields
 * with its days. Typing a day switches the combo to "Даты" and emits nothing. FSetting tells
 * DateTyped that a change comes from code, so filling the fields does not flip the combo back. The
 * combo index is the TListPeriod value, so Period, SetPeriod and the saved text all rely on the
 * items' order matching the enum.
 */
#include "platform/PeriodChooser.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include "platform/DateFields.h"

namespace {
// ISO form, so the saved text does not depend on the locale.
const QString DateFormat = QStringLiteral("yyyy-MM-dd");

TDateField *DayField(QWidget *parent, const char *name, const QString &hint)
{
    auto *field = new TDateField(parent, TDateField::MayBeEmpty);
    field->setObjectName(name);
    field->setToolTip(hint);
    return field;
}
} // namespace

QDate PeriodFirstDay(TListPeriod period, const QDate &today)
{
    switch (period) {
    case TListPeriod::Today: return today;
    // dayOfWeek runs from 1 for Monday to 7 for Sunday; on a Wednesday (3) this gives today minus
    // 2 days, the Monday.
    case TListPeriod::Week: return today.addDays(1 - today.dayOfWeek());
    case TListPeriod::Month: return QDate(today.year(), today.month(), 1);
    case TListPeriod::All:
    case TListPeriod::Dates: break;
    }
    // An invalid date, which the chooser shows as an empty field.
    return {};
}

QDate PeriodLastDay(TListPeriod period, const QDate &today)
{
    // Every period that has a first day ends today, not at its calendar end; on the 15th, Month
    // gives the 1st through the 15th.
    return PeriodFirstDay(period, today).isValid() ? today : QDate();
}

TPeriodChooser::TPeriodChooser(QWidget *parent)
    : QWidget(parent), FCombo(new QComboBox(this)),
      FFrom(DayField(this, "DateFrom", QStringLiteral("Дата начала отображаемого периода"))),
      FTo(DayField(this, "DateTo", QStringLiteral("Дата окончания отображаемого периода")))
{
    FCombo->setObjectName(QStringLiteral("ComboPeriod"));
    FCombo->setToolTip(QStringLiteral("Период, за который показать строки"));
    // The order must stay Today, Week, Month, All, Dates, because Period casts the current index
    // to TListPeriod.
    FCombo->addItems({QStringLiteral("Сегодня"), QStringLiteral("Неделя"), QStringLiteral("Месяц"),
                      QStringLiteral("Всё"), QStringLiteral("Даты")});
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FCombo);
    layout->addWidget(FFrom);
    layout->addWidget(new QLabel(QStringLiteral("..."), this));
    layout->addWidget(FTo);
    // Runs before the connects, so filling the fields here reaches no handler.
    SetPeriod(TListPeriod::Today);
    connect(FCombo, &QComboBox::activated, this, &TPeriodChooser::PeriodPicked);
    connect(FFrom, &QDateEdit::dateChanged, this, &TPeriodChooser::DateTyped);
    connect(FTo, &QDateEdit::dateChanged, this, &TPeriodChooser::DateTyped);
}

TListPeriod TPeriodChooser::Period() const
{
    return TListPeriod(FCombo->currentIndex());
}

void TPeriodChooser::SetPeriod(TListPeriod period, const QDate &from, const QDate &to)
{
    // While set, DateTyped ignores the dateChanged signals caused by filling the fields.
    // setCurrentIndex does not emit activated, so PeriodPicked is not called either.
    FSetting = true;
    FCombo->setCurrentIndex(int(period));
    const QDate today = QDate::currentDate();
    const bool typed = period == TListPeriod::Dates;
    const QDate first = typed ? from : PeriodFirstDay(period, today);
    const QDate last = typed ? to : PeriodLastDay(period, today);
    first.isValid() ? FFrom->SetDay(first) : FFrom->Clear();
    last.isValid() ? FTo->SetDay(last) : FTo->Clear();
    FSetting = false;
}

QDate TPeriodChooser::From() const
{
    return FFrom->Day();
}

QDate TPeriodChooser::To() const
{
    return FTo->Day();
}

QString TPeriodChooser::Saved() const
{
    // Month saves "2"; Dates saves "4 <from> <to>" in ISO form, with an empty field giving empty
    // text.
    QString saved = QString::number(FCombo->currentIndex());
    if (Period() == TListPeriod::Dates)
        saved += ' ' + From().toString(DateFormat) + ' ' + To().toString(DateFormat);
    // trimmed drops the trailing spaces that empty days leave behind, so Dates with both fields
    // empty saves just "4".
    return saved.trimmed();
}

bool TPeriodChooser::Restore(const QString &saved)
{
    const QStringList parts = saved.split(' ');
    bool number = false;
    const int index = parts.at(0).toInt(&number);
    // A non-number (an empty text splits to one empty part) or an index outside the combo returns
    // false and changes nothing.
    if (!number || index < 0 || index >= FCombo->count())
        return false;
    // A missing or unparsable day becomes invalid, that is, an empty field. SetPeriod uses the
    // days only for Dates.
    const auto day = [&parts](int at) { return at < parts.size() ? QDate::fromString(parts.at(at), DateFormat) : QDate(); };
    SetPeriod(TListPeriod(index), day(1), day(2));
    return true;
}

// Connected to activated, which only the operator's pick emits.
void TPeriodChooser::PeriodPicked(int index)
{
    // "Даты" keeps the days shown; the operator types them and asks for them.
    if (TListPeriod(index) == TListPeriod::Dates)
        return;
    SetPeriod(TListPeriod(index));
    emit Chosen();
}

void TPeriodChooser::DateTyped()
{
    // Skips the dateChanged signals that SetPeriod causes while it fills the fields.
    if (FSetting)
        return;
    FSetting = true;
    // The combo reads "Даты" without Chosen being emitted; the list is read again only when the
    // operator asks.
    FCombo->setCurrentIndex(int(TListPeriod::Dates));
    FSetting = false;
}
