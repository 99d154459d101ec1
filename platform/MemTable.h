#pragma once
// An in-memory table of typed fields behind the read-only grids. Rows keep the
// order they were appended in; views sort and filter on top of it. Values are
// kept column by column in arrays of their kind (money as whole kopecks, texts
// as places in one pool of the table's distinct texts): a million rows take
// a few bytes a cell instead of a QVariant each, and a QVariant is made only
// for the cell asked for.
#include <QAbstractTableModel>
#include <QAnyStringView>
#include <QHash>
#include <QList>
#include <QVariant>

#include <array>
#include <functional>
#include <vector>

enum class TFieldKind { Integer, Float, Currency, Text, DateTime, Boolean };

// Orders two texts as the grids do: by the Russian locale, ignoring case,
// digits as numbers. Safe on any thread.
int CompareTexts(const QString &a, const QString &b);

using TDisplayFormat = std::function<QString(const QVariant &value)>;

struct TFieldDef {
    QString Name;
    TFieldKind Kind = TFieldKind::Text;
    int Width = 20;            // characters a text keeps; longer texts are cut (0: no limit)
    QString Caption;           // column caption; the name when empty
    bool Visible = true;       // false: kept in the table, never shown as a column
    TDisplayFormat Format;     // display text of a value; the kind's default when empty
};

// The rows of a table, kept column by column. A worker may fill them for the
// table's fields and hand them over whole (TMemTable::TakeRows).
class TMemRows {
public:
    TMemRows() = default;
    explicit TMemRows(QList<TFieldDef> fields);

    int Count() const { return FCount; }
    void Reserve(int rows);
    // As TMemTable::Append, without telling any view.
    int Append(const QVariantList &values);
    void SetValue(int row, int field, const QVariant &value);
    // A row whose values are all blank, filled then by the typed setters
    // below without a QVariant each (a worker filling a million rows).
    int AppendBlank();
    void SetInteger(int row, int field, qint32 value);
    void SetMoney(int row, int field, double amount);
    void SetReal(int row, int field, double value); // Float, DateTime
    void SetText(int row, int field, const QString &text); // cut to the field's width
    // A text's place in the pool, cut to the field's width: a reader that
    // meets the same text on many rows (a vehicle's number) pools it once and
    // sets the place on each row.
    qint32 TextPlace(int field, const QString &text);
    void SetTextPlace(int row, int field, qint32 place);
    // Puts the rows in `order` (every row once, by its present index).
    void Reorder(const std::vector<int> &order);
    QVariant Value(int row, int field) const;
    // A number as stored, without a QVariant (0 when blank): an Integer
    // field's value, a Float or DateTime field's.
    qint32 Integer(int row, int field) const { return FColumns[size_t(field)].Small[size_t(row)]; }
    double Real(int row, int field) const { return FColumns[size_t(field)].Real[size_t(row)]; }
    // The same for a text hardly any other row holds (a number, a moment):
    // kept without looking for an equal one, which costs more than it saves.
    void SetOwnText(int row, int field, const QString &text);
    // A Text field's value as kept (empty for none), without a QVariant.
    const QString &Text(int row, int field) const;
    // The given rows, in the given order, as rows of their own that keep
    // only the texts these rows hold.
    TMemRows Selected(const std::vector<int> &rows) const;
    // By the field's name, which must be one of the rows' fields.
    void SetValue(int row, QAnyStringView field, const QVariant &value);
    QVariant Value(int row, QAnyStringView field) const;
    int CheckedField(QAnyStringView name) const;
    QString DisplayText(int row, int field) const;
    // Adds a field while there are no rows.
    void AddField(const TFieldDef &def);
    int FieldCount() const { return int(FFields.size()); }
    const TFieldDef &Field(int field) const { return FFields.at(field); }
    // -1 when there is no such field.
    int FieldIndex(QAnyStringView name) const;
    // One number per row that orders the field's values as CompareValues
    // does (blanks first, texts by locale ignoring case; equal values equal
    // numbers), so that a million rows sort without a QVariant each.
    std::vector<double> OrderKeys(int field) const;

private:
    // One field's values, in the array of its kind.
    struct TColumn {
        std::vector<qint32> Small; // Integer, Boolean, Text (place in the pool; -1: no value)
        std::vector<qint64> Money; // Currency, in kopecks
        std::vector<double> Real;  // Float, DateTime
        std::vector<bool> Null;    // every kind but Text: no value
        // Text: the pool's places of the texts stored last, looked at before
        // the pool (a column of few distinct texts mostly finds its text here).
        std::array<qint32, 8> Recent{-1, -1, -1, -1, -1, -1, -1, -1};
    };

    void Store(int row, int field, const QVariant &value);
    void AddBlankRow();
    qint32 PooledText(const QString &text);

    QList<TFieldDef> FFields;
    std::vector<TColumn> FColumns;
    int FCount = 0;
    QStringList FTexts;
    QHash<QString, qint32> FTextIndex;
};

class TMemTable : public QAbstractTableModel {
    Q_OBJECT
public:
    // The stored value (for sorting, filtering and grouping); DisplayRole is its text.
    static constexpr int ValueRole = Qt::UserRole + 1;

    explicit TMemTable(QObject *parent = nullptr);
    ~TMemTable() override;

    // Fields are defined before the first row is appended; returns the field's index.
    int AddField(const TFieldDef &def);
    int FieldCount() const { return int(FFields.size()); }
    const TFieldDef &Field(int field) const { return FFields.at(field); }
    // -1 when there is no such field.
    int FieldIndex(QAnyStringView name) const;

    int RecordCount() const { return FRows.Count(); }
    // Empty rows for this table's fields, to be filled anywhere.
    TMemRows NewRows() const { return TMemRows(FFields); }
    // Replaces the rows with `rows` (made by NewRows) as one reset.
    void TakeRows(TMemRows &&rows);
    // The rows as stored, in the order appended (a copy may go to a worker).
    const TMemRows &Rows() const { return FRows; }

    // Changes between BeginUpdate and EndUpdate reach the views as one reset.
    void BeginUpdate();
    void EndUpdate();
    void Clear();
    // Room for this many rows in all, so that filling them allocates once.
    void Reserve(int rows);
    // Appends a row; values in field order, missing ones stay empty. Returns its index.
    int Append(const QVariantList &values = {});
    // Stores a value converted to the field's kind; texts are cut to the width and
    // a fractional value in an integer field is rounded half to even.
    void SetValue(int row, int field, const QVariant &value);
    void SetValue(int row, QAnyStringView field, const QVariant &value);
    QVariant Value(int row, int field) const;
    QVariant Value(int row, QAnyStringView field) const;
    QString DisplayText(int row, int field) const;
    // First row whose field equals value; -1 when none.
    int Locate(QAnyStringView field, const QVariant &value) const;

    // Default display texts of the kinds.
    static QString DefaultText(TFieldKind kind, const QVariant &value);
    // True for an empty value: null, empty text, or no moment.
    static bool IsBlank(TFieldKind kind, const QVariant &value);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    int CheckedField(QAnyStringView name) const;
    void ReleaseRows();

    QList<TFieldDef> FFields;
    TMemRows FRows;
    int FUpdateDepth = 0;
};
