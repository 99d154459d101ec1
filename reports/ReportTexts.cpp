/*
 * Builds the filter and export texts the report windows share: the day bounds of a period as AND
 * fragments with a quoted date-time literal, the number filter's condition, ruble amounts with the
 * Russian decimal comma, and the date texts of titles and exits.
 */
#include "reports/ReportTexts.h"

#include <QLocale>

#include "data/UnitData.h"

namespace {

// The column, operator, ISO day and fixed time of day go in as given; for example "TIME_IN", ">=",
// day D and "00:00:00" give "AND(TIME_IN >= 'D 00:00:00')", with D written yyyy-MM-dd.
QString BoundCondition(const QString &column, const char *op, const QDate &day, const char *timeOfDay)
{
    return QStringLiteral("AND(%1 %2 '%3 %4')")
        .arg(column, QLatin1String(op), day.toString(QStringLiteral("yyyy-MM-dd")), QLatin1String(timeOfDay));
}

} // namespace

QString FromDayCondition(const QString &column, const QDate &day)
{
    return BoundCondition(column, ">=", day, "00:00:00");
}

QString ToDayCondition(const QString &column, const QDate &day)
{
    return BoundCondition(column, "<=", day, "23:59:59.9999");
}

QString NumberContainsCondition(const QString &typed)
{
    const QString condition = PlateKeyContains(typed);
    // An empty key condition stays empty, so the query gets no AND with nothing after it.
    return condition.isEmpty() ? QString() : QStringLiteral("AND") + condition;
}

QString RublesTotalText(double amount)
{
    // The two-decimal text is built with a point, which is then swapped for the Russian decimal
    // separator: 1250.5 gives "1250.50", then "1250,50 руб.".
    const QString digits = QString::asprintf("%.2f", amount);
    return QString(digits).replace('.', QLocale(QLocale::Russian).decimalPoint()) + QStringLiteral(" руб.");
}

QString TitleDateText(const QDate &day)
{
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

QString ExitTimeText(TDateTime moment)
{
    return moment == 0 ? QStringLiteral("--") : FullDateTimeText(moment);
}
