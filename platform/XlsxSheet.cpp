/*
 * Keeps one worksheet as a row and cell table in memory, next to the parsed XML for everything
 * else on the sheet. Load turns the rows into TRow and TCell records: texts go into the workbook's
 * text table through FBook, and formulas go into FFormulas. It then leaves a marker text in an
 * empty sheetData, moves the merges into FMerges and lists in FAdjustables the XML nodes whose
 * references must follow row moves. Edits change cells in place; InsertRows and DeleteRows move
 * FRows and then ShiftEverything rewrites formulas, merges, listed nodes, and the workbook's names
 * and other sheets' formulas. Save copies the XML, adds dimension, merges and drawing, and splices
 * the output of WriteSheetData in at the marker, so Load has to run first.
 */
#include "platform/XlsxWorkbook.h"

#include "platform/XlsxPackage.h"
#include "platform/TDateTime.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// A whole text that reads as a number with the locale's decimal separator:
// an optional sign, digits, and optionally the separator and more digits.
bool ParseLocaleNumber(const QString &raw, QChar point, double &value)
{
    // Surrounding blanks are ignored, and texts longer than 40 characters are turned away before
    // any parsing.
    const QString text = raw.trimmed();
    if (text.isEmpty() || text.size() > 40)
        return false;
    std::string ascii;
    int digits = 0;
    bool seenPoint = false;
    // A sign is accepted only as the first character, and a '+' is dropped because std::from_chars
    // takes no leading plus. With ',' as the separator, "-1,5" becomes "-1.5" and gives -1.5.
    // "1,5,3" fails at the second separator, and "1e3" fails at the letter.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= '0' && c <= '9') {
            ascii += char(c.unicode());
            ++digits;
        } else if (i == 0 && (c == '-' || c == '+')) {
            if (c == '-')
                ascii += '-';
        } else if (!seenPoint && c == point) {
            seenPoint = true;
            ascii += '.';
        } else {
            return false;
        }
    }
    // A sign or separator with no digits, such as "-" or ",", is not a number.
    if (digits == 0)
        return false;
    // The whole converted text must be consumed, and any conversion error also rejects the text.
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    return result.ec == std::errc() && result.ptr == ascii.data() + ascii.size();
}

// Namespace bound to the "r" prefix on the worksheet root when Save writes the r:id of the legacy
// drawing.
const char *const RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Text that Load puts as the only content of sheetData. Save searches for it in the serialised
// sheet and replaces it with the rows built by WriteSheetData.
const char *const SheetDataMarker = "TOLLVANE-SHEETDATA";

// Reads at most maxDigits decimal digits from pos, advancing pos past them, and succeeds when at
// least minDigits were read. With max 2, "123" yields 12 and leaves the '3' for the caller's next
// check.
bool TakeNumber(const QString &text, int &pos, int minDigits, int maxDigits, int &value)
{
    int digits = 0;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < maxDigits) {
        value = value * 10 + (text[pos].unicode() - '0');
        ++pos;
        ++digits;
    }
    return digits >= minDigits;
}

// "DD.MM.YYYY", optionally followed by " HH:MM" or " HH:MM:SS".
bool ParseDateText(const QString &raw, double &serial, QString &format)
{
    // Day and month take one or two digits, the year exactly four, the hour one or two, and
    // minutes and seconds exactly two. "5.3.2024 9:07" gives day 5, month 3, year 2024 and 9:07,
    // with the format "dd.mm.yyyy hh:mm".
    const QString text = raw.trimmed();
    int pos = 0, day, month, year, hour = 0, minute = 0, second = 0;
    if (!TakeNumber(text, pos, 1, 2, day) || pos >= text.size() || text[pos++] != '.'
        || !TakeNumber(text, pos, 1, 2, month) || pos >= text.size() || text[pos++] != '.'
        || !TakeNumber(text, pos, 4, 4, year))
        return false;
    format = QStringLiteral("dd.mm.yyyy");
    if (pos < text.size()) {
        // Anything after the year must be a space followed by a time, so trailing text such as
        // "5.3.2024x" fails.
        if (text[pos++] != ' ' || !TakeNumber(text, pos, 1, 2, hour) || pos >= text.size()
            || text[pos++] != ':' || !TakeNumber(text, pos, 2, 2, minute))
            return false;
        format += QStringLiteral(" hh:mm");
        if (pos < text.size()) {
            // Seconds must end the text; any character left after them rejects the whole date.
            if (text[pos++] != ':' || !TakeNumber(text, pos, 2, 2, second) || pos != text.size())
                return false;
            format += QStringLiteral(":ss");
        }
    }
    // QDate and QTime validity turns away impossible values such as 31.02.2024 or 25:00 after the
    // digit checks have passed.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return false;
    serial = DateFromQt(date) + TimeFromQt(time);
    return true;
}

// Returns the first child with this name, or appends one at the end of the parent without regard
// to element order.
pugi::xml_node ChildOrCreate(pugi::xml_node parent, const char *name)
{
    pugi::xml_node child = parent.child(name);
    return child ? child : parent.append_child(name);
}

}  // namespace

// ---------------------------------------------------------------- sheet

TXlsxSheet::TXlsxSheet(TXlsxWorkbook *book, const QString &name, const std::string &partName)
    : FBook(book), FName(name), FPartName(partName), FDoc(std::make_unique<pugi::xml_document>())
{
}

// The rows are moved out of the XML into FRows, and the remaining XML stays in FDoc for the life
// of the sheet. FAdjustables therefore holds nodes of FDoc.
void TXlsxSheet::Load(const std::string &xml)
{
    XlsxParseXml(*FDoc, xml, FPartName);
    pugi::xml_node root = FDoc->child("worksheet");
    if (!root)
        throw TWorkbookError(QStringLiteral("Книга повреждена: лист %1 не читается").arg(FName));
    // A missing sheetData is created in its required place so that the marker always has a home.
    pugi::xml_node data = root.child("sheetData");
    if (!data)
        data = XlsxInsertOrdered(root, "sheetData", XlsxWorksheetOrder());
    // Maps each shared formula index to the cell and text of its master, and lives only for this
    // load. A follower met before its master keeps its own text, and when that text is empty the
    // cell is left without a formula.
    std::map<int, TSharedFormula> sharedMasters;
    int rowNumber = 0;
    for (pugi::xml_node rowNode : data.children("row")) {
        // Rows without an r attribute follow the previous row: r=3 followed by a row with no r
        // gives rows 3 and 4.
        const int r = rowNode.attribute("r").as_int(0);
        rowNumber = r > 0 ? r : rowNumber + 1;
        LoadRow(rowNode, rowNumber, sharedMasters);
    }
    // After the rows have been read, every child of sheetData is dropped, so the XML no longer
    // holds cell data that could disagree with FRows.
    while (data.first_child())
        data.remove_child(data.first_child());
    data.append_child(pugi::node_pcdata).set_value(SheetDataMarker);

    // A single-cell ref gives a merge whose second corner equals its first. Areas that lack rows
    // or columns are skipped.
    if (pugi::xml_node merges = root.child("mergeCells")) {
        for (pugi::xml_node m : merges.children("mergeCell")) {
            TXlsxArea area;
            if (XlsxParseArea(XlsxUtf8(m.attribute("ref").value()), area) && area.HasRows() && area.HasCols())
                FMerges.push_back({area.Row1, area.Col1, area.IsRange ? area.Row2 : area.Row1,
                                   area.IsRange ? area.Col2 : area.Col1});
        }
        // The merges element is removed because Save writes it again from FMerges.
        root.remove_child(merges);
        // FMerges stays ordered by last row, which the binary searches in ShiftMerges and
        // InsertCopiedRows rely on. The stable sort keeps file order among merges that share a
        // last row.
        std::stable_sort(FMerges.begin(), FMerges.end(),
                         [](const TXlsxRange &a, const TXlsxRange &b) { return a.Row2 < b.Row2; });
    }
    // In each entry, a null attribute name means the node's text is a formula to rewrite. A name
    // means that attribute holds a list of areas.
    for (pugi::xml_node cf : root.children("conditionalFormatting")) {
        FAdjustables.push_back({cf, "sqref"});
        for (pugi::xml_node rule : cf.children("cfRule"))
            for (pugi::xml_node f : rule.children("formula"))
                FAdjustables.push_back({f, nullptr});
    }
    // Both formula texts of a validation are listed as well as its sqref, so both follow row
    // moves.
    for (pugi::xml_node dv : root.child("dataValidations").children("dataValidation")) {
        FAdjustables.push_back({dv, "sqref"});
        for (const char *name : {"formula1", "formula2"})
            if (pugi::xml_node f = dv.child(name))
                FAdjustables.push_back({f, nullptr});
    }
    for (pugi::xml_node link : root.child("hyperlinks").children("hyperlink"))
        FAdjustables.push_back({link, "ref"});
    if (pugi::xml_node filter = root.child("autoFilter"))
        FAdjustables.push_back({filter, "ref"});
    // The third field marks the id attribute as a row number, which ShiftEverything moves without
    // parsing areas.
    for (pugi::xml_node brk : root.child("rowBreaks").children("brk"))
        FAdjustables.push_back({brk, "id", true});
}

void TXlsxSheet::LoadRow(const pugi::xml_node &rowNode, int rowNumber,
                         std::map<int, TSharedFormula> &sharedMasters)
{
    // Row numbers outside the sheet, including ones produced by the counting above, make the file
    // unreadable rather than being clamped.
    if (rowNumber < 1 || rowNumber > XlsxMaxRow)
        throw TWorkbookError(QStringLiteral("Книга повреждена: строка %1 на листе %2").arg(rowNumber).arg(FName));
    TRow &row = EnsureRow(rowNumber);
    // Height is set only when the attribute exists, so rows without ht keep the TRow default.
    if (pugi::xml_attribute ht = rowNode.attribute("ht"))
        row.Height = ht.as_double();
    row.CustomHeight = rowNode.attribute("customHeight").as_bool();
    // The row style is taken only under customFormat. Otherwise Row.Style keeps its default, which
    // WriteSheetData and EnsureCell treat as no row style when it is negative.
    if (rowNode.attribute("customFormat").as_bool())
        row.Style = rowNode.attribute("s").as_int(0);
    row.Hidden = rowNode.attribute("hidden").as_bool();
    row.OutlineLevel = rowNode.attribute("outlineLevel").as_int(0);
    // col carries over from cell to cell: a cell whose r cannot be parsed takes the column after
    // the previous cell.
    int col = 0;
    for (pugi::xml_node c : rowNode.children("c")) {
        int r = 0;
        if (!XlsxParseCellName(XlsxUtf8(c.attribute("r").value()), col, r))
            ++col;
        TCell &cell = EnsureCell(rowNumber, col);
        cell.Style = c.attribute("s").as_int(0);
        const std::string type = c.attribute("t").value();
        // When an f element exists, the formula path wins and the cell's v value is never read, so
        // no cached result survives the load.
        const pugi::xml_node f = c.child("f");
        const char *value = c.child_value("v");
        if (f) {
            QString text = XlsxUtf8(f.child_value());
            const std::string kind = f.attribute("t").value();
            int arrayRows = 0, arrayCols = 0;
            // A shared master with a ref records its text. A follower rewrites the master's text,
            // moving every area by the follower's offset. A master at B2 and a follower at B5 move
            // the areas by 3 rows and 0 columns.
            if (kind == "shared") {
                const int si = f.attribute("si").as_int();
                if (f.attribute("ref")) {
                    sharedMasters[si] = {rowNumber, col, text};
                } else {
                    auto master = sharedMasters.find(si);
                    if (master != sharedMasters.end())
                        text = XlsxRewriteFormula(master->second.Text, [&](const QString &, TXlsxArea &area) {
                            return XlsxTranslateArea(area, rowNumber - master->second.Row,
                                                     col - master->second.Col);
                        });
                }
            } else if (kind == "array") {
                TXlsxArea area;
                if (XlsxParseArea(XlsxUtf8(f.attribute("ref").value()), area) && area.IsRange) {
                    arrayRows = area.Row2 - area.Row1 + 1;
                    arrayCols = area.Col2 - area.Col1 + 1;
                }
            }
            // An empty formula text leaves the cell blank with its style, and continue skips the
            // value parsing in either case.
            if (!text.isEmpty()) {
                cell.Kind = TCell::Formula;
                cell.V.Formula = AddFormula(text, arrayRows, arrayCols);
            }
            continue;
        }
        // The shared string index is checked against the workbook's texts; a missing or
        // out-of-range index leaves the cell blank.
        if (type == "s") {
            const int index = c.child("v").text().as_int(-1);
            if (index >= 0 && index < int(FBook->FTexts.size())) {
                cell.Kind = TCell::Text;
                cell.V.Text = index;
            }
        } else if (type == "inlineStr") {
            cell.Kind = TCell::Text;
            cell.V.Text = FBook->AddText(FBook->ParseText(c.child("is")));
        } else if (type == "str") {
            cell.Kind = TCell::Text;
            cell.V.Text = FBook->AddPlainText(XlsxDecodeText(value));
        } else if (type == "b") {
            cell.Kind = TCell::Bool;
            cell.V.Number = c.child("v").text().as_int() != 0 ? 1 : 0;
        } else if (type == "e") {
            cell.Kind = TCell::Error;
            cell.V.Text = FBook->AddPlainText(XlsxUtf8(value));
        } else if (type == "d") {
            const QDateTime moment = QDateTime::fromString(XlsxUtf8(value), Qt::ISODate);
            if (moment.isValid()) {
                cell.Kind = TCell::Number;
                cell.V.Number = DateTimeFromQt(moment);
            }
        } else if (c.child("v")) {
            cell.Kind = TCell::Number;
            cell.V.Number = c.child("v").text().as_double();
        }
    }
}

// FRows is indexed by row minus one. The result is null both past the end and for gaps that hold
// no row record.
TXlsxSheet::TRow *TXlsxSheet::RowAt(int row) const
{
    return row >= 1 && row <= int(FRows.size()) ? FRows[size_t(row - 1)].get() : nullptr;
}

// Growing fills the new slots with null pointers; the vector never shrinks here. Callers must pass
// row >= 1.
TXlsxSheet::TRow &TXlsxSheet::EnsureRow(int row)
{
    if (row > int(FRows.size()))
        FRows.resize(size_t(row));
    std::unique_ptr<TRow> &slot = FRows[size_t(row - 1)];
    if (!slot)
        slot = std::make_unique<TRow>();
    return *slot;
}

// Cells of a row are kept sorted by Col, which makes the lookup a binary search.
const TXlsxSheet::TCell *TXlsxSheet::CellAt(int row, int col) const
{
    const TRow *r = RowAt(row);
    if (!r)
        return nullptr;
    auto it = std::lower_bound(r->Cells.begin(), r->Cells.end(), col,
                               [](const TCell &c, int value) { return c.Col < value; });
    return it != r->Cells.end() && it->Col == col ? &*it : nullptr;
}

TXlsxSheet::TCell &TXlsxSheet::EnsureCell(int row, int col)
{
    TRow &r = EnsureRow(row);
    // Appending beyond the last column is the quick path taken when cells arrive left to right, as
    // they do in Load.
    if (r.Cells.empty() || r.Cells.back().Col < col) {
        r.Cells.push_back(TCell());
        r.Cells.back().Col = col;
        return r.Cells.back();
    }
    auto it = std::lower_bound(r.Cells.begin(), r.Cells.end(), col,
                               [](const TCell &c, int value) { return c.Col < value; });
    // Inserting into a row's cell vector can move the other cells of that row. References from
    // earlier EnsureCell calls on the same row must not be kept across this call.
    if (it == r.Cells.end() || it->Col != col) {
        it = r.Cells.insert(it, TCell());
        it->Col = col;
        if (r.Style >= 0)
            it->Style = r.Style;
    }
    return *it;
}

void TXlsxSheet::CheckPosition(int row, int col) const
{
    if (row < 1 || row > XlsxMaxRow || col < 1 || col > XlsxMaxColumn)
        throw TWorkbookError(QStringLiteral("Недопустимая ячейка: строка %1, столбец %2").arg(row).arg(col));
}

void TXlsxSheet::CheckRows(int first, int last) const
{
    if (first < 1 || last < first || last > XlsxMaxRow)
        throw TWorkbookError(QStringLiteral("Недопустимый диапазон строк: %1:%2").arg(first).arg(last));
}

int TXlsxSheet::UsedColumnCount() const
{
    // The result spans the leftmost to the rightmost column used in any row: cells in C to F give
    // 4, and a sheet with no cells gives 1. Blank styled cells count too.
    int minCol = 0, maxCol = 0;
    for (const auto &row : FRows) {
        if (!row || row->Cells.empty())
            continue;
        const int first = row->Cells.front().Col;
        const int last = row->Cells.back().Col;
        minCol = minCol == 0 ? first : std::min(minCol, first);
        maxCol = std::max(maxCol, last);
    }
    return maxCol == 0 ? 1 : maxCol - minCol + 1;
}

QVariant TXlsxSheet::Value(int row, int col) const
{
    CheckPosition(row, col);
    const TCell *cell = CellAt(row, col);
    if (!cell)
        return QVariant();
    // Formula cells give an empty QVariant because no computed result is kept; error cells return
    // their code as text.
    switch (cell->Kind) {
    case TCell::Number: return cell->V.Number;
    case TCell::Text:
    case TCell::Error: return FBook->FTexts[size_t(cell->V.Text)].Plain;
    case TCell::Bool: return cell->V.Number != 0;
    default: return QVariant();
    }
}

bool TXlsxSheet::IsText(int row, int col) const
{
    CheckPosition(row, col);
    const TCell *cell = CellAt(row, col);
    return cell && cell->Kind == TCell::Text;
}

QString TXlsxSheet::Text(int row, int col) const
{
    return IsText(row, col) ? FBook->FTexts[size_t(CellAt(row, col)->V.Text)].Plain : QString();
}

// The stored text has no '='; it is added here, so "=A1+1" comes back for a stored "A1+1".
QString TXlsxSheet::Formula(int row, int col) const
{
    CheckPosition(row, col);
    const TCell *cell = CellAt(row, col);
    if (!cell || cell->Kind != TCell::Formula)
        return QString();
    return '=' + FFormulas[size_t(cell->V.Formula)].Text;
}

// Only the cell's own style is read; a missing cell gives 0 even when its row has a style.
int TXlsxSheet::StyleIndex(int row, int col) const
{
    CheckPosition(row, col);
    const TCell *cell = CellAt(row, col);
    return cell ? cell->Style : 0;
}

QString TXlsxSheet::NumberFormat(int row, int col) const
{
    return FBook->NumberFormatOfStyle(StyleIndex(row, col));
}

// Formula entries are never erased because cells refer to them by index. Marking one dead makes
// ShiftFormulas drop it from the order. Style and comment of the cell are kept.
void TXlsxSheet::ReleaseCell(TCell &cell)
{
    if (cell.Kind == TCell::Formula)
        FFormulas[size_t(cell.V.Formula)].Live = false;
    cell.Kind = TCell::Blank;
    cell.V.Number = 0;
}

QChar TXlsxSheet::DecimalPoint()
{
    // Only the first character of the locale's decimal point is used, with '.' when the locale
    // gives none.
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QChar('.') : point[0];
}

void TXlsxSheet::EnterText(TCell &cell, const QString &text, QChar decimalPoint)
{
    ReleaseCell(cell);
    if (text.isEmpty())
        return;
    // A text style stops all interpretation, so "=A1" or "12" stays text in such a cell.
    if (!FBook->IsTextStyle(cell.Style)) {
        double number = 0;
        QString dateFormat;
        // A lone "=" has no formula body and falls through to the number, date and text checks.
        if (text.size() > 1 && text[0] == '=') {
            cell.Kind = TCell::Formula;
            cell.V.Formula = AddFormula(text.mid(1));
            return;
        }
        if (ParseLocaleNumber(text, decimalPoint, number)) {
            cell.Kind = TCell::Number;
            cell.V.Number = number;
            return;
        }
        // A date text becomes a serial number. The cell gets a date format only while its style is
        // General: "05.03.2024" sets "dd.mm.yyyy", and "05.03.2024 10:15:00" sets "dd.mm.yyyy
        // hh:mm:ss".
        if (ParseDateText(text, number, dateFormat)) {
            cell.Kind = TCell::Number;
            cell.V.Number = number;
            if (FBook->IsGeneralStyle(cell.Style))
                cell.Style = FBook->StyleWithNumberFormat(cell.Style, dateFormat);
            return;
        }
    }
    cell.Kind = TCell::Text;
    cell.V.Text = FBook->AddPlainText(text);
}

void TXlsxSheet::SetValue(int row, int col, const QVariant &value)
{
    CheckPosition(row, col);
    TCell &cell = EnsureCell(row, col);
    // The cell is created even for a null value, which then only clears its content.
    if (value.isNull()) {
        ReleaseCell(cell);
        return;
    }
    // All integer types are stored as double, so 64-bit values beyond 2^53 lose precision.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        ReleaseCell(cell);
        cell.Kind = TCell::Number;
        cell.V.Number = value.toDouble();
        break;
    case QMetaType::Bool:
        ReleaseCell(cell);
        cell.Kind = TCell::Bool;
        cell.V.Number = value.toBool() ? 1 : 0;
        break;
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        // A QDate gets a date-only format and a QDateTime one with seconds, again only over a
        // General style.
        const bool withTime = value.typeId() == QMetaType::QDateTime;
        ReleaseCell(cell);
        cell.Kind = TCell::Number;
        cell.V.Number = withTime ? DateTimeFromQt(value.toDateTime()) : DateFromQt(value.toDate());
        if (FBook->IsGeneralStyle(cell.Style))
            cell.Style = FBook->StyleWithNumberFormat(
                cell.Style, withTime ? QStringLiteral("dd.mm.yyyy hh:mm:ss") : QStringLiteral("dd.mm.yyyy"));
        break;
    }
    default:
        // Strings and other types go through the same interpretation as typed input, so "12,5"
        // becomes a number in a locale that uses ','.
        EnterText(cell, value.toString(), DecimalPoint());
    }
}

void TXlsxSheet::SetText(int row, int col, const QString &text)
{
    // Unlike SetValue, the text is stored as is, with no check for numbers, dates or formulas.
    CheckPosition(row, col);
    TCell &cell = EnsureCell(row, col);
    ReleaseCell(cell);
    if (text.isEmpty())
        return;
    cell.Kind = TCell::Text;
    cell.V.Text = FBook->AddPlainText(text);
}

void TXlsxSheet::SetNumber(int row, int col, double value)
{
    // Goes through QVariant so that the number takes the Double branch of SetValue.
    SetValue(row, col, value);
}

void TXlsxSheet::SetFormula(int row, int col, const QString &formula)
{
    CheckPosition(row, col);
    TCell &cell = EnsureCell(row, col);
    ReleaseCell(cell);
    // One leading '=' is optional; an empty body after it leaves the cell blank.
    const QString text = formula.startsWith('=') ? formula.mid(1) : formula;
    if (text.isEmpty())
        return;
    cell.Kind = TCell::Formula;
    cell.V.Formula = AddFormula(text);
}

void TXlsxSheet::SetFormula(int row, int col, const QString &formula, double value)
{
    SetFormula(row, col, formula);
    const TCell *cell = CellAt(row, col);
    if (!cell || cell->Kind != TCell::Formula)
        return;
    // The given value is stored as the cached result and written in v by WriteSheetData. It is not
    // kept when the formula turned out empty.
    TFormula &stored = FFormulas[size_t(cell->V.Formula)];
    stored.HasValue = true;
    stored.Value = value;
}

void TXlsxSheet::Clear(int row, int col)
{
    CheckPosition(row, col);
    // Only an existing cell is touched, so clearing never creates rows or cells. Style and comment
    // stay.
    if (CellAt(row, col))
        ReleaseCell(EnsureCell(row, col));
}

void TXlsxSheet::SetStyle(int row, int col, int style)
{
    CheckPosition(row, col);
    // The style must be an index below the workbook's XfCount.
    if (style < 0 || style >= FBook->XfCount())
        throw TWorkbookError(QStringLiteral("Недопустимый формат ячейки: %1").arg(style));
    EnsureCell(row, col).Style = style;
}

void TXlsxSheet::SetNumberFormat(int row, int col, const QString &code)
{
    CheckPosition(row, col);
    TCell &cell = EnsureCell(row, col);
    // The cell takes the style index the workbook returns for its current style combined with this
    // format code.
    cell.Style = FBook->StyleWithNumberFormat(cell.Style, code);
}

QList<TXlsxRun> TXlsxSheet::RichText(int row, int col) const
{
    QList<TXlsxRun> runs;
    if (!IsText(row, col))
        return runs;
    const TXlsxWorkbook::TText &text = FBook->FTexts[size_t(CellAt(row, col)->V.Text)];
    // A plain text comes back as one run with a default font and HasFont false; likewise every run
    // with empty properties reports no font.
    if (text.Runs.empty()) {
        runs.append(TXlsxRun{text.Plain, TXlsxFont(), false});
        return runs;
    }
    for (const auto &run : text.Runs)
        runs.append(TXlsxRun{run.Text, TXlsxWorkbook::ParseFont(run.Props), !run.Props.empty()});
    return runs;
}

void TXlsxSheet::SetRichText(int row, int col, const QList<TXlsxRun> &runs)
{
    CheckPosition(row, col);
    TXlsxWorkbook::TText text;
    for (const TXlsxRun &run : runs) {
        text.Plain += run.Text;
        // A run without a font keeps empty properties. The plain text is the concatenation of all
        // runs, and an empty list gives an empty text.
        text.Runs.push_back({run.Text, run.HasFont ? FBook->FontXml(run.Font, "rPr") : std::string()});
    }
    TCell &cell = EnsureCell(row, col);
    ReleaseCell(cell);
    cell.Kind = TCell::Text;
    cell.V.Text = FBook->AddText(std::move(text));
}

void TXlsxSheet::ReplaceCharacters(int row, int col, int start, int length, const QString &insert)
{
    CheckPosition(row, col);
    // Non-text cells are edited through their string form: a number gives its QVariant text, and a
    // formula or blank cell gives an empty string.
    const QString current = Value(row, col).toString();
    // start is 1-based, and the range must end inside the text. Start equal to length plus one
    // with length 0 appends.
    if (start < 1 || length < 0 || start - 1 + length > current.size())
        throw TWorkbookError(QStringLiteral("Недопустимые знаки %1-%2 в ячейке %3")
                                 .arg(start).arg(start + length - 1).arg(XlsxCellName(col, row)));
    TXlsxWorkbook::TText source;
    if (IsText(row, col))
        source = FBook->FTexts[size_t(CellAt(row, col)->V.Text)];
    else
        source.Plain = current;
    const int from = start - 1;
    const int to = from + length;
    TXlsxWorkbook::TText result;
    // "Hello" with start 2, length 3 and insert "ipp" gives "H" + "ipp" + "o" = "Hippo".
    result.Plain = current.left(from) + insert + current.mid(to);
    if (!source.Runs.empty()) {
        int pos = 0;
        bool inserted = false;
        for (size_t i = 0; i < source.Runs.size(); ++i) {
            const auto &run = source.Runs[i];
            const int runEnd = pos + run.Text.size();
            // Each run keeps its part before the edit, then receives the insert if it holds the
            // start, then keeps its part after the removed range.
            QString piece = run.Text.left(std::max(0, std::min(runEnd, from) - pos));
            // The insert takes the properties of the run holding the start; at the very end of the
            // text, the last run takes it. Runs "Ab" and "cd" with from 1, to 3 and insert "X"
            // give "AX" and "d".
            const bool holdsStart = !inserted && ((from >= pos && from < runEnd)
                                                  || (i + 1 == source.Runs.size() && from == runEnd));
            if (holdsStart) {
                piece += insert;
                inserted = true;
            }
            if (runEnd > to)
                piece += run.Text.mid(std::max(0, to - pos));
            // Runs emptied by the removal are dropped.
            if (!piece.isEmpty())
                result.Runs.push_back({piece, run.Props});
            pos = runEnd;
        }
    }
    TCell &cell = EnsureCell(row, col);
    ReleaseCell(cell);
    cell.Kind = TCell::Text;
    cell.V.Text = FBook->AddText(std::move(result));
}

int TXlsxSheet::Replace(int firstRow, int lastRow, const QString &what, const QString &with)
{
    return Replace(firstRow, lastRow, what, with, with);
}

int TXlsxSheet::Replace(int firstRow, int lastRow, const QString &what, const QString &with, const QString &withInText)
{
    CheckRows(firstRow, lastRow);
    if (what.isEmpty())
        return 0;
    const QChar point = DecimalPoint();
    // Most cells of a band hold no variable any more: a search for the
    // first character, when it has no letter case, turns them away cheaply.
    const QChar first = what[0];
    // For a first character without letter case, such as a digit or '{', a case-sensitive search
    // for it rejects most cells before the slower caseless search for the whole string.
    const bool caseless = first.toLower() == first.toUpper();
    auto holds = [&](const QString &text) {
        return (!caseless || text.contains(first)) && text.contains(what, Qt::CaseInsensitive);
    };
    int changed = 0;
    const int last = std::min(lastRow, LastRow());
    for (int r = firstRow; r <= last; ++r) {
        TRow *row = RowAt(r);
        if (!row)
            continue;
        for (TCell &cell : row->Cells) {
            QString text;
            bool inText = false;
            // A text cell that is exactly the searched string, ignoring case, gets with; a text
            // that only contains it gets withInText. Formulas always get with.
            if (cell.Kind == TCell::Text && holds(FBook->FTexts[size_t(cell.V.Text)].Plain)) {
                text = FBook->FTexts[size_t(cell.V.Text)].Plain;
                inText = text.compare(what, Qt::CaseInsensitive) != 0;
            } else if (cell.Kind == TCell::Formula && holds(FFormulas[size_t(cell.V.Formula)].Text)) {
                text = '=' + FFormulas[size_t(cell.V.Formula)].Text;
            } else {
                continue;
            }
            // The result goes through EnterText, so a text replaced by "12" can become a number,
            // and a formula is re-entered as a new formula entry. Replaced texts lose their rich
            // runs. Each cell counts once.
            text.replace(what, inText ? withInText : with, Qt::CaseInsensitive);
            EnterText(cell, text, point);
            ++changed;
        }
    }
    return changed;
}

bool TXlsxSheet::Find(int firstRow, int lastRow, const QString &what, int &row, int &col,
                      int fromRow, int fromCol) const
{
    CheckRows(firstRow, lastRow);
    const int last = std::min(lastRow, LastRow());
    // The search goes row by row and then column by column, case-insensitively, and looks at text
    // cells only.
    for (int r = std::max(firstRow, fromRow); r <= last; ++r) {
        const TRow *current = RowAt(r);
        if (!current)
            continue;
        for (const TCell &cell : current->Cells) {
            // On fromRow, the cells left of fromCol are skipped while fromCol itself is searched,
            // so callers continuing a search pass the column after the last match.
            if (r == fromRow && cell.Col < fromCol)
                continue;
            if (cell.Kind == TCell::Text
                && FBook->FTexts[size_t(cell.V.Text)].Plain.contains(what, Qt::CaseInsensitive)) {
                row = r;
                col = cell.Col;
                return true;
            }
        }
    }
    // On failure both outputs are set to -1.
    row = -1;
    col = -1;
    return false;
}

bool TXlsxSheet::HasComment(int row, int col) const
{
    CheckPosition(row, col);
    const TCell *cell = CellAt(row, col);
    return cell && cell->Comment >= 0;
}

QString TXlsxSheet::Comment(int row, int col) const
{
    if (!HasComment(row, col))
        throw TWorkbookError(QStringLiteral("В ячейке %1 нет примечания").arg(XlsxCellName(col, row)));
    return FBook->FNotes[size_t(CellAt(row, col)->Comment)].Text;
}

void TXlsxSheet::SetComment(int row, int col, const QString &text)
{
    CheckPosition(row, col);
    // The cell gets a new note index; a previous note stays in the workbook's note list.
    EnsureCell(row, col).Comment = FBook->AddNote(text, QString());
}

void TXlsxSheet::ClearComment(int row, int col)
{
    CheckPosition(row, col);
    // Only the cell's link to its note is removed, and only for an existing cell.
    if (CellAt(row, col))
        EnsureCell(row, col).Comment = -1;
}

// ---------------------------------------------------------------- formulas

int TXlsxSheet::AddFormula(const QString &text, int arrayRows, int arrayCols)
{
    TFormula formula;
    formula.Text = text;
    formula.ArrayRows = arrayRows;
    formula.ArrayCols = arrayCols;
    FFormulas.push_back(std::move(formula));
    // The id is the position in FFormulas and is never reused, since released entries stay in
    // place.
    const int id = int(FFormulas.size()) - 1;
    UpdateFormulaRows(id);
    IndexFormula(id);
    // Formulas whose references name any sheet are also listed in FQualified.
    if (FFormulas.back().Qualified)
        FQualified.push_back(id);
    return id;
}

void TXlsxSheet::UpdateFormulaRows(int id)
{
    TFormula &formula = FFormulas[size_t(id)];
    int maxRow = 0;
    bool qualified = false;
    // The rewrite is used only as a scan: the callback returns true and changes nothing.
    // "A3+Other!B9+B5" gives MaxRow 5 and Qualified true.
    XlsxRewriteFormula(formula.Text, [&](const QString &sheet, TXlsxArea &area) {
        qualified = qualified || !sheet.isEmpty();
        if (sheet.isEmpty() || XlsxSameSheet(sheet, FName))
            maxRow = std::max(maxRow, area.IsRange ? area.Row2 : area.Row1);
        return true;
    });
    // MaxRow counts only areas on this sheet and stays 0 when there are none.
    formula.MaxRow = maxRow;
    formula.Qualified = qualified;
}

void TXlsxSheet::IndexFormula(int id)
{
    const int maxRow = FFormulas[size_t(id)].MaxRow;
    // A formula without references to this sheet is kept out of the order, because no row move
    // here can change it.
    if (maxRow <= 0)
        return;
    // upper_bound keeps formulas with equal MaxRow in the order they were added.
    auto at = std::upper_bound(FFormulaOrder.begin(), FFormulaOrder.end(), maxRow,
                               [&](int value, int other) { return value < FFormulas[size_t(other)].MaxRow; });
    FFormulaOrder.insert(at, id);
}

QString TXlsxSheet::ShiftedFormula(const QString &text, const QString &sheet, bool own,
                                   const TXlsxRowShift &shift) const
{
    return XlsxRewriteFormula(text, [&](const QString &named, TXlsxArea &area) {
        const bool applies = named.isEmpty() ? own : XlsxSameSheet(named, sheet);
        return !applies || XlsxShiftArea(area, shift);
    });
}

void TXlsxSheet::ShiftFormulas(const TXlsxRowShift &shift)
{
    auto byMaxRow = [&](int a, int b) { return FFormulas[size_t(a)].MaxRow < FFormulas[size_t(b)].MaxRow; };
    // Only formulas whose MaxRow is at least the shift row can refer to moved rows, so the work
    // starts at the first such entry of the MaxRow order.
    auto tail = std::lower_bound(FFormulaOrder.begin(), FFormulaOrder.end(), shift.At,
                                 [&](int id, int value) { return FFormulas[size_t(id)].MaxRow < value; });
    const size_t start = size_t(tail - FFormulaOrder.begin());
    std::vector<int> moved;
    for (size_t i = start; i < FFormulaOrder.size(); ++i) {
        const int id = FFormulaOrder[i];
        TFormula &formula = FFormulas[size_t(id)];
        // Dead formulas are skipped, so rebuilding the tail also drops them from the order.
        if (!formula.Live)
            continue;
        formula.Text = ShiftedFormula(formula.Text, FName, true, shift);
        UpdateFormulaRows(id);
        if (formula.MaxRow > 0)
            moved.push_back(id);
    }
    // The tail is rebuilt from the rewritten formulas. Those left without references to this sheet
    // drop out of the order.
    FFormulaOrder.resize(start);
    std::stable_sort(moved.begin(), moved.end(), byMaxRow);
    FFormulaOrder.insert(FFormulaOrder.end(), moved.begin(), moved.end());
    // A deletion can move a tail entry below the head's entries, and then the two sorted parts are
    // merged. With shift row 10 and 5 rows deleted, MaxRow 12 becomes 7 and lands before a head
    // entry with MaxRow 8.
    if (start > 0 && start < FFormulaOrder.size() && byMaxRow(FFormulaOrder[start], FFormulaOrder[start - 1]))
        std::inplace_merge(FFormulaOrder.begin(), FFormulaOrder.begin() + long(start), FFormulaOrder.end(), byMaxRow);
}

void TXlsxSheet::ShiftMerges(const TXlsxRowShift &shift)
{
    auto byRow2 = [](const TXlsxRange &a, const TXlsxRange &b) { return a.Row2 < b.Row2; };
    // Merges ending above the shift row cannot move and stay untouched.
    auto tail = std::lower_bound(FMerges.begin(), FMerges.end(), shift.At,
                                 [](const TXlsxRange &m, int value) { return m.Row2 < value; });
    const size_t start = size_t(tail - FMerges.begin());
    std::vector<TXlsxRange> moved;
    for (size_t i = start; i < FMerges.size(); ++i) {
        TXlsxRange m = FMerges[i];
        TXlsxArea area;
        area.Row1 = m.Row1;
        area.Row2 = m.Row2;
        area.Col1 = m.Col1;
        area.Col2 = m.Col2;
        area.IsRange = true;
        // A merge whose area cannot be shifted is dropped. Columns never change here.
        if (!XlsxShiftArea(area, shift))
            continue;
        m.Row1 = area.Row1;
        m.Row2 = area.Row2;
        // A merge shrunk to one cell is dropped.
        if (m.Row1 != m.Row2 || m.Col1 != m.Col2)
            moved.push_back(m);
    }
    FMerges.resize(start);
    std::stable_sort(moved.begin(), moved.end(), byRow2);
    FMerges.insert(FMerges.end(), moved.begin(), moved.end());
    // The same repair of the order as in ShiftFormulas, here by last row.
    if (start > 0 && start < FMerges.size() && byRow2(FMerges[start], FMerges[start - 1]))
        std::inplace_merge(FMerges.begin(), FMerges.begin() + long(start), FMerges.end(), byRow2);
}

void TXlsxSheet::ShiftEverything(const TXlsxRowShift &shift)
{
    // Formulas and merges of this sheet are shifted first, then the listed nodes, then the
    // workbook's names and the formulas of other sheets.
    ShiftFormulas(shift);
    ShiftMerges(shift);
    for (TAdjustable &item : FAdjustables) {
        if (!item.Node)
            continue;
        if (!item.Attribute) {
            // A formula text node is rewritten with unqualified references taken as this sheet's.
            const QString text = ShiftedFormula(XlsxUtf8(item.Node.child_value()), FName, true, shift);
            item.Node.text().set(XlsxStd(text).c_str());
            continue;
        }
        pugi::xml_attribute attr = item.Node.attribute(item.Attribute);
        if (item.RowNumber) {
            // A page break sits below the row it names (0-based "id" after it).
            const int row = attr.as_int();
            // Inserting 2 rows at 5 moves id 7 to 9. Deleting 3 rows at 5 moves id 6 to max(4, 3)
            // = 4 and leaves id 4 unchanged.
            if (row >= shift.At)
                attr.set_value(shift.Delete ? std::max(shift.At - 1, row - shift.Count) : row + shift.Count);
            continue;
        }
        // An area list emptied by a deletion removes its node from the XML. The entry is nulled so
        // that later shifts skip it.
        const QString list = XlsxShiftAreaList(XlsxUtf8(attr.value()), shift);
        if (list.isEmpty()) {
            item.Node.parent().remove_child(item.Node);
            item.Node = pugi::xml_node();
        } else {
            attr.set_value(XlsxStd(list).c_str());
        }
    }
    FBook->ShiftNames(*this, shift);
    FBook->ShiftForeignFormulas(*this, shift);
}

// ---------------------------------------------------------------- rows

void TXlsxSheet::InsertRows(int at, int count)
{
    // at must be a valid row; a count of zero or less does nothing.
    CheckRows(at, at);
    if (count <= 0)
        return;
    // The used rows plus the new ones must still fit in the sheet.
    if (LastRow() + count > XlsxMaxRow)
        throw TWorkbookError(QStringLiteral("Нельзя вставить строки: лист %1 заполнен до конца").arg(FName));
    // Rows at and below at move down by count, leaving null slots for the new rows. With 10 slots,
    // at 4 and count 2, rows 4 to 10 move to 6 to 12. Inserting past the last used row moves no
    // records and only shifts references.
    if (at <= LastRow()) {
        const size_t oldSize = FRows.size();
        FRows.resize(oldSize + size_t(count));
        std::move_backward(FRows.begin() + (at - 1), FRows.begin() + long(oldSize), FRows.end());
    }
    ShiftEverything({at, count, false});
}

void TXlsxSheet::DeleteRows(int first, int last)
{
    CheckRows(first, last);
    // Formulas in the deleted rows are released first, so that ShiftFormulas skips their entries.
    const int end = std::min(last, LastRow());
    for (int r = first; r <= end; ++r)
        if (TRow *row = RowAt(r))
            for (TCell &cell : row->Cells)
                ReleaseCell(cell);
    // Only rows that have records are erased; the shift below still uses the full requested count.
    if (first <= end)
        FRows.erase(FRows.begin() + (first - 1), FRows.begin() + end);
    ShiftEverything({first, last - first + 1, true});
}

void TXlsxSheet::InsertCopiedRows(int first, int last, int at)
{
    CheckRows(first, last);
    CheckRows(at, at);
    // at may equal first, which inserts the copies just above the source rows.
    if (at > first && at <= last)
        throw TWorkbookError(QStringLiteral("Строки %1:%2 нельзя вставить внутрь самих себя (строка %3)")
                                 .arg(first).arg(last).arg(at));
    const int count = last - first + 1;
    InsertRows(at, count);
    // When the source lies at or below at, InsertRows pushed it down by count. first 3, last 4 and
    // at 2 give count 2, source 5 and offset -3.
    const int source = first >= at ? first + count : first;
    const int offset = at - source;
    for (int i = 0; i < count; ++i) {
        const TRow *from = RowAt(source + i);
        if (!from)
            continue;
        // The copy shares text and note indexes with the source; only formula cells get new
        // entries.
        auto copy = std::make_unique<TRow>(*from);
        for (TCell &cell : copy->Cells) {
            if (cell.Kind != TCell::Formula)
                continue;
            const TFormula &original = FFormulas[size_t(cell.V.Formula)];
            // Every area of a copied formula moves by the row offset, whatever sheet it names.
            const QString text = XlsxRewriteFormula(original.Text, [&](const QString &, TXlsxArea &area) {
                return XlsxTranslateArea(area, offset, 0);
            });
            cell.V.Formula = AddFormula(text, original.ArrayRows, original.ArrayCols);
        }
        // FRows may end before the target slot when the insertion lay past the last row record.
        if (at + i > int(FRows.size()))
            FRows.resize(size_t(at + i));
        FRows[size_t(at + i - 1)] = std::move(copy);
    }
    auto byRow2 = [](const TXlsxRange &a, const TXlsxRange &b) { return a.Row2 < b.Row2; };
    // Merges whose last row lies inside the source rows are found by binary search on the Row2
    // order. Only those that also start inside the source rows are copied.
    auto lo = std::lower_bound(FMerges.begin(), FMerges.end(), TXlsxRange{0, 0, source, 0}, byRow2);
    auto hi = std::upper_bound(lo, FMerges.end(), TXlsxRange{0, 0, source + count - 1, 0}, byRow2);
    // Copies are collected first because inserting into FMerges while walking it would invalidate
    // lo and hi.
    std::vector<TXlsxRange> copies;
    for (auto it = lo; it != hi; ++it)
        if (it->Row1 >= source)
            copies.push_back({it->Row1 + offset, it->Col1, it->Row2 + offset, it->Col2});
    for (const TXlsxRange &m : copies)
        FMerges.insert(std::upper_bound(FMerges.begin(), FMerges.end(), m, byRow2), m);
}

double TXlsxSheet::RowHeight(int row) const
{
    CheckPosition(row, 1);
    const TRow *r = RowAt(row);
    return r ? r->Height : 0;
}

void TXlsxSheet::SetRowHeight(int row, double points)
{
    CheckPosition(row, 1);
    TRow &r = EnsureRow(row);
    r.Height = points;
    // A height of zero or less clears the custom flag, and WriteSheetData then writes no height.
    r.CustomHeight = points > 0;
}

void TXlsxSheet::MergeCells(const TXlsxRange &range)
{
    CheckPosition(range.Row1, range.Col1);
    CheckPosition(range.Row2, range.Col2);
    // Overlap with existing merges is not checked.
    if (range.Row2 < range.Row1 || range.Col2 < range.Col1)
        throw TWorkbookError(QStringLiteral("Недопустимый диапазон объединения"));
    auto byRow2 = [](const TXlsxRange &a, const TXlsxRange &b) { return a.Row2 < b.Row2; };
    // The insertion keeps FMerges ordered by last row.
    FMerges.insert(std::upper_bound(FMerges.begin(), FMerges.end(), range, byRow2), range);
}

QList<TXlsxRange> TXlsxSheet::MergedRanges() const
{
    // The returned list is ordered by top-left corner; FMerges itself stays in last-row order.
    QList<TXlsxRange> ranges(FMerges.begin(), FMerges.end());
    std::sort(ranges.begin(), ranges.end(), [](const TXlsxRange &a, const TXlsxRange &b) {
        return std::tie(a.Row1, a.Col1) < std::tie(b.Row1, b.Col1);
    });
    return ranges;
}

pugi::xml_node TXlsxSheet::SheetChild(const char *name, bool create)
{
    pugi::xml_node root = FDoc->child("worksheet");
    pugi::xml_node node = root.child(name);
    // A created element is placed where the worksheet format requires it.
    if (!node && create)
        node = XlsxInsertOrdered(root, name, XlsxWorksheetOrder());
    return node;
}

pugi::xml_node TXlsxSheet::ColumnNode(int col)
{
    CheckPosition(1, col);
    pugi::xml_node cols = SheetChild("cols", true);
    for (pugi::xml_node c : cols.children("col")) {
        // A col element covers columns min to max. The span holding col is split into up to three
        // copies so that only col changes: 2 to 6 with col 4 gives 2 to 3, 4 to 4 and 5 to 6, each
        // keeping the old attributes.
        const int min = c.attribute("min").as_int(), max = c.attribute("max").as_int();
        if (col < min || col > max)
            continue;
        // Split a span so that only this column changes.
        if (min < col)
            cols.insert_copy_before(c, c).attribute("max").set_value(col - 1);
        if (max > col)
            cols.insert_copy_after(c, c).attribute("min").set_value(col + 1);
        c.attribute("min").set_value(col);
        c.attribute("max").set_value(col);
        return c;
    }
    // With no span covering col, the new element goes before the first span starting beyond it,
    // keeping the spans in ascending order.
    pugi::xml_node next;
    for (pugi::xml_node c : cols.children("col"))
        if (c.attribute("min").as_int() > col) {
            next = c;
            break;
        }
    pugi::xml_node node = next ? cols.insert_child_before("col", next) : cols.append_child("col");
    node.append_attribute("min") = col;
    node.append_attribute("max") = col;
    node.append_attribute("width") = 9.140625;
    return node;
}

void TXlsxSheet::SetColumnWidth(int col, double width)
{
    pugi::xml_node node = ColumnNode(col);
    // The attributes are added when missing and then assigned.
    for (const char *name : {"width", "customWidth"})
        if (!node.attribute(name))
            node.append_attribute(name);
    node.attribute("width") = width;
    node.attribute("customWidth") = 1;
}

void TXlsxSheet::SetColumnHidden(int col, bool hidden)
{
    pugi::xml_node node = ColumnNode(col);
    if (!node.attribute("hidden"))
        node.append_attribute("hidden");
    node.attribute("hidden") = hidden ? 1 : 0;
}

void TXlsxSheet::SetLandscape(bool landscape)
{
    pugi::xml_node setup = SheetChild("pageSetup", true);
    // An existing paper size is kept; only a missing one gets 9.
    if (!setup.attribute("paperSize"))
        setup.append_attribute("paperSize") = 9;
    if (!setup.attribute("orientation"))
        setup.append_attribute("orientation");
    setup.attribute("orientation") = landscape ? "landscape" : "portrait";
}

void TXlsxSheet::SetFitToWidth(bool fit)
{
    pugi::xml_node props = ChildOrCreate(SheetChild("sheetPr", true), "pageSetUpPr");
    if (!props.attribute("fitToPage"))
        props.append_attribute("fitToPage");
    props.attribute("fitToPage") = fit ? 1 : 0;
    pugi::xml_node setup = SheetChild("pageSetup", true);
    for (const char *name : {"fitToWidth", "fitToHeight"})
        if (!setup.attribute(name))
            setup.append_attribute(name);
    // fitToWidth 1 and fitToHeight 0 are written whatever fit is; only fitToPage follows the flag.
    setup.attribute("fitToWidth") = 1;
    setup.attribute("fitToHeight") = 0;
}

void TXlsxSheet::WriteSheetData(std::string &out, const std::vector<int> &textIndex) const
{
    for (size_t i = 0; i < FRows.size(); ++i) {
        const TRow *row = FRows[i].get();
        // Rows are skipped when they have no record, or when they have no cells, no height, no row
        // style and are not hidden.
        if (!row || (row->Cells.empty() && row->Height <= 0 && row->Style < 0 && !row->Hidden))
            continue;
        const int r = int(i) + 1;
        out += "<row r=\"";
        XlsxAppendInt(out, r);
        out += '"';
        if (row->Style >= 0) {
            out += " s=\"";
            XlsxAppendInt(out, row->Style);
            out += "\" customFormat=\"1\"";
        }
        if (row->Height > 0) {
            out += " ht=\"";
            XlsxAppendDouble(out, row->Height);
            out += row->CustomHeight ? "\" customHeight=\"1\"" : "\"";
        }
        if (row->Hidden)
            out += " hidden=\"1\"";
        if (row->OutlineLevel > 0) {
            out += " outlineLevel=\"";
            XlsxAppendInt(out, row->OutlineLevel);
            out += '"';
        }
        out += '>';
        for (const TCell &cell : row->Cells) {
            // Blank cells are written only when they carry a style, as an empty c element.
            if (cell.Kind == TCell::Blank && cell.Style == 0)
                continue;
            out += "<c r=\"";
            XlsxAppendCellName(out, cell.Col, r);
            out += '"';
            if (cell.Style != 0) {
                out += " s=\"";
                XlsxAppendInt(out, cell.Style);
                out += '"';
            }
            switch (cell.Kind) {
            case TCell::Blank:
                out += "/>";
                break;
            case TCell::Number:
                out += "><v>";
                XlsxAppendDouble(out, cell.V.Number);
                out += "</v></c>";
                break;
            case TCell::Text:
                out += " t=\"s\"><v>";
                // textIndex maps the workbook text id held in the cell to the number written in v.
                XlsxAppendInt(out, textIndex[size_t(cell.V.Text)]);
                out += "</v></c>";
                break;
            case TCell::Bool:
                out += cell.V.Number != 0 ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
                break;
            case TCell::Error:
                out += " t=\"e\"><v>";
                XlsxAppendEscaped(out, FBook->FTexts[size_t(cell.V.Text)].Plain);
                out += "</v></c>";
                break;
            case TCell::Formula: {
                const TFormula &formula = FFormulas[size_t(cell.V.Formula)];
                out += "><f";
                // The array ref runs from the cell over the stored size: 3 rows by 2 columns at B2
                // give "B2:C4".
                if (formula.ArrayRows > 0) {
                    out += " t=\"array\" ref=\"";
                    XlsxAppendCellName(out, cell.Col, r);
                    out += ':';
                    XlsxAppendCellName(out, cell.Col + formula.ArrayCols - 1, r + formula.ArrayRows - 1);
                    out += '"';
                }
                out += '>';
                XlsxAppendEscaped(out, formula.Text);
                out += "</f>";
                // Only a cached value set through SetFormula with a value is written; loaded
                // formulas carry none.
                if (formula.HasValue) {
                    out += "<v>";
                    XlsxAppendDouble(out, formula.Value);
                    out += "</v>";
                }
                out += "</c>";
                break;
            }
            }
        }
        out += "</row>";
    }
}

std::string TXlsxSheet::Save(const std::vector<int> &textIndex, const std::string &legacyDrawingRelId) const
{
    pugi::xml_document doc;
    doc.reset(*FDoc);
    pugi::xml_node root = doc.child("worksheet");
    // The dimension runs from A1 to the last row with cells and the widest last column; a sheet
    // with no cells gives "A1:A1".
    int lastCol = 1, lastRow = 1;
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i] && !FRows[i]->Cells.empty()) {
            lastRow = int(i) + 1;
            lastCol = std::max(lastCol, FRows[i]->Cells.back().Col);
        }
    pugi::xml_node dimension = root.child("dimension");
    if (!dimension)
        dimension = XlsxInsertOrdered(root, "dimension", XlsxWorksheetOrder());
    if (!dimension.attribute("ref"))
        dimension.append_attribute("ref");
    dimension.attribute("ref") = XlsxStd("A1:" + XlsxCellName(lastCol, lastRow)).c_str();
    // Load removed mergeCells from FDoc, so the element is built fresh in the copy from FMerges on
    // every save.
    if (!FMerges.empty()) {
        pugi::xml_node merges = XlsxInsertOrdered(root, "mergeCells", XlsxWorksheetOrder());
        merges.append_attribute("count") = int(FMerges.size());
        for (const TXlsxRange &m : MergedRanges()) {
            const QString ref = XlsxCellName(m.Col1, m.Row1) + ':' + XlsxCellName(m.Col2, m.Row2);
            merges.append_child("mergeCell").append_attribute("ref") = XlsxStd(ref).c_str();
        }
    }
    // The prefix binding is added only when the root does not already declare it.
    if (!legacyDrawingRelId.empty()) {
        if (!root.attribute("xmlns:r"))
            root.append_attribute("xmlns:r") = RelNs;
        XlsxInsertOrdered(root, "legacyDrawing", XlsxWorksheetOrder())
            .append_attribute("r:id") = legacyDrawingRelId.c_str();
    }
    const std::string shell = XlsxXmlText(doc);
    // The copy still holds the marker text from Load, and the row XML replaces it in the
    // serialised text.
    const size_t marker = shell.find(SheetDataMarker);
    std::string out;
    out.reserve(shell.size() + FRows.size() * 64);
    // The serialised sheet is split at the marker: the text before it, then the rows, then the
    // text after it.
    out.append(shell, 0, marker);
    WriteSheetData(out, textIndex);
    out.append(shell, marker + std::strlen(SheetDataMarker), std::string::npos);
    return out;
}

