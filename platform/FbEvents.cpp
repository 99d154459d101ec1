#include "platform/FbEvents.h"

#include <firebird/Interface.h>

#include <QMetaObject>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/FbDatabase.h"

using namespace Firebird;

namespace {

IMaster *Master()
{
    static IMaster *master = fb_get_master_interface();
    return master;
}

// Event parameter block: the version, then per name its length, the name and
// the count last seen (4 bytes, least significant first).
constexpr unsigned char EventBlockVersion = 1;

QByteArray EventBlock(const QList<QByteArray> &names)
{
    QByteArray block(1, char(EventBlockVersion));
    for (const QByteArray &name : names) {
        block.append(char(qMin<qsizetype>(name.size(), 255)));
        block.append(name.left(255));
        block.append(4, '\0');
    }
    return block;
}

// The counts of a block in order of the names.
QList<quint32> EventCounts(const QByteArray &block)
{
    QList<quint32> counts;
    qsizetype at = 1;
    while (at < block.size()) {
        at += 1 + qsizetype(quint8(block[at]));
        if (at + 4 > block.size())
            break;
        counts << (quint32(quint8(block[at])) | quint32(quint8(block[at + 1])) << 8
                   | quint32(quint8(block[at + 2])) << 16 | quint32(quint8(block[at + 3])) << 24);
        at += 4;
    }
    return counts;
}

class TStatus {
public:
    TStatus() : FRaw(Master()->getStatus()), FWrapper(FRaw) {}
    ~TStatus() { FRaw->dispose(); }
    CheckStatusWrapper *operator&() { return &FWrapper; }
    bool Failed() { return FWrapper.getState() & IStatus::STATE_ERRORS; }

private:
    IStatus *FRaw;
    CheckStatusWrapper FWrapper;
};

} // namespace

// What the client's thread may touch: the listener, while it lives.
struct TDbEventListener::TShared {
    std::mutex Lock;
    TDbEventListener *Owner = nullptr;
};

class TDbEventListener::TCallback : public IEventCallbackImpl<TCallback, CheckStatusWrapper> {
public:
    explicit TCallback(std::shared_ptr<TShared> shared) : FShared(std::move(shared)) {}

    void addRef() override { ++FRefs; }
    int release() override
    {
        const int left = --FRefs;
        if (left == 0)
            delete this;
        return left;
    }

    // Runs on the client's thread: copy, and hand over to the listener's thread.
    void eventCallbackFunction(unsigned length, const ISC_UCHAR *events) override
    {
        if (length == 0 || !events)
            return;
        const QByteArray result(reinterpret_cast<const char *>(events), int(length));
        const std::lock_guard<std::mutex> guard(FShared->Lock);
        TDbEventListener *owner = FShared->Owner;
        if (owner)
            QMetaObject::invokeMethod(owner, [owner, result] { owner->Delivered(result); }, Qt::QueuedConnection);
    }

private:
    std::shared_ptr<TShared> FShared;
    std::atomic<int> FRefs{1};
};

TDbEventListener::TDbEventListener(const QString &ADatabase, const QString &AUser, const QString &APassword,
                                   const QList<QByteArray> &ANames, QObject *parent)
    : QObject(parent), FConnection(new TDbConnection), FBlock(EventBlock(ANames)), FShared(new TShared)
{
    FConnection->Open(ADatabase, AUser, APassword);
    FShared->Owner = this;
    FCallback = new TCallback(FShared);
    Queue();
    if (!FEvents) {
        FShared->Owner = nullptr;
        FCallback->release();
        FCallback = nullptr;
        throw TDbError("TDbError", QStringLiteral("База данных не передает события"));
    }
}

TDbEventListener::~TDbEventListener()
{
    {
        const std::lock_guard<std::mutex> guard(FShared->Lock);
        FShared->Owner = nullptr;
    }
    if (FEvents) {
        auto *events = static_cast<IEvents *>(FEvents);
        TStatus status;
        events->cancel(&status);
        if (status.Failed())
            events->release();
    }
    FConnection->Close();
    if (FCallback)
        FCallback->release();
}

// Asks for the next delivery against the counts last seen. A lost
// connection ends the listening; the windows' periodic refresh remains.
void TDbEventListener::Queue()
{
    if (FEvents) {
        static_cast<IEvents *>(FEvents)->release();
        FEvents = nullptr;
    }
    TStatus status;
    IEvents *events = FConnection->Handle()->queEvents(
        &status, FCallback, unsigned(FBlock.size()), reinterpret_cast<const unsigned char *>(FBlock.constData()));
    FEvents = status.Failed() ? nullptr : events;
}

// The first delivery after attaching only reports the counts so far.
void TDbEventListener::Delivered(const QByteArray &AResult)
{
    const QList<quint32> before = EventCounts(FBlock);
    const QList<quint32> after = EventCounts(AResult);
    bool grew = false;
    for (qsizetype i = 0; i < qMin(before.size(), after.size()); ++i)
        grew = grew || after[i] != before[i];
    if (AResult.size() == FBlock.size())
        FBlock = AResult;
    Queue();
    if (grew && FPrimed)
        emit Posted();
    FPrimed = true;
}
