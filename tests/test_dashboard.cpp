// The dashboard's figures on a small known car park at a fixed moment,
// against counts made by isql-fb on the same database, and the window that
// shows them.
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QTest>
#include <QTreeWidget>
#include <QValueAxis>

#include <cmath>

#include "data/UnitData.h"
#include "platform/FbDatabase.h"
#include "shell/UnitDashboard.h"
#include "shell/UnitMain.h"
#include "tests/support/OpsKit.h"
#include "tests/support/ShellFixture.h"
#include "tests/support/TestDb.h"

using namespace OpsKit;

namespace {

// Saturday 12.12.2026 15:30; a week before is Saturday 05.12.2026.
const QString NowText = "2026-12-12 15:30:00";

// Parses text in the form "2026-12-12 15:30:00" into the TDateTime the data module takes; text in
// any other form gives an invalid QDateTime.
TDateTime At(const QString &AText)
{
    return DateTimeFromQt(QDateTime::fromString(AText, "yyyy-MM-dd HH:mm:ss"));
}

// Inserts one stay of ACTION_TYPE 1: an empty AOut leaves it open (ACTION_TYPE2 0, OUT_TIME NULL),
// otherwise it is closed (ACTION_TYPE2 2, OUT_TIME quoted). CREATED_TIME takes the check-in time.
void Stay(int AAutoId, int APlaceId, const QString &AIn, const QString &AOut, int AMinutesPaid)
{
    // %3 occurs twice, so IN_TIME and CREATED_TIME both get AIn; the two-argument arg fills %3 and
    // %4 in a single pass.
    Exec(QString("INSERT INTO AUTO_ACTION (ID_AUTO, ACTION_TYPE, ACTION_TYPE2, IN_TIME, OUT_TIME, ID_PLACE, "
                 "MINUTES_PAIED, CREATED_TIME) VALUES (%1, 1, %2, '%3', %4, %5, %6, '%3')")
             .arg(AAutoId)
             .arg(AOut.isEmpty() ? 0 : 2)
             .arg(AIn, AOut.isEmpty() ? QString("NULL") : "'" + AOut + "'")
             .arg(APlaceId)
             .arg(AMinutesPaid));
}

// Inserts one payment; arg(double) writes 70.5 as "70.5" and 100 as "100".
void Payment(int AAutoId, double ASumma, const QString &AWhen)
{
    Exec(QString("INSERT INTO PAYMENTS (ID_AUTO, SUMMA, CREATED_TIME) VALUES (%1, %2, '%3')")
             .arg(AAutoId)
             .arg(ASumma)
             .arg(AWhen));
}

// Three places, two of them busy now; stays and payments today, a week ago
// before and after the same time of day, inside and outside the 30 days.
struct TDashboardPark {
    // The auto ids that the longest-stays checks expect, in that order.
    int Oldest = 0, Today = 0;
    void Seed()
    {
        // Three places against two open stays gives one free and two busy.
        const int p1 = SeedPlace("A-01"), p2 = SeedPlace("A-02"), p3 = SeedPlace("B-01");
        Today = SeedAuto("А111АА77");
        Oldest = SeedAuto("В222ВВ77");
        const int other = SeedAuto("С333СС77");
        // Only this stay and the next are open, so they alone make the longest-stays list and the
        // count of present cars.
        Stay(Today, p1, "2026-12-12 10:10:00", "", 60);
        Stay(Oldest, p2, "2026-12-10 08:20:00", "", 6000);
        Stay(other, p3, "2026-12-11 09:05:00", "2026-12-11 18:45:00", 600);
        // Entered at 09:00 a week ago, before 15:30, so it is the one week-ago entry; the 16:00
        // stay that follows is not.
        Stay(other, p3, "2026-12-05 09:00:00", "2026-12-05 11:00:00", 120);
        Stay(other, p3, "2026-12-05 16:00:00", "2026-12-05 17:00:00", 60);
        Stay(other, p3, "2026-11-01 09:00:00", "2026-11-01 10:00:00", 60);
        // Today up to 15:30: 100 + 200 = 300.
        Payment(Today, 100, "2026-12-12 09:00:00");
        Payment(Today, 200, "2026-12-12 15:00:00");
        Payment(Today, 40, "2026-12-12 15:45:00");  // after the moment: not yet today's
        // A week ago up to 15:30 only this 300 counts; the 50 at 17:00 is later in the day.
        Payment(other, 300, "2026-12-05 10:00:00");
        Payment(other, 50, "2026-12-05 17:00:00");
        // 20.11 falls inside the 30 days starting 13.11, at index 7 of RevenueByDay.
        Payment(other, 70.5, "2026-11-20 12:00:00");
        Payment(other, 999, "2026-11-01 12:00:00");  // before the 30 days
    }
};

} // namespace

class TestDashboard : public QObject {
    Q_OBJECT

private slots:
    // Seeds the park, takes the figures at Saturday 15:30 and checks each one against a count that
    // isql makes on the same database.
    void figuresAgreeWithCountsMadeByIsql()
    {
        TTestDb db;
        db.OpenDataModule();
        TDashboardPark park;
        park.Seed();
        // The figures are taken before the data module closes; every isql check below runs after
        // that.
        const TDashboardFigures f = DModule->GetDashboardFigures(At(NowText));
        db.CloseDataModule();

        const auto value = [&](const QString &sql) { return db.IsqlValue(sql + ";"); };
        // An open stay, as Stay writes it with an empty out time.
        const QString openStay = "ACTION_TYPE = 1 AND ACTION_TYPE2 <> 2";
        QCOMPARE(QString::number(f.PlacesBusy),
                 value("SELECT COUNT(DISTINCT ID_PLACE) FROM AUTO_ACTION WHERE " + openStay));
        QCOMPARE(QString::number(f.PlacesFree + f.PlacesBusy), value("SELECT COUNT(*) FROM PLACES"));
        // From midnight up to the moment itself; the 40 paid at 15:45 falls outside.
        QCOMPARE(f.RevenueToday,
                 value("SELECT SUM(SUMMA) FROM PAYMENTS WHERE CREATED_TIME BETWEEN '2026-12-12 00:00' AND '"
                       + NowText + "'").toDouble());
        QCOMPARE(f.RevenueToday, 300.0);
        // A week ago, stopping at the same time of day with the end excluded.
        QCOMPARE(f.RevenueWeekAgo,
                 value("SELECT SUM(SUMMA) FROM PAYMENTS WHERE CREATED_TIME >= '2026-12-05 00:00' "
                       "AND CREATED_TIME < '2026-12-05 15:30'").toDouble());
        QCOMPARE(QString::number(f.EntriesToday),
                 value("SELECT COUNT(*) FROM AUTO_ACTION WHERE IN_TIME BETWEEN '2026-12-12 00:00' AND '" + NowText + "'"));
        QCOMPARE(QString::number(f.EntriesWeekAgo),
                 value("SELECT COUNT(*) FROM AUTO_ACTION WHERE IN_TIME >= '2026-12-05 00:00' "
                       "AND IN_TIME < '2026-12-05 15:30'"));
        QCOMPARE(f.EntriesWeekAgo, 1);

        // Revenue by day: the 30 days ending today, each against its own sum.
        QCOMPARE(f.RevenueByDay.size(), 30);
        // Without headings isql prints one "date sum" line per day; 13.11 is the first of the 30
        // days ending 12.12.
        const QString byDay = db.Isql("SET HEADING OFF;\nSELECT CAST(CREATED_TIME AS DATE), SUM(SUMMA) FROM PAYMENTS "
                                      "WHERE CREATED_TIME >= '2026-11-13' AND CREATED_TIME <= '" + NowText
                                      + "' GROUP BY 1;");
        QList<double> expected(30, 0.0);
        for (const QString &line : byDay.split('\n', Qt::SkipEmptyParts)) {
            const QStringList parts = line.simplified().split(' ');
            // Any line that does not split into exactly two parts is skipped, including blank or
            // separator lines.
            if (parts.size() != 2)
                continue;
            const QDate day = QDate::fromString(parts[0], "yyyy-MM-dd");
            // The index is 29 minus the days before today: 12.12 gives 29, 20.11 gives 7 and 13.11
            // gives 0.
            expected[29 - int(day.daysTo(QDate(2026, 12, 12)))] = parts[1].toDouble();
        }
        QCOMPARE(f.RevenueByDay, expected);
        QCOMPARE(f.RevenueByDay.last(), 300.0);
        QCOMPARE(f.RevenueByDay.first(), 0.0);

        // Vehicles present at each of the 168 hour marks, counted by isql in one script.
        QCOMPARE(f.PresentByHour.size(), 168);
        // The last hour mark is the hour at or before the moment: 15:30 gives 15:00.
        QCOMPARE(DateTimeToQt(f.LastHour), QDateTime(QDate(2026, 12, 12), QTime(15, 0)));
        QString script = "SET HEADING OFF;\n";
        for (int k = 0; k < 168; ++k) {
            // Mark k lies 167 − k hours before 15:00 on 12.12, so k = 0 is 15:00 on 05.12.
            const QString mark = QDateTime(QDate(2026, 12, 12), QTime(15, 0)).addSecs(-3600 * (167 - k))
                                     .toString("yyyy-MM-dd HH:mm:ss");
            // A car counts at a mark if it had checked in by then and either is still open or left
            // after the mark.
            script += QString("SELECT COUNT(*) FROM AUTO_ACTION WHERE ACTION_TYPE = 1 AND IN_TIME <= '%1' "
                              "AND (ACTION_TYPE2 <> 2 OR OUT_TIME > '%1');\n").arg(mark);
        }
        QList<int> present;
        for (const QString &line : db.Isql(script).split('\n', Qt::SkipEmptyParts))
            present << line.trimmed().toInt();
        QCOMPARE(f.PresentByHour, present);
        QVERIFY(*std::max_element(present.begin(), present.end()) == 2);

        // Longest first: Oldest has been in since 10.12 08:20 and Today since 10:10.
        QCOMPARE(f.LongestStays.size(), 2);
        QCOMPARE(f.LongestStays[0].AutoId, park.Oldest);
        QCOMPARE(f.LongestStays[0].PlaceName, QString("A-02"));
        QCOMPARE(f.LongestStays[1].AutoId, park.Today);
    }

    // Opens the dashboard on the same park, then checks the labels, the lists and both charts, and
    // checks that the window follows changes made elsewhere.
    void windowShowsTheFigures()
    {
        TShellFixture shell;
        TDashboardPark park;
        park.Seed();
        shell.Login(AdminLogin, AdminPassword);
        FormMain->show();
        FormMain->ActionDashboard->trigger();
        QVERIFY(FormDashboard);
        // The update label stays empty until the first load has filled the window.
        QTRY_VERIFY(!FormDashboard->LabelUpdated->text().isEmpty());
        QCOMPARE(FormDashboard->LabelPlaces->text(), QString("Места\nсвободно: 1\nзанято: 2"));
        QCOMPARE(FormDashboard->ListLongestStays->topLevelItemCount(), 2);
        QCOMPARE(FormDashboard->ListLongestStays->topLevelItem(0)->text(0), QString("В222ВВ77"));
        // Today's stay paid one hour and has stood longer: its unpaid time is red.
        QCOMPARE(FormDashboard->ListLongestStays->topLevelItem(1)->foreground(4).color(), QColor(Qt::red));
        auto *bars = qobject_cast<QBarSeries *>(FormDashboard->ChartRevenue->chart()->series().first());
        QVERIFY(bars);
        QCOMPARE(bars->barSets().first()->count(), 30);
        auto *line = qobject_cast<QLineSeries *>(FormDashboard->ChartPresence->chart()->series().first());
        QVERIFY(line);
        QCOMPARE(line->count(), 168);
        // Whole numbers under every tick, none repeated; one date tick per midnight.
        for (QChartView *view : {FormDashboard->ChartRevenue, FormDashboard->ChartPresence}) {
            auto *counts = qobject_cast<QValueAxis *>(view->chart()->axes(Qt::Vertical).first());
            QVERIFY(counts);
            // For example, a range of 0 to 4 with 5 ticks gives a step of 1; a step of 0.5 would
            // put repeated whole labels under "%d".
            const double step = (counts->max() - counts->min()) / (counts->tickCount() - 1);
            QVERIFY2(step >= 1 && step == std::floor(step), qPrintable(QString::number(step)));
            QCOMPARE(counts->labelFormat(), QString("%d"));
        }
        auto *days = qobject_cast<QDateTimeAxis *>(FormDashboard->ChartPresence->chart()->axes(Qt::Horizontal).first());
        QVERIFY(days);
        QCOMPARE(days->min().time(), QTime(0, 0));
        // The range starts at midnight, so a span of 7 days needs 8 ticks.
        QCOMPARE(days->tickCount(), int(days->min().daysTo(days->max())) + 1);

        // A check-out committed by a connection of its own (another desk)
        // shows through the stays event, without a manual refresh.
        TDbConnection desk;
        // A second connection, so that the commit comes from outside the shell's own session.
        desk.Open(shell.Db.DatabaseFile(), "SYSDBA", "gravelpit");
        // Closes Today's open stay the way Stay marks a stay as closed.
        desk.ExecuteSql("UPDATE AUTO_ACTION SET ACTION_TYPE2 = 2, OUT_TIME = CURRENT_TIMESTAMP "
                        "WHERE ACTION_TYPE2 = 0 AND ID_AUTO = " + QString::number(park.Today));
        // Waits up to 10 s for the event to reach the window: 2 free and 1 busy.
        QTRY_COMPARE_WITH_TIMEOUT(FormDashboard->LabelPlaces->text(), QString("Места\nсвободно: 2\nзанято: 1"), 10000);
        QCOMPARE(FormDashboard->ListLongestStays->topLevelItemCount(), 1);

        // On demand too.
        desk.ExecuteSql("DELETE FROM AUTO_ACTION WHERE ID_AUTO = " + QString::number(park.Oldest));
        // Deleting the stays raises nothing the test waits for, so the figures change only through
        // this click: 3 free and 0 busy.
        FormDashboard->ButtonRefresh->click();
        QCOMPARE(FormDashboard->LabelPlaces->text(), QString("Места\nсвободно: 3\nзанято: 0"));
    }
};

// Builds main, which runs each private slot as a test.
QTEST_MAIN(TestDashboard)
#include "test_dashboard.moc"
