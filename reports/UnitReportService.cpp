/*
 * Builds the report of vehicles present at a chosen moment. The constructor lays out a date input,
 * a time input, two hour-step buttons and the grid's columns. SetDefaultInputs and ResetInputs
 * both set the inputs to the current moment. ListReader joins the inputs into a QDateTime through
 * Moment, passes it to the data module's present-rows reader and fills the grid from the stays it
 * returns. The title's end text is the time input's own text, and the export fills its range bands
 * through FillStayRangeBand.
 */
#include "reports/UnitReportService.h"

#include <QToolButton>

#include <stdexcept>

#include "data/UnitData.h"
#include "reports/ReportTexts.h"

QPointer<TFormReportService> FormReportService;

TFormReportService::TFormReportService(QWidget *parent)
    : TReportFrame(QStringLiteral("Отчет о наличие ТС на парковке"), parent)
{
    // The date may be cleared, but Moment then raises an error instead of reading any stays.
    EditDateStartFilter = new TDateField(nullptr, TDateField::MayBeEmpty);
    EditStartTime = new TTimeField;
    // With wrapping on, the time input runs from 23:59 back round to 00:00.
    EditStartTime->setWrapping(true);
    AddFilterInput(QStringLiteral("Дата:"), EditDateStartFilter, QStringLiteral("Дата отчета"));
    AddFilterInput(QStringLiteral("Время:"), EditStartTime, QStringLiteral("Время отчета"));
    // Each click moves the time by the given minutes, and auto-repeat keeps stepping while the
    // button is held down.
    AddFastStepButton(QStringLiteral("«"), QStringLiteral("На час раньше"), -60);
    AddFastStepButton(QStringLiteral("»"), QStringLiteral("На час позже"), 60);
    AddFilterButtons(QStringLiteral("Сейчас"), QStringLiteral("Показать текущее состояние"));

    AddField("ID", TFieldKind::Integer, QStringLiteral("ID места"), 0, false);
    AddField("NAME", TFieldKind::Text, QStringLiteral("Место"), 250);
    AddField("GOSNOMER", TFieldKind::Text, QStringLiteral("Госномер ТС"));
    AddField("TIME_IN", TFieldKind::DateTime, QStringLiteral("Время въезда"));
    AddField("TIME_OUT_STR", TFieldKind::Text, QStringLiteral("Время выезда"));
    AddField("SUMMA", TFieldKind::Currency, QStringLiteral("Оплачено, руб."));
    AddField("MINUTES", TFieldKind::Text, QStringLiteral("Оплачено"));
}

void TFormReportService::AddFastStepButton(const QString &caption, const QString &hint, int minutes)
{
    auto *button = new QToolButton;
    button->setText(caption);
    button->setToolTip(hint);
    button->setAutoRepeat(true);
    connect(button, &QToolButton::clicked, this,
            [this, minutes] { EditStartTime->setTime(EditStartTime->time().addSecs(minutes * 60)); });
    AddFilterWidget(button);
}

void TFormReportService::ShowPresentMoment()
{
    const QDateTime now = QDateTime::currentDateTime();
    EditDateStartFilter->SetDay(now.date());
    EditStartTime->setTime(now.time());
}

void TFormReportService::SetDefaultInputs()
{
    ShowPresentMoment();
}

void TFormReportService::ResetInputs()
{
    ShowPresentMoment();
}

QDateTime TFormReportService::Moment() const
{
    // The database would read a bare time as some day of the year 2000 and
    // list the wrong vehicles; a moment needs its date.
    if (EditDateStartFilter->IsEmpty())
        throw std::runtime_error("Не задана дата отчета");
    // The time input always shows a time, to the minute.
    const QTime time = EditStartTime->time();
    // Seconds are dropped, so 14:05:47 becomes 14:05.
    return QDateTime(EditDateStartFilter->Day(), QTime(time.hour(), time.minute()));
}

TReportFrame::TReportRead TFormReportService::ListReader()
{
    return ListRead<TStayRowList>(DModule->PresentRowsReader(Moment()), [](TMemRows &rows, const TStayRowList &stays) {
        FillStayRows(rows, stays, &TStayRow::PlaceId);
    });
}

QString TFormReportService::TemplateFileName() const
{
    return QStringLiteral("ШаблонОтчет_о_наличиеТС_на_парковке.xlsx");
}

QString TFormReportService::PeriodStartText() const
{
    return TitleText(EditDateStartFilter, QStringLiteral("с начала использования"));
}

QString TFormReportService::PeriodEndText() const
{
    // The title's end is the time text alone; the date comes through PeriodStartText.
    return EditStartTime->text();
}

TReportFrame::TExportBands TFormReportService::ExportBands() const
{
    return RangeBands(&FillStayRangeBand);
}
