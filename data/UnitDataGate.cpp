// The gate: the log of barrier openings and the open stays a camera's plate
// is matched against.
#include "data/UnitData.h"
#include "data/UnitDataSql.h"

namespace {

const char *const GateOpeningSelect =
    "SELECT GATE_LOG.ID, GATE_LOG.OPENED_TIME, GATE_LOG.GATE, GATE_LOG.AUTOMATIC, GATE_LOG.USER_ID, "
    "GATE_LOG.REASON, GATE_LOG.CAMERA, GATE_LOG.PLATE, GATE_LOG.EVENT_TIME, GATE_LOG.ID_AUTO_ACTION, "
    "GATE_LOG.FAILURE, "
    "TRIM(COALESCE(USERS.LAST_NAME, '') || ' ' || COALESCE(USERS.FIRST_NAME, '') || ' ' || "
    "COALESCE(USERS.MIDDLE_NAME, '')) AS USER_NAME\n"
    "FROM GATE_LOG\n"
    "LEFT JOIN USERS ON USERS.ID = GATE_LOG.USER_ID\n";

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
    return opening;
}

QVariant OptionalId(int id)
{
    return id == 0 ? QVariant() : QVariant(id);
}

// A text the column can hold: what a camera sends is not limited by a form.
QVariant OptionalText(const QString &text, int columnLength)
{
    return text.isEmpty() ? QVariant() : QVariant(text.left(columnLength));
}

// Column length of GATE_SETTINGS.SETTINGS.
constexpr int GateSettingsLength = 8000;

} // namespace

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
                        "EVENT_TIME, ID_AUTO_ACTION, FAILURE) VALUES (:openedTime_, :gate_, :automatic_, :userId_, "
                        ":reason_, :camera_, :plate_, :eventTime_, :actionId_, :failure_) RETURNING ID",
                        &transaction);
        insert.BindDateTime("openedTime_", AOpening.OpenedTime != 0 ? AOpening.OpenedTime : Now())
            .Bind("gate_", AOpening.Gate.left(100))
            .Bind("automatic_", AOpening.Automatic ? 1 : 0)
            .Bind("userId_", OptionalId(AOpening.UserId))
            .Bind("reason_", OptionalText(AOpening.Reason, 1000))
            .Bind("camera_", OptionalText(AOpening.Camera, 100))
            .Bind("plate_", OptionalText(AOpening.Plate, 50))
            .Bind("actionId_", OptionalId(AOpening.ActionId))
            .Bind("failure_", OptionalText(AOpening.Failure, 250));
        if (AOpening.EventTime != 0)
            insert.BindDateTime("eventTime_", AOpening.EventTime);
        else
            insert.Bind("eventTime_", QVariant());
        insert.Execute();
        const int id = insert.AsInt("ID");
        transaction.Commit();
        return id;
    } catch (const TDbError &) {
        return 0;
    }
}

TGateOpeningList TDModule::GetGateOpeningList(const QString &AFilter)
{
    TDbQuery query(FConnection, QString(GateOpeningSelect) + "WHERE 1 = 1 " + AFilter
                                    + "\nORDER BY GATE_LOG.OPENED_TIME, GATE_LOG.ID");
    query.Open();
    TGateOpeningList openings;
    while (query.Next())
        openings << ReadGateOpening(query);
    return openings;
}

TOpenStayKeyList TDModule::GetOpenStayKeys()
{
    TDbQuery query(FConnection, "SELECT AUTO.OPEN_ACTION_ID, AUTO.ID, AUTO.GOSNOMER, AUTO.NUMBER_KEY FROM AUTO "
                                "WHERE AUTO.OPEN_ACTION_ID IS NOT NULL ORDER BY AUTO.OPEN_ACTION_ID");
    query.Open();
    TOpenStayKeyList keys;
    while (query.Next())
        keys << TOpenStayKey{query.AsInt("OPEN_ACTION_ID"), query.AsInt("ID"), query.AsString("GOSNOMER"),
                             query.AsString("NUMBER_KEY")};
    return keys;
}

QString TDModule::GetGateSettingsText()
{
    TDbQuery query(FConnection, "SELECT SETTINGS FROM GATE_SETTINGS WHERE ID = 1");
    query.Open();
    return query.Next() ? query.AsString("SETTINGS") : QString();
}

bool TDModule::SetGateSettingsText(const QString &AText)
{
    if (AText.size() > GateSettingsLength)
        return false;
    try {
        TDbTransaction transaction(FConnection);
        TDbQuery write(FConnection, "UPDATE OR INSERT INTO GATE_SETTINGS (ID, SETTINGS) VALUES (1, :settings_) "
                                    "MATCHING (ID)", &transaction);
        write.Bind("settings_", AText).Execute();
        transaction.Commit();
        return true;
    } catch (const TDbError &) {
        return false;
    }
}
