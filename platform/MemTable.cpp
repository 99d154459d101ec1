/*
 * Keeps a table's rows column by column and serves them to Qt views as a read-only
 * QAbstractTableModel. TMemRows does the storage: Converted brings each value to its field's kind,
 * Store writes it into the array of that kind with a null flag, and texts go into one pool per
 * rows object, found through a hash and, for the typed setters, through a small per-column cache
 * of recent places. TMemTable holds one TMemRows and its own copy of the field list. It wraps each
 * change in the model's insert, change or reset signals, and can swap in rows filled elsewhere,
 * freeing the old ones on a pool thread when there are many. All fields are added before the first
 * row.
 */
#include "platform/MemTable.h"

#include <QCollator>
#include <QLocale>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <limits>
#include <malloc.h>
#include <memory>
#include <numeric>
#include <utility>

#include "platform/TDateTime.h"

namespace {
// Rounds to the nearest kopeck instead of truncating, so 12.34, whose product with 100 may land
// just below 1234, still stores 1234.
qint64 Kopecks(double amount)
{
    return std::llround(amount * 100.0);
}

// Brings a value to what the field's kind stores. An invalid or null value gives an invalid
// QVariant, a blank. A text value is cut when the field's width is positive: with width 20, a
// 25-character text keeps its first 20.
QVariant Converted(const TFieldDef &def, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (def.Kind) {
    // Only a Double or Float value is rounded, so 2.5 gives 2 and 3.5 gives 4; any other type goes
    // through toInt.
    case TFieldKind::Integer:
        // rint rounds half to even in the default rounding mode (and, unlike
        // nearbyint, does not save and restore the FP environment per value).
        return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float
                   ? int(std::rint(value.toDouble()))
                   : value.toInt();
    case TFieldKind::Float:
    case TFieldKind::Currency:
        return value.toDouble();
    case TFieldKind::DateTime:
        // A QDateTime becomes the stored double through DateTimeFromQt; any other value is taken
        // as that double already.
        return value.typeId() == QMetaType::QDateTime ? DateTimeFromQt(value.toDateTime())
                                                      : value.toDouble();
    case TFieldKind::Boolean:
        return value.toBool();
    case TFieldKind::Text:
        break;
    }
    const QString text = value.toString();
    return def.Width > 0 ? text.left(def.Width) : text;
}

// A column's values in `order`; one column at a time, so that reordering a
// million rows needs room for one more column only.
template <typename T>
void Permute(std::vector<T> &values, const std::vector<int> &order)
{
    // A column keeps values only in the array of its kind; the other arrays stay empty and are
    // skipped here.
    if (values.empty())
        return;
    std::vector<T> ordered(order.size());
    // ordered[i] takes the value of row order[i]: order 2, 0, 1 over a, b, c gives c, a, b.
    for (size_t i = 0; i < order.size(); ++i)
        ordered[i] = values[size_t(order[i])];
    values.swap(ordered);
}
// The arrays' memory goes back to the system, not only to the allocator: a
// list of a million rows closed would otherwise stay resident.
void Free(TMemRows &&rows)
{
    // Checked before the reset, because afterwards the count is zero; an empty rows object skips
    // the trim.
    const bool held = rows.Count() > 0;
    rows = TMemRows();
    if (held)
        malloc_trim(0);
}
} // namespace

int CompareTexts(const QString &a, const QString &b)
{
    // Made and used once here, so that workers sorting at the same time
    // find it ready and only read it.
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Russian, QLocale::Russia));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        // Numeric mode puts "item 9" before "item 10".
        c.setNumericMode(true);
        c.compare(QStringLiteral("a"), QStringLiteral("b"));
        return c;
    }();
    const int order = collator.compare(a, b);
    // The collator's result is brought to -1, 0 or 1 whatever its magnitude.
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// ------------------------------------------------------------ the rows

TMemRows::TMemRows(QList<TFieldDef> fields) : FFields(std::move(fields)), FColumns(size_t(FFields.size()))
{
}

void TMemRows::AddField(const TFieldDef &def)
{
    // Rows that already exist would be one value short in the new column, so a field is added only
    // while there are no rows.
    Q_ASSERT(FCount == 0);
    FFields.append(def);
    FColumns.emplace_back();
}

// One blank value more in every column (pushed, not resized: a million
// rows appended one by one stay on the arrays' fast path).
void TMemRows::AddBlankRow()
{
    for (int f = 0; f < FFields.size(); ++f) {
        TColumn &column = FColumns[size_t(f)];
        switch (FFields[f].Kind) {
        case TFieldKind::Integer:
        case TFieldKind::Boolean: column.Small.push_back(0); break;
        // A Text column marks blankness as place -1 and has no Null entry, so continue skips the
        // push below.
        case TFieldKind::Text: column.Small.push_back(-1); continue;
        case TFieldKind::Currency: column.Money.push_back(0); break;
        case TFieldKind::Float:
        case TFieldKind::DateTime: column.Real.push_back(0); break;
        }
        // Every new value of the other kinds starts blank until Store or a typed setter clears the
        // flag.
        column.Null.push_back(true);
    }
}

void TMemRows::Reserve(int rows)
{
    for (int f = 0; f < FFields.size(); ++f) {
        TColumn &column = FColumns[size_t(f)];
        switch (FFields[f].Kind) {
        case TFieldKind::Integer:
        case TFieldKind::Boolean:
        case TFieldKind::Text: column.Small.reserve(size_t(rows)); break;
        case TFieldKind::Currency: column.Money.reserve(size_t(rows)); break;
        case TFieldKind::Float:
        case TFieldKind::DateTime: column.Real.reserve(size_t(rows)); break;
        }
        // Text columns never use Null, so nothing is reserved for them there.
        if (FFields[f].Kind != TFieldKind::Text)
            column.Null.reserve(size_t(rows));
    }
}

// Looks the text up in the hash first, so equal texts share one place. A new text is appended and
// indexed, and its place is the pool's size before the append (0, 1, 2, ...).
qint32 TMemRows::PooledText(const QString &text)
{
    const auto found = FTextIndex.constFind(text);
    if (found != FTextIndex.cend())
        return found.value();
    const qint32 index = qint32(FTexts.size());
    FTexts.append(text);
    FTextIndex.insert(text, index);
    return index;
}

void TMemRows::Store(int row, int field, const QVariant &value)
{
    // The row must already exist: Store only overwrites and never grows the arrays.
    TColumn &column = FColumns[size_t(field)];
    const size_t at = size_t(row);
    const TFieldKind kind = FFields[field].Kind;
    if (kind == TFieldKind::Text) {
        // A null text becomes -1; any other text is pooled, and equal texts share a place.
        column.Small[at] = value.isNull() ? -1 : PooledText(value.toString());
        return;
    }
    column.Null[at] = value.isNull();
    switch (kind) {
    case TFieldKind::Integer: column.Small[at] = value.isNull() ? 0 : value.toInt(); break;
    case TFieldKind::Boolean: column.Small[at] = value.toBool() ? 1 : 0; break;
    case TFieldKind::Currency: column.Money[at] = value.isNull() ? 0 : Kopecks(value.toDouble()); break;
    case TFieldKind::Float:
    case TFieldKind::DateTime: column.Real[at] = value.toDouble(); break;
    case TFieldKind::Text: break;
    }
}

int TMemRows::Append(const QVariantList &values)
{
    const int row = FCount;
    AddBlankRow();
    // The count is raised before the values are stored. Values past the field count are ignored,
    // and missing ones stay blank.
    FCount = row + 1;
    for (int f = 0; f < FFields.size() && f < values.size(); ++f)
        Store(row, f, Converted(FFields[f], values[f]));
    return row;
}

void TMemRows::SetValue(int row, int field, const QVariant &value)
{
    Store(row, field, Converted(FFields[field], value));
}

int TMemRows::AppendBlank()
{
    AddBlankRow();
    // Returns the index of the new row, which is the count before it grew.
    return FCount++;
}

void TMemRows::SetInteger(int row, int field, qint32 value)
{
    Q_ASSERT(FFields[field].Kind == TFieldKind::Integer);
    TColumn &column = FColumns[size_t(field)];
    // Writes the number straight into the array and clears the blank flag, without going through
    // Converted.
    column.Small[size_t(row)] = value;
    column.Null[size_t(row)] = false;
}

void TMemRows::SetMoney(int row, int field, double amount)
{
    Q_ASSERT(FFields[field].Kind == TFieldKind::Currency);
    TColumn &column = FColumns[size_t(field)];
    // Kept as whole kopecks like every Currency value, so Value returns it divided by 100.
    column.Money[size_t(row)] = Kopecks(amount);
    column.Null[size_t(row)] = false;
}

void TMemRows::SetReal(int row, int field, double value)
{
    Q_ASSERT(FFields[field].Kind == TFieldKind::Float || FFields[field].Kind == TFieldKind::DateTime);
    TColumn &column = FColumns[size_t(field)];
    column.Real[size_t(row)] = value;
    column.Null[size_t(row)] = false;
}

void TMemRows::SetText(int row, int field, const QString &text)
{
    // Cut to the width and pooled through the recent cache, then stored.
    SetTextPlace(row, field, TextPlace(field, text));
}

qint32 TMemRows::TextPlace(int field, const QString &text)
{
    Q_ASSERT(FFields[field].Kind == TFieldKind::Text);
    const int width = FFields[field].Width;
    const QString kept = width > 0 && text.size() > width ? text.left(width) : text;
    // The most recently stored places sit first, and -1 ends the filled part, so the scan stops at
    // the first unused slot.
    std::array<qint32, 8> &recent = FColumns[size_t(field)].Recent;
    for (size_t i = 0; i < recent.size() && recent[i] >= 0; ++i) {
        if (FTexts.at(recent[i]) == kept) {
            // A hit moves to the front. With recent 5, 3, -1, ... and the text at place 3 found at
            // i 1, the rotate gives 3, 5, -1, ... and 3 is returned.
            std::rotate(recent.begin(), recent.begin() + qsizetype(i), recent.begin() + qsizetype(i) + 1);
            return recent[0];
        }
    }
    const qint32 pooled = PooledText(kept);
    // A miss shifts every slot one along, dropping the eighth, and puts the new place first.
    std::rotate(recent.begin(), recent.end() - 1, recent.end());
    recent[0] = pooled;
    return pooled;
}

void TMemRows::SetTextPlace(int row, int field, qint32 place)
{
    // The place must already be in the pool, as TextPlace or an earlier store gave it.
    Q_ASSERT(FFields[field].Kind == TFieldKind::Text && place >= 0 && place < FTexts.size());
    FColumns[size_t(field)].Small[size_t(row)] = place;
}

void TMemRows::Reorder(const std::vector<int> &order)
{
    // Each column array is permuted in turn. The pool and its index stay as they are, since places
    // do not depend on row order.
    Q_ASSERT(order.size() == size_t(FCount));
    for (TColumn &column : FColumns) {
        Permute(column.Small, order);
        Permute(column.Money, order);
        Permute(column.Real, order);
        Permute(column.Null, order);
    }
}

void TMemRows::SetOwnText(int row, int field, const QString &text)
{
    Q_ASSERT(FFields[field].Kind == TFieldKind::Text);
    const int width = FFields[field].Width;
    // The text's place is the pool's size before the append. It is not entered in the hash, so a
    // later pooled store of the same text gets a place of its own.
    FColumns[size_t(field)].Small[size_t(row)] = qint32(FTexts.size());
    FTexts.append(width > 0 && text.size() > width ? text.left(width) : text);
}

QVariant TMemRows::Value(int row, int field) const
{
    Q_ASSERT(row >= 0 && row < FCount);
    const TColumn &column = FColumns[size_t(field)];
    const size_t at = size_t(row);
    const TFieldKind kind = FFields[field].Kind;
    // A Text value is blank only by place -1; its Null array is never read.
    if (kind == TFieldKind::Text)
        return column.Small[at] < 0 ? QVariant() : QVariant(FTexts.at(column.Small[at]));
    if (column.Null[at])
        return {};
    switch (kind) {
    case TFieldKind::Integer: return column.Small[at];
    case TFieldKind::Boolean: return column.Small[at] != 0;
    // Kopecks back to money: 1234 gives 12.34.
    case TFieldKind::Currency: return double(column.Money[at]) / 100.0;
    case TFieldKind::Float:
    case TFieldKind::DateTime: return column.Real[at];
    case TFieldKind::Text: break;
    }
    return {};
}

const QString &TMemRows::Text(int row, int field) const
{
    // Static, so the reference returned for a blank stays valid after the call.
    static const QString none;
    Q_ASSERT(FFields[field].Kind == TFieldKind::Text);
    const qint32 text = FColumns[size_t(field)].Small[size_t(row)];
    return text < 0 ? none : FTexts.at(text);
}

namespace {
// Sizes `to` to the row list and fills it with the values of those rows, in the list's order.
template <typename T>
void Pick(std::vector<T> &to, const std::vector<T> &from, const std::vector<int> &rows)
{
    to.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        to[i] = from[size_t(rows[i])];
}
} // namespace

TMemRows TMemRows::Selected(const std::vector<int> &rows) const
{
    TMemRows result(FFields);
    result.FCount = int(rows.size());
    // As many rows (all of them, reordered): the pool is shared as it is.
    const bool samePool = rows.size() == size_t(FCount);
    if (samePool) {
        result.FTexts = FTexts;
        result.FTextIndex = FTextIndex;
    }
    // A text's place in the new pool, given on its first use.
    std::vector<qint32> pooled(samePool ? 0 : size_t(FTexts.size()), -1);
    for (int f = 0; f < FFields.size(); ++f) {
        const TColumn &from = FColumns[size_t(f)];
        TColumn &to = result.FColumns[size_t(f)];
        switch (FFields[f].Kind) {
        case TFieldKind::Text:
            if (samePool) {
                Pick(to.Small, from.Small, rows);
                continue;
            }
            to.Small.resize(rows.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                const qint32 text = from.Small[size_t(rows[i])];
                if (text >= 0 && pooled[size_t(text)] < 0) {
                    pooled[size_t(text)] = qint32(result.FTexts.size());
                    result.FTexts.append(FTexts.at(text));
                    result.FTextIndex.insert(FTexts.at(text), pooled[size_t(text)]);
                }
                to.Small[i] = text < 0 ? -1 : pooled[size_t(text)];
            }
            continue;
        case TFieldKind::Integer:
        case TFieldKind::Boolean: Pick(to.Small, from.Small, rows); break;
        case TFieldKind::Currency: Pick(to.Money, from.Money, rows); break;
        case TFieldKind::Float:
        case TFieldKind::DateTime: Pick(to.Real, from.Real, rows); break;
        }
        // Null flags follow their values for every kind but Text.
        to.Null.resize(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            to.Null[i] = from.Null[size_t(rows[i])];
    }
    return result;
}

QString TMemRows::DisplayText(int row, int field) const
{
    const TFieldDef &def = FFields[field];
    const QVariant value = Value(row, field);
    // A field's own Format wins over the kind's default text.
    return def.Format ? def.Format(value) : TMemTable::DefaultText(def.Kind, value);
}

int TMemRows::FieldIndex(QAnyStringView name) const
{
    // Callers mostly spell a field as it was declared: that cheap pass first.
    for (int i = 0; i < FFields.size(); ++i)
        if (QAnyStringView::compare(name, FFields[i].Name) == 0)
            return i;
    // A case-insensitive second pass; the first field that matches wins.
    for (int i = 0; i < FFields.size(); ++i)
        if (QAnyStringView::compare(name, FFields[i].Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A misspelt field name would lose the value silently; stop at once instead.
int TMemRows::CheckedField(QAnyStringView name) const
{
    const int field = FieldIndex(name);
    // qFatal ends the program, so callers never get -1.
    if (field < 0)
        qFatal("TMemTable: no field \"%s\"", qPrintable(name.toString()));
    return field;
}

void TMemRows::SetValue(int row, QAnyStringView field, const QVariant &value)
{
    SetValue(row, CheckedField(field), value);
}

QVariant TMemRows::Value(int row, QAnyStringView field) const
{
    return Value(row, CheckedField(field));
}

std::vector<double> TMemRows::OrderKeys(int field) const
{
    // Minus infinity sits below every finite key, so blank rows come first.
    constexpr double Blank = -std::numeric_limits<double>::infinity();
    const TColumn &column = FColumns[size_t(field)];
    const TFieldKind kind = FFields[field].Kind;
    std::vector<double> keys(static_cast<size_t>(FCount));
    if (kind == TFieldKind::Text) {
        // The distinct texts are ordered once; a row's key is its text's rank.
        std::vector<qint32> order(size_t(FTexts.size()));
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [this](qint32 a, qint32 b) { return CompareTexts(FTexts.at(a), FTexts.at(b)) < 0; });
        std::vector<double> rank(order.size());
        double next = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            // Neighbours that CompareTexts finds equal share a rank. Texts "b", "A", "a" sort as
            // A, a, b (or a, A, b) and rank 0, 0, 1; ranks are consecutive numbers, not pool
            // places.
            if (i > 0 && CompareTexts(FTexts.at(order[i - 1]), FTexts.at(order[i])) != 0)
                ++next;
            rank[size_t(order[i])] = next;
        }
        for (size_t row = 0; row < keys.size(); ++row)
            keys[row] = column.Small[row] < 0 ? Blank : rank[size_t(column.Small[row])];
        return keys;
    }
    for (size_t row = 0; row < keys.size(); ++row) {
        if (column.Null[row]) {
            keys[row] = Blank;
            continue;
        }
        switch (kind) {
        case TFieldKind::Integer: keys[row] = column.Small[row]; break;
        case TFieldKind::Boolean: keys[row] = column.Small[row] != 0 ? 1 : 0; break;
        // Kopecks as a double keep the money's order, since a double holds whole numbers exactly
        // up to 2^53.
        case TFieldKind::Currency: keys[row] = double(column.Money[row]); break;
        case TFieldKind::Float:
        case TFieldKind::DateTime: keys[row] = column.Real[row]; break;
        case TFieldKind::Text: break;
        }
    }
    return keys;
}

// ------------------------------------------------------------ the table

TMemTable::TMemTable(QObject *parent) : QAbstractTableModel(parent)
{
}

TMemTable::~TMemTable()
{
    // The rows go through Free, so their memory is trimmed back to the system.
    ReleaseRows();
}

int TMemTable::AddField(const TFieldDef &def)
{
    Q_ASSERT(RecordCount() == 0);
    // Views learn of the new column before it is added to both field lists. The table keeps its
    // own copy of the definitions for data and headerData.
    beginInsertColumns({}, FieldCount(), FieldCount());
    FFields.append(def);
    FRows.AddField(def);
    endInsertColumns();
    return FieldCount() - 1;
}

int TMemTable::FieldIndex(QAnyStringView name) const
{
    return FRows.FieldIndex(name);
}

// A misspelt field name would lose the value silently; stop at once instead.
int TMemTable::CheckedField(QAnyStringView name) const
{
    return FRows.CheckedField(name);
}

void TMemTable::BeginUpdate()
{
    // Only the outermost BeginUpdate starts a reset. Nested pairs just count, and the matching
    // outermost EndUpdate ends it.
    if (FUpdateDepth++ == 0)
        beginResetModel();
}

void TMemTable::EndUpdate()
{
    Q_ASSERT(FUpdateDepth > 0);
    if (--FUpdateDepth == 0)
        endResetModel();
}

void TMemTable::Clear()
{
    BeginUpdate();
    // ReleaseRows keeps the fields, so only the rows go.
    ReleaseRows();
    EndUpdate();
}

// Freeing a million old rows' arrays and texts would stall the window that
// shows the new ones: so many are freed in a worker.
void TMemTable::TakeRows(TMemRows &&rows)
{
    constexpr int FreedInWorker = 10000;
    BeginUpdate();
    // The swap happens inside the reset, so views see only the new rows; the old ones are freed
    // after EndUpdate.
    TMemRows old = std::exchange(FRows, std::move(rows));
    EndUpdate();
    if (old.Count() < FreedInWorker)
        return Free(std::move(old));
    // Fewer than 10000 rows are freed on this thread. Larger ones go to a pool task through a
    // shared pointer, and a worker frees them.
    QThreadPool::globalInstance()->start(
        [old = std::make_shared<TMemRows>(std::move(old))] { Free(std::move(*old)); });
}

void TMemTable::ReleaseRows()
{
    // Replaced by empty rows for the table's fields, so the columns survive and later appends
    // work.
    Free(std::exchange(FRows, NewRows()));
}

void TMemTable::Reserve(int rows)
{
    FRows.Reserve(rows);
}

int TMemTable::Append(const QVariantList &values)
{
    const int row = RecordCount();
    // Inside an update the reset covers the row, so no per-row insert signal is sent.
    if (FUpdateDepth == 0)
        beginInsertRows({}, row, row);
    FRows.Append(values);
    if (FUpdateDepth == 0)
        endInsertRows();
    return row;
}

void TMemTable::SetValue(int row, int field, const QVariant &value)
{
    FRows.SetValue(row, field, value);
    // As in Append, an update's reset covers the change, so dataChanged is sent only outside one.
    if (FUpdateDepth == 0)
        emit dataChanged(index(row, field), index(row, field));
}

void TMemTable::SetValue(int row, QAnyStringView field, const QVariant &value)
{
    SetValue(row, CheckedField(field), value);
}

QVariant TMemTable::Value(int row, int field) const
{
    return FRows.Value(row, field);
}

QVariant TMemTable::Value(int row, QAnyStringView field) const
{
    return Value(row, CheckedField(field));
}

QString TMemTable::DisplayText(int row, int field) const
{
    return FRows.DisplayText(row, field);
}

int TMemTable::Locate(QAnyStringView field, const QVariant &value) const
{
    const int f = CheckedField(field);
    // Converted as a stored value would be, so searching 2.5 in an Integer field looks for 2, and
    // a long text is cut to the width.
    const QVariant wanted = Converted(FFields[f], value);
    // A number other than 0 (a blank is stored as 0) is compared as stored,
    // without a QVariant per row.
    if (FFields[f].Kind == TFieldKind::Integer && wanted.isValid() && wanted.toInt() != 0) {
        const qint32 number = wanted.toInt();
        for (int row = 0; row < RecordCount(); ++row)
            if (FRows.Integer(row, f) == number)
                return row;
        return -1;
    }
    // Otherwise each row's value is built as a QVariant and compared.
    for (int row = 0; row < RecordCount(); ++row)
        if (Value(row, f) == wanted)
            return row;
    return -1;
}

QString TMemTable::DefaultText(TFieldKind kind, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    // Made once; Russian formatting brings its own decimal and group separators.
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    switch (kind) {
    case TFieldKind::Integer: return QString::number(value.toInt());
    // Always two decimals.
    case TFieldKind::Float: return russian.toString(value.toDouble(), 'f', 2);
    case TFieldKind::Currency: return russian.toString(value.toDouble(), 'f', 2) + QStringLiteral(" ₽");
    case TFieldKind::DateTime: {
        const double moment = value.toDouble();
        // Moment 0 means no moment and shows empty, as IsBlank treats it.
        if (moment == 0)
            return {};
        // A whole number is a midnight and shows as the date alone; a fraction adds the time.
        const bool midnight = moment == std::floor(moment);
        return DateTimeToQt(moment).toString(midnight ? QStringLiteral("dd.MM.yyyy")
                                                      : QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    case TFieldKind::Boolean: return value.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
    case TFieldKind::Text: break;
    }
    return value.toString();
}

bool TMemTable::IsBlank(TFieldKind kind, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    if (kind == TFieldKind::Text)
        return value.toString().isEmpty();
    if (kind == TFieldKind::DateTime)
        return value.toDouble() == 0;
    return false;
}

int TMemTable::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invalid root parent has rows.
    return parent.isValid() ? 0 : RecordCount();
}

int TMemTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FieldCount();
}

QVariant TMemTable::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const TFieldDef &def = FFields[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        // Flags are drawn as tick boxes, without a text beside them.
        return def.Kind == TFieldKind::Boolean && !def.Format ? QVariant() : QVariant(DisplayText(index.row(), index.column()));
    case Qt::CheckStateRole:
        // A Boolean without its own Format shows as a checked or unchecked box from the stored
        // flag; a blank flag reads as unchecked.
        if (def.Kind == TFieldKind::Boolean && !def.Format)
            return Value(index.row(), index.column()).toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        // Numbers are right-aligned; Text, DateTime and Boolean take the view's default.
        if (def.Kind == TFieldKind::Integer || def.Kind == TFieldKind::Float || def.Kind == TFieldKind::Currency)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case ValueRole:
        // The stored QVariant, not its display text, goes to sorting and filtering proxies.
        return Value(index.row(), index.column());
    default:
        return {};
    }
}

QVariant TMemTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display captions; row headers and other roles get nothing.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= FieldCount())
        return {};
    const TFieldDef &def = FFields[section];
    return def.Caption.isEmpty() ? def.Name : def.Caption;
}

Qt::ItemFlags TMemTable::flags(const QModelIndex &index) const
{
    // Cells can be selected but not edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
