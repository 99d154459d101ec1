// Options store and the start-up schema upgrade.
#include "data/UnitData.h"
#include "data/UnitDataSql.h"

namespace {

struct TColumnUpgrade {
    const char *Name;
    const char *Statement;
    // Fills the new column for the rows already there; null when its default serves.
    QString (*Fill)();
};

// The vehicle row keeps its open stay and its last entry, so that check-in can
// refuse a vehicle on the car park under the row's lock and lists need not
// search the stays.
QString FillOpenStay()
{
    return "UPDATE AUTO SET OPEN_ACTION_ID = (" + NewestOpenStayOf("AUTO.ID") + ")";
}

QString FillLastInTime()
{
    return "UPDATE AUTO SET LAST_IN_TIME = "
           "(SELECT MAX(LAST_STAY.IN_TIME) FROM AUTO_ACTION LAST_STAY WHERE LAST_STAY.ID_AUTO = AUTO.ID)";
}

const TColumnUpgrade AutoColumnUpgrades[] = {
    {"OWNER_SERNO", "ALTER TABLE AUTO ADD OWNER_SERNO VARCHAR(5)", nullptr},
    {"OWNER_NUMPASSPORT", "ALTER TABLE AUTO ADD OWNER_NUMPASSPORT VARCHAR(10)", nullptr},
    {"OWNER_VIDANPASSPORT", "ALTER TABLE AUTO ADD OWNER_VIDANPASSPORT VARCHAR(250)", nullptr},
    {"BOOLPASSPORT", "ALTER TABLE AUTO ADD BOOLPASSPORT SMALLINT DEFAULT 0", nullptr},
    {"BOOLPRISHEP", "ALTER TABLE AUTO ADD BOOLPRISHEP SMALLINT DEFAULT 0", nullptr},
    {"NUMPRISHEP", "ALTER TABLE AUTO ADD NUMPRISHEP VARCHAR(50)", nullptr},
    {"DATAVIDAN", "ALTER TABLE AUTO ADD DATAVIDAN DATE", nullptr},
    {"OPEN_ACTION_ID", "ALTER TABLE AUTO ADD OPEN_ACTION_ID INTEGER", FillOpenStay},
    {"LAST_IN_TIME", "ALTER TABLE AUTO ADD LAST_IN_TIME TIMESTAMP", FillLastInTime},
    {"NUMBER_KEY", "ALTER TABLE AUTO ADD NUMBER_KEY VARCHAR(50)", nullptr},
};

// A schema object added by the upgrade when its lookup finds no row.
struct TObjectUpgrade {
    const char *Lookup;
    const char *Statement;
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
};
// A database made before passwords were hashed, or before logins were counted.
const TColumnUpgrade UserColumnUpgrades[] = {
    {"FAILED_LOGINS", "ALTER TABLE USERS ADD FAILED_LOGINS INTEGER DEFAULT 0"},
    {"SUCCESSFUL_LOGINS", "ALTER TABLE USERS ADD SUCCESSFUL_LOGINS INTEGER DEFAULT 0"},
};

// An Argon2id hash with its parameters and salt (crypto_pwhash_STRBYTES).
constexpr int PasswordColumnLength = 128;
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

void TDModule::UpgradeAutoColumns()
{
    for (const TColumnUpgrade &column : AutoColumnUpgrades) {
        try {
            if (ColumnExists(column.Name))
                continue;
            FConnection.ExecuteSql(column.Statement);
            if (column.Fill)
                FConnection.ExecuteSql(column.Fill());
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
            if (!present)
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
    } catch (const TDbError &) {
        // Vehicles without a key are not found by number until the next start.
    }
}
