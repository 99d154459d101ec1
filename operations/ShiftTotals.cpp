/*
 * Groups a shift's payments into one line per tariff, summing count and amount, and formats
 * amounts as rouble text in the desk's locale.
 */
#include "operations/ShiftTotals.h"

#include <QLocale>

QList<TTarifTotal> ShiftTotalsByTarif(const TPaymentList &APayments)
{
    QList<TTarifTotal> totals;
    for (const TPayment &payment : APayments) {
        const QString name = payment.Tarif.Id > 0 ? payment.Tarif.Name : QStringLiteral("Без тарифа");
        // A linear search over the lines found so far keeps them in order of first use. A name
        // seen again adds to its existing line, so payments whose tariffs share a name are merged.
        auto line = std::find_if(totals.begin(), totals.end(),
                                 [&](const TTarifTotal &total) { return total.TarifName == name; });
        if (line == totals.end())
            line = totals.insert(totals.end(), TTarifTotal{name, 0, 0});
        ++line->Count;
        line->Summa += payment.Summa;
    }
    return totals;
}

QString RublesText(double ASumma)
{
    return QLocale().toString(ASumma, 'f', 2) + QStringLiteral(" руб.");
}
