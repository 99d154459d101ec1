#pragma once
// The data store: the records, the run's globals and the data module with one
// method per database operation.
#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <memory>

#include "data/ListFilters.h"
#include "data/Records.h"
#include "platform/FbDatabase.h"
#include "platform/MsgTypes.h"
#include "platform/PasswordHash.h"

class TMemRows;
class TReadControl;
class TVehicleTexts;

extern TConfigData ConfigData;
extern TUser CurrentUser;
extern TAuto CurrentAuto;

// What the data module must show the operator, and its request to end the
// application, go through these hooks; the shell installs the message box and
// the closing of the main window, tests install recorders.
struct TDataHooks {
    std::function<int(const QString &text, TMsgDlgType kind, TMsgDlgButtons buttons)> ShowMessage;
    std::function<void()> CloseMainWindow;
    // The calendar day of the daily archive; replaceable so tests can set it.
    std::function<QDate()> Today;
    // How far the daily archive has come, 0 to 100; 100 also when it failed.
    // Called on the main thread; the shell shows it in the status bar.
    std::function<void(int percent)> ArchiveProgress;
    // True before a one-time rewrite of the history's rows at start (minutes
    // on years of data, before any window), false after it: the shell tells
    // the operator meanwhile instead of showing nothing.
    std::function<void(bool working)> LongUpgrade;
};
extern TDataHooks DataHooks;

int DataShowMessage(const QString &text, TMsgDlgType kind, TMsgDlgButtons buttons);
void DataCloseMainWindow();

// Fills the run's paths in ConfigData from the program folder and reads
// config.xml (the start-up steps the shell runs before the data module).
void InitConfigPaths(const QString &programPath);
void ReadConfigFile(const QString &fileName);

// Escapes typed text for a LIKE pattern inside an SQL string literal: the
// apostrophe is doubled and "%", "_" and the escape character are escaped, so
// the text matches literally; control characters are dropped. Use with
// LikeEscapeClause().
QString LikeLiteral(const QString &typed);
QString LikeEscapeClause();
// Doubles apostrophes for a plain SQL string literal.
QString SqlLiteral(const QString &text);

// A registration number as the search compares it (AUTO.NUMBER_KEY): upper
// case, the Latin look-alikes of the twelve plate letters (A B E K M H O P C
// T Y X) as those Cyrillic letters, blanks and dashes left out. "ор 199",
// "OP-199" and "ОР199" all give "ОР199".
QString PlateKey(const QString &number);
// The trigger that keeps AUTO.NUMBER_KEY as PlateKey() gives it, on every
// write of a vehicle by any desk or tool.
QString PlateKeyTrigger();
// The condition "(AUTO.NUMBER_KEY LIKE '%key%')" for a typed part of a
// number; empty when nothing but blanks and dashes was typed.
QString PlateKeyContains(const QString &typed);
// A registration number as it is stored, shown and printed: upper case, the
// Latin look-alikes as the Cyrillic letters, blanks single and none at the
// ends. "в 456  op 199" gives "В 456 ОР 199".
QString PlateDisplay(const QString &number);

QString GetPeriodCountStr(int count, int periodType);
QString GetMinutesStr(int minutes);

// Why the last check-in, check-out or debt payment stored nothing.
enum class TStayRefusal {
    None,
    AutoOnCarPark, // the vehicle already has an open stay
    PlaceBusy,     // the place's newest stay is open
    StayClosed,    // the stay was closed meanwhile (or is not the vehicle's)
    AlreadyPaid,   // the stay's paid time changed since the dialog read it
    Busy,          // another desk holds the vehicle, the place or the stay
    Failed,        // any other database error
    NoShift,       // the user has no open cash shift to take money in
    AlreadyVoided, // the payment was voided already (or is itself a void)
    NotAllowed,    // the user may not do it
    MomentAhead,   // a corrected moment lies ahead of now
    ExitBeforeEntry, // a corrected exit lies before the stay's entry
    EntryOverlaps,   // a corrected entry lies within an earlier stay of the vehicle or the place
};

// The moment an administrator typed for a check-in or check-out in place of
// the present one, and why; Moment 0 means the present moment.
struct TStayMoment {
    TDateTime Moment = 0;
    QString Reason;
};
// A typed moment more than a few minutes ahead of the clock: the fields hold
// whole minutes and the desks' clocks differ a little.
bool IsMomentAhead(TDateTime AMoment);

// One row of the vehicles list as its reader hands it on (valid during the
// call): the columns the list shows and searches, nothing more.
struct TAutoListRow {
    int Id = 0;
    QString Gosnomer;
    QString NumberKey;  // the number's key (PlateKey) as the database keeps it
    QString Model;
    QString Color;
    QString OwnerFIO;
    QString Comments;
    QString PlaceName;  // the place of the open stay; empty when not parked
    bool Present = false; // parked: the open stay's place exists
    TDateTime LastEntry = 0;
};
using TAutoRowSink = std::function<void(const TAutoListRow &)>;

struct TPlaceCounts {
    int Free = 0;
    int Busy = 0;
};

// An account a typed login may be, read for the password check: the
// database compares texts blank-padded, so a login may find several rows and
// only the one spelled exactly as typed is a candidate.
struct TLoginCandidate {
    TUser User;            // without its password
    QString Stored;        // the stored password: a hash, or older plain text
    bool HasPassword = false;
};
using TLoginCandidates = QList<TLoginCandidate>;

// What the password check found: the matching candidate (-1: none) and,
// when its stored password is plain text or of another cost, the hash that
// replaces it (empty: it stays).
struct TLoginMatch {
    int Index = -1;
    QString Rehashed;
};

// An administrator, or a user whose card gives the right.
bool HasRight(const TUser &AUser, TUserRight ARight);
QString PayMethodName(int AMethod);
class TDailyArchive;

class TDModule {
public:
    TDModule();
    ~TDModule();

    // Runs the start-up steps; false when the application must end.
    bool DataModuleCreate();

    QString DatabaseFileName;
    // Pause before each connection attempt.
    int ConnectWaitMs = 500;
    // The work of hashing a password that is stored.
    TPasswordCost PasswordCost = TPasswordCost::Interactive;
    TDbConnection &Connection() { return FConnection; }
    // Who the desk's connections log in as (a further connection of a
    // worker or a benchmark opens with the same).
    QString ConnectionUser() const;
    QString ConnectionPassword() const;
    // True when DatabaseFileName names a database on a server.
    bool IsRemoteDatabase() const;

    // The day's archive copy of an embedded database, written by a worker
    // while the desk works on, and again after each midnight the desk stays
    // open. The shell starts it once the main window shows.
    void StartDailyArchive();
    // The vehicles' texts the period lists join their rows to: read once by
    // a worker while the desk starts (the first list would otherwise wait
    // for it), then kept current by each list's own read.
    void StartVehicleTextsRead();
    // Done by the start-up on a database whose vehicle rows tell who wrote
    // their texts; a benchmark that only connects asks for it itself.
    void KeepVehicleTexts();
    TDailyArchive &DailyArchive() { return *FArchive; }

    // Start-up helpers
    bool Connect(int attempts = 5);

    // Options and schema upgrade
    QString GetOption(const QString &AName);
    bool SetOption(const QString &AName, const QString &AValue);
    int GetDBVersion();
    int UpdateDBStructure(int ADBVer);
    bool ColumnExists(const QString &AName, const QString &ATable = QStringLiteral("AUTO"));
    void UpgradeAutoColumns();
    // Triggers and indexes an older database lacks.
    void UpgradeSchemaObjects();
    // The password column wide enough for a hash, and the login counters.
    void UpgradeUserColumns();
    // Fills the number key of the vehicles written before it existed.
    void UpgradeNumberKeys();
    // The unique index of the number key among vehicles not deleted, added
    // once no two such vehicles share a key; true when it is there.
    bool UpgradeNumberKeyGuard();
    // The schema level this program needs (OPTIONS.SCHEMA_LEVEL once upgraded).
    static int SchemaLevel();
    // What the status bar says of a server database whose newest good copy
    // is older than two days on AToday (or was never made); empty otherwise.
    QString BackupWarning(const QDate &AToday);

    // Vehicles and clients. Both refuse a number another vehicle not
    // deleted has (as PlateKey compares it): the check and the write are one
    // transaction under the lock of vehicle numbers, so two desks cannot
    // both store one plate. The number is stored as PlateDisplay gives it.
    int AddAuto(PAuto AAuto);
    bool UpdateAuto(PAuto AAuto);
    // The vehicle holding the number the last AddAuto or UpdateAuto refused; 0 otherwise.
    int SameNumberAutoId() const { return FSameNumberAutoId; }
    // Vehicles not deleted that share a number key with another, grouped by
    // the key and the oldest first in each group.
    QList<TAutoList> GetDuplicateAutoGroups();
    // How many such groups there are. While the unique index on the number
    // keys is in place there can be none, and it answers without a scan.
    int CountDuplicateAutoGroups();
    // Moves the stays, payments and running total of AOtherId to AKeepId and
    // marks AOtherId deleted, in one transaction with both rows locked; the
    // unique index follows when no duplicate is left.
    bool MergeAutos(int AKeepId, int AOtherId);
    TAuto GetAutoById(int AAutoId);
    TAutoList GetAutoList(const QString &AFilter, const QString &AOrder = QString());
    // The vehicles list's rows of the filter, one per vehicle and open stay
    // (a vehicle with two open stays twice), each handed to ASink as read, in
    // no particular order: the list keeps them compact and orders them itself.
    void GetAutoRows(const QString &AFilter, const TAutoRowSink &ASink);
    // The same for a worker thread on a connection of its own, so that the
    // desk's connection and window stay free while the engine reads every
    // vehicle; the sink runs in the worker.
    std::function<void(TReadControl &, const TAutoRowSink &)> AutoRowsReader(const QString &AFilter) const;
    TAutoList GetAutoPresentList(const QString &ATimeStr, const QString &AFilter, const QString &AOrder = QString());
    // The stays on a place at the moment (vehicles not deleted), in the
    // vehicles' default order, for a worker.
    std::function<TStayRowList(TReadControl &)> PresentRowsReader(const QDateTime &AMoment) const;
    // The vehicles other than AExceptAutoId whose number has the same key.
    TAutoList GetAutosWithSameNumber(const QString &AGosnomer, int AExceptAutoId);
    TClientList GetClientList(bool AActiveOnly, const QString &AFilter, const QString &AOrder = QString());

    // Places and tariffs
    int AddPlace(PPlace APlace);
    bool UpdatePlace(PPlace APlace);
    void DeletePlaceById(int AItemId);
    TPlace GetPlaceById(int APlaceId);
    TPlaceList GetPlaceList(bool AActiveOnly);
    TPlaceList GetPlaceFreeList();
    // The active places free and busy (their newest stay open), counted by
    // one statement instead of reading both lists.
    TPlaceCounts GetPlaceCounts();
    // Whether a place or a tariff not deleted exists: the first day's check,
    // one row looked for instead of reading the lists.
    bool HasPlaces();
    bool HasTarifs();
    // True when a place not deleted other than AExceptPlaceId has the name
    // (blanks at the ends and case aside).
    bool PlaceNameTaken(const QString &AName, int AExceptPlaceId);
    // Adds active places of these names in one transaction; nothing is added
    // when one name is taken (put into ATakenName). The number added.
    int AddPlaceRun(const QStringList &ANames, QString *ATakenName);
    // The active places in name order with the vehicle on each busy one, in
    // one statement: the board of places.
    TPlaceTileList GetPlaceBoard();
    int AddTarif(PTarif ATarif);
    bool UpdateTarif(PTarif ATarif);
    void DeleteTarifById(int ATarifId);
    TTarif GetTarifById(int ATarifId);
    TTarifList GetTarifList(bool AActiveOnly);
    QString GetPeriodTypeStr(int APeriodType);

    // Stays
    // Refuses a vehicle that has an open stay. Under the vehicle's row lock
    // the stay is written and the row keeps it as its open stay. A corrected
    // entry (AInTime.Moment) is taken only from an administrator, not ahead
    // of now and not within an earlier stay of the vehicle or the place; the
    // correction is logged with the stay.
    bool StartVisit(PAuto AAuto, PPlace APlace, PPayment APayment, int AMinutesPaied,
                    const TStayMoment &AInTime = TStayMoment());
    // The same with a payment taken for this check-in: the payment is stored
    // (its id put into APayment) only together with the stay.
    bool StartVisitWithNewPayment(PAuto AAuto, PPlace APlace, PPayment ANewPayment, int AMinutesPaied,
                                  const TStayMoment &AInTime = TStayMoment());
    // Closes the stay AAuto->ActionId (the vehicle's newest stay when 0),
    // only while it is open. A corrected exit (AOutTime.Moment) is taken only
    // from an administrator, not ahead of now and not before the entry.
    bool StopVisit(PAuto AAuto, const QString &AComments, const TStayMoment &AOutTime = TStayMoment());
    // Why the last StartVisit, StartVisitWithNewPayment, StopVisit or
    // PayStayDebt returned false.
    TStayRefusal StayRefusal() const { return FStayRefusal; }
    TVisit GetAutoLastVisit(int AAutoId);
    TVisitList GetAutoCurrentVisits(int AAutoId);
    TVisitList GetAllAutoVisitList(const QString &AFilter);
    // The stays of the entries report, newest first, by statements with
    // parameters, for a worker; their texts joined as AJoin says.
    std::function<TStayRowList(TReadControl &)> EntriesReader(const TEntriesFilter &AFilter,
                                                              TEntriesJoin AJoin = TEntriesJoin::ByCounts) const;
    // The stays of the filter (entered within its days), the newest first,
    // by one statement with parameters; and the same for a worker thread.
    TVisitList GetVisitList(const TVisitFilter &AFilter);
    std::function<TVisitList(TReadControl &)> VisitListReader(const TVisitFilter &AFilter) const;
    // Calls AOnChange on the user-interface thread after any desk (this one
    // included) commits a check-in, a check-out or a payment, for
    // as long as AContext lives. False when the database cannot deliver
    // events; the caller then relies on its periodic refresh.
    bool SubscribeStays(QObject *AContext, std::function<void()> AOnChange);

    // Payments. Money is taken only in the open shift of the user logged in:
    // AddPayment, PayStayDebt, StartVisitWithNewPayment and VoidPayment
    // refuse without one (StayRefusal NoShift), having written nothing.
    // The new payment's id; 0 when refused (see StayRefusal).
    int AddPayment(PPayment APayment);
    bool UpdatePayment(PPayment APayment);
    TPayment GetPaymentById(int APaymentId);
    TPaymentList GetPaymentList(const QString &AFilter);
    // The payments of the filter in time order, by one statement with parameters.
    TPaymentList GetPaymentList(const TPaymentFilter &AFilter);
    // The same for a worker thread (see WorkerRead).
    std::function<TPaymentList(TReadControl &)> PaymentListReader(const TPaymentFilter &AFilter) const;
    // The payments list's rows of the filter for a worker thread, in time
    // order as GetPaymentList gives them: read straight into rows made like
    // ARows (the list's fields), with no record per payment on the way.
    std::function<TMemRows(TReadControl &)> PaymentRowsReader(const TPaymentFilter &AFilter,
                                                             const TMemRows &ARows) const;
    // The revenue of the filter's days (its period and number; the amount and
    // vehicle are not used), one row per day with payments, oldest first,
    // grouped by the database; for a worker thread.
    std::function<TRevenueDayList(TReadControl &)> RevenueByDayReader(const TPaymentFilter &AFilter) const;
    // The check-out debt payment of the stay AActionId: stores the payment,
    // links it and adds its minutes and amount to the stay, in one
    // transaction that first locks the vehicle and the stay and re-checks
    // that the stay is open and its paid minutes are still AMinutesPaiedSeen
    // (the figure the debt was computed from). The payment's minutes are used
    // up by the stay: it is stored with MINUTES 0 and MINUTES_START as bought.
    bool PayStayDebt(PPayment APayment, int AActionId, int AMinutesPaiedSeen);

    // Cash shifts. A cashier has at most one open shift: OpenShift returns
    // the open one when there is one (0 on failure).
    int OpenShift(int AUserId, double AOpeningCash = 0);
    TShift GetOpenShift(int AUserId);
    // Stores the cash counted and closes the shift; the expected cash is the
    // sum of the cashier's payments of the shift at that moment. False when
    // the shift is no longer open (closed at another desk) or on an error.
    bool CloseShift(PShift AShift);
    // The shift this desk works in (0: none), which other desks see for as
    // long as this desk is connected: a cashier logged in at two desks shares
    // one shift, and only a shift no desk works in is left over from a run
    // that ended without closing it.
    void RunShift(int AShiftId);
    bool ShiftRunElsewhere(int AShiftId);
    // The cashier's payments of the shift, up to now while it is open.
    TPaymentList GetShiftPayments(const TShift &AShift);
    // Shifts matching the filter (SHIFTS.USER_ID, SHIFTS.OPENED_TIME), the
    // oldest first, each with its payments: two statements in all.
    TShiftList GetShiftList(const QString &AFilter);
    // Cash put into (AAmount above 0) or taken out of the drawer in the open
    // shift of the user logged in, with the reason; false (refusal NoShift
    // or Failed) when nothing was stored.
    bool AddCashMovement(double AAmount, const QString &AReason);
    TCashMovementList GetCashMovements(int AShiftId);
    TShiftFigures GetShiftFigures(int AShiftId);
    // The shifts of the filter as GetShiftList reads them, with each one's
    // money and cash moved, in one snapshot, for a worker.
    std::function<TShiftReport(TReadControl &)> ShiftReportReader(const QString &AFilter) const;
    // Voids the payment: a new payment of the opposite amount in the open
    // shift of the user logged in, linked to it, that takes back the minutes
    // it bought (from its open stay, if any) and lowers the vehicle's
    // total; the payment itself stays as it was. AVoid receives the void.
    bool VoidPayment(int APaymentId, const QString &AReason, PPayment AVoid);

    // Action log. LogAction writes one row inside the caller's transaction,
    // so that the row is stored and rolled back with the action it records;
    // the moment is now, and a UserId of 0 means the user logged in.
    void LogAction(TDbTransaction &ATransaction, const TActionLogEntry &AEntry);
    // The same in a transaction of its own, for an action that stores
    // nothing else (a login, a logout); false on an error.
    bool LogActionAlone(const TActionLogEntry &AEntry);
    // Rows matching the filter (ACTION_LOG.CREATED_TIME, ACTION_LOG.USER_ID,
    // ACTION_LOG.ACTION_KIND), the newest first, with the user's name.
    TActionLogList GetActionLog(const QString &AFilter);
    static QString ActionName(TLogAction AAction);

    // The dashboard's figures at the moment ANow, each read by one statement.
    TDashboardFigures GetDashboardFigures(TDateTime ANow);

    // The gate. An opening by hand needs its reason and its operator; the
    // texts a camera sent are cut to their columns. The stored id, 0 when
    // refused or on an error.
    int AddGateOpening(const TGateOpening &AOpening);
    // Openings matching the filter (GATE_LOG.OPENED_TIME, GATE_LOG.GATE,
    // GATE_LOG.AUTOMATIC), the oldest first, with their operators' names.
    TGateOpeningList GetGateOpeningList(const QString &AFilter);
    // A camera's event as received, whatever came of it; its texts cut to
    // their columns. The stored id, 0 on an error.
    int AddGateEvent(const TGateEvent &AEvent);
    // What came of the event afterwards: the stay checked in or out from it
    // (0 leaves the stored one), a barrier opened. False on an error.
    bool SetGateEventOutcome(int AEventId, TGateEventOutcome AOutcome, int AActionId);
    // The events of the days, the oldest first, with the number of the
    // vehicle (or the stay's vehicle) and the stay's exit and payments.
    TGateEventList GetGateEventList(const TGatePassageFilter &AFilter);
    // The events, openings and stays of the days (the report "Проезды"), for
    // a worker thread.
    std::function<TGatePassages(TReadControl &)> GatePassagesReader(const TGatePassageFilter &AFilter) const;
    // Every open stay with its vehicle's number key, for matching the plates
    // cameras read; one statement.
    TOpenStayKeyList GetOpenStayKeys();
    // The gate's cameras and barriers as one text (empty when never saved);
    // a text longer than the column is refused with false, nothing written.
    QString GetGateSettingsText();
    bool SetGateSettingsText(const QString &AText);

    // Users. A login is three steps, so that the slow password check can
    // run in a worker while the window answers: the candidates read on the
    // connection, the check (no database), and its completion on the
    // connection. LoginUser runs them one after the other.
    TUser LoginUser(const QString &ALogin, const QString &APassword);
    // The active accounts whose login is exactly ALogin.
    TLoginCandidates GetLoginCandidates(const QString &ALogin);
    // Thread-safe: the typed password against each candidate in turn, and the
    // new hash of the match when its stored password is not at ACost.
    static TLoginMatch MatchLogin(const TLoginCandidates &ACandidates, const QString &APassword,
                                  TPasswordCost ACost);
    // Counts the outcome on the accounts (a success on the match, a failure
    // on every candidate), stores the new hash and logs the login; the user
    // logged in, or an empty one.
    TUser CompleteLogin(const TLoginCandidates &ACandidates, const TLoginMatch &AMatch);
    void CheckUserTable();
    // The password CheckUserTable gives the login; empty for any other login.
    static QString DefaultPassword(const QString &ALogin);
    // The account still uses the password it was seeded with: it must set
    // its own before it may work.
    static bool IsDefaultPassword(const QString &ALogin, const QString &APassword);
    // Why the password may not replace a seeded one (too short, the login,
    // the default), in Russian; empty when it may.
    static QString NewPasswordRefusal(const QString &ALogin, const QString &APassword);
    // Stores the user's new password (hashed) with its action-log row; false
    // when NewPasswordRefusal refuses it, the user is gone, or on an error.
    bool ChangeOwnPassword(int AUserId, const QString &APassword);
    int AddUser(PUser AUser);
    bool UpdateUser(PUser AUser);
    bool DeleteUser(PUser AUser);
    TUser GetUserById(int AUserId);
    TUserList GetUserList(bool AActiveOnly, const QString &AFilter);
    TUserList GetUserLoginList();
    QString GetRoleName(int ARole);

private:
    // Stays and payments share these steps inside the caller's transaction.
    int OpenStay(TDbTransaction &ATransaction, PAuto AAuto, PPlace APlace, PPayment APayment, int AMinutesPaied,
                 const TStayMoment &AInTime);
    // A corrected moment may be stored: typed by an administrator, not ahead
    // of now, not before ANotBefore (refused as AEarly). Sets the refusal.
    bool CorrectionAllowed(const TStayMoment &AMoment, TDateTime ANotBefore, TStayRefusal AEarly);
    // The action-log row of a corrected entry or exit (AWhat), beside the
    // moment the clock gave.
    void LogCorrection(TDbTransaction &ATransaction, int AStayId, const QString &AWhat, TDateTime AClock,
                       const TStayMoment &AMoment);
    // Locks the vehicle's row; false (refusal Failed) when there is none.
    bool LockAuto(TDbTransaction &ATransaction, int AAutoId);
    int InsertPayment(TDbTransaction &ATransaction, const TPayment &APayment);
    // The open shift of the user as the transaction reads it; 0: none.
    int OpenShiftOf(TDbTransaction &ATransaction, int AUserId);
    bool RunStayChange(const std::function<bool(TDbTransaction &)> &AChange, bool ANoWait);
    // The action-log row of a place, tariff or user created (no ABefore),
    // changed or deleted (no AAfter).
    void LogChange(TDbTransaction &ATransaction, TLogAction AAction, int AObjectId, const QString &ABefore,
                   const QString &AAfter);
    // Marks a place or tariff deleted and logs it in the same transaction.
    void MarkDeleted(const QString &ATable, int AId, TLogAction AAction, const QString &ABefore);

    // Asks the shell to close the main window; the start-up then reports failure.
    void RequestEnd();
    // The text stored for a password: its hash; raises TDbError when hashing fails.
    QString StoredPassword(const QString &APassword) const;
    QStringList MissingApplicationTables();
    // True when the connection's user may change the schema (its owner).
    bool MayAlterSchema();
    // False, after telling the operator, when the database's schema is not
    // the one this program needs and this user cannot upgrade it.
    bool CheckSchemaLevel();
    // The first accounts of a new database, under the lock of one options
    // row, so that desks starting together seed them once.
    bool SeedUsers();
    void CountSuccessfulLogin(int AUserId, const QString &ARehashed);
    void CountFailedLogin(const QList<int> &AUserIds);

    TDbConnection FConnection;
    bool FEndRequested = false;
    TStayRefusal FStayRefusal = TStayRefusal::None;
    int FSameNumberAutoId = 0;
    // The lock file beside an embedded database that this desk holds (-1: none).
    int FDeskLock = -1;
    bool LockEmbeddedFile();
    // Null on a database whose vehicle rows do not tell who wrote their texts.
    std::shared_ptr<TVehicleTexts> FVehicleTexts;
    std::future<void> FVehicleTextsRead;
    // Last, so a running archive ends before the connection closes.
    std::unique_ptr<TDailyArchive> FArchive;
    friend class TDailyArchive;
};

extern TDModule *DModule;
