#pragma once
// The vehicles' numbers, models and colours, kept in memory for the whole
// desk, so that a period's payments or stays are joined to them without a
// lookup per row in the engine. Kept current without events: a vehicle row
// carries the transaction that last wrote its texts (AUTO.TEXTS_TX), and a
// read asks again only for rows written by transactions that had not ended
// when the previous read's snapshot began.
#include <QHash>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/FbDatabase.h"

class TVehicleTexts {
public:
    struct TVehicle {
        QString Gosnomer;
        QString Model;
        QString Color;
    };

    // Begins a read-only snapshot on the connection with the texts brought up
    // to it: every vehicle that snapshot sees is then known here. The first
    // call reads every vehicle. Snapshots begin in the order their texts
    // are brought up, so an older snapshot never writes over a newer one's.
    std::unique_ptr<TDbTransaction> Snapshot(TDbConnection &connection);

    // The vehicle's texts as the newest snapshot read them; none for a
    // vehicle no snapshot has seen. Any thread.
    std::optional<TVehicle> Of(int AAutoId) const;

private:
    void Put(int AAutoId, const QString &AGosnomer, const QString &AModel, const QString &AColor);
    // Models and colours repeat: each distinct text is kept once.
    QString Shared(const QString &AText);

    mutable std::mutex FLock;
    std::vector<TVehicle> FById;
    std::vector<bool> FKnown;
    QHash<QString, QString> FShared;
    // Rows written by this transaction or later may not have been seen yet;
    // -1 before the first read.
    qint64 FUnsureFrom = -1;
};
