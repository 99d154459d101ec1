#pragma once
// An in-memory index over the vehicles' number keys that answers "contains"
// while the operator types, without a scan of the vehicles table. It compares
// as AUTO.NUMBER_KEY LIKE '%key%' does (PlateKeyContains): case, Latin
// look-alike letters, blanks and dashes aside.
#include <QHash>
#include <QList>
#include <QString>

#include <unordered_map>
#include <vector>

class TPlateIndex {
public:
    // Adds the vehicle or gives it a new number.
    void Put(int AAutoId, const QString &AGosnomer);
    void Remove(int AAutoId);
    // Ids of the vehicles whose key contains the typed text's key, ascending;
    // every vehicle when the text has no key (only blanks and dashes).
    QList<int> Find(const QString &ATyped) const;
    qsizetype Size() const { return FSlotOfId.size(); }
    int MaxId() const { return FMaxId; }

private:
    // A vehicle's slot is never reused: a new number takes a new slot and the
    // old one is emptied, so stale postings fail the final comparison.
    std::vector<int> FIds;
    std::vector<QString> FKeys;
    QHash<int, int> FSlotOfId;
    // Slots by the three letters that occur in their key.
    std::unordered_map<quint64, std::vector<int>> FTrigrams;
    int FMaxId = 0;
};
