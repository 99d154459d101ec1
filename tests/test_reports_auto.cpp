// The vehicle entries report on a prepared car park: the period of its fields
// from the first read, period and number filters, open stays.
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <QToolButton>

#include "data/UnitData.h"
#include "reports/UnitReportAuto.h"
#include "tests/support/ReportCarPark.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

namespace {

QList<int> StayIds(const TFormReportAuto &form)
{
    QList<int> ids;
    for (int row = 0; row < form.RxMemoryDataExItems->RecordCount(); ++row)
        ids << form.RxMemoryDataExItems->Value(row, "ID").toInt();
    return ids;
}

} // namespace

// Each slot builds its form on a fresh case made in init and dropped in cleanup, so stays that one
// test inserts never reach another test's reads.
class TestReportsAuto : public QObject {
    Q_OBJECT

    std::unique_ptr<TReportCase> FCase;

private slots:
    void init() { FCase = std::make_unique<TReportCase>(); }
    void cleanup() { FCase.reset(); }

    // Opened, it reads the last two days its fields show: a stay that ended
    // within them, not one before them nor one still open.
    void openingReadsExactlyThePeriodOfItsFields()
    {
        const QDateTime now = QDateTime::currentDateTime();
        // Going back 48 hours and taking the date gives the day before yesterday: at 10:00 on a
        // Wednesday, first is the Monday, and the start field is expected to show that day.
        const QDate first = now.addSecs(-48 * 3600).date();
        // Inserts a stay for Auto777 at PlaceB01; an invalid exit writes OUT_TIME as NULL with
        // ACTION_TYPE2 0, otherwise 2. The new stay's id is taken as MAX(ID), which holds only
        // while each insert gets a higher id than any before.
        auto stay = [this](const QDateTime &in, const QDateTime &out) {
            const QString outText = out.isValid() ? "'" + out.toString("yyyy-MM-dd HH:mm:ss") + "'" : "NULL";
            StoreRows::Exec(QString("INSERT INTO AUTO_ACTION (ID_AUTO, ACTION_TYPE, ID_PLACE, IN_TIME, OUT_TIME, "
                                   "ACTION_TYPE2, CREATED_TIME) VALUES (%1, 1, %2, '%3', %4, %5, '%3')")
                               .arg(FCase->Park.Auto777).arg(FCase->Park.PlaceB01)
                               .arg(in.toString("yyyy-MM-dd HH:mm:ss"), outText)
                               .arg(out.isValid() ? 2 : 0));
            return StoreRows::Scalar("SELECT MAX(ID) FROM AUTO_ACTION").toInt();
        };
        // Three stays around the period's edge: one ending at 00:30 of the first day is inside it;
        // one ending at 23:59:59 the day before is one second outside; one entered at 01:00 and
        // still open is left out because it has not ended.
        const int firstMinute = stay(QDateTime(first, QTime(0, 0)), QDateTime(first, QTime(0, 30)));
        stay(QDateTime(first.addDays(-1), QTime(23, 0)), QDateTime(first.addDays(-1), QTime(23, 59, 59)));
        stay(QDateTime(first, QTime(1, 0)), QDateTime());

        TShownWorkbooks shown;
        TFormReportAuto form;
        form.show();
        // The read runs in the background, so the fields and the table are checked only after it
        // has ended.
        QVERIFY(ReportReadEnded(form));
        QCOMPARE(form.EditDateStartFilter->Day(), first);
        QCOMPARE(form.EditDateEndFilter->Day(), now.date());
        QCOMPARE(StayIds(form), QList<int>{firstMinute});
        // The exported title names the period that was read.
        QTest::mouseClick(form.BtnPrint, Qt::LeftButton);
        QVERIFY(ReportExportEnded(form));
        const QJsonArray rows = ReadWorkbookRows(shown.Files.value(0));
        // The workbook's second row, second cell, holds the title, with both days written as
        // dd.MM.yyyy.
        QCOMPARE(rows.at(1).toArray().at(1).toString(),
                 QString("Период: %1 — %2").arg(first.toString("dd.MM.yyyy"), now.date().toString("dd.MM.yyyy")));
        // Band column 2 carries the stay ids, so the export holds the same single stay that the
        // grid read.
        QCOMPARE(BandIntColumn(rows, "Range", 2), QList<int>{firstMinute});

        // With both dates cleared, every stay with a place is read, newest first.
        form.EditDateStartFilter->Clear();
        form.EditDateEndFilter->Clear();
        QTest::mouseClick(form.ButtonFilter, Qt::LeftButton);
        QVERIFY(ReportReadEnded(form));
        // Newest first, the three stays added above come first; mid(3) skips them and leaves the
        // fixture's four in order of entry, newest first.
        QCOMPARE(StayIds(form).mid(3), QList<int>({FCase->Park.StayMonthEnd, FCase->Park.StayOpen,
                                                  FCase->Park.StayTwoDays, FCase->Park.StayDay}));
    }

    // Reads every stay with both dates cleared, then checks one closed stay's fields and one open
    // stay's fields, found by id with Locate.
    void recordFields()
    {
        TFormReportAuto form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        form.EditDateStartFilter->Clear();
        form.EditDateEndFilter->Clear();
        form.ButtonFilterClick();
        QVERIFY(ReportReadEnded(form));
        const TMemTable *t = form.RxMemoryDataExItems;
        const int day = t->Locate("ID", FCase->Park.StayDay);
        QCOMPARE(t->Value(day, "NAME").toString(), QString("A-01"));
        QCOMPARE(t->Value(day, "GOSNOMER").toString(), QString("А777АА77"));
        QCOMPARE(t->Value(day, "TIME_IN").toDouble(), TReportCarPark::At("2021-05-01 08:00:00"));
        QCOMPARE(t->Value(day, "TIME_OUT").toDouble(), TReportCarPark::At("2021-05-01 18:00:00"));
        // The exit is kept as the moment and shown as the stays lists show it.
        QCOMPARE(t->Value(day, "TIME_OUT_STR").toDouble(), TReportCarPark::At("2021-05-01 18:00:00"));
        QCOMPARE(t->DisplayText(day, t->FieldIndex("TIME_OUT_STR")), QString("01.05.2021 18:00:00"));
        // What its linked payment brought, not the stay's own debt column.
        QCOMPARE(t->Value(day, "SUMMA"), QVariant(100.40));
        QCOMPARE(t->DisplayText(day, t->FieldIndex("SUMMA")), QString("100,40 ₽"));
        // Minutes are stored as the text GetMinutesStr makes, here for 90 minutes.
        QCOMPARE(t->Value(day, "MINUTES").toString(), GetMinutesStr(90));

        const int open = t->Locate("ID", FCase->Park.StayOpen);
        QCOMPARE(t->DisplayText(open, t->FieldIndex("TIME_OUT_STR")), QString("--"));
        // The long number is held cut to its first 20 characters.
        QCOMPARE(t->Value(open, "GOSNOMER").toString(), TReportCarPark::LongNumber.left(20));
    }

    // Expected places are in the table's row order, newest stay first; an empty start or end
    // leaves that side of the period open.
    void filterByPeriodAndNumber_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("places");

        // Stays that ended after the end day, or have not ended, are not listed.
        QTest::newRow("May") << "01.05.2021" << "31.05.2021" << "" << QStringList{"A-02", "A-01"};
        QTest::newRow("May with 77") << "01.05.2021" << "31.05.2021" << "77" << QStringList{"A-02", "A-01"};
        QTest::newRow("May with А777") << "01.05.2021" << "31.05.2021" << "А777" << QStringList{"A-01"};
        QTest::newRow("same day") << "01.05.2021" << "01.05.2021" << "" << QStringList{"A-01"};
        QTest::newRow("start only keeps open stays") << "20.05.2021" << "" << ""
                                                     << QStringList{"B-01", "A-02"};
        QTest::newRow("end only") << "" << "01.06.2021" << "" << QStringList{"B-01", "A-02", "A-01"};
        // If "_%" acted as a pattern it would match every number and list every place; only B-01
        // is expected, so the text is matched as typed.
        QTest::newRow("number only, literal") << "" << "" << "_%" << QStringList{"B-01"};
        // A quote in the number must reach the search as text; only B-01's vehicle matches.
        QTest::newRow("apostrophe") << "" << "" << "O'N" << QStringList{"B-01"};
    }

    void filterByPeriodAndNumber()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, number);
        QFETCH(QStringList, places);

        TFormReportAuto form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        // Both dates are cleared first, so that a row with no start or end leaves that side open
        // instead of keeping the default period set on opening.
        form.EditDateStartFilter->Clear();
        form.EditDateEndFilter->Clear();
        if (!start.isEmpty())
            form.EditDateStartFilter->SetDay(QDate::fromString(start, "dd.MM.yyyy"));
        if (!end.isEmpty())
            form.EditDateEndFilter->SetDay(QDate::fromString(end, "dd.MM.yyyy"));
        // Set on every row; an empty text is expected to filter nothing out.
        form.EditStringFilter->setText(number);
        QTest::mouseClick(form.ButtonFilter, Qt::LeftButton);
        QVERIFY(ReportReadEnded(form));

        QStringList shown;
        for (int row = 0; row < form.RxMemoryDataExItems->RecordCount(); ++row)
            shown << form.RxMemoryDataExItems->Value(row, "NAME").toString();
        QCOMPARE(shown, places);
    }

    void resetProposesRecentDaysKeepsNumberAndReadsThem()
    {
        TFormReportAuto form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        // A single day and the number narrow the read to StayDay alone, as checked below.
        form.EditDateStartFilter->SetDay(QDate(2021, 5, 1));
        form.EditDateEndFilter->SetDay(QDate(2021, 5, 1));
        form.EditStringFilter->setText("А777");
        form.ButtonFilterClick();
        QVERIFY(ReportReadEnded(form));
        QCOMPARE(StayIds(form), QList<int>({FCase->Park.StayDay}));

        // A stay entered and left yesterday at A-01; under the kept number it is the only stay
        // within the recent days that the reset proposes.
        const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
        StoreRows::Exec(QString("INSERT INTO AUTO_ACTION (ID_AUTO, ACTION_TYPE, ID_PLACE, IN_TIME, OUT_TIME, "
                               "ACTION_TYPE2, CREATED_TIME) VALUES (%1, 1, %2, '%3', '%3', 2, '%3')")
                           .arg(FCase->Park.Auto777).arg(FCase->Park.PlaceA01)
                           .arg(yesterday.toString("yyyy-MM-dd HH:mm:ss")));
        const int recent = StoreRows::Scalar("SELECT MAX(ID) FROM AUTO_ACTION").toInt();
        // The reset sets the end day back to today, keeps the number text and reads again; only
        // the stay just added is expected, and the fixture's older stays drop out.
        QTest::mouseClick(form.ButtonFilterClear, Qt::LeftButton);
        QVERIFY(ReportReadEnded(form));
        QCOMPARE(form.EditDateEndFilter->Day(), QDate::currentDate());
        QCOMPARE(form.EditStringFilter->text(), QString("А777"));
        QCOMPARE(StayIds(form), QList<int>{recent});
    }

    void gridHidesIdsAndDoesNotGroup()
    {
        TFormReportAuto form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        QVERIFY(!form.GridItems->GroupingBoxVisible());
        const QHeaderView *header = form.GridItems->View()->header();
        const TMemTable *t = form.RxMemoryDataExItems;
        // The id and the exit moment are hidden; the exit's shown text stays visible.
        QVERIFY(header->isSectionHidden(t->FieldIndex("ID")));
        QVERIFY(header->isSectionHidden(t->FieldIndex("TIME_OUT")));
        QVERIFY(!header->isSectionHidden(t->FieldIndex("TIME_OUT_STR")));
        QCOMPARE(t->headerData(t->FieldIndex("NAME"), Qt::Horizontal).toString(), QString("Место"));
    }

    void exportListsTableOrderWithOpenStays()
    {
        TShownWorkbooks shown;
        TFormReportAuto form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        form.EditDateStartFilter->Clear();
        form.EditDateEndFilter->Clear();
        form.ButtonFilterClick();
        QVERIFY(ReportReadEnded(form));
        form.GridItems->SortBy("NAME", Qt::AscendingOrder);
        // Sorting by place shows the source rows 3, 1, 2, 0: A-01, then the two A-02 stays, then
        // B-01, while the table keeps its newest-first order.
        QCOMPARE(form.GridItems->ShownRows(), QList<int>({3, 1, 2, 0}));
        QTest::mouseClick(form.BtnPrint, Qt::LeftButton);
        QVERIFY(ReportExportEnded(form));
        const QJsonArray rows = ReadWorkbookRows(shown.Files.value(0));
        QCOMPARE(rows.at(1).toArray().at(1).toString(), QString("Период: с начала использования — сегодня"));
        // Even after that sort, the export numbers its rows 1 to 4 and lists ids and places in the
        // table's order, not in the grid's shown order.
        QCOMPARE(BandIntColumn(rows, "Range", 1), QList<int>({1, 2, 3, 4}));
        QCOMPARE(BandIntColumn(rows, "Range", 2), QList<int>({FCase->Park.StayMonthEnd, FCase->Park.StayOpen,
                                                              FCase->Park.StayTwoDays, FCase->Park.StayDay}));
        QCOMPARE(BandColumn(rows, "Range", 3), QStringList({"B-01", "A-02", "A-02", "A-01"}));
        QCOMPARE(BandColumn(rows, "Range", 4).at(1), TReportCarPark::LongNumber.left(20));
        // Times reach the workbook as moments in ISO form, not as the grid's display text; the
        // open stay's exit is the text "--".
        QCOMPARE(BandColumn(rows, "Range", 5).at(3), QString("2021-05-01T08:00:00"));
        QCOMPARE(BandColumn(rows, "Range", 6).at(1), QString("--"));
        QCOMPARE(BandColumn(rows, "Range", 6).at(3), QString("2021-05-01T18:00:00"));
        // Amounts come as numbers: the two May stays at A-01 and A-02 both paid 100.40.
        QCOMPARE(BandNumberColumn(rows, "Range", 7), QList<double>({150.50, 151.50, 100.40, 100.40}));
        // The stay across two days has an empty minutes cell, while the others carry GetMinutesStr
        // text.
        QCOMPARE(BandColumn(rows, "Range", 8),
                 QStringList({GetMinutesStr(240), GetMinutesStr(1440), QString(), GetMinutesStr(90)}));
        // No Summa band rows are written for this report.
        QCOMPARE(BandColumn(rows, "Summa", 1), QStringList());
    }

    // Only the date fields are cleared, with no new read, and the export title is still the
    // open-ended one from the start of use until today.
    void exportTitleOfEmptyInputs()
    {
        TShownWorkbooks shown;
        TFormReportAuto form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        form.EditDateStartFilter->Clear();
        form.EditDateEndFilter->Clear();
        QVERIFY(ReportExported(form));
        const QJsonArray rows = ReadWorkbookRows(shown.Files.value(0));
        QCOMPARE(rows.at(1).toArray().at(1).toString(), QString("Период: с начала использования — сегодня"));
    }
};

QTEST_MAIN(TestReportsAuto)
#include "test_reports_auto.moc"
