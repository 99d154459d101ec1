// The report of vehicles present at a moment, on a prepared car park: the
// present moment on show, a stay's exact in and out moments, paid time texts.
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

#include "data/UnitData.h"
#include "operations/PaidTime.h"
#include "operations/UnitAutoOutForm.h"
#include "reports/UnitReportAuto.h"
#include "reports/UnitReportService.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/OpsKit.h"
#include "tests/support/ReportCarPark.h"
#include "tests/support/TestDb.h"
#include "tests/support/StoreRows.h"

namespace {

// Collects the GOSNOMER column of the report's memory table in row order, so one QCOMPARE checks
// both which vehicles are listed and their order; an empty table gives an empty list.
QStringList Numbers(const TFormReportService &form)
{
    QStringList numbers;
    for (int row = 0; row < form.RxMemoryDataExItems->RecordCount(); ++row)
        numbers << form.RxMemoryDataExItems->Value(row, "GOSNOMER").toString();
    return numbers;
}

// Parses the moment as "dd.MM.yyyy hh:mm", puts its date into the day filter and its time into the
// time edit, then clicks the filter button. For example, "01.05.2021 07:59" sets the day to 1 May
// 2021 and the time to 07:59. A string in any other format gives an invalid QDateTime.
void ShowMoment(TFormReportService &form, const QString &moment)
{
    const QDateTime at = QDateTime::fromString(moment, "dd.MM.yyyy hh:mm");
    form.EditDateStartFilter->SetDay(at.date());
    form.EditStartTime->setTime(at.time());
    QTest::mouseClick(form.ButtonFilter, Qt::LeftButton);
    // A failing QVERIFY returns only from this helper. The calling test is marked failed but goes
    // on to its own checks.
    QVERIFY(ReportReadEnded(form));
}

} // namespace

// Each slot runs against a fresh TReportCase that is built in init and destroyed in cleanup, so
// rows that one test inserts never reach the next.
class TestReportsService : public QObject {
    Q_OBJECT

    std::unique_ptr<TReportCase> FCase;

private slots:
    void init() { FCase = std::make_unique<TReportCase>(); }
    void cleanup() { FCase.reset(); }

    // Opened without a filter, the report shows the present: today's date, a time within two
    // minutes of now, and only the long-numbered vehicle. The 120-second margin allows for the
    // clock moving between show and the check.
    void showListsTheVehiclesParkedNow()
    {
        TFormReportService form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        QCOMPARE(form.EditDateStartFilter->Day(), QDate::currentDate());
        QVERIFY(qAbs(form.EditStartTime->time().secsTo(QTime::currentTime())) < 120);
        // The expected number is the long number cut to its first twenty characters, which is how
        // the row holds it.
        QCOMPARE(Numbers(form), QStringList{TReportCarPark::LongNumber.left(20)});
        // A stay that has no exit yet shows "--" as its out time.
        QCOMPARE(form.RxMemoryDataExItems->Value(0, "TIME_OUT_STR").toString(), QString("--"));
        QCOMPARE(form.RxMemoryDataExItems->Value(0, "NAME").toString(), QString("A-02"));
        QCOMPARE(form.RxMemoryDataExItems->Value(0, "SUMMA"), QVariant(151.50));
        // The paid time is compared as text made by GetMinutesStr, so this checks the value and
        // leaves the format to that function.
        QCOMPARE(form.RxMemoryDataExItems->Value(0, "MINUTES").toString(), GetMinutesStr(1440));
    }

    // The rows probe the edges of one stay from 08:00 to 18:00 on 1 May 2021. One minute before
    // the entry and one minute after the exit show nothing, while the entry minute and the exit
    // minute both list the vehicle, so both ends are inclusive. The last row expects two vehicles,
    // in the listed order.
    void momentAtTheEdgesOfAStay_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("before the entry") << "01.05.2021 07:59" << QStringList{};
        QTest::newRow("at the entry") << "01.05.2021 08:00" << QStringList{"А777АА77"};
        QTest::newRow("at the exit") << "01.05.2021 18:00" << QStringList{"А777АА77"};
        QTest::newRow("after the exit") << "01.05.2021 18:01" << QStringList{};
        QTest::newRow("a stay without a place is skipped") << "05.05.2021 11:00" << QStringList{};
        QTest::newRow("two at once") << "31.05.2021 23:00"
                                     << QStringList{TReportCarPark::LongNumber.left(20), "O'N_%7"};
    }

    // Each data row opens a new form and waits for its first read before showing the given moment.
    // Because of that wait, the refilter cannot overlap the opening read.
    void momentAtTheEdgesOfAStay()
    {
        QFETCH(QString, moment);
        QFETCH(QStringList, numbers);
        TFormReportService form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        ShowMoment(form, moment);
        QCOMPARE(Numbers(form), numbers);
    }

    // At a past moment the row carries the real exit time, the entry as a stored date-time number,
    // 90 minutes of paid time, the place's id and the stay's payment of 100.40.
    void pastMomentShowsExitAndPaidTime()
    {
        TFormReportService form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        ShowMoment(form, "01.05.2021 12:00");
        const TMemTable *t = form.RxMemoryDataExItems;
        QCOMPARE(t->Value(0, "TIME_OUT_STR").toString(), QString("01.05.2021 18:00:00"));
        // TIME_IN is compared as a double against TReportCarPark::At, so both sides use the same
        // date-time encoding rather than text.
        QCOMPARE(t->Value(0, "TIME_IN").toDouble(), TReportCarPark::At("2021-05-01 08:00:00"));
        QCOMPARE(t->Value(0, "MINUTES").toString(), GetMinutesStr(90));
        QCOMPARE(t->Value(0, "ID").toInt(), FCase->Park.PlaceA01);
        QCOMPARE(t->Value(0, "SUMMA"), QVariant(100.40));  // the stay's payment

        // The same table pointer t is read again after the second filter. On 11 May the only
        // vehicle present has an empty MINUTES text.
        ShowMoment(form, "11.05.2021 12:00");
        QCOMPARE(Numbers(form), QStringList{"В123ОР177"});
        QCOMPARE(t->Value(0, "MINUTES").toString(), QString());
    }

    // Reset after a past moment has to bring back both today's date and the present vehicle, not
    // just clear the inputs.
    void resetShowsThePresentMoment()
    {
        TFormReportService form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        ShowMoment(form, "01.05.2021 12:00");
        QTest::mouseClick(form.ButtonFilterClear, Qt::LeftButton);
        QVERIFY(ReportReadEnded(form));
        QCOMPARE(form.EditDateStartFilter->Day(), QDate::currentDate());
        QCOMPARE(Numbers(form), QStringList{TReportCarPark::LongNumber.left(20)});
    }

    // With the day cleared and a time set, the filter refuses. Exactly one message box appears, it
    // is answered with the queued "Отмена", and the rows of the first read stay on show.
    void timeWithoutDateIsRefusedAndTheRowsStay()
    {
        TFormReportService form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        form.EditDateStartFilter->Clear();
        form.EditStartTime->setTime(QTime(12, 30));
        TModalAnswer answer;
        // The answer is queued before the click because the message box appears during it.
        // Pending() being 0 afterwards shows that the queued answer was used.
        answer.Press("Отмена");
        QTest::mouseClick(form.ButtonFilter, Qt::LeftButton);
        QVERIFY(ReportReadEnded(form));
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().size(), 1);
        QCOMPARE(answer.Seen().at(0).Text, QString("Не задана дата отчета"));
        QCOMPARE(Numbers(form), QStringList{TReportCarPark::LongNumber.left(20)});
    }

    // What a stay was paid is one figure: the check-out, the entries report
    // and this report all sum the stay's payments.
    void stayPaidAgreesWithCheckOutAndEntries()
    {
        using namespace OpsKit;
        // The stay begins with one hour paid at 100. It is then backdated and charged a debt
        // payment of 5000 for 50 units. Every report is therefore expected to show 100 + 5000 =
        // 5100 and GetMinutesStr(60 + 3000).
        const TTarif hour = SeedTarif("Час", 100, 1, 2);
        TAuto vehicle = DModule->GetAutoById(SeedAuto("Т500ТТ77"));
        TPlace place = DModule->GetPlaceById(SeedPlace("C-01"));
        const TPayment atEntry = BuildPayment(vehicle.Id, hour, 1, 100, QString());
        // The visit is started with a copy whose Minutes is zeroed, while the entry payment's
        // minutes are passed separately as the last argument.
        TPayment spent = atEntry;
        spent.Minutes = 0;
        StoreRows::OpenShift();
        QVERIFY(DModule->StartVisitWithNewPayment(&vehicle, &place, &spent, atEntry.Minutes));
        // The vehicle is reloaded so that vehicle.ActionId names the stay just started;
        // BackdateStay and PayStayDebt both take it.
        vehicle = DModule->GetAutoById(vehicle.Id);
        BackdateStay(vehicle.ActionId, 10);
        TPayment debt = BuildPayment(vehicle.Id, hour, 50, 5000, QString());
        QVERIFY(DModule->PayStayDebt(&debt, vehicle.ActionId, vehicle.MinutesPaied));
        // The vehicle is reloaded again so the check-out sees the paid minutes and state left by
        // the debt payment.
        vehicle = DModule->GetAutoById(vehicle.Id);

        QString checkOutPaid;
        QStringList counted;
        TModalAnswer answer;
        // While the check-out dialog is open, the handler reads its paid sum and the second column
        // of each payment, then closes the dialog through ButtonClose.
        answer.Do([&](QWidget *dialog) {
            checkOutPaid = Child<QLineEdit>(dialog, "EditPaiedSumma")->text();
            auto *list = Child<QTreeWidget>(dialog, "ListPayments");
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                counted << list->topLevelItem(i)->text(1);
            ClickLater(dialog, "ButtonClose");
        });
        TFormAutoOut checkOut;
        // The check-out is expected to return false, since the handler leaves by ButtonClose.
        QVERIFY(!checkOut.Execute(&vehicle));
        // Amounts use a no-break space (U+00A0) as the thousands separator and a comma for
        // decimals, so 5100 reads "5 100,00 руб.".
        QCOMPARE(checkOutPaid, QString("5\u00A0100,00 руб."));
        // The list is sorted so the check does not depend on the order in which the dialog lists
        // the payments.
        counted.sort();
        QCOMPARE(counted, QStringList({"100,00", "5\u00A0000,00"}));

        TFormReportService present;
        present.show();
        QVERIFY(ReportReadEnded(present));
        // The row is found by number because the present report also lists the prepared car park's
        // vehicle. Locate returns a negative value when nothing matches.
        const int presentRow = present.RxMemoryDataExItems->Locate("GOSNOMER", "Т500ТТ77");
        QVERIFY(presentRow >= 0);
        QCOMPARE(present.RxMemoryDataExItems->Value(presentRow, "SUMMA").toDouble(), 5100.0);
        QCOMPARE(present.RxMemoryDataExItems->Value(presentRow, "MINUTES").toString(), GetMinutesStr(60 + 3000));

        TFormReportAuto entries;
        entries.show();
        // The stay entered before the report's two days: every day is asked for.
        entries.EditDateStartFilter->Clear();
        entries.EditDateEndFilter->Clear();
        entries.ButtonFilterClick();
        QVERIFY(ReportReadEnded(entries));
        const int entriesRow = entries.RxMemoryDataExItems->Locate("ID", vehicle.ActionId);
        QVERIFY(entriesRow >= 0);
        QCOMPARE(entries.RxMemoryDataExItems->Value(entriesRow, "SUMMA").toDouble(), 5100.0);
        QCOMPARE(entries.RxMemoryDataExItems->Value(entriesRow, "MINUTES").toString(), GetMinutesStr(60 + 3000));
    }

    // Exporting the moment 31.05.2021 23:00 writes a heading with that moment and rows numbered 1
    // and 2. Each row has its place id, number, entry and exit in ISO form, sum and paid time. The
    // stay still present shows "--" as its exit.
    void exportOfAPastMoment()
    {
        TShownWorkbooks shown;
        TFormReportService form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        ShowMoment(form, "31.05.2021 23:00");
        QVERIFY(ReportExported(form));
        // value(0) returns an empty string when no workbook was recorded, instead of asserting as
        // at(0) would; the comparisons that follow then fail.
        const QJsonArray rows = ReadWorkbookRows(shown.Files.value(0));
        QCOMPARE(rows.at(1).toArray().at(1).toString(), QString("По состоянию на 31.05.2021 23:00"));
        // Each workbook row is an array whose first element is the band name. The Band helpers
        // pick one column index from the rows of the named band.
        QCOMPARE(BandIntColumn(rows, "Range", 1), QList<int>({1, 2}));
        QCOMPARE(BandIntColumn(rows, "Range", 2), QList<int>({FCase->Park.PlaceA02, FCase->Park.PlaceB01}));
        QCOMPARE(BandColumn(rows, "Range", 4), QStringList({TReportCarPark::LongNumber.left(20), "O'N_%7"}));
        QCOMPARE(BandColumn(rows, "Range", 5).at(1), QString("2021-05-31T22:00:00"));
        QCOMPARE(BandColumn(rows, "Range", 6), QStringList({"--", "2021-06-01T02:00:00"}));
        QCOMPARE(BandNumberColumn(rows, "Range", 7), QList<double>({151.50, 150.50}));
        QCOMPARE(BandColumn(rows, "Range", 8), QStringList({GetMinutesStr(1440), GetMinutesStr(240)}));
    }
};

QTEST_MAIN(TestReportsService)
#include "test_reports_service.moc"
