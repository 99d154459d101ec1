#include "devices/Plates.h"

#include <QRegularExpression>

#include "data/UnitData.h"

namespace {

struct TPlateSeries {
    TPlateFormat Format;
    QRegularExpression Pattern; // the region code is the last capture
};

// The letters allowed on Russian plates, and the region codes: two digits, or
// three of the series the regions were given (1xx, 2xx, 7xx, 9xx). Three-digit
// regions beginning otherwise keep "АВ123477" a trailer rather than a taxi.
#define PLATE_L "[АВЕКМНОРСТУХ]"
#define PLATE_REGION "([0-9]{2}|[1279][0-9]{2})"

// Tried in this order: where two series read the same characters (a taxi of a
// three-digit region and a trailer of a two-digit one) the commoner one wins.
const QList<TPlateSeries> &Series()
{
    static const QList<TPlateSeries> series = {
        {TPlateFormat::Private, QRegularExpression(QStringLiteral("^" PLATE_L "[0-9]{3}" PLATE_L "{2}" PLATE_REGION "$"))},
        {TPlateFormat::Taxi, QRegularExpression(QStringLiteral("^" PLATE_L "{2}[0-9]{3}" PLATE_REGION "$"))},
        {TPlateFormat::Trailer, QRegularExpression(QStringLiteral("^" PLATE_L "{2}[0-9]{4}" PLATE_REGION "$"))},
        {TPlateFormat::Transit, QRegularExpression(QStringLiteral("^" PLATE_L "{2}[0-9]{3}" PLATE_L PLATE_REGION "$"))},
        {TPlateFormat::Motorcycle, QRegularExpression(QStringLiteral("^[0-9]{4}" PLATE_L "{2}" PLATE_REGION "$"))},
        {TPlateFormat::Police, QRegularExpression(QStringLiteral("^" PLATE_L "[0-9]{4}" PLATE_REGION "$"))},
    };
    return series;
}

#undef PLATE_L
#undef PLATE_REGION

bool OneSubstitutionApart(const QString &A, const QString &B)
{
    if (A.size() != B.size())
        return false;
    int differences = 0;
    for (qsizetype i = 0; i < A.size() && differences < 2; ++i)
        differences += A[i] != B[i];
    return differences == 1;
}

// The longer key is the shorter one with one character put in.
bool OneInsertionApart(const QString &AShorter, const QString &ALonger)
{
    if (ALonger.size() != AShorter.size() + 1)
        return false;
    qsizetype i = 0;
    while (i < AShorter.size() && AShorter[i] == ALonger[i])
        ++i;
    return QStringView(AShorter).mid(i) == QStringView(ALonger).mid(i + 1);
}

} // namespace

TPlateReading ReadPlate(const QString &AText)
{
    TPlateReading reading;
    reading.Key = PlateKey(AText);
    for (const TPlateSeries &series : Series()) {
        const QRegularExpressionMatch match = series.Pattern.match(reading.Key);
        if (match.hasMatch()) {
            reading.Format = series.Format;
            reading.Region = match.captured(match.lastCapturedIndex());
            break;
        }
    }
    return reading;
}

QString PlateFormatName(TPlateFormat AFormat)
{
    switch (AFormat) {
    case TPlateFormat::Private: return QStringLiteral("частный");
    case TPlateFormat::Taxi: return QStringLiteral("такси, общественный транспорт");
    case TPlateFormat::Trailer: return QStringLiteral("прицеп");
    case TPlateFormat::Transit: return QStringLiteral("транзитный");
    case TPlateFormat::Motorcycle: return QStringLiteral("мототранспорт, тракторы, военный");
    case TPlateFormat::Police: return QStringLiteral("полиция");
    case TPlateFormat::Unknown: break;
    }
    return QStringLiteral("формат не распознан");
}

bool OneEditApart(const QString &A, const QString &B, bool ASubstitutionsOnly)
{
    if (OneSubstitutionApart(A, B))
        return true;
    if (ASubstitutionsOnly)
        return false;
    return A.size() < B.size() ? OneInsertionApart(A, B) : OneInsertionApart(B, A);
}

TPlateMatch MatchPlate(const QString &AKey, const QStringList &AOpenKeys, const TPlateMatchRules &ARules)
{
    TPlateMatch result;
    for (int i = 0; i < AOpenKeys.size(); ++i) {
        if (AOpenKeys[i] == AKey)
            result.Candidates << i;
    }
    if (result.Candidates.size() == 1) {
        result.Kind = TPlateMatchKind::Exact;
        return result;
    }
    if (result.Candidates.isEmpty() && AKey.size() >= ARules.MinLength) {
        for (int i = 0; i < AOpenKeys.size(); ++i) {
            if (AOpenKeys[i].size() >= ARules.MinLength && OneEditApart(AKey, AOpenKeys[i], ARules.SubstitutionsOnly))
                result.Candidates << i;
        }
        if (result.Candidates.size() == 1)
            result.Kind = TPlateMatchKind::Misread;
    }
    if (result.Candidates.size() > 1)
        result.Kind = TPlateMatchKind::Ambiguous;
    return result;
}
