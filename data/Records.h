#pragma once
// Plain value records handed between the data module and the windows.
#include <QDate>
#include <QList>
#include <QString>

#include <vector>

#include "platform/TDateTime.h"

struct TConfigData {
    QString ProgramPath;
    QString DataFilePath;
    QString XMLConfigFileName;
    QString XMLConfigFilePath;
    // The database user and password config.xml names for a server; empty
    // means the built-in pair.
    QString DataUser;
    QString DataPassword;
    QString ParkingName;
    QString ParkingAddress;
    QString ParkingPhone;
    QString ParkingEmail;
    QString ParkingSite;
    bool IsAllowCredit = false;
    // A payment above this amount is stored only after the cashier confirms it.
    double ConfirmPaymentAbove = 10000;
};

struct TUser {
    int Id = 0;
    QString FirstName;
    QString LastName;
    QString MiddleName;
    QString Phone;
    QString Email;
    QString Login;
    QString Password;
    TDateTime Bithday = 0;
    int Gender = 0;
    QString Address;
    TDateTime CreatedTime = 0;
    bool IsActive = false;
    bool IsDeleted = false;
    TDateTime DeletedTime = 0;
    QString Comments;
    int Role = 0;
    // Rights beyond the role (TUserRight bits).
    int AccessRights = 0;
};

// Rights a user card gives a user who is not an administrator.
enum TUserRight {
    RightChangeTarifs = 1, // tariffs, places and the car park's options
    RightVoidPayments = 2,
};

struct TClient {
    int Id = 0;
    QString FirstName;
    QString LastName;
    QString MiddleName;
    QString Phone;
    QString Email;
    QString Address;
    QString PassportNumber;
    TDateTime PassportDate = 0;
    QString PassportIssue;
    TDateTime CreatedTime = 0;
    bool IsActive = false;
    bool IsDeleted = false;
    TDateTime DeletedTime = 0;
    double Summa = 0;
    QString Comments;
    TDateTime LastVisitTime = 0;
};

struct TPlace {
    int Id = 0;
    QString Name;
    QString Comments;
    bool IsBusy = false;
    bool IsActive = false;
    QString Gosnomer;
};

struct TTarif {
    int Id = 0;
    QString Name;
    QString Comments;
    int Count = 0;
    double Price = 0;
    int Period = 0;
    int PeriodType = 0;
    TDateTime StartDate = 0;
    TDateTime StartTime = 0;
    TDateTime StopDate = 0;
    TDateTime StopTime = 0;
    TDateTime UserStartTime = 0;
    TDateTime UserStopTime = 0;
    bool IsActive = false;
    TDateTime UpdatedTime = 0;
    int UpdatedByUserId = 0;
    int ClientLinkId = 0;
};

enum TPayMethod {
    PayCash = 0,
    PayCard = 1,
};

struct TPayment {
    int Id = 0;
    int ClientId = 0;
    QString ClientName;
    int AutoId = 0;
    QString Gosnomer;
    QString Color;
    QString Model;
    int TarifId = 0;
    TTarif Tarif;
    int Count = 0;
    double Summa = 0;
    TDateTime PayTime = 0;
    int ManagerId = 0;
    int MinutesStart = 0;
    int Minutes = 0;
    QString Comments;
    // The cash shift the payment was taken in, how it was paid (TPayMethod)
    // and, for a void, the payment it takes back.
    int ShiftId = 0;
    int Method = 0;
    int VoidOf = 0;
};
using TPaymentList = QList<TPayment>;

// The payments of one day in the revenue report, summed by the database in
// kopecks; voids are negative payments and count with their method too.
struct TRevenueDay {
    QDate Day;
    int Payments = 0;
    qint64 CashKopecks = 0;
    qint64 CardKopecks = 0;
    qint64 VoidKopecks = 0; // the voids among them (zero or below)
    qint64 TotalKopecks() const { return CashKopecks + CardKopecks; }
};

using TRevenueDayList = QList<TRevenueDay>;

struct TVisit {
    int Id = 0;
    int AutoId = 0;
    QString Gosnomer;
    QString PlaceName;
    int PlaceId = 0;
    TDateTime InTime = 0;
    TDateTime OutTime = 0;
    int ManagerId = 0;
    QString Comments;
    double InMoney = 0;
    double OutMoney = 0;
    double Summa = 0;
    int MinutesPaied = 0;
    TDateTime CreatedTime = 0;
    int OutStatus = 0;
    TPaymentList Payments;
};
using TVisitList = QList<TVisit>;

// A stay as the entries and presence reports list it; the texts are shared
// with the other rows of the same vehicle or place.
struct TStayRow {
    int Id = 0;
    int AutoId = 0;
    int PlaceId = 0;
    QString PlaceName;
    QString Gosnomer;
    TDateTime InTime = 0;
    TDateTime OutTime = 0; // 0: still on the car park
    qint64 PaidKopecks = 0;
    int MinutesPaied = 0;
};
using TStayRowList = std::vector<TStayRow>;

struct TAuto {
    int Id = 0;
    QString Gosnomer;
    QString Model;
    QString Color;
    QString OwnerPhone;
    QString OwnerFIO;
    QString OwnerAddress;
    QString OwnerDocument;
    QString OWNER_SERNO;
    QString OWNER_NUMPASSPORT;
    QString OWNER_VIDANPASSPORT;
    bool BOOLPASSPORT = false;
    TDateTime DATAVIDAN = 0;
    bool BOOLPRISHEP = false;
    QString NUMPRISHEP;
    TDateTime CreatedTime = 0;
    bool IsDeleted = false;
    TDateTime DeletedTime = 0;
    QString Comments;
    TPlace Place;
    TDateTime InTime = 0;
    TDateTime OutTime = 0;
    int MinutesPaied = 0;
    double SummaPaied = 0;
    int PaimentId = 0;
    int ActionId = 0;
    TPaymentList Payments;
    TVisitList Visits;
};

// A cash shift of one operator: opened at login, closed with the cash counted.
// ClosedTime 0: still open. Payments holds the operator's payments of the
// shift where a list asks for them.
struct TShift {
    int Id = 0;
    int UserId = 0;
    QString UserName;
    TDateTime OpenedTime = 0;
    TDateTime ClosedTime = 0;
    double Expected = 0;
    double Counted = 0;
    double Difference = 0;
    QString Comments;
    double OpeningCash = 0;
    TPaymentList Payments;
};
using TShiftList = QList<TShift>;

// Cash put into ("Внесение", Amount above 0) or taken out of ("Изъятие",
// below 0) the drawer during a shift.
struct TCashMovement {
    int Id = 0;
    int ShiftId = 0;
    TDateTime CreatedTime = 0;
    int UserId = 0;
    double Amount = 0;
    QString Reason;
};
using TCashMovementList = QList<TCashMovement>;

// The money of a shift: payments and voids by method, cash moved in and
// out, and the cash the drawer should hold.
struct TShiftFigures {
    double OpeningCash = 0;
    double CashPayments = 0;
    double CardPayments = 0;
    double CashRefunds = 0; // voids, as a positive amount
    double CardRefunds = 0;
    double CashIn = 0;
    double CashOut = 0;     // as a positive amount
    double ExpectedCash() const { return OpeningCash + CashPayments - CashRefunds + CashIn - CashOut; }
};

// The shift report's shifts with their payments, and each one's money and
// cash moved, at the same positions.
struct TShiftReport {
    TShiftList Shifts;
    QList<TShiftFigures> Figures;
    QList<TCashMovementList> Moves;
};

// What a row of the action log records; the numbers are stored.
enum class TLogAction {
    Login = 1,
    Logout = 2,
    ShiftOpen = 3,
    ShiftClose = 4,
    CashIn = 5,
    CashOut = 6,
    Payment = 7,
    Void = 8,
    CheckIn = 9,
    CheckOut = 10,
    TarifChange = 11,
    PlaceChange = 12,
    UserChange = 13,
    StayTimeCorrection = 14,
    PasswordChange = 15,
};

// One row of the action log: who did what and when, to which object (the
// payment, stay, shift, tariff, place or user the action names), the object
// as it read before and after, and the reason given.
struct TActionLogEntry {
    int Id = 0;
    TDateTime CreatedTime = 0;
    int UserId = 0;
    QString UserName;
    TLogAction Action = TLogAction::Login;
    int ObjectId = 0;
    QString Before;
    QString After;
    QString Reason;
};
using TActionLogList = QList<TActionLogEntry>;

// The car park's day at a glance, as the dashboard shows it.
struct TDashboardFigures {
    int PlacesFree = 0;
    int PlacesBusy = 0;
    double RevenueToday = 0;
    double RevenueWeekAgo = 0;  // the same weekday a week ago, up to the same time of day
    int EntriesToday = 0;
    int EntriesWeekAgo = 0;
    QList<double> RevenueByDay;   // the last 30 days, the oldest first, today last
    QList<int> PresentByHour;     // vehicles present at each of the last 168 full hours, the oldest first
    TDateTime LastHour = 0;       // the moment of the last entry of PresentByHour
    TVisitList LongestStays;      // the ten open stays that began first
};
// One place of the board: the place and, while it is busy, the vehicle on it
// with the check-in moment and the minutes paid for the stay.
struct TPlaceTile {
    int PlaceId = 0;
    QString PlaceName;
    bool IsBusy = false;
    int AutoId = 0;
    QString Gosnomer;
    TDateTime InTime = 0;
    int MinutesPaied = 0;
};
using TPlaceTileList = QList<TPlaceTile>;

// One opening of a gate's barrier: on a camera's event by the desk itself
// (automatic) or by the operator's hand with a reason; who, when, and the
// barrier's failure when it did not confirm.
struct TGateOpening {
    int Id = 0;
    TDateTime OpenedTime = 0;
    QString Gate;
    bool Automatic = false;
    int UserId = 0;
    QString UserName;      // read back only
    QString Reason;
    QString Camera;        // the camera whose event it answers; empty by hand
    QString Plate;         // as that camera read it
    TDateTime EventTime = 0;
    int ActionId = 0;      // the stay it lets in or out; 0 none
    QString Failure;       // empty when the barrier confirmed
    int EventId = 0;       // the camera's stored event it answers; 0 none
};
using TGateOpeningList = QList<TGateOpening>;

// What came of a camera's event at the desk.
enum class TGateEventOutcome {
    NoMatch = 0,    // no registered vehicle (entry) or open stay (exit) has the plate
    Notice = 1,     // the vehicle or stay of the plate was shown to the operator
    Suggestion = 2, // a misread: one stay or several offered as a question
    Opened = 3,     // a barrier opened on it
};

// One plate event of a camera as the desk received it, kept whatever came
// of it.
struct TGateEvent {
    int Id = 0;
    TDateTime ReceivedTime = 0;
    TDateTime EventTime = 0; // the camera's own time; 0 when it gave none
    QString Camera;
    QString Gates;           // the gates the camera serves, by name
    bool Exit = false;
    QString Plate;           // as the camera read it
    QString PlateKey;        // normalised
    int AutoId = 0;          // the vehicle it matched or was taken for; 0 none
    int ActionId = 0;        // the stay it matched or checked in or out; 0 none
    TGateEventOutcome Outcome = TGateEventOutcome::NoMatch;
    QString Picture;         // the stored picture's file name; empty when none
    // Read back only: the vehicle's number and the stay's exit and payments.
    QString Gosnomer;
    TDateTime StayOutTime = 0;
    double StayPaid = 0;
};
using TGateEventList = QList<TGateEvent>;

// The gate's passages of a period: the cameras' events, the barriers'
// openings and the stays entered or left in it.
struct TGatePassages {
    TGateEventList Events;
    TGateOpeningList Openings;
    TVisitList Stays;
};

// An open stay as the gate matches a plate read against it.
struct TOpenStayKey {
    int ActionId = 0;
    int AutoId = 0;
    QString Gosnomer;
    QString NumberKey;
};
using TOpenStayKeyList = QList<TOpenStayKey>;

using TUserList = QList<TUser>;
using TClientList = QList<TClient>;
using TPlaceList = QList<TPlace>;
using TTarifList = QList<TTarif>;
using TAutoList = QList<TAuto>;

using PUser = TUser *;
using PClient = TClient *;
using PPlace = TPlace *;
using PTarif = TTarif *;
using PPayment = TPayment *;
using PAuto = TAuto *;
using PShift = TShift *;
