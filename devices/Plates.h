#pragma once
// Plates as cameras read them: the vehicles' key, the Russian series the key
// belongs to, and the open stay a read belongs to when the camera misread a
// character.
#include <QList>
#include <QString>
#include <QStringList>

// The series of Russian registration plates a key is told apart by. A plate
// of none of them (a foreign one, a misread) is still a plate: Unknown.
enum class TPlateFormat { Private, Taxi, Trailer, Transit, Motorcycle, Police, Unknown };

struct TPlateReading {
    QString Key;              // as PlateKey() gives it
    TPlateFormat Format = TPlateFormat::Unknown;
    QString Region;           // the region code, empty for Unknown
};

// Normalises the read text and tells its series.
TPlateReading ReadPlate(const QString &AText);
// The series' name for the desk: "частный", "такси", …, "формат не распознан".
QString PlateFormatName(TPlateFormat AFormat);

enum class TPlateMatchKind {
    None,      // no open stay is the plate or one character away from it
    Exact,     // one open stay has the very key
    Misread,   // no exact one, exactly one a character away: a suggestion
    Ambiguous  // several at the same least distance: all are offered
};

struct TPlateMatch {
    TPlateMatchKind Kind = TPlateMatchKind::None;
    QList<int> Candidates; // indices into the keys searched, in their order
};

// How far a misread may go: a character read wrong, and unless
// ASubstitutionsOnly also one dropped or one extra.
struct TPlateMatchRules {
    bool SubstitutionsOnly = false;
    int MinLength = 6;   // shorter keys match exactly or not at all
};

// Finds the read key among the open stays' keys. Only an Exact match may be
// acted on without the operator.
TPlateMatch MatchPlate(const QString &AKey, const QStringList &AOpenKeys, const TPlateMatchRules &ARules = {});
// True when the keys differ by exactly one edit the rules allow.
bool OneEditApart(const QString &A, const QString &B, bool ASubstitutionsOnly);
