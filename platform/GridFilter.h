#pragma once
// Column filters of the grids: a choice from the column's values, blanks or
// non-blanks, or a custom pair of conditions joined by "И" / "ИЛИ"; and the
// conditions over several columns that the filter builder makes.
#include <QDate>
#include <QList>
#include <QMap>
#include <QVariant>

#include "platform/MemTable.h"

enum class TFilterOperator {
    Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual,
    Like, NotLike, BeginsWith, NotBeginsWith, EndsWith, NotEndsWith,
    Blank, NotBlank,
    Between, NotBetween, In, NotIn,
    // Periods around today, for dates: they take no value.
    Yesterday, Today, Tomorrow,
    Last7Days, LastWeek, Last14Days, LastTwoWeeks, Last30Days, LastMonth, LastYear, Past,
    ThisWeek, ThisMonth, ThisYear,
    Next7Days, NextWeek, Next14Days, NextTwoWeeks, Next30Days, NextMonth, NextYear, Future
};

// The days a period operator covers around `today`: [First, Last] whole days.
// Weeks run Monday to Sunday, as Russian calendars count them; "последние 7
// дней" and "следующие 7 дней" both include today. "в прошлом" ends yesterday
// and "в будущем" starts tomorrow (an invalid date stands for no bound).
struct TDayRange {
    QDate First;
    QDate Last;
};
bool IsPeriodOperator(TFilterOperator op);
TDayRange PeriodDays(TFilterOperator op, const QDate &today);

// Russian names as the filter dialog lists them ("равно", "содержит", ...).
QString FilterOperatorName(TFilterOperator op);
// The operators offered for a kind of field; texts get the pattern operators too.
QList<TFilterOperator> FilterOperatorsFor(TFieldKind kind);
// Whether the operator compares with a value (blank tests and periods do not).
bool FilterOperatorTakesValue(TFilterOperator op);
// The operator's name in filter files; stable across versions.
QString FilterOperatorKey(TFilterOperator op);
bool FilterOperatorFromKey(const QString &key, TFilterOperator &op);
// "между" and "входит" take their values separated by this.
inline QChar FilterValueSeparator() { return QLatin1Char(';'); }

struct TFilterCondition {
    TFilterOperator Operator = TFilterOperator::Equal;
    QVariant Value;          // of the field's kind; for the pattern operators the typed text
    QVariantList Values;     // "между": the two bounds; "входит": the values
    bool DateOnly = false;   // a date without time compares whole days
};

// Reads a value typed for a condition ("12,5", "01.03.2024 08:00", "Да";
// "1; 5" for "между", "А100АА; В200ВВ" for "входит").
// Returns false when the text is no value of the kind.
bool ParseFilterValue(TFieldKind kind, TFilterOperator op, const QString &text, TFilterCondition &condition);
// The condition's value as it would be typed.
QString FilterValueText(const TFieldDef &def, const TFilterCondition &condition);

struct TColumnFilter {
    enum TMode { NoFilter, ByValues, Blanks, NonBlanks, Custom };
    TMode Mode = NoFilter;
    QVariantList Values;                  // ByValues: rows holding one of them
    QList<TFilterCondition> Conditions;   // Custom: one or two
    bool JoinOr = false;                  // Custom: "ИЛИ" instead of "И"

    bool IsActive() const { return Mode != NoFilter; }
    bool Matches(TFieldKind kind, const QVariant &value) const;
    // "Госномер равно А123 ИЛИ Госномер пусто", for the filter bar.
    QString Describe(const QString &caption, const TFieldDef &def) const;

    static TColumnFilter ValueFilter(const QVariant &value);
    static TColumnFilter Condition(const TFilterCondition &first);
    static TColumnFilter Conditions2(const TFilterCondition &first, const TFilterCondition &second, bool joinOr);
};

bool ConditionMatches(TFieldKind kind, const TFilterCondition &condition, const QVariant &value);
// The same against a given today (the periods depend on it).
bool ConditionMatchesOn(TFieldKind kind, const TFilterCondition &condition, const QVariant &value, const QDate &today);

// The filter builder's filter: conditions on any columns, all joined by "И"
// or all by "ИЛИ".
struct TBuilderCondition {
    QString Field;
    TFilterCondition Condition;
};
struct TBuilderFilter {
    QList<TBuilderCondition> Conditions;
    bool JoinOr = false;
    bool IsActive() const { return !Conditions.isEmpty(); }
    bool Matches(const TMemTable &table, int row, const QDate &today) const;
    bool Matches(const TMemRows &rows, int row, const QDate &today) const;
    QString Describe(const TMemTable &table) const;
};
// Filter files ("*.flt"): the conditions as JSON, fields by name. Reading
// refuses a file that is no filter or names a field the table lacks.
bool SaveBuilderFilter(const TBuilderFilter &filter, const QString &fileName);
bool LoadBuilderFilter(const QString &fileName, const TMemTable &table, TBuilderFilter &filter);
// Orders two stored values of a kind: blanks first, texts by locale ignoring case.
int CompareValues(TFieldKind kind, const QVariant &a, const QVariant &b);

// What a grid shows of its table's rows: the column filters, the filter
// builder's conditions on top of them, the sort and the grouping (outermost
// first). Plain values: a worker may arrange rows by a copy of it.
struct TGridShape {
    QMap<int, TColumnFilter> Filters;
    TBuilderFilter Builder;
    int SortField = -1; // -1: the table's order
    Qt::SortOrder SortOrder = Qt::AscendingOrder;
    QList<int> GroupFields;
    int Version = 0; // raised by the grid with every change of the above

    bool HasFilters() const { return !Filters.isEmpty() || Builder.IsActive(); }
    // True when the row passes every column filter (but the one of exceptField).
    bool RowPasses(const TMemRows &rows, int row, const QDate &today, int exceptField = -1) const;
    // The distinct values of a field among the rows the other columns' filters pass, ordered.
    QVariantList DistinctValues(const TMemRows &rows, int field) const;
};
