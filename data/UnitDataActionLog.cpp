// The action log: who did what and when, written in the transaction of the
// action itself, so that a row exists exactly when its action was stored.
#include "data/UnitData.h"

namespace {

// The widths of the text columns; a longer text is cut rather than failing
// the action it records.
constexpr int ObjectTextLength = 4000;
constexpr int ReasonLength = 1000;

const char *const LogSelect =
    "SELECT ACTION_LOG.ID, ACTION_LOG.CREATED_TIME, ACTION_LOG.USER_ID, ACTION_LOG.ACTION_KIND, "
    "ACTION_LOG.OBJECT_ID, ACTION_LOG.BEFORE_TEXT, ACTION_LOG.AFTER_TEXT, ACTION_LOG.REASON, "
    "TRIM(COALESCE(USERS.LAST_NAME, '') || ' ' || COALESCE(USERS.FIRST_NAME, '') || ' ' || "
    "COALESCE(USERS.MIDDLE_NAME, '')) AS USER_NAME, USERS.LOGIN\n"
    "FROM ACTION_LOG\n"
    "LEFT JOIN USERS ON USERS.ID = ACTION_LOG.USER_ID\n";

// Builds one entry from the current row of a query that starts with LogSelect, so the column names
// read here must match the aliases that the select defines.
TActionLogEntry ReadEntry(const TDbQuery &query)
{
    TActionLogEntry entry;
    entry.Id = query.AsInt("ID");
    entry.CreatedTime = query.AsDateTime("CREATED_TIME");
    entry.UserId = query.AsInt("USER_ID");
    entry.UserName = query.AsString("USER_NAME");
    // A user whose last, first and middle names are all empty trims to empty text, so the entry
    // shows the login instead.
    if (entry.UserName.isEmpty())
        entry.UserName = query.AsString("LOGIN");
    // No range check is made on the stored number, and ActionName gives empty text for any value
    // outside its cases.
    entry.Action = static_cast<TLogAction>(query.AsInt("ACTION_KIND"));
    entry.ObjectId = query.AsInt("OBJECT_ID");
    entry.Before = query.AsString("BEFORE_TEXT");
    entry.After = query.AsString("AFTER_TEXT");
    entry.Reason = query.AsString("REASON");
    return entry;
}

} // namespace

// Runs in the caller's transaction and does not commit, so the row is kept or rolled back together
// with the action. A TDbError goes on to the caller.
void TDModule::LogAction(TDbTransaction &ATransaction, const TActionLogEntry &AEntry)
{
    TDbQuery insert(FConnection,
                    "INSERT INTO ACTION_LOG (CREATED_TIME, USER_ID, ACTION_KIND, OBJECT_ID, BEFORE_TEXT, "
                    "AFTER_TEXT, REASON) VALUES (:createdTime_, :userId_, :action_, :objectId_, :before_, "
                    ":after_, :reason_)",
                    &ATransaction);
    // The stored time is the moment of the insert, not AEntry.CreatedTime. A UserId of 0 records
    // the current user. A Before of 5000 characters is stored as its first 4000.
    insert.BindDateTime("createdTime_", Now())
        .Bind("userId_", AEntry.UserId != 0 ? AEntry.UserId : CurrentUser.Id)
        .Bind("action_", static_cast<int>(AEntry.Action))
        .Bind("objectId_", AEntry.ObjectId)
        .Bind("before_", AEntry.Before.left(ObjectTextLength))
        .Bind("after_", AEntry.After.left(ObjectTextLength))
        .Bind("reason_", AEntry.Reason.left(ReasonLength))
        .Execute();
}

// For an action that has no transaction of its own. If LogAction throws, Commit is skipped, and
// the failure is returned as false rather than thrown.
bool TDModule::LogActionAlone(const TActionLogEntry &AEntry)
{
    try {
        TDbTransaction transaction(FConnection);
        LogAction(transaction, AEntry);
        transaction.Commit();
        return true;
    } catch (const TDbError &) {
        return false;
    }
}

TActionLogList TDModule::GetActionLog(const QString &AFilter)
{
    // AFilter is pasted after "WHERE 1 = 1", so it must be empty or begin with AND. Rows come
    // newest first, and ID orders rows that have the same time.
    TDbQuery query(FConnection, QString(LogSelect)
                                    + QString("WHERE 1 = 1\n%1\nORDER BY ACTION_LOG.CREATED_TIME DESC, ACTION_LOG.ID DESC")
                                          .arg(AFilter));
    query.Open();
    TActionLogList entries;
    while (query.Next())
        entries.append(ReadEntry(query));
    return entries;
}

// Gives the display label of an action for the log view.
QString TDModule::ActionName(TLogAction AAction)
{
    switch (AAction) {
    case TLogAction::Login:
        return QStringLiteral("Вход");
    case TLogAction::Logout:
        return QStringLiteral("Выход");
    case TLogAction::ShiftOpen:
        return QStringLiteral("Открытие смены");
    case TLogAction::ShiftClose:
        return QStringLiteral("Закрытие смены");
    case TLogAction::CashIn:
        return QStringLiteral("Внесение");
    case TLogAction::CashOut:
        return QStringLiteral("Изъятие");
    case TLogAction::Payment:
        return QStringLiteral("Оплата");
    case TLogAction::Void:
        return QStringLiteral("Сторно");
    case TLogAction::CheckIn:
        return QStringLiteral("Въезд");
    case TLogAction::CheckOut:
        return QStringLiteral("Выезд");
    case TLogAction::TarifChange:
        return QStringLiteral("Изменение тарифа");
    case TLogAction::PlaceChange:
        return QStringLiteral("Изменение места");
    case TLogAction::UserChange:
        return QStringLiteral("Изменение пользователя");
    case TLogAction::StayTimeCorrection:
        return QStringLiteral("Исправление времени стоянки");
    case TLogAction::PasswordChange:
        return QStringLiteral("Смена пароля");
    }
    // Reached only by a value that matches none of the cases above.
    return QString();
}
