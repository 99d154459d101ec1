#include "data/PlateIndex.h"

#include <algorithm>

#include "data/UnitData.h"

namespace {

quint64 Trigram(const QString &AKey, qsizetype AAt)
{
    return (quint64(AKey[AAt].unicode()) << 32) | (quint64(AKey[AAt + 1].unicode()) << 16)
           | quint64(AKey[AAt + 2].unicode());
}

} // namespace

void TPlateIndex::Put(int AAutoId, const QString &AGosnomer)
{
    Remove(AAutoId);
    const int slot = int(FIds.size());
    const QString key = PlateKey(AGosnomer);
    FIds.push_back(AAutoId);
    FKeys.push_back(key);
    FSlotOfId.insert(AAutoId, slot);
    FMaxId = std::max(FMaxId, AAutoId);
    for (qsizetype i = 0; i + 3 <= key.size(); ++i) {
        std::vector<int> &posting = FTrigrams[Trigram(key, i)];
        if (posting.empty() || posting.back() != slot)  // "777777" holds "777" once
            posting.push_back(slot);
    }
}

void TPlateIndex::Remove(int AAutoId)
{
    const auto it = FSlotOfId.constFind(AAutoId);
    if (it == FSlotOfId.constEnd())
        return;
    FIds[size_t(*it)] = 0;
    FKeys[size_t(*it)].clear();
    FSlotOfId.erase(it);
}

QList<int> TPlateIndex::Find(const QString &ATyped) const
{
    const QString key = PlateKey(ATyped);
    QList<int> found;
    auto keep = [&](int slot) {
        if (FIds[size_t(slot)] != 0 && FKeys[size_t(slot)].contains(key))
            found.append(FIds[size_t(slot)]);
    };
    if (key.size() < 3) {
        // One or two letters match a good part of the car park anyway.
        found.reserve(qsizetype(FSlotOfId.size()));
        for (size_t slot = 0; slot < FIds.size(); ++slot)
            keep(int(slot));
    } else {
        // The rarest of the key's trigrams gives the candidates.
        const std::vector<int> *rarest = nullptr;
        for (qsizetype i = 0; i + 3 <= key.size(); ++i) {
            const auto it = FTrigrams.find(Trigram(key, i));
            if (it == FTrigrams.end())
                return found;
            if (!rarest || it->second.size() < rarest->size())
                rarest = &it->second;
        }
        for (const int slot : *rarest)
            keep(slot);
    }
    // Slots are mostly in id order already; a renamed vehicle's new slot is not.
    if (!std::is_sorted(found.begin(), found.end()))
        std::sort(found.begin(), found.end());
    return found;
}
