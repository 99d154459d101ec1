#pragma once
// The rules of paid time: what a tariff period buys, the suggested amount, the
// payment a dialog stores, and the minutes a stay has lasted. Pure functions:
// no database access.
#include <QString>

#include "data/Records.h"

// Minutes bought by one tariff period; 0 for units that buy no parking time.
int GetTarifMinutes(int APeriod, int APeriodType);

// Suggested amount in whole roubles for count periods at the price; an exact
// half goes to the even neighbour.
qint64 CalcPaymentSumma(int ACount, double APrice);

// A new payment of the vehicle by the tariff (Id 0 = without tariff). It buys
// the minutes of every period it charges for: period times count.
TPayment BuildPayment(int AAutoId, const TTarif &ATarif, int ACount, double ASumma, const QString &AComments);

// Whole minutes between two moments, in either order.
int GetStayMinutes(TDateTime AInTime, TDateTime ANow);

// "1 дн. 2 час. 5 мин. " style text of a non-negative number of minutes.
QString GetDurationStr(int AMinutes);

// A tariff may be sold at the moment: between its first and last day (a day
// left empty bounds nothing) and, when its start and end hours differ, within
// them (an interval that passes midnight, such as a night, wraps).
bool IsTarifSellable(const TTarif &ATarif, TDateTime AMoment);

// The largest count a payment by the tariff may take: a year of its periods
// (a year of minutes, of hours, 53 weeks, 13 months, one year); 0 without a tariff.
int MaxTarifCount(const TTarif &ATarif);
