#pragma once
// The takings of a cash shift by tariff, as the shift's closing and its report
// show them. Pure functions: no database access.
#include <QList>
#include <QString>

#include "data/Records.h"

struct TTarifTotal {
    QString TarifName;
    int Count = 0;
    double Summa = 0;
};

// One line per tariff in order of first use; payments without a tariff under
// "Без тарифа".
QList<TTarifTotal> ShiftTotalsByTarif(const TPaymentList &APayments);
// "1 250,50 руб." style text of an amount in the desk's locale.
QString RublesText(double ASumma);
