#include "operations/CheapestCover.h"

#include "operations/PaidTime.h"

namespace {

int TarifMinutes(const TTarif &ATarif)
{
    return GetTarifMinutes(ATarif.Period, ATarif.PeriodType);
}

int PeriodsToCover(int AMinutes, int APeriodMinutes)
{
    return (AMinutes + APeriodMinutes - 1) / APeriodMinutes;
}

bool Cheaper(const TCover &ACandidate, const TCover &ABest)
{
    if (ABest.Parts.isEmpty())
        return true;
    if (ACandidate.Summa != ABest.Summa)
        return ACandidate.Summa < ABest.Summa;
    return ACandidate.Periods() < ABest.Periods();
}

TCover Cover(QList<TCoverPart> AParts)
{
    TCover cover;
    for (const TCoverPart &part : AParts)
        cover.Summa += CalcPaymentSumma(part.Count, part.Tarif.Price);
    cover.Parts = std::move(AParts);
    return cover;
}

} // namespace

int TCover::Periods() const
{
    int periods = 0;
    for (const TCoverPart &part : Parts)
        periods += part.Count;
    return periods;
}

TCover CheapestCover(int ADebtMinutes, const TTarifList &ATarifs)
{
    TCover best;
    if (ADebtMinutes <= 0)
        return best;
    TTarifList buying;
    for (const TTarif &tarif : ATarifs)
        if (TarifMinutes(tarif) > 0 && tarif.Price > 0)
            buying.append(tarif);
    for (const TTarif &single : buying) {
        const TCover cover = Cover({{single, PeriodsToCover(ADebtMinutes, TarifMinutes(single))}});
        if (Cheaper(cover, best))
            best = cover;
    }
    // Whole longer periods, the rest in shorter ones.
    for (const TTarif &longer : buying) {
        const int longMinutes = TarifMinutes(longer);
        for (const TTarif &shorter : buying) {
            const int shortMinutes = TarifMinutes(shorter);
            if (shortMinutes >= longMinutes)
                continue;
            for (int count = 1; count * longMinutes < ADebtMinutes; ++count) {
                const int rest = ADebtMinutes - count * longMinutes;
                const TCover cover = Cover({{longer, count}, {shorter, PeriodsToCover(rest, shortMinutes)}});
                if (Cheaper(cover, best))
                    best = cover;
            }
        }
    }
    return best;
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
