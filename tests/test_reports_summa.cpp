// The revenue report on a prepared car park: filters, whole-ruble amounts,
// the exact total and the export into its template.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTreeView>
#include <QTimer>

#include <array>
#include <cmath>
#include <QToolButton>

#include "data/UnitData.h"
#include "platform/FbDatabase.h"
#include "reports/ReportTexts.h"
#include "reports/A7Rep.h"
#include "platform/ReadProgressLine.h"
#include "reports/UnitReportAuto.h"
#include "reports/UnitReportService.h"
#include "reports/UnitReportSumma.h"
#include "shell/UnitMain.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/ReportCarPark.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

namespace {

// Reads each row's DAY, a stored date-time number, converts it through DateTimeToQt and keeps only
// the date, in table order.
QList<QDate> ShownDays(const TFormReportSumma &form)
{
    QList<QDate> days;
    for (int row = 0; row < form.RxMemoryDataExItems->RecordCount(); ++row)
        days << DateTimeToQt(form.RxMemoryDataExItems->Value(row, "DAY").toDouble()).date();
    return days;
}

// The days of the filter's payments as the payments list gives them, row by row.
QList<QDate> PaymentDays(const TPaymentFilter &filter)
{
    // A day is appended only when it differs from the last one appended, so runs of payments on
    // one day collapse. The list order decides the result: 1 May, 15 May, 1 May gives three
    // entries.
    QList<QDate> days;
    for (const TPayment &payment : DModule->GetPaymentList(filter))
        if (days.isEmpty() || days.last() != DateTimeToQt(payment.PayTime).date())
            days << DateTimeToQt(payment.PayTime).date();
    return days;
}

// Inserts one payment directly with tariff 0, volume 1, zero minutes and creator 1, and returns
// its ID through RETURNING. These inserts bypass the application's payment code, so edge times and
// amounts can be placed exactly.
int AddPayment(int autoId, double summa, const QString &created, int method, int voidOf = 0)
{
    TDbQuery q(DModule->Connection(),
               "INSERT INTO PAYMENTS (ID_AUTO, SUMMA, ID_TARIF, VOLUME, MINUTES, COMMENTS, CREATED_BY, CREATED_TIME, "
               "PAY_METHOD, VOID_OF) VALUES (:auto_, :summa_, 0, 1, 0, 'добавлен', 1, :created_, :method_, :void_) "
               "RETURNING ID");
    // The created moment goes through TReportCarPark::At, which the callers feed millisecond
    // strings such as "2021-05-31 23:59:59.999".
    q.Bind("auto_", autoId).Bind("summa_", summa).BindDateTime("created_", TReportCarPark::At(created));
    // Only a positive voidOf is bound; zero or less binds NULL, so the row is then not a void of
    // any payment.
    q.Bind("method_", method).Bind("void_", voidOf > 0 ? QVariant(voidOf) : QVariant());
    q.Execute();
    return q.AsInt("ID");
}

// One day's figures in kopecks: payments, cash, card, voids, total.
using TDayFigures = std::array<qint64, 5>;

// Money fields become kopecks through llround(x * 100) so that floating noise does not break
// equality. For example, 100.40 * 100 may come out as 10039.999…, and llround gives 10040.
// PAYMENTS is a count and is read as it is. The array order follows TDayFigures: payments, cash,
// card, voids, total.
QMap<QDate, TDayFigures> ShownFigures(const TFormReportSumma &form)
{
    const TMemTable *t = form.RxMemoryDataExItems;
    const auto kopecks = [t](int row, const char *field) { return qint64(std::llround(t->Value(row, field).toDouble() * 100)); };
    QMap<QDate, TDayFigures> figures;
    for (int row = 0; row < t->RecordCount(); ++row)
        figures.insert(DateTimeToQt(t->Value(row, "DAY").toDouble()).date(),
                       {t->Value(row, "PAYMENTS").toLongLong(), kopecks(row, "CASH"), kopecks(row, "CARD"),
                        kopecks(row, "VOIDS"), kopecks(row, "SUMMA")});
    return figures;
}

// The same figures summed row by row over the payments list of the filter.
QMap<QDate, TDayFigures> RowByRowFigures(const TPaymentFilter &filter, qint64 &total)
{
    QMap<QDate, TDayFigures> figures;
    // total is an out parameter and is reset here, so the caller's starting value never matters.
    total = 0;
    for (const TPayment &payment : DModule->GetPaymentList(filter)) {
        // Each payment counts once. Its amount goes to card when Method is PayCard and to cash
        // otherwise, also to voids when VoidOf is set, and always to the day's sum and the running
        // total. For example, the -100.40 cash void adds -10040 to cash, voids and sum.
        const qint64 kopecks = std::llround(payment.Summa * 100);
        TDayFigures &day = figures[DateTimeToQt(payment.PayTime).date()];
        day[0] += 1;
        day[payment.Method == PayCard ? 2 : 1] += kopecks;
        if (payment.VoidOf != 0)
            day[3] += kopecks;
        day[4] += kopecks;
        total += kopecks;
    }
    return figures;
}

} // namespace

// Each slot gets a fresh TReportCase from init, which cleanup destroys, so inserted payments and
// stays stay within one test.
class TestReportsSumma : public QObject {
    Q_OBJECT

    std::unique_ptr<TReportCase> FCase;

private slots:
    void init() { FCase = std::make_unique<TReportCase>(); }
    void cleanup() { FCase.reset(); }

    // Every report's preview prints its title, period, rows and totals.
    void previewPrintsAPdfWithTheTotals()
    {
        // The May filter leaves three days. The revenue PDF must hold the title, the period, the
        // label's total with 3 payments, and 15 May, but not 1 June.
        TFormReportSumma summa;
        summa.show();
        QVERIFY(ReportReadEnded(summa));
        summa.EditDateStartFilter->SetDay(QDate(2021, 5, 1));
        summa.EditDateStopFilter->SetDay(QDate(2021, 5, 31));
        summa.ButtonFilterClick();
        QVERIFY(ReportReadEnded(summa));
        QCOMPARE(ShownDays(summa).size(), 3);
        const QString revenue = PreviewPdfText(summa);
        QVERIFY2(revenue.contains("Отчет о выручке"), qPrintable(revenue));
        QVERIFY2(revenue.contains("Период: 01.05.2021 — 31.05.2021"), qPrintable(revenue));
        // The expected text is built from LabelSumma, so this checks that the preview and the
        // label agree rather than pinning a figure.
        QVERIFY2(revenue.contains("Всего: " + summa.LabelSumma->text() + "; платежей: 3"), qPrintable(revenue));
        QVERIFY2(revenue.contains("15.05.2021"), qPrintable(revenue));
        QVERIFY(!revenue.contains("01.06.2021"));

        // With both dates cleared, the entries report lists all four prepared stays.
        TFormReportAuto entries;
        entries.show();
        QVERIFY(ReportReadEnded(entries));
        entries.EditDateStartFilter->Clear();
        entries.EditDateEndFilter->Clear();
        entries.ButtonFilterClick();
        QVERIFY(ReportReadEnded(entries));
        const QString stays = PreviewPdfText(entries);
        QVERIFY2(stays.contains("Учет въездов ТС"), qPrintable(stays));
        QVERIFY2(stays.contains("Всего записей: 4"), qPrintable(stays));
        QVERIFY(stays.contains("А777АА77"));

        TFormReportService present;
        present.show();
        QVERIFY(ReportReadEnded(present));
        const QString now = PreviewPdfText(present);
        QVERIFY2(now.contains("Всего записей: 1"), qPrintable(now));
        // Only the first twelve characters of the long number are required in the present report's
        // text.
        QVERIFY(now.contains(TReportCarPark::LongNumber.left(12)));
    }

    // A report long enough for several pages repeats its column heads.
    void previewOfManyRowsRunsOverPages()
    {
        // The dates are cleared first, and the 120 stays are inserted directly before the filter
        // click, so the read sees 4 + 120 = 124 records. At least three column heads and two form
        // feeds mean at least three pages.
        TFormReportAuto entries;
        entries.show();
        QVERIFY(ReportReadEnded(entries));
        entries.EditDateStartFilter->Clear();
        entries.EditDateEndFilter->Clear();
        for (int i = 0; i < 120; ++i)
            StoreRows::Exec(QString("INSERT INTO AUTO_ACTION (ID_AUTO, ACTION_TYPE, ID_PLACE, IN_TIME, OUT_TIME, "
                                   "ACTION_TYPE2, CREATED_TIME) VALUES (%1, 1, %2, '2021-04-01 10:00', "
                                   "'2021-04-01 11:00', 2, '2021-04-01 10:00')")
                               .arg(FCase->Park.Auto777).arg(FCase->Park.PlaceB01));
        entries.ButtonFilterClick();
        QVERIFY(ReportReadEnded(entries));
        const QString text = PreviewPdfText(entries);
        QVERIFY2(text.contains("Всего записей: 124"), qPrintable(text));
        QVERIFY(text.count("Время въезда") >= 3);
        QVERIFY(text.count(QChar('\f')) >= 2);
    }

    // The frame shows at once with the progress line; a newer filter replaces
    // the read still running, so only its rows arrive; "Отмена" drops a read
    // and keeps the rows shown; closing while reading leaves no worker.
    void newerFilterReplacesTheReadAndCancelKeepsTheRows()
    {
        // Builds a payment filter with only the plate set and returns that filter's days as the
        // payments list gives them.
        const auto daysOf = [](const QString &plate) {
            TPaymentFilter filter;
            filter.Plate = plate;
            return PaymentDays(filter);
        };
        TFormReportSumma form;
        form.show();
        // show starts a read at once: IsReading is already true and the progress line is visible
        // before ReportReadEnded, and both are cleared after it.
        QVERIFY(form.IsReading());
        QVERIFY(form.ReadProgress->isVisible());
        QVERIFY(ReportReadEnded(form));
        QVERIFY(!form.ReadProgress->isVisible());
        QCOMPARE(form.RxMemoryDataExItems->RecordCount(), 5);

        // The spy is attached after the first read, so only RowsShown signals from the later
        // filters are counted.
        QSignalSpy shown(&form, &TReportFrame::RowsShown);
        // Two filters are started back to back. The "177" read replaces the "77" read, so one
        // RowsShown arrives and the days match the "177" list. That list being shorter than the
        // "77" list shows the shown rows are not the replaced read's rows.
        form.EditGosnomerFilter->setText("77");
        form.ButtonFilterClick();
        form.EditGosnomerFilter->setText("177");
        form.ButtonFilterClick();
        QVERIFY(ReportReadEnded(form));
        // waitForDone followed by processEvents lets any leftover worker finish and delivers its
        // queued signal, so a late "77" result would raise the count.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(shown.count(), 1);
        const QList<QDate> only177 = daysOf("177");
        QVERIFY(only177.size() < daysOf("77").size());
        QCOMPARE(ShownDays(form), only177);

        // Clearing the plate starts a read that is cancelled at once. IsReading drops immediately,
        // the progress line hides, no further RowsShown arrives and the "177" days remain.
        form.EditGosnomerFilter->clear();
        form.ButtonFilterClick();
        QVERIFY(form.IsReading());
        auto *cancel = form.ReadProgress->findChild<QPushButton *>("ButtonReadCancel");
        QVERIFY(cancel && cancel->isVisible());
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(!form.IsReading());
        QVERIFY(!form.ReadProgress->isVisible());
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(shown.count(), 1);
        QCOMPARE(ShownDays(form), only177);

        // The QPointer goes null when the closed form is deleted, and QTRY_VERIFY polls until it
        // does. After that, no pool thread may still be active.
        QPointer<TFormReportSumma> closed = new TFormReportSumma;
        closed->show();
        QVERIFY(closed->IsReading());
        closed->close();
        QTRY_VERIFY(!closed);
        QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    }

    // Text put in the plate filter before show does not survive show. The first read lists all
    // five days oldest first, with a total of 100,00 + 100,40 + 100,40 + 150,50 + 151,50 = 602,80.
    void showListsEveryDayOldestFirst()
    {
        TFormReportSumma form;
        form.EditGosnomerFilter->setText("77");
        form.show();
        QVERIFY(ReportReadEnded(form));
        QVERIFY(form.EditDateStartFilter->IsEmpty());
        QVERIFY(form.EditDateStopFilter->IsEmpty());
        QVERIFY(form.EditGosnomerFilter->text().isEmpty());
        QCOMPARE(ShownDays(form), QList<QDate>({QDate(2021, 4, 30), QDate(2021, 5, 1), QDate(2021, 5, 15),
                                                QDate(2021, 5, 31), QDate(2021, 6, 1)}));
        QCOMPARE(form.LabelSumma->text(), QString("602,80 руб."));
    }

    // Period ends are inclusive, and a lone start or stop bounds one side only. "'", "%" and "_%"
    // are matched as literal text, not as SQL wildcards, so each leaves only 31 May at 150,50. A
    // plate with no match gives no days and "0,00 руб.".
    void filterByPeriodAndNumber_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QString>("total");

        QTest::newRow("whole May, both ends and the last second")
            << "01.05.2021" << "31.05.2021" << ""
            << QStringList{"01.05.2021", "15.05.2021", "31.05.2021"} << "351,30 руб.";
        QTest::newRow("May with a number") << "01.05.2021" << "31.05.2021" << "77"
                                           << QStringList{"01.05.2021", "15.05.2021"} << "200,80 руб.";
        QTest::newRow("start only") << "01.06.2021" << "" << "" << QStringList{"01.06.2021"} << "151,50 руб.";
        QTest::newRow("end only") << "" << "30.04.2021" << "" << QStringList{"30.04.2021"} << "100,00 руб.";
        QTest::newRow("one day") << "31.05.2021" << "31.05.2021" << ""
                                 << QStringList{"31.05.2021"} << "150,50 руб.";
        QTest::newRow("apostrophe is text") << "" << "" << "'" << QStringList{"31.05.2021"}
                                            << "150,50 руб.";
        QTest::newRow("percent is text") << "" << "" << "%" << QStringList{"31.05.2021"} << "150,50 руб.";
        QTest::newRow("underscore is text") << "" << "" << "_%" << QStringList{"31.05.2021"}
                                            << "150,50 руб.";
        QTest::newRow("no match") << "" << "" << "Z9" << QStringList{} << "0,00 руб.";
    }

    // DAY is compared through DisplayText, so the check covers the "dd.MM.yyyy" display as well as
    // the dates.
    void filterByPeriodAndNumber()
    {
        QFETCH(QString, start);
        QFETCH(QString, stop);
        QFETCH(QString, number);
        QFETCH(QStringList, days);
        QFETCH(QString, total);

        TFormReportSumma form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        if (!start.isEmpty())
            form.EditDateStartFilter->SetDay(QDate::fromString(start, "dd.MM.yyyy"));
        if (!stop.isEmpty())
            form.EditDateStopFilter->SetDay(QDate::fromString(stop, "dd.MM.yyyy"));
        form.EditGosnomerFilter->setText(number);
        QTest::mouseClick(form.ButtonFilter, Qt::LeftButton);
        QVERIFY(ReportReadEnded(form));

        QStringList shown;
        for (int row = 0; row < form.RxMemoryDataExItems->RecordCount(); ++row)
            shown << form.RxMemoryDataExItems->DisplayText(row, form.RxMemoryDataExItems->FieldIndex("DAY"));
        QCOMPARE(shown, days);
        QCOMPARE(form.LabelSumma->text(), total);
    }

    // A June start combined with "77" leaves no rows. Reset must then empty both inputs and read
    // all five days again.
    void resetClearsInputsAndListsEverything()
    {
        TFormReportSumma form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        form.EditDateStartFilter->SetDay(QDate(2021, 6, 1));
        form.EditGosnomerFilter->setText("77");
        form.ButtonFilterClick();
        QVERIFY(ReportReadEnded(form));
        QCOMPARE(form.RxMemoryDataExItems->RecordCount(), 0);

        QTest::mouseClick(form.ButtonFilterClear, Qt::LeftButton);
        QVERIFY(ReportReadEnded(form));
        QVERIFY(form.EditDateStartFilter->IsEmpty());
        QVERIFY(form.EditGosnomerFilter->text().isEmpty());
        QCOMPARE(form.RxMemoryDataExItems->RecordCount(), 5);
    }

    // Changing an input without pressing the filter starts no read, so the rows and the total stay
    // as they were.
    void inputsChangedWithoutFilterKeepRowsAndTotal()
    {
        TFormReportSumma form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        form.EditDateStartFilter->SetDay(QDate(2021, 6, 1));
        QCOMPARE(form.RxMemoryDataExItems->RecordCount(), 5);
        QCOMPARE(form.LabelSumma->text(), QString("602,80 руб."));
    }

    // A day shows its payments' exact sum; the workbook lists each payment
    // in whole roubles, rounded half to even, and the exact total.
    void dayAmountsAreExactWhileTheWorkbookRoundsHalfToEven()
    {
        // Row 1 is 1 May (100.40), row 3 is 31 May (150.50) and row 4 is 1 June with one payment.
        // In the workbook each payment is rounded half to even: 100.40→100, 150.50→150,
        // 151.50→152. The closing band keeps the exact 602.80 rather than the 602 the rounded rows
        // add up to.
        TShownWorkbooks shown;
        TFormReportSumma form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        const TMemTable *table = form.RxMemoryDataExItems;
        QCOMPARE(table->Value(1, "SUMMA"), QVariant(100.40));
        QCOMPARE(table->Value(3, "SUMMA"), QVariant(150.50));
        QCOMPARE(table->Value(4, "PAYMENTS"), QVariant(1));
        QVERIFY(ReportExported(form));
        const QJsonArray rows = ReadWorkbookRows(shown.Files.value(0));
        QCOMPARE(BandIntColumn(rows, "Range", 4), QList<int>({100, 100, 100, 150, 152}));
        QCOMPARE(BandNumberColumn(rows, "Summa", 4), QList<double>({602.80}));
    }

    // The number filter reaches the workbook: only that vehicle's payment,
    // its number cut to twenty characters after the vehicle's id.
    void exportedLongNumberIsCutToTwentyCharacters()
    {
        // Filtering by the long number cut to twenty characters leaves only 1 June. The exported
        // column 5 then reads "(vehicle id) number".
        TShownWorkbooks shown;
        TFormReportSumma form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        form.EditGosnomerFilter->setText(TReportCarPark::LongNumber.left(20));
        form.ButtonFilterClick();
        QVERIFY(ReportReadEnded(form));
        QCOMPARE(ShownDays(form), QList<QDate>{QDate(2021, 6, 1)});
        QVERIFY(ReportExported(form));
        const QJsonArray rows = ReadWorkbookRows(shown.Files.value(0));
        QCOMPARE(BandColumn(rows, "Range", 5),
                 QStringList{QString("(%1) %2").arg(FCase->Park.AutoLong).arg(TReportCarPark::LongNumber.left(20))});
    }

    // Each day's figures, summed by the database, equal the payments list's
    // rows summed one by one: periods whose edges fall on midnight and month
    // ends, voids, cards and single kopecks.
    void dayTotalsEqualThePaymentsRowByRow_data()
    {
        // Counting the "everything" row gives the five prepared days plus 30 June, 1 July, 31
        // July, 1 August and 31 December, which is 10. June gives 1 and 30 June. July onward gives
        // 4. Between 2 and 29 June no payment falls.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("days");

        QTest::newRow("everything") << "" << "" << "" << 10;
        QTest::newRow("May") << "01.05.2021" << "31.05.2021" << "" << 3;
        QTest::newRow("the last day of May") << "31.05.2021" << "31.05.2021" << "" << 1;
        QTest::newRow("June, a void on its first millisecond") << "01.06.2021" << "30.06.2021" << "" << 2;
        QTest::newRow("from July") << "01.07.2021" << "" << "" << 4;
        QTest::newRow("up to April") << "" << "30.04.2021" << "" << 1;
        QTest::newRow("a number over months") << "" << "" << "177" << 4;
        QTest::newRow("a number in May") << "01.05.2021" << "31.05.2021" << "777" << 2;
        QTest::newRow("an empty period") << "02.06.2021" << "29.06.2021" << "" << 0;
    }

    void dayTotalsEqualThePaymentsRowByRow()
    {
        QFETCH(QString, start);
        QFETCH(QString, stop);
        QFETCH(QString, number);
        QFETCH(int, days);
        const TReportCarPark &park = FCase->Park;
        // These extra payments sit on the edges: a kopeck on May's last millisecond, a void of the
        // mid-May payment on June's first millisecond, a card payment on June's last millisecond,
        // a July/August pair that cancels out, and a lone December payment.
        AddPayment(park.Auto777, 0.01, "2021-05-31 23:59:59.999", PayCard);
        AddPayment(park.Auto777, 33.33, "2021-05-31 12:00:00", PayCard);
        AddPayment(park.Auto177, -100.40, "2021-06-01 00:00:00.001", PayCash, park.PayMayMid);
        AddPayment(park.Auto777, 999.99, "2021-06-30 23:59:59.999", PayCard);
        AddPayment(park.AutoOdd, 0.05, "2021-07-01 00:00:00", PayCash);
        AddPayment(park.Auto177, 0.07, "2021-07-31 23:59:59", PayCash);
        AddPayment(park.Auto177, -0.07, "2021-08-01 00:00:00", PayCard);
        AddPayment(park.AutoLong, 12.34, "2021-12-31 23:59:59", PayCash);

        TFormReportSumma form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        // The same dates and plate go into both the form and a TPaymentFilter, so the expected
        // figures come from GetPaymentList over an identical filter.
        TPaymentFilter filter;
        if (!start.isEmpty()) {
            filter.From = QDate::fromString(start, "dd.MM.yyyy");
            form.EditDateStartFilter->SetDay(filter.From);
        }
        if (!stop.isEmpty()) {
            filter.To = QDate::fromString(stop, "dd.MM.yyyy");
            form.EditDateStopFilter->SetDay(filter.To);
        }
        filter.Plate = number;
        form.EditGosnomerFilter->setText(number);
        form.ButtonFilterClick();
        QVERIFY(ReportReadEnded(form));

        qint64 total = 0;
        const QMap<QDate, TDayFigures> expected = RowByRowFigures(filter, total);
        QCOMPARE(expected.size(), days);
        QCOMPARE(ShownFigures(form), expected);
        QCOMPARE(ShownDays(form), expected.keys());
        // The label must equal RublesTotalText of the exact kopeck total; dividing by 100.0 turns
        // kopecks back into roubles only at the end.
        QCOMPARE(form.LabelSumma->text(), RublesTotalText(double(total) / 100.0));
    }

    void gridColumnsAndGroupingBox()
    {
        TFormReportSumma form;
        // The width of 1160 gives every column at least its declared width, so the minimum-width
        // checks below can hold.
        form.resize(1160, 600);
        form.show();
        QVERIFY(ReportReadEnded(form));
        QVERIFY(form.GridItems->GroupingBoxVisible());
        const QHeaderView *header = form.GridItems->View()->header();
        const TMemTable *t = form.RxMemoryDataExItems;
        // Declared widths are the least a column gets: the text columns share
        // the spare width, and the time is never narrower than its text.
        const QList<QPair<QString, int>> widths{{"DAY", 137},  {"PAYMENTS", 110}, {"CASH", 160},
                                                {"CARD", 160}, {"VOIDS", 180},    {"SUMMA", 160}};
        for (const auto &[field, width] : widths) {
            QVERIFY(!header->isSectionHidden(t->FieldIndex(field)));
            QVERIFY2(header->sectionSize(t->FieldIndex(field)) >= width, qPrintable(field));
        }
        // Exactly six sections exist, so no stored field beyond these appears as a column. DAY
        // must be first visually, and the first row is 30 April.
        QCOMPARE(header->count(), widths.size());
        QCOMPARE(header->visualIndex(t->FieldIndex("DAY")), 0);
        QCOMPARE(t->DisplayText(0, t->FieldIndex("DAY")), QString("30.04.2021"));
        QCOMPARE(t->headerData(t->FieldIndex("SUMMA"), Qt::Horizontal).toString(), QString("Всего, руб."));
        QCOMPARE(t->headerData(t->FieldIndex("PAYMENTS"), Qt::Horizontal).toString(), QString("Платежей"));
    }

    void reportCommandsOpenOneWindowEachAndClosingFreesIt()
    {
        CurrentUser.Id = 1;  // no login on showing the main window
        // FormMain is pointed at this window before any report command is triggered.
        // FormReportSumma and its siblings are read below as pointers that go null when their
        // window is freed.
        TFormMain main(FCase->Db.ProgramPath());
        FormMain = &main;
        main.show();
        main.ActionReportSumma->trigger();
        QVERIFY(FormReportSumma);
        TFormReportSumma *first = FormReportSumma;
        QVERIFY(ReportReadEnded(*first));
        QCOMPARE(first->RxMemoryDataExItems->RecordCount(), 5);
        first->EditGosnomerFilter->setText("77");
        first->ButtonFilterClick();
        QVERIFY(ReportReadEnded(*first));

        // A second trigger keeps the same form and its "77" filter, so it shows three days, and
        // opens no second subwindow.
        main.ActionReportSumma->trigger();
        QCOMPARE(FormReportSumma.data(), first);
        QVERIFY(ReportReadEnded(*first));
        QCOMPARE(main.MdiArea()->subWindowList().size(), 1);
        QCOMPARE(first->RxMemoryDataExItems->RecordCount(), 3);

        // Closing the subwindow frees the form. Triggering again builds a new one with an empty
        // plate and all five days.
        main.MdiArea()->activeSubWindow()->close();
        QTRY_VERIFY(!FormReportSumma);
        main.ActionReportSumma->trigger();
        QVERIFY(FormReportSumma);
        QVERIFY(FormReportSumma->EditGosnomerFilter->text().isEmpty());
        QVERIFY(ReportReadEnded(*FormReportSumma));
        QCOMPARE(FormReportSumma->RxMemoryDataExItems->RecordCount(), 5);

        main.ActionReportAuto->trigger();
        main.ActionReportService->trigger();
        QVERIFY(FormReportAuto && FormReportService);
        QVERIFY(ReportReadEnded(*FormReportAuto));
        QVERIFY(ReportReadEnded(*FormReportService));
        QCOMPARE(FormReportAuto->windowTitle(), QString("Учет въездов ТС"));
        QCOMPARE(FormReportService->windowTitle(), QString("Отчет о наличие ТС на парковке"));
        // The entries report reads the last two days, which hold no stay of the car park.
        QCOMPARE(FormReportAuto->RxMemoryDataExItems->RecordCount(), 0);
        // The present report lists the one vehicle still parked, and three subwindows are then
        // open, one per report.
        QCOMPARE(FormReportService->RxMemoryDataExItems->RecordCount(), 1);
        QCOMPARE(main.MdiArea()->subWindowList().size(), 3);
        CurrentUser.Id = 0;
    }

    void exportListsTableOrderFromOneWithTheClosingSum()
    {
        TShownWorkbooks shown;
        TFormReportSumma form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        // Sorting the grid changes nothing in the export.
        form.GridItems->SortBy("SUMMA", Qt::DescendingOrder);
        QCOMPARE(form.GridItems->ShownRows().first(), 4);
        QTest::mouseClick(form.BtnPrint, Qt::LeftButton);
        QVERIFY(ReportExportEnded(form));
        QCOMPARE(shown.Files.size(), 1);

        const QJsonArray rows = ReadWorkbookRows(shown.Files.at(0));
        QStringList bands;
        for (const QJsonValue &row : rows)
            bands << row.toArray().at(0).toString();
        // The workbook holds five title rows, five range rows (one per payment, numbered from 1
        // with payment ids) and one closing Summa row. The April payment's month column reads
        // "апрель".
        QCOMPARE(bands, QStringList({"Title", "Title", "Title", "Title", "Title", "Range", "Range", "Range", "Range",
                                     "Range", "Summa"}));
        QCOMPARE(rows.at(1).toArray().at(1).toString(), QString("Период: с начала использования — по текущее время"));
        QCOMPARE(rows.at(2).toArray().at(1).toString(),
                 "Дата формирования: " + QDate::currentDate().toString("dd.MM.yyyy"));
        QCOMPARE(BandIntColumn(rows, "Range", 1), QList<int>({1, 2, 3, 4, 5}));
        QCOMPARE(BandIntColumn(rows, "Range", 2), QList<int>({FCase->Park.PayApril, FCase->Park.PayMayFirst, FCase->Park.PayMayMid,
                                                          FCase->Park.PayMayLast, FCase->Park.PayJune}));
        QCOMPARE(BandIntColumn(rows, "Range", 4), QList<int>({100, 100, 100, 150, 152}));
        QCOMPARE(BandColumn(rows, "Range", 5).at(3), QString("(%1) O'N_%7").arg(FCase->Park.AutoOdd));
        QCOMPARE(BandColumn(rows, "Range", 5).at(4),
                 QString("(%1) %2").arg(FCase->Park.AutoLong).arg(TReportCarPark::LongNumber.left(20)));
        QCOMPARE(BandColumn(rows, "Range", 6).at(0), QString("апрель"));
        // The rows show whole roubles; the total is the exact sum.
        QCOMPARE(BandNumberColumn(rows, "Summa", 4), QList<double>({602.80}));
    }

    // The filtered export carries the period heading, two rows each rounded to 100, the exact
    // 200.80 total, and the payment times in ISO form.
    void exportOfFilteredRowsSumsExactly()
    {
        TShownWorkbooks shown;
        TFormReportSumma form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        form.EditDateStartFilter->SetDay(QDate(2021, 5, 1));
        form.EditDateStopFilter->SetDay(QDate(2021, 5, 31));
        form.EditGosnomerFilter->setText("77");
        form.ButtonFilterClick();
        QVERIFY(ReportReadEnded(form));
        QCOMPARE(form.LabelSumma->text(), QString("200,80 руб."));
        QVERIFY(ReportExported(form));

        const QJsonArray rows = ReadWorkbookRows(shown.Files.value(0));
        QCOMPARE(rows.at(1).toArray().at(1).toString(), QString("Период: 01.05.2021 — 31.05.2021"));
        QCOMPARE(BandIntColumn(rows, "Range", 4), QList<int>({100, 100}));
        QCOMPARE(BandNumberColumn(rows, "Summa", 4), QList<double>({200.80}));
        QCOMPARE(BandColumn(rows, "Range", 3), QStringList({"2021-05-01T00:00:00", "2021-05-15T12:00:00"}));
    }

    // An unmatched plate exports title rows and a closing band whose column 4 is 0, with no range
    // rows.
    void exportOfAnEmptyListHasTitleAndClosingBandOnly()
    {
        TShownWorkbooks shown;
        TFormReportSumma form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        form.EditGosnomerFilter->setText("нет такого");
        form.ButtonFilterClick();
        QVERIFY(ReportReadEnded(form));
        QVERIFY(ReportExported(form));
        const QJsonArray rows = ReadWorkbookRows(shown.Files.value(0));
        QCOMPARE(BandColumn(rows, "Range", 1), QStringList());
        QCOMPARE(BandIntColumn(rows, "Summa", 4), QList<int>({0}));
    }

    // The export runs in a worker: while it does, the window answers, a
    // second export and a refresh are refused and the window stays open.
    void secondExportAndClosingAreRefusedWhileOneRuns()
    {
        // While the export runs, the progress line shows and both buttons are disabled. The second
        // BtnPrintClick adds no export, since one ExportEnded and one file follow, and close
        // returns false. Everything is restored after the end.
        TShownWorkbooks shown;
        TFormReportSumma form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        QSignalSpy ended(&form, &TReportFrame::ExportEnded);
        form.BtnPrintClick();
        QVERIFY(form.IsExporting());
        QVERIFY(form.ReadProgress->isVisible());
        QVERIFY(!form.BtnPrint->isEnabled());
        QVERIFY(!form.ButtonFilter->isEnabled());
        form.BtnPrintClick();
        QVERIFY(!form.close());
        QVERIFY(ReportExportEnded(form));
        QCOMPARE(ended.count(), 1);
        QCOMPARE(shown.Files.size(), 1);
        QCOMPARE(form.ExportedFile(), shown.Files.at(0));
        QCOMPARE(BandColumn(ReadWorkbookRows(shown.Files.at(0)), "Range", 1).size(), 5);
        QVERIFY(form.BtnPrint->isEnabled());
        QVERIFY(form.ButtonFilter->isEnabled());
        QVERIFY(!form.ReadProgress->isVisible());
    }

    // "Отмена" during an export of many payments: no workbook is shown or
    // left in the folder, no worker stays, and the next export runs whole.
    void exportInTheWorkerCancelsCleanly()
    {
        // The recursive N yields 0..199, and ONES is limited to below 100, so the cross join
        // inserts 200 × 100 = 20000 payments of 10.5. They are placed one minute apart (I / 1440
        // of a day) from 1 March 2021, so with the 5 prepared payments the full export has 20005
        // rows.
        TDbQuery many(DModule->Connection(),
                      "INSERT INTO PAYMENTS (ID_AUTO, SUMMA, ID_TARIF, VOLUME, MINUTES, COMMENTS, CREATED_BY, "
                      "CREATED_TIME) WITH RECURSIVE N AS (SELECT 0 AS I FROM RDB$DATABASE UNION ALL "
                      "SELECT I + 1 FROM N WHERE I < 199) "
                      "SELECT :auto_, 10.5, 0, 1, 0, 'много', 1, "
                      "TIMESTAMP '2021-03-01 00:00:00' + (HUNDREDS.I * 100 + ONES.I) / 1440.0 "
                      "FROM N HUNDREDS CROSS JOIN N ONES WHERE ONES.I < 100");
        many.Bind("auto_", FCase->Park.Auto777);
        many.Execute();
        TShownWorkbooks shown;
        TFormReportSumma form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        const QDir folder(TA7Rep::ReportFolder());
        const QStringList before = folder.entryList(QDir::Files);
        QSignalSpy ended(&form, &TReportFrame::ExportEnded);

        form.BtnPrintClick();
        // The test waits up to a minute until the progress text contains "строк", so the cancel
        // comes after the export has begun reporting progress.
        QVERIFY(QTest::qWaitFor([&form] { return form.ReadProgress->Text().contains("строк"); }, 60000));
        QVERIFY(form.IsExporting());
        auto *cancel = form.ReadProgress->findChild<QPushButton *>("ButtonReadCancel");
        QVERIFY(cancel && cancel->isVisible());
        QTest::mouseClick(cancel, Qt::LeftButton);
        // Cancelling ends the export at once, with one ExportEnded, the progress hidden and
        // BtnPrint enabled, even before the worker has stopped.
        QVERIFY(!form.IsExporting());
        QCOMPARE(ended.count(), 1);
        QVERIFY(!form.ReadProgress->isVisible());
        QVERIFY(form.BtnPrint->isEnabled());
        // Waiting until RunningReads() is 0 and then processing events ensures a late worker could
        // not yet show a workbook or leave a file.
        QVERIFY(QTest::qWaitFor([] { return RunningReads() == 0; }, 60000));
        QCoreApplication::processEvents();
        QCOMPARE(shown.Files, QStringList());
        // The folder listing must match the one taken before the export, so no partial workbook
        // remains.
        QCOMPARE(folder.entryList(QDir::Files), before);
        QCOMPARE(ended.count(), 1);

        QVERIFY(ReportExported(form));
        QCOMPARE(shown.Files.size(), 1);
        QCOMPARE(BandColumn(ReadWorkbookRows(shown.Files.at(0)), "Range", 1).size(), 20005);
        QVERIFY(form.close());
    }

    void failedExportClosesProgressAndDropsTheWorkbook()
    {
        // A template without the closing band: the export fails after the rows.
        const QString templates = FCase->Db.ProgramPath() + "Templates/";
        // The revenue template is replaced by a copy of the entries template. QFile::copy refuses
        // to overwrite, hence the remove before it.
        QFile::remove(templates + "ШаблонОтчет_о_выручке.xlsx");
        QVERIFY(QFile::copy(templates + "ШаблонУчетВъездов.xlsx", templates + "ШаблонОтчет_о_выручке.xlsx"));
        TShownWorkbooks shown;
        TFormReportSumma form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        TModalAnswer answer;
        answer.Press("Отмена");
        QTest::mouseClick(form.BtnPrint, Qt::LeftButton);
        QVERIFY(ReportExportEnded(form));
        // The failure appears as one TMessageForm, answered by the queued "Отмена". No workbook is
        // shown, no other top-level window stays visible, and BtnPrint is enabled again.
        QTRY_COMPARE(answer.Seen().size(), 1);
        QCOMPARE(answer.Seen().at(0).ClassName, QString("TMessageForm"));
        QCOMPARE(shown.Files, QStringList());
        for (QWidget *window : QApplication::topLevelWidgets())
            QVERIFY2(window == &form || !window->isVisible(), qPrintable(window->metaObject()->className()));
        QVERIFY(form.BtnPrint->isEnabled());

        // A missing template is an error of its own and leaves nothing open either.
        QFile::remove(templates + "ШаблонОтчет_о_выручке.xlsx");
        // A second answer is queued because the missing-template error also shows a message, and
        // its text must name the missing file.
        answer.Press("Отмена");
        form.BtnPrint->click();
        QVERIFY(ReportExportEnded(form));
        QTRY_COMPARE(answer.Seen().size(), 2);
        QVERIFY(answer.Seen().at(1).Text.contains("ШаблонОтчет_о_выручке.xlsx"));
        QCOMPARE(shown.Files, QStringList());
    }
};

QTEST_MAIN(TestReportsSumma)
#include "test_reports_summa.moc"
