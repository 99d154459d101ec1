/*
 * Builds, tests, describes and stores the filters of the grids. ParseFilterValue turns the user's
 * text into a condition, which is an operator with a value or a value list, and ConditionMatchesOn
 * tests one field value against such a condition. TColumnFilter combines conditions, or a list of
 * picked values, for one column; TBuilderFilter combines conditions over fields named by text;
 * TGridShape::RowPasses applies both to a row. Operators are looked up in one table that gives
 * their dialog names and file keys, and several tests rely on ranges of the operator enum. Builder
 * filters are saved to and loaded from JSON files.
 */
#include "platform/GridFilter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

#include "platform/TDateTime.h"

namespace {

struct TOperatorText {
    TFilterOperator Operator;
    const char *Name;   // as the filter dialogs list it
    const char *Key;    // in filter files
};

// Each operator appears once. FilterOperatorsFor lists the period operators in this table's order,
// and FilterOperatorFromKey matches the Key column exactly, case included.
const TOperatorText OperatorTexts[] = {
    {TFilterOperator::Equal, "равно", "Equal"},
    {TFilterOperator::NotEqual, "не равно", "NotEqual"},
    {TFilterOperator::Less, "меньше", "Less"},
    {TFilterOperator::LessOrEqual, "меньше или равно", "LessOrEqual"},
    {TFilterOperator::Greater, "больше", "Greater"},
    {TFilterOperator::GreaterOrEqual, "больше или равно", "GreaterOrEqual"},
    {TFilterOperator::Like, "содержит", "Like"},
    {TFilterOperator::NotLike, "не содержит", "NotLike"},
    {TFilterOperator::BeginsWith, "начинается с", "BeginsWith"},
    {TFilterOperator::NotBeginsWith, "не начинается с", "NotBeginsWith"},
    {TFilterOperator::EndsWith, "заканчивается", "EndsWith"},
    {TFilterOperator::NotEndsWith, "не заканчивается", "NotEndsWith"},
    {TFilterOperator::Blank, "пусто", "Blank"},
    {TFilterOperator::NotBlank, "не пусто", "NotBlank"},
    {TFilterOperator::Between, "между", "Between"},
    {TFilterOperator::NotBetween, "не между", "NotBetween"},
    {TFilterOperator::In, "входит", "In"},
    {TFilterOperator::NotIn, "не входит", "NotIn"},
    {TFilterOperator::Yesterday, "вчера", "Yesterday"},
    {TFilterOperator::Today, "сегодня", "Today"},
    {TFilterOperator::Tomorrow, "завтра", "Tomorrow"},
    {TFilterOperator::Last7Days, "последние 7 дней", "Last7Days"},
    {TFilterOperator::LastWeek, "последняя неделя", "LastWeek"},
    {TFilterOperator::Last14Days, "последние 14 дней", "Last14Days"},
    {TFilterOperator::LastTwoWeeks, "последние две недели", "LastTwoWeeks"},
    {TFilterOperator::Last30Days, "последние 30 дней", "Last30Days"},
    {TFilterOperator::LastMonth, "последний месяц", "LastMonth"},
    {TFilterOperator::LastYear, "последний год", "LastYear"},
    {TFilterOperator::Past, "в прошлом", "Past"},
    {TFilterOperator::ThisWeek, "эта неделя", "ThisWeek"},
    {TFilterOperator::ThisMonth, "этот месяц", "ThisMonth"},
    {TFilterOperator::ThisYear, "этот год", "ThisYear"},
    {TFilterOperator::Next7Days, "следующие 7 дней", "Next7Days"},
    {TFilterOperator::NextWeek, "следующая неделя", "NextWeek"},
    {TFilterOperator::Next14Days, "следующие 14 дней", "Next14Days"},
    {TFilterOperator::NextTwoWeeks, "следующие две недели", "NextTwoWeeks"},
    {TFilterOperator::Next30Days, "следующие 30 дней", "Next30Days"},
    {TFilterOperator::NextMonth, "следующий месяц", "NextMonth"},
    {TFilterOperator::NextYear, "следующий год", "NextYear"},
    {TFilterOperator::Future, "в будущем", "Future"},
};

const TOperatorText &OperatorText(TFilterOperator op)
{
    for (const TOperatorText &text : OperatorTexts)
        if (text.Operator == op)
            return text;
    // qFatal ends the process, so an operator without an entry stops the program at its first
    // lookup rather than getting a wrong text.
    qFatal("GridFilter: operator %d has no text", int(op));
}

bool IsListOperator(TFilterOperator op)
{
    // Relies on the enum declaring Between, NotBetween, In and NotIn as one consecutive range.
    return op >= TFilterOperator::Between && op <= TFilterOperator::NotIn;
}

} // namespace

QString FilterOperatorName(TFilterOperator op)
{
    return QString::fromUtf8(OperatorText(op).Name);
}

QString FilterOperatorKey(TFilterOperator op)
{
    return QString::fromLatin1(OperatorText(op).Key);
}

// On an unknown key it returns false and leaves op as it was.
bool FilterOperatorFromKey(const QString &key, TFilterOperator &op)
{
    for (const TOperatorText &text : OperatorTexts)
        if (key == QLatin1String(text.Key)) {
            op = text.Operator;
            return true;
        }
    return false;
}

bool IsPeriodOperator(TFilterOperator op)
{
    // Every operator declared from Yesterday onward counts as a period, so an operator added after
    // it in the enum becomes a period too.
    return op >= TFilterOperator::Yesterday;
}

TDayRange PeriodDays(TFilterOperator op, const QDate &today)
{
    using O = TFilterOperator;
    // Qt numbers Monday 1 through Sunday 7, so monday is the Monday of the current week: today − 2
    // on a Wednesday, today − 6 on a Sunday.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    const QDate firstOfMonth(today.year(), today.month(), 1);
    const QDate firstOfYear(today.year(), 1, 1);
    // Both ends are inclusive days; an invalid QDate leaves that end open, as Past and Future use.
    const auto days = [](const QDate &first, const QDate &last) { return TDayRange{first, last}; };
    switch (op) {
    case O::Yesterday: return days(today.addDays(-1), today.addDays(-1));
    case O::Today: return days(today, today);
    case O::Tomorrow: return days(today.addDays(1), today.addDays(1));
    // Seven days counting today: today − 6 through today.
    case O::Last7Days: return days(today.addDays(-6), today);
    // The previous calendar week, Monday to Sunday, not the last seven days.
    case O::LastWeek: return days(monday.addDays(-7), monday.addDays(-1));
    case O::Last14Days: return days(today.addDays(-13), today);
    case O::LastTwoWeeks: return days(monday.addDays(-14), monday.addDays(-1));
    case O::Last30Days: return days(today.addDays(-29), today);
    // From the first of the previous month to the day before this month's first, so the month's
    // length needs no table.
    case O::LastMonth: return days(firstOfMonth.addMonths(-1), firstOfMonth.addDays(-1));
    case O::LastYear: return days(firstOfYear.addYears(-1), firstOfYear.addDays(-1));
    case O::Past: return days(QDate(), today.addDays(-1));
    case O::ThisWeek: return days(monday, monday.addDays(6));
    case O::ThisMonth: return days(firstOfMonth, firstOfMonth.addMonths(1).addDays(-1));
    case O::ThisYear: return days(firstOfYear, firstOfYear.addYears(1).addDays(-1));
    case O::Next7Days: return days(today, today.addDays(6));
    case O::NextWeek: return days(monday.addDays(7), monday.addDays(13));
    case O::Next14Days: return days(today, today.addDays(13));
    // The two calendar weeks starting next Monday: monday + 7 through monday + 20.
    case O::NextTwoWeeks: return days(monday.addDays(7), monday.addDays(20));
    case O::Next30Days: return days(today, today.addDays(29));
    case O::NextMonth: return days(firstOfMonth.addMonths(1), firstOfMonth.addMonths(2).addDays(-1));
    case O::NextYear: return days(firstOfYear.addYears(1), firstOfYear.addYears(2).addDays(-1));
    case O::Future: return days(today.addDays(1), QDate());
    // Other operators get both ends invalid, which InPeriod would read as no bound at all.
    default: return {};
    }
}

QList<TFilterOperator> FilterOperatorsFor(TFieldKind kind)
{
    using O = TFilterOperator;
    // Every kind but Boolean gets the comparisons, and Boolean keeps only equality. The list's
    // order is the order built here.
    QList<O> ops = {O::Equal, O::NotEqual, O::Less, O::LessOrEqual, O::Greater, O::GreaterOrEqual};
    if (kind == TFieldKind::Boolean)
        ops = {O::Equal, O::NotEqual};
    if (kind == TFieldKind::Text)
        ops << O::Like << O::NotLike << O::BeginsWith << O::NotBeginsWith << O::EndsWith << O::NotEndsWith;
    if (kind != TFieldKind::Boolean)
        ops << O::Between << O::NotBetween << O::In << O::NotIn;
    ops << O::Blank << O::NotBlank;
    // Date fields also get every period operator, in the table's order, after Blank and NotBlank.
    if (kind == TFieldKind::DateTime)
        for (const TOperatorText &text : OperatorTexts)
            if (IsPeriodOperator(text.Operator))
                ops << text.Operator;
    return ops;
}

bool FilterOperatorTakesValue(TFilterOperator op)
{
    // Blank tests and periods carry no value, so ParseFilterValue accepts any text for them and
    // FilterValueText shows none.
    return op != TFilterOperator::Blank && op != TFilterOperator::NotBlank && !IsPeriodOperator(op);
}

namespace {

bool IsPatternOperator(TFilterOperator op)
{
    // Relies on Like through NotEndsWith being consecutive in the enum.
    return op >= TFilterOperator::Like && op <= TFilterOperator::NotEndsWith;
}

bool ParseNumber(const QString &text, double &number)
{
    bool ok = false;
    QString plain = QString(text);
    // Strips a rouble sign suffix, then plain and non-breaking spaces used as group separators,
    // and reads a comma as the decimal point. For example, "1 234,50 руб." becomes "1234.50",
    // giving 1234.5. The suffix must end the text, which callers trim first.
    for (const QString &sign : {QStringLiteral("₽"), QStringLiteral("руб."), QStringLiteral("р.")})
        if (plain.endsWith(sign))
            plain.chop(sign.size());
    plain = plain.remove(QLatin1Char(' ')).remove(QChar(0x00A0))
                              .replace(QLatin1Char(','), QLatin1Char('.'));
    number = plain.toDouble(&ok);
    return ok;
}

// "%" any series of characters, "_" any single one; found anywhere in the text.
QRegularExpression LikePattern(const QString &pattern, bool anchorStart, bool anchorEnd)
{
    // Every other character is escaped, so dots and brackets match literally. For example,
    // BeginsWith "ab%" gives "\Aab.*", which matches "ABC" in any case. Without anchors, an empty
    // pattern matches every text.
    QString rx;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('%'))
            rx += QStringLiteral(".*");
        else if (c == QLatin1Char('_'))
            rx += QLatin1Char('.');
        else
            rx += QRegularExpression::escape(QString(c));
    }
    if (anchorStart)
        rx.prepend(QLatin1String("\\A"));
    if (anchorEnd)
        rx.append(QLatin1String("\\z"));
    return QRegularExpression(rx, QRegularExpression::CaseInsensitiveOption
                                      | QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

namespace {

// One value of a kind, as ParseFilterValue reads it.
bool ParseOneValue(TFieldKind kind, TFilterOperator op, const QString &text, TFilterCondition &condition)
{
    const QString typed = text.trimmed();
    // Patterns and texts keep the text untrimmed, so leading or trailing blanks are part of what
    // is sought.
    if (IsPatternOperator(op) || kind == TFieldKind::Text) {
        condition.Value = text;
        return true;
    }
    double number = 0;
    switch (kind) {
    case TFieldKind::Integer:
        // Any number form ParseNumber reads is accepted if it is whole: "12,0" gives 12, while
        // "12,5" fails.
        if (!ParseNumber(typed, number) || number != std::floor(number))
            return false;
        condition.Value = int(number);
        return true;
    case TFieldKind::Float:
    case TFieldKind::Currency:
        if (!ParseNumber(typed, number))
            return false;
        condition.Value = number;
        return true;
    case TFieldKind::Boolean:
        // Yes or no in Russian, in either case, or 1 and 0; any other text fails.
        if (typed.compare(QStringLiteral("Да"), Qt::CaseInsensitive) == 0 || typed == QLatin1String("1"))
            condition.Value = true;
        else if (typed.compare(QStringLiteral("Нет"), Qt::CaseInsensitive) == 0 || typed == QLatin1String("0"))
            condition.Value = false;
        else
            return false;
        return true;
    case TFieldKind::DateTime: {
        // Forms with a time are tried before date-only forms, and the first format that yields a
        // valid moment wins.
        for (const char *format : {"dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy hh:mm", "d.M.yyyy h:mm", "dd.MM.yy hh:mm"}) {
            const QDateTime moment = QDateTime::fromString(typed, QString::fromLatin1(format));
            if (moment.isValid()) {
                condition.Value = DateTimeFromQt(moment);
                return true;
            }
        }
        for (const char *format : {"dd.MM.yyyy", "d.M.yyyy", "dd.MM.yy"}) {
            const QDate day = QDate::fromString(typed, QString::fromLatin1(format));
            if (day.isValid()) {
                // A bare date sets DateOnly, which makes ConditionMatchesOn compare only the day
                // part of row values.
                condition.Value = DateFromQt(day);
                condition.DateOnly = true;
                return true;
            }
        }
        return false;
    }
    // Texts already returned at the top, so this only falls through to failure.
    case TFieldKind::Text:
        break;
    }
    return false;
}

} // namespace

bool ParseFilterValue(TFieldKind kind, TFilterOperator op, const QString &text, TFilterCondition &condition)
{
    // The condition is reset first. After a failure it still holds the operator and any list
    // values parsed before the failing part.
    condition = TFilterCondition();
    condition.Operator = op;
    if (!FilterOperatorTakesValue(op))
        return true;
    if (!IsListOperator(op))
        return ParseOneValue(kind, op, text, condition);
    // Empty parts between separators are dropped. Between and NotBetween need exactly two values,
    // In and NotIn at least one.
    const QStringList parts = text.split(FilterValueSeparator(), Qt::SkipEmptyParts);
    const bool between = op == TFilterOperator::Between || op == TFilterOperator::NotBetween;
    if (parts.isEmpty() || (between && parts.size() != 2))
        return false;
    bool dateOnly = true;
    // Each part is read as a plain Equal value, so pattern rules do not apply inside lists;
    // non-text parts are trimmed by ParseOneValue.
    for (const QString &part : parts) {
        TFilterCondition one;
        // Texts of a list lose the blanks around the separator.
        if (!ParseOneValue(kind, TFilterOperator::Equal, kind == TFieldKind::Text ? part.trimmed() : part, one))
            return false;
        condition.Values << one.Value;
        dateOnly = dateOnly && one.DateOnly;
    }
    // The list counts as date-only only when every part was a bare date; one part with a time
    // makes row values compare with their times.
    condition.DateOnly = kind == TFieldKind::DateTime && dateOnly;
    return true;
}

QString FilterValueText(const TFieldDef &def, const TFilterCondition &condition)
{
    const auto text = [&](const QVariant &v) {
        // Mirrors ParseOneValue: patterns and texts show as typed, and other kinds go through the
        // field's own format or the table's default text.
        if (IsPatternOperator(condition.Operator) || def.Kind == TFieldKind::Text)
            return v.toString();
        return def.Format ? def.Format(v) : TMemTable::DefaultText(def.Kind, v);
    };
    if (!FilterOperatorTakesValue(condition.Operator))
        return {};
    if (!IsListOperator(condition.Operator))
        return text(condition.Value);
    QStringList texts;
    for (const QVariant &v : condition.Values)
        texts << text(v);
    // Joined with the separator and a space. Reading the text back drops that space, because list
    // texts are trimmed and other kinds are trimmed in ParseOneValue.
    return texts.join(FilterValueSeparator() + QLatin1Char(' '));
}

int CompareValues(TFieldKind kind, const QVariant &a, const QVariant &b)
{
    const bool blankA = !a.isValid() || a.isNull();
    const bool blankB = !b.isValid() || b.isNull();
    // A blank value, invalid or null, sorts before any other and equals another blank: a blank a
    // against a non-blank b gives 0 − 1 = −1.
    if (blankA || blankB)
        return int(blankB) - int(blankA);
    switch (kind) {
    case TFieldKind::Text:
        return CompareTexts(a.toString(), b.toString());
    case TFieldKind::Boolean:
        return int(a.toBool()) - int(b.toBool());
    default: {
        // Numbers, currency and date-times compare as doubles.
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    }
}

bool ConditionMatches(TFieldKind kind, const TFilterCondition &condition, const QVariant &value)
{
    // Uses the current date for periods; ConditionMatchesOn takes the day explicitly.
    return ConditionMatchesOn(kind, condition, value, QDate::currentDate());
}

namespace {

bool InPeriod(TFilterOperator op, const QVariant &value, const QDate &today)
{
    const TDayRange range = PeriodDays(op, today);
    // Only the day of the value is checked, and an invalid bound leaves that side open.
    const QDate day = DateToQt(value.toDouble());
    return (!range.First.isValid() || day >= range.First) && (!range.Last.isValid() || day <= range.Last);
}

bool InList(TFieldKind kind, const TFilterCondition &condition, const QVariant &compared)
{
    const QVariantList &values = condition.Values;
    // In and NotIn need one listed value equal by CompareValues; the caller applies the negation.
    if (condition.Operator == TFilterOperator::In || condition.Operator == TFilterOperator::NotIn)
        return std::any_of(values.begin(), values.end(),
                           [&](const QVariant &v) { return CompareValues(kind, compared, v) == 0; });
    // With anything but two values, InList is false.
    if (values.size() != 2)
        return false;
    // The two bounds may come in either order: 20 and 10 test the same inclusive range as 10 and
    // 20.
    const bool ordered = CompareValues(kind, values[0], values[1]) <= 0;
    const QVariant &low = ordered ? values[0] : values[1];
    const QVariant &high = ordered ? values[1] : values[0];
    return CompareValues(kind, compared, low) >= 0 && CompareValues(kind, compared, high) <= 0;
}

} // namespace

bool ConditionMatchesOn(TFieldKind kind, const TFilterCondition &condition, const QVariant &value, const QDate &today)
{
    using O = TFilterOperator;
    // Blankness follows the table's rule for the field's kind, not only invalid QVariants.
    const bool blank = TMemTable::IsBlank(kind, value);
    switch (condition.Operator) {
    case O::Blank: return blank;
    case O::NotBlank: return !blank;
    default: break;
    }
    // A blank value lies in no period.
    if (IsPeriodOperator(condition.Operator))
        return !blank && InPeriod(condition.Operator, value, today);
    if (IsPatternOperator(condition.Operator)) {
        // Pattern tests read the value as text, so an invalid or null value is matched as an empty
        // text; NotLike "x", for example, accepts it.
        const QString text = value.toString();
        const QString pattern = condition.Value.toString();
        const bool negate = condition.Operator == O::NotLike || condition.Operator == O::NotBeginsWith
                            || condition.Operator == O::NotEndsWith;
        const bool starts = condition.Operator == O::BeginsWith || condition.Operator == O::NotBeginsWith;
        const bool ends = condition.Operator == O::EndsWith || condition.Operator == O::NotEndsWith;
        const bool found = LikePattern(pattern, starts, ends).match(text).hasMatch();
        return found != negate;
    }
    const bool negated = condition.Operator == O::NotEqual || condition.Operator == O::NotBetween
                         || condition.Operator == O::NotIn;
    // From here on a blank value passes only NotEqual, NotBetween and NotIn, and fails Equal, Less
    // and the other comparisons.
    if (blank)
        return negated;
    QVariant compared = value;
    // With a bare date the value is cut to its day, so 12.75 becomes 12. Equal then matches any
    // time on that day, and Less means before that day.
    if (condition.DateOnly)
        compared = std::floor(value.toDouble());
    if (IsListOperator(condition.Operator))
        return InList(kind, condition, compared) != negated;
    const int order = CompareValues(kind, compared, condition.Value);
    switch (condition.Operator) {
    case O::Equal: return order == 0;
    case O::NotEqual: return order != 0;
    case O::Less: return order < 0;
    case O::LessOrEqual: return order <= 0;
    case O::Greater: return order > 0;
    case O::GreaterOrEqual: return order >= 0;
    default: return false;
    }
}

// ByValues passes a value equal to any listed one. Custom with no conditions passes everything;
// otherwise its conditions are combined by JoinOr.
bool TColumnFilter::Matches(TFieldKind kind, const QVariant &value) const
{
    switch (Mode) {
    case NoFilter: return true;
    case Blanks: return TMemTable::IsBlank(kind, value);
    case NonBlanks: return !TMemTable::IsBlank(kind, value);
    case ByValues:
        return std::any_of(Values.begin(), Values.end(),
                           [&](const QVariant &v) { return CompareValues(kind, v, value) == 0; });
    case Custom:
        break;
    }
    if (Conditions.isEmpty())
        return true;
    // Folded left to right with AND or OR, and every condition is evaluated; with two conditions
    // this is simply first AND or OR second.
    bool result = ConditionMatches(kind, Conditions[0], value);
    for (int i = 1; i < Conditions.size(); ++i) {
        const bool next = ConditionMatches(kind, Conditions[i], value);
        result = JoinOr ? (result || next) : (result && next);
    }
    return result;
}

// Builds the text shown for an active filter, such as "caption больше 10 И caption меньше 20",
// using the field's format for values.
QString TColumnFilter::Describe(const QString &caption, const TFieldDef &def) const
{
    const auto valueText = [&](const QVariant &v) {
        return def.Format ? def.Format(v) : TMemTable::DefaultText(def.Kind, v);
    };
    switch (Mode) {
    case NoFilter: return {};
    case Blanks: return caption + QStringLiteral(" пусто");
    case NonBlanks: return caption + QStringLiteral(" не пусто");
    case ByValues: {
        QStringList texts;
        for (const QVariant &v : Values)
            texts << valueText(v);
        // Picked values join with a lower-case "или", while custom conditions below join with an
        // upper-case "ИЛИ" or "И".
        return caption + QStringLiteral(" равно ") + texts.join(QStringLiteral(" или "));
    }
    case Custom: break;
    }
    QStringList parts;
    for (const TFilterCondition &c : Conditions) {
        QString part = caption + QLatin1Char(' ') + FilterOperatorName(c.Operator);
        if (FilterOperatorTakesValue(c.Operator))
            part += QLatin1Char(' ') + FilterValueText(def, c);
        parts << part;
    }
    return parts.join(JoinOr ? QStringLiteral(" ИЛИ ") : QStringLiteral(" И "));
}

TColumnFilter TColumnFilter::ValueFilter(const QVariant &value)
{
    TColumnFilter f;
    f.Mode = ByValues;
    f.Values = {value};
    return f;
}

TColumnFilter TColumnFilter::Condition(const TFilterCondition &first)
{
    TColumnFilter f;
    f.Mode = Custom;
    f.Conditions = {first};
    return f;
}

// Only this factory sets JoinOr; the other two leave it at its default.
TColumnFilter TColumnFilter::Conditions2(const TFilterCondition &first, const TFilterCondition &second, bool joinOr)
{
    TColumnFilter f;
    f.Mode = Custom;
    f.Conditions = {first, second};
    f.JoinOr = joinOr;
    return f;
}

bool TBuilderFilter::Matches(const TMemTable &table, int row, const QDate &today) const
{
    return Matches(table.Rows(), row, today);
}

bool TBuilderFilter::Matches(const TMemRows &rows, int row, const QDate &today) const
{
    // A builder without conditions passes every row.
    if (Conditions.isEmpty())
        return true;
    for (const TBuilderCondition &c : Conditions) {
        const int field = rows.FieldIndex(c.Field);
        // A condition whose field the rows lack counts as not matched.
        const bool match = field >= 0
                           && ConditionMatchesOn(rows.Field(field).Kind, c.Condition, rows.Value(row, field), today);
        // Stops at the first deciding result: with OR a match returns true, and with AND a miss
        // returns false. If none decides, !JoinOr is returned: true for AND, where all matched,
        // and false for OR, where none did.
        if (match == JoinOr)
            return match;
    }
    return !JoinOr;
}

QString TBuilderFilter::Describe(const TMemTable &table) const
{
    // Conditions whose field is missing from the table are left out. Each one is described as a
    // one-condition column filter under the column's header caption.
    QStringList parts;
    for (const TBuilderCondition &c : Conditions) {
        const int field = table.FieldIndex(c.Field);
        if (field < 0)
            continue;
        TColumnFilter one = TColumnFilter::Condition(c.Condition);
        parts << one.Describe(table.headerData(field, Qt::Horizontal).toString(), table.Field(field));
    }
    return parts.join(JoinOr ? QStringLiteral(" ИЛИ ") : QStringLiteral(" И "));
}

namespace {

// Marks the JSON files of builder filters; loading rejects a file whose "kind" differs.
const char *const FilterFileKind = "tollvane-grid-filter";

QJsonArray JsonValues(const QVariantList &values)
{
    QJsonArray array;
    for (const QVariant &v : values)
        array.append(QJsonValue::fromVariant(v));
    return array;
}

// A value read back from a file, of the field's kind.
QVariant KindValue(TFieldKind kind, const QJsonValue &value)
{
    // A JSON null or missing value becomes an invalid QVariant, which counts as blank. Dates are
    // stored as their double value.
    if (value.isNull() || value.isUndefined())
        return {};
    switch (kind) {
    case TFieldKind::Integer: return value.toInt();
    case TFieldKind::Float:
    case TFieldKind::Currency:
    case TFieldKind::DateTime: return value.toDouble();
    case TFieldKind::Boolean: return value.toBool();
    case TFieldKind::Text: break;
    }
    return value.toString();
}

} // namespace

bool SaveBuilderFilter(const TBuilderFilter &filter, const QString &fileName)
{
    // Each condition stores the field name, operator key, value, value list and DateOnly. Field
    // kinds are not saved; they come from the table when loading.
    QJsonArray conditions;
    for (const TBuilderCondition &c : filter.Conditions) {
        QJsonObject item;
        item.insert(QStringLiteral("field"), c.Field);
        item.insert(QStringLiteral("operator"), FilterOperatorKey(c.Condition.Operator));
        item.insert(QStringLiteral("value"), QJsonValue::fromVariant(c.Condition.Value));
        item.insert(QStringLiteral("values"), JsonValues(c.Condition.Values));
        item.insert(QStringLiteral("dateOnly"), c.Condition.DateOnly);
        conditions.append(item);
    }
    QJsonObject root;
    root.insert(QStringLiteral("kind"), QString::fromLatin1(FilterFileKind));
    root.insert(QStringLiteral("join"), filter.JoinOr ? QStringLiteral("or") : QStringLiteral("and"));
    root.insert(QStringLiteral("conditions"), conditions);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an earlier file in place; commit reports write errors.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(root).toJson());
    return file.commit();
}

bool LoadBuilderFilter(const QString &fileName, const TMemTable &table, TBuilderFilter &filter)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Text that is not a JSON object yields an empty object, whose missing kind fails the check
    // below.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    if (root.value(QStringLiteral("kind")).toString() != QLatin1String(FilterFileKind))
        return false;
    TBuilderFilter read;
    // Any join other than "or", including none, means AND.
    read.JoinOr = root.value(QStringLiteral("join")).toString() == QLatin1String("or");
    for (const QJsonValue &entry : root.value(QStringLiteral("conditions")).toArray()) {
        const QJsonObject item = entry.toObject();
        TBuilderCondition c;
        c.Field = item.value(QStringLiteral("field")).toString();
        const int field = table.FieldIndex(c.Field);
        // One condition with an unknown field or operator key rejects the whole file. filter is
        // assigned only at the end, so it stays unchanged on any failure.
        if (field < 0 || !FilterOperatorFromKey(item.value(QStringLiteral("operator")).toString(), c.Condition.Operator))
            return false;
        const TFieldKind kind = table.Field(field).Kind;
        const bool typedText = IsPatternOperator(c.Condition.Operator);
        // Pattern values keep their stored JSON type; other values are coerced to the kind the
        // field has now.
        c.Condition.Value = typedText ? item.value(QStringLiteral("value")).toVariant()
                                      : KindValue(kind, item.value(QStringLiteral("value")));
        for (const QJsonValue &v : item.value(QStringLiteral("values")).toArray())
            c.Condition.Values << KindValue(kind, v);
        c.Condition.DateOnly = item.value(QStringLiteral("dateOnly")).toBool();
        read.Conditions << c;
    }
    filter = read;
    return true;
}

bool TGridShape::RowPasses(const TMemRows &rows, int row, const QDate &today, int exceptField) const
{
    // The builder filter is tested first, then each column filter in Filters, keyed by field
    // index.
    if (Builder.IsActive() && !Builder.Matches(rows, row, today))
        return false;
    for (auto it = Filters.cbegin(); it != Filters.cend(); ++it) {
        // exceptField lets a column's value list ignore that column's own filter, so the values it
        // currently hides remain pickable.
        if (it.key() == exceptField)
            continue;
        if (!it.value().Matches(rows.Field(it.key()).Kind, rows.Value(row, it.key())))
            return false;
    }
    return true;
}

// Collects the non-blank values of field among rows that pass every other filter, sorted by
// CompareValues, using today's date for periods.
QVariantList TGridShape::DistinctValues(const TMemRows &rows, int field) const
{
    const TFieldKind kind = rows.Field(field).Kind;
    const QDate today = QDate::currentDate();
    QVariantList values;
    for (int row = 0; row < rows.Count(); ++row) {
        const QVariant v = rows.Value(row, field);
        if (!TMemTable::IsBlank(kind, v) && RowPasses(rows, row, today, field))
            values.append(v);
    }
    std::sort(values.begin(), values.end(),
              [kind](const QVariant &a, const QVariant &b) { return CompareValues(kind, a, b) < 0; });
    // std::unique drops only adjacent equals, which the sort made adjacent. Equality is
    // CompareValues == 0, so values equal by their kind's rule collapse into one.
    values.erase(std::unique(values.begin(), values.end(),
                             [kind](const QVariant &a, const QVariant &b) { return CompareValues(kind, a, b) == 0; }),
                 values.end());
    return values;
}
