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

    AddField("DATE", TFieldKind::DateTime, QStringLiteral("Время"));
    AddField("ID_PAYMENT", TFieldKind::Integer, QStringLiteral("Номер платежа"));
    AddField("SUMMA", TFieldKind::Integer, QStringLiteral("Сумма, руб."));
    AddField("GOSNOMER", TFieldKind::Text, QStringLiteral("Госномер ТС"));
    AddField("COMMENT", TFieldKind::Text, QStringLiteral("Комментарий"));
    AddField("ID_AUTO", TFieldKind::Integer, QString(), 0, false);
    GridItems->SetKeyField("ID_PAYMENT");
    GridItems->SetColumnWidth("DATE", 137);
    GridItems->SetColumnWidth("ID_PAYMENT", 128);
    GridItems->SetColumnWidth("SUMMA", 148);
    GridItems->SetColumnWidth("GOSNOMER", 257);
    GridItems->SetColumnWidth("COMMENT", 312);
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

TReportFrame::TReportRead TFormReportSumma::ListReader()
{
    TPaymentFilter filter;
    filter.From = EditDateStartFilter->IsEmpty() ? QDate() : EditDateStartFilter->Day();
    filter.To = EditDateStopFilter->IsEmpty() ? QDate() : EditDateStopFilter->Day();
    filter.Plate = EditGosnomerFilter->text();
    return KeepingRead(DModule->PaymentListReader(filter), &FPaymentList);
}

namespace {

// Summed in kopecks, so that many amounts with kopecks add up exactly.
double PaymentsTotal(const TPaymentList &APayments)
{
    qint64 kopecks = 0;
    for (const TPayment &payment : APayments)
        kopecks += std::llround(payment.Summa * 100.0);
    return double(kopecks) / 100.0;
}

} // namespace

void TFormReportSumma::AppendRecords()
{
    for (const TPayment &payment : FPaymentList) {
        const int row = RxMemoryDataExItems->Append();
        RxMemoryDataExItems->SetValue(row, "SUMMA", payment.Summa);
        RxMemoryDataExItems->SetValue(row, "ID_PAYMENT", payment.Id);
        RxMemoryDataExItems->SetValue(row, "DATE", payment.PayTime);
        RxMemoryDataExItems->SetValue(row, "COMMENT", payment.Comments);
        RxMemoryDataExItems->SetValue(row, "ID_AUTO", payment.AutoId);
        RxMemoryDataExItems->SetValue(row, "GOSNOMER", payment.Gosnomer);
    }
    LabelSumma->setText(RublesTotalText(PaymentsTotal(FPaymentList)));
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

void TFormReportSumma::FillRangeBand(int row)
{
    const TMemTable *t = RxMemoryDataExItems;
    ExcelTemplate->SetValue(QStringLiteral("#ID_PAYMENT#"), t->Value(row, "ID_PAYMENT"));
    ExcelTemplate->SetValue(QStringLiteral("#DATE#"),
                            FormatDateTime(QStringLiteral("DD.MM.YYYY HH:NN"), t->Value(row, "DATE").toDouble()));
    ExcelTemplate->SetValue(QStringLiteral("#SUMMA#"), t->Value(row, "SUMMA"));
    ExcelTemplate->SetValue(QStringLiteral("#GOSNOMER#"), QStringLiteral("(%1) %2").arg(
                                t->Value(row, "ID_AUTO").toInt()).arg(t->Value(row, "GOSNOMER").toString()));
    ExcelTemplate->SetValue(QStringLiteral("#COMMENT#"), t->Value(row, "COMMENT"));
}

void TFormReportSumma::PasteClosingBand()
{
    // The rows show whole roubles; the total is the exact sum of the
    // payments, as the window's "Всего" says.
    ExcelTemplate->PasteBand(QStringLiteral("Summa"));
    ExcelTemplate->SetValue(QStringLiteral("#SUM#"), PaymentsTotal(FPaymentList));
}

QString TFormReportSumma::TotalsText() const
{
    return QStringLiteral("Всего: %1; платежей: %2").arg(LabelSumma->text()).arg(RxMemoryDataExItems->RecordCount());
}
