// The suggested settlement of unpaid time: the cheapest cover on a table of
// tariffs and debts, and the check-out dialog's suggestion row.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include "data/UnitData.h"
#include "operations/CheapestCover.h"
#include "operations/PaidTime.h"
#include "operations/UnitAutoOutForm.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/OpsKit.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

namespace {

// Builds a tariff from the five values the cases vary; every tariff made here has IsActive set, so
// no case depends on an inactive tariff.
TTarif Tarif(int id, const QString &name, double price, int period, int periodType)
{
    TTarif tarif;
    tarif.Id = id;
    tarif.Name = name;
    tarif.Price = price;
    tarif.Period = period;
    tarif.PeriodType = periodType;
    tarif.IsActive = true;
    return tarif;
}

// Минута 5, Час 120, 3 часа 300, Сутки 900, Неделя 5000, and two that buy no
// time: Разово (one-off) and День (a day-type charge of no minutes).
const TTarifList CarParkTarifs = {
    Tarif(1, "Минута", 5, 1, 1),     Tarif(2, "Час", 120, 1, 2),       Tarif(3, "3 часа", 300, 3, 2),
    Tarif(4, "Сутки", 900, 1, 5),    Tarif(5, "Неделя", 5000, 1, 6),   Tarif(6, "Разово", 10, 1, 0),
    Tarif(7, "День", 1, 1, 3),
};

// Every combination of whole periods that reaches the debt without a period
// to spare beyond it: the lowest price in kopecks, then the fewest periods.
struct TBrute {
    // -1 means no covering combination has been found yet, so the first one that covers the debt
    // always replaces it.
    qint64 Kopecks = -1;
    int Periods = 0;
};

// Tries the tariffs in list order, choosing a count for each from zero up to the smallest count
// that alone covers what is left, and records the cheapest covering combination in ABest; for
// example ALeft 90 with a 60-minute tariff tries the counts 0, 1 and 2.
void BruteSearch(const TTarifList &ATarifs, int AIndex, int ALeft, qint64 AKopecks, int APeriods, TBrute &ABest)
{
    // A branch ends once the debt is covered, so nothing is added on top of a covered debt, or
    // when the list runs out; a branch that ends with minutes still owed is dropped.
    if (ALeft <= 0 || AIndex == ATarifs.size()) {
        // A lower sum wins, and an equal sum wins only with fewer periods; full ties keep the
        // combination found first.
        if (ALeft <= 0 && (ABest.Kopecks < 0 || AKopecks < ABest.Kopecks
                           || (AKopecks == ABest.Kopecks && APeriods < ABest.Periods)))
            ABest = {AKopecks, APeriods};
        return;
    }
    const TTarif &tarif = ATarifs[AIndex];
    const int minutes = GetTarifMinutes(tarif.Period, tarif.PeriodType);
    // A tariff whose minutes or price isn't positive is only ever taken zero times, so one-off,
    // day-type and free tariffs never enter a combination.
    const int most = minutes > 0 && tarif.Price > 0 ? (ALeft + minutes - 1) / minutes : 0;
    for (int count = 0; count <= most; ++count)
        BruteSearch(ATarifs, AIndex + 1, ALeft - count * minutes, AKopecks + count * qRound64(tarif.Price * 100),
                    APeriods + count, ABest);
}

} // namespace

class TestCheapestCover : public QObject {
    Q_OBJECT
private slots:
    void cheapestCover_data()
    {
        QTest::addColumn<TTarifList>("tarifs");
        QTest::addColumn<int>("debt");
        QTest::addColumn<QString>("text");
        // With nothing owed the suggestion text is empty.
        QTest::newRow("nothing owed") << CarParkTarifs << 0 << "";
        QTest::newRow("a few minutes by the minute") << CarParkTarifs << 7 << "Предлагается: Минута × 7 = 35 руб.";
        // Час × 2 at 240 beats 90 minutes by the minute (450), an hour and 30 minutes (270) and 3
        // часа (300).
        QTest::newRow("90 minutes: two hours, not 90 minutes")
            << CarParkTarifs << 90 << "Предлагается: Час × 2 = 240 руб.";
        // 65 minutes: 120 + 5 × 5 = 145, against 240 for two hours.
        QTest::newRow("hour and minutes cheaper than two hours")
            << CarParkTarifs << 65 << "Предлагается: Час × 1 + Минута × 5 = 145 руб.";
        // 170 minutes: 300 for 3 часа, against 360 for three hours or 490 for two hours and 50
        // minutes.
        QTest::newRow("three hours cheaper than three single hours")
            << CarParkTarifs << 170 << "Предлагается: 3 часа × 1 = 300 руб.";
        // 1200 minutes: one Сутки at 900, against 2040 for six 3 часа and two hours.
        QTest::newRow("a day cheaper than 24 hours") << CarParkTarifs << 20 * 60 << "Предлагается: Сутки × 1 = 900 руб.";
        // 1540 minutes: 900 + 2 × 120 = 1140, against 1800 for two days; the 100 minutes left cost
        // 240 by the hour, 300 as 3 часа and 500 by the minute.
        QTest::newRow("day plus hours cheaper than two days")
            << CarParkTarifs << 1440 + 100 << "Предлагается: Сутки × 1 + Час × 2 = 1140 руб.";
        // 8640 minutes: six Сутки cost 5400, one Неделя 5000.
        QTest::newRow("a week cheaper than six days") << CarParkTarifs << 6 * 1440 << "Предлагается: Неделя × 1 = 5000 руб.";
        // Only tariffs without time or price are listed, so no cover exists and the text is empty
        // rather than a partial cover.
        QTest::newRow("tariffs without time or price are never offered")
            << TTarifList{Tarif(6, "Разово", 10, 1, 0), Tarif(7, "День", 1, 1, 3), Tarif(8, "Бесплатно", 0, 1, 2)} << 30
            << "";
        // Equal amounts: fewer periods win, whatever the order of the list.
        QTest::newRow("tie: fewer periods, long first")
            << TTarifList{Tarif(1, "Два часа", 200, 2, 2), Tarif(2, "Час", 100, 1, 2)} << 110
            << "Предлагается: Два часа × 1 = 200 руб.";
        // The same two tariffs in the other order must give the same answer: 110 minutes cost 200
        // either way, and one period beats two.
        QTest::newRow("tie: fewer periods, short first")
            << TTarifList{Tarif(2, "Час", 100, 1, 2), Tarif(1, "Два часа", 200, 2, 2)} << 110
            << "Предлагается: Два часа × 1 = 200 руб.";
        // Same price, same minutes, same count: the earlier tariff in the list is suggested.
        QTest::newRow("tie of everything: the first in the list")
            << TTarifList{Tarif(1, "Час А", 100, 1, 2), Tarif(2, "Час Б", 100, 1, 2)} << 30
            << "Предлагается: Час А × 1 = 100 руб.";
        // 11640 minutes: 5000 + 1000 + 2 × 100 = 6200, against 10000 for two weeks.
        QTest::newRow("8 days 2 hours: week, day and two hours")
            << TTarifList{Tarif(1, "Час", 100, 1, 2), Tarif(2, "Сутки", 1000, 1, 5), Tarif(3, "Неделя", 5000, 1, 6)}
            << 8 * 1440 + 120 << "Предлагается: Неделя × 1 + Сутки × 1 + Час × 2 = 6200 руб.";
        // 11762 minutes: 5000 + 900 + 300 + 120 + 2 × 5 = 6330, using five different tariffs in
        // one cover.
        QTest::newRow("three tariffs at once")
            << CarParkTarifs << 7 * 1440 + 1440 + 180 + 62 << "Предлагается: Неделя × 1 + Сутки × 1 + 3 часа × 1 + Час × 1 + Минута × 2 = 6330 руб.";
        // Three half-hours at 12.5 come to 37.5, which the text shows as 38.
        QTest::newRow("amount as suggested: half to even")
            << TTarifList{Tarif(1, "Полчаса", 12.5, 30, 1)} << 90 << "Предлагается: Полчаса × 3 = 38 руб.";
    }
    // Checks the text of the cover and, separately, that the suggested periods add up to at least
    // the debt.
    void cheapestCover()
    {
        QFETCH(TTarifList, tarifs);
        QFETCH(int, debt);
        QFETCH(QString, text);
        const TCover cover = CheapestCover(debt, tarifs);
        QCOMPARE(CoverText(cover), text);
        // Whatever is suggested covers the debt.
        int minutes = 0;
        for (const TCoverPart &part : cover.Parts)
            minutes += part.Count * GetTarifMinutes(part.Tarif.Period, part.Tarif.PeriodType);
        // An empty text means there is no cover, so only the shape of the text is checked there.
        QVERIFY(text.isEmpty() || minutes >= debt);
    }

    // Five tariff sets with uneven periods, fractional prices, a tariff that buys no time and
    // tariffs that are multiples of one another, each compared against the exhaustive search.
    void matchesBruteForce_data()
    {
        QTest::addColumn<TTarifList>("tarifs");
        const TTarifList sets[] = {
            {Tarif(1, "Час", 100, 1, 2), Tarif(2, "Сутки", 1000, 1, 5), Tarif(3, "Неделя", 5000, 1, 6)},
            {Tarif(1, "15 минут", 30, 15, 1), Tarif(2, "Час", 100, 1, 2), Tarif(3, "3 часа", 250, 3, 2),
             Tarif(4, "Сутки", 700, 1, 5)},
            {Tarif(1, "40 минут", 70, 40, 1), Tarif(2, "Полтора часа", 140, 90, 1), Tarif(3, "5 часов", 450, 5, 2)},
            {Tarif(1, "Два часа", 190.5, 2, 2), Tarif(2, "Час", 99.99, 1, 2), Tarif(3, "Разово", 5, 1, 0)},
            {Tarif(1, "Сутки", 500, 1, 5), Tarif(2, "Двое суток", 900, 2, 5), Tarif(3, "Трое суток", 1300, 3, 5),
             Tarif(4, "Час", 40, 1, 2)},
        };
        int number = 0;
        for (const TTarifList &set : sets)
            QTest::addRow("set %d", ++number) << set;
    }
    void matchesBruteForce()
    {
        QFETCH(TTarifList, tarifs);
        // Debts from a minute to nine days in uneven steps.
        for (int debt = 1; debt <= 9 * 1440; debt += debt < 300 ? 7 : 173) {
            TBrute brute;
            BruteSearch(tarifs, 0, debt, 0, 0, brute);
            const TCover cover = CheapestCover(debt, tarifs);
            int minutes = 0;
            for (const TCoverPart &part : cover.Parts)
                minutes += part.Count * GetTarifMinutes(part.Tarif.Period, part.Tarif.PeriodType);
            QVERIFY2(minutes >= debt, qPrintable(QString::number(debt)));
            // Only the sum and the number of periods are compared, not the parts, because equally
            // good covers can use different tariffs.
            QVERIFY2(CoverKopecks(cover) == brute.Kopecks && cover.Periods() == brute.Periods,
                     qPrintable(QString("debt %1: %2 against %3 kopecks in %4 periods")
                                    .arg(debt)
                                    .arg(CoverText(cover))
                                    .arg(brute.Kopecks)
                                    .arg(brute.Periods)));
        }
    }

    // Two tariffs lie outside their dates today; the check-out dialog must list only the other two
    // and build its suggestion from them.
    void checkOutOffersOnlySellableTarifs()
    {
        TTestDb db;
        db.OpenDataModule();
        using namespace OpsKit;
        const int placeId = SeedPlace("A-01");
        SeedTarif("Час", 100, 1, 2);
        SeedTarif("Сутки", 1000, 1, 5);
        const TTarif old = SeedTarif("Прошлогодний", 10, 1, 5);
        const TTarif future = SeedTarif("Будущий", 10, 1, 5);
        // One tariff ends yesterday and the other starts tomorrow, so only Час and Сутки are
        // current.
        Exec(QString("UPDATE TARIFS SET END_DATE = DATEADD(-1 DAY TO CURRENT_DATE) WHERE ID = %1").arg(old.Id));
        Exec(QString("UPDATE TARIFS SET START_DATE = DATEADD(1 DAY TO CURRENT_DATE) WHERE ID = %1").arg(future.Id));
        const int autoId = SeedAuto("К777КК77");
        TAuto vehicle = DModule->GetAutoById(autoId);
        TPlace place = DModule->GetPlaceById(placeId);
        // The last argument is 0 here against 60 in the next test, where the paid minutes end at
        // 180 after two hours are paid.
        QVERIFY(DModule->StartVisit(&vehicle, &place, nullptr, 0));
        // A stay of 1560 minutes: Сутки plus two hours cost 1200, against 2000 for two days.
        BackdateStay(ScalarInt("SELECT ID FROM AUTO_ACTION"), 26 * 60);
        // Read again so the vehicle carries the backdated stay into the form.
        vehicle = DModule->GetAutoById(autoId);

        QString suggested;
        QStringList offered;
        TModalAnswer answer;
        // Runs when the dialog opens: records the suggestion and every combo entry, then closes
        // the dialog.
        answer.Do([&](QWidget *dialog) {
            suggested = Child<QLabel>(dialog, "LabelSuggestion")->text();
            auto *combo = Child<QComboBox>(dialog, "ComboTarif");
            for (int i = 0; i < combo->count(); ++i)
                offered << combo->itemText(i);
            ClickLater(dialog, "ButtonClose");
        });
        TFormAutoOut form;
        // The dialog was closed with ButtonClose, so Execute reports false.
        QVERIFY(!form.Execute(&vehicle));
        QCOMPARE(offered, QStringList({"Без тарифа", "Сутки (1000)", "Час (100)"}));
        QCOMPARE(suggested, QString("Предлагается: Сутки × 1 + Час × 2 = 1200 руб."));
    }

    // The suggestion button fills the tariff, count and amount but stores nothing; only paying the
    // debt writes the payment, and after it the button is hidden.
    void checkOutSuggestsAndFillsWithoutStoring()
    {
        TTestDb db;
        db.OpenDataModule();
        using namespace OpsKit;
        // Unlike the previous test, a shift is opened here; this is the test that stores a
        // payment.
        StoreRows::OpenShift();
        const int placeId = SeedPlace("A-01");
        SeedTarif("Час", 120, 1, 2);
        SeedTarif("Сутки", 900, 1, 5);
        const int autoId = SeedAuto("К777КК77");
        TAuto vehicle = DModule->GetAutoById(autoId);
        TPlace place = DModule->GetPlaceById(placeId);
        // 60 minutes are paid at the start and the stay is 150, so 90 are owed; two hours at 240
        // beat one Сутки at 900.
        QVERIFY(DModule->StartVisit(&vehicle, &place, nullptr, 60));
        BackdateStay(ScalarInt("SELECT ID FROM AUTO_ACTION"), 150);
        vehicle = DModule->GetAutoById(autoId);

        QString suggested, tarif;
        int count = -1;
        double summa = -1;
        bool hiddenWhenPaid = false;
        TModalAnswer answer;
        answer.Do([&](QWidget *dialog) {
            suggested = Child<QLabel>(dialog, "LabelSuggestion")->text();
            Child<QPushButton>(dialog, "ButtonSuggest")->click();
            tarif = Child<QComboBox>(dialog, "ComboTarif")->currentText();
            count = Child<QSpinBox>(dialog, "SpinCount")->value();
            summa = Child<QDoubleSpinBox>(dialog, "EditSumma")->value();
            ClickLater(dialog, "ButtonPayDebt");
        });
        // The answers are queued in order: the dialog, then No to the receipt question, then the
        // dialog shown again after paying.
        answer.Press("No"); // no receipt
        answer.Do([&](QWidget *dialog) {
            hiddenWhenPaid = !Child<QPushButton>(dialog, "ButtonSuggest")->isVisible();
            ClickLater(dialog, "ButtonClose");
        });
        TFormAutoOut form;
        QVERIFY(!form.Execute(&vehicle));
        // Zero pending answers shows that the dialog, the question and the second dialog all
        // appeared.
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(suggested, QString("Предлагается: Час × 2 = 240 руб."));
        QVERIFY(tarif.startsWith("Час ("));
        QCOMPARE(count, 2);
        QCOMPARE(summa, 240.0);
        // Stored only by "Оплатить долг": one payment of two hours.
        QCOMPARE(ScalarInt("SELECT COUNT(*) FROM PAYMENTS"), 1);
        // 60 minutes paid at the start plus the 120 bought now.
        QCOMPARE(ScalarInt("SELECT MINUTES_PAIED FROM AUTO_ACTION"), 180);
        QVERIFY(hiddenWhenPaid);
    }

};

QTEST_MAIN(TestCheapestCover)
#include "test_cheapest_cover.moc"
