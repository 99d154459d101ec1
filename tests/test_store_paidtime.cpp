// The paid-time rules and the duration and period texts: tables of cases.
#include <QTest>

#include "data/UnitData.h"
#include "operations/PaidTime.h"

// The functions tested here work on plain values. Only periodTypeName builds a TDModule, and it
// opens no database for it.
class TestPaidTime : public QObject {
    Q_OBJECT

private slots:
    // The period type codes run from 0 to 8. Days (3) and nights (4) buy no minutes, a month
    // counts as 30 days and a year as 365. Codes outside the range give 0.
    void tarifMinutes_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("periodType");
        QTest::addColumn<int>("minutes");
        QTest::newRow("one-off") << 1 << 0 << 0;
        QTest::newRow("5 minutes") << 5 << 1 << 5;
        QTest::newRow("hour") << 1 << 2 << 60;
        QTest::newRow("3 days buy nothing") << 3 << 3 << 0;
        QTest::newRow("3 nights buy nothing") << 3 << 4 << 0;
        QTest::newRow("2 x 24 hours") << 2 << 5 << 2880;
        QTest::newRow("week") << 1 << 6 << 10080;
        QTest::newRow("month is 30 days") << 1 << 7 << 43200;
        QTest::newRow("year is 365 days") << 1 << 8 << 525600;
        QTest::newRow("unknown unit 9") << 1 << 9 << 0;
        QTest::newRow("unknown unit -1") << 1 << -1 << 0;
        // 5000 × 525600 = 2,628,000,000, which is above the int maximum of 2,147,483,647. Done in
        // 32 bits, the product wraps to 2,628,000,000 − 4,294,967,296 = −1,666,967,296, and that
        // is the value expected.
        QTest::newRow("32-bit product wraps") << 5000 << 8 << int(quint32(5000) * 525600u);
    }

    void tarifMinutes()
    {
        QFETCH(int, period);
        QFETCH(int, periodType);
        QFETCH(int, minutes);
        QCOMPARE(GetTarifMinutes(period, periodType), minutes);
    }

    // The sum is count × price, rounded to a whole number; an exact half goes to the even
    // neighbour. For example, 2 × 12.25 = 24.5 → 24, while 3 × 12.5 = 37.5 → 38.
    void paymentSummaRounding_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("price");
        QTest::addColumn<qint64>("summa");
        QTest::newRow("count 0") << 0 << 100.0 << qint64(0);
        QTest::newRow("24.5 to even 24") << 2 << 12.25 << qint64(24);
        QTest::newRow("37.5 to even 38") << 3 << 12.5 << qint64(38);
        QTest::newRow("0.5 to even 0") << 1 << 0.5 << qint64(0);
        QTest::newRow("1.5 to even 2") << 1 << 1.5 << qint64(2);
        QTest::newRow("below half down") << 1 << 10.49 << qint64(10);
        QTest::newRow("above half up") << 1 << 10.51 << qint64(11);
        QTest::newRow("whole") << 3 << 100.0 << qint64(300);
        // 3 x 0.1 is 0.30000000000000004 as a double: not a half, plain rounding.
        QTest::newRow("double product") << 3 << 0.1 << qint64(0);
        // −2.5 lies halfway between −3 and −2 and goes to the even −2, not away from zero.
        QTest::newRow("negative half to even") << 1 << -2.5 << qint64(-2);
        QTest::newRow("large") << 1000 << 15000.0 << qint64(15000000);
    }

    void paymentSummaRounding()
    {
        QFETCH(int, count);
        QFETCH(double, price);
        QFETCH(qint64, summa);
        QCOMPARE(CalcPaymentSumma(count, price), summa);
    }

    // Minutes and MinutesStart are both count × the minutes of one period. For example, 7 periods
    // of 24 hours give 7 × 1440 = 10080.
    void buildPaymentByTarif_data()
    {
        QTest::addColumn<int>("periodType");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("minutes");
        // Every payment credits the periods it charges for.
        QTest::newRow("one hour") << 2 << 1 << 60;
        QTest::newRow("three hours") << 2 << 3 << 180;
        QTest::newRow("seven 24-hour periods") << 5 << 7 << 7 * 1440;
    }

    void buildPaymentByTarif()
    {
        QFETCH(int, periodType);
        QFETCH(int, count);
        QFETCH(int, minutes);
        // CurrentUser is global state. BuildPayment copies its Id into ManagerId, so it is set
        // before the call.
        CurrentUser.Id = 17;
        TTarif hour;
        hour.Id = 4;
        hour.Name = "Час";
        hour.Price = 100;
        hour.Period = 1;
        hour.PeriodType = periodType;
        const TDateTime before = Now();
        // The summa given, 300, is kept as it is and not recomputed from price × count. With count
        // 1 it differs from the 100 that the price gives.
        const TPayment p = BuildPayment(9, hour, count, 300, "к оплате");
        QCOMPARE(p.Id, 0);
        QCOMPARE(p.AutoId, 9);
        QCOMPARE(p.Comments, QString("к оплате"));
        QCOMPARE(p.Summa, 300.0);
        QCOMPARE(p.ManagerId, 17);
        // PayTime is taken inside BuildPayment, between the two Now() readings.
        QVERIFY(p.PayTime >= before && p.PayTime <= Now());
        QCOMPARE(p.Tarif.Id, 4);
        QCOMPARE(p.Tarif.Period, 1);
        QCOMPARE(p.Tarif.PeriodType, periodType);
        QCOMPARE(p.Tarif.Price, 100.0);
        // Only the tariff's id, period, period type and price are copied; the name stays empty in
        // the built payment.
        QCOMPARE(p.Tarif.Name, QString());
        QCOMPARE(p.Count, count);
        QCOMPARE(p.MinutesStart, minutes);
        QCOMPARE(p.Minutes, minutes);
    }

    // A tariff with Id 0 counts as no tariff. Its period, type and price are zeroed, and count and
    // minutes are 0, while the given summa 500 is still kept.
    void buildPaymentWithoutTarif()
    {
        TTarif none;
        none.Period = 1;
        none.PeriodType = 2;
        none.Price = 100;
        const TPayment p = BuildPayment(9, none, 3, 500, QString());
        QCOMPARE(p.Summa, 500.0);
        QCOMPARE(p.Tarif.Id, 0);
        QCOMPARE(p.Tarif.Price, 0.0);
        QCOMPARE(p.Tarif.PeriodType, 0);
        QCOMPARE(p.Count, 0);
        QCOMPARE(p.Minutes, 0);
        QCOMPARE(p.MinutesStart, 0);
    }

    // A date bound of 0 means "no bound", and the stop date sells through its whole day. Equal
    // start and stop hours mean no hour limit. In a window, the stop hour is excluded (20:00
    // refused); a window such as 22:00–6:00 runs across midnight.
    void tarifSellable_data()
    {
        QTest::addColumn<QDate>("startDate");
        QTest::addColumn<QDate>("stopDate");
        QTest::addColumn<QTime>("startTime");
        QTest::addColumn<QTime>("stopTime");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<bool>("sellable");
        const QDate noDate;
        const QTime midnight(0, 0);
        const QDateTime noon(QDate(2026, 6, 15), QTime(12, 0));
        QTest::newRow("no bounds") << noDate << noDate << midnight << midnight << noon << true;
        QTest::newRow("card defaults 2010-2030") << QDate(2010, 1, 1) << QDate(2030, 1, 1) << midnight << midnight
                                                 << noon << true;
        QTest::newRow("ended yesterday") << noDate << QDate(2026, 6, 14) << midnight << midnight << noon << false;
        QTest::newRow("ends today: sold all day") << noDate << QDate(2026, 6, 15) << midnight << midnight
                                                  << QDateTime(QDate(2026, 6, 15), QTime(23, 59)) << true;
        QTest::newRow("starts tomorrow") << QDate(2026, 6, 16) << noDate << midnight << midnight << noon << false;
        QTest::newRow("starts today") << QDate(2026, 6, 15) << noDate << midnight << midnight
                                      << QDateTime(QDate(2026, 6, 15), QTime(0, 0)) << true;
        QTest::newRow("day hours: within") << noDate << noDate << QTime(8, 0) << QTime(20, 0) << noon << true;
        QTest::newRow("day hours: at the end") << noDate << noDate << QTime(8, 0) << QTime(20, 0)
                                               << QDateTime(QDate(2026, 6, 15), QTime(20, 0)) << false;
        QTest::newRow("day hours: before") << noDate << noDate << QTime(8, 0) << QTime(20, 0)
                                           << QDateTime(QDate(2026, 6, 15), QTime(7, 59)) << false;
        QTest::newRow("night: late evening") << noDate << noDate << QTime(22, 0) << QTime(6, 0)
                                             << QDateTime(QDate(2026, 6, 15), QTime(23, 30)) << true;
        QTest::newRow("night: early morning") << noDate << noDate << QTime(22, 0) << QTime(6, 0)
                                              << QDateTime(QDate(2026, 6, 15), QTime(5, 59)) << true;
        QTest::newRow("night: at noon") << noDate << noDate << QTime(22, 0) << QTime(6, 0) << noon << false;
        QTest::newRow("in dates, out of hours") << QDate(2026, 1, 1) << QDate(2026, 12, 31) << QTime(8, 0)
                                                << QTime(11, 0) << noon << false;
    }

    void tarifSellable()
    {
        QFETCH(QDate, startDate);
        QFETCH(QDate, stopDate);
        QFETCH(QTime, startTime);
        QFETCH(QTime, stopTime);
        QFETCH(QDateTime, moment);
        QFETCH(bool, sellable);
        TTarif tarif;
        // An invalid QDate stands for "no bound" and is passed as 0.
        tarif.StartDate = startDate.isValid() ? DateFromQt(startDate) : 0;
        tarif.StopDate = stopDate.isValid() ? DateFromQt(stopDate) : 0;
        tarif.StartTime = TimeFromQt(startTime);
        tarif.StopTime = TimeFromQt(stopTime);
        QCOMPARE(IsTarifSellable(tarif, DateTimeFromQt(moment)), sellable);
    }

    // A tariff with Id 0 gives 0. Otherwise the counts match a year's worth of periods, rounded up
    // and never below 1: 525600 / 15 = 35040, 365 / 7 = 52.1 → 53, 365 / 30 = 12.2 → 13. A year of
    // 2 still gives 1, and a period of 0 acts as 1.
    void maxTarifCount_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("periodType");
        QTest::addColumn<int>("maxCount");
        QTest::newRow("without tariff") << 0 << 1 << 2 << 0;
        QTest::newRow("one-off") << 1 << 1 << 0 << 365;
        QTest::newRow("minute") << 1 << 1 << 1 << 525600;
        QTest::newRow("15 minutes") << 1 << 15 << 1 << 35040;
        QTest::newRow("hour") << 1 << 1 << 2 << 8760;
        QTest::newRow("3 hours") << 1 << 3 << 2 << 2920;
        QTest::newRow("day charge") << 1 << 1 << 3 << 365;
        QTest::newRow("night") << 1 << 1 << 4 << 365;
        QTest::newRow("24 hours") << 1 << 1 << 5 << 365;
        QTest::newRow("week") << 1 << 1 << 6 << 53;
        QTest::newRow("month") << 1 << 1 << 7 << 13;
        QTest::newRow("year") << 1 << 1 << 8 << 1;
        QTest::newRow("two years still one") << 1 << 2 << 8 << 1;
        QTest::newRow("period 0 as 1") << 1 << 0 << 2 << 8760;
    }

    void maxTarifCount()
    {
        QFETCH(int, id);
        QFETCH(int, period);
        QFETCH(int, periodType);
        QFETCH(int, maxCount);
        TTarif tarif;
        tarif.Id = id;
        tarif.Period = period;
        tarif.PeriodType = periodType;
        QCOMPARE(MaxTarifCount(tarif), maxCount);
    }

    // Whole minutes are cut down, not rounded (59.999 s → 0). An in-time after the moment is
    // measured by its size: −125 s is 2.08 minutes → 2.
    void stayMinutes_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("minutes");
        QTest::newRow("59 s") << 59.0 << 0;
        QTest::newRow("60 s") << 60.0 << 1;
        QTest::newRow("59.999 s") << 59.999 << 0;
        QTest::newRow("150 minutes") << 9000.0 << 150;
        QTest::newRow("in-time after now") << -125.0 << 2;
        QTest::newRow("two days") << 172800.0 << 2880;
    }

    void stayMinutes()
    {
        QFETCH(double, seconds);
        QFETCH(int, minutes);
        const TDateTime now = DateTimeFromQt(QDateTime(QDate(2024, 3, 15), QTime(10, 0, 0)));
        // TDateTime counts in days, so seconds are turned into days by dividing by 86400.
        QCOMPARE(GetStayMinutes(now - seconds / 86400.0, now), minutes);
    }

    void stayMinutesAcrossMidnight()
    {
        const TDateTime in = DateTimeFromQt(QDateTime(QDate(2024, 3, 14), QTime(23, 59, 30)));
        const TDateTime out = DateTimeFromQt(QDateTime(QDate(2024, 3, 15), QTime(0, 0, 30)));
        // From 23:59:30 to 00:00:30 is 60 seconds, so 1 minute: the elapsed time is measured, not
        // a change of the clock's minute or day.
        QCOMPARE(GetStayMinutes(in, out), 1);
    }

    // Hours and minutes are always shown; days are added once there are at least 1440 minutes.
    // Each part ends in a space. For example, 1500 = 1 × 1440 + 60 gives "1 дн. 1 час. 0 мин. ".
    void durationText_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "0 час. 0 мин. ";
        QTest::newRow("5") << 5 << "0 час. 5 мин. ";
        QTest::newRow("90") << 90 << "1 час. 30 мин. ";
        QTest::newRow("1440") << 1440 << "1 дн. 0 час. 0 мин. ";
        QTest::newRow("1500") << 1500 << "1 дн. 1 час. 0 мин. ";
        QTest::newRow("3 days 2 h 5 m") << 3 * 1440 + 125 << "3 дн. 2 час. 5 мин. ";
    }

    void durationText()
    {
        QFETCH(int, minutes);
        QFETCH(QString, text);
        QCOMPARE(GetDurationStr(minutes), text);
    }

    // Below an hour the text is only minutes, without a trailing space, and negative values too.
    // From an hour up to a day, a minutes part of 0 is left out. From a day on, minutes are
    // dropped and hours show only when more than 60 minutes remain. From 30 days, 43200 minutes,
    // the text is empty.
    void minutesText_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << -5 << "-5 мин.";
        QTest::newRow("0") << 0 << "0 мин.";
        QTest::newRow("45") << 45 << "45 мин.";
        QTest::newRow("59") << 59 << "59 мин.";
        QTest::newRow("60") << 60 << "1 час. ";
        QTest::newRow("135") << 135 << "2 час. 15 мин. ";
        QTest::newRow("1439") << 1439 << "23 час. 59 мин. ";
        QTest::newRow("1440") << 1440 << "1 дн. ";
        QTest::newRow("1500: exactly one hour shows none") << 1500 << "1 дн. ";
        // 1501 = 1440 + 61, so 1 hour is shown; the result holds two spaces between the parts.
        QTest::newRow("1501") << 1501 << "1 дн.  1 час. ";
        QTest::newRow("1530") << 1530 << "1 дн.  1 час. ";
        QTest::newRow("7 days") << 10080 << "7 дн. ";
        QTest::newRow("43199") << 43199 << "29 дн.  23 час. ";
        QTest::newRow("43200") << 43200 << "";
        QTest::newRow("a year") << 525600 << "";
    }

    void minutesText()
    {
        QFETCH(int, minutes);
        QFETCH(QString, text);
        QCOMPARE(GetMinutesStr(minutes), text);
    }

    // The count is printed as given, negative too, followed by the unit's short name. One-off (0)
    // and unknown codes give "-", and a year has no full stop.
    void periodCountText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("periodType");
        QTest::addColumn<QString>("text");
        QTest::newRow("one-off") << 1 << 0 << "-";
        QTest::newRow("minutes") << 15 << 1 << "15 мин.";
        QTest::newRow("hours") << 3 << 2 << "3 час.";
        QTest::newRow("days") << 2 << 3 << "2 дн.";
        QTest::newRow("nights") << 1 << 4 << "1 ноч.";
        QTest::newRow("24 hours") << 4 << 5 << "4 сут.";
        QTest::newRow("weeks") << 2 << 6 << "2 нед.";
        QTest::newRow("months") << 6 << 7 << "6 мес.";
        QTest::newRow("year without full stop") << 1 << 8 << "1 год";
        QTest::newRow("negative count") << -2 << 2 << "-2 час.";
        QTest::newRow("unknown code") << 5 << 9 << "-";
    }

    void periodCountText()
    {
        QFETCH(int, count);
        QFETCH(int, periodType);
        QFETCH(QString, text);
        QCOMPARE(GetPeriodCountStr(count, periodType), text);
    }

    void periodTypeName_data()
    {
        QTest::addColumn<int>("periodType");
        QTest::addColumn<QString>("text");
        const char *names[] = {"Разово", "Минуты", "Час", "Дней", "Ночь", "Сутки", "Недели", "Месяц", "Год"};
        // The rows for codes 0 to 8 are named by their code; each expects the name in the same
        // place in the table above.
        for (int i = 0; i < 9; ++i)
            QTest::newRow(qPrintable(QString::number(i))) << i << QString::fromUtf8(names[i]);
        QTest::newRow("9") << 9 << "";
        QTest::newRow("-1") << -1 << "";
    }

    void periodTypeName()
    {
        QFETCH(int, periodType);
        QFETCH(QString, text);
        TDModule module;
        QCOMPARE(module.GetPeriodTypeStr(periodType), text);
    }
};

QTEST_GUILESS_MAIN(TestPaidTime)
#include "test_store_paidtime.moc"
