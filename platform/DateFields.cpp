#include "platform/DateFields.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/MessDlgs.h"

namespace {
// The empty state is the minimum, shown as a blank text.
const QDate EmptyDay(1899, 12, 30);
const QDate EarliestDay(1900, 1, 1);
}

TDateField::TDateField(QWidget *AParent, TEmptiness AEmptiness)
    : QDateEdit(AParent), FMayBeEmpty(AEmptiness == MayBeEmpty)
{
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setCalendarPopup(true);
    setMinimumDate(FMayBeEmpty ? EmptyDay : EarliestDay);
    if (FMayBeEmpty) {
        setSpecialValueText(QStringLiteral(" "));
        Clear();
    } else {
        setDate(QDate::currentDate());
    }
    calendarWidget()->installEventFilter(this);
}

bool TDateField::IsEmpty() const
{
    return FMayBeEmpty && date() == EmptyDay;
}

void TDateField::Clear()
{
    if (FMayBeEmpty)
        setDate(EmptyDay);
}

void TDateField::SetDay(const QDate &ADay)
{
    setDate(ADay);
}

QDate TDateField::Day() const
{
    return IsEmpty() ? QDate() : date();
}

bool TDateField::IsReadable() const
{
    if (IsEmpty() || (FMayBeEmpty && text().trimmed().isEmpty()))
        return true;
    return QDate::fromString(text(), displayFormat()).isValid();
}

void TDateField::keyPressEvent(QKeyEvent *AEvent)
{
    const bool wholeText = IsEmpty() || lineEdit()->selectedText() == lineEdit()->text();
    const bool erase = AEvent->key() == Qt::Key_Delete || (AEvent->key() == Qt::Key_Backspace && wholeText);
    if (FMayBeEmpty && erase) {
        Clear();
        return;
    }
    // Typing into an empty field starts a date from its day: 12122026 reads 12.12.2026.
    const QString typed = AEvent->text();
    // After a whole day or month the next section is already chosen: a typed
    // dot there is the separator the operator expects, not a jump further.
    if (typed == QLatin1String(".") && lineEdit()->hasSelectedText())
        return;
    if (IsEmpty() && typed.size() == 1 && typed.at(0).isDigit()) {
        setDate(QDate::currentDate());
        setSelectedSection(QDateTimeEdit::DaySection);
    }
    QDateEdit::keyPressEvent(AEvent);
}

void TDateField::focusOutEvent(QFocusEvent *AEvent)
{
    // Qt would put the last date back silently; the text stays for the window to refuse.
    if (!IsReadable()) {
        QWidget::focusOutEvent(AEvent);
        return;
    }
    QDateEdit::focusOutEvent(AEvent);
}

bool TDateField::focusNextPrevChild(bool ANext)
{
    return QWidget::focusNextPrevChild(ANext);
}

bool TDateField::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == calendarWidget() && AEvent->type() == QEvent::Show && IsEmpty()) {
        const QDate today = QDate::currentDate();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    return QDateEdit::eventFilter(AWatched, AEvent);
}

TTimeField::TTimeField(QWidget *AParent) : QTimeEdit(AParent)
{
    setDisplayFormat(QStringLiteral("HH:mm"));
}

bool TTimeField::focusNextPrevChild(bool ANext)
{
    return QWidget::focusNextPrevChild(ANext);
}

bool DateFieldsReadable(QWidget *AWindow)
{
    for (TDateField *field : AWindow->findChildren<TDateField *>()) {
        if (field->isVisibleTo(AWindow) && !field->IsReadable()) {
            ShowWarning(QStringLiteral("Неверная дата: «%1».\r\nВведите дату в виде ДД.ММ.ГГГГ.").arg(field->text()));
            field->setFocus();
            return false;
        }
    }
    return true;
}
