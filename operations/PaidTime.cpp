/*
 * Turns tariffs into bought minutes and suggested amounts, and builds the payment record a dialog
 * stores, with BuildPayment relying on GetTarifMinutes. It also measures stays, and
 * IsTarifSellable combines a whole-day check with a minute-of-day check on the TDateTime moment.
 */
#include "operations/PaidTime.h"

#include <cmath>
#include <cstdlib>

#include "data/UnitData.h"

int GetTarifMinutes(int APeriod, int APeriodType)
{
    // One-off (0), day (3) and night (4) tariffs are plain charges.
    static const int MinutesPerUnit[] = {0, 1, 60, 0, 0, 1440, 10080, 43200, 525600};
    // An index outside the table's nine entries buys no minutes. For example, period 2 at index 2
    // gives 2 × 60 = 120.
    if (APeriodType < 0 || APeriodType > 8)
        return 0;
    // A 32-bit product that wraps like the stored column would, without
    // undefined behaviour.
    return int(quint32(APeriod) * quint32(MinutesPerUnit[APeriodType]));
}

qint64 CalcPaymentSumma(int ACount, double APrice)
{
    // Examples: 2 × 12.25 = 24.5 goes to 24, 3 × 12.5 = 37.5 goes to 38, and 2 × 12.3 = 24.6 goes
    // to 25.
    const double product = double(ACount) * APrice;
    const double lower = std::floor(product);
    const double fraction = product - lower;
    if (fraction > 0.5)
        return qint64(lower) + 1;
    if (fraction < 0.5)
        return qint64(lower);
    // An exact half: the even neighbour.
    return std::fmod(lower, 2.0) == 0.0 ? qint64(lower) : qint64(lower) + 1;
}

TPayment BuildPayment(int AAutoId, const TTarif &ATarif, int ACount, double ASumma, const QString &AComments)
{
    TPayment payment;
    payment.AutoId = AAutoId;
    payment.Comments = AComments;
    payment.Summa = ASumma;
    payment.ManagerId = CurrentUser.Id;
    payment.PayTime = Now();
    payment.Tarif.Id = ATarif.Id;
    // A payment without a tariff (Id 0 or below) leaves count and minutes unset and buys no time.
    // With a tariff, the minutes are the period's minutes times the count.
    if (ATarif.Id > 0) {
        payment.Tarif.Period = ATarif.Period;
        payment.Tarif.PeriodType = ATarif.PeriodType;
        payment.Tarif.Price = ATarif.Price;
        payment.Count = ACount;
        const int minutes = GetTarifMinutes(ATarif.Period, ATarif.PeriodType) * ACount;
        payment.MinutesStart = minutes;
        payment.Minutes = minutes;
    }
    return payment;
}

namespace {

qint64 WholeMilliseconds(TDateTime AMoment)
{
    // Only the fraction of the day is rounded to milliseconds, while the whole days are multiplied
    // exactly.
    const double day = std::trunc(AMoment);
    return qint64(day) * 86400000 + std::llround((AMoment - day) * 86400000.0);
}

} // namespace

int GetStayMinutes(TDateTime AInTime, TDateTime ANow)
{
    // The difference is truncated to whole minutes: 59 999 ms gives 0 and 60 000 ms gives 1.
    return int(std::llabs(WholeMilliseconds(ANow) - WholeMilliseconds(AInTime)) / 60000);
}

QString GetDurationStr(int AMinutes)
{
    // Example: 1505 minutes give 1 day, 1 hour and 5 minutes, "1 дн. 1 час. 5 мин. ". Under a day,
    // the day part is left out.
    const int days = AMinutes / 1440;
    const int hours = (AMinutes - days * 1440) / 60;
    const int minutes = AMinutes - hours * 60 - days * 1440;
    QString text;
    if (days > 0)
        text += QString::number(days) + QStringLiteral(" дн. ");
    return text + QString::number(hours) + QStringLiteral(" час. ") + QString::number(minutes)
           + QStringLiteral(" мин. ");
}

namespace {

int MinuteOfDay(TDateTime AMoment)
{
    // The modulo maps a time just before midnight that rounds up to 1440 back to 0.
    return int(std::llround((AMoment - std::floor(AMoment)) * 1440.0)) % 1440;
}

bool WithinDays(const TTarif &ATarif, TDateTime AMoment)
{
    const double day = std::floor(AMoment);
    if (ATarif.StartDate > 0 && day < std::floor(ATarif.StartDate))
        return false;
    return ATarif.StopDate <= 0 || day <= std::floor(ATarif.StopDate);
}

bool WithinHours(const TTarif &ATarif, TDateTime AMoment)
{
    const int start = MinuteOfDay(ATarif.StartTime);
    const int stop = MinuteOfDay(ATarif.StopTime);
    const int now = MinuteOfDay(AMoment);
    // Example: start 22:00 (1320) and stop 06:00 (360) accept 23:00 and 05:59 but not 06:00. Equal
    // bounds accept every minute.
    if (start == stop)
        return true;
    if (start < stop)
        return now >= start && now < stop;
    return now >= start || now < stop;
}

} // namespace

bool IsTarifSellable(const TTarif &ATarif, TDateTime AMoment)
{
    return WithinDays(ATarif, AMoment) && WithinHours(ATarif, AMoment);
}

int MaxTarifCount(const TTarif &ATarif)
{
    if (ATarif.Id <= 0)
        return 0;
    // Periods of each unit in a year: one-off charges and "День"/"Ночь" once a day.
    static const int PerYear[] = {365, 525600, 8760, 365, 365, 365, 53, 13, 1};
    const int perYear = ATarif.PeriodType >= 0 && ATarif.PeriodType <= 8 ? PerYear[ATarif.PeriodType] : 1;
    // Example: index 2 (8760 a year) with period 3 gives (8760 + 2) / 3 = 2920. Index 0 always
    // counts a period of 1, which gives 365, and an unknown index gives 1.
    const int period = qMax(1, ATarif.PeriodType == 0 ? 1 : ATarif.Period);
    return qMax(1, (perYear + period - 1) / period);
}
