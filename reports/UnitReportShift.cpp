/*
 * Builds the cash shift report. The opening-date and operator inputs become an SQL condition, the
 * data module's shift report reader runs in the worker, and FillShiftRows makes one grid row per
 * payment, grouped under a title for each shift. When the rows are kept, the shifts, their figures
 * and their cash movements are stored in FShiftList, FFigures and FMoves at matching positions.
 * SHIFT_INDEX, the export bands and the HTML print all index into those positions. The export
 * walks the grid rows and pastes a shift band before each shift's first row, and printing renders
 * ReportHtml through a print preview dialog.
 */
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

// The date inputs propose this many days back, so the start is today minus seven and the end is
// today itself.
constexpr int RecentDays = 7;

QString AmountText(double amount)
{
    // Fixed two decimals in the default locale's notation, so 5 becomes 5.00 or 5,00 depending on
    // that locale.
    return QLocale().toString(amount, 'f', 2);
}

QString ClosedText(const TShift &shift)
{
    // Everywhere in this file, a ClosedTime of zero marks a shift that is still open.
    return shift.ClosedTime == 0 ? QStringLiteral("не закрыта") : DateTimeText(shift.ClosedTime);
}

// An open shift shows the cash expected so far; a closed one what was
// expected at its close.
double ExpectedOf(const TShift &shift, const TShiftFigures &figures)
{
    return shift.ClosedTime == 0 ? figures.ExpectedCash() : shift.Expected;
}

QString FiguresText(const TShift &shift, const TShiftFigures &figures)
{
    // The figures run in the order of the grid's shift title, and the word before the expected
    // cash changes tense with the shift's state, in step with ExpectedOf.
    return QStringLiteral("размен %1; наличными %2; картой %3; возвраты наличными %4, картой %5; "
                          "внесено %6; изъято %7; %8 в кассе %9")
        .arg(AmountText(figures.OpeningCash), AmountText(figures.CashPayments), AmountText(figures.CardPayments),
             AmountText(figures.CashRefunds), AmountText(figures.CardRefunds), AmountText(figures.CashIn),
             AmountText(figures.CashOut),
             shift.ClosedTime == 0 ? QStringLiteral("ожидается") : QStringLiteral("ожидалось"),
             AmountText(ExpectedOf(shift, figures)));
}

QString ShiftTitle(const TShift &shift, const TShiftFigures &figures)
{
    // The grid groups by this text, so the shift number in it keeps each shift's group apart even
    // when the operator and times repeat.
    return QStringLiteral("Смена № %1, %2, %3 – %4: %5")
        .arg(shift.Id)
        .arg(shift.UserName, DateTimeText(shift.OpenedTime), ClosedText(shift), FiguresText(shift, figures));
}

QString PaymentKindText(const TPayment &payment)
{
    // A storno payment names the payment it reverses, e.g. ", сторно № 42" after the method name;
    // a VoidOf of zero adds nothing.
    return PayMethodName(payment.Method) + (payment.VoidOf != 0 ? QStringLiteral(", сторно № %1").arg(payment.VoidOf)
                                                                 : QString());
}

// A row of a shift's totals: a figure of the takings beside one of the drawer.
QString TotalsRow(const QString &ALeft, double ALeftAmount, const QString &ARight, const QString &ARightAmount)
{
    // The right amount arrives as text so that ShiftHtml can put a dash there for an open shift;
    // the five cell widths add up to 100%.
    return QStringLiteral("<tr><td width=\"27%\">%1</td><td width=\"14%\" align=\"right\">%2</td><td width=\"9%\"></td>"
                          "<td width=\"35%\">%3</td><td width=\"15%\" align=\"right\">%4</td></tr>")
        .arg(ALeft, AmountText(ALeftAmount), ARight, ARightAmount);
}

bool IsAdministrator()
{
    // The same check decides whether the operator list is offered and whether FilterSQL takes its
    // choice or the current user's id.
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
    // This is the reset button; ResetInputs restores the recent week and the first operator entry.
    AddFilterButtons(QStringLiteral("Все"), QStringLiteral("Показать смены за последнюю неделю"));

    AddField("SHIFT", TFieldKind::Text, QStringLiteral("Смена"), 250);
    AddField("DATE", TFieldKind::DateTime, QStringLiteral("Время"));
    AddField("ID_PAYMENT", TFieldKind::Integer, QStringLiteral("Номер платежа"));
    AddField("TARIF", TFieldKind::Text, QStringLiteral("Тариф"), 100);
    AddField("GOSNOMER", TFieldKind::Text, QStringLiteral("Госномер ТС"));
    AddField("SUMMA", TFieldKind::Currency, QStringLiteral("Сумма, руб."));
    AddField("METHOD", TFieldKind::Text, QStringLiteral("Оплата"), 40);
    // A hidden column holding the shift's position in FShiftList. The export uses it to find a
    // row's shift and to see where a new shift starts.
    AddField("SHIFT_INDEX", TFieldKind::Integer, QString(), 0, false);
    GridItems->SetKeyField("ID_PAYMENT");
    GridItems->SetGroupingBoxVisible(true);
    // Rows are grouped under their SHIFT title, and ListReader expands every group once the rows
    // are kept.
    GridItems->GroupBy("SHIFT");

    QHBoxLayout *bottom = AddBottomPanel();
    LabelSumma = new QLabel(this);
    LabelSumma->setObjectName(QStringLiteral("LabelSumma"));
    ButtonPrintDirect = new QPushButton(QStringLiteral("Печать"), this);
    ButtonPrintDirect->setObjectName(QStringLiteral("ButtonPrintDirect"));
    ButtonPrintDirect->setToolTip(QStringLiteral("Напечатать отчет на принтере или сохранить в PDF"));
    // The print button runs PrintDirect, which opens a preview that PrintTo paints.
    connect(ButtonPrintDirect, &QPushButton::clicked, this, [this] { GuardedCall([this] { PrintDirect(); }); });
    bottom->addWidget(LabelSumma, 1);
    bottom->addWidget(ButtonPrintDirect);
}

void TFormReportShift::FillUsers()
{
    ComboUser->clear();
    if (!IsAdministrator()) {
        // Anyone else gets only their own entry, and the list is disabled, so that single entry
        // carries their id.
        ComboUser->addItem(CurrentUser.LastName + " " + CurrentUser.FirstName, CurrentUser.Id);
        ComboUser->setEnabled(false);
        return;
    }
    // Data 0 means every operator; FilterSQL adds no user condition for it.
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
    // Index 0 is "Все операторы" for an administrator and the user's own entry otherwise.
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
    // Zero, the "all operators" entry, adds no condition; the condition is written as AND(...) so
    // it follows the date conditions.
    if (userId > 0)
        filter += QStringLiteral("AND(SHIFTS.USER_ID = %1)").arg(userId);
    return filter;
}

namespace {

// One row per payment of each shift (one empty row for a shift without
// payments); returns the line below the grid.
QString FillShiftRows(TMemRows &rows, const TShiftList &shifts, const QList<TShiftFigures> &figures)
{
    // taken sums the payments, while counted and difference sum each shift's own figures, whether
    // or not the shift has payments.
    double taken = 0, counted = 0, difference = 0;
    int payments = 0;
    for (int index = 0; index < shifts.size(); ++index) {
        const TShift &shift = shifts[index];
        // Every row of a shift carries its title and its position, so the grouping and the export
        // bands can tell the shifts apart.
        const auto appendRow = [&] {
            const int row = rows.Append({});
            rows.SetValue(row, "SHIFT", ShiftTitle(shift, figures[index]));
            rows.SetValue(row, "SHIFT_INDEX", index);
            return row;
        };
        // A shift without payments still gets one row with only the shift columns set, so it shows
        // as a group. Its empty ID_PAYMENT is what FillPaymentBand checks.
        if (shift.Payments.isEmpty())
            appendRow();
        for (const TPayment &payment : shift.Payments) {
            const int row = appendRow();
            rows.SetValue(row, "DATE", payment.PayTime);
            rows.SetValue(row, "ID_PAYMENT", payment.Id);
            rows.SetValue(row, "TARIF", payment.Tarif.Id > 0 ? payment.Tarif.Name : QStringLiteral("Без тарифа"));
            rows.SetValue(row, "GOSNOMER", payment.Gosnomer);
            rows.SetValue(row, "SUMMA", payment.Summa);
            rows.SetValue(row, "METHOD", PaymentKindText(payment));
            taken += payment.Summa;
            ++payments;
        }
        counted += shift.Counted;
        difference += shift.Difference;
    }
    // E.g. two shifts with three payments of 100 each give "Смен: 2, платежей: 3 на сумму"
    // followed by 300 in RublesTotalText's form.
    return QStringLiteral("Смен: %1, платежей: %2 на сумму %3; в кассе при закрытии: %4; расхождение: %5")
        .arg(shifts.size())
        .arg(payments)
        .arg(RublesTotalText(taken), RublesTotalText(counted), RublesTotalText(difference));
}

// The shift's band before its first row.
void PasteShiftBand(TA7Rep &rep, const TMemRows &rows, int row, const TShiftList &shifts,
                    const QList<TShiftFigures> &figures)
{
    const int index = rows.Value(row, "SHIFT_INDEX").toInt();
    // The band is pasted only at a shift's first row: row 0, or a row whose predecessor has a
    // different SHIFT_INDEX. This expects each shift's rows to sit together, as FillShiftRows
    // appends them.
    if (row > 0 && rows.Value(row - 1, "SHIFT_INDEX").toInt() == index)
        return;
    // SHIFT_INDEX indexes the shifts and figures that ExportBands captured together with the rows.
    const TShift &shift = shifts.at(index);
    rep.PasteBand(QStringLiteral("Shift"));
    rep.SetValue(QStringLiteral("#SHIFT_ID#"), shift.Id);
    rep.SetValue(QStringLiteral("#OPERATOR#"), shift.UserName);
    rep.SetValue(QStringLiteral("#OPENED#"), DateTimeText(shift.OpenedTime));
    rep.SetValue(QStringLiteral("#CLOSED#"), ClosedText(shift));
    // The expected cash follows ExpectedOf, so an open shift's band shows the amount expected so
    // far.
    rep.SetValue(QStringLiteral("#EXPECTED#"), ExpectedOf(shift, figures.at(index)));
    rep.SetValue(QStringLiteral("#COUNTED#"), shift.Counted);
    rep.SetValue(QStringLiteral("#DIFFERENCE#"), shift.Difference);
    rep.SetValue(QStringLiteral("#COMMENT#"), shift.Comments);
}

void FillPaymentBand(TA7Rep &rep, const TMemRows &rows, int row)
{
    // A shift's placeholder row has no payment id, so it is shown with an empty date and "Платежей
    // нет" in the tariff cell.
    const bool hasPayment = !rows.Value(row, "ID_PAYMENT").isNull();
    rep.SetValue(QStringLiteral("#ID_PAYMENT#"), rows.Value(row, "ID_PAYMENT"));
    rep.SetValue(QStringLiteral("#DATE#"),
                 hasPayment ? FormatDateTime(QStringLiteral("DD.MM.YYYY HH:NN"), rows.Value(row, "DATE").toDouble())
                            : QString());
    rep.SetValue(QStringLiteral("#TARIF#"),
                 hasPayment ? rows.Value(row, "TARIF").toString() : QStringLiteral("Платежей нет"));
    rep.SetValue(QStringLiteral("#GOSNOMER#"), rows.Value(row, "GOSNOMER"));
    rep.SetValue(QStringLiteral("#SUMMA#"), rows.Value(row, "SUMMA"));
}

} // namespace

// The rows always follow the inputs, also at the first show and after "Все",
// so that a manager's rows are his own from the start. The shifts, their
// money and their rows are read and made in the worker.
TReportFrame::TReportRead TFormReportShift::ListReader()
{
    // FilterSQL runs when the reader is made, from the inputs at that moment. The returned
    // function then reads and fills rows without touching any widget.
    return [this, read = DModule->ShiftReportReader(FilterSQL())](TReadControl &control, TMemRows &rows) -> TKeepRows {
        TShiftReport report = read(control);
        const QString summary = FillShiftRows(rows, report.Shifts, report.Figures);
        // The kept closure writes the members only when the rows are taken, so that FShiftList,
        // FFigures and FMoves line up with the SHIFT_INDEX values in the grid.
        return [this, report = std::move(report), summary] {
            FShiftList = report.Shifts;
            FFigures = report.Figures;
            FMoves = report.Moves;
            // Groups are expanded so each shift's payments show without a click.
            GridItems->ExpandAll();
            LabelSumma->setText(summary);
        };
    };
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

TReportFrame::TExportBands TFormReportShift::ExportBands() const
{
    // The rows, shifts and figures are captured by value when ExportBands is called, so the export
    // works from the data of that moment even if a later read replaces the members.
    return [rows = RxMemoryDataExItems->Rows(), shifts = FShiftList, figures = FFigures](TA7Rep &rep,
                                                                                         TReadControl &control) {
        PasteRangeBands(
            rep, control, rows.Count(), [&](TA7Rep &band, int row) { FillPaymentBand(band, rows, row); },
            [&](TA7Rep &band, int row) { PasteShiftBand(band, rows, row, shifts, figures); });
        double sum = 0;
        // The sum covers every grid row; a placeholder row has no SUMMA and adds zero.
        for (int row = 0; row < rows.Count(); ++row)
            sum += rows.Value(row, "SUMMA").toDouble();
        rep.PasteBand(QStringLiteral("Summa"));
        rep.SetValue(QStringLiteral("#SUM#"), sum);
    };
}

QString TFormReportShift::ReportHtml() const
{
    // The period texts come from the inputs as they are now, and the generation date is today's.
    QString html = QStringLiteral("<h2 align=\"center\">Отчет по смене</h2><p align=\"center\">Период: %1 — %2<br>"
                                  "Дата формирования: %3</p>")
                       .arg(PeriodStartText().toHtmlEscaped(), PeriodEndText().toHtmlEscaped(),
                            TitleDateText(QDate::currentDate()));
    for (int index = 0; index < FShiftList.size(); ++index)
        html += ShiftHtml(index);
    // The closing line repeats the totals label shown below the grid.
    return html + "<p><b>" + LabelSumma->text().toHtmlEscaped() + "</b></p>";
}

// One shift: its heading, the takings by method beside the cash of the
// drawer, the cash moved with its reasons, then its payments.
QString TFormReportShift::ShiftHtml(int AIndex) const
{
    // AIndex is the same position in FShiftList, FFigures and FMoves.
    const TShift &shift = FShiftList[AIndex];
    const TShiftFigures &figures = FFigures.at(AIndex);
    const bool open = shift.ClosedTime == 0;
    const QString none = QStringLiteral("—");
    QString html = QStringLiteral("<h3>%1</h3>")
                       .arg(QStringLiteral("Смена № %1, %2, %3 – %4")
                                .arg(shift.Id)
                                .arg(shift.UserName, DateTimeText(shift.OpenedTime), ClosedText(shift))
                                .toHtmlEscaped());
    html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">");
    html += TotalsRow(QStringLiteral("Наличными"), figures.CashPayments, QStringLiteral("Размен"),
                      AmountText(figures.OpeningCash));
    html += TotalsRow(QStringLiteral("Картой"), figures.CardPayments, QStringLiteral("Внесено"),
                      AmountText(figures.CashIn));
    html += TotalsRow(QStringLiteral("Возвраты наличными"), figures.CashRefunds, QStringLiteral("Изъято"),
                      AmountText(figures.CashOut));
    html += TotalsRow(QStringLiteral("Возвраты картой"), figures.CardRefunds,
                      open ? QStringLiteral("Ожидается в кассе") : QStringLiteral("Ожидалось в кассе"),
                      AmountText(ExpectedOf(shift, figures)));
    // Revenue is payments less refunds, e.g. 3000 in cash plus 2000 by card less 500 of refunds
    // gives 4500. Cash moved in or out of the drawer does not count toward it.
    html += TotalsRow(QStringLiteral("<b>Выручка</b>"),
                      figures.CashPayments + figures.CardPayments - figures.CashRefunds - figures.CardRefunds,
                      QStringLiteral("В кассе при закрытии"), open ? none : AmountText(shift.Counted));
    html += QStringLiteral("<tr><td></td><td></td><td></td><td>Расхождение</td><td align=\"right\">%1</td></tr></table>")
                .arg(open ? none : AmountText(shift.Difference));
    // The comment paragraph appears only when the shift has a comment, escaped for HTML.
    if (!shift.Comments.isEmpty())
        html += QStringLiteral("<p>Комментарий: %1</p>").arg(shift.Comments.toHtmlEscaped());
    QStringList moves;
    // A positive amount is a deposit and anything else a withdrawal shown by its absolute value,
    // e.g. -500 prints as "Изъятие" with 500 in AmountText's form.
    for (const TCashMovement &move : FMoves.at(AIndex))
        moves << QStringLiteral("%1 %2 %3 руб.: %4")
                     .arg(DateTimeText(move.CreatedTime),
                          move.Amount > 0 ? QStringLiteral("Внесение") : QStringLiteral("Изъятие"),
                          AmountText(qAbs(move.Amount)), move.Reason.toHtmlEscaped());
    if (!moves.isEmpty())
        html += QStringLiteral("<p><b>Внесения и изъятия наличных</b><br>") + moves.join("<br>") + "</p>";
    html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">"
                           "<tr><th width=\"22%\">Время</th><th width=\"7%\">№</th>"
                           "<th width=\"16%\">Тариф</th><th width=\"14%\">Госномер ТС</th>"
                           "<th width=\"27%\">Оплата</th><th width=\"14%\">Сумма, руб.</th></tr>");
    // The payments are listed straight from the shift, without the grid's placeholder row, so a
    // shift with no payments shows only the header row.
    for (const TPayment &payment : shift.Payments)
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td>"
                               "<td align=\"right\">%6</td></tr>")
                    .arg(DateTimeText(payment.PayTime))
                    .arg(payment.Id)
                    .arg((payment.Tarif.Id > 0 ? payment.Tarif.Name : QStringLiteral("Без тарифа")).toHtmlEscaped(),
                         payment.Gosnomer.toHtmlEscaped(), PaymentKindText(payment).toHtmlEscaped(),
                         AmountText(payment.Summa));
    return html + QStringLiteral("</table>");
}

void TFormReportShift::PrintTo(QPrinter *APrinter) const
{
    QTextDocument document;
    // The HTML is rebuilt from the members on each call, so every preview repaint shows the last
    // kept read.
    document.setHtml(ReportHtml());
    document.print(APrinter);
}

void TFormReportShift::PrintDirect()
{
    // The page is A4 at high resolution, and QTextDocument lays the HTML out to the printer's
    // page.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // The dialog asks for pages through paintRequested whenever it renders, and the user prints or
    // saves a PDF from it.
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Предварительный просмотр: отчет по смене"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *printer) { PrintTo(printer); });
    preview.exec();
}
