/*
 * Builds the date, time and reason widgets for one check-in or check-out moment and decides which
 * moment is stored. Start fills in the present moment and remembers it as the shown value. A
 * correction is a typed whole-minute moment that differs from the shown value while the fields are
 * editable. Effective, Stored and Acceptable all depend on IsCorrected, so Start must run each
 * time before the dialog is used.
 */
#include "operations/StayMomentFields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "operations/OpsTexts.h"
#include "platform/DateFields.h"
#include "platform/MessDlgs.h"

namespace {
// The reason is kept in the action log's column of 1000 characters.
constexpr int ReasonLength = 1000;

// Drops seconds and milliseconds, so a shown 12:34:56 and the same minute typed back as 12:34
// compare equal.
TDateTime WholeMinute(const QDateTime &AMoment)
{
    return DateTimeFromQt(QDateTime(AMoment.date(), QTime(AMoment.time().hour(), AMoment.time().minute())));
}
} // namespace

TStayMomentFields::TStayMomentFields(QWidget *AParent, const QString &AWhat, const char *ADateName,
                                     const char *ATimeName)
    : QObject(AParent)
{
    DateField = new TDateField(AParent);
    DateField->setObjectName(ADateName);
    DateField->setToolTip("Дата " + AWhat + " ТС");
    TimeField = new TTimeField(AParent);
    TimeField->setObjectName(ATimeName);
    TimeField->setToolTip("Время " + AWhat + " ТС");
    Row = new QHBoxLayout;
    Row->addWidget(DateField);
    Row->addWidget(TimeField);
    Row->addStretch();
    LabelReason = new QLabel("Причина исправления:", AParent);
    EditReason = new QLineEdit(AParent);
    EditReason->setObjectName("EditTimeReason");
    EditReason->setToolTip("Почему время " + AWhat + " исправлено (записывается в журнал действий)");
    EditReason->setMaxLength(ReasonLength);
    LabelReason->setBuddy(EditReason);
    connect(DateField, &QDateEdit::dateChanged, this, &TStayMomentFields::Changed);
    connect(TimeField, &QTimeEdit::timeChanged, this, &TStayMomentFields::Changed);
}

void TStayMomentFields::Start()
{
    const bool administrator = CurrentUser.Role == 1;
    // Signals are blocked so that filling in the present moment does not emit Changed as if an
    // administrator had corrected it.
    const QSignalBlocker dateQuiet(DateField);
    const QSignalBlocker timeQuiet(TimeField);
    const QDateTime now = QDateTime::currentDateTime();
    DateField->setDate(now.date());
    TimeField->setTime(now.time());
    // FShown is taken through Typed, so it is cut to the minute exactly as the later comparisons
    // are.
    FShown = Typed();
    DateField->setReadOnly(!administrator);
    TimeField->setReadOnly(!administrator);
    EditReason->clear();
    LabelReason->setVisible(administrator);
    EditReason->setVisible(administrator);
}

TDateTime TStayMomentFields::Typed() const
{
    return WholeMinute(QDateTime(DateField->date(), TimeField->time()));
}

bool TStayMomentFields::IsCorrected() const
{
    // Read-only fields, as a cashier has them, never count as a correction, whatever the fields
    // hold.
    return !DateField->isReadOnly() && Typed() != FShown;
}

TDateTime TStayMomentFields::Effective() const
{
    // Without a correction this is the current moment at each call, not the one filled in at
    // Start.
    return IsCorrected() ? Typed() : Now();
}

TStayMoment TStayMomentFields::Stored() const
{
    TStayMoment moment;
    if (IsCorrected()) {
        moment.Moment = Typed();
        moment.Reason = EditReason->text().trimmed();
    }
    return moment;
}

bool TStayMomentFields::Acceptable(TDateTime ANotBefore, TStayRefusal AEarly)
{
    if (!IsCorrected())
        return true;
    const TDateTime typed = Typed();
    QWidget *field = TimeField;
    QString refusal;
    // The checks run in order: ahead of now, then earlier than ANotBefore, then a missing reason.
    // Only the last moves the focus to the reason field; the others leave it on the time field.
    if (IsMomentAhead(typed))
        refusal = StayRefusalText(TStayRefusal::MomentAhead);
    else if (typed < ANotBefore)
        refusal = StayRefusalText(AEarly) + "\r\n(" + DateTimeText(ANotBefore) + ")";
    else if (EditReason->text().trimmed().isEmpty()) {
        refusal = "Укажите причину исправления времени!";
        field = EditReason;
    }
    if (refusal.isEmpty())
        return true;
    ShowWarning(refusal);
    field->setFocus();
    return false;
}
