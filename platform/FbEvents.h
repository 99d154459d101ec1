#pragma once
// Events the database posts (POST_EVENT in a trigger), delivered to the
// user-interface thread. The listener keeps an attachment of its own, so its
// life never depends on the connection the windows read through.
//
// The client library calls back on a thread of its own; the callback only
// copies the counts and queues the delivery to the listener's thread, which
// compares the counts, emits Posted() when any grew, and asks for the next
// delivery.
#include <QByteArray>
#include <QList>
#include <QObject>

#include <memory>

class TDbConnection;

class TDbEventListener : public QObject {
    Q_OBJECT
public:
    // Attaches to the database and starts listening; raises TDbError when the
    // database cannot be reached or cannot deliver events.
    TDbEventListener(const QString &ADatabase, const QString &AUser, const QString &APassword,
                     const QList<QByteArray> &ANames, QObject *parent = nullptr);
    ~TDbEventListener() override;

signals:
    // One or more of the events were posted (and committed) since the last
    // delivery; several posts may arrive as one signal.
    void Posted();

private:
    struct TShared;
    class TCallback;

    void Queue();
    void Delivered(const QByteArray &AResult);

    std::unique_ptr<TDbConnection> FConnection;
    QByteArray FBlock; // names with the counts last seen
    std::shared_ptr<TShared> FShared;
    TCallback *FCallback = nullptr;
    void *FEvents = nullptr; // Firebird::IEvents of the pending request
    bool FPrimed = false;
};
