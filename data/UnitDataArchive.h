#pragma once
// The daily ZIP copy of an embedded database, kept in "backup" beside the
// program. The desk's connection puts the database under the engine's
// physical backup lock (its writes go to a delta file meanwhile), a worker
// thread copies and compresses the still main file, and the lock ends when
// the worker is done, so the desk never waits for the copy.
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

class TDModule;

class TDailyArchive : public QObject {
public:
    explicit TDailyArchive(TDModule &module);
    ~TDailyArchive() override;

    // Before the desk connects: prunes the folder and tells at once when it
    // cannot take today's copy (false, the run ends).
    bool Prepare();
    // Makes today's archive unless it exists; arms the midnight timer.
    void Start();
    // True from the lock until the copy is done and the lock ended.
    // True once an archive of this run could not be made.
    bool Failed() const { return FFailed; }
    bool Running() const { return FLocked || FWorker.isRunning(); }
    // Fires a little after the next midnight and starts the next day's copy.
    QTimer &MidnightTimer() { return FMidnight; }

private:
    void Finish();
    void EndBackupLock();
    void ArmMidnightTimer();
    void Fail(const QString &archivePath, const QString &error);

    TDModule &FModule;
    QFutureWatcher<QString> FWorker;
    QTimer FMidnight;
    QString FArchivePath;
    bool FLocked = false;
    bool FFailed = false;
};
