#include "operations/CheapestCover.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "operations/PaidTime.h"

namespace {

// Debts up to two years are searched minute by minute (in steps of the
// tariffs' common divisor); beyond that the excess is paid first in whole
// periods of the tariff cheapest per minute, which keeps the search bounded.
constexpr qint64 SearchedUnits = 2 * 525600;

struct TOffer {
    TTarif Tarif;
    int Units = 0;
    qint64 Kopecks = 0;
};

// The best way found to cover at least so many units.
struct TBest {
    qint64 Kopecks = 0;
    int Periods = 0;
    int Offer = -1;
};

qint64 Kopecks(double APrice)
{
    return std::llround(APrice * 100.0);
}

bool Better(qint64 AKopecks, int APeriods, const TBest &ABest)
{
    if (ABest.Offer < 0)
        return true;
    if (AKopecks != ABest.Kopecks)
        return AKopecks < ABest.Kopecks;
    return APeriods < ABest.Periods;
}

// The tariffs that buy time for money, their periods in units of the
// greatest common divisor of all of them (returned in AUnit).
std::vector<TOffer> Offers(const TTarifList &ATarifs, int &AUnit)
{
    std::vector<TOffer> offers;
    AUnit = 0;
    for (const TTarif &tarif : ATarifs) {
        const int minutes = GetTarifMinutes(tarif.Period, tarif.PeriodType);
        if (minutes > 0 && tarif.Price > 0) {
            offers.push_back({tarif, minutes, Kopecks(tarif.Price)});
            AUnit = std::gcd(AUnit, minutes);
        }
    }
    for (TOffer &offer : offers)
        offer.Units /= AUnit;
    return offers;
}

// The offer of the lowest price per minute; of equal ones the longer.
int CheapestPerMinute(const std::vector<TOffer> &AOffers)
{
    int best = 0;
    for (int i = 1; i < int(AOffers.size()); ++i) {
        const TOffer &a = AOffers[i];
        const TOffer &b = AOffers[best];
        const double left = double(a.Kopecks) * b.Units;
        const double right = double(b.Kopecks) * a.Units;
        if (left < right || (left == right && a.Units > b.Units))
            best = i;
    }
    return best;
}

// Periods of each offer of the cheapest cover of AUnits.
std::vector<int> Search(qint64 AUnits, const std::vector<TOffer> &AOffers)
{
    std::vector<TBest> best(size_t(AUnits) + 1);
    best[0].Offer = int(AOffers.size());
    for (qint64 units = 1; units <= AUnits; ++units) {
        TBest &cell = best[size_t(units)];
        for (int i = 0; i < int(AOffers.size()); ++i) {
            const TBest &rest = best[size_t(std::max<qint64>(0, units - AOffers[i].Units))];
            const qint64 kopecks = rest.Kopecks + AOffers[i].Kopecks;
            if (Better(kopecks, rest.Periods + 1, cell))
                cell = {kopecks, rest.Periods + 1, i};
        }
    }
    std::vector<int> counts(AOffers.size(), 0);
    for (qint64 units = AUnits; units > 0;) {
        const int offer = best[size_t(units)].Offer;
        ++counts[size_t(offer)];
        units -= AOffers[size_t(offer)].Units;
    }
    return counts;
}

} // namespace

int TCover::Periods() const
{
    int periods = 0;
    for (const TCoverPart &part : Parts)
        periods += part.Count;
    return periods;
}

qint64 CoverKopecks(const TCover &ACover)
{
    qint64 kopecks = 0;
    for (const TCoverPart &part : ACover.Parts)
        kopecks += part.Count * Kopecks(part.Tarif.Price);
    return kopecks;
}

TCover CheapestCover(int ADebtMinutes, const TTarifList &ATarifs)
{
    TCover cover;
    int unit = 0;
    const std::vector<TOffer> offers = Offers(ATarifs, unit);
    if (ADebtMinutes <= 0 || offers.empty())
        return cover;
    qint64 units = (qint64(ADebtMinutes) + unit - 1) / unit;
    std::vector<int> counts(offers.size(), 0);
    if (units > SearchedUnits) {
        const int bulk = CheapestPerMinute(offers);
        const qint64 periods = (units - SearchedUnits) / offers[size_t(bulk)].Units + 1;
        counts[size_t(bulk)] = int(periods);
        units -= periods * offers[size_t(bulk)].Units;
    }
    const std::vector<int> rest = Search(std::max<qint64>(0, units), offers);
    for (size_t i = 0; i < offers.size(); ++i)
        if (counts[i] + rest[i] > 0)
            cover.Parts.append({offers[i].Tarif, counts[i] + rest[i]});
    std::stable_sort(cover.Parts.begin(), cover.Parts.end(), [](const TCoverPart &a, const TCoverPart &b) {
        return GetTarifMinutes(a.Tarif.Period, a.Tarif.PeriodType)
               > GetTarifMinutes(b.Tarif.Period, b.Tarif.PeriodType);
    });
    for (const TCoverPart &part : cover.Parts)
        cover.Summa += CalcPaymentSumma(part.Count, part.Tarif.Price);
    return cover;
}

QString CoverText(const TCover &ACover)
{
    if (ACover.Parts.isEmpty())
        return QString();
    QStringList parts;
    for (const TCoverPart &part : ACover.Parts)
        parts << QStringLiteral("%1 × %2").arg(part.Tarif.Name).arg(part.Count);
    return QStringLiteral("Предлагается: %1 = %2 руб.").arg(parts.join(QStringLiteral(" + "))).arg(ACover.Summa);
}
