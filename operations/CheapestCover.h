#pragma once
// The cheapest way to pay a stay's unpaid time with the tariffs that buy
// time: whole periods of any number of them. Pure functions, amounts as the
// dialogs suggest them (CalcPaymentSumma).
#include <QList>
#include <QString>

#include "data/Records.h"

struct TCoverPart {
    TTarif Tarif;
    int Count = 0;
};

struct TCover {
    // The longer tariff first; empty when no tariff buys time for money.
    QList<TCoverPart> Parts;
    qint64 Summa = 0;
    int Periods() const;
};

// The price of a cover in kopecks: count times price of every part, exact,
// which is what the search minimises.
qint64 CoverKopecks(const TCover &ACover);

// The combination of whole periods that covers the debt at the lowest price;
// of equal prices the one with fewer periods, then the tariffs first in
// ATarifs. Tariffs that buy no time or cost nothing take no part.
TCover CheapestCover(int ADebtMinutes, const TTarifList &ATarifs);

// "Предлагается: Час × 2 = 240 руб.", "Предлагается: Сутки × 1 + Час × 2 = 1100 руб.";
// empty for an empty cover.
QString CoverText(const TCover &ACover);
