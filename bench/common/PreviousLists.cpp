/*
 * Reads stays, payments and present vehicles with the engine doing every join, and compares such
 * lists with others regardless of row order. Each reader runs one statement, copies each row into
 * the list's record type and returns the whole list. The comparison turns every row into a
 * '|'-joined text of its fields and hashes it with MD5. It then sorts each list's hashes and
 * compares them in order, so lists holding the same rows match whatever their order.
 */
#include "bench/common/PreviousLists.h"

#include <QCryptographicHash>

#include <algorithm>
#include <vector>

TVisitList PreviousVisitList(TDbConnection &connection)
{
    // Only rows of ACTION_TYPE 1 are read. The inner joins drop stays whose vehicle or place row
    // is missing.
    TDbQuery query(connection, "SELECT AUTO_ACTION.ID, AUTO_ACTION.ID_AUTO, AUTO.GOSNOMER, AUTO_ACTION.IN_TIME, "
                               "AUTO_ACTION.OUT_TIME, AUTO_ACTION.ID_MANAGER, AUTO_ACTION.COMMENTS, "
                               "PLACES.NAME AS PLACE_NAME, AUTO_ACTION.CREATED_TIME, AUTO_ACTION.ACTION_TYPE2, "
                               "AUTO_ACTION.MINUTES_PAIED, AUTO_ACTION.SUMMA\n"
                               "FROM AUTO_ACTION\n"
                               "JOIN AUTO ON AUTO.ID = AUTO_ACTION.ID_AUTO\n"
                               "JOIN PLACES ON PLACES.ID = AUTO_ACTION.ID_PLACE\n"
                               "WHERE AUTO_ACTION.ACTION_TYPE = 1\n");
    query.Open();
    TVisitList visits;
    while (query.Next()) {
        TVisit v;
        v.Id = query.AsInt("ID");
        v.AutoId = query.AsInt("ID_AUTO");
        v.Gosnomer = query.AsString("GOSNOMER");
        v.InTime = query.AsDateTime("IN_TIME");
        v.OutTime = query.AsDateTime("OUT_TIME");
        v.ManagerId = query.AsInt("ID_MANAGER");
        v.Comments = query.AsString("COMMENTS");
        v.PlaceName = query.AsString("PLACE_NAME");
        v.CreatedTime = query.AsDateTime("CREATED_TIME");
        v.OutStatus = query.AsInt("ACTION_TYPE2");
        v.MinutesPaied = query.AsInt("MINUTES_PAIED");
        v.Summa = query.AsDouble("SUMMA");
        visits.append(std::move(v));
    }
    return visits;
}

TPaymentList PreviousPaymentList(TDbConnection &connection)
{
    // The LEFT JOIN keeps payments whose ID_TARIF has no tariff row, while the inner join with
    // AUTO drops payments whose vehicle row is missing.
    TDbQuery query(connection,
                   "SELECT PAYMENTS.ID, PAYMENTS.ID_AUTO, PAYMENTS.SUMMA, PAYMENTS.ID_TARIF, TARIFS.NAME AS TARIF_NAME, "
                   "PAYMENTS.PERIOD, PAYMENTS.PERIOD_TYPE, PAYMENTS.PRICE, PAYMENTS.VOLUME, PAYMENTS.CREATED_TIME, "
                   "PAYMENTS.CREATED_BY, PAYMENTS.COMMENTS, PAYMENTS.MINUTES_START, PAYMENTS.MINUTES, "
                   "AUTO.GOSNOMER, AUTO.MODEL, AUTO.COLOR\n"
                   "FROM PAYMENTS\n"
                   "JOIN AUTO ON AUTO.ID = PAYMENTS.ID_AUTO\n"
                   "LEFT JOIN TARIFS ON TARIFS.ID = PAYMENTS.ID_TARIF\n");
    query.Open();
    TPaymentList payments;
    while (query.Next()) {
        TPayment p;
        p.Id = query.AsInt("ID");
        p.AutoId = query.AsInt("ID_AUTO");
        p.Summa = query.AsDouble("SUMMA");
        p.Tarif.Id = query.AsInt("ID_TARIF");
        p.Tarif.Name = query.AsString("TARIF_NAME");
        p.Tarif.Period = query.AsInt("PERIOD");
        p.Tarif.PeriodType = query.AsInt("PERIOD_TYPE");
        p.Tarif.Price = query.AsDouble("PRICE");
        p.Count = query.AsInt("VOLUME");
        p.PayTime = query.AsDateTime("CREATED_TIME");
        p.ManagerId = query.AsInt("CREATED_BY");
        p.Comments = query.AsString("COMMENTS");
        p.MinutesStart = query.AsInt("MINUTES_START");
        p.Minutes = query.AsInt("MINUTES");
        p.Gosnomer = query.AsString("GOSNOMER");
        p.Model = query.AsString("MODEL");
        p.Color = query.AsString("COLOR");
        payments.append(std::move(p));
    }
    return payments;
}

TAutoList PreviousPresentList(TDbConnection &connection, const QString &moment)
{
    // Takes only vehicles not deleted, with a stay of type 1 entered by the moment. A stay whose
    // ACTION_TYPE2 is 2 counts only if it left at the moment or later; any other ACTION_TYPE2
    // counts whatever its OUT_TIME. A vehicle with several such stays gives one row for each.
    TDbQuery query(connection,
                   "SELECT AUTO.ID, AUTO.GOSNOMER, AUTO.MODEL, AUTO.COLOR, AUTO.OWNER_FIO, STAY.ID_PLACE, STAY.IN_TIME, "
                   "STAY.OUT_TIME, STAY.ID_PAYMENT, STAY.MINUTES_PAIED, PAYMENTS.SUMMA AS PAYMENT_SUMMA\n"
                   "FROM (SELECT * FROM AUTO WHERE IS_DELETED = 0) AUTO\n"
                   "JOIN AUTO_ACTION STAY ON STAY.ID_AUTO = AUTO.ID AND STAY.ACTION_TYPE = 1 "
                   "AND STAY.IN_TIME <= CAST(:moment_ AS TIMESTAMP) "
                   "AND ((STAY.ACTION_TYPE2 < 2 OR STAY.ACTION_TYPE2 > 2) "
                   "OR (STAY.ACTION_TYPE2 = 2 AND STAY.OUT_TIME >= CAST(:moment_ AS TIMESTAMP)))\n"
                   "LEFT JOIN PAYMENTS ON PAYMENTS.ID = STAY.ID_PAYMENT\n");
    // Both uses of :moment_ in the statement take this one value, cast to TIMESTAMP by the engine.
    query.Bind("moment_", moment).Open();
    TAutoList list;
    while (query.Next()) {
        TAuto a;
        a.Id = query.AsInt("ID");
        a.Gosnomer = query.AsString("GOSNOMER");
        a.Model = query.AsString("MODEL");
        a.Color = query.AsString("COLOR");
        a.OwnerFIO = query.AsString("OWNER_FIO");
        a.Place.Id = query.AsInt("ID_PLACE");
        // InTime is zeroed whenever the stay's place id is 0 or less, whatever IN_TIME holds.
        a.InTime = a.Place.Id > 0 ? query.AsDateTime("IN_TIME") : 0;
        a.OutTime = query.AsDateTime("OUT_TIME");
        a.PaimentId = query.AsInt("ID_PAYMENT");
        a.MinutesPaied = query.AsInt("MINUTES_PAIED");
        a.SummaPaied = query.AsDouble("PAYMENT_SUMMA");
        list.append(std::move(a));
    }
    return list;
}

namespace {

// Times are written with nine decimals because QString::number's default of six significant digits
// would merge nearby times: 45123.5 and 45123.51 would both read "45123.5".
QString VisitText(const TVisit &v)
{
    return QStringList{QString::number(v.Id), QString::number(v.AutoId), v.Gosnomer, v.PlaceName,
                       QString::number(v.InTime, 'f', 9), QString::number(v.OutTime, 'f', 9),
                       QString::number(v.ManagerId), v.Comments, QString::number(v.CreatedTime, 'f', 9),
                       QString::number(v.OutStatus), QString::number(v.MinutesPaied), QString::number(v.Summa)}
        .join('|');
}

QString PaymentText(const TPayment &p)
{
    return QStringList{QString::number(p.Id), QString::number(p.AutoId), QString::number(p.Summa),
                       QString::number(p.Tarif.Id), p.Tarif.Name, QString::number(p.Tarif.Period),
                       QString::number(p.Tarif.PeriodType), QString::number(p.Tarif.Price), QString::number(p.Count),
                       QString::number(p.PayTime, 'f', 9), QString::number(p.ManagerId), p.Comments,
                       QString::number(p.MinutesStart), QString::number(p.Minutes), p.Gosnomer, p.Model, p.Color}
        .join('|');
}

QString PresentText(const TAuto &a)
{
    return QStringList{QString::number(a.Id), a.Gosnomer, a.Model, a.Color, a.OwnerFIO, QString::number(a.Place.Id),
                       QString::number(a.InTime, 'f', 9), QString::number(a.OutTime, 'f', 9),
                       QString::number(a.PaimentId), QString::number(a.MinutesPaied), QString::number(a.SummaPaied)}
        .join('|');
}

// Keeps each row's 16-byte MD5 instead of its text, sorted so that two lists with the same rows in
// any order give equal sequences.
template <typename T, typename Text>
std::vector<QByteArray> Digests(const QList<T> &rows, Text text)
{
    std::vector<QByteArray> digests;
    digests.reserve(size_t(rows.size()));
    for (const T &row : rows)
        digests.push_back(QCryptographicHash::hash(text(row).toUtf8(), QCryptographicHash::Md5));
    std::sort(digests.begin(), digests.end());
    return digests;
}

template <typename T, typename Text>
bool SameRows(const QList<T> &a, const QList<T> &b, Text text, QString &difference)
{
    // The counts are compared first; this also keeps mismatch from walking db past its end, since
    // it advances db alongside da.
    if (a.size() != b.size()) {
        difference = QString("%1 rows against %2").arg(a.size()).arg(b.size());
        return false;
    }
    const std::vector<QByteArray> da = Digests(a, text);
    const std::vector<QByteArray> db = Digests(b, text);
    // With equal lengths, any differing position means one list holds a row the other lacks, or
    // holds the same row a different number of times.
    const auto firstDifferent = std::mismatch(da.begin(), da.end(), db.begin());
    if (firstDifferent.first == da.end())
        return true;
    // The message gives only the shared count, not which row differs.
    difference = QString("%1 rows each, not the same").arg(a.size());
    return false;
}

} // namespace

// The three public comparisons differ only in the text each row is turned into.
bool SameVisitRows(const TVisitList &a, const TVisitList &b, QString &difference)
{
    return SameRows(a, b, VisitText, difference);
}

bool SamePaymentRows(const TPaymentList &a, const TPaymentList &b, QString &difference)
{
    return SameRows(a, b, PaymentText, difference);
}

bool SamePresentRows(const TAutoList &a, const TAutoList &b, QString &difference)
{
    return SameRows(a, b, PresentText, difference);
}
