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

    // Makes today's archive unless it exists; arms the midnight timer.
    void Start();
    // True from the lock until the copy is done and the lock ended.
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
};
