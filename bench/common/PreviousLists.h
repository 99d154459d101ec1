#pragma once
// The stays, payments and presence lists as the store computed them before it
// joined texts in memory: every join done by the engine, the open-stay test
// written as "> 2". The benchmark checks that the store's lists return the
// same rows as these on the generated car park.
#include <QString>

#include "data/UnitData.h"

TVisitList PreviousVisitList(TDbConnection &connection);
TPaymentList PreviousPaymentList(TDbConnection &connection);
// Vehicles present at the moment, the statement and its open-stay test as
// they were; Place carries the stay's place id only.
TAutoList PreviousPresentList(TDbConnection &connection, const QString &moment);

// Whether two lists hold the same rows (every filled field), in any order:
// rows are compared by a digest of their text, so that a million rows need
// no second copy. `difference` tells the counts when they differ.
bool SameVisitRows(const TVisitList &a, const TVisitList &b, QString &difference);
bool SamePaymentRows(const TPaymentList &a, const TPaymentList &b, QString &difference);
bool SamePresentRows(const TAutoList &a, const TAutoList &b, QString &difference);
