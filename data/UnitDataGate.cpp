// The gate: the cameras' events, the log of barrier openings and the open
// stays a camera's plate is matched against.
#include <QMap>

#include "data/UnitData.h"
#include "data/UnitDataSql.h"

namespace {

// Every opening read shares this select; each part of the name is COALESCEd because a null joined
// with || makes the whole text null, and TRIM drops the spaces left by empty parts, so an opening
// without a user gets an empty name. The LEFT JOIN keeps openings whose user is missing, and the
// closing newline lets callers append their WHERE.
const char *const GateOpeningSelect =
    "SELECT GATE_LOG.ID, GATE_LOG.OPENED_TIME, GATE_LOG.GATE, GATE_LOG.AUTOMATIC, GATE_LOG.USER_ID, "
    "GATE_LOG.REASON, GATE_LOG.CAMERA, GATE_LOG.PLATE, GATE_LOG.EVENT_TIME, GATE_LOG.ID_AUTO_ACTION, "
    "GATE_LOG.FAILURE, GATE_LOG.ID_GATE_EVENT, "
    "TRIM(COALESCE(USERS.LAST_NAME, '') || ' ' || COALESCE(USERS.FIRST_NAME, '') || ' ' || "
    "COALESCE(USERS.MIDDLE_NAME, '')) AS USER_NAME\n"
    "FROM GATE_LOG\n"
    "LEFT JOIN USERS ON USERS.ID = GATE_LOG.USER_ID\n";

// Reads columns by the names GateOpeningSelect gives them, so it fits only rows of that select. A
// null EVENT_TIME becomes 0, the value BindOptionalMoment writes back as null.
TGateOpening ReadGateOpening(const TDbQuery &query)
{
    TGateOpening opening;
    opening.Id = query.AsInt("ID");
    opening.OpenedTime = query.AsDateTime("OPENED_TIME");
    opening.Gate = query.AsString("GATE");
    opening.Automatic = query.AsInt("AUTOMATIC") != 0;
    opening.UserId = query.AsInt("USER_ID");
    opening.UserName = query.AsString("USER_NAME");
    opening.Reason = query.AsString("REASON");
    opening.Camera = query.AsString("CAMERA");
    opening.Plate = query.AsString("PLATE");
    opening.EventTime = query.IsNull("EVENT_TIME") ? 0 : query.AsDateTime("EVENT_TIME");
    opening.ActionId = query.AsInt("ID_AUTO_ACTION");
    opening.Failure = query.AsString("FAILURE");
    opening.EventId = query.AsInt("ID_GATE_EVENT");
    return opening;
}

TGateOpeningList ReadGateOpenings(TDbConnection &connection, const TFilterStatement &statement,
                                  TReadControl *control)
{
    // "WHERE 1 = 1" keeps the text valid when statement.Where is empty and lets its conditions
    // follow as further terms. The ID after OPENED_TIME gives openings of the same moment a fixed
    // order.
    TDbQuery query(connection, QString(GateOpeningSelect) + "WHERE 1 = 1 " + statement.Where
                                   + "\nORDER BY GATE_LOG.OPENED_TIME, GATE_LOG.ID");
    // Parameters are bound after the query is built from the same statement and before it is
    // opened.
    statement.BindTo(query);
    query.Open();
    TGateOpeningList openings;
    while (query.Next()) {
        // Once per row read; the desk's direct calls pass nullptr as control.
        CountRow(control);
        openings << ReadGateOpening(query);
    }
    return openings;
}

// Events are bounded by the day they were received. The vehicle comes from the event's own
// ID_AUTO, or else from its stay's, so an event tied only to a stay still shows the stay's number.
TGateEventList ReadGateEvents(TDbConnection &connection, const TGatePassageFilter &filter, TReadControl *control)
{
    TFilterStatement statement;
    AddDayBounds(statement, QStringLiteral("GATE_EVENTS.RECEIVED_TIME"), filter.From, filter.To);
    TDbQuery query(connection,
                   "SELECT GATE_EVENTS.*, AUTO.GOSNOMER, STAY.OUT_TIME AS STAY_OUT_TIME, "
                       + StayPaidSumma("STAY") + " AS STAY_PAID\n"
                       "FROM GATE_EVENTS\n"
                       "LEFT JOIN AUTO_ACTION STAY ON STAY.ID = GATE_EVENTS.ID_AUTO_ACTION\n"
                       "LEFT JOIN AUTO ON AUTO.ID = COALESCE(GATE_EVENTS.ID_AUTO, STAY.ID_AUTO)\n"
                       "WHERE 1 = 1"
                       + statement.Where + "\nORDER BY GATE_EVENTS.RECEIVED_TIME, GATE_EVENTS.ID");
    statement.BindTo(query);
    query.Open();
    TGateEventList events;
    while (query.Next()) {
        CountRow(control);
        TGateEvent event;
        event.Id = query.AsInt("ID");
        event.ReceivedTime = query.AsDateTime("RECEIVED_TIME");
        // A camera that sent no moment of its own is read as 0.
        event.EventTime = query.IsNull("EVENT_TIME") ? 0 : query.AsDateTime("EVENT_TIME");
        event.Camera = query.AsString("CAMERA");
        event.Gates = query.AsString("GATES");
        event.Exit = query.AsInt("IS_EXIT") != 0;
        event.Plate = query.AsString("PLATE");
        event.PlateKey = query.AsString("PLATE_KEY");
        event.AutoId = query.AsInt("ID_AUTO");
        event.ActionId = query.AsInt("ID_AUTO_ACTION");
        // The stored integer is cast straight to the outcome type, as AddGateEvent and
        // SetGateEventOutcome wrote it.
        event.Outcome = TGateEventOutcome(query.AsInt("OUTCOME"));
        event.Picture = query.AsString("PICTURE");
        event.Gosnomer = query.AsString("GOSNOMER");
        // No stay, or a stay still open, gives 0.
        event.StayOutTime = query.IsNull("STAY_OUT_TIME") ? 0 : query.AsDateTime("STAY_OUT_TIME");
        event.StayPaid = query.AsDouble("STAY_PAID");
        events << event;
    }
    return events;
}

// The stays of a bound on one of their moments, added to those already read.
void ReadStaysWithin(TDbConnection &connection, const QString &column, const TGatePassageFilter &filter,
                     TReadControl *control, QMap<int, TVisit> &stays)
{
    // column names the moment the day bounds apply to; its IS NOT NULL leaves out stays without
    // that moment, such as open stays when bounding by OUT_TIME.
    TFilterStatement statement;
    AddDayBounds(statement, column, filter.From, filter.To);
    TDbQuery query(connection,
                   "SELECT AUTO_ACTION.ID, AUTO_ACTION.ID_AUTO, AUTO_ACTION.IN_TIME, AUTO_ACTION.OUT_TIME, "
                   "AUTO_ACTION.ACTION_TYPE2, AUTO_ACTION.MINUTES_PAIED, AUTO.GOSNOMER, PLACES.NAME AS PLACE_NAME, "
                       + StayPaidSumma("AUTO_ACTION") + " AS SUMMA\n"
                       "FROM AUTO_ACTION\n"
                       "JOIN AUTO ON AUTO.ID = AUTO_ACTION.ID_AUTO\n"
                       "LEFT JOIN PLACES ON PLACES.ID = AUTO_ACTION.ID_PLACE\n"
                       "WHERE AUTO_ACTION.ACTION_TYPE = 1 AND "
                       + column + " IS NOT NULL" + statement.Where);
    statement.BindTo(query);
    query.Open();
    while (query.Next()) {
        CountRow(control);
        TVisit stay;
        stay.Id = query.AsInt("ID");
        stay.AutoId = query.AsInt("ID_AUTO");
        stay.InTime = query.AsDateTime("IN_TIME");
        stay.OutTime = query.IsNull("OUT_TIME") ? 0 : query.AsDateTime("OUT_TIME");
        stay.OutStatus = query.AsInt("ACTION_TYPE2");
        stay.MinutesPaied = query.AsInt("MINUTES_PAIED");
        stay.Gosnomer = query.AsString("GOSNOMER");
        stay.PlaceName = query.AsString("PLACE_NAME");
        stay.Summa = query.AsDouble("SUMMA");
        // Keyed by stay ID, so a stay found by both calls is kept once, its second read replacing
        // the first.
        stays.insert(stay.Id, stay);
    }
}

// All reads use the one connection and filter: events by reception, openings by OPENED_TIME, stays
// by entry or exit. Stays come out in ID order, as QMap::values() returns them.
TGatePassages ReadGatePassages(TDbConnection &connection, const TGatePassageFilter &filter, TReadControl *control)
{
    TGatePassages passages;
    passages.Events = ReadGateEvents(connection, filter, control);
    TFilterStatement openings;
    AddDayBounds(openings, QStringLiteral("GATE_LOG.OPENED_TIME"), filter.From, filter.To);
    passages.Openings = ReadGateOpenings(connection, openings, control);
    // Entered or left within the days: two lookups by their indexes rather than one OR.
    QMap<int, TVisit> stays;
    ReadStaysWithin(connection, QStringLiteral("AUTO_ACTION.IN_TIME"), filter, control, stays);
    ReadStaysWithin(connection, QStringLiteral("AUTO_ACTION.OUT_TIME"), filter, control, stays);
    passages.Stays = stays.values();
    return passages;
}

// An ID of 0 means none and is written as null rather than as a reference to row 0.
QVariant OptionalId(int id)
{
    return id == 0 ? QVariant() : QVariant(id);
}

// A text the column can hold: what a camera sends is not limited by a form.
QVariant OptionalText(const QString &text, int columnLength)
{
    // An empty text is written as null; a longer one is cut to the column, so a 120-character
    // camera name in a 100-character column keeps its first 100.
    return text.isEmpty() ? QVariant() : QVariant(text.left(columnLength));
}

// Column length of GATE_SETTINGS.SETTINGS.
constexpr int GateSettingsLength = 8000;

// A camera's own moment, when it sent one.
void BindOptionalMoment(TDbQuery &query, const char *name, TDateTime moment)
{
    // 0 stands for no moment and is written as null.
    if (moment != 0)
        query.BindDateTime(name, moment);
    else
        query.Bind(name, QVariant());
}

// Runs an INSERT ... RETURNING ID and commits it with its transaction.
int InsertAndCommit(TDbQuery &insert, TDbTransaction &transaction)
{
    // AsInt reads the ID the RETURNING clause gives back, before the commit; if Execute or Commit
    // throws, the callers' catch returns 0.
    insert.Execute();
    const int id = insert.AsInt("ID");
    transaction.Commit();
    return id;
}

} // namespace

// Returns the new opening's ID, or 0 when refused or when the write fails. A gate is always
// required; a manual opening also needs a reason and a user, so an automatic one may have neither.
int TDModule::AddGateOpening(const TGateOpening &AOpening)
{
    if (AOpening.Gate.trimmed().isEmpty())
        return 0;
    if (!AOpening.Automatic && (AOpening.Reason.trimmed().isEmpty() || AOpening.UserId == 0))
        return 0;
    try {
        TDbTransaction transaction(FConnection);
        TDbQuery insert(FConnection,
                        "INSERT INTO GATE_LOG (OPENED_TIME, GATE, AUTOMATIC, USER_ID, REASON, CAMERA, PLATE, "
                        "EVENT_TIME, ID_AUTO_ACTION, FAILURE, ID_GATE_EVENT) VALUES (:openedTime_, :gate_, "
                        ":automatic_, :userId_, :reason_, :camera_, :plate_, :eventTime_, :actionId_, :failure_, "
                        ":eventId_) RETURNING ID",
                        &transaction);
        // An opening without a time gets the current one; the gate is cut to its VARCHAR(100)
        // column.
        insert.BindDateTime("openedTime_", AOpening.OpenedTime != 0 ? AOpening.OpenedTime : Now())
            .Bind("gate_", AOpening.Gate.left(100))
            .Bind("automatic_", AOpening.Automatic ? 1 : 0)
            .Bind("userId_", OptionalId(AOpening.UserId))
            .Bind("reason_", OptionalText(AOpening.Reason, 1000))
            .Bind("camera_", OptionalText(AOpening.Camera, 100))
            .Bind("plate_", OptionalText(AOpening.Plate, 50))
            .Bind("actionId_", OptionalId(AOpening.ActionId))
            .Bind("failure_", OptionalText(AOpening.Failure, 250))
            .Bind("eventId_", OptionalId(AOpening.EventId));
        // Bound apart from the chain because it chooses between a moment and null.
        BindOptionalMoment(insert, "eventTime_", AOpening.EventTime);
        return InsertAndCommit(insert, transaction);
    } catch (const TDbError &) {
        return 0;
    }
}

TGateOpeningList TDModule::GetGateOpeningList(const QString &AFilter)
{
    // AFilter is used as SQL text appended to the WHERE, with no parameters bound; an empty one
    // lists every opening.
    return ReadGateOpenings(FConnection, TFilterStatement{AFilter, {}}, nullptr);
}

// Returns the new event's ID, or 0 when the write fails; an event without a received time is
// stamped with now.
int TDModule::AddGateEvent(const TGateEvent &AEvent)
{
    try {
        TDbTransaction transaction(FConnection);
        TDbQuery insert(FConnection,
                        "INSERT INTO GATE_EVENTS (RECEIVED_TIME, EVENT_TIME, CAMERA, GATES, IS_EXIT, PLATE, PLATE_KEY, "
                        "ID_AUTO, ID_AUTO_ACTION, OUTCOME, PICTURE) VALUES (:receivedTime_, :eventTime_, :camera_, "
                        ":gates_, :exit_, :plate_, :plateKey_, :autoId_, :actionId_, :outcome_, :picture_) "
                        "RETURNING ID",
                        &transaction);
        insert.BindDateTime("receivedTime_", AEvent.ReceivedTime != 0 ? AEvent.ReceivedTime : Now())
            .Bind("camera_", OptionalText(AEvent.Camera, 100))
            .Bind("gates_", OptionalText(AEvent.Gates, 250))
            .Bind("exit_", AEvent.Exit ? 1 : 0)
            .Bind("plate_", OptionalText(AEvent.Plate, 50))
            .Bind("plateKey_", OptionalText(AEvent.PlateKey, 50))
            .Bind("autoId_", OptionalId(AEvent.AutoId))
            .Bind("actionId_", OptionalId(AEvent.ActionId))
            .Bind("outcome_", int(AEvent.Outcome))
            .Bind("picture_", OptionalText(AEvent.Picture, 250));
        BindOptionalMoment(insert, "eventTime_", AEvent.EventTime);
        return InsertAndCommit(insert, transaction);
    } catch (const TDbError &) {
        return 0;
    }
}

// An AActionId of 0 is bound as null, and COALESCE then keeps the event's stay and vehicle. The
// CAST gives the parameter a type. A given stay that does not exist yields a null subquery, so
// ID_AUTO stays as it was while ID_AUTO_ACTION still takes the new ID.
bool TDModule::SetGateEventOutcome(int AEventId, TGateEventOutcome AOutcome, int AActionId)
{
    try {
        TDbTransaction transaction(FConnection);
        TDbQuery update(FConnection,
                        "UPDATE GATE_EVENTS SET OUTCOME = :outcome_, "
                        "ID_AUTO_ACTION = COALESCE(CAST(:actionId_ AS INTEGER), ID_AUTO_ACTION), "
                        "ID_AUTO = COALESCE((SELECT ID_AUTO FROM AUTO_ACTION WHERE ID = CAST(:actionId_ AS INTEGER)), "
                        "ID_AUTO) "
                        "WHERE ID = :eventId_",
                        &transaction);
        // True only when a row with AEventId was updated; the transaction is committed even when
        // none was.
        const bool found =
            update.Bind("outcome_", int(AOutcome)).Bind("actionId_", OptionalId(AActionId)).Bind("eventId_", AEventId)
                .Execute() > 0;
        transaction.Commit();
        return found;
    } catch (const TDbError &) {
        return false;
    }
}

TGateEventList TDModule::GetGateEventList(const TGatePassageFilter &AFilter)
{
    return ReadGateEvents(FConnection, AFilter, nullptr);
}

// The lambda holds its own copy of AFilter, so the returned function can run after this call
// returns. The reads go through the connection WorkerRead hands the lambda, not through
// FConnection.
std::function<TGatePassages(TReadControl &)> TDModule::GatePassagesReader(const TGatePassageFilter &AFilter) const
{
    return WorkerRead<TGatePassages>(DatabaseFileName, ConnectionUser(), ConnectionPassword(),
                                     [AFilter](TDbConnection &connection, TReadControl &control) {
                                         return ReadGatePassages(connection, AFilter, &control);
                                     });
}

TOpenStayKeyList TDModule::GetOpenStayKeys()
{
    // From the open stays by their state's index, each checked against its
    // vehicle's open stay: a scan of every vehicle for a non-null column took
    // half a second per camera event at 100,000 vehicles. The outer join keeps
    // the engine starting from the stays; the condition makes it an inner one.
    TDbQuery query(FConnection, "SELECT AUTO.OPEN_ACTION_ID, AUTO.ID, AUTO.GOSNOMER, AUTO.NUMBER_KEY "
                                "FROM AUTO_ACTION STAY LEFT JOIN AUTO ON AUTO.ID = STAY.ID_AUTO "
                                "WHERE AUTO.OPEN_ACTION_ID = STAY.ID AND " + StayIsOpen("STAY")
                                    + " ORDER BY AUTO.OPEN_ACTION_ID");
    // Ordered by the open stay's ID; each key carries that stay, its vehicle, the number and the
    // number key.
    query.Open();
    TOpenStayKeyList keys;
    while (query.Next())
        keys << TOpenStayKey{query.AsInt("OPEN_ACTION_ID"), query.AsInt("ID"), query.AsString("GOSNOMER"),
                             query.AsString("NUMBER_KEY")};
    return keys;
}

QString TDModule::GetGateSettingsText()
{
    // The settings live in the single row with ID 1; a database without that row gives an empty
    // text.
    TDbQuery query(FConnection, "SELECT SETTINGS FROM GATE_SETTINGS WHERE ID = 1");
    query.Open();
    return query.Next() ? query.AsString("SETTINGS") : QString();
}

bool TDModule::SetGateSettingsText(const QString &AText)
{
    // A text longer than the VARCHAR(8000) column is refused whole, not cut.
    if (AText.size() > GateSettingsLength)
        return false;
    try {
        TDbTransaction transaction(FConnection);
        // UPDATE OR INSERT ... MATCHING (ID) writes row 1 whether or not it is there yet, so the
        // first save creates it.
        TDbQuery write(FConnection, "UPDATE OR INSERT INTO GATE_SETTINGS (ID, SETTINGS) VALUES (1, :settings_) "
                                    "MATCHING (ID)", &transaction);
        write.Bind("settings_", AText).Execute();
        transaction.Commit();
        return true;
    } catch (const TDbError &) {
        return false;
    }
}
