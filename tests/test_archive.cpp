// The daily archive on a prepared backup folder.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <zip.h>

#include <algorithm>

#include "data/UnitData.h"
#include "data/UnitDataArchive.h"
#include "tests/support/TestDb.h"

namespace {

// Tests the daily archive on a test database. Run puts named files in the backup folder, fixes
// today's date through DataHooks.Today, starts the archive and waits for the worker to end. It
// then returns the folder's sorted listing. The cases check which copies pruning leaves, and that
// the ZIP holds a working copy of the database file. They also check that an unusable backup
// folder stops start-up with one message, that writes made during the copy reach only the live
// database, and that the midnight timer makes the next day's archive.
void Touch(const QString &path)
{
    QFile f(path);
    // Only the name matters; the three bytes are never read.
    f.open(QIODevice::WriteOnly);
    f.write("old");
}

// The desk goes on while the worker copies; the test waits for its end.
bool ArchiveDone(TDModule &module)
{
    // Polls for up to two minutes with the event loop running. The lock ends only on the main
    // thread, so a plain sleep would keep the run from finishing.
    return QTest::qWaitFor([&module] { return !module.DailyArchive().Running(); }, 120000);
}

// The first entry of a ZIP written out as a file.
bool Unzip(const QString &zipPath, const QString &target)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &err);
    if (!z)
        return false;
    zip_file_t *f = zip_fopen_index(z, 0, 0);
    QFile out(target);
    bool ok = f && out.open(QIODevice::WriteOnly);
    char buf[65536];
    zip_int64_t n;
    // Copies in 64 KiB blocks until zip_fread returns no more bytes. ok turns false if the entry
    // or the target cannot be opened, or if a write comes up short.
    while (ok && (n = zip_fread(f, buf, sizeof buf)) > 0)
        ok = out.write(buf, n) == n;
    if (f)
        zip_fclose(f);
    zip_close(z);
    return ok;
}

QString OptionIn(const QString &database, const QString &name)
{
    // Opens its own connection, so the given file is read, not the live database. The count gives
    // "1" when the option is there and "0" when it is not.
    TDbConnection c;
    c.Open(database, "SYSDBA", "gravelpit");
    TDbQuery q(c, "SELECT COUNT(*) AS N FROM OPTIONS WHERE NAME = '" + name + "'");
    q.Open();
    q.Next();
    return q.AsString("N");
}

} // namespace

class TestArchive : public QObject {
    Q_OBJECT

    QStringList Run(TTestDb &db, const QStringList &existing, QDate today)
    {
        QDir(db.ProgramPath()).mkpath("backup");
        for (const QString &name : existing)
            Touch(db.ProgramPath() + "backup/" + name);
        DataHooks.Today = [today] { return today; };
        db.OpenDataModule()->StartDailyArchive();
        if (!ArchiveDone(*DModule))
            qFatal("the archive never ended");
        db.CloseDataModule();
        DataHooks.Today = nullptr;
        QStringList left =
            QDir(db.ProgramPath() + "backup").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.sort();
        return left;
    }

private slots:
    void pruning_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("expected");
        // Today is 2024-03-15, so the new copy is ARX_DB_240315.ZIP. Read together, the rows show
        // that each start leaves at most two earlier copies and then writes today's file. Deletion
        // goes in case-insensitive name order from the first name, so the first row loses 240312.
        // A second start on the same day keeps 240314 and 240315. Names such as notes.txt go
        // whatever their place.
        const QStringList three = {"ARX_DB_240312.ZIP", "ARX_DB_240313.ZIP", "ARX_DB_240314.ZIP"};
        QTest::newRow("first start of a day")
            << three << QStringList({"ARX_DB_240313.ZIP", "ARX_DB_240314.ZIP", "ARX_DB_240315.ZIP"});
        QTest::newRow("second start of the day")
            << QStringList({"ARX_DB_240313.ZIP", "ARX_DB_240314.ZIP", "ARX_DB_240315.ZIP"})
            << QStringList({"ARX_DB_240314.ZIP", "ARX_DB_240315.ZIP"});
        QTest::newRow("short names go at once")
            << QStringList({"notes.txt", "ARX_DB_240314.ZIP"})
            << QStringList({"ARX_DB_240314.ZIP", "ARX_DB_240315.ZIP"});
        QTest::newRow("long name sorting first is pruned first")
            << QStringList({"AAAA-long-file-name.txt", "ARX_DB_240313.ZIP", "ARX_DB_240314.ZIP"})
            << QStringList({"ARX_DB_240313.ZIP", "ARX_DB_240314.ZIP", "ARX_DB_240315.ZIP"});
        QTest::newRow("case-insensitive order")
            << QStringList({"arx_db_240313.zip", "ARX_DB_240312.ZIP", "ARX_DB_240314.ZIP"})
            << QStringList({"ARX_DB_240314.ZIP", "ARX_DB_240315.ZIP", "arx_db_240313.zip"});
        QTest::newRow("empty folder") << QStringList() << QStringList({"ARX_DB_240315.ZIP"});
        // A killed start leaves libzip's temporary files or our ".part" file;
        // they never count as copies, so both valid archives stay.
        QTest::newRow("partial archives of a killed start")
            << QStringList({"ARX_DB_240313.ZIP", "ARX_DB_240314.ZIP", "ARX_DB_240315.ZIP.3ftssr",
                            "ARX_DB_240315.ZIP.a8k2pq"})
            << QStringList({"ARX_DB_240313.ZIP", "ARX_DB_240314.ZIP", "ARX_DB_240315.ZIP"});
        QTest::newRow("our own partial files")
            << QStringList({".ARX_DB_240315.ZIP.part", ".ARX_DB_240315.ZIP.part.Xy12ab", "ARX_DB_240313.ZIP",
                            "ARX_DB_240314.ZIP"})
            << QStringList({"ARX_DB_240313.ZIP", "ARX_DB_240314.ZIP", "ARX_DB_240315.ZIP"});
        QTest::newRow("partial of a later day never counts")
            << QStringList({"ARX_DB_240312.ZIP", "ARX_DB_240314.ZIP", "arx_db_240316.zip.q1w2e3"})
            << QStringList({"ARX_DB_240312.ZIP", "ARX_DB_240314.ZIP", "ARX_DB_240315.ZIP"});
    }

    void pruning()
    {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, expected);
        TTestDb db;
        QCOMPARE(Run(db, existing, QDate(2024, 3, 15)), expected);
    }

    // Pruning deletes regular files only: a folder or a symbolic link in the
    // backup folder is kept whatever its name, nothing behind it is touched,
    // and it is not counted as one of the copies kept.
    void foldersAndLinksAreNeverTouched()
    {
        TTestDb db;
        const QString media = db.ProgramPath() + "media/";
        const QString backup = db.ProgramPath() + "backup/";
        QDir().mkpath(media + "photos");
        for (const QString &name : {"a.txt", "ARX_DB_240101.ZIP", "photos/p.jpg"})
            Touch(media + name);
        QDir().mkpath(backup + "old");
        Touch(backup + "old/x.txt");
        QDir().mkpath(backup + "AAAA-long-folder-name");
        Touch(backup + "AAAA-long-folder-name/ARX_DB_240102.ZIP");
        QVERIFY(QFile::link(media, backup + "usb"));
        QVERIFY(QFile::link(media + "a.txt", backup + "AAAA-link-to-a-file"));

        // Only 240312 goes, so the two links and two folders are neither deleted nor counted among
        // the copies kept.
        const QStringList left = Run(db, {"ARX_DB_240312.ZIP", "ARX_DB_240313.ZIP", "ARX_DB_240314.ZIP"},
                                     QDate(2024, 3, 15));

        QCOMPARE(left, QStringList({"AAAA-link-to-a-file", "AAAA-long-folder-name", "ARX_DB_240313.ZIP",
                                    "ARX_DB_240314.ZIP", "ARX_DB_240315.ZIP", "old", "usb"}));
        QVERIFY(QFileInfo(backup + "usb").isSymLink());
        QVERIFY(QFileInfo(backup + "AAAA-link-to-a-file").isSymLink());
        for (const QString &name : {"a.txt", "ARX_DB_240101.ZIP", "photos/p.jpg"})
            QVERIFY2(QFileInfo::exists(media + name), qPrintable(name));
        QVERIFY(QFileInfo::exists(backup + "old/x.txt"));
        QVERIFY(QFileInfo::exists(backup + "AAAA-long-folder-name/ARX_DB_240102.ZIP"));
    }

    void archiveHoldsTheDatabase()
    {
        TTestDb db;
        QList<int> progress;
        // Records every percentage the archive reports.
        DataHooks.ArchiveProgress = [&progress](int percent) { progress << percent; };
        Run(db, {}, QDate(2026, 1, 2));
        DataHooks.ArchiveProgress = nullptr;
        // The progress window opens at 0, only moves forward and closes at 100.
        QVERIFY(progress.size() >= 2);
        QCOMPARE(progress.first(), 0);
        QCOMPARE(progress.last(), 100);
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        const QString zipPath = db.ProgramPath() + "backup/ARX_DB_260102.ZIP";
        int err = 0;
        zip_t *z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &err);
        QVERIFY(z);
        // One entry, named database.fdb, whose uncompressed size equals the live file's size.
        QCOMPARE(zip_get_num_entries(z, 0), zip_int64_t(1));
        QCOMPARE(QString::fromUtf8(zip_get_name(z, 0, 0)), QString("database.fdb"));
        zip_stat_t st;
        QCOMPARE(zip_stat_index(z, 0, 0, &st), 0);
        zip_close(z);
        QCOMPARE(qint64(st.size), QFileInfo(db.DatabaseFile()).size());
        // The copy is a working database.
        const QString out = db.ProgramPath() + "restored";
        QDir().mkpath(out);
        z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &err);
        zip_file_t *f = zip_fopen_index(z, 0, 0);
        QFile target(out + "/database.fdb");
        QVERIFY(target.open(QIODevice::WriteOnly));
        char buf[65536];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            target.write(buf, n);
        zip_fclose(f);
        zip_close(z);
        target.close();
        TDbConnection c;
        // Opening the extracted file and reading USERS shows it is a usable database.
        c.Open(out + "/database.fdb", "SYSDBA", "gravelpit");
        TDbQuery q(c, "SELECT COUNT(*) AS N FROM USERS");
        q.Open();
        QVERIFY(q.Next());
    }

    void unusableBackupFolderEndsWithAMessage()
    {
        TTestDb db;
        Touch(db.ProgramPath() + "backup"); // a file where the folder should be
        TDataHookRecorder::Instance().Install();
        // The module is built by hand rather than through OpenDataModule, because a failed start
        // there stops the whole test process.
        InitConfigPaths(db.ProgramPath());
        TDModule module;
        module.ConnectWaitMs = 0;
        QVERIFY(!module.DataModuleCreate());
        const auto &rec = TDataHookRecorder::Instance();
        // Exactly one message and one close request; the connection is left closed.
        QCOMPARE(rec.Messages.size(), 1);
        QVERIFY(rec.Messages[0].Text.startsWith("Не удалось создать архивную копию базы данных:"));
        QCOMPARE(rec.CloseRequests, 1);
        QVERIFY(!module.Connection().IsOpen());
    }

    // The data module's start writes no archive: it is started once the main
    // window shows. The copy holds what was written before the lock; a write
    // made while the worker copies reaches the live database, which is out of
    // the backup state with its delta merged when the copy ends.
    void copyUnderTheLockWhileTheDeskWrites()
    {
        TTestDb db;
        DataHooks.Today = [] { return QDate(2026, 2, 3); };
        TDModule *module = db.OpenDataModule();
        const QString zipPath = db.ProgramPath() + "backup/ARX_DB_260203.ZIP";
        QVERIFY(!QFileInfo::exists(zipPath));
        // Written before the start, so the copy must hold it.
        QVERIFY(module->SetOption("ARCHIVE_BEFORE", "1"));
        module->StartDailyArchive();
        QVERIFY(module->DailyArchive().Running());
        // The lock ends only on the main thread, so this write is under it.
        QVERIFY(module->SetOption("ARCHIVE_DURING", "1"));
        QVERIFY(ArchiveDone(*module));
        DataHooks.Today = nullptr;
        QCOMPARE(TDataHookRecorder::Instance().Messages.size(), 0);
        db.CloseDataModule();

        const QString restored = db.ProgramPath() + "restored.fdb";
        QVERIFY(Unzip(zipPath, restored));
        QCOMPARE(OptionIn(restored, "ARCHIVE_BEFORE"), QString("1"));
        // The copy lacks the option written while it ran. The live file has both options, reports
        // backup state 0 and has no delta file left.
        QCOMPARE(OptionIn(restored, "ARCHIVE_DURING"), QString("0"));
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM OPTIONS WHERE NAME IN ('ARCHIVE_BEFORE', 'ARCHIVE_DURING');"),
                 QString("2"));
        QCOMPARE(db.IsqlValue("SELECT MON$BACKUP_STATE FROM MON$DATABASE;"), QString("0"));
        QVERIFY(!QFileInfo::exists(db.DatabaseFile() + ".delta"));
    }

    // A desk open past midnight makes the new day's archive from its timer.
    void midnightMakesTheNextDaysArchive()
    {
        TTestDb db;
        QDate today(2026, 3, 9);
        DataHooks.Today = [&today] { return today; };
        TDModule *module = db.OpenDataModule();
        module->StartDailyArchive();
        QVERIFY(ArchiveDone(*module));
        QTimer &midnight = module->DailyArchive().MidnightTimer();
        QVERIFY(midnight.isActive());
        // The next run is due within a day, plus one second of slack.
        QVERIFY(midnight.remainingTime() <= 24 * 3600 * 1000 + 1000);
        today = today.addDays(1);
        // Emits timeout by hand instead of waiting. The date hook already returns the next day, so
        // this run makes ARX_DB_260310.ZIP.
        QVERIFY(QMetaObject::invokeMethod(&midnight, "timeout"));
        QVERIFY(module->DailyArchive().Running());
        QVERIFY(ArchiveDone(*module));
        // The timer is set again for the following midnight.
        QVERIFY(midnight.isActive());
        DataHooks.Today = nullptr;
        db.CloseDataModule();
        QStringList left = QDir(db.ProgramPath() + "backup").entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QCOMPARE(left, QStringList({"ARX_DB_260309.ZIP", "ARX_DB_260310.ZIP"}));
        QCOMPARE(TDataHookRecorder::Instance().Messages.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestArchive)
#include "test_archive.moc"
