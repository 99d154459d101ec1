// Options store and the start-up schema upgrade.
#include "data/UnitData.h"
#include "data/UnitDataSql.h"

namespace {

struct TColumnUpgrade {
    const char *Name;
    const char *Statement;
    // Fills the new column for the rows already there; null when its default serves.
    QString (*Fill)();
    // The option the fill stores with its rows: a start ended after the
    // column was added and before its fill was committed fills it again.
    const char *FilledMark = nullptr;
};

// The vehicle row keeps its open stay and its last entry, so that check-in can
// refuse a vehicle on the car park under the row's lock and lists need not
// search the stays. Each fill writes only the rows it finds blank: a
// database filled by an older version, which stored no mark, is filled
// again in a moment rather than vehicle by vehicle.
QString FillOpenStay()
{
    return "MERGE INTO AUTO USING (SELECT DISTINCT OPEN_STAY.ID_AUTO FROM AUTO_ACTION OPEN_STAY "
           "WHERE OPEN_STAY.ACTION_TYPE = 1 AND " + StayIsOpen("OPEN_STAY") + ") OPEN_OWNER "
           "ON AUTO.ID = OPEN_OWNER.ID_AUTO AND AUTO.OPEN_ACTION_ID IS NULL "
           "WHEN MATCHED THEN UPDATE SET OPEN_ACTION_ID = (" + NewestOpenStayOf("AUTO.ID") + ")";
}

QString FillLastInTime()
{
    return "UPDATE AUTO SET LAST_IN_TIME = "
           "(SELECT MAX(LAST_STAY.IN_TIME) FROM AUTO_ACTION LAST_STAY WHERE LAST_STAY.ID_AUTO = AUTO.ID) "
           "WHERE LAST_IN_TIME IS NULL";
}

const TColumnUpgrade AutoColumnUpgrades[] = {
    {"OWNER_SERNO", "ALTER TABLE AUTO ADD OWNER_SERNO VARCHAR(5)", nullptr},
    {"OWNER_NUMPASSPORT", "ALTER TABLE AUTO ADD OWNER_NUMPASSPORT VARCHAR(10)", nullptr},
    {"OWNER_VIDANPASSPORT", "ALTER TABLE AUTO ADD OWNER_VIDANPASSPORT VARCHAR(250)", nullptr},
    {"BOOLPASSPORT", "ALTER TABLE AUTO ADD BOOLPASSPORT SMALLINT DEFAULT 0", nullptr},
    {"BOOLPRISHEP", "ALTER TABLE AUTO ADD BOOLPRISHEP SMALLINT DEFAULT 0", nullptr},
    {"NUMPRISHEP", "ALTER TABLE AUTO ADD NUMPRISHEP VARCHAR(50)", nullptr},
    {"DATAVIDAN", "ALTER TABLE AUTO ADD DATAVIDAN DATE", nullptr},
    {"OPEN_ACTION_ID", "ALTER TABLE AUTO ADD OPEN_ACTION_ID INTEGER", FillOpenStay, "AUTO_OPEN_STAYS_FILLED"},
    {"LAST_IN_TIME", "ALTER TABLE AUTO ADD LAST_IN_TIME TIMESTAMP", FillLastInTime, "AUTO_LAST_ENTRIES_FILLED"},
    {"NUMBER_KEY", "ALTER TABLE AUTO ADD NUMBER_KEY VARCHAR(50)", nullptr},
    // Rows written before it are read whole when a desk first keeps the texts.
    {"TEXTS_TX", "ALTER TABLE AUTO ADD TEXTS_TX BIGINT", nullptr},
};

// A schema object added by the upgrade when its lookup finds no row.
struct TObjectUpgrade {
    const char *Lookup;
    const char *Statement;
    // A rewrite of many rows (minutes on years of data): the shell is told.
    bool Long = false;
};

const TObjectUpgrade ObjectUpgrades[] = {
    {"SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'AUTO_ACTION_STAYS_EVENT'",
     "CREATE TRIGGER AUTO_ACTION_STAYS_EVENT FOR AUTO_ACTION ACTIVE AFTER INSERT OR UPDATE POSITION 10 AS "
     "BEGIN POST_EVENT 'TOLLVANE_STAYS'; END"},
    // The vehicle's last entry follows every stay row written, by the desk or
    // by any other writer, so the vehicles list reads it from the vehicle row.
    {"SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'AUTO_ACTION_LAST_IN'",
     "CREATE TRIGGER AUTO_ACTION_LAST_IN FOR AUTO_ACTION ACTIVE AFTER INSERT OR UPDATE POSITION 1 AS\n"
     "BEGIN\n"
     "  UPDATE AUTO SET LAST_IN_TIME = NEW.IN_TIME WHERE ID = NEW.ID_AUTO AND NEW.IN_TIME IS NOT NULL\n"
     "    AND (LAST_IN_TIME IS NULL OR LAST_IN_TIME < NEW.IN_TIME);\n"
     "END"},
    // The cash shifts: the table, its key and the indexes that find a
    // cashier's payments of a shift.
    {"SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'SHIFTS'",
     "CREATE TABLE SHIFTS (ID INTEGER NOT NULL, USER_ID INTEGER NOT NULL, OPENED_TIME TIMESTAMP NOT NULL, "
     "CLOSED_TIME TIMESTAMP, EXPECTED DOUBLE PRECISION DEFAULT 0, COUNTED DOUBLE PRECISION DEFAULT 0, "
     "DIFFERENCE DOUBLE PRECISION DEFAULT 0, COMMENTS VARCHAR(1000), CONSTRAINT PK_SHIFTS PRIMARY KEY (ID))"},
    {"SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'GEN_SHIFTS_ID'", "CREATE GENERATOR GEN_SHIFTS_ID"},
    {"SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'SHIFTS_BI'",
     "CREATE TRIGGER SHIFTS_BI FOR SHIFTS ACTIVE BEFORE INSERT POSITION 0 AS "
     "BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_SHIFTS_ID, 1); END"},
    {"SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_PAYMENTS_CASHIER'",
     "CREATE INDEX IX_PAYMENTS_CASHIER ON PAYMENTS (CREATED_BY, CREATED_TIME)"},
    {"SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_SHIFTS_USER'",
     "CREATE INDEX IX_SHIFTS_USER ON SHIFTS (USER_ID, OPENED_TIME)"},
    {"SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_SHIFTS_OPENED'",
     "CREATE INDEX IX_SHIFTS_OPENED ON SHIFTS (OPENED_TIME)"},
    {"SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_AUTO_NUMBER_KEY'",
     "CREATE INDEX IX_AUTO_NUMBER_KEY ON AUTO (NUMBER_KEY)"},
    // The action log, its key and the index its list is read by.
    {"SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ACTION_LOG'",
     "CREATE TABLE ACTION_LOG (ID INTEGER NOT NULL, CREATED_TIME TIMESTAMP NOT NULL, USER_ID INTEGER, "
     "ACTION_KIND INTEGER NOT NULL, OBJECT_ID INTEGER, BEFORE_TEXT VARCHAR(4000), AFTER_TEXT VARCHAR(4000), "
     "REASON VARCHAR(1000), CONSTRAINT PK_ACTION_LOG PRIMARY KEY (ID))"},
    {"SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'GEN_ACTION_LOG_ID'",
     "CREATE GENERATOR GEN_ACTION_LOG_ID"},
    {"SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'ACTION_LOG_BI'",
     "CREATE TRIGGER ACTION_LOG_BI FOR ACTION_LOG ACTIVE BEFORE INSERT POSITION 0 AS "
     "BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_ACTION_LOG_ID, 1); END"},
    {"SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_ACTION_LOG_CREATED'",
     "CREATE DESCENDING INDEX IX_ACTION_LOG_CREATED ON ACTION_LOG (CREATED_TIME)"},
    // Payments carry their shift, how they were paid and the payment a void
    // takes back; the shift its opening cash and its cash moved in and out.
    {"SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'PAYMENTS' AND RDB$FIELD_NAME = 'SHIFT_ID'",
     "ALTER TABLE PAYMENTS ADD SHIFT_ID INTEGER"},
    {"SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'PAYMENTS' AND RDB$FIELD_NAME = 'PAY_METHOD'",
     "ALTER TABLE PAYMENTS ADD PAY_METHOD SMALLINT DEFAULT 0"},
    {"SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'PAYMENTS' AND RDB$FIELD_NAME = 'VOID_OF'",
     "ALTER TABLE PAYMENTS ADD VOID_OF INTEGER"},
    {"SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'SHIFTS' AND RDB$FIELD_NAME = 'OPENING_CASH'",
     "ALTER TABLE SHIFTS ADD OPENING_CASH DOUBLE PRECISION DEFAULT 0"},
    {"SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_PAYMENTS_SHIFT'",
     "CREATE INDEX IX_PAYMENTS_SHIFT ON PAYMENTS (SHIFT_ID)"},
    {"SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'UQ_PAYMENTS_VOID_OF'",
     "CREATE UNIQUE INDEX UQ_PAYMENTS_VOID_OF ON PAYMENTS (VOID_OF)"},
    {"SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'SHIFT_CASH'",
     "CREATE TABLE SHIFT_CASH (ID INTEGER NOT NULL, SHIFT_ID INTEGER NOT NULL, CREATED_TIME TIMESTAMP NOT NULL, "
     "USER_ID INTEGER, AMOUNT DOUBLE PRECISION NOT NULL, REASON VARCHAR(1000), "
     "CONSTRAINT PK_SHIFT_CASH PRIMARY KEY (ID))"},
    {"SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'GEN_SHIFT_CASH_ID'",
     "CREATE GENERATOR GEN_SHIFT_CASH_ID"},
    {"SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'SHIFT_CASH_BI'",
     "CREATE TRIGGER SHIFT_CASH_BI FOR SHIFT_CASH ACTIVE BEFORE INSERT POSITION 0 AS "
     "BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_SHIFT_CASH_ID, 1); END"},
    {"SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_SHIFT_CASH_SHIFT'",
     "CREATE INDEX IX_SHIFT_CASH_SHIFT ON SHIFT_CASH (SHIFT_ID)"},
    // Other desks' lists follow a payment without a stay as well.
    {"SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'PAYMENTS_STAYS_EVENT'",
     "CREATE TRIGGER PAYMENTS_STAYS_EVENT FOR PAYMENTS ACTIVE AFTER INSERT POSITION 10 AS "
     "BEGIN POST_EVENT 'TOLLVANE_STAYS'; END"},
    // The gate's log of barrier openings, its key and its period index.
    {"SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'GATE_LOG'",
     "CREATE TABLE GATE_LOG (ID INTEGER NOT NULL, OPENED_TIME TIMESTAMP NOT NULL, GATE VARCHAR(100) NOT NULL, "
     "AUTOMATIC SMALLINT DEFAULT 0 NOT NULL, USER_ID INTEGER, REASON VARCHAR(1000), CAMERA VARCHAR(100), "
     "PLATE VARCHAR(50), EVENT_TIME TIMESTAMP, ID_AUTO_ACTION INTEGER, FAILURE VARCHAR(250), "
     "CONSTRAINT PK_GATE_LOG PRIMARY KEY (ID))"},
    {"SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'GEN_GATE_LOG_ID'", "CREATE GENERATOR GEN_GATE_LOG_ID"},
    {"SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'GATE_LOG_BI'",
     "CREATE TRIGGER GATE_LOG_BI FOR GATE_LOG ACTIVE BEFORE INSERT POSITION 0 AS "
     "BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_GATE_LOG_ID, 1); END"},
    {"SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_GATE_LOG_OPENED'",
     "CREATE INDEX IX_GATE_LOG_OPENED ON GATE_LOG (OPENED_TIME)"},
    // The gate's cameras and barriers, one row.
    {"SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'GATE_SETTINGS'",
     "CREATE TABLE GATE_SETTINGS (ID INTEGER NOT NULL, SETTINGS VARCHAR(8000), "
     "CONSTRAINT PK_GATE_SETTINGS PRIMARY KEY (ID))"},
    // Every camera event, its key and its period index; an opening names the event it answers.
    {"SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'GATE_EVENTS'",
     "CREATE TABLE GATE_EVENTS (ID INTEGER NOT NULL, RECEIVED_TIME TIMESTAMP NOT NULL, EVENT_TIME TIMESTAMP, "
     "CAMERA VARCHAR(100), GATES VARCHAR(250), IS_EXIT SMALLINT DEFAULT 0 NOT NULL, PLATE VARCHAR(50), "
     "PLATE_KEY VARCHAR(50), ID_AUTO INTEGER, ID_AUTO_ACTION INTEGER, OUTCOME SMALLINT DEFAULT 0 NOT NULL, "
     "PICTURE VARCHAR(250), CONSTRAINT PK_GATE_EVENTS PRIMARY KEY (ID))"},
    {"SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'GEN_GATE_EVENTS_ID'",
     "CREATE GENERATOR GEN_GATE_EVENTS_ID"},
    {"SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'GATE_EVENTS_BI'",
     "CREATE TRIGGER GATE_EVENTS_BI FOR GATE_EVENTS ACTIVE BEFORE INSERT POSITION 0 AS "
     "BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_GATE_EVENTS_ID, 1); END"},
    {"SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_GATE_EVENTS_RECEIVED'",
     "CREATE INDEX IX_GATE_EVENTS_RECEIVED ON GATE_EVENTS (RECEIVED_TIME)"},
    {"SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'GATE_LOG' AND RDB$FIELD_NAME = 'ID_GATE_EVENT'",
     "ALTER TABLE GATE_LOG ADD ID_GATE_EVENT INTEGER"},
    {"SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_GATE_LOG_EVENT'",
     "CREATE INDEX IX_GATE_LOG_EVENT ON GATE_LOG (ID_GATE_EVENT)"},
    // What a stay was paid, kept on its row for the reports; the stay's
    // trigger works it out on every write of the row.
    {"SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'AUTO_ACTION' "
     "AND RDB$FIELD_NAME = 'PAID_KOPECKS'",
     "ALTER TABLE AUTO_ACTION ADD PAID_KOPECKS BIGINT"},
    {"SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'AUTO_PAYMENT_PAID'",
     "CREATE TRIGGER AUTO_PAYMENT_PAID FOR AUTO_PAYMENT ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0 AS\n"
     "BEGIN\n"
     "  IF (NOT DELETING) THEN UPDATE AUTO_ACTION SET PAID_KOPECKS = NULL WHERE ID = NEW.ID_AUTO_ACTION;\n"
     "  IF (NOT INSERTING) THEN UPDATE AUTO_ACTION SET PAID_KOPECKS = NULL WHERE ID = OLD.ID_AUTO_ACTION;\n"
     "END"},
    {"SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'AUTO_ACTION_PAID'",
     "CREATE TRIGGER AUTO_ACTION_PAID FOR AUTO_ACTION ACTIVE BEFORE INSERT OR UPDATE POSITION 2 AS\n"
     "BEGIN\n"
     "  NEW.PAID_KOPECKS = COALESCE((SELECT SUM(CAST(PAID.SUMMA * 100 AS BIGINT)) FROM AUTO_PAYMENT PAID_LINK\n"
     "    JOIN PAYMENTS PAID ON PAID.ID = PAID_LINK.ID_PAYMENT WHERE PAID_LINK.ID_AUTO_ACTION = NEW.ID), 0)\n"
     "    + COALESCE((SELECT CAST(ENTRY_PAID.SUMMA * 100 AS BIGINT) FROM PAYMENTS ENTRY_PAID\n"
     "    WHERE ENTRY_PAID.ID = NEW.ID_PAYMENT AND NOT EXISTS (SELECT 1 FROM AUTO_PAYMENT ENTRY_LINK\n"
     "    WHERE ENTRY_LINK.ID_AUTO_ACTION = NEW.ID AND ENTRY_LINK.ID_PAYMENT = ENTRY_PAID.ID)), 0);\n"
     "END"},
    // The vehicles' texts a desk keeps in memory: the rows written since it
    // last read them are found through the writer's number.
    {"SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'AUTO_TEXTS_TX'",
     "CREATE TRIGGER AUTO_TEXTS_TX FOR AUTO ACTIVE BEFORE INSERT OR UPDATE POSITION 3 AS\n"
     "BEGIN\n"
     "  IF (INSERTING OR NEW.GOSNOMER IS DISTINCT FROM OLD.GOSNOMER OR NEW.MODEL IS DISTINCT FROM OLD.MODEL\n"
     "      OR NEW.COLOR IS DISTINCT FROM OLD.COLOR) THEN NEW.TEXTS_TX = CURRENT_TRANSACTION;\n"
     "END"},
    {"SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_AUTO_TEXTS_TX'",
     "CREATE INDEX IX_AUTO_TEXTS_TX ON AUTO (TEXTS_TX)"},
    // The stays already there get their amounts by writing each once; the
    // mark is stored by the same statement, so a start ended midway fills
    // them all again at the next one instead of never.
    {"SELECT 1 FROM OPTIONS WHERE \"NAME\" = 'STAY_AMOUNTS_FILLED'",
     "EXECUTE BLOCK AS BEGIN\n"
     "  UPDATE AUTO_ACTION SET PAID_KOPECKS = NULL;\n"
     "  INSERT INTO OPTIONS (\"NAME\", \"VAL\") VALUES ('STAY_AMOUNTS_FILLED', 'YES');\n"
     "END",
     true},
};
// A database made before passwords were hashed, or before logins were counted.
const TColumnUpgrade UserColumnUpgrades[] = {
    {"FAILED_LOGINS", "ALTER TABLE USERS ADD FAILED_LOGINS INTEGER DEFAULT 0"},
    {"SUCCESSFUL_LOGINS", "ALTER TABLE USERS ADD SUCCESSFUL_LOGINS INTEGER DEFAULT 0"},
};

// Numbers stored as typed before the desk kept them in the shown form are
// rewritten once, in one transaction; their keys stay the same.
void StorePlatesShownForm(TDbConnection &connection)
{
    TDbTransaction transaction(connection);
    QList<QPair<int, QString>> changed;
    {
        TDbQuery numbers(connection, "SELECT ID, GOSNOMER FROM AUTO WHERE GOSNOMER IS NOT NULL", &transaction);
        numbers.Open();
        while (numbers.Next()) {
            const QString stored = numbers.AsString("GOSNOMER");
            if (PlateDisplay(stored) != stored)
                changed.append({numbers.AsInt("ID"), PlateDisplay(stored)});
        }
    }
    TDbQuery update(connection, "UPDATE AUTO SET GOSNOMER = :gosnomer_ WHERE ID = :autoId_", &transaction);
    for (const auto &[id, shown] : changed)
        update.Bind("gosnomer_", shown).Bind("autoId_", id).Execute();
    transaction.Commit();
}

const char *const UniqueNumberKeyIndex =
    "CREATE UNIQUE INDEX UX_AUTO_NUMBER_KEY ON AUTO COMPUTED BY "
    "(IIF(IS_DELETED = 0 AND NUMBER_KEY > '', NUMBER_KEY, NULL))";

// An Argon2id hash with its parameters and salt (crypto_pwhash_STRBYTES).
constexpr int PasswordColumnLength = 128;

// An upgrade that rewrites many rows; the shell is told before and after,
// even when it fails, so its notice never stays behind.
void RunLongUpgrade(TDbConnection &connection, const QString &statement)
{
    struct TNotice {
        TNotice() { Tell(true); }
        ~TNotice() { Tell(false); }
        static void Tell(bool working)
        {
            if (DataHooks.LongUpgrade)
                DataHooks.LongUpgrade(working);
        }
    } notice;
    connection.ExecuteSql(statement);
}
bool OptionStored(TDbConnection &connection, const char *name)
{
    TDbQuery lookup(connection, "SELECT 1 FROM OPTIONS WHERE \"NAME\" = :name_");
    lookup.Bind("name_", QString::fromLatin1(name)).Open();
    return lookup.Next();
}

// The column's fill and its mark, committed together.
QString FillWithMark(const TColumnUpgrade &column)
{
    return QString("EXECUTE BLOCK AS BEGIN\n  %1;\n  INSERT INTO OPTIONS (\"NAME\", \"VAL\") VALUES ('%2', 'YES');\nEND")
        .arg(column.Fill(), QLatin1String(column.FilledMark));
}
} // namespace

// Names and values travel as parameters, so an apostrophe in either is
// stored as typed and can never alter the statement.
QString TDModule::GetOption(const QString &AName)
{
    try {
        TDbQuery query(FConnection, "SELECT \"VAL\" FROM OPTIONS WHERE \"NAME\" = :name_");
        query.Bind("name_", AName).Open();
        return query.Next() ? query.AsString("VAL") : QString();
    } catch (const TDbError &) {
        DataShowMessage(QStringLiteral("Ошибка открытия базы данных! Код=1 ") + AName, mtCustom, MsgButton(mbOK));
        RequestEnd();
        return QString();
    }
}

bool TDModule::SetOption(const QString &AName, const QString &AValue)
{
    try {
        TDbQuery update(FConnection, "UPDATE OPTIONS  SET \"VAL\" = :value_ WHERE \"NAME\" = :name_");
        if (update.Bind("value_", AValue).Bind("name_", AName).Execute() > 0)
            return true;
    } catch (const TDbError &) {
    }
    try {
        TDbQuery insert(FConnection, "INSERT INTO OPTIONS  (\"NAME\", \"VAL\")  VALUES (:name_, :value_)");
        insert.Bind("name_", AName).Bind("value_", AValue).Execute();
        return true;
    } catch (const TDbError &) {
        DataShowMessage(QStringLiteral("Ошибка открытия базы данных! Код ошибки=2"), mtCustom, MsgButton(mbOK));
        RequestEnd();
        return false;
    }
}

int TDModule::GetDBVersion()
{
    bool ok = false;
    const int version = GetOption("DB_VERSION").trimmed().toInt(&ok);
    // A version text that is not a number counts as no version at all.
    return ok ? version : 0;
}

int TDModule::UpdateDBStructure(int ADBVer)
{
    return ADBVer == 0 ? 1 : 0;
}

bool TDModule::ColumnExists(const QString &AName, const QString &ATable)
{
    TDbQuery query(FConnection, QStringLiteral("SELECT * FROM ") + ATable);
    for (int i = 0; i < query.FieldCount(); ++i)
        if (query.FieldName(i) == AName)
            return true;
    return false;
}

int TDModule::SchemaLevel()
{
    // One step per upgrade entry: an entry appended to any list raises it.
    return int(std::size(AutoColumnUpgrades) + std::size(ObjectUpgrades) + std::size(UserColumnUpgrades));
}

bool TDModule::MayAlterSchema()
{
    try {
        TDbQuery owner(FConnection, "SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'OPTIONS' "
                                    "AND (CURRENT_USER IN ('SYSDBA', TRIM(RDB$OWNER_NAME)) "
                                    "OR CURRENT_ROLE = 'RDB$ADMIN')");
        owner.Open();
        return owner.Next();
    } catch (const TDbError &) {
        return false;
    }
}

// The desks' own user of a server cannot change the schema: a database its
// owner has not upgraded for this program, or one upgraded by a newer
// program, is named before any statement fails on a missing column.
bool TDModule::CheckSchemaLevel()
{
    const int stored = GetOption("SCHEMA_LEVEL").trimmed().toInt();
    QString text;
    if (stored > SchemaLevel())
        text = QStringLiteral("База данных новее этой программы (уровень схемы %1, программа знает %2).\r\n"
                              "Обновите программу на этом рабочем месте.");
    else if (stored < SchemaLevel() && !MayAlterSchema())
        text = QStringLiteral("База данных требует обновления: выполните на сервере «tollvane-admin upgrade» "
                              "(уровень схемы %1, нужен %2).\r\nОбратитесь к системному администратору.");
    if (text.isEmpty())
        return true;
    DataShowMessage(text.arg(stored).arg(SchemaLevel()), mtError, MsgButton(mbCancel));
    return false;
}

QString TDModule::BackupWarning(const QDate &AToday)
{
    // A desk's own file has its daily archive; a server's copies are made by
    // tollvane-admin backup, which records the time of the newest good one.
    if (!IsRemoteDatabase())
        return QString();
    const QDateTime last = QDateTime::fromString(GetOption("LAST_GOOD_BACKUP").trimmed(), Qt::ISODate);
    if (!last.isValid())
        return QStringLiteral("Резервная копия не создана");
    const qint64 days = last.date().daysTo(AToday);
    if (days <= 2)
        return QString();
    return QStringLiteral("Резервная копия не создана %1 дн.").arg(days);
}

void TDModule::UpgradeAutoColumns()
{
    for (const TColumnUpgrade &column : AutoColumnUpgrades) {
        try {
            if (!ColumnExists(column.Name))
                FConnection.ExecuteSql(column.Statement);
            if (column.Fill && !OptionStored(FConnection, column.FilledMark))
                RunLongUpgrade(FConnection, FillWithMark(column));
        } catch (const TDbError &) {
            // A column that cannot be added leaves its statements failing later.
        }
    }
}

void TDModule::UpgradeSchemaObjects()
{
    for (const TObjectUpgrade &object : ObjectUpgrades) {
        try {
            TDbQuery lookup(FConnection, object.Lookup);
            lookup.Open();
            const bool present = lookup.Next();
            lookup.Close();
            if (present)
                continue;
            if (object.Long)
                RunLongUpgrade(FConnection, object.Statement);
            else
                FConnection.ExecuteSql(object.Statement);
        } catch (const TDbError &) {
            // A missing object only slows or narrows its feature (a desk user
            // may not create it); the next start tries again.
        }
    }
}

void TDModule::UpgradeUserColumns()
{
    try {
        TDbQuery length(FConnection,
                        "SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS R "
                        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                        "WHERE R.RDB$RELATION_NAME = 'USERS' AND R.RDB$FIELD_NAME = 'PASSWORD'");
        length.Open();
        if (length.Next() && length.AsInt("RDB$CHARACTER_LENGTH") < PasswordColumnLength)
            FConnection.ExecuteSql(
                QStringLiteral("ALTER TABLE USERS ALTER COLUMN PASSWORD TYPE VARCHAR(%1)").arg(PasswordColumnLength));
        for (const TColumnUpgrade &column : UserColumnUpgrades) {
            if (ColumnExists(column.Name, QStringLiteral("USERS")))
                continue;
            FConnection.ExecuteSql(column.Statement);
            FConnection.ExecuteSql(QStringLiteral("UPDATE USERS SET %1 = 0").arg(QLatin1String(column.Name)));
        }
    } catch (const TDbError &) {
        // Without the rights to alter the table (a desk's own server user) the
        // database stays as it is; its owner upgrades it.
    }
}

// Firebird lets a unique index hold many nulls: deleted vehicles and empty
// numbers are left out of it as null.
bool TDModule::UpgradeNumberKeyGuard()
{
    try {
        TDbQuery lookup(FConnection, "SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'UX_AUTO_NUMBER_KEY'");
        lookup.Open();
        if (lookup.Next())
            return true;
        lookup.Close();
        TDbQuery duplicates(FConnection, "SELECT FIRST 1 1 FROM AUTO WHERE IS_DELETED = 0 AND NUMBER_KEY > '' "
                                         "GROUP BY NUMBER_KEY HAVING COUNT(*) > 1");
        duplicates.Open();
        if (duplicates.Next())
            return false;
        duplicates.Close();
        FConnection.ExecuteSql(UniqueNumberKeyIndex);
        return true;
    } catch (const TDbError &) {
        // Another desk saving a vehicle meanwhile, or a user without the
        // rights: the saving transaction's check still holds; next start tries again.
        return false;
    }
}

void TDModule::UpgradeNumberKeys()
{
    try {
        TDbQuery lookup(FConnection, "SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'AUTO_NUMBER_KEY'");
        lookup.Open();
        const bool present = lookup.Next();
        lookup.Close();
        if (!present)
            FConnection.ExecuteSql(PlateKeyTrigger());
        // The trigger computes the key of every row the update touches.
        FConnection.ExecuteSql("UPDATE AUTO SET GOSNOMER = GOSNOMER WHERE NUMBER_KEY IS NULL AND GOSNOMER IS NOT NULL");
        if (GetOption("PLATES_SHOWN_FORM") != "1") {
            StorePlatesShownForm(FConnection);
            SetOption("PLATES_SHOWN_FORM", "1");
        }
    } catch (const TDbError &) {
        // Vehicles without a key are not found by number until the next start.
    }
}
