// Builds the program's report templates into a folder (by default the
// source tree's Templates/): the receipt and the list reports, each
// with its bands named in the hidden column A.
//
//   tool_make_templates [folder]
#include "platform/XlsxWorkbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

namespace {

// One column of a list report: the header text goes into the header row, and Variable goes into
// the Range row under it. Width is applied to the sheet column. Align only chooses between
// CellCentered and Cell, and only when the variable is not the amount variable.
struct TColumn {
    QString Header;
    QString Variable;
    double Width;
    TXlsxHAlign Align;
};

// Everything BuildListReport needs for one template; the workbook is saved under FileName inside
// the chosen folder.
struct TListReport {
    QString FileName;
    QString Title;
    QString Period;  // the line under the title
    QList<TColumn> Columns;
    QString TotalColumn;  // variable whose column gets the "Summa" band; empty: none
    QStringList GroupLines;  // lines of a "Shift" band before the rows of each group; empty: none
};

// Width of column A, which holds the band names; FinishSheet hides this column and keeps it out of
// the print area.
constexpr double BandColumnWidth = 8;
// Amounts in roubles and kopecks with grouped thousands: "1 250,50".
const QString MoneyFormat = QStringLiteral("#,##0.00");
// Any column or receipt line whose variable is exactly this text gets a money-formatted style in
// place of its plain cell style.
const QString AmountVariable = QStringLiteral("#SUMMA#");

// Registers every style the templates share in one workbook and keeps the indices that book's
// AddStyle returns, so each builder makes its own TStyles for its own book.
struct TStyles {
    int Title, Subtitle, Header, Cell, CellCentered, CellMoney, TotalLabel, Total, TotalMoney, Plain, Bold;
    explicit TStyles(TXlsxWorkbook &book)
    {
        TXlsxStyle title;
        title.Font.Size = 14;
        title.Font.Bold = true;
        title.HAlign = TXlsxHAlign::Center;
        title.VAlign = TXlsxVAlign::Center;
        Title = book.AddStyle(title);

        TXlsxStyle subtitle;
        subtitle.Font.Size = 11;
        subtitle.HAlign = TXlsxHAlign::Center;
        subtitle.VAlign = TXlsxVAlign::Center;
        Subtitle = book.AddStyle(subtitle);

        TXlsxStyle header;
        header.Font.Bold = true;
        header.Border = true;
        header.HAlign = TXlsxHAlign::Center;
        header.VAlign = TXlsxVAlign::Center;
        header.Wrap = true;
        header.FillColor = QStringLiteral("FFD9D9D9");
        Header = book.AddStyle(header);

        // The same TXlsxStyle is changed between AddStyle calls. CellCentered differs from Cell
        // only in horizontal alignment, and CellMoney keeps the border but is right-aligned with
        // the money format, so reordering these lines changes what each index holds.
        TXlsxStyle cell;
        cell.Border = true;
        cell.VAlign = TXlsxVAlign::Center;
        cell.HAlign = TXlsxHAlign::Left;
        Cell = book.AddStyle(cell);
        cell.HAlign = TXlsxHAlign::Center;
        CellCentered = book.AddStyle(cell);
        cell.HAlign = TXlsxHAlign::Right;
        cell.NumberFormat = MoneyFormat;
        CellMoney = book.AddStyle(cell);

        // TotalLabel has no border, for the merged caption of a Summa row. Setting Border before
        // the next two AddStyle calls gives Total and TotalMoney a border, and TotalMoney is also
        // right-aligned with the money format.
        TXlsxStyle totalLabel;
        totalLabel.Font.Bold = true;
        totalLabel.HAlign = TXlsxHAlign::Right;
        totalLabel.VAlign = TXlsxVAlign::Center;
        TotalLabel = book.AddStyle(totalLabel);
        totalLabel.Border = true;
        totalLabel.HAlign = TXlsxHAlign::Center;
        Total = book.AddStyle(totalLabel);
        totalLabel.HAlign = TXlsxHAlign::Right;
        totalLabel.NumberFormat = MoneyFormat;
        TotalMoney = book.AddStyle(totalLabel);

        // Plain and Bold have no border, for the receipt's footer lines and the bold Shift lines
        // of a list report.
        TXlsxStyle plain;
        plain.VAlign = TXlsxVAlign::Center;
        Plain = book.AddStyle(plain);
        plain.Font.Bold = true;
        Bold = book.AddStyle(plain);
    }
};

// Picks the Range-row style of a column, and the amount variable wins over Align. For example, the
// revenue report declares its "#SUMMA#" column Center but gets CellMoney. Otherwise Center gives
// CellCentered, and Left or Right gives the left-aligned Cell.
int ColumnStyle(const TStyles &styles, const TColumn &column)
{
    if (column.Variable == AmountVariable)
        return styles.CellMoney;
    return column.Align == TXlsxHAlign::Center ? styles.CellCentered : styles.Cell;
}

// One row of a band: the band's name in column A, the row's height.
void BandRow(TXlsxSheet &sheet, int row, const QString &band, double height)
{
    sheet.SetText(row, 1, band);
    sheet.SetRowHeight(row, height);
}

// Every cell of the span gets the style, so borders and fill cover the whole merged area. The text
// goes into the first cell, and a merge is made only for more than one column. If lastCol is below
// firstCol, no cell is styled, no merge is made, but the text is still written to firstCol.
void MergedText(TXlsxSheet &sheet, int row, int firstCol, int lastCol, const QString &text, int style)
{
    for (int c = firstCol; c <= lastCol; ++c)
        sheet.SetStyle(row, c, style);
    sheet.SetText(row, firstCol, text);
    if (lastCol > firstCol)
        sheet.MergeCells({row, firstCol, row, lastCol});
}

// Hides the band column, sets the orientation and fits the page to width. It then sets the print
// area from column B to lastCol, so the band names in column A are never printed.
void FinishSheet(TXlsxWorkbook &book, TXlsxSheet &sheet, int lastCol, bool landscape)
{
    sheet.SetColumnWidth(1, BandColumnWidth);
    sheet.SetColumnHidden(1, true);
    sheet.SetLandscape(landscape);
    sheet.SetFitToWidth(true);
    // Whole columns, so that the area follows however many rows the report gets.
    book.SetDefinedName(QStringLiteral("_xlnm.Print_Area"),
                        "'" + sheet.Name() + "'!$B:$" + XlsxColumnName(lastCol), 1);
}

// Data columns start at B. Rows 1–3 hold the title, period and creation date, row 4 is a spacer
// and row 5 holds the headers, all in Title bands. Next come one Shift row per group line, the
// Range row, and the Summa row only if a column matches TotalColumn. Example: the revenue report
// has six columns, so lastCol = 2 + 6 - 1 = 7 (G); with no group lines, Range is row 6 and Summa
// is row 7.
void BuildListReport(const TListReport &report, const QString &folder)
{
    auto book = TXlsxWorkbook::Create(QStringLiteral("Отчет"));
    TXlsxSheet &sheet = *book->Sheet(1);
    const TStyles styles(*book);
    const int firstCol = 2;
    const int lastCol = firstCol + int(report.Columns.size()) - 1;
    const QString title = QStringLiteral("Title");

    BandRow(sheet, 1, title, 24);
    MergedText(sheet, 1, firstCol, lastCol, report.Title, styles.Title);
    BandRow(sheet, 2, title, 18);
    MergedText(sheet, 2, firstCol, lastCol, report.Period, styles.Subtitle);
    BandRow(sheet, 3, title, 15);
    MergedText(sheet, 3, firstCol, lastCol, QStringLiteral("Дата формирования: #dt#"), styles.Subtitle);
    // Row 4 is an empty spacer. Row 5 only gets its band and height here; its header cells are
    // filled in the column loop below.
    BandRow(sheet, 4, title, 8);
    BandRow(sheet, 5, title, 30);
    // Shift rows follow the header row and push the Range row down. The shift report's two group
    // lines take rows 6 and 7, so Range lands on 8 and Summa on 9.
    int rangeRow = 6;
    for (const QString &line : report.GroupLines) {
        BandRow(sheet, rangeRow, QStringLiteral("Shift"), 18);
        MergedText(sheet, rangeRow++, firstCol, lastCol, line, styles.Bold);
    }
    BandRow(sheet, rangeRow, QStringLiteral("Range"), 15);
    int totalCol = 0;
    // Each column sets its width, its header cell on row 5 and its variable on the Range row.
    // totalCol keeps the sheet column whose variable equals TotalColumn; if several match, the
    // last one wins.
    for (int i = 0; i < report.Columns.size(); ++i) {
        const TColumn &column = report.Columns[i];
        const int col = firstCol + i;
        sheet.SetColumnWidth(col, column.Width);
        sheet.SetStyle(5, col, styles.Header);
        sheet.SetText(5, col, column.Header);
        sheet.SetStyle(rangeRow, col, ColumnStyle(styles, column));
        sheet.SetText(rangeRow, col, column.Variable);
        if (column.Variable == report.TotalColumn)
            totalCol = col;
    }
    // The caption is merged over every column left of the total column, and #SUM# goes into the
    // total column itself. In the revenue report "#SUMMA#" is the fourth column, so totalCol = 2 +
    // 3 = 5 (E), the caption spans B–D, and F–G stay empty on that row.
    if (totalCol > 0) {
        const QString summa = QStringLiteral("Summa");
        const int summaRow = rangeRow + 1;
        BandRow(sheet, summaRow, summa, 18);
        MergedText(sheet, summaRow, firstCol, totalCol - 1, QStringLiteral("Итого, руб.:"), styles.TotalLabel);
        sheet.SetStyle(summaRow, totalCol, styles.TotalMoney);
        sheet.SetText(summaRow, totalCol, QStringLiteral("#SUM#"));
    }
    // List reports print in landscape with the print area B to lastCol.
    FinishSheet(*book, sheet, lastCol, true);
    book->SaveAs(QDir(folder).filePath(report.FileName));
}

// Builds a two-column receipt with labels in B and values in C, and every row is a Title band. The
// heading is in row 1, a spacer in row 2 and the number line in row 3. The nine label/value lines
// take rows 4–12, then come a spacer in row 13, the print date in row 14 and the cashier line in
// row 15.
void BuildReceipt(const QString &folder)
{
    auto book = TXlsxWorkbook::Create(QStringLiteral("Чек"));
    TXlsxSheet &sheet = *book->Sheet(1);
    const TStyles styles(*book);
    const QString title = QStringLiteral("Title");
    sheet.SetColumnWidth(2, 26);
    sheet.SetColumnWidth(3, 30);

    // This heading style wraps text, so the several lines of the title fit inside the tall merged
    // B–C cell. It is added to this book only.
    TXlsxStyle heading;
    heading.HAlign = TXlsxHAlign::Center;
    heading.VAlign = TXlsxVAlign::Center;
    heading.Wrap = true;
    heading.Font.Bold = true;
    const int headingStyle = book->AddStyle(heading);

    BandRow(sheet, 1, title, 72);  // the car park's name and up to four lines of particulars
    MergedText(sheet, 1, 2, 3, QStringLiteral("#TITLE#"), headingStyle);
    BandRow(sheet, 2, title, 8);
    BandRow(sheet, 3, title, 24);
    MergedText(sheet, 3, 2, 3, QStringLiteral("ЧЕК № #ID#"), styles.Title);
    const QList<QPair<QString, QString>> lines = {
        {QStringLiteral("Дата оплаты:"), QStringLiteral("#DT#")},
        {QStringLiteral("Время оплаты:"), QStringLiteral("#TIME#")},
        {QStringLiteral("Тариф:"), QStringLiteral("#TARIF#")},
        {QStringLiteral("Госномер ТС:"), QStringLiteral("#AUTO#")},
        {QStringLiteral("Место:"), QStringLiteral("#PLACE#")},
        {QStringLiteral("Оплачено до:"), QStringLiteral("#PAID_UNTIL#")},
        {QStringLiteral("Количество периодов:"), QStringLiteral("#COUNT#")},
        {QStringLiteral("Способ оплаты:"), QStringLiteral("#METHOD#")},
        {QStringLiteral("Сумма, руб.:"), AmountVariable},
    };
    int row = 4;
    // Each line is a label cell and a value cell on one row. Values are centred, except the amount
    // line, which takes the bordered, right-aligned money style used for totals.
    for (const auto &line : lines) {
        BandRow(sheet, row, title, 18);
        sheet.SetStyle(row, 2, styles.Cell);
        sheet.SetText(row, 2, line.first);
        sheet.SetStyle(row, 3, line.second == AmountVariable ? styles.TotalMoney : styles.CellCentered);
        sheet.SetText(row, 3, line.second);
        ++row;
    }
    // The post-increments leave row pointing at the cashier line, so the last band is written
    // without advancing.
    BandRow(sheet, row++, title, 8);
    BandRow(sheet, row, title, 18);
    MergedText(sheet, row++, 2, 3, QStringLiteral("Дата печати: #DATE_PRINT#"), styles.Plain);
    BandRow(sheet, row, title, 24);
    MergedText(sheet, row, 2, 3, QStringLiteral("Кассир: #CASHIER# ______________"), styles.Plain);
    // The receipt prints in portrait, with the print area limited to B:C.
    FinishSheet(*book, sheet, 3, false);
    book->SaveAs(QDir(folder).filePath(QStringLiteral("ШаблонЧек.xlsx")));
}

// Column set shared by the stays report and the presence report; only the last column's header and
// width come from the caller. The paid column carries "#SUMMA#", so it gets the money style
// although it is declared Center.
QList<TColumn> StayColumns(const QString &paidHeader, double paidWidth)
{
    return {
        {QStringLiteral("№"), QStringLiteral("#NUM#"), 6, TXlsxHAlign::Center},
        {QStringLiteral("ID"), QStringLiteral("#ID#"), 8, TXlsxHAlign::Center},
        {QStringLiteral("Место"), QStringLiteral("#NAME#"), 20, TXlsxHAlign::Left},
        {QStringLiteral("Госномер ТС"), QStringLiteral("#GOSNOMER#"), 16, TXlsxHAlign::Center},
        {QStringLiteral("Время въезда"), QStringLiteral("#TIME_IN#"), 19, TXlsxHAlign::Center},
        {QStringLiteral("Время выезда"), QStringLiteral("#TIME_OUT#"), 19, TXlsxHAlign::Center},
        {QStringLiteral("Оплачено, руб."), QStringLiteral("#SUMMA#"), 12, TXlsxHAlign::Center},
        {paidHeader, QStringLiteral("#MINUTES#"), paidWidth, TXlsxHAlign::Center},
    };
}

}  // namespace

// Writes the receipt and then the five list reports in sequence. A TWorkbookError from any of them
// stops the remaining builds, prints its message to standard error and returns 1; files saved
// before the error stay in the folder.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // TOLLVANE_SOURCE_DIR is joined to "/Templates" by string-literal concatenation, so it must
    // expand to a string literal. mkpath then creates the folder and any missing parents.
    const QString folder = args.size() > 1 ? args[1] : QStringLiteral(TOLLVANE_SOURCE_DIR "/Templates");
    QDir().mkpath(folder);
    try {
        BuildReceipt(folder);
        // Revenue report: TotalColumn is "#SUMMA#", so it gets a Summa row, and its GroupLines are
        // left empty, so it has no Shift band.
        BuildListReport({QStringLiteral("ШаблонОтчет_о_выручке.xlsx"), QStringLiteral("Отчет о выручке"),
                         QStringLiteral("Период: #dtstart# — #dtend#"),
                         {{QStringLiteral("№"), QStringLiteral("#NUM#"), 6, TXlsxHAlign::Center},
                          {QStringLiteral("Номер платежа"), QStringLiteral("#ID_PAYMENT#"), 12, TXlsxHAlign::Center},
                          {QStringLiteral("Время"), QStringLiteral("#DATE#"), 17, TXlsxHAlign::Center},
                          {QStringLiteral("Сумма, руб."), QStringLiteral("#SUMMA#"), 12, TXlsxHAlign::Center},
                          {QStringLiteral("Госномер ТС"), QStringLiteral("#GOSNOMER#"), 24, TXlsxHAlign::Left},
                          {QStringLiteral("Комментарий"), QStringLiteral("#COMMENT#"), 34, TXlsxHAlign::Left}},
                         QStringLiteral("#SUMMA#")},
                        folder);
        // The stays and presence reports pass an empty TotalColumn and get no Summa row.
        BuildListReport({QStringLiteral("ШаблонУчетВъездов.xlsx"), QStringLiteral("Учет въездов ТС"),
                         QStringLiteral("Период: #dtstart# — #dtend#"),
                         StayColumns(QStringLiteral("Оплачено"), 22), QString()},
                        folder);
        BuildListReport({QStringLiteral("ШаблонОтчет_о_наличиеТС_на_парковке.xlsx"),
                         QStringLiteral("Отчет о наличии ТС на парковке"),
                         QStringLiteral("По состоянию на #dtstart# #dtend#"),
                         StayColumns(QStringLiteral("Оплачено"), 22), QString()},
                        folder);
        // Shift report: its two group lines become Shift rows before the Range row, and "#SUMMA#",
        // its last column, is totalled, so the caption spans every column before it.
        BuildListReport({QStringLiteral("ШаблонОтчет_по_смене.xlsx"), QStringLiteral("Отчет по смене"),
                         QStringLiteral("Смены: #dtstart# — #dtend#"),
                         {{QStringLiteral("№"), QStringLiteral("#NUM#"), 6, TXlsxHAlign::Center},
                          {QStringLiteral("Номер платежа"), QStringLiteral("#ID_PAYMENT#"), 12, TXlsxHAlign::Center},
                          {QStringLiteral("Время"), QStringLiteral("#DATE#"), 17, TXlsxHAlign::Center},
                          {QStringLiteral("Тариф"), QStringLiteral("#TARIF#"), 22, TXlsxHAlign::Left},
                          {QStringLiteral("Госномер ТС"), QStringLiteral("#GOSNOMER#"), 18, TXlsxHAlign::Left},
                          {QStringLiteral("Сумма, руб."), QStringLiteral("#SUMMA#"), 12, TXlsxHAlign::Center}},
                         QStringLiteral("#SUMMA#"),
                         {QStringLiteral("Смена № #SHIFT_ID#: #OPERATOR#, #OPENED# — #CLOSED#"),
                          QStringLiteral("Ожидалось: #EXPECTED# руб., в кассе: #COUNTED# руб., "
                                         "расхождение: #DIFFERENCE# руб. #COMMENT#")}},
                        folder);
        // Trips report: eleven columns, so lastCol = 2 + 11 - 1 = 12 (L); it has no total and no
        // group lines.
        BuildListReport({QStringLiteral("ШаблонПроезды.xlsx"), QStringLiteral("Проезды"),
                         QStringLiteral("Период: #dtstart# — #dtend#"),
                         {{QStringLiteral("№"), QStringLiteral("#NUM#"), 6, TXlsxHAlign::Center},
                          {QStringLiteral("Время"), QStringLiteral("#TIME#"), 19, TXlsxHAlign::Center},
                          {QStringLiteral("Событие"), QStringLiteral("#KIND#"), 22, TXlsxHAlign::Left},
                          {QStringLiteral("Камера / шлагбаум"), QStringLiteral("#SOURCE#"), 18, TXlsxHAlign::Left},
                          {QStringLiteral("Прочитан номер"), QStringLiteral("#PLATE#"), 14, TXlsxHAlign::Center},
                          {QStringLiteral("Госномер ТС"), QStringLiteral("#GOSNOMER#"), 14, TXlsxHAlign::Center},
                          {QStringLiteral("Итог"), QStringLiteral("#OUTCOME#"), 26, TXlsxHAlign::Left},
                          {QStringLiteral("Пребывание №"), QStringLiteral("#STAY#"), 12, TXlsxHAlign::Center},
                          {QStringLiteral("Кто"), QStringLiteral("#USER#"), 18, TXlsxHAlign::Left},
                          {QStringLiteral("Причина"), QStringLiteral("#REASON#"), 22, TXlsxHAlign::Left},
                          {QStringLiteral("Отметка"), QStringLiteral("#FLAG#"), 24, TXlsxHAlign::Left}},
                         QString()},
                        folder);
    } catch (const TWorkbookError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.Message()));
        return 1;
    }
    std::printf("Templates written to %s\n", qPrintable(folder));
    return 0;
}
