// The payments list's rows, read straight from the statement into the
// compact rows: no record per payment is kept on the way, the vehicle's and
// the tariff's texts go into the pool once each.
#include "data/UnitData.h"
#include "data/UnitDataSql.h"
#include "data/VehicleTexts.h"
#include "platform/MemTable.h"

#include <algorithm>
#include <malloc.h>
#include <optional>

namespace {

// The payment's columns the list shows or groups by.
const char *const RowColumns = "PAYMENTS.ID, PAYMENTS.ID_AUTO, PAYMENTS.SUMMA, PAYMENTS.ID_TARIF, PAYMENTS.PERIOD, "
                               "PAYMENTS.PERIOD_TYPE, PAYMENTS.PRICE, PAYMENTS.VOLUME, PAYMENTS.CREATED_TIME, "
                               "PAYMENTS.COMMENTS, PAYMENTS.PAY_METHOD, PAYMENTS.VOID_OF";

// The places of the list's fields in its rows.
struct TPaymentFields {
    explicit TPaymentFields(const TMemRows &rows)
        : Id(rows.CheckedField("ID")), Time(rows.CheckedField("PAYMENT_TIME")),
          Gosnomer(rows.CheckedField("GOSNOMER")), Model(rows.CheckedField("MODEL")),
          Color(rows.CheckedField("COLOR")), Summa(rows.CheckedField("SUMMA")),
          TarifName(rows.CheckedField("TARIF_NAME")), Price(rows.CheckedField("PRICE")),
          Volume(rows.CheckedField("VOLUME")), PeriodName(rows.CheckedField("PERIOD_NAME")),
          Comments(rows.CheckedField("COMMENTS")), AutoId(rows.CheckedField("AUTO_ID")),
          TarifId(rows.CheckedField("TARIF_ID")), Period(rows.CheckedField("PERIOD")),
          PeriodType(rows.CheckedField("PERIOD_TYPE")), Method(rows.CheckedField("PAY_METHOD")),
          VoidOf(rows.CheckedField("VOID_OF"))
    {
    }
    int Id, Time, Gosnomer, Model, Color, Summa, TarifName, Price, Volume, PeriodName, Comments, AutoId, TarifId,
        Period, PeriodType, Method, VoidOf;
};

// The texts of a payment's vehicle, as places in the rows' pool.
struct TVehiclePlaces {
    qint32 Gosnomer;
    qint32 Model;
    qint32 Color;
};

// Appends the statement's payments to the rows, typed, a value at a time.
// The period's and the method's texts repeat on every row: each is pooled once.
class TPaymentRowsFill {
public:
    explicit TPaymentRowsFill(TMemRows &rows)
        : F(rows), FRows(rows),
          FMethods{rows.TextPlace(F.Method, PayMethodName(PayCash)), rows.TextPlace(F.Method, PayMethodName(PayCard))}
    {
    }

    qint32 Place(int field, const QString &text) { return FRows.TextPlace(field, text); }
    void Reserve(int rows) { FRows.Reserve(rows); }

    void Add(const TDbQuery &query, const TVehiclePlaces &vehicle, qint32 tarifName)
    {
        const int id = query.AsInt("ID");
        const int autoId = query.AsInt("ID_AUTO");
        const double summa = query.AsDouble("SUMMA");
        const int tarifId = query.AsInt("ID_TARIF");
        const int period = query.AsInt("PERIOD");
        const int periodType = query.AsInt("PERIOD_TYPE");
        const double price = query.AsDouble("PRICE");
        const int volume = query.AsInt("VOLUME");
        const TDateTime moment = query.AsDateTime("CREATED_TIME");
        const QString comments = query.AsString("COMMENTS");
        const int method = query.AsInt("PAY_METHOD");
        const int voidOf = query.AsInt("VOID_OF");

        const int row = FRows.AppendBlank();
        FRows.SetInteger(row, F.Id, id);
        FRows.SetReal(row, F.Time, moment);
        FRows.SetTextPlace(row, F.Gosnomer, vehicle.Gosnomer);
        FRows.SetTextPlace(row, F.Model, vehicle.Model);
        FRows.SetTextPlace(row, F.Color, vehicle.Color);
        FRows.SetMoney(row, F.Summa, summa);
        FRows.SetTextPlace(row, F.TarifName, tarifName);
        FRows.SetMoney(row, F.Price, price);
        FRows.SetInteger(row, F.Volume, volume);
        FRows.SetTextPlace(row, F.PeriodName, PeriodName(volume, periodType));
        FRows.SetInteger(row, F.AutoId, autoId);
        FRows.SetInteger(row, F.TarifId, tarifId);
        FRows.SetInteger(row, F.Period, period);
        FRows.SetInteger(row, F.PeriodType, periodType);
        FRows.SetTextPlace(row, F.Method, FMethods[method == PayCard ? 1 : 0]);
        // A void names the payment it takes back before its reason; a payment
        // that voids none leaves its column blank.
        if (voidOf != 0) {
            FRows.SetText(row, F.Comments, QString("Сторно платежа № %1: %2").arg(voidOf).arg(comments));
            FRows.SetInteger(row, F.VoidOf, voidOf);
            FVoidedBy.insert(voidOf, id);
        } else {
            FRows.SetText(row, F.Comments, comments);
        }
    }

    // A payment voided within the list names its void before its own
    // comments; then the rows are put in time order (the lower number first
    // at one moment).
    void Finish()
    {
        for (int row = 0; row < FRows.Count(); ++row) {
            const int voidedBy = FVoidedBy.value(FRows.Integer(row, F.Id));
            if (voidedBy != 0 && FRows.Value(row, F.VoidOf).isNull())
                FRows.SetText(row, F.Comments, VoidedComments(voidedBy, FRows.Value(row, F.Comments).toString()));
        }
        // Sorted as keys side by side, not through the columns: a million
        // comparisons stay within one array.
        std::vector<TKey> keys(size_t(FRows.Count()));
        for (int row = 0; row < FRows.Count(); ++row)
            keys[size_t(row)] = {FRows.Real(row, F.Time), FRows.Integer(row, F.Id), row};
        const auto earlier = [](const TKey &a, const TKey &b) {
            return a.Moment != b.Moment ? a.Moment < b.Moment : a.Id < b.Id;
        };
        // Payments stored as they were taken come in order already.
        if (std::is_sorted(keys.begin(), keys.end(), earlier))
            return;
        std::sort(keys.begin(), keys.end(), earlier);
        std::vector<int> order(keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            order[i] = keys[i].Row;
        keys = {};
        FRows.Reorder(order);
    }

private:
    struct TKey {
        double Moment;
        qint32 Id;
        qint32 Row;
    };

    static QString VoidedComments(int voidedBy, const QString &comments)
    {
        return QString("Сторнирован платежом № %1").arg(voidedBy) + (comments.isEmpty() ? QString() : "; ") + comments;
    }

    qint32 PeriodName(int volume, int periodType)
    {
        // A void's volume is negative: shifted as unsigned bits, never as a signed value.
        const quint64 key = (quint64(quint32(volume)) << 32) | quint32(periodType);
        const auto found = FPeriodNames.constFind(key);
        if (found != FPeriodNames.cend())
            return found.value();
        return *FPeriodNames.insert(key, FRows.TextPlace(F.PeriodName, GetPeriodCountStr(volume, periodType)));
    }

public:
    const TPaymentFields F;

private:
    TMemRows &FRows;
    const qint32 FMethods[2];
    QHash<quint64, qint32> FPeriodNames;
    QHash<int, int> FVoidedBy; // a payment's void, of the voids read
};

// A filter that narrows the payments: found through the indexes, the
// vehicle's and the tariff's texts joined by key in the engine.
void RowsJoinedInEngine(TDbConnection &connection, const TFilterStatement &AFilter, TPaymentRowsFill &fill,
                        TReadControl &AControl)
{
    TDbQuery query(connection, JoinedPaymentSelect(RowColumns) + QString("WHERE 1 = 1\n%1\n").arg(AFilter.Where));
    AFilter.BindTo(query);
    query.Open();
    while (query.Next()) {
        AControl.CountRow();
        const TVehiclePlaces vehicle{fill.Place(fill.F.Gosnomer, query.AsString("GOSNOMER")),
                                     fill.Place(fill.F.Model, query.AsString("MODEL")),
                                     fill.Place(fill.F.Color, query.AsString("COLOR"))};
        fill.Add(query, vehicle, fill.Place(fill.F.TarifName, query.AsString("TARIF_NAME")));
    }
}

// A filter without a part of the number (a period, a vehicle, an amount):
// the payments through their own indexes, the tariff's name joined by key
// (a handful of rows, always cached), the vehicle's texts from the desk's
// memory brought up to the payments' snapshot.
void RowsJoinedFromDeskTexts(TDbConnection &connection, const TFilterStatement &AFilter, TVehicleTexts &texts,
                             TPaymentRowsFill &fill, TReadControl &AControl)
{
    const auto snapshot = texts.Snapshot(connection);
    TDbQuery query(connection,
                   QString("SELECT %1, TARIFS.NAME AS TARIF_NAME FROM PAYMENTS\n"
                           "LEFT JOIN TARIFS ON TARIFS.ID = PAYMENTS.ID_TARIF\n"
                           "WHERE 1 = 1\n%2\n")
                       .arg(RowColumns, AFilter.Where),
                   snapshot.get());
    AFilter.BindTo(query);
    query.Open();
    QHash<int, std::optional<TVehiclePlaces>> vehicles;
    while (query.Next()) {
        AControl.CountRow();
        const int autoId = query.AsInt("ID_AUTO");
        auto vehicle = vehicles.constFind(autoId);
        if (vehicle == vehicles.cend()) {
            std::optional<TVehiclePlaces> places;
            if (const auto known = texts.Of(autoId))
                places = TVehiclePlaces{fill.Place(fill.F.Gosnomer, known->Gosnomer),
                                        fill.Place(fill.F.Model, known->Model),
                                        fill.Place(fill.F.Color, known->Color)};
            vehicle = vehicles.insert(autoId, places);
        }
        // A payment whose vehicle row is missing is left out, as the join leaves it out.
        if (*vehicle)
            fill.Add(query, **vehicle, fill.Place(fill.F.TarifName, query.AsString("TARIF_NAME")));
    }
}

// The payments' numbers come from one generator and none is ever deleted:
// the last number drawn bounds their count. The arrays get that room at
// once instead of growing (each growth leaves the old copy behind); room
// never filled is never touched, so it costs address space, not memory.
int DrawnPayments(TDbConnection &connection, TDbTransaction &snapshot)
{
    constexpr qint64 Bound = qint64(1) << 26;
    TDbQuery query(connection, "SELECT GEN_ID(GEN_PAYMENTS_ID, 0) AS DRAWN FROM RDB$DATABASE", &snapshot);
    query.Open();
    return query.Next() ? int(qBound(qint64(0), query.AsInt64("DRAWN"), Bound)) : 0;
}

// Every payment: one scan, the vehicles' and the tariffs' texts pooled from
// tables read once. A payment whose vehicle row is missing is left out, as
// the join with AUTO leaves it out; a missing tariff gives no name.
void RowsJoinedInMemory(TDbConnection &connection, const TFilterStatement &AFilter, TPaymentRowsFill &fill,
                        TReadControl &AControl)
{
    TDbTransaction snapshot(connection, true);
    const QHash<int, TVehiclePlaces> vehicles = ReadById<TVehiclePlaces>(
        connection, snapshot, "SELECT ID, GOSNOMER, MODEL, COLOR FROM AUTO", [&fill](const TDbQuery &q) {
            return TVehiclePlaces{fill.Place(fill.F.Gosnomer, q.AsString("GOSNOMER")),
                                  fill.Place(fill.F.Model, q.AsString("MODEL")),
                                  fill.Place(fill.F.Color, q.AsString("COLOR"))};
        });
    const QHash<int, qint32> tarifNames = ReadById<qint32>(
        connection, snapshot, "SELECT ID, NAME FROM TARIFS",
        [&fill](const TDbQuery &q) { return fill.Place(fill.F.TarifName, q.AsString("NAME")); });
    const qint32 noTarif = fill.Place(fill.F.TarifName, QString());
    fill.Reserve(DrawnPayments(connection, snapshot));
    TDbQuery query(connection, QString("SELECT %1 FROM PAYMENTS WHERE 1 = 1\n%2\n").arg(RowColumns, AFilter.Where),
                   &snapshot);
    AFilter.BindTo(query);
    query.Open();
    while (query.Next()) {
        AControl.CountRow();
        const auto vehicle = vehicles.constFind(query.AsInt("ID_AUTO"));
        if (vehicle != vehicles.cend())
            fill.Add(query, *vehicle, tarifNames.value(query.AsInt("ID_TARIF"), noTarif));
    }
}

} // namespace

std::function<TMemRows(TReadControl &)> TDModule::PaymentRowsReader(const TPaymentFilter &AFilter,
                                                                   const TMemRows &ARows) const
{
    return WorkerRead<TMemRows>(
        DatabaseFileName, ConnectionUser(), ConnectionPassword(),
        [AFilter, ARows, texts = FVehicleTexts](TDbConnection &connection, TReadControl &control) {
            TMemRows rows = ARows;
            TPaymentRowsFill fill(rows);
            const TFilterStatement statement = PaymentStatement(AFilter);
            if (statement.Where.isEmpty())
                RowsJoinedInMemory(connection, statement, fill, control);
            else if (texts && PlateKey(AFilter.Plate).isEmpty())
                RowsJoinedFromDeskTexts(connection, statement, *texts, fill, control);
            else
                RowsJoinedInEngine(connection, statement, fill, control);
            fill.Finish();
            // What the read allocated and freed in this thread goes back
            // to the system now, not when the list is closed.
            malloc_trim(0);
            return rows;
        });
}
