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
    bottom->addStretch(1);
    bottom->addWidget(new QLabel(QStringLiteral("Всего:"), this));
    bottom->addWidget(LabelSumma);
}

void TFormReportSumma::ClearInputs()
{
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

double Rubles(qint64 kopecks)
{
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
        totals.Kopecks += day.TotalKopecks();
        totals.Payments += day.Payments;
    }
    return totals;
}

// The workbook's rows: one per payment, with the fields (and so the
// roundings and cuts) the report's rows always had.
TMemRows PaymentRows(const TPaymentList &payments)
{
    const auto field = [](const char *name, TFieldKind kind, int width = 0) {
        TFieldDef def;
        def.Name = QString::fromLatin1(name);
        def.Kind = kind;
        def.Width = width;
        return def;
    };
    TMemRows rows({field("DATE", TFieldKind::DateTime), field("ID_PAYMENT", TFieldKind::Integer),
                   field("SUMMA", TFieldKind::Integer), field("GOSNOMER", TFieldKind::Text, 20),
                   field("COMMENT", TFieldKind::Text, 20), field("ID_AUTO", TFieldKind::Integer)});
    rows.Reserve(int(payments.size()));
    for (const TPayment &payment : payments)
        rows.Append({payment.PayTime, payment.Id, payment.Summa, payment.Gosnomer, payment.Comments, payment.AutoId});
    return rows;
}

void FillPaymentBand(TA7Rep &rep, const TMemRows &rows, int row)
{
    rep.SetValue(QStringLiteral("#ID_PAYMENT#"), rows.Value(row, "ID_PAYMENT"));
    rep.SetValue(QStringLiteral("#DATE#"),
                 FormatDateTime(QStringLiteral("DD.MM.YYYY HH:NN"), rows.Value(row, "DATE").toDouble()));
    rep.SetValue(QStringLiteral("#SUMMA#"), rows.Value(row, "SUMMA"));
    rep.SetValue(QStringLiteral("#GOSNOMER#"), QStringLiteral("(%1) %2").arg(rows.Value(row, "ID_AUTO").toInt())
                                                   .arg(rows.Value(row, "GOSNOMER").toString()));
    rep.SetValue(QStringLiteral("#COMMENT#"), rows.Value(row, "COMMENT"));
}

} // namespace

TReportFrame::TReportRead TFormReportSumma::ListReader()
{
    TPaymentFilter filter;
    filter.From = EditDateStartFilter->IsEmpty() ? QDate() : EditDateStartFilter->Day();
    filter.To = EditDateStopFilter->IsEmpty() ? QDate() : EditDateStopFilter->Day();
    filter.Plate = EditGosnomerFilter->text();
    return [this, filter, read = DModule->RevenueByDayReader(filter)](TReadControl &control,
                                                                      TMemRows &rows) -> TKeepRows {
        const TDayTotals totals = FillDayRows(rows, read(control));
        return [this, filter, totals] {
            FShownFilter = filter;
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
    return [read = DModule->PaymentListReader(FShownFilter)](TA7Rep &rep, TReadControl &control) {
        const TPaymentList payments = read(control);
        PasteRangeBands(rep, control, PaymentRows(payments), &FillPaymentBand);
        // The rows show whole roubles; the total is the exact sum of the
        // payments, as the window's "Всего" says.
        rep.PasteBand(QStringLiteral("Summa"));
        rep.SetValue(QStringLiteral("#SUM#"), PaymentsTotal(payments));
    };
}

QString TFormReportSumma::TotalsText() const
{
    return QStringLiteral("Всего: %1; платежей: %2").arg(LabelSumma->text()).arg(FShownPayments);
}
