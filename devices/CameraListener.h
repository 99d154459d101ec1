#pragma once
// The desk's HTTP listener for plate cameras. libmicrohttpd receives and
// bounds the requests on its own thread (memory per connection, timeout,
// connection count, body size per camera); each accepted event reaches the
// desk by a queued signal, so a flood or a stuck camera never blocks it.
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include "devices/CameraEvent.h"

struct MHD_Daemon;

struct TCameraListenerSettings {
    QString Address = QStringLiteral("127.0.0.1"); // IPv4; "0.0.0.0" for every interface
    quint16 Port = 0;                              // 0: any free port (see Port())
    QList<TCameraSettings> Cameras;
    // For a webhook posted to /events, whose camera is named in the body.
    qint64 MaxEventsBodyBytes = 4 * 1024 * 1024;
    unsigned MaxConnections = 32;
    unsigned TimeoutSeconds = 10;
};

class TCameraListener : public QObject {
    Q_OBJECT
public:
    explicit TCameraListener(QObject *AParent = nullptr);
    ~TCameraListener() override;

    // Starts listening, the counts from nought; the reason in Russian when the port cannot be had.
    QString Start(const TCameraListenerSettings &ASettings);
    void Stop();
    quint16 Port() const;

    int Accepted() const;
    // Well-formed alerts of another kind than a plate, answered 202 and dropped.
    int Ignored() const;
    int Refused() const;
    // Refusals by HTTP status (400, 401, 403, 404, 405, 413, 415), and 0
    // for a connection closed on an oversized body whose size came unsaid.
    int Refused(int AStatus) const;

    // Called on the listener's thread; public for its callbacks only.
    const TCameraSettings *Camera(const QString &AId) const;
    const TCameraListenerSettings &Settings() const { return FSettings; }
    void Count(int AStatus);
    void Deliver(const TCameraEvent &AEvent);

signals:
    void EventReceived(const TCameraEvent &AEvent);

private:
    TCameraListenerSettings FSettings;
    MHD_Daemon *FDaemon = nullptr;
    mutable QMutex FMutex;
    QHash<int, int> FCounts; // by status: 200 accepted, 202 ignored, others refused
};
