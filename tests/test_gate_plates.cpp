// Plates as the gate's cameras read them: the key, the Russian series, and
// the open stay an exit read belongs to, a misread character included.
#include <QRandomGenerator>
#include <QtTest>

#include "devices/Plates.h"

// Registers both enums as metatypes so addColumn and QFETCH can carry them in data rows.
Q_DECLARE_METATYPE(TPlateFormat)
Q_DECLARE_METATYPE(TPlateMatchKind)

namespace {

// The twelve Cyrillic letters that RandomPrivatePlate and Misread draw from.
const QString PlateLetters = QStringLiteral("АВЕКМНОРСТУХ");

// A private plate "L999LLRR", drawn from the generator.
QString RandomPrivatePlate(QRandomGenerator &ARandom)
{
    auto letter = [&] { return PlateLetters[ARandom.bounded(int(PlateLetters.size()))]; };
    // The number is padded to three digits (7 becomes "007"). The region is 10 + [0, 90), so 10 to
    // 99, and every plate has eight characters.
    return QString(letter()) + QString::number(ARandom.bounded(1000)).rightJustified(3, '0') + letter() + letter()
           + QString::number(10 + ARandom.bounded(90));
}

// One character of the key read as another plate character.
QString Misread(const QString &AKey, QRandomGenerator &ARandom)
{
    // 12 letters plus 10 digits give a 22-character alphabet.
    const QString alphabet = PlateLetters + QStringLiteral("0123456789");
    QString read = AKey;
    // One position is chosen, and the loop redraws until that character differs. The result is
    // exactly one substitution away from AKey and never equal to it, though it may equal some
    // other plate.
    const int at = ARandom.bounded(int(read.size()));
    do
        read[at] = alphabet[ARandom.bounded(int(alphabet.size()))];
    while (read[at] == AKey[at]);
    return read;
}

} // namespace

class TestGatePlates : public QObject {
    Q_OBJECT
private slots:
    void series_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("key");
        QTest::addColumn<TPlateFormat>("format");
        QTest::addColumn<QString>("region");
        // Columns are the raw read, its key, its series and its region. Latin look-alike letters
        // become Cyrillic, and blanks and the dash are dropped, as the rows below show.
        QTest::newRow("private, two-digit region") << "А123ВС77" << "А123ВС77" << TPlateFormat::Private << "77";
        QTest::newRow("private, three-digit region") << "А123ВС177" << "А123ВС177" << TPlateFormat::Private << "177";
        QTest::newRow("private read in latin, blanks") << "a 123 bc 177" << "А123ВС177" << TPlateFormat::Private
                                                      << "177";
        QTest::newRow("private, dash before region") << "Х777ХХ-799" << "Х777ХХ799" << TPlateFormat::Private << "799";
        QTest::newRow("taxi") << "АВ12377" << "АВ12377" << TPlateFormat::Taxi << "77";
        QTest::newRow("taxi, three-digit region") << "ab123 750" << "АВ123750" << TPlateFormat::Taxi << "750";
        QTest::newRow("trailer") << "АВ123477" << "АВ123477" << TPlateFormat::Trailer << "77";
        QTest::newRow("trailer, three-digit region") << "ЕК0001197" << "ЕК0001197" << TPlateFormat::Trailer << "197";
        QTest::newRow("transit") << "АВ123С77" << "АВ123С77" << TPlateFormat::Transit << "77";
        QTest::newRow("motorcycle") << "1234АВ77" << "1234АВ77" << TPlateFormat::Motorcycle << "77";
        QTest::newRow("police") << "А123477" << "А123477" << TPlateFormat::Police << "77";
        QTest::newRow("letter not used on plates") << "Д123ВС77" << "Д123ВС77" << TPlateFormat::Unknown << "";
        // W and Z stay as read while O, B and K become Cyrillic. The key is still formed, but the
        // series is Unknown with no region.
        QTest::newRow("foreign plate") << "WOB ZK 295" << "WОВZК295" << TPlateFormat::Unknown << "";
        QTest::newRow("region of four digits") << "А123ВС1777" << "А123ВС1777" << TPlateFormat::Unknown << "";
        QTest::newRow("three-digit region of no series") << "А123ВС477" << "А123ВС477" << TPlateFormat::Unknown << "";
        QTest::newRow("too short") << "А12ВС77" << "А12ВС77" << TPlateFormat::Unknown << "";
        QTest::newRow("empty") << "" << "" << TPlateFormat::Unknown << "";
    }
    void series()
    {
        QFETCH(QString, read);
        QFETCH(QString, key);
        QFETCH(TPlateFormat, format);
        QFETCH(QString, region);
        const TPlateReading reading = ReadPlate(read);
        QCOMPARE(reading.Key, key);
        QCOMPARE(int(reading.Format), int(format));
        QCOMPARE(reading.Region, region);
        // Every format, Unknown included, must have a display name.
        QVERIFY(!PlateFormatName(reading.Format).isEmpty());
    }

    void unknownFormatHasItsName()
    {
        QCOMPARE(PlateFormatName(TPlateFormat::Unknown), QStringLiteral("формат не распознан"));
        QVERIFY(PlateFormatName(TPlateFormat::Private) != PlateFormatName(TPlateFormat::Unknown));
    }

    void match_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<QStringList>("open");
        QTest::addColumn<bool>("substitutionsOnly");
        QTest::addColumn<TPlateMatchKind>("kind");
        QTest::addColumn<QList<int>>("candidates");
        // Candidates are indexes into the open list, so in park 0 is "А123ВС77" and 1 is
        // "К456МН177".
        const QStringList park{"А123ВС77", "К456МН177", "Х777ХХ99", "АВ12377"};
        QTest::newRow("exact") << "К456МН177" << park << false << TPlateMatchKind::Exact << QList<int>{1};
        // A plate one substitution away is appended at index 4, yet only the exact stay 0 is
        // returned.
        QTest::newRow("exact wins over a misread") << "А123ВС77" << (park + QStringList{"А123ВС78"}) << false
                                                   << TPlateMatchKind::Exact << QList<int>{0};
        QTest::newRow("one letter misread") << "А123ВО77" << park << false << TPlateMatchKind::Misread
                                            << QList<int>{0};
        QTest::newRow("zero read for О") << "Х777Х099" << park << false << TPlateMatchKind::Misread << QList<int>{2};
        QTest::newRow("region digit dropped") << "К456МН17" << park << false << TPlateMatchKind::Misread
                                              << QList<int>{1};
        QTest::newRow("extra character") << "А1223ВС77" << park << false << TPlateMatchKind::Misread
                                         << QList<int>{0};
        // The same dropped-digit read as two rows above gives None once SubstitutionsOnly is set,
        // so deletions then stop counting.
        QTest::newRow("dropped character, substitutions only") << "К456МН17" << park << true
                                                               << TPlateMatchKind::None << QList<int>{};
        QTest::newRow("two characters wrong") << "А128ВО77" << park << false << TPlateMatchKind::None
                                              << QList<int>{};
        // Indexes 0 and 2 are each one substitution away and are both returned in list order,
        // while "Х1" is not.
        QTest::newRow("two stays one character away") << "А123ВС78" << QStringList{"А123ВС77", "Х1", "А123ВС79"}
                                                      << false << TPlateMatchKind::Ambiguous << QList<int>{0, 2};
        QTest::newRow("substitution and deletion at the same distance")
            << "А123ВС77" << QStringList{"А123ВС7", "В123ВС77"} << false << TPlateMatchKind::Ambiguous
            << QList<int>{0, 1};
        // Two equal keys make even an exact read Ambiguous, so Exact needs exactly one equal key.
        QTest::newRow("the same key twice") << "А123ВС77" << QStringList{"А123ВС77", "А123ВС77"} << false
                                            << TPlateMatchKind::Ambiguous << QList<int>{0, 1};
        // Three-character keys one substitution apart give None.
        QTest::newRow("short keys match only exactly") << "А12" << QStringList{"А13"} << false
                                                       << TPlateMatchKind::None << QList<int>{};
        QTest::newRow("nothing open") << "А123ВС77" << QStringList{} << false << TPlateMatchKind::None
                                      << QList<int>{};
    }
    void match()
    {
        QFETCH(QString, read);
        QFETCH(QStringList, open);
        QFETCH(bool, substitutionsOnly);
        QFETCH(TPlateMatchKind, kind);
        QFETCH(QList<int>, candidates);
        TPlateMatchRules rules;
        rules.SubstitutionsOnly = substitutionsOnly;
        const TPlateMatch match = MatchPlate(read, open, rules);
        QCOMPARE(int(match.Kind), int(kind));
        QCOMPARE(match.Candidates, candidates);
    }

    // A car park of 1,000 open stays, every exit read with one character
    // wrong: each read is either the stay it came from, alone, or offered
    // beside the other stays as near, and never taken as an exact match.
    void misreadsAmongAThousandStays()
    {
        // The fixed seed makes the plates and misreads the same on every run, so the 980 bound is
        // checked against one known set.
        QRandomGenerator random(28);
        QStringList open;
        while (open.size() < 1000) {
            const QString plate = RandomPrivatePlate(random);
            // Duplicates are skipped so each index names a distinct stay.
            if (!open.contains(plate))
                open << plate;
        }
        int suggested = 0;
        for (int i = 0; i < open.size(); ++i) {
            const QString read = Misread(open[i], random);
            const TPlateMatch match = MatchPlate(read, open);
            // A misread can land exactly on another open plate. Exact is then required, and that
            // read adds nothing to `suggested`.
            if (open.contains(read)) {
                QCOMPARE(int(match.Kind), int(TPlateMatchKind::Exact));
                continue;
            }
            // The stay the read came from must always be offered, whether alone or among others.
            QVERIFY2(match.Candidates.contains(i), qPrintable(read));
            QVERIFY(match.Kind == TPlateMatchKind::Misread || match.Kind == TPlateMatchKind::Ambiguous);
            // The bool adds 1 only when the read's own stay is offered alone.
            suggested += match.Kind == TPlateMatchKind::Misread;
        }
        qInfo("%d of 1000 misreads suggested their own stay alone", suggested);
        // At least 980 of the 1000 misreads must lead to their own stay alone, and reads that hit
        // another plate exactly count against this bound.
        QVERIFY(suggested >= 980);
    }
};

QTEST_APPLESS_MAIN(TestGatePlates)
#include "test_gate_plates.moc"
