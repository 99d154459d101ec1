// User accounts and login.
#include "data/UnitData.h"

#include <QThread>

#include "platform/PasswordHash.h"

namespace {

// The columns ReadUser reads, under the names it asks for; GetUserById, GetUserList and
// GetUserLoginList all select exactly these, so a field added to TUser must be added both here and
// in ReadUser.
const char *const UserColumns =
    "ID, FIRST_NAME, LAST_NAME, MIDDLE_NAME, LOGIN, PHONE, EMAIL, ROLE, ACCESS_RIGHTS, COMMENTS, IS_ACTIVE";

// Fills a TUser from the query's current row; PASSWORD is neither selected nor read, so users from
// the lists carry no password, and IsActive is true for any value above 0.
TUser ReadUser(const TDbQuery &query)
{
    TUser user;
    user.Id = query.AsInt("ID");
    user.FirstName = query.AsString("FIRST_NAME");
    user.LastName = query.AsString("LAST_NAME");
    user.MiddleName = query.AsString("MIDDLE_NAME");
    user.Login = query.AsString("LOGIN");
    user.Phone = query.AsString("PHONE");
    user.Email = query.AsString("EMAIL");
    user.Role = query.AsInt("ROLE");
    user.AccessRights = query.AsInt("ACCESS_RIGHTS");
    user.Comments = query.AsString("COMMENTS");
    user.IsActive = query.AsInt("IS_ACTIVE") > 0;
    return user;
}

// Opens the query and reads every row in the statement's own order; an empty result gives an empty
// list.
TUserList ReadUsers(TDbQuery &query)
{
    TUserList users;
    query.Open();
    while (query.Next())
        users.append(ReadUser(query));
    return users;
}

// An account SeedUsers writes when no active user exists: the role is stored as given, the access
// rights as 0.
struct TSeedAccount {
    const char *Login;
    const char *Password;
    int Role;
    const char *FirstName;
};

// The shortest password that may replace a seeded one.
constexpr int MinPasswordLength = 8;

// The accounts a database without an active one is given.
const TSeedAccount Seeds[] = {
    {"admin", "Gates908", 1, "Администратор"},
    {"manager", "DeskOfficer", 0, "Менеджер"},
};

// The user's own fields that adding and updating both write (the password
// only when given: see UpdateUser).
void BindUserValues(TDbQuery &query, const TUser &user)
{
    // Binds ten parameters, so both statements that use it, the INSERT of AddUser and the UPDATE
    // of UpdateUser, must name every one of them.
    query.Bind("lastName_", user.LastName)
        .Bind("firstName_", user.FirstName)
        .Bind("middleName_", user.MiddleName)
        .Bind("login_", user.Login)
        .Bind("phone_", user.Phone)
        .Bind("email_", user.Email)
        .Bind("role_", user.Role)
        .Bind("accessRights_", user.AccessRights)
        .Bind("comments_", user.Comments)
        .Bind("isActive_", user.IsActive ? 1 : 0);
}

// A user as the action log shows him before and after a change (never the password).
QString UserLogText(const TUser &user)
{
    // The four texts fill %1..%4 in one call, then role, rights and the active word fill %5..%7 in
    // turn; for example role 1, rights 3 and active give "...; роль 1; права 3; активен".
    return QString("%1 %2 %3 (%4); роль %5; права %6; %7")
        .arg(user.LastName, user.FirstName, user.MiddleName, user.Login)
        .arg(user.Role)
        .arg(user.AccessRights)
        .arg(user.IsActive ? "активен" : "не активен");
}

// A stored hash is verified; a password stored before hashing is compared as
// text, exactly. A missing password never matches.
bool PasswordMatches(const TLoginCandidate &ACandidate, const QString &ATyped)
{
    // A null PASSWORD is refused before any comparison, so not even an empty typed password
    // matches it.
    if (!ACandidate.HasPassword)
        return false;
    // IsPasswordHash decides how the stored value is read; a plain-text value must equal the typed
    // one character for character, case included.
    return IsPasswordHash(ACandidate.Stored) ? VerifyPassword(ACandidate.Stored, ATyped)
                                             : ACandidate.Stored == ATyped;
}

// Desks that log in to one account at once all count on its row: the one
// that waited for another's commit meets a conflict and counts again on the
// committed row, instead of failing the login.
void ExecuteCounting(TDbQuery &update)
{
    // At most three executions: a conflict on the first or the second is retried, a conflict on
    // the third is rethrown, and any other error is rethrown at once.
    const int attempts = 3;
    for (int attempt = 1;; ++attempt) {
        try {
            update.Execute();
            return;
        } catch (const TDbError &error) {
            if (!error.IsConflict() || attempt == attempts)
                throw;
        }
    }
}

} // namespace

// MatchLogin works only on the candidates already read and touches no connection, so its costly
// password check can run apart; here the three steps simply run in order: read the accounts, match
// the password, then count and log.
TUser TDModule::LoginUser(const QString &ALogin, const QString &APassword)
{
    const TLoginCandidates candidates = GetLoginCandidates(ALogin);
    return CompleteLogin(candidates, MatchLogin(candidates, APassword, PasswordCost));
}

// The database compares texts with blanks padded, so the login is compared
// here again, exactly as typed (and the password by MatchLogin).
TLoginCandidates TDModule::GetLoginCandidates(const QString &ALogin)
{
    TDbQuery query(FConnection,
                   "SELECT ID, LOGIN, PASSWORD, ROLE, ACCESS_RIGHTS, FIRST_NAME, LAST_NAME, MIDDLE_NAME, PHONE, "
                   "EMAIL FROM USERS WHERE LOGIN = :login_ AND IS_ACTIVE = 1 AND IS_DELETED = 0 ORDER BY ID");
    // Every active, undeleted row the engine finds equal to the login is read, lowest ID first.
    query.Bind("login_", ALogin).Open();
    TLoginCandidates candidates;
    while (query.Next()) {
        // A row the engine matched only by its blank padding, such as a stored "admin " for a
        // typed "admin", is skipped here.
        if (query.AsString("LOGIN") != ALogin)
            continue;
        TLoginCandidate candidate;
        TUser &user = candidate.User;
        user.Id = query.AsInt("ID");
        user.Login = query.AsString("LOGIN");
        user.Role = query.AsInt("ROLE");
        user.AccessRights = query.AsInt("ACCESS_RIGHTS");
        user.FirstName = query.AsString("FIRST_NAME");
        user.LastName = query.AsString("LAST_NAME");
        user.MiddleName = query.AsString("MIDDLE_NAME");
        user.Phone = query.AsString("PHONE");
        user.Email = query.AsString("EMAIL");
        // Nullness is taken before the text, so a null password and an empty one stay apart for
        // PasswordMatches.
        candidate.HasPassword = !query.IsNull("PASSWORD");
        candidate.Stored = query.AsString("PASSWORD");
        candidates.append(candidate);
    }
    return candidates;
}

// A password still kept as plain text (or hashed at another cost) is
// replaced by a fresh hash at its first successful use; the hash is made
// here, in the worker, as it costs as much as the check.
TLoginMatch TDModule::MatchLogin(const TLoginCandidates &ACandidates, const QString &APassword, TPasswordCost ACost)
{
    TLoginMatch match;
    // The loop stops at the first candidate whose password matches, so when several accept it the
    // one with the lowest ID wins.
    for (int i = 0; i < ACandidates.size() && match.Index < 0; ++i)
        if (PasswordMatches(ACandidates.at(i), APassword))
            match.Index = i;
    if (match.Index < 0)
        return match;
    const QString &stored = ACandidates.at(match.Index).Stored;
    // A plain-text value, or a hash that PasswordNeedsRehash finds at a cost other than ACost, is
    // hashed anew; a hash already at that cost leaves Rehashed empty, which CountSuccessfulLogin
    // reads as no password change.
    if (!IsPasswordHash(stored) || PasswordNeedsRehash(stored, ACost)) {
        match.Rehashed = HashPassword(APassword, ACost);
        // A failed hash is thrown as a TDbError, so callers that catch database errors handle it
        // like any failed write.
        if (match.Rehashed.isEmpty())
            throw TDbError(QStringLiteral("TPasswordError"), QStringLiteral("Не удалось зашифровать пароль"));
    }
    return match;
}

TUser TDModule::CompleteLogin(const TLoginCandidates &ACandidates, const TLoginMatch &AMatch)
{
    // With no match, each candidate account of this login has a failed login counted and a default
    // TUser is returned; with no candidates nothing is counted.
    if (AMatch.Index < 0) {
        QList<int> accounts;
        for (const TLoginCandidate &candidate : ACandidates)
            accounts.append(candidate.User.Id);
        CountFailedLogin(accounts);
        return TUser();
    }
    const TUser user = ACandidates.at(AMatch.Index).User;
    // The counter (and any rehash) is written before the login is logged; the log entry is written
    // with LogActionAlone, not inside a transaction of this method.
    CountSuccessfulLogin(user.Id, AMatch.Rehashed);
    TActionLogEntry entry;
    entry.UserId = user.Id;
    entry.Action = TLogAction::Login;
    entry.ObjectId = user.Id;
    LogActionAlone(entry);
    return user;
}

void TDModule::CountSuccessfulLogin(int AUserId, const QString &ARehashed)
{
    const bool rehash = !ARehashed.isEmpty();
    // The engine adds one to the row's own value, a null counting as 0, so desks logging in at
    // once add up instead of overwriting; the password is set only when a rehash was made.
    TDbQuery update(FConnection, QString("UPDATE USERS SET SUCCESSFUL_LOGINS = COALESCE(SUCCESSFUL_LOGINS, 0) + 1%1 "
                                         "WHERE ID = :userId_")
                                     .arg(rehash ? ", PASSWORD = :password_" : ""));
    update.Bind("userId_", AUserId);
    if (rehash)
        update.Bind("password_", ARehashed);
    ExecuteCounting(update);
}

void TDModule::CountFailedLogin(const QList<int> &AUserIds)
{
    // Each account is updated by its own statement, each retried by ExecuteCounting.
    for (const int id : AUserIds) {
        TDbQuery update(FConnection,
                        "UPDATE USERS SET FAILED_LOGINS = COALESCE(FAILED_LOGINS, 0) + 1 WHERE ID = :userId_");
        update.Bind("userId_", id);
        ExecuteCounting(update);
    }
}

QString TDModule::StoredPassword(const QString &APassword) const
{
    // Every new password this module stores is hashed here, at the module's PasswordCost.
    const QString hash = HashPassword(APassword, PasswordCost);
    if (hash.isEmpty())
        throw TDbError(QStringLiteral("TPasswordError"), QStringLiteral("Не удалось зашифровать пароль"));
    return hash;
}

QString TDModule::DefaultPassword(const QString &ALogin)
{
    // The login is compared with each seed exactly, case included; a login that is not seeded
    // gives a null string.
    for (const TSeedAccount &seed : Seeds)
        if (ALogin == QLatin1String(seed.Login))
            return QString::fromLatin1(seed.Password);
    return QString();
}

bool TDModule::IsDefaultPassword(const QString &ALogin, const QString &APassword)
{
    const QString seeded = DefaultPassword(ALogin);
    // An unseeded login gives an empty seed, so the test is false for it whatever was typed, an
    // empty password too.
    return !seeded.isEmpty() && APassword == seeded;
}

QString TDModule::NewPasswordRefusal(const QString &ALogin, const QString &APassword)
{
    // Checked in order, length first (in UTF-16 units), then sameness with the login ignoring
    // case, then the seeded password; the first refusal's message is returned, and an empty string
    // means the password is accepted.
    if (APassword.size() < MinPasswordLength)
        return QStringLiteral("Пароль должен быть не короче %1 символов!").arg(MinPasswordLength);
    if (APassword.compare(ALogin, Qt::CaseInsensitive) == 0)
        return QStringLiteral("Пароль не должен совпадать с логином!");
    if (IsDefaultPassword(ALogin, APassword))
        return QStringLiteral("Пароль не должен совпадать с паролем по умолчанию!");
    return QString();
}

bool TDModule::ChangeOwnPassword(int AUserId, const QString &APassword)
{
    try {
        const TUser user = GetUserById(AUserId);
        // A user not found (deleted rows are not read) or a refused password gives false before
        // anything is written.
        if (user.Id == 0 || !NewPasswordRefusal(user.Login, APassword).isEmpty())
            return false;
        // The new hash and its log entry are written in one transaction and committed together;
        // any TDbError, a failed hash included, gives false.
        TDbTransaction transaction(FConnection);
        TDbQuery update(FConnection,
                        "UPDATE USERS SET PASSWORD = :password_, UPDATED_TIME = :updatedTime_, "
                        "UPDATED_BY = :userId_ WHERE ID = :userId_",
                        &transaction);
        update.Bind("password_", StoredPassword(APassword))
            .BindDateTime("updatedTime_", Now())
            .Bind("userId_", AUserId)
            .Execute();
        TActionLogEntry entry;
        entry.UserId = AUserId;
        entry.Action = TLogAction::PasswordChange;
        entry.ObjectId = AUserId;
        entry.After = QStringLiteral("%1: пароль изменен").arg(user.Login);
        LogAction(transaction, entry);
        transaction.Commit();
        return true;
    } catch (const TDbError &) {
        return false;
    }
}

// SeedUsers is called at most five times, with a 200 ms pause after each failure, the last one
// too; when all five fail the method returns without telling the caller.
void TDModule::CheckUserTable()
{
    // A desk that met another one seeding finds its accounts on the next try.
    for (int attempt = 0; attempt < 5 && !SeedUsers(); ++attempt)
        QThread::msleep(200);
}

bool TDModule::SeedUsers()
{
    // The same test runs twice: once cheaply without a lock, and again inside the transaction
    // after the lock row is written.
    const char *const activeUser = "SELECT FIRST 1 ID FROM USERS WHERE IS_ACTIVE = 1 AND IS_DELETED = 0";
    try {
        TDbQuery active(FConnection, activeUser);
        active.Open();
        if (active.Next())
            return true;
        active.Close();
        // The options row is the lock: a second desk waits here, then sees
        // the first one's accounts (or fails on its change and tries again).
        TDbTransaction transaction(FConnection, false, false);
        // Writes the current time under USERS_SEEDED, inserting the row the first time; the write
        // itself, not the value, is what makes a second desk wait for the first.
        TDbQuery lock(FConnection,
                      "UPDATE OR INSERT INTO OPTIONS (\"NAME\", \"VAL\") VALUES ('USERS_SEEDED', :time_) "
                      "MATCHING (\"NAME\")",
                      &transaction);
        lock.Bind("time_", FullDateTimeText(Now())).Execute();
        TDbQuery seeded(FConnection, activeUser, &transaction);
        seeded.Open();
        // Another desk's accounts became visible after the lock: nothing is inserted, the lock
        // write is rolled back, and seeding counts as done.
        if (seeded.Next()) {
            seeded.Close();
            transaction.Rollback();
            return true;
        }
        seeded.Close();
        // Each seed's password is hashed before its insert; a failed hash throws a TDbError, which
        // the catch below turns into false, so CheckUserTable tries again.
        for (const TSeedAccount &seed : Seeds) {
            TDbQuery insert(FConnection,
                            "INSERT INTO USERS (LOGIN, PASSWORD, ROLE, ACCESS_RIGHTS, FIRST_NAME, IS_ACTIVE, "
                            "CREATED_BY, CREATED_TIME) "
                            "VALUES (:login_, :password_, :role_, 0, :firstName_, 1, 0, :createdTime_)",
                            &transaction);
            insert.Bind("login_", seed.Login)
                .Bind("password_", StoredPassword(QString::fromLatin1(seed.Password)))
                .Bind("role_", seed.Role)
                .Bind("firstName_", QString::fromUtf8(seed.FirstName))
                .BindDateTime("createdTime_", Now())
                .Execute();
        }
        transaction.Commit();
        return true;
    } catch (const TDbError &) {
        return false;
    }
}

int TDModule::AddUser(PUser AUser)
{
    try {
        // The insert and its log entry share one transaction; the new ID comes back through
        // RETURNING, and any failure gives 0, so 0 means no user was added.
        TDbTransaction transaction(FConnection);
        TDbQuery insert(FConnection,
                        "INSERT INTO USERS (LAST_NAME, FIRST_NAME, MIDDLE_NAME, PASSWORD, LOGIN, PHONE, EMAIL, "
                        "ROLE, ACCESS_RIGHTS, COMMENTS, IS_ACTIVE, CREATED_TIME, CREATED_BY) "
                        "VALUES (:lastName_, :firstName_, :middleName_, :password_, :login_, :phone_, :email_, "
                        ":role_, :accessRights_, :comments_, :isActive_, :createdTime_, :createdBy_) RETURNING ID",
                        &transaction);
        BindUserValues(insert, *AUser);
        insert.Bind("password_", StoredPassword(AUser->Password))
            .BindDateTime("createdTime_", Now())
            .Bind("createdBy_", CurrentUser.Id)
            .Execute();
        const int userId = insert.AsInt("ID");
        LogChange(transaction, TLogAction::UserChange, userId, QString(), UserLogText(*AUser));
        transaction.Commit();
        return userId;
    } catch (const TDbError &) {
        return 0;
    }
}

bool TDModule::UpdateUser(PUser AUser)
{
    // An empty Password keeps the stored one: the column is left out of the SET and no password is
    // bound; otherwise the hash is written and the log notes the change.
    const bool newPassword = !AUser->Password.isEmpty();
    try {
        // The old state is read before the transaction, only for the log text; for an ID not found
        // it is a default TUser.
        const TUser before = GetUserById(AUser->Id);
        TDbTransaction transaction(FConnection);
        TDbQuery update(FConnection,
                        QString("UPDATE USERS SET LAST_NAME = :lastName_, FIRST_NAME = :firstName_, "
                                "MIDDLE_NAME = :middleName_, LOGIN = :login_, %1"
                                "PHONE = :phone_, EMAIL = :email_, ROLE = :role_, ACCESS_RIGHTS = :accessRights_, "
                                "COMMENTS = :comments_, IS_ACTIVE = :isActive_, UPDATED_TIME = :updatedTime_, "
                                "UPDATED_BY = :updatedBy_ WHERE ID = :userId_")
                            .arg(newPassword ? "PASSWORD = :password_, " : ""),
                        &transaction);
        BindUserValues(update, *AUser);
        update.BindDateTime("updatedTime_", Now())
            .Bind("updatedBy_", CurrentUser.Id)
            .Bind("userId_", AUser->Id);
        if (newPassword)
            update.Bind("password_", StoredPassword(AUser->Password));
        update.Execute();
        LogChange(transaction, TLogAction::UserChange, AUser->Id, UserLogText(before),
                  UserLogText(*AUser) + (newPassword ? "; пароль изменен" : ""));
        transaction.Commit();
        return true;
    } catch (const TDbError &) {
        return false;
    }
}

bool TDModule::DeleteUser(PUser AUser)
{
    try {
        const TUser before = GetUserById(AUser->Id);
        TDbTransaction transaction(FConnection);
        TDbQuery update(FConnection,
                        "UPDATE USERS SET IS_DELETED = 1, IS_ACTIVE = 0, DELETED_TIME = :deletedTime_, "
                        "DELETED_BY = :deletedBy_ WHERE ID = :userId_",
                        &transaction);
        update.BindDateTime("deletedTime_", Now()).Bind("deletedBy_", CurrentUser.Id).Bind("userId_", AUser->Id);
        // Execute gives the count of rows changed; 0 means no row with that ID, and false is
        // returned before anything is logged or committed.
        if (update.Execute() == 0)
            return false;
        LogChange(transaction, TLogAction::UserChange, AUser->Id, UserLogText(before), QString());
        transaction.Commit();
        return true;
    } catch (const TDbError &) {
        return false;
    }
}

TUser TDModule::GetUserById(int AUserId)
{
    // The ID goes into the statement as an integer; deleted rows are not found, and no row gives a
    // default TUser.
    TDbQuery query(FConnection, QString("SELECT %1 FROM USERS WHERE ID = %2 AND IS_DELETED = 0")
                                    .arg(UserColumns)
                                    .arg(AUserId));
    query.Open();
    return query.Next() ? ReadUser(query) : TUser();
}

TUserList TDModule::GetUserList(bool AActiveOnly, const QString &AFilter)
{
    // AFilter is placed as statement text after the built-in conditions and before ORDER BY, so it
    // must be empty or begin with its own AND.
    TDbQuery query(FConnection, QString("SELECT %1 FROM USERS WHERE IS_DELETED = 0 %2\n%3\n"
                                        "ORDER BY LAST_NAME, FIRST_NAME, MIDDLE_NAME")
                                    .arg(UserColumns, AActiveOnly ? "AND IS_ACTIVE > 0" : "", AFilter));
    return ReadUsers(query);
}

TUserList TDModule::GetUserLoginList()
{
    TDbQuery query(FConnection, QString("SELECT %1 FROM USERS WHERE IS_DELETED = 0 AND IS_ACTIVE > 0 ORDER BY LOGIN")
                                    .arg(UserColumns));
    return ReadUsers(query);
}

QString TDModule::GetRoleName(int ARole)
{
    // Role 1 and role 0 are the roles of the two seeded accounts; any other value has an empty
    // name.
    switch (ARole) {
    case 1:
        return QStringLiteral("Администратор");
    case 0:
        return QStringLiteral("Менеджер");
    default:
        return QString();
    }
}
