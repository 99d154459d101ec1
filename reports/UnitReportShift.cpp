#include "reports/UnitReportShift.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>

#include "data/UnitData.h"
#include "platform/ErrorBox.h"
#include "reports/A7Rep.h"
#include "reports/ReportTexts.h"

QPointer<TFormReportShift> FormReportShift;

namespace {

constexpr int RecentDays = 7;

QString AmountText(double amount)
{
    return QLocale().toString(amount, 'f', 2);
}

QString ClosedText(const TShift &shift)
{
    return shift.ClosedTime == 0 ? QStringLiteral("не закрыта") : DateTimeText(shift.ClosedTime);
}

QString ShiftTitle(const TShift &shift)
{
    return QStringLiteral("Смена № %1, %2, %3 – %4")
        .arg(shift.Id)
        .arg(shift.UserName, DateTimeText(shift.OpenedTime), ClosedText(shift));
}

bool IsAdministrator()
{
    return CurrentUser.Role == 1;
}

} // namespace

TFormReportShift::TFormReportShift(QWidget *parent) : TReportFrame(QStringLiteral("Отчет по смене"), parent)
{
    EditDateStartFilter = new TDateField(nullptr, TDateField::MayBeEmpty);
    EditDateStopFilter = new TDateField(nullptr, TDateField::MayBeEmpty);
    ComboUser = new QComboBox;
    ComboUser->setObjectName(QStringLiteral("ComboUser"));
    AddFilterInput(QStringLiteral("Смены с:"), EditDateStartFilter, QStringLiteral("Дата начала отображаемого периода"));
    AddFilterInput(QStringLiteral("по"), EditDateStopFilter, QStringLiteral("Дата окончания отображаемого периода"));
    AddFilterInput(QStringLiteral("Оператор:"), ComboUser, QStringLiteral("Смены этого оператора"));
    AddFilterButtons(QStringLiteral("Все"), QStringLiteral("Показать смены за последнюю неделю"));

    AddField("SHIFT", TFieldKind::Text, QStringLiteral("Смена"), 250);
    AddField("DATE", TFieldKind::DateTime, QStringLiteral("Время"));
    AddField("ID_PAYMENT", TFieldKind::Integer, QStringLiteral("Номер платежа"));
    AddField("TARIF", TFieldKind::Text, QStringLiteral("Тариф"), 100);
    AddField("GOSNOMER", TFieldKind::Text, QStringLiteral("Госномер ТС"));
    AddField("SUMMA", TFieldKind::Currency, QStringLiteral("Сумма, руб."));
    AddField("SHIFT_INDEX", TFieldKind::Integer, QString(), 0, false);
    GridItems->SetKeyField("ID_PAYMENT");
    GridItems->SetGroupingBoxVisible(true);
    GridItems->GroupBy("SHIFT");

    QHBoxLayout *bottom = AddBottomPanel();
    LabelSumma = new QLabel(this);
    LabelSumma->setObjectName(QStringLiteral("LabelSumma"));
    ButtonPrintDirect = new QPushButton(QStringLiteral("Печать"), this);
    ButtonPrintDirect->setObjectName(QStringLiteral("ButtonPrintDirect"));
    ButtonPrintDirect->setToolTip(QStringLiteral("Напечатать отчет на принтере или сохранить в PDF"));
    connect(ButtonPrintDirect, &QPushButton::clicked, this, [this] { GuardedCall([this] { PrintDirect(); }); });
    bottom->addWidget(LabelSumma, 1);
    bottom->addWidget(ButtonPrintDirect);
}

void TFormReportShift::FillUsers()
{
    ComboUser->clear();
    if (!IsAdministrator()) {
        ComboUser->addItem(CurrentUser.LastName + " " + CurrentUser.FirstName, CurrentUser.Id);
        ComboUser->setEnabled(false);
        return;
    }
    ComboUser->addItem(QStringLiteral("Все операторы"), 0);
    for (const TUser &user : DModule->GetUserList(false, QString()))
        ComboUser->addItem((user.LastName + " " + user.FirstName + " (" + user.Login + ")").trimmed(), user.Id);
    ComboUser->setEnabled(true);
}

void TFormReportShift::ProposeRecentDays()
{
    const QDate today = QDate::currentDate();
    EditDateStartFilter->SetDay(today.addDays(-RecentDays));
    EditDateStopFilter->SetDay(today);
}

void TFormReportShift::SetDefaultInputs()
{
    FillUsers();
    ProposeRecentDays();
}

void TFormReportShift::ResetInputs()
{
    ProposeRecentDays();
    ComboUser->setCurrentIndex(0);
}

QString TFormReportShift::FilterSQL() const
{
    QString filter;
    if (!EditDateStartFilter->IsEmpty())
        filter += FromDayCondition(QStringLiteral("SHIFTS.OPENED_TIME"), EditDateStartFilter->Day());
    if (!EditDateStopFilter->IsEmpty())
        filter += ToDayCondition(QStringLiteral("SHIFTS.OPENED_TIME"), EditDateStopFilter->Day());
    // A manager's report holds his own shifts whatever the inputs say.
    const int userId = IsAdministrator() ? ComboUser->currentData().toInt() : CurrentUser.Id;
    if (userId > 0)
        filter += QStringLiteral("AND(SHIFTS.USER_ID = %1)").arg(userId);
    return filter;
}

// The rows always follow the inputs, also at the first show and after "Все",
// so that a manager's rows are his own from the start. The shifts of a
// period are few: they are read here and handed over as the read's rows.
TReportFrame::TReportRead TFormReportShift::ListReader()
{
    const TShiftList shifts = DModule->GetShiftList(FilterSQL());
    return [this, shifts](TReadControl &) -> TKeepRows { return [this, shifts] { FShiftList = shifts; }; };
}

void TFormReportShift::AppendRecords()
{
    double taken = 0, counted = 0, difference = 0;
    int payments = 0;
    for (int index = 0; index < FShiftList.size(); ++index) {
        const TShift &shift = FShiftList[index];
        const auto appendRow = [&] {
            const int row = RxMemoryDataExItems->Append();
            RxMemoryDataExItems->SetValue(row, "SHIFT", ShiftTitle(shift));
            RxMemoryDataExItems->SetValue(row, "SHIFT_INDEX", index);
            return row;
        };
        // A shift without payments still shows, as one empty row.
        if (shift.Payments.isEmpty())
            appendRow();
        for (const TPayment &payment : shift.Payments) {
            const int row = appendRow();
            RxMemoryDataExItems->SetValue(row, "DATE", payment.PayTime);
            RxMemoryDataExItems->SetValue(row, "ID_PAYMENT", payment.Id);
            RxMemoryDataExItems->SetValue(row, "TARIF", payment.Tarif.Id > 0 ? payment.Tarif.Name
                                                                             : QStringLiteral("Без тарифа"));
            RxMemoryDataExItems->SetValue(row, "GOSNOMER", payment.Gosnomer);
            RxMemoryDataExItems->SetValue(row, "SUMMA", payment.Summa);
            taken += payment.Summa;
            ++payments;
        }
        counted += shift.Counted;
        difference += shift.Difference;
    }
    GridItems->ExpandAll();
    LabelSumma->setText(QStringLiteral("Смен: %1, платежей: %2 на сумму %3; в кассе при закрытии: %4; "
                                       "расхождение: %5")
                            .arg(FShiftList.size())
                            .arg(payments)
                            .arg(RublesTotalText(taken), RublesTotalText(counted), RublesTotalText(difference)));
}

QString TFormReportShift::TemplateFileName() const
{
    return QStringLiteral("ШаблонОтчет_по_смене.xlsx");
}

QString TFormReportShift::PeriodStartText() const
{
    return TitleText(EditDateStartFilter, QStringLiteral("с начала использования"));
}

QString TFormReportShift::PeriodEndText() const
{
    return TitleText(EditDateStopFilter, QStringLiteral("по текущее время"));
}

void TFormReportShift::PasteGroupBand(int row)
{
    const TMemTable *t = RxMemoryDataExItems;
    const int index = t->Value(row, "SHIFT_INDEX").toInt();
    if (row > 0 && t->Value(row - 1, "SHIFT_INDEX").toInt() == index)
        return;
    const TShift &shift = FShiftList.at(index);
    ExcelTemplate->PasteBand(QStringLiteral("Shift"));
    ExcelTemplate->SetValue(QStringLiteral("#SHIFT_ID#"), shift.Id);
    ExcelTemplate->SetValue(QStringLiteral("#OPERATOR#"), shift.UserName);
    ExcelTemplate->SetValue(QStringLiteral("#OPENED#"), DateTimeText(shift.OpenedTime));
    ExcelTemplate->SetValue(QStringLiteral("#CLOSED#"), ClosedText(shift));
    ExcelTemplate->SetValue(QStringLiteral("#EXPECTED#"), shift.Expected);
    ExcelTemplate->SetValue(QStringLiteral("#COUNTED#"), shift.Counted);
    ExcelTemplate->SetValue(QStringLiteral("#DIFFERENCE#"), shift.Difference);
    ExcelTemplate->SetValue(QStringLiteral("#COMMENT#"), shift.Comments);
}

void TFormReportShift::FillRangeBand(int row)
{
    const TMemTable *t = RxMemoryDataExItems;
    const bool hasPayment = !t->Value(row, "ID_PAYMENT").isNull();
    ExcelTemplate->SetValue(QStringLiteral("#ID_PAYMENT#"), t->Value(row, "ID_PAYMENT"));
    ExcelTemplate->SetValue(QStringLiteral("#DATE#"),
                            hasPayment ? FormatDateTime(QStringLiteral("DD.MM.YYYY HH:NN"), t->Value(row, "DATE").toDouble())
                                       : QString());
    ExcelTemplate->SetValue(QStringLiteral("#TARIF#"), hasPayment ? t->Value(row, "TARIF").toString()
                                                                  : QStringLiteral("Платежей нет"));
    ExcelTemplate->SetValue(QStringLiteral("#GOSNOMER#"), t->Value(row, "GOSNOMER"));
    ExcelTemplate->SetValue(QStringLiteral("#SUMMA#"), t->Value(row, "SUMMA"));
}

void TFormReportShift::PasteClosingBand()
{
    double sum = 0;
    for (int row = 0; row < RxMemoryDataExItems->RecordCount(); ++row)
        sum += RxMemoryDataExItems->Value(row, "SUMMA").toDouble();
    ExcelTemplate->PasteBand(QStringLiteral("Summa"));
    ExcelTemplate->SetValue(QStringLiteral("#SUM#"), sum);
}

QString TFormReportShift::ReportHtml() const
{
    QString html = QStringLiteral("<h2 align=\"center\">Отчет по смене</h2><p align=\"center\">Смены %1 %2<br>"
                                  "Дата формирования: %3</p>")
                       .arg(PeriodStartText().toHtmlEscaped(), PeriodEndText().toHtmlEscaped(),
                            TitleDateText(QDate::currentDate()));
    for (const TShift &shift : FShiftList) {
        html += QStringLiteral("<h3>%1</h3><p>Ожидалось: %2 руб.; в кассе: %3 руб.; расхождение: %4 руб.%5</p>")
                    .arg(ShiftTitle(shift).toHtmlEscaped(), AmountText(shift.Expected), AmountText(shift.Counted),
                         AmountText(shift.Difference),
                         shift.Comments.isEmpty() ? QString() : "<br>" + shift.Comments.toHtmlEscaped());
        html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">"
                               "<tr><th>Время</th><th>Номер платежа</th><th>Тариф</th><th>Госномер ТС</th>"
                               "<th>Сумма, руб.</th></tr>");
        for (const TPayment &payment : shift.Payments)
            html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td align=\"right\">%5</td></tr>")
                        .arg(DateTimeText(payment.PayTime))
                        .arg(payment.Id)
                        .arg((payment.Tarif.Id > 0 ? payment.Tarif.Name : QStringLiteral("Без тарифа")).toHtmlEscaped(),
                             payment.Gosnomer.toHtmlEscaped(), AmountText(payment.Summa));
        html += QStringLiteral("</table>");
    }
    return html + "<p>" + LabelSumma->text().toHtmlEscaped() + "</p>";
}

void TFormReportShift::PrintTo(QPrinter *APrinter) const
{
    QTextDocument document;
    document.setHtml(ReportHtml());
    document.print(APrinter);
}

void TFormReportShift::PrintDirect()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Предварительный просмотр: отчет по смене"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *printer) { PrintTo(printer); });
    preview.exec();
}
