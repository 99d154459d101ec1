/*
 * Sets up the vehicle entries report on the shared report frame: two optional dates and a number
 * input in the filter panel, then the stay columns of the grid. On "Фильтр" the inputs become a
 * TEntriesFilter whose reader runs in the frame's worker, and FillStayRows turns the stays into
 * rows there. The export uses the entries template, titles the period from the date inputs and
 * fills each shown row through the shared stay band.
 */
#include "reports/UnitReportAuto.h"

#include <QLineEdit>

#include "data/UnitData.h"
#include "platform/TextLimit.h"
#include "reports/ReportTexts.h"

// Becomes null on its own once the form it points to is destroyed.
QPointer<TFormReportAuto> FormReportAuto;

TFormReportAuto::TFormReportAuto(QWidget *parent) : TReportFrame(QStringLiteral("Учет въездов ТС"), parent)
{
    EditDateStartFilter = new TDateField(nullptr, TDateField::MayBeEmpty);
    EditDateEndFilter = new TDateField(nullptr, TDateField::MayBeEmpty);
    EditStringFilter = new QLineEdit;
    EditStringFilter->setObjectName(QStringLiteral("EditStringFilter"));
    // The input is capped at the number column's length, since a longer text could not be
    // contained in any number.
    LimitFilterEdit(EditStringFilter, GosnomerLength);
    AddFilterInput(QStringLiteral("Период:"), EditDateStartFilter, QStringLiteral("Дата начала отчета"));
    AddFilterInput(QStringLiteral("..."), EditDateEndFilter, QStringLiteral("Дата окончания отчета"));
    AddFilterInput(QStringLiteral("Госномер:"), EditStringFilter, QStringLiteral("Фильтрация по госномеру ТС"));
    AddFilterButtons(QStringLiteral("Все"), QStringLiteral("Показать все"));

    AddField("ID", TFieldKind::Integer, QStringLiteral("ID места"), 0, false);
    AddField("NAME", TFieldKind::Text, QStringLiteral("Место"), 250);
    AddField("GOSNOMER", TFieldKind::Text, QStringLiteral("Госномер ТС"));
    AddField("TIME_IN", TFieldKind::DateTime, QStringLiteral("Время въезда"));
    // The shown exit column formats its moment only when painted, through ExitTimeText, so a stay
    // without exit shows "--".
    AddField("TIME_OUT_STR", TFieldKind::DateTime, QStringLiteral("Время выезда"), 0, true,
             [](const QVariant &moment) { return ExitTimeText(moment.toDouble()); });
    AddField("TIME_OUT", TFieldKind::DateTime, QStringLiteral("Время выезда"), 0, false);
    AddField("SUMMA", TFieldKind::Currency, QStringLiteral("Оплачено, руб."));
    AddField("MINUTES", TFieldKind::Text, QStringLiteral("Оплачено"));
}

void TFormReportAuto::ProposeRecentDays()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The start is 48 hours back from now, so its date is two days before today: at any time of
    // day D the period proposed is D-2 to D.
    EditDateStartFilter->SetDay(now.addSecs(-48 * 3600).date());
    EditDateEndFilter->SetDay(now.date());
}

void TFormReportAuto::SetDefaultInputs()
{
    ProposeRecentDays();
    // Only the first show clears the number; the reset button keeps what was typed and only
    // proposes the days again.
    EditStringFilter->clear();
}

void TFormReportAuto::ResetInputs()
{
    ProposeRecentDays();
}

TReportFrame::TReportRead TFormReportAuto::ListReader()
{
    TEntriesFilter filter;
    // An empty input passes an invalid QDate, leaving that side of the period unset.
    filter.EnteredFrom = EditDateStartFilter->IsEmpty() ? QDate() : EditDateStartFilter->Day();
    filter.LeftBy = EditDateEndFilter->IsEmpty() ? QDate() : EditDateEndFilter->Day();
    filter.Plate = EditStringFilter->text();
    // The filter is copied into the reader here on the GUI thread; only the reading and
    // FillStayRows run in the worker.
    return ListRead<TStayRowList>(DModule->EntriesReader(filter), [](TMemRows &rows, const TStayRowList &stays) {
        FillStayRows(rows, stays, &TStayRow::Id);
    });
}

QString TFormReportAuto::TemplateFileName() const
{
    return QStringLiteral("ШаблонУчетВъездов.xlsx");
}

QString TFormReportAuto::PeriodStartText() const
{
    // An empty start date titles the export as from the start of use, an empty end date as today.
    return TitleText(EditDateStartFilter, QStringLiteral("с начала использования"));
}

QString TFormReportAuto::PeriodEndText() const
{
    return TitleText(EditDateEndFilter, QStringLiteral("сегодня"));
}

TReportFrame::TExportBands TFormReportAuto::ExportBands() const
{
    return RangeBands(&FillStayRangeBand);
}
