/*
 * Keeps one slot per vehicle, with its id and number key, and a sorted array of (trigram, slot)
 * pairs. Find takes the rarest trigram of the typed key and checks each of its slots by a plain
 * substring test. Of builds the array with one sort; Put and PutKey insert one vehicle's pairs in
 * place. Removal only empties a slot, and Find filters out its leftover postings.
 */
#include "data/PlateIndex.h"

#include <algorithm>

#include "data/UnitData.h"

namespace {

quint64 Trigram(const QString &AKey, qsizetype AAt)
{
    // Packs three UTF-16 units 16 bits apart, so trigrams sort as their letters do and trigram + 1
    // bounds one trigram's run in Find.
    return (quint64(AKey[AAt].unicode()) << 32) | (quint64(AKey[AAt + 1].unicode()) << 16)
           | quint64(AKey[AAt + 2].unicode());
}

} // namespace

TPlateIndex TPlateIndex::Of(const std::vector<TKeyedId> &AKeys)
{
    TPlateIndex index;
    index.FIds.reserve(AKeys.size());
    index.FKeys.reserve(AKeys.size());
    index.FSlotOfId.reserve(qsizetype(AKeys.size()));
    // A number of nine characters holds seven trigrams.
    index.FPostings.reserve(AKeys.size() * 7);
    for (const TKeyedId &keyed : AKeys)
        AddPostings(index.FPostings, keyed.second, index.AddSlot(keyed.first, keyed.second));
    std::sort(index.FPostings.begin(), index.FPostings.end());
    return index;
}

void TPlateIndex::Put(int AAutoId, const QString &AGosnomer)
{
    PutKey(AAutoId, PlateKey(AGosnomer));
}

void TPlateIndex::PutKey(int AAutoId, const QString &ANumberKey)
{
    std::vector<TPosting> added;
    AddPostings(added, ANumberKey, AddSlot(AAutoId, ANumberKey));
    for (const TPosting &posting : added)
        FPostings.insert(std::upper_bound(FPostings.begin(), FPostings.end(), posting), posting);
}

int TPlateIndex::AddSlot(int AAutoId, const QString &ANumberKey)
{
    // Ids only grow: a larger one is new.
    if (AAutoId <= FMaxId)
        Remove(AAutoId);
    const int slot = int(FIds.size());
    FIds.push_back(AAutoId);
    FKeys.push_back(ANumberKey);
    FSlotOfId.insert(AAutoId, slot);
    FMaxId = std::max(FMaxId, AAutoId);
    return slot;
}

void TPlateIndex::AddPostings(std::vector<TPosting> &APostings, const QString &AKey, int ASlot)
{
    const size_t first = APostings.size();
    // A key shorter than three characters gives no postings; Find reaches such a slot only through
    // its full scan for short keys.
    for (qsizetype i = 0; i + 3 <= AKey.size(); ++i) {
        const TPosting posting{Trigram(AKey, i), ASlot};
        // "777777" holds "777" once.
        if (std::find(APostings.begin() + qsizetype(first), APostings.end(), posting) == APostings.end())
            APostings.push_back(posting);
    }
}

void TPlateIndex::Remove(int AAutoId)
{
    const auto it = FSlotOfId.constFind(AAutoId);
    if (it == FSlotOfId.constEnd())
        return;
    // The slot keeps its place, so other postings' slot numbers stay valid; id 0 marks it empty
    // for Find.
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
        using TRun = std::pair<std::vector<TPosting>::const_iterator, std::vector<TPosting>::const_iterator>;
        TRun rarest;
        for (qsizetype i = 0; i + 3 <= key.size(); ++i) {
            const quint64 trigram = Trigram(key, i);
            const TRun run{std::lower_bound(FPostings.begin(), FPostings.end(), TPosting{trigram, 0}),
                           std::lower_bound(FPostings.begin(), FPostings.end(), TPosting{trigram + 1, 0})};
            // If no key holds one of the trigrams, no key can contain the typed key.
            if (run.first == run.second)
                return found;
            // For "A123B", whose trigrams A12, 123 and 23B are held by 500, 40 and 900 slots, only
            // the 40 slots of 123 are checked.
            if (i == 0 || run.second - run.first < rarest.second - rarest.first)
                rarest = run;
        }
        for (auto posting = rarest.first; posting != rarest.second; ++posting)
            keep(posting->second);
    }
    // Slots are mostly in id order already; a renamed vehicle's new slot is not.
    if (!std::is_sorted(found.begin(), found.end()))
        std::sort(found.begin(), found.end());
    return found;
}
