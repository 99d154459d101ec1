#include "reports/UnitReportAuto.h"

#include <QLineEdit>

#include "data/UnitData.h"
#include "platform/TextLimit.h"
#include "reports/ReportTexts.h"

QPointer<TFormReportAuto> FormReportAuto;

TFormReportAuto::TFormReportAuto(QWidget *parent) : TReportFrame(QStringLiteral("Учет въездов ТС"), parent)
{
    EditDateStartFilter = new TDateField(nullptr, TDateField::MayBeEmpty);
    EditDateEndFilter = new TDateField(nullptr, TDateField::MayBeEmpty);
    EditStringFilter = new QLineEdit;
    EditStringFilter->setObjectName(QStringLiteral("EditStringFilter"));
    LimitFilterEdit(EditStringFilter, GosnomerLength);
    AddFilterInput(QStringLiteral("Период:"), EditDateStartFilter, QStringLiteral("Дата начала отчета"));
    AddFilterInput(QStringLiteral("..."), EditDateEndFilter, QStringLiteral("Дата окончания отчета"));
    AddFilterInput(QStringLiteral("Госномер:"), EditStringFilter, QStringLiteral("Фильтрация по госномеру ТС"));
    AddFilterButtons(QStringLiteral("Все"), QStringLiteral("Показать все"));

    AddField("ID", TFieldKind::Integer, QStringLiteral("ID места"), 0, false);
    AddField("NAME", TFieldKind::Text, QStringLiteral("Место"), 250);
    AddField("GOSNOMER", TFieldKind::Text, QStringLiteral("Госномер ТС"));
    AddField("TIME_IN", TFieldKind::DateTime, QStringLiteral("Время въезда"));
    AddField("TIME_OUT_STR", TFieldKind::Text, QStringLiteral("Время выезда"));
    AddField("TIME_OUT", TFieldKind::DateTime, QStringLiteral("Время выезда"), 0, false);
    AddField("SUMMA", TFieldKind::Currency, QStringLiteral("Оплачено, руб."));
    AddField("MINUTES", TFieldKind::Text, QStringLiteral("Оплачено"));
}

void TFormReportAuto::ProposeRecentDays()
{
    const QDateTime now = QDateTime::currentDateTime();
    EditDateStartFilter->SetDay(now.addSecs(-48 * 3600).date());
    EditDateEndFilter->SetDay(now.date());
}

void TFormReportAuto::SetDefaultInputs()
{
    ProposeRecentDays();
    EditStringFilter->clear();
}

void TFormReportAuto::ResetInputs()
{
    ProposeRecentDays();
}

namespace {

// One row per stay, in the list's order (the newest first).
void FillVisitRows(TMemRows &rows, const TVisitList &visits)
{
    rows.Reserve(int(visits.size()));
    for (const TVisit &visit : visits) {
        const int row = rows.Append({});
        rows.SetValue(row, "ID", visit.Id);
        rows.SetValue(row, "NAME", visit.PlaceName);
        rows.SetValue(row, "SUMMA", visit.Summa);
        rows.SetValue(row, "GOSNOMER", visit.Gosnomer);
        rows.SetValue(row, "TIME_IN", visit.InTime);
        rows.SetValue(row, "TIME_OUT", visit.OutTime);
        rows.SetValue(row, "MINUTES", visit.MinutesPaied < 1 ? QString() : GetMinutesStr(visit.MinutesPaied));
        rows.SetValue(row, "TIME_OUT_STR", ExitTimeText(visit.OutTime));
    }
}

} // namespace

TReportFrame::TReportRead TFormReportAuto::ListReader()
{
    TEntriesFilter filter;
    filter.EnteredFrom = EditDateStartFilter->IsEmpty() ? QDate() : EditDateStartFilter->Day();
    filter.LeftBy = EditDateEndFilter->IsEmpty() ? QDate() : EditDateEndFilter->Day();
    filter.Plate = EditStringFilter->text();
    return ListRead<TVisitList>(DModule->EntriesReader(filter), &FillVisitRows);
}

QString TFormReportAuto::TemplateFileName() const
{
    return QStringLiteral("ШаблонУчетВъездов.xlsx");
}

QString TFormReportAuto::PeriodStartText() const
{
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
