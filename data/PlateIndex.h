#pragma once
// An in-memory index over the vehicles' number keys that answers "contains"
// while the operator types, without a scan of the vehicles table. It compares
// as AUTO.NUMBER_KEY LIKE '%key%' does (PlateKeyContains): case, Latin
// look-alike letters, blanks and dashes aside.
#include <QHash>
#include <QList>
#include <QString>

#include <utility>
#include <vector>

class TPlateIndex {
public:
    // A vehicle's id and its number's key as the database keeps it
    // (AUTO.NUMBER_KEY, which is PlateKey of the number).
    using TKeyedId = std::pair<int, QString>;

    // The index of a whole car park at once, faster than vehicle by vehicle.
    static TPlateIndex Of(const std::vector<TKeyedId> &AKeys);
    // Adds the vehicle or gives it a new number.
    void Put(int AAutoId, const QString &AGosnomer);
    // The same with the number's key already made.
    void PutKey(int AAutoId, const QString &ANumberKey);
    void Remove(int AAutoId);
    // Ids of the vehicles whose key contains the typed text's key, ascending;
    // every vehicle when the text has no key (only blanks and dashes).
    QList<int> Find(const QString &ATyped) const;
    qsizetype Size() const { return FSlotOfId.size(); }
    int MaxId() const { return FMaxId; }

private:
    using TPosting = std::pair<quint64, int>; // a trigram and a slot whose key holds it

    // Gives the vehicle a new slot; its postings are left to the caller.
    int AddSlot(int AAutoId, const QString &ANumberKey);
    static void AddPostings(std::vector<TPosting> &APostings, const QString &AKey, int ASlot);

    // A vehicle's slot is never reused: a new number takes a new slot and the
    // old one is emptied, so stale postings fail the final comparison.
    std::vector<int> FIds;
    std::vector<QString> FKeys;
    QHash<int, int> FSlotOfId;
    // The three letters that occur in each slot's key, sorted: the slots of
    // one trigram lie together, ascending. One array instead of a table of
    // lists builds and searches a whole car park several times faster.
    std::vector<TPosting> FPostings;
    int FMaxId = 0;
};
