/*
 * Runs an HTTP server on libmicrohttpd's own thread that takes camera events by POST.
 * HandleRequest is called first with the headers, where BeginRequest checks address, camera,
 * credentials, size and content type and stores a TUpload as the connection's state. It is then
 * called once per body piece, fed to TakeBody, and once more to FinishRequest, which parses and
 * delivers. RequestCompleted frees the state however the request ended, and answers are tallied by
 * status in mutex-guarded counts read from the desk's thread.
 */
#include "devices/CameraListener.h"

#include "devices/CameraFormats.h"

#include <QMutexLocker>

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <memory>

namespace {

// One request on its way in: the camera it is addressed to, what has come.
struct TUpload {
    // Points into the listener's FSettings.Cameras; Start stops the daemon before it replaces that
    // list.
    const TCameraSettings *Camera = nullptr; // null for /events until the body names it
    // The camera's MaxBodyBytes, or MaxEventsBodyBytes for /events; Received includes the piece
    // that went over.
    qint64 Limit = 0;
    qint64 Received = 0;
    MHD_PostProcessor *Post = nullptr;
    TCameraRequest Request;

    ~TUpload()
    {
        // FinishRequest destroys the processor itself and clears the pointer, so this runs only
        // for a request cut off before its end.
        if (Post)
            MHD_destroy_post_processor(Post);
    }
};

// The post processor's buffer size; ConnectionMemoryBytes caps each connection's memory inside
// libmicrohttpd.
constexpr size_t PostBufferBytes = 16 * 1024;
constexpr size_t ConnectionMemoryBytes = 128 * 1024;

MHD_Result Respond(MHD_Connection *AConnection, unsigned AStatus, const QString &AText)
{
    // MUST_COPY lets the local array go at return; the response is released right after queueing,
    // as libmicrohttpd keeps its own reference until it is sent.
    const QByteArray body = AText.toUtf8() + '\n';
    MHD_Response *response =
        MHD_create_response_from_buffer(size_t(body.size()), const_cast<char *>(body.constData()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
    const MHD_Result result = MHD_queue_response(AConnection, AStatus, response);
    MHD_destroy_response(response);
    return result;
}

MHD_Result Refuse(TCameraListener &AListener, MHD_Connection *AConnection, unsigned AStatus, const QString &AText)
{
    AListener.Count(int(AStatus));
    return Respond(AConnection, AStatus, AText);
}

QString Header(MHD_Connection *AConnection, MHD_ValueKind AKind, const char *AName)
{
    return QString::fromUtf8(MHD_lookup_connection_value(AConnection, AKind, AName));
}

QString ClientAddress(MHD_Connection *AConnection)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(AConnection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return QString();
    char text[INET6_ADDRSTRLEN] = {};
    const sockaddr *address = info->client_addr;
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(address)->sin_addr, text, sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

// Compares in time independent of where the texts differ.
bool SameSecret(const QString &AGiven, const QString &AExpected)
{
    const QByteArray given = AGiven.toUtf8();
    const QByteArray expected = AExpected.toUtf8();
    // A length mismatch alone marks a difference, and the loop always runs over the expected
    // length; "abc" against "abd" leaves 'c'^'d' set and fails.
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= uchar(expected[i]) ^ uchar(i < given.size() ? given[i] : 0);
    return difference == 0;
}

// 0 when the camera's address and secret are right, else the refusal's status.
unsigned Authorise(MHD_Connection *AConnection, const TCameraSettings &ACamera)
{
    // The client's address is compared as inet_ntop writes it, so AllowedAddress must be in that
    // exact text form.
    if (!ACamera.AllowedAddress.isEmpty() && ClientAddress(AConnection) != ACamera.AllowedAddress)
        return MHD_HTTP_FORBIDDEN;
    if (ACamera.Secret.isEmpty())
        return 0;
    // The header is preferred; the token query argument is the fallback.
    QString given = Header(AConnection, MHD_HEADER_KIND, "X-Gate-Token");
    if (given.isEmpty())
        given = Header(AConnection, MHD_GET_ARGUMENT_KIND, "token");
    // Returning 0 for success lets callers test the result as a refusal inside an if.
    return SameSecret(given, ACamera.Secret) ? 0 : MHD_HTTP_UNAUTHORIZED;
}

QString AuthorisationText(unsigned AStatus)
{
    return AStatus == MHD_HTTP_FORBIDDEN ? QStringLiteral("Камере с этого адреса доступ закрыт.")
                                         : QStringLiteral("Неверный ключ камеры.");
}

MHD_Result CollectPart(void *AUpload, MHD_ValueKind, const char *AKey, const char *, const char *AContentType,
                       const char *, const char *AData, uint64_t, size_t ASize)
{
    auto *upload = static_cast<TUpload *>(AUpload);
    const QString key = QString::fromUtf8(AKey ? AKey : "");
    // The post processor may call this several times for one field as data arrives, so pieces are
    // appended; a nameless field is kept under an empty key.
    upload->Request.Parts[key].append(AData, qsizetype(ASize));
    // The first piece's type is kept, reduced to the bare lower-case form the parsers compare
    // against.
    if (AContentType && !upload->Request.PartTypes.contains(key))
        upload->Request.PartTypes[key] = QString::fromUtf8(AContentType).section(';', 0, 0).trimmed().toLower();
    return MHD_YES;
}

bool KnownContentType(const QString &AType)
{
    // text/plain is let through and later parsed as JSON.
    static const QStringList known{"multipart/form-data", "application/json", "application/xml", "text/xml",
                                   "text/plain"};
    return known.contains(AType);
}

// The first call of a request: its headers are in, its body is not.
MHD_Result BeginRequest(TCameraListener &AListener, MHD_Connection *AConnection, const QString &AUrl,
                        void **AState)
{
    auto upload = std::make_unique<TUpload>();
    if (AUrl.startsWith(QLatin1String("/camera/"))) {
        // "/camera/" is eight characters, so /camera/gate1 looks up the camera "gate1".
        upload->Camera = AListener.Camera(AUrl.mid(8));
        if (!upload->Camera)
            return Refuse(AListener, AConnection, MHD_HTTP_NOT_FOUND, QStringLiteral("Камера не настроена."));
        if (const unsigned refusal = Authorise(AConnection, *upload->Camera))
            return Refuse(AListener, AConnection, refusal, AuthorisationText(refusal));
        upload->Limit = upload->Camera->MaxBodyBytes;
    } else if (AUrl == QLatin1String("/events")) {
        // The camera of /events is known only from the body, so only this general bound applies
        // until FinishRequest.
        upload->Limit = AListener.Settings().MaxEventsBodyBytes;
    } else {
        return Refuse(AListener, AConnection, MHD_HTTP_NOT_FOUND, QStringLiteral("Неизвестный адрес."));
    }
    bool sized = false;
    // A declared length over the limit is refused before any body comes; without the header,
    // TakeBody enforces the limit piece by piece.
    const qint64 length = Header(AConnection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH).toLongLong(&sized);
    if (sized && length > upload->Limit)
        return Refuse(AListener, AConnection, MHD_HTTP_CONTENT_TOO_LARGE, QStringLiteral("Запрос камеры слишком велик."));
    upload->Request.ContentType =
        Header(AConnection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE).section(';', 0, 0).trimmed().toLower();
    // On any refusal here the unique_ptr frees the upload and the connection's state stays null.
    if (!KnownContentType(upload->Request.ContentType))
        return Refuse(AListener, AConnection, MHD_HTTP_UNSUPPORTED_MEDIA_TYPE,
                      QStringLiteral("Неизвестный формат события камеры."));
    if (upload->Request.ContentType == QLatin1String("multipart/form-data")) {
        upload->Post = MHD_create_post_processor(AConnection, PostBufferBytes, &CollectPart, upload.get());
        if (!upload->Post)
            return Refuse(AListener, AConnection, MHD_HTTP_BAD_REQUEST, QStringLiteral("Запрос камеры испорчен."));
    }
    *AState = upload.release();
    return MHD_YES;
}

// A piece of the body; false when the body outgrows the camera's limit or
// the form breaks.
bool TakeBody(TUpload &AUpload, const char *AData, size_t ASize)
{
    // Counting before the check lets HandleRequest tell an oversized body (Received above Limit)
    // from a broken form.
    AUpload.Received += qint64(ASize);
    if (AUpload.Received > AUpload.Limit)
        return false;
    if (AUpload.Post)
        return MHD_post_process(AUpload.Post, AData, ASize) == MHD_YES;
    AUpload.Request.Body.append(AData, qsizetype(ASize));
    return true;
}

// The whole body is in: the event is parsed and handed to the desk.
MHD_Result FinishRequest(TCameraListener &AListener, MHD_Connection *AConnection, TUpload &AUpload)
{
    if (AUpload.Post) {
        // Destroying the processor reports whether the form ended properly; clearing Post keeps
        // ~TUpload from destroying it twice.
        const bool whole = MHD_destroy_post_processor(AUpload.Post) == MHD_YES;
        AUpload.Post = nullptr;
        if (!whole)
            return Refuse(AListener, AConnection, MHD_HTTP_BAD_REQUEST, QStringLiteral("Запрос камеры оборван или испорчен."));
    }
    if (!AUpload.Camera) {
        // The camera named in the JSON body is then checked as in BeginRequest, and its own size
        // limit is applied to the body already received.
        AUpload.Camera = AListener.Camera(JsonCameraId(AUpload.Request.Body));
        if (!AUpload.Camera)
            return Refuse(AListener, AConnection, MHD_HTTP_NOT_FOUND, QStringLiteral("Камера не настроена."));
        if (const unsigned refusal = Authorise(AConnection, *AUpload.Camera))
            return Refuse(AListener, AConnection, refusal, AuthorisationText(refusal));
        if (AUpload.Received > AUpload.Camera->MaxBodyBytes)
            return Refuse(AListener, AConnection, MHD_HTTP_CONTENT_TOO_LARGE, QStringLiteral("Запрос камеры слишком велик."));
    }
    TCameraEvent event;
    const QString error = ParseCameraRequest(AUpload.Request, event);
    // Counted under 202, which Ignored reads, rather than as a refusal.
    if (error == OtherCameraEvent) {
        AListener.Count(MHD_HTTP_ACCEPTED);
        return Respond(AConnection, MHD_HTTP_ACCEPTED, error);
    }
    if (!error.isEmpty())
        return Refuse(AListener, AConnection, MHD_HTTP_BAD_REQUEST, error);
    // Camera and role come from the configuration, not from the request body.
    event.CameraId = AUpload.Camera->Id;
    event.Role = AUpload.Camera->Role;
    // Deliver counts the 200 itself, so the OK answer goes through Respond uncounted.
    AListener.Deliver(event);
    return Respond(AConnection, MHD_HTTP_OK, QStringLiteral("OK"));
}

MHD_Result HandleRequest(void *AListener, MHD_Connection *AConnection, const char *AUrl, const char *AMethod,
                         const char *, const char *AUploadData, size_t *AUploadSize, void **AState)
{
    TCameraListener &listener = *static_cast<TCameraListener *>(AListener);
    auto *upload = static_cast<TUpload *>(*AState);
    if (!upload) {
        const QString url = QString::fromUtf8(AUrl);
        if (qstrcmp(AMethod, MHD_HTTP_METHOD_GET) == 0 && url == QLatin1String("/status"))
            return Respond(AConnection, MHD_HTTP_OK, QStringLiteral("Tollvane: приём событий камер работает."));
        if (qstrcmp(AMethod, MHD_HTTP_METHOD_POST) != 0)
            return Refuse(listener, AConnection, MHD_HTTP_METHOD_NOT_ALLOWED, QStringLiteral("Ожидался запрос POST."));
        return BeginRequest(listener, AConnection, url, AState);
    }
    if (*AUploadSize > 0) {
        const bool taken = TakeBody(*upload, AUploadData, *AUploadSize);
        *AUploadSize = 0;
        if (taken)
            return MHD_YES;
        // Closing is the only answer left mid-body; it is counted here.
        listener.Count(upload->Received > upload->Limit ? 0 : int(MHD_HTTP_BAD_REQUEST));
        return MHD_NO;
    }
    // A call with state but no data is the request's last: the body is complete.
    return FinishRequest(listener, AConnection, *upload);
}

void RequestCompleted(void *, MHD_Connection *, void **AState, MHD_RequestTerminationCode)
{
    // Runs however a request ends; after a refusal in BeginRequest the state is null and deleting
    // it does nothing.
    delete static_cast<TUpload *>(*AState);
    *AState = nullptr;
}

} // namespace

TCameraListener::TCameraListener(QObject *AParent) : QObject(AParent)
{
    // Lets EventReceived carry the event across threads over a queued connection.
    qRegisterMetaType<TCameraEvent>();
}

TCameraListener::~TCameraListener()
{
    Stop();
}

QString TCameraListener::Start(const TCameraListenerSettings &ASettings)
{
    // Ends the old daemon and its callbacks before the settings they point into are replaced.
    Stop();
    FSettings = ASettings;
    {
        // The counts are read from other threads, so even this reset takes the mutex.
        QMutexLocker lock(&FMutex);
        FCounts.clear();
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(ASettings.Port);
    // Only an IPv4 text is accepted; inet_pton returns 1 on success, and a bad address is reported
    // before anything is bound.
    if (inet_pton(AF_INET, ASettings.Address.toLatin1().constData(), &address.sin_addr) != 1)
        return QStringLiteral("Неверный адрес приёма событий камер: %1.").arg(ASettings.Address);
    // With port 0 a free port is chosen, which Port() reads back; the options bind the address,
    // cap memory, connections and idle time, and register RequestCompleted.
    FDaemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, ASettings.Port, nullptr, nullptr, &HandleRequest, this,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr *>(&address), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        ConnectionMemoryBytes, MHD_OPTION_CONNECTION_LIMIT, ASettings.MaxConnections, MHD_OPTION_CONNECTION_TIMEOUT,
        ASettings.TimeoutSeconds, MHD_OPTION_NOTIFY_COMPLETED, &RequestCompleted, nullptr, MHD_OPTION_END);
    if (!FDaemon)
        return QStringLiteral("Не удалось начать приём событий камер на %1:%2 (порт занят?).")
            .arg(ASettings.Address)
            .arg(ASettings.Port);
    return QString();
}

void TCameraListener::Stop()
{
    if (FDaemon)
        MHD_stop_daemon(FDaemon);
    // Resetting the pointer makes a second Stop, or one before Start, do nothing.
    FDaemon = nullptr;
}

quint16 TCameraListener::Port() const
{
    // The port actually bound, which differs from the setting when that was 0; 0 while not
    // listening.
    const MHD_DaemonInfo *info = FDaemon ? MHD_get_daemon_info(FDaemon, MHD_DAEMON_INFO_BIND_PORT) : nullptr;
    return info ? info->port : 0;
}

int TCameraListener::Accepted() const
{
    QMutexLocker lock(&FMutex);
    return FCounts.value(MHD_HTTP_OK);
}

int TCameraListener::Refused() const
{
    QMutexLocker lock(&FMutex);
    int refused = 0;
    for (auto count = FCounts.cbegin(); count != FCounts.cend(); ++count)
        refused += count.key() == MHD_HTTP_OK || count.key() == MHD_HTTP_ACCEPTED ? 0 : count.value();
    return refused;
}

int TCameraListener::Ignored() const
{
    QMutexLocker lock(&FMutex);
    return FCounts.value(MHD_HTTP_ACCEPTED);
}

int TCameraListener::Refused(int AStatus) const
{
    QMutexLocker lock(&FMutex);
    return FCounts.value(AStatus);
}

const TCameraSettings *TCameraListener::Camera(const QString &AId) const
{
    // A linear search; with duplicate Ids the first configured camera wins.
    for (const TCameraSettings &camera : FSettings.Cameras) {
        if (camera.Id == AId)
            return &camera;
    }
    return nullptr;
}

void TCameraListener::Count(int AStatus)
{
    QMutexLocker lock(&FMutex);
    ++FCounts[AStatus];
}

void TCameraListener::Deliver(const TCameraEvent &AEvent)
{
    Count(MHD_HTTP_OK);
    emit EventReceived(AEvent);
}
