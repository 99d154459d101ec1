// The payments list opens on a period: exactly that period's rows (around
// midnight, week and month ends), each user's last choice, and reads that
// are cancelled, replaced by newer ones or cut short by closing the window.
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QtTest>

#include <algorithm>

#include "data/UnitData.h"
#include "operations/UnitPayments.h"
#include "platform/DataGrid.h"
#include "platform/DateFields.h"
#include "platform/MemTable.h"
#include "platform/PeriodChooser.h"
#include "platform/ReadProgressLine.h"
#include "tests/support/OpsKit.h"
#include "tests/support/TestDb.h"
#include "tests/support/StoreRows.h"

using namespace OpsKit;

namespace {

// A local date-time at h:m:s of the given day.
QDateTime At(const QDate &day, int h, int m, int s)
{
    return QDateTime(day, QTime(h, m, s));
}

// A seeded payment's ID with the moment written into its CREATED_TIME.
struct TSeeded {
    int Id;
    QDateTime Moment;
};

// Payments on both sides of every bound a period can have, today's and
// fixed ones around a leap day and a year's end.
QList<TSeeded> SeedAroundBounds()
{
    const QDate today = QDate::currentDate();
    // Qt numbers Monday 1 to Sunday 7, so a Sunday gives addDays(-6), the Monday before it.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    const QDate first(today.year(), today.month(), 1);
    // Pairs of the last second before a bound and the first second on it: today's start and end,
    // the week's and month's start, the leap day's edges and the year's end, fourteen moments in
    // all.
    const QList<QDateTime> moments = {
        At(today.addDays(-1), 23, 59, 59), At(today, 0, 0, 0),          At(today, 23, 59, 59),
        At(today.addDays(1), 0, 0, 0),     At(monday.addDays(-1), 23, 59, 59), At(monday, 0, 0, 0),
        At(first.addDays(-1), 23, 59, 59), At(first, 0, 0, 0),          At(QDate(2024, 2, 28), 23, 59, 59),
        At(QDate(2024, 2, 29), 0, 0, 0),   At(QDate(2024, 2, 29), 23, 59, 59), At(QDate(2024, 3, 1), 0, 0, 0),
        At(QDate(2024, 12, 31), 23, 59, 59), At(QDate(2025, 1, 1), 0, 0, 0)};
    const int autoId = SeedAuto("А123ВС77");
    QList<TSeeded> seeded;
    // The shift is opened before the loop's AddPayment calls.
    StoreRows::OpenShift();
    for (const QDateTime &moment : moments) {
        TPayment payment;
        payment.AutoId = autoId;
        payment.Summa = 10;
        const int id = DModule->AddPayment(&payment);
        // CREATED_TIME is overwritten afterwards so the payment lands at the chosen moment instead
        // of at the time it was added.
        TDbQuery query(DModule->Connection(), "UPDATE PAYMENTS SET CREATED_TIME = :t_ WHERE ID = :id_");
        query.BindDateTime("t_", DateTimeFromQt(moment)).Bind("id_", id).Execute();
        seeded.append({id, moment});
    }
    return seeded;
}

// IDs of the rows the grid shows, sorted so the comparison ignores the order they are shown in.
QList<int> ShownIds(TFormPayments &list)
{
    auto *grid = list.findChild<TDataGrid *>("GridPayments");
    QList<int> ids;
    for (int row : grid->ShownRows())
        ids << grid->Table()->Value(row, "ID").toInt();
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The seeded payments from the start of `first` to the end of `last`.
QList<int> IdsWithin(const QList<TSeeded> &seeded, const QDate &first, const QDate &last)
{
    // An invalid day leaves that side open. The end bound is the start of the next day, exclusive,
    // so 23:59:59 on `last` counts and 00:00:00 after it does not.
    QList<int> ids;
    for (const TSeeded &s : seeded)
        if ((!first.isValid() || s.Moment >= first.startOfDay()) && (!last.isValid() || s.Moment < last.addDays(1).startOfDay()))
            ids << s.Id;
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Sets the item and emits activated by hand, as a user's choice would; setCurrentIndex alone does
// not emit activated.
void Pick(TFormPayments &list, TListPeriod period)
{
    auto *combo = list.findChild<QComboBox *>("ComboPeriod");
    // The enum's value is the combo index, so the items must stay in TListPeriod's order.
    combo->setCurrentIndex(int(period));
    emit combo->activated(int(period));
}

// Polls until the list's background read ends; QTRY_VERIFY fails the test if it has not ended
// before its timeout.
void WaitForRows(TFormPayments &list)
{
    QTRY_VERIFY(!list.IsReading());
}

} // namespace

class TestPaymentsPeriod : public QObject {
    Q_OBJECT
private slots:
    void periodDays_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("period");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        // 3 March 2024 is a Sunday, so its week starts on Monday 26 February; 1 January 2025 is a
        // Wednesday, so its week starts on 30 December 2024.
        const QDate sunday(2024, 3, 3);
        const QDate leap(2024, 2, 29);
        const QDate newYear(2025, 1, 1);
        // The last day is always today, not the end of the week or month; All gives invalid dates,
        // meaning no bound.
        QTest::newRow("today") << leap << int(TListPeriod::Today) << leap << leap;
        QTest::newRow("week from Sunday") << sunday << int(TListPeriod::Week) << QDate(2024, 2, 26) << sunday;
        QTest::newRow("week on Monday") << QDate(2024, 2, 26) << int(TListPeriod::Week) << QDate(2024, 2, 26)
                                        << QDate(2024, 2, 26);
        QTest::newRow("week over a year's end") << newYear << int(TListPeriod::Week) << QDate(2024, 12, 30) << newYear;
        QTest::newRow("month on its last day") << leap << int(TListPeriod::Month) << QDate(2024, 2, 1) << leap;
        QTest::newRow("month on its first day") << newYear << int(TListPeriod::Month) << newYear << newYear;
        QTest::newRow("all") << leap << int(TListPeriod::All) << QDate() << QDate();
    }
    void periodDays()
    {
        QFETCH(QDate, today);
        QFETCH(int, period);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        // Both functions take today as an argument, so the rules are checked on fixed dates.
        QCOMPARE(PeriodFirstDay(TListPeriod(period), today), first);
        QCOMPARE(PeriodLastDay(TListPeriod(period), today), last);
    }

    void listShowsThePeriod_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<QDate>("from"); // typed days of "Даты"
        QTest::addColumn<QDate>("to");
        QTest::newRow("today") << int(TListPeriod::Today) << QDate() << QDate();
        QTest::newRow("week") << int(TListPeriod::Week) << QDate() << QDate();
        QTest::newRow("month") << int(TListPeriod::Month) << QDate() << QDate();
        QTest::newRow("all") << int(TListPeriod::All) << QDate() << QDate();
        // Only the leap day's two moments fall in this row; an empty `to` means no upper bound.
        QTest::newRow("leap day") << int(TListPeriod::Dates) << QDate(2024, 2, 29) << QDate(2024, 2, 29);
        QTest::newRow("March to the year's end") << int(TListPeriod::Dates) << QDate(2024, 3, 1)
                                                 << QDate(2024, 12, 31);
        QTest::newRow("from a day on") << int(TListPeriod::Dates) << QDate(2025, 1, 1) << QDate();
    }
    void listShowsThePeriod()
    {
        QFETCH(int, period);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        TTestDb db;
        db.OpenDataModule();
        const QList<TSeeded> seeded = SeedAroundBounds();
        TFormPayments list;
        // Showing the list starts its first read.
        list.show();
        WaitForRows(list);
        const QDate today = QDate::currentDate();
        // A new list opens on today.
        QCOMPARE(ShownIds(list), IdsWithin(seeded, today, today));
        if (TListPeriod(period) == TListPeriod::Dates) {
            auto *fromField = list.findChild<TDateField *>("DateFrom");
            auto *toField = list.findChild<TDateField *>("DateTo");
            // An invalid date clears the field, leaving that side open.
            from.isValid() ? fromField->SetDay(from) : fromField->Clear();
            to.isValid() ? toField->SetDay(to) : toField->Clear();
            // Entering dates must switch the period to "Даты" by itself.
            QCOMPARE(list.findChild<QComboBox *>("ComboPeriod")->currentIndex(), int(TListPeriod::Dates));
            list.findChild<QPushButton *>("ButtonFilter")->click();
        } else {
            Pick(list, TListPeriod(period));
            // The expected days come from the functions periodDays checks, with the real today.
            from = PeriodFirstDay(TListPeriod(period), today);
            to = PeriodLastDay(TListPeriod(period), today);
        }
        WaitForRows(list);
        QCOMPARE(ShownIds(list), IdsWithin(seeded, from, to));
    }

    void periodRememberedPerUser()
    {
        TTestDb db;
        db.OpenDataModule();
        const QList<TSeeded> seeded = SeedAroundBounds();
        // IDs 7 and 8 stand for two users; the real user is put back at the end.
        const TUser before = CurrentUser;
        CurrentUser.Id = 7;
        {
            TFormPayments list;
            list.show();
            WaitForRows(list);
            Pick(list, TListPeriod::Month);
            WaitForRows(list);
        }
        {
            TFormPayments list;
            list.show();
            WaitForRows(list);
            QCOMPARE(list.findChild<QComboBox *>("ComboPeriod")->currentIndex(), int(TListPeriod::Month));
            const QDate today = QDate::currentDate();
            // The month runs from its first day to today.
            QCOMPARE(ShownIds(list), IdsWithin(seeded, QDate(today.year(), today.month(), 1), today));
        }
        CurrentUser.Id = 8;
        {
            TFormPayments list;
            list.show();
            WaitForRows(list);
            // A user who never chose gets the default, today.
            QCOMPARE(list.findChild<QComboBox *>("ComboPeriod")->currentIndex(), int(TListPeriod::Today));
        }
        CurrentUser = before;
    }

    void newerPeriodReplacesOlderRead()
    {
        TTestDb db;
        db.OpenDataModule();
        const QList<TSeeded> seeded = SeedAroundBounds();
        TFormPayments list;
        list.show();
        // Each choice comes while the read of the one before still runs.
        Pick(list, TListPeriod::All);
        Pick(list, TListPeriod::Week);
        WaitForRows(list);
        // Whatever the older reads still deliver comes now, and is dropped.
        QTest::qWait(200);
        const QDate today = QDate::currentDate();
        // Only the week's rows may remain, from its Monday to today.
        QCOMPARE(ShownIds(list), IdsWithin(seeded, PeriodFirstDay(TListPeriod::Week, today), today));
    }

    void cancelKeepsTheWholeRows()
    {
        TTestDb db;
        db.OpenDataModule();
        const QList<TSeeded> seeded = SeedAroundBounds();
        TFormPayments list;
        list.show();
        WaitForRows(list);
        const QList<int> todays = ShownIds(list);
        // All starts a read, during which the progress line shows.
        Pick(list, TListPeriod::All);
        auto *progress = list.findChild<TReadProgressLine *>();
        QVERIFY(!progress->isHidden());
        // Cancelling ends the read at once: the checks below come without any wait.
        progress->findChild<QPushButton *>("ButtonReadCancel")->click();
        QVERIFY(!list.IsReading());
        QVERIFY(progress->isHidden());
        QTest::qWait(200);
        // The cancelled read's rows never arrive: the rows before it stay whole.
        QCOMPARE(ShownIds(list), todays);
        // Guards the check above: if all payments were today's, keeping the rows would prove
        // nothing.
        QVERIFY(todays != IdsWithin(seeded, {}, {}));
    }

    void closingDuringReadLeavesNoWorker()
    {
        TTestDb db;
        db.OpenDataModule();
        SeedAroundBounds();
        // Made on the heap so it can be deleted while its read still runs.
        auto *list = new TFormPayments;
        list->show();
        Pick(*list, TListPeriod::All);
        QVERIFY(list->IsReading());
        // Closed and gone before the read could deliver its rows.
        list->close();
        delete list;
        // No read outlives the deleted list.
        QCOMPARE(RunningReads(), 0);
    }
};

// Creates the application and runs every private slot as a test.
QTEST_MAIN(TestPaymentsPeriod)
#include "test_payments_period.moc"
