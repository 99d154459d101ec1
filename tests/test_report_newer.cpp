// An open report tells when another desk has checked a vehicle in or out or
// taken a payment since its rows were read: "Есть новые данные" with
// "Обновить", which reads the rows again with the same inputs and hides the
// notice. The other desk is a second attachment that commits its rows.
#include <QPushButton>
#include <QtTest>

#include "data/UnitData.h"
#include "reports/UnitReportAuto.h"
#include "reports/UnitReportService.h"
#include "reports/UnitReportShift.h"
#include "reports/UnitReportSumma.h"
#include "shell/UnitMain.h"
#include "tests/support/ReportCarPark.h"
#include "tests/support/ShellFixture.h"
#include "tests/support/StoreRows.h"

using namespace StoreRows;

namespace {

constexpr int FollowMs = 2000;

void OtherDesk(const QString &ADatabase, const QString &ASql)
{
    TDbConnection other;
    other.Open(ADatabase, "SYSDBA", "gravelpit");
    other.ExecuteSql(ASql);
}

struct TReportCaseRow {
    QString Name;
    QAction *TFormMain::*Action;
    std::function<TReportFrame *()> Form;
    // What the other desk writes; the report shows one row more after it.
    QString Change;
};

} // namespace

class TestReportNewer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void reportsTellOfNewerData()
    {
        TShellFixture shell;
        const int place = AddPlace("A1");
        const int car = AddAuto("К555ММ");
        shell.Login(AdminLogin, AdminPassword);
        FormMain->show();
        const QString payment =
            QString("INSERT INTO PAYMENTS (ID_AUTO, SUMMA, CREATED_TIME) VALUES (%1, 100, CURRENT_TIMESTAMP)").arg(car);
        // A stay in and out again: the entries report lists the stays that left.
        const QString stay = QString("INSERT INTO AUTO_ACTION (ID_AUTO, ACTION_TYPE, ACTION_TYPE2, ID_PLACE, IN_TIME, "
                                     "OUT_TIME, CREATED_TIME) VALUES (%1, 1, 2, %2, CURRENT_TIMESTAMP, "
                                     "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)")
                                 .arg(car)
                                 .arg(place);
        const QList<TReportCaseRow> cases = {
            {"revenue", &TFormMain::ActionReportSumma, [] { return static_cast<TReportFrame *>(FormReportSumma.data()); }, payment},
            {"entries", &TFormMain::ActionReportAuto, [] { return static_cast<TReportFrame *>(FormReportAuto.data()); }, stay},
        };
        for (const TReportCaseRow &row : cases) {
            (FormMain->*row.Action)->trigger();
            TReportFrame *form = row.Form();
            QVERIFY2(form, qPrintable(row.Name));
            QVERIFY(ReportReadEnded(*form));
            QVERIFY2(form->NewerDataBar->isHidden(), qPrintable(row.Name));
            const int rows = form->RxMemoryDataExItems->RecordCount();

            OtherDesk(shell.Db.DatabaseFile(), row.Change);
            QTRY_VERIFY2_WITH_TIMEOUT(!form->NewerDataBar->isHidden(), qPrintable(row.Name), FollowMs);
            // Only the notice: the rows stay as read until the operator asks.
            QCOMPARE(form->RxMemoryDataExItems->RecordCount(), rows);

            QTest::mouseClick(form->ButtonNewerData, Qt::LeftButton);
            QVERIFY(ReportReadEnded(*form));
            QVERIFY2(form->NewerDataBar->isHidden(), qPrintable(row.Name));
            QCOMPARE(form->RxMemoryDataExItems->RecordCount(), rows + 1);
        }
    }

    // The presence and shift reports follow the same event.
    void everyReportListens()
    {
        TShellFixture shell;
        const int car = AddAuto("К555ММ");
        shell.Login(AdminLogin, AdminPassword);
        FormMain->show();
        FormMain->ActionReportService->trigger();
        FormMain->ActionReportShift->trigger();
        QVERIFY(FormReportService && FormReportShift);
        QVERIFY(ReportReadEnded(*FormReportService));
        QVERIFY(ReportReadEnded(*FormReportShift));
        QVERIFY(FormReportService->NewerDataBar->isHidden());
        QVERIFY(FormReportShift->NewerDataBar->isHidden());
        OtherDesk(shell.Db.DatabaseFile(),
                  QString("INSERT INTO PAYMENTS (ID_AUTO, SUMMA, CREATED_TIME) VALUES (%1, 50, CURRENT_TIMESTAMP)")
                      .arg(car));
        QTRY_VERIFY_WITH_TIMEOUT(FormReportService->NewerDataBar->isHidden() == false, FollowMs);
        QTRY_VERIFY_WITH_TIMEOUT(FormReportShift->NewerDataBar->isHidden() == false, FollowMs);
    }
};

QTEST_MAIN(TestReportNewer)
#include "test_report_newer.moc"
