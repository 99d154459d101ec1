// The report "Проезды" on a prepared day at the gate: the cameras' events,
// the barrier's openings and the stays in time order, exits with no paid stay
// and openings by hand flagged, in the grid, the preview's PDF and the workbook.
#include <QJsonArray>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "data/UnitData.h"
#include "reports/UnitReportGate.h"
#include "tests/support/ReportCarPark.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

namespace {

const QDate Day(2026, 11, 10);

TDateTime On(int AHour, int AMinute, int ASecond = 0)
{
    return DateTimeFromQt(QDateTime(Day, QTime(AHour, AMinute, ASecond)));
}

int StoreEvent(TDateTime ATime, bool AExit, const QString &APlate, TGateEventOutcome AOutcome, int AActionId)
{
    TGateEvent event;
    event.ReceivedTime = ATime;
    event.Camera = AExit ? QStringLiteral("cam-out") : QStringLiteral("cam-in");
    event.Gates = AExit ? QStringLiteral("Выезд") : QStringLiteral("Въезд");
    event.Exit = AExit;
    event.Plate = APlate;
    event.PlateKey = PlateKey(APlate);
    event.ActionId = AActionId;
    event.Outcome = AOutcome;
    const int id = DModule->AddGateEvent(event);
    if (id == 0)
        qFatal("event not stored");
    return id;
}

void StoreOpening(TDateTime ATime, const QString &AGate, bool AAutomatic, int AActionId, const QString &AReason)
{
    TGateOpening opening;
    opening.OpenedTime = ATime;
    opening.Gate = AGate;
    opening.Automatic = AAutomatic;
    opening.ActionId = AActionId;
    opening.Reason = AReason;
    opening.UserId = AAutomatic ? 0 : StoreRows::Scalar("SELECT ID FROM USERS WHERE LOGIN = 'admin'").toInt();
    if (DModule->AddGateOpening(opening) == 0)
        qFatal("opening not stored");
}

QStringList Column(const TFormReportGate &AForm, const char *AField)
{
    QStringList values;
    for (int row = 0; row < AForm.RxMemoryDataExItems->RecordCount(); ++row)
        values << AForm.RxMemoryDataExItems->Value(row, AField).toString();
    return values;
}

} // namespace

class TestReportsGate : public QObject {
    Q_OBJECT

    std::unique_ptr<TReportCase> FCase;
    int FStayPaid = 0, FStayLeftUnseen = 0;

private slots:
    // A day: a paid stay in and out through the cameras with the barrier
    // opening on its exit; an exit camera reading a plate nobody has, with
    // the barrier opened by hand; a vehicle the exit camera saw whose stay
    // was never closed. Events of the next day and the car park's May 2021
    // stays stay out.
    void init()
    {
        FCase = std::make_unique<TReportCase>();
        const TReportCarPark &park = FCase->Park;
        FStayPaid = StoreRows::AddStay(park.Auto777, park.PlaceA01, On(8, 0), 2, On(10, 0), 0, park.PayMayFirst);
        FStayLeftUnseen = StoreRows::AddStay(park.Auto177, park.PlaceA02, On(11, 30), 0);
        StoreEvent(On(7, 59, 59), false, QStringLiteral("A777AA77"), TGateEventOutcome::Opened, FStayPaid);
        StoreEvent(On(9, 59, 58), true, QStringLiteral("A777AA77"), TGateEventOutcome::Opened, FStayPaid);
        StoreOpening(On(10, 0, 1), QStringLiteral("Выезд"), true, FStayPaid, QString());
        StoreEvent(On(11, 0), true, QStringLiteral("К001КК99"), TGateEventOutcome::NoMatch, 0);
        StoreOpening(On(11, 0, 30), QStringLiteral("Выезд"), false, 0, QStringLiteral("Скорая помощь"));
        StoreEvent(On(12, 0), true, QStringLiteral("В123ОР177"), TGateEventOutcome::Notice, FStayLeftUnseen);
        StoreEvent(DateTimeFromQt(QDateTime(Day.addDays(1), QTime(0, 0))), true, QStringLiteral("В123ОР177"),
                   TGateEventOutcome::NoMatch, 0);
    }
    void cleanup() { FCase.reset(); }

    void daySideBySideWithFlags()
    {
        TShownWorkbooks shown;
        TFormReportGate form;
        form.resize(1340, 600); // as a child window of the desk's screen; the preview follows its columns
        form.show();
        QVERIFY(ReportReadEnded(form));
        QCOMPARE(form.EditDateStartFilter->Day(), QDate::currentDate()); // today at first
        form.EditDateStartFilter->SetDay(Day);
        form.EditDateStopFilter->SetDay(Day);
        form.ButtonFilterClick();
        QVERIFY(ReportReadEnded(form));

        const QStringList kinds{"Камера: въезд",     "Пребывание: въезд", "Камера: выезд",
                                "Пребывание: выезд", "Шлагбаум: автоматически", "Камера: выезд",
                                "Шлагбаум: вручную", "Пребывание: въезд", "Камера: выезд"};
        QCOMPARE(Column(form, "KIND"), kinds);
        const QString unpaid = TFormReportGate::UnpaidExitFlag;
        const QString manual = TFormReportGate::ManualOpeningFlag;
        const QStringList flags{"", "", "", "", "", unpaid, manual, "", unpaid};
        QCOMPARE(Column(form, "FLAG"), flags);
        const QString paid = QString::number(FStayPaid), open = QString::number(FStayLeftUnseen);
        QCOMPARE(Column(form, "STAY"), QStringList({paid, paid, paid, paid, paid, "", "", open, open}));
        QCOMPARE(Column(form, "GOSNOMER").at(2), QStringLiteral("А777АА77"));
        QCOMPARE(Column(form, "OUTCOME").at(3), QStringLiteral("оплачено 100,40 руб."));
        QCOMPARE(Column(form, "OUTCOME").at(5), QStringLiteral("не найдено"));
        QVERIFY(!Column(form, "USER").at(6).isEmpty());
        QCOMPARE(Column(form, "REASON").at(6), QStringLiteral("Скорая помощь"));
        QCOMPARE(form.LabelTotals->text(), QStringLiteral("Событий камер: 4; открытий шлагбаума: 2, из них вручную: 1; "
                                                          "выездов без оплаченного пребывания: 2"));

        const QString pdf = PreviewPdfText(form);
        QVERIFY2(pdf.contains("Проезды") && pdf.contains("Период: 10.11.2026 — 10.11.2026"), qPrintable(pdf));
        QVERIFY2(pdf.count(unpaid) == 2, qPrintable(pdf));
        QCOMPARE(pdf.count(manual), 1);
        QVERIFY(pdf.contains("Скорая помощь"));
        QVERIFY(pdf.contains("Всего записей: 9."));

        QVERIFY(ReportExported(form));
        QCOMPARE(shown.Files.size(), 1);
        const QJsonArray rows = ReadWorkbookRows(shown.Files.value(0));
        QCOMPARE(BandColumn(rows, "Range", 3), kinds);
        QCOMPARE(BandColumn(rows, "Range", 11), flags);
        QCOMPARE(BandColumn(rows, "Range", 2).at(0), QStringLiteral("2026-11-10T07:59:59")); // a moment, not a text
        QCOMPARE(BandColumn(rows, "Range", 10).at(6), QStringLiteral("Скорая помощь"));
    }

    // The stays of a day are those entered or left in it: a stay across
    // midnight shows its exit only on the second day.
    void stayAcrossMidnightShowsOnItsDays()
    {
        const TReportCarPark &park = FCase->Park;
        const int night = StoreRows::AddStay(park.AutoOdd, park.PlaceB01, On(23, 0), 2,
                                             DateTimeFromQt(QDateTime(Day.addDays(1), QTime(1, 0))));
        TFormReportGate form;
        form.show();
        QVERIFY(ReportReadEnded(form));
        for (const QDate &day : {Day, Day.addDays(1)}) {
            form.EditDateStartFilter->SetDay(day);
            form.EditDateStopFilter->SetDay(day);
            form.ButtonFilterClick();
            QVERIFY(ReportReadEnded(form));
            const int row = Column(form, "STAY").indexOf(QString::number(night));
            QVERIFY(row >= 0);
            QCOMPARE(Column(form, "KIND").at(row), day == Day ? QStringLiteral("Пребывание: въезд")
                                                              : QStringLiteral("Пребывание: выезд"));
            QCOMPARE(Column(form, "STAY").count(QString::number(night)), 1);
        }
        QCOMPARE(Column(form, "KIND").size(), 2); // the next day: that exit and the late event
    }
};

QTEST_MAIN(TestReportsGate)
#include "test_reports_gate.moc"
