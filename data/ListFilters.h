#pragma once
// What a list window asks the store for: typed conditions, which the data
// module turns into one statement with parameters. Days are whole days: a
// row of the day To is in, one of the next day is not.
#include <QDate>
#include <QString>

#include <optional>

struct TPaymentFilter {
    QDate From;                  // invalid: no lower bound
    QDate To;                    // invalid: no upper bound
    std::optional<double> Summa; // the amount, to the kopeck
    int AutoId = 0;              // 0: every vehicle
    QString Plate;               // a part of the number, compared through its key
};

struct TVisitFilter {
    QDate From; // of the entry (IN_TIME); invalid: no bound
    QDate To;
    QString Plate;
    int AutoId = 0;
    int PlaceId = 0;
    int TarifId = 0;
};

// The entries report: the stays entered from one day and left by another.
struct TEntriesFilter {
    QDate EnteredFrom; // IN_TIME; invalid: no bound
    QDate LeftBy;      // OUT_TIME; a stay still open has not left by any day
    QString Plate;
};

// Where the entries report's stays meet their vehicles' numbers and places'
// names: in the engine, a lookup by key per stay; in memory, from every
// vehicle and place read in one scan beside the stays; or from the numbers
// the desk keeps in memory (TVehicleTexts), which it takes whenever it keeps
// them. Otherwise chosen by the counts. A plate part is always looked for
// in the engine.
enum class TEntriesJoin { ByCounts, InEngine, InMemory, FromDeskTexts };

// A stay joined by key in the engine costs about as much as four vehicles
// read in one scan (the 100,000 vehicles of a car park: 0.15-0.19 s in a
// scan; a month of its stays: 0.3 s more with the lookups than without).
// So the scan is taken once the stays are a quarter of the vehicles.
constexpr long long EntriesVehiclesPerKeyJoin = 4;

// The gate's passages: events, openings and stays entered or left within the days.
struct TGatePassageFilter {
    QDate From; // invalid: no bound
    QDate To;
};
