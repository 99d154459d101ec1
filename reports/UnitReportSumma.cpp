/*
 * Builds the revenue report. The grid shows one row per day with the number of payments and the
 * cash, card and storno amounts, read in the worker by the data module's revenue-by-day reader for
 * the date and plate filter. When the rows are kept, the filter, the payment count and the total
 * are stored. The export then reads the single payments for that stored filter, fills one range
 * band for each, and ends with a total summed in kopecks. Default and reset both clear every
 * input.
 */
#include "reports/UnitReportSumma.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <cmath>

#include "data/UnitData.h"
#include "reports/A7Rep.h"
#include "platform/TextLimit.h"
#include "reports/ReportTexts.h"

QPointer<TFormReportSumma> FormReportSumma;

TFormReportSumma::TFormReportSumma(QWidget *parent) : TReportFrame(QStringLiteral("Отчет о выручке"), parent)
{
    // Either date may be left empty, and an empty one reaches the reader as a null QDate.
    EditDateStartFilter = new TDateField(nullptr, TDateField::MayBeEmpty);
    EditDateStopFilter = new TDateField(nullptr, TDateField::MayBeEmpty);
    EditGosnomerFilter = new QLineEdit;
    EditGosnomerFilter->setObjectName(QStringLiteral("EditGosnomerFilter"));
    LimitFilterEdit(EditGosnomerFilter, GosnomerLength);
    AddFilterInput(QStringLiteral("Дата:"), EditDateStartFilter, QStringLiteral("Дата начала отображаемого периода"));
    AddFilterInput(QStringLiteral("..."), EditDateStopFilter, QStringLiteral("Дата окончания отображаемого периода"));
    AddFilterInput(QStringLiteral("Госномер ТС: "), EditGosnomerFilter, QStringLiteral("Фильтрация услуг по имени клиента"));
    AddFilterButtons(QStringLiteral("Все"), QStringLiteral("Показать все услуги"));

    AddField("DAY", TFieldKind::DateTime, QStringLiteral("День"));
    AddField("PAYMENTS", TFieldKind::Integer, QStringLiteral("Платежей"));
    AddField("CASH", TFieldKind::Currency, QStringLiteral("Наличными, руб."));
    AddField("CARD", TFieldKind::Currency, QStringLiteral("Картой, руб."));
    AddField("VOIDS", TFieldKind::Currency, QStringLiteral("В т. ч. сторно, руб."));
    AddField("SUMMA", TFieldKind::Currency, QStringLiteral("Всего, руб."));
    GridItems->SetKeyField("DAY");
    GridItems->SetColumnWidth("DAY", 137);
    GridItems->SetColumnWidth("PAYMENTS", 110);
    GridItems->SetColumnWidth("CASH", 160);
    GridItems->SetColumnWidth("CARD", 160);
    GridItems->SetColumnWidth("VOIDS", 180);
    GridItems->SetColumnWidth("SUMMA", 160);
    // The grid library keeps its grouping prompt for the whole program, and
    // it is the text this window asks for.
    GridItems->SetGroupingBoxVisible(true);

    QHBoxLayout *bottom = AddBottomPanel();
    LabelSumma = new QLabel(QStringLiteral("0 руб."), this);
    LabelSumma->setObjectName(QStringLiteral("LabelSumma"));
    // The stretch pushes the "Всего:" caption and the total to the right edge.
    bottom->addStretch(1);
    bottom->addWidget(new QLabel(QStringLiteral("Всего:"), this));
    bottom->addWidget(LabelSumma);
}

void TFormReportSumma::ClearInputs()
{
    // With the dates cleared, the title shows "с начала использования" and "по текущее время" as
    // the period's ends.
    EditDateStartFilter->Clear();
    EditDateStopFilter->Clear();
    EditGosnomerFilter->clear();
}

void TFormReportSumma::SetDefaultInputs()
{
    ClearInputs();
}

void TFormReportSumma::ResetInputs()
{
    ClearInputs();
}

namespace {

// The characters a text of the report's rows keeps.
constexpr int TextWidth = 20;

double Rubles(qint64 kopecks)
{
    // E.g. 12345 kopecks give 123.45.
    return double(kopecks) / 100.0;
}

// Summed in kopecks, so that many amounts with kopecks add up exactly.
double PaymentsTotal(const TPaymentList &APayments)
{
    qint64 kopecks = 0;
    for (const TPayment &payment : APayments)
        kopecks += std::llround(payment.Summa * 100.0);
    return Rubles(kopecks);
}

// The days as the grid shows them, with the period's kopecks and payments.
struct TDayTotals {
    qint64 Kopecks = 0;
    int Payments = 0;
};

TDayTotals FillDayRows(TMemRows &rows, const TRevenueDayList &days)
{
    TDayTotals totals;
    for (const TRevenueDay &day : days) {
        const int row = rows.Append({});
        rows.SetValue(row, "DAY", DateFromQt(day.Day));
        rows.SetValue(row, "PAYMENTS", day.Payments);
        rows.SetValue(row, "CASH", Rubles(day.CashKopecks));
        rows.SetValue(row, "CARD", Rubles(day.CardKopecks));
        rows.SetValue(row, "VOIDS", Rubles(day.VoidKopecks));
        rows.SetValue(row, "SUMMA", Rubles(day.TotalKopecks()));
        // The running totals stay in kopecks and are turned into roubles once, for the label.
        totals.Kopecks += day.TotalKopecks();
        totals.Payments += day.Payments;
    }
    return totals;
}

// A payment's "Range" band, as the report's rows of payments always filled
// it: the amount in whole roubles rounded half to even, the number and the
// comment cut to twenty characters.
void FillPaymentBand(TA7Rep &rep, const TPayment &payment)
{
    rep.SetValue(QStringLiteral("#ID_PAYMENT#"), payment.Id);
    rep.SetValue(QStringLiteral("#DATE#"), FormatDateTime(QStringLiteral("DD.MM.YYYY HH:NN"), payment.PayTime));
    // rint follows the current rounding mode, half to even by default, so 10.5 prints as 10 and
    // 11.5 as 12.
    rep.SetValue(QStringLiteral("#SUMMA#"), int(std::rint(payment.Summa)));
    rep.SetValue(QStringLiteral("#GOSNOMER#"),
                 QStringLiteral("(%1) %2").arg(payment.AutoId).arg(payment.Gosnomer.left(TextWidth)));
    rep.SetValue(QStringLiteral("#COMMENT#"), payment.Comments.left(TextWidth));
}

} // namespace

TReportFrame::TReportRead TFormReportSumma::ListReader()
{
    TPaymentFilter filter;
    // The filter is taken from the inputs now, before the worker runs, and is also captured for
    // the kept closure.
    filter.From = EditDateStartFilter->IsEmpty() ? QDate() : EditDateStartFilter->Day();
    filter.To = EditDateStopFilter->IsEmpty() ? QDate() : EditDateStopFilter->Day();
    filter.Plate = EditGosnomerFilter->text();
    return [this, filter, read = DModule->RevenueByDayReader(filter)](TReadControl &control,
                                                                      TMemRows &rows) -> TKeepRows {
        const TDayTotals totals = FillDayRows(rows, read(control));
        return [this, filter, totals] {
            // The filter is stored only when the rows are kept, which ties the export to what the
            // grid shows rather than to inputs edited since.
            FShownFilter = filter;
            // TotalsText reports this count beside the label's total.
            FShownPayments = totals.Payments;
            LabelSumma->setText(RublesTotalText(Rubles(totals.Kopecks)));
        };
    };
}

QString TFormReportSumma::TemplateFileName() const
{
    return QStringLiteral("ШаблонОтчет_о_выручке.xlsx");
}

QString TFormReportSumma::PeriodStartText() const
{
    return TitleText(EditDateStartFilter, QStringLiteral("с начала использования"));
}

QString TFormReportSumma::PeriodEndText() const
{
    return TitleText(EditDateStopFilter, QStringLiteral("по текущее время"));
}

TReportFrame::TExportBands TFormReportSumma::ExportBands() const
{
    // The export lists single payments rather than the grid's days, read again for FShownFilter
    // when the export runs.
    return [read = DModule->PaymentListReader(FShownFilter)](TA7Rep &rep, TReadControl &control) {
        const TPaymentList payments = read(control);
        PasteRangeBands(rep, control, int(payments.size()),
                        [&payments](TA7Rep &band, int row) { FillPaymentBand(band, payments.at(row)); });
        // The rows show whole roubles; the total is the exact sum of the
        // payments, as the window's "Всего" says.
        rep.PasteBand(QStringLiteral("Summa"));
        // The total goes through PaymentsTotal, so the rounded whole-rouble rows above it need not
        // add up to it.
        rep.SetValue(QStringLiteral("#SUM#"), PaymentsTotal(payments));
    };
}

QString TFormReportSumma::TotalsText() const
{
    // E.g. the label's total followed by "; платежей: 12" when the last kept read counted twelve
    // payments.
    return QStringLiteral("Всего: %1; платежей: %2").arg(LabelSumma->text()).arg(FShownPayments);
}
