// Start-up of the data module on real program folders: config.xml, the
// missing and unreadable database, options, the column upgrade, the seeded
// accounts and the daily archive.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <zip.h>

#include "data/TemplatePath.h"
#include "data/UnitData.h"
#include "tests/support/TestDb.h"

namespace {

// Writes content to path, replacing any earlier file; a failed QVERIFY here returns only from this
// helper, so the calling test goes on and fails at its own later checks.
void WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QStringList BackupEntries(const TTestDb &db)
{
    QStringList names = QDir(db.ProgramPath() + "backup").entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

// Each test builds its own TTestDb and calls InitConfigPaths on its folder first, because
// ConfigData is shared by every test and keeps whatever the previous one left in it.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    // The package's desk in /usr/bin keeps settings in /etc and data in
    // /var/lib; any other program folder keeps everything in itself.
    void installedDeskUsesTheSystemFolders()
    {
        InitConfigPaths("/usr/bin");
        QCOMPARE(ConfigData.XMLConfigFilePath, QString("/etc/tollvane/"));
        QCOMPARE(ConfigData.DataFilePath, QString("/var/lib/tollvane/db/"));
        QCOMPARE(ConfigData.ProgramPath, QString("/var/lib/tollvane/"));
        // A second call with another folder gives that folder's paths, so InitConfigPaths sets the
        // paths afresh rather than keeping the first call's values.
        InitConfigPaths("/opt/tollvane");
        QCOMPARE(ConfigData.XMLConfigFilePath, QString("/opt/tollvane/"));
        QCOMPARE(ConfigData.DataFilePath, QString("/opt/tollvane/db/"));
    }

    // The settings folder's own template wins over the program's.
    void settingsTemplateTakesPrecedence()
    {
        QTemporaryDir program;
        QTemporaryDir settings;
        QDir().mkpath(program.filePath("Templates"));
        QDir().mkpath(settings.filePath("Templates"));
        // Opening for write creates an empty file, and the temporary QFile closes at the end of
        // the statement. A.xlsx exists in both folders, B.xlsx only in the program's, and C.xlsx
        // in neither.
        QFile(program.filePath("Templates/A.xlsx")).open(QIODevice::WriteOnly);
        QFile(program.filePath("Templates/B.xlsx")).open(QIODevice::WriteOnly);
        QFile(settings.filePath("Templates/A.xlsx")).open(QIODevice::WriteOnly);
        InitConfigPaths(program.path());
        // InitConfigPaths points the settings path at the program folder, so it is overridden
        // after that call, with the trailing slash the other paths carry.
        ConfigData.XMLConfigFilePath = settings.path() + "/";
        QCOMPARE(TemplateFilePath("A.xlsx"), settings.filePath("Templates/A.xlsx"));
        QCOMPARE(TemplateFilePath("B.xlsx"), program.filePath("Templates/B.xlsx"));
        // A template found in neither folder still yields the program folder's path rather than an
        // empty string, so a caller always gets a path back.
        QCOMPARE(TemplateFilePath("C.xlsx"), program.filePath("Templates/C.xlsx"));
    }

    void init()
    {
        // init runs before each test function; clearing the Today hook keeps a value set by one
        // test from reaching the next.
        DataHooks.Today = nullptr;
    }

    void configFileIsCreatedWithThreeLines()
    {
        TTestDb db;
        InitConfigPaths(db.ProgramPath());
        // There is no config.xml in the fresh folder, so reading it creates one: an XML head
        // declaring windows-1251, an empty config root and CRLF line ends, exactly these bytes.
        ReadConfigFile(db.ProgramPath() + "config.xml");
        QFile file(db.ProgramPath() + "config.xml");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(),
                 QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<config>\r\n</config>\r\n"));
        QCOMPARE(ConfigData.DataFilePath, db.ProgramPath() + "db/");
        QCOMPARE(ConfigData.XMLConfigFileName, QString("config.xml"));
        QCOMPARE(ConfigData.XMLConfigFilePath, db.ProgramPath());
    }

    void configFileVariants_data()
    {
        // An empty expected stands for the program folder's "db/" default, which only the test
        // function can build because the folder exists only at run time.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected"); // "" = default folder
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";
        QTest::newRow("data first") << head + "<config><data><DataFilePath>/srv/park/</DataFilePath></data></config>"
                                    << "/srv/park/";
        // A data element that is not the root's first child is not read, so the default stays even
        // though the path in it is well formed.
        QTest::newRow("other element first")
            << head + "<config><other/><data><DataFilePath>/srv/park/</DataFilePath></data></config>" << "";
        // Broken XML, bytes that are no XML at all, an empty root, a blank path and a data element
        // without DataFilePath all leave the default instead of stopping the start.
        QTest::newRow("malformed") << head + "<config><data><DataFilePath>/srv/park/</data>" << "";
        QTest::newRow("not xml") << QByteArray("\x01\x02garbage") << "";
        QTest::newRow("empty root") << head + "<config></config>" << "";
        QTest::newRow("empty path") << head + "<config><data><DataFilePath>  </DataFilePath></data></config>" << "";
        QTest::newRow("no path element") << head + "<config><data/></config>" << "";
        // The path is stored as windows-1251 bytes, matching the declaration in head, so the
        // reader must decode by that declaration to get the Cyrillic folder back.
        QStringEncoder cp1251("windows-1251");
        QTest::newRow("cyrillic in windows-1251")
            << head + "<config><data><DataFilePath>" + QByteArray(cp1251.encode(QString("/srv/Стоянка/")))
                   + "</DataFilePath></data></config>"
            << "/srv/Стоянка/";
    }

    void configFileVariants()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        TTestDb db;
        // The file is written before InitConfigPaths, which resets DataFilePath to the default, so
        // a row the reader rejects shows the default rather than the previous row's path.
        WriteFile(db.ProgramPath() + "config.xml", content);
        InitConfigPaths(db.ProgramPath());
        ReadConfigFile(db.ProgramPath() + "config.xml");
        QCOMPARE(ConfigData.DataFilePath, expected.isEmpty() ? db.ProgramPath() + "db/" : expected);
    }

    // What is not a small regular file is never opened: a FIFO (whose open
    // would wait for a writer for ever), a folder, and a file over 1 MiB all
    // leave the default folder, at once.
    void configFileThatIsNoSmallRegularFileIsIgnored_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("over 1 MiB") << "big";
        QTest::newRow("link to a fifo") << "link";
    }

    void configFileThatIsNoSmallRegularFileIsIgnored()
    {
        QFETCH(QString, kind);
        TTestDb db;
        const QString config = db.ProgramPath() + "config.xml";
        const QByteArray valid = "<config><data><DataFilePath>/srv/park/</DataFilePath></data></config>";
        // The FIFO is made under another name first, so the same pipe can either be renamed to
        // config.xml or have config.xml made as a symbolic link to it.
        if (kind == "fifo" || kind == "link")
            QCOMPARE(mkfifo(QFile::encodeName(db.ProgramPath() + "pipe").constData(), 0600), 0);
        if (kind == "fifo")
            QVERIFY(QFile::rename(db.ProgramPath() + "pipe", config));
        if (kind == "link")
            QVERIFY(QFile::link(db.ProgramPath() + "pipe", config));
        if (kind == "folder")
            QVERIFY(QDir().mkpath(config));
        if (kind == "big")
            WriteFile(config, valid + QByteArray(1024 * 1024, ' '));
        InitConfigPaths(db.ProgramPath());
        // Opening a FIFO nobody writes to would block, so the 2 s limit turns a hang into a failed
        // check rather than a test run that never ends.
        QElapsedTimer timer;
        timer.start();
        ReadConfigFile(config);
        QVERIFY(timer.elapsed() < 2000);
        QCOMPARE(ConfigData.DataFilePath, db.ProgramPath() + "db/");
    }

    // A server's own user and password from config.xml; without them the
    // built-in pair, also after a config.xml that named them was read before.
    void configFileNamesTheServerUser()
    {
        TTestDb db;
        // The path carries a host prefix, and the password an XML entity and blanks at both ends;
        // the result keeps the blanks and decodes the entity, unlike DataFilePath where a blank
        // value counts as none.
        WriteFile(db.ProgramPath() + "config.xml",
                  "<config><data><DataFilePath>localhost:/srv/park/</DataFilePath>"
                  "<User>TOLLVANE_DESK</User><Password> p&amp;ss word </Password></data></config>");
        InitConfigPaths(db.ProgramPath());
        ReadConfigFile(db.ProgramPath() + "config.xml");
        QCOMPARE(ConfigData.DataUser, QString("TOLLVANE_DESK"));
        QCOMPARE(ConfigData.DataPassword, QString(" p&ss word "));
        // With the file gone, InitConfigPaths and the read must clear the user and password left
        // by the earlier read; an empty pair is what lets the built-in one apply.
        QFile::remove(db.ProgramPath() + "config.xml");
        InitConfigPaths(db.ProgramPath());
        ReadConfigFile(db.ProgramPath() + "config.xml");
        QVERIFY(ConfigData.DataUser.isEmpty());
        QVERIFY(ConfigData.DataPassword.isEmpty());
    }

    // A database file of another program (no USERS, no OPTIONS...) ends the
    // start with E1001 in Russian, naming the missing tables; no engine text.
    void databaseWithoutOurTablesEndsWithE1001()
    {
        TTestDb db;
        // The test database is replaced by one made through isql-fb holding only USERS2, so the
        // file exists and opens but has none of the program's tables; USERS is still reported
        // missing, so a table counts only under its exact name.
        QFile::remove(db.DatabaseFile());
        QProcess create;
        create.start("isql-fb", {"-q", "-b"});
        QVERIFY(create.waitForStarted());
        create.write(QString("CREATE DATABASE '%1' USER 'SYSDBA' PASSWORD 'gravelpit';\n"
                             "CREATE TABLE USERS2 (ID INTEGER);\nCOMMIT;\n")
                         .arg(db.DatabaseFile())
                         .toUtf8());
        // Closing isql's input ends the script so the process exits; the wait allows up to 60 s
        // for the database to be created.
        create.closeWriteChannel();
        QVERIFY(create.waitForFinished(60000));
        QVERIFY(QFile::exists(db.DatabaseFile()));
        // The recorder is installed before the start so its messages and close requests are
        // collected in the recorder instead of being shown.
        TDataHookRecorder::Instance().Install();
        InitConfigPaths(db.ProgramPath());
        TDModule module;
        // No pause between connection attempts keeps this case fast; with the default wait a
        // failing start takes at least 2.5 s, as the unreadable-database case checks.
        module.ConnectWaitMs = 0;
        QVERIFY(!module.DataModuleCreate());
        const auto &rec = TDataHookRecorder::Instance();
        // Exactly one message and one request to close; the message lists all eight missing tables
        // in a fixed order and no text from the database engine.
        QCOMPARE(rec.Messages.size(), 1);
        QCOMPARE(rec.Messages[0].Text,
                 QString("E1001: Невозможно подключиться к файлу БД!\r\nРабота невозможна!\r\n"
                         "Обратитесь к системному администратору.\r\nТекст ошибки: в базе данных нет таблиц "
                         "программы (OPTIONS, USERS, AUTO, PLACES, TARIFS, AUTO_ACTION, PAYMENTS, AUTO_PAYMENT)"));
        QCOMPARE(rec.CloseRequests, 1);
    }

    void missingDatabaseEndsWithE1000AndNoArchive()
    {
        TTestDb db;
        QFile::remove(db.DatabaseFile());
        TDataHookRecorder::Instance().Install();
        InitConfigPaths(db.ProgramPath());
        // Without the trailing separator the name is glued to the folder.
        ConfigData.DataFilePath = db.ProgramPath() + "db";
        TDModule module;
        QVERIFY(!module.DataModuleCreate());
        const auto &rec = TDataHookRecorder::Instance();
        // DatabaseFileName is DataFilePath with "database.fdb" appended as is, so "db" without its
        // slash gives "dbdatabase.fdb" and no separator is added.
        QCOMPARE(module.DatabaseFileName, db.ProgramPath() + "dbdatabase.fdb");
        // Two messages: first the bare file name, then E1000 naming it again as an error with only
        // a Cancel button, followed by a single request to close.
        QCOMPARE(rec.Messages.size(), 2);
        QCOMPARE(rec.Messages[0].Text, module.DatabaseFileName);
        QCOMPARE(rec.Messages[1].Text, "E1000: Не найден файл БД!\r\nРабота не возможна!\r\n" + module.DatabaseFileName
                                           + "\r\nОбратитесь к системному администратору.");
        QCOMPARE(rec.Messages[1].Kind, int(mtError));
        QCOMPARE(rec.Messages[1].Buttons, MsgButton(mbCancel));
        QCOMPARE(rec.CloseRequests, 1);
        // No backup folder was made, so the daily archive is not started when the database is
        // missing.
        QVERIFY(!QDir(db.ProgramPath() + "backup").exists());
    }

    void unreadableDatabaseEndsWithE1001AfterFiveAttempts()
    {
        TTestDb db;
        // 8 KiB of one letter is a file that exists but is no database, so the missing-file check
        // passes and the failure comes from connecting.
        WriteFile(db.DatabaseFile(), QByteArray(8192, 'x'));
        TDataHookRecorder::Instance().Install();
        InitConfigPaths(db.ProgramPath());
        TDModule module;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!module.DataModuleCreate());
        // With the default wait between its five attempts the module cannot fail sooner than 2.5
        // s; giving up after the first attempt would break this check.
        QVERIFY(timer.elapsed() >= 2500);
        const auto &rec = TDataHookRecorder::Instance();
        QCOMPARE(rec.Messages.size(), 1);
        QVERIFY(rec.Messages[0].Text.startsWith("E1001: Невозможно подключиться к файлу БД!\r\nРабота невозможна!\r\n"
                                                "Обратитесь к системному администратору.\r\nТекст ошибки: TDbError "));
        // The prefix ends at "TDbError ", and the length over 140 makes sure error text really
        // follows it rather than the message stopping there.
        QVERIFY(rec.Messages[0].Text.size() > 140);
        QCOMPARE(rec.CloseRequests, 1);
    }

    void startupLoadsOptions()
    {
        TTestDb db;
        // The options are stored through isql before the module opens, so they reach ConfigData
        // only by the start reading OPTIONS; the name carries double quotes inside the
        // single-quoted SQL value.
        db.Isql("INSERT INTO OPTIONS (\"NAME\", \"VAL\") VALUES ('PARKING_NAME', 'Стоянка \"Север\"');"
                "INSERT INTO OPTIONS (\"NAME\", \"VAL\") VALUES ('PARKING_PHONE', '+7 900');"
                "INSERT INTO OPTIONS (\"NAME\", \"VAL\") VALUES ('ALLOW_CREDIT', 'YES'); COMMIT;");
        db.OpenDataModule();
        QCOMPARE(ConfigData.ParkingName, QString("Стоянка \"Север\""));
        QCOMPARE(ConfigData.ParkingPhone, QString("+7 900"));
        // An option never stored reads as an empty string.
        QCOMPARE(ConfigData.ParkingAddress, QString());
        QVERIFY(ConfigData.IsAllowCredit);
        QVERIFY(TDataHookRecorder::Instance().Messages.isEmpty());
    }

    void allowCreditIsExactYes_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("YES") << "YES" << true;
        // Only the exact YES allows credit: lower case, NO and a trailing blank all deny, so the
        // value is neither trimmed nor compared without case.
        QTest::newRow("yes") << "yes" << false;
        QTest::newRow("NO") << "NO" << false;
        QTest::newRow("YES blank") << "YES " << false;
    }

    void allowCreditIsExactYes()
    {
        QFETCH(QString, value);
        QFETCH(bool, allowed);
        TTestDb db;
        TDModule *m = db.OpenDataModule();
        QVERIFY(m->SetOption("ALLOW_CREDIT", value));
        // Opening again reruns the start, which is where IsAllowCredit is read from the value just
        // stored.
        db.OpenDataModule();
        QCOMPARE(ConfigData.IsAllowCredit, allowed);
    }

    void confirmLimitReadAtStart_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("limit");
        // A missing value, one that is no number, zero and a negative number all give 10 000; only
        // a positive number is taken, read with a dot as in 2500.50.
        QTest::newRow("not set: 10 000") << "" << 10000.0;
        QTest::newRow("stored") << "2500.50" << 2500.5;
        QTest::newRow("no number: 10 000") << "много" << 10000.0;
        QTest::newRow("zero: 10 000") << "0" << 10000.0;
        QTest::newRow("negative: 10 000") << "-5" << 10000.0;
    }

    void confirmLimitReadAtStart()
    {
        QFETCH(QString, value);
        QFETCH(double, limit);
        TTestDb db;
        TDModule *m = db.OpenDataModule();
        if (!value.isEmpty())
            QVERIFY(m->SetOption("CONFIRM_PAYMENT_ABOVE", value));
        // Setting 1 first makes the check prove the start wrote the limit, the default included,
        // instead of leaving an earlier value in place.
        ConfigData.ConfirmPaymentAbove = 1;
        db.OpenDataModule();
        QCOMPARE(ConfigData.ConfirmPaymentAbove, limit);
    }

    void optionsRoundTripExactly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        // Quotes, apostrophes in the value or the name, and SQL-like text must all come back
        // unchanged, so the stored text never becomes part of a statement.
        QTest::newRow("plain") << "PARKING_NAME" << "Автостоянка №1";
        QTest::newRow("apostrophes") << "PARKING_NAME" << "O'Brien's \"парк\"";
        QTest::newRow("injection") << "PARKING_SITE" << "x'; DELETE FROM USERS; --";
        QTest::newRow("apostrophe in name") << "MY'KEY" << "v";
    }

    void optionsRoundTripExactly()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        TTestDb db;
        TDModule *m = db.OpenDataModule();
        // A name not stored yet reads as an empty string.
        QCOMPARE(m->GetOption(name), QString());
        // Writing twice checks that a second SetOption replaces the row instead of adding another.
        QVERIFY(m->SetOption(name, "first"));
        QVERIFY(m->SetOption(name, value));
        QCOMPARE(m->GetOption(name), value);
        db.CloseDataModule();
        // USERS still holds its two seeded accounts, so the injection row deleted nothing.
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM USERS;"), QString("2"));
        // Stored once, beside what the start-up itself records (schema level,
        // seeding lock, the numbers' shown form, the columns filled).
        QCOMPARE(db.IsqlValue(QString("SELECT COUNT(*) FROM OPTIONS WHERE \"NAME\" = '%1';")
                                  .arg(QString(name).replace("'", "''"))),
                 QString("1"));
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM OPTIONS WHERE \"NAME\" NOT IN "
                              "('SCHEMA_LEVEL', 'USERS_SEEDED', 'PLATES_SHOWN_FORM', 'STAY_AMOUNTS_FILLED', "
                              "'AUTO_OPEN_STAYS_FILLED', 'AUTO_LAST_ENTRIES_FILLED');"),
                 QString("1"));
    }

    void dbVersion_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("version");
        // A null stored value means DB_VERSION is never written, which is not the same as writing
        // an empty one.
        QTest::newRow("absent") << QString() << 0;
        QTest::newRow("one") << "1" << 1;
        QTest::newRow("seven") << "7" << 7;
        // A value that is no whole number reads as 0, the same as an absent one.
        QTest::newRow("not a number") << "1.0beta" << 0;
    }

    void dbVersion()
    {
        QFETCH(QString, stored);
        QFETCH(int, version);
        TTestDb db;
        TDModule *m = db.OpenDataModule();
        if (!stored.isNull())
            m->SetOption("DB_VERSION", stored);
        QCOMPARE(m->GetDBVersion(), version);
        // UpdateDBStructure gives 1 for 0 and 0 for 1 in every row, so its result does not depend
        // on DB_VERSION.
        QCOMPARE(m->UpdateDBStructure(0), 1);
        QCOMPARE(m->UpdateDBStructure(1), 0);
        m = db.OpenDataModule();
        // Neither those calls nor the next start change DB_VERSION: it reads back exactly as
        // stored, or still absent.
        QCOMPARE(m->GetOption("DB_VERSION"), stored.isNull() ? QString() : stored);
    }

    void columnUpgradeAddsOnlyWhatIsMissing()
    {
        TTestDb db;
        // Dropping DATAVIDAN before the start makes the column upgrade add it back.
        db.Isql("ALTER TABLE AUTO DROP DATAVIDAN; COMMIT;");
        {
            TDModule *m = db.OpenDataModule();
            QVERIFY(m->ColumnExists("DATAVIDAN"));
            QVERIFY(m->ColumnExists("BOOLPRISHEP"));
            // A lower-case spelling is not found, so the name must be given the way it is stored.
            QVERIFY(!m->ColumnExists("datavidan"));
            QVERIFY(!m->ColumnExists("NO_SUCH_COLUMN"));
        }
        db.CloseDataModule();
        // DATAVIDAN came back after the columns the schema already has;
        // nothing else was added twice.
        QCOMPARE(db.IsqlValue("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                              "WHERE RDB$RELATION_NAME = 'AUTO' ORDER BY RDB$FIELD_POSITION DESC ROWS 1;"),
                 QString("DATAVIDAN"));
        // 26 is AUTO's full column count with DATAVIDAN restored; a column added a second time
        // would make it larger.
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'AUTO';"),
                 QString("26"));
    }

    // A database without the vehicle's last entry gets it filled from its
    // stays, and from then on every stay row written keeps it, whoever
    // writes it.
    void lastEntryUpgradeFillsAndFollowsStays()
    {
        TTestDb db;
        // Removing the trigger, the column and the option marking the fill as done makes the start
        // treat this as an older database; vehicle 7 gets two stays and vehicle 8 none.
        db.Isql("DROP TRIGGER AUTO_ACTION_LAST_IN; COMMIT; ALTER TABLE AUTO DROP LAST_IN_TIME; COMMIT;"
                "DELETE FROM OPTIONS WHERE \"NAME\" = 'AUTO_LAST_ENTRIES_FILLED';"
                "INSERT INTO AUTO (ID, GOSNOMER, CREATED_TIME) VALUES (7, 'А7', '2024-01-01 00:00:00');"
                "INSERT INTO AUTO (ID, GOSNOMER, CREATED_TIME) VALUES (8, 'А8', '2024-01-01 00:00:00');"
                "INSERT INTO AUTO_ACTION (ID_AUTO, ACTION_TYPE, IN_TIME, CREATED_TIME) "
                "VALUES (7, 1, '2024-03-02 10:00:00', '2024-03-02 10:00:00');"
                "INSERT INTO AUTO_ACTION (ID_AUTO, ACTION_TYPE, IN_TIME, CREATED_TIME) "
                "VALUES (7, 5, '2024-03-01 10:00:00', '2024-03-01 10:00:00'); COMMIT;");
        // Opening runs the upgrade that fills the column, and closing hands the database back to
        // isql for the checks that follow.
        db.OpenDataModule();
        db.CloseDataModule();
        const auto lastEntries = [&db] {
            // The two vehicles' last entries joined by a blank, with a missing value shown as '-'.
            return db.IsqlValue("SELECT COALESCE(CAST(LAST_IN_TIME AS VARCHAR(24)), '-') FROM AUTO WHERE ID = 7;")
                   + " " + db.IsqlValue("SELECT COALESCE(CAST(LAST_IN_TIME AS VARCHAR(24)), '-') FROM AUTO WHERE ID = 8;");
        };
        // Vehicle 7 takes the later of its two stays' entries; vehicle 8, with no stays, stays
        // empty.
        QCOMPARE(lastEntries(), QString("2024-03-02 10:00:00.0000 -"));
        // These stays are written by isql without the module, so keeping the last entry is done
        // inside the database itself.
        db.Isql("INSERT INTO AUTO_ACTION (ID_AUTO, ACTION_TYPE, IN_TIME, CREATED_TIME) "
                "VALUES (8, 1, '2024-03-05 10:00:00', '2024-03-05 10:00:00');"
                "INSERT INTO AUTO_ACTION (ID_AUTO, ACTION_TYPE, IN_TIME, CREATED_TIME) "
                "VALUES (7, 1, '2024-02-01 10:00:00', '2024-02-01 10:00:00'); COMMIT;");
        // Vehicle 8 takes its new entry, while vehicle 7 keeps its later one although its new stay
        // was written last, so the latest entry is kept, not the most recently written.
        QCOMPARE(lastEntries(), QString("2024-03-02 10:00:00.0000 2024-03-05 10:00:00.0000"));
    }

    void columnUpgradeOnAnOldDatabase()
    {
        TTestDb db;
        // Seven AUTO columns are dropped at once to stand for an old database; the start must add
        // every one, and QVERIFY2 names a missing one on failure.
        db.Isql("ALTER TABLE AUTO DROP OWNER_SERNO, DROP OWNER_NUMPASSPORT, DROP OWNER_VIDANPASSPORT, "
                "DROP BOOLPASSPORT, DROP BOOLPRISHEP, DROP NUMPRISHEP, DROP DATAVIDAN; COMMIT;");
        TDModule *m = db.OpenDataModule();
        for (const char *column : {"OWNER_SERNO", "OWNER_NUMPASSPORT", "OWNER_VIDANPASSPORT", "BOOLPASSPORT",
                                   "BOOLPRISHEP", "NUMPRISHEP", "DATAVIDAN"})
            QVERIFY2(m->ColumnExists(column), column);
    }
};

// These tests show no windows, so a test main without a GUI application is enough.
QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
