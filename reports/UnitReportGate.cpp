/*
 * Builds the passages report: for a period it reads camera events, barrier openings and stays,
 * merges them into one time-ordered list of rows and counts manual openings and unpaid exits. The
 * worker's read fills the rows and hands back a closure that puts the counts in the label under
 * the grid once the rows are shown; the printed report ends with that label after the record
 * count. The export pastes one band per shown row, copying each field into the template variable
 * of the same name.
 */
#include "reports/UnitReportGate.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "data/UnitData.h"
#include "reports/A7Rep.h"
#include "reports/ReportTexts.h"

QPointer<TFormReportGate> FormReportGate;

const QString TFormReportGate::UnpaidExitFlag = QStringLiteral("Выезд без оплаты");
const QString TFormReportGate::ManualOpeningFlag = QStringLiteral("Открыт вручную");

namespace {

// NoMatch falls through to the same text as any value outside the listed cases.
QString OutcomeText(TGateEventOutcome AOutcome)
{
    switch (AOutcome) {
    case TGateEventOutcome::Notice:
        return QStringLiteral("показано оператору");
    case TGateEventOutcome::Suggestion:
        return QStringLiteral("предложено: номер прочитан с ошибкой?");
    case TGateEventOutcome::Opened:
        return QStringLiteral("шлагбаум открыт");
    case TGateEventOutcome::NoMatch:
        break;
    }
    return QStringLiteral("не найдено");
}

// An exit a camera saw is paid when it closed a stay: the check-out takes
// what is owed before it closes one.
bool IsUnpaidExit(const TGateEvent &AEvent)
{
    // Only exits are flagged: one with no linked stay (ActionId 0), or whose linked stay has no
    // exit moment (StayOutTime 0).
    return AEvent.Exit && (AEvent.ActionId == 0 || AEvent.StayOutTime == 0);
}

QString CameraSource(const TGateEvent &AEvent)
{
    // The gates follow the camera in parentheses when there are any, so camera "K1" with gates "2"
    // gives "K1 (2)".
    return AEvent.Gates.isEmpty() ? AEvent.Camera
                                  : QStringLiteral("%1 (%2)").arg(AEvent.Camera, AEvent.Gates);
}

int AppendRow(TMemRows &rows, TDateTime ATime, const QString &AKind)
{
    // Each row starts with its moment and kind; the callers set the rest, leaving the fields they
    // do not set empty.
    const int row = rows.Append({});
    rows.SetValue(row, "TIME", ATime);
    rows.SetValue(row, "KIND", AKind);
    return row;
}

void AppendEvent(TMemRows &rows, const TGateEvent &AEvent)
{
    const int row = AppendRow(rows, AEvent.ReceivedTime,
                              AEvent.Exit ? QStringLiteral("Камера: выезд") : QStringLiteral("Камера: въезд"));
    rows.SetValue(row, "SOURCE", CameraSource(AEvent));
    rows.SetValue(row, "PLATE", AEvent.Plate);
    rows.SetValue(row, "GOSNOMER", AEvent.Gosnomer);
    rows.SetValue(row, "OUTCOME", OutcomeText(AEvent.Outcome));
    // A zero ActionId means no linked stay, so the cell stays empty instead of showing 0.
    if (AEvent.ActionId != 0)
        rows.SetValue(row, "STAY", AEvent.ActionId);
    if (IsUnpaidExit(AEvent))
        rows.SetValue(row, "FLAG", TFormReportGate::UnpaidExitFlag);
}

void AppendOpening(TMemRows &rows, const TGateOpening &AOpening)
{
    const int row = AppendRow(rows, AOpening.OpenedTime,
                              AOpening.Automatic ? QStringLiteral("Шлагбаум: автоматически")
                                                 : QStringLiteral("Шлагбаум: вручную"));
    rows.SetValue(row, "SOURCE", AOpening.Gate);
    rows.SetValue(row, "PLATE", AOpening.Plate);
    rows.SetValue(row, "OUTCOME", AOpening.Failure.isEmpty() ? QStringLiteral("открыт")
                                                             : QStringLiteral("не открыт: ") + AOpening.Failure);
    if (AOpening.ActionId != 0)
        rows.SetValue(row, "STAY", AOpening.ActionId);
    // An automatic opening without a user name is credited to the program; a manual one shows its
    // name even when that is empty.
    rows.SetValue(row, "USER", AOpening.Automatic && AOpening.UserName.isEmpty() ? QStringLiteral("программа")
                                                                                : AOpening.UserName);
    rows.SetValue(row, "REASON", AOpening.Reason);
    if (!AOpening.Automatic)
        rows.SetValue(row, "FLAG", TFormReportGate::ManualOpeningFlag);
}

// A stay shows at its entry and again at its exit, where either falls within the period.
void AppendStayMoment(TMemRows &rows, const TVisit &AStay, bool AExit, const TGatePassageFilter &APeriod)
{
    const TDateTime moment = AExit ? AStay.OutTime : AStay.InTime;
    const QDate day = DateTimeToQt(moment).date();
    // Only the moment's date is compared, and an invalid bound leaves its side open: with the
    // period D..D, a stay entered on D-1 and left on D gives only its exit row.
    if ((APeriod.From.isValid() && day < APeriod.From) || (APeriod.To.isValid() && day > APeriod.To))
        return;
    const int row = AppendRow(rows, moment,
                              AExit ? QStringLiteral("Пребывание: выезд") : QStringLiteral("Пребывание: въезд"));
    rows.SetValue(row, "SOURCE", AStay.PlaceName);
    rows.SetValue(row, "GOSNOMER", AStay.Gosnomer);
    rows.SetValue(row, "STAY", AStay.Id);
    if (AExit)
        rows.SetValue(row, "OUTCOME", QStringLiteral("оплачено ") + RublesTotalText(AStay.Summa));
}

// Rows in time order, which the export and the preview follow; of one moment
// the camera's event comes first, then its opening, then the stay. Returns
// the line below the grid.
QString FillPassageRows(TMemRows &rows, const TGatePassages &APassages, const TGatePassageFilter &APeriod)
{
    // Order ranks the sources at one moment: 0 camera event, 1 opening, 2 stay entry, 3 stay exit;
    // Index points back into its list. The three together never tie, so the order is the same on
    // every read even though std::sort is not stable.
    struct TPassageAt {
        TDateTime Time;
        int Order;
        int Index;
        bool operator<(const TPassageAt &AOther) const
        {
            return std::tie(Time, Order, Index) < std::tie(AOther.Time, AOther.Order, AOther.Index);
        }
    };
    std::vector<TPassageAt> order;
    // The counts come from the lists as read, so stay moments dropped later by the period never
    // change them.
    int unpaid = 0, manual = 0;
    for (int i = 0; i < APassages.Events.size(); ++i) {
        order.push_back({APassages.Events[i].ReceivedTime, 0, i});
        unpaid += IsUnpaidExit(APassages.Events[i]) ? 1 : 0;
    }
    for (int i = 0; i < APassages.Openings.size(); ++i) {
        order.push_back({APassages.Openings[i].OpenedTime, 1, i});
        manual += APassages.Openings[i].Automatic ? 0 : 1;
    }
    for (int i = 0; i < APassages.Stays.size(); ++i) {
        const TVisit &stay = APassages.Stays[i];
        order.push_back({stay.InTime, 2, i});
        // A stay with no exit yet (OutTime 0) gets only its entry row.
        if (stay.OutTime != 0)
            order.push_back({stay.OutTime, 3, i});
    }
    // An event and an opening at the same moment T sort as (T,0,i) before (T,1,j), so the camera's
    // row comes before the barrier's.
    std::sort(order.begin(), order.end());
    for (const TPassageAt &at : order) {
        if (at.Order == 0)
            AppendEvent(rows, APassages.Events[at.Index]);
        else if (at.Order == 1)
            AppendOpening(rows, APassages.Openings[at.Index]);
        else
            AppendStayMoment(rows, APassages.Stays[at.Index], at.Order == 3, APeriod);
    }
    // With 10 events, 2 of them unpaid exits, and 3 openings, 1 of them manual, this gives
    // "Событий камер: 10; открытий шлагбаума: 3, из них вручную: 1; выездов без оплаченного
    // пребывания: 2".
    return QStringLiteral("Событий камер: %1; открытий шлагбаума: %2, из них вручную: %3; "
                          "выездов без оплаченного пребывания: %4")
        .arg(APassages.Events.size())
        .arg(APassages.Openings.size())
        .arg(manual)
        .arg(unpaid);
}

} // namespace

TFormReportGate::TFormReportGate(QWidget *parent) : TReportFrame(QStringLiteral("Проезды"), parent)
{
    EditDateStartFilter = new TDateField(nullptr, TDateField::MayBeEmpty);
    EditDateStopFilter = new TDateField(nullptr, TDateField::MayBeEmpty);
    AddFilterInput(QStringLiteral("Период:"), EditDateStartFilter, QStringLiteral("Дата начала отчета"));
    AddFilterInput(QStringLiteral("..."), EditDateStopFilter, QStringLiteral("Дата окончания отчета"));
    AddFilterButtons(QStringLiteral("Сегодня"), QStringLiteral("Показать проезды за сегодня"));

    // These names are also the keys the append functions set and, between hashes, the template
    // variables ExportBands fills.
    AddField("TIME", TFieldKind::DateTime, QStringLiteral("Время"));
    AddField("KIND", TFieldKind::Text, QStringLiteral("Событие"), 40);
    AddField("SOURCE", TFieldKind::Text, QStringLiteral("Источник"), 100);
    AddField("PLATE", TFieldKind::Text, QStringLiteral("Прочитано"), 50);
    AddField("GOSNOMER", TFieldKind::Text, QStringLiteral("Госномер"), 50);
    AddField("OUTCOME", TFieldKind::Text, QStringLiteral("Итог"), 250);
    AddField("STAY", TFieldKind::Integer, QStringLiteral("№ пребыв."));
    AddField("USER", TFieldKind::Text, QStringLiteral("Кто"), 100);
    AddField("REASON", TFieldKind::Text, QStringLiteral("Причина"), 250);
    AddField("FLAG", TFieldKind::Text, QStringLiteral("Отметка"), 50);
    // Within a 1366 px screen, wide enough for the flags; the preview shares the
    // page in these proportions.
    const std::pair<const char *, int> widths[] = {{"TIME", 135}, {"KIND", 165},    {"SOURCE", 105}, {"PLATE", 90},
                                                   {"GOSNOMER", 90}, {"OUTCOME", 135}, {"STAY", 90},    {"USER", 95},
                                                   {"REASON", 105}, {"FLAG", 110}};    for (const auto &[field, width] : widths)
        GridItems->SetColumnWidth(field, width);

    // The totals label sits alone in the bottom panel and takes its whole width.
    QHBoxLayout *bottom = AddBottomPanel();
    LabelTotals = new QLabel(this);
    LabelTotals->setObjectName(QStringLiteral("LabelTotals"));
    bottom->addWidget(LabelTotals, 1);
}

// Both bounds are set to today, so the first show and the reset each propose a single day.
void TFormReportGate::ProposeToday()
{
    EditDateStartFilter->SetDay(QDate::currentDate());
    EditDateStopFilter->SetDay(QDate::currentDate());
}

void TFormReportGate::SetDefaultInputs()
{
    ProposeToday();
}

void TFormReportGate::ResetInputs()
{
    ProposeToday();
}

TReportFrame::TReportRead TFormReportGate::ListReader()
{
    TGatePassageFilter period;
    period.From = EditDateStartFilter->IsEmpty() ? QDate() : EditDateStartFilter->Day();
    period.To = EditDateStopFilter->IsEmpty() ? QDate() : EditDateStopFilter->Day();
    // The period is captured by value, so the worker filters stay moments against the dates as
    // they were when the reader was made, not as later edited.
    return [this, period, read = DModule->GatePassagesReader(period)](TReadControl &control,
                                                                      TMemRows &rows) -> TKeepRows {
        const QString totals = FillPassageRows(rows, read(control), period);
        // Only the text is computed in the worker; the label, a widget, is set by the closure the
        // frame runs on the GUI thread once the rows are in the table.
        return [this, totals] { LabelTotals->setText(totals); };
    };
}

QString TFormReportGate::TemplateFileName() const
{
    return QStringLiteral("ШаблонПроезды.xlsx");
}

QString TFormReportGate::PeriodStartText() const
{
    return TitleText(EditDateStartFilter, QStringLiteral("с начала использования"));
}

QString TFormReportGate::PeriodEndText() const
{
    // An empty end date titles the export as up to the current time.
    return TitleText(EditDateStopFilter, QStringLiteral("по текущее время"));
}

TReportFrame::TExportBands TFormReportGate::ExportBands() const
{
    return RangeBands([](TA7Rep &rep, const TMemRows &rows, int row) {
        // TIME goes in as a full date-time text; each other field is passed as stored, for example
        // KIND into #KIND#.
        rep.SetValue(QStringLiteral("#TIME#"), FullDateTimeText(rows.Value(row, "TIME").toDouble()));
        for (const char *field : {"KIND", "SOURCE", "PLATE", "GOSNOMER", "OUTCOME", "STAY", "USER", "REASON", "FLAG"})
            rep.SetValue(QStringLiteral("#%1#").arg(QLatin1String(field)), rows.Value(row, field));
    });
}

QString TFormReportGate::TotalsText() const
{
    // The label still holds the counts of the last read shown, so the printed line pairs them with
    // that read's record count.
    return QStringLiteral("Всего записей: %1. %2").arg(RxMemoryDataExItems->RecordCount()).arg(LabelTotals->text());
}
