#pragma once
// The cheapest way to pay a stay's unpaid time with the tariffs that buy
// time: one tariff times a count, or a longer tariff (a day, a week) plus
// periods of a shorter one when that costs less. Pure functions, amounts as
// the dialogs suggest them (CalcPaymentSumma).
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

// Of equal amounts the cover with fewer periods wins, then the tariff that
// comes first in ATarifs.
TCover CheapestCover(int ADebtMinutes, const TTarifList &ATarifs);

// "Предлагается: Час × 2 = 240 руб.", "Предлагается: Сутки × 1 + Час × 2 = 1100 руб.";
// empty for an empty cover.
QString CoverText(const TCover &ACover);
