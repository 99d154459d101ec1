// Cash shifts on a small known car park: two cashiers, payments of each
// before, during and after their shifts; closing with the cash counted, a
// shift left open by an earlier run, the shift report on screen, exported and
// printed, and an older database that gets the shifts table at start.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "data/UnitData.h"
#include "operations/ShiftTotals.h"
#include "platform/FbDatabase.h"
#include "operations/UnitShiftCloseForm.h"
#include "reports/UnitReportShift.h"
#include "shell/UnitLogin.h"
#include "shell/UnitMain.h"
#include "tests/support/PdfText.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/OpsKit.h"
#include "tests/support/ReportCarPark.h"
#include "tests/support/ShellFixture.h"
#include "tests/support/TestDb.h"

using namespace OpsKit;

namespace {

int UserId(const QString &ALogin)
{
    return ScalarInt(QString("SELECT ID FROM USERS WHERE LOGIN = '%1'").arg(ALogin));
}

// A payment of the cashier AMinutesAgo minutes before now.
int Pay(int AUserId, int AAutoId, const TTarif *ATarif, double ASumma, int AMinutesAgo)
{
    // Inserts the payment with volume 1, zero minutes, and a CREATED_TIME moved back by
    // AMinutesAgo; a null tariff is stored as ID_TARIF 0. The new row's ID is taken as the highest
    // in PAYMENTS, which holds while IDs grow and no other insert comes in between.
    Exec(QString("INSERT INTO PAYMENTS (ID_AUTO, SUMMA, ID_TARIF, VOLUME, MINUTES_START, MINUTES, CREATED_BY, "
                 "CREATED_TIME) VALUES (%1, %2, %3, 1, 0, 0, %4, DATEADD(-%5 MINUTE TO CURRENT_TIMESTAMP))")
             .arg(AAutoId)
             .arg(ASumma)
             .arg(ATarif ? ATarif->Id : 0)
             .arg(AUserId)
             .arg(AMinutesAgo));
    return ScalarInt("SELECT MAX(ID) FROM PAYMENTS");
}

// Moves the shift's OPENED_TIME back so that payments made up to AMinutes ago fall inside it. With
// 180, a payment made 240 minutes ago is before the shift and one made 120 minutes ago is inside
// it.
void OpenedMinutesAgo(int AShiftId, int AMinutes)
{
    Exec(QString("UPDATE SHIFTS SET OPENED_TIME = DATEADD(-%1 MINUTE TO CURRENT_TIMESTAMP) WHERE ID = %2")
             .arg(AMinutes)
             .arg(AShiftId));
}

// Keeps the list's order, so a QCOMPARE against a list checks the order as well as the IDs.
QList<int> PaymentIds(const TPaymentList &APayments)
{
    QList<int> ids;
    for (const TPayment &payment : APayments)
        ids << payment.Id;
    return ids;
}

// Two cashiers with a shift each opened three hours ago. The administrator
// took 50 before his shift, then "Час" 120 twice and 75.50 without a tariff;
// the manager took "Сутки" 900.
struct TShiftPark {
    // Row IDs filled in by Seed; they stay 0 until it runs.
    int Admin = 0, Manager = 0, AdminShift = 0, ManagerShift = 0;
    int Before = 0, HourOne = 0, HourTwo = 0, NoTarif = 0, Day = 0;
    TTarif Hour, DayTarif;

    // Order matters: the shifts are opened and moved back to 180 minutes ago before any payment is
    // made. The admin's 240-minute-old payment of 50 then lies before his shift, so the shift
    // holds 120 + 120 + 75.5 = 315.5. The manager's shift holds 900.
    void Seed()
    {
        Admin = UserId("admin");
        Manager = UserId("manager");
        const int car = SeedAuto("А123ВС77");
        Hour = SeedTarif("Час", 120, 1, 2);
        DayTarif = SeedTarif("Сутки", 900, 1, 5);
        AdminShift = DModule->OpenShift(Admin);
        ManagerShift = DModule->OpenShift(Manager);
        OpenedMinutesAgo(AdminShift, 180);
        OpenedMinutesAgo(ManagerShift, 180);
        Before = Pay(Admin, car, &Hour, 50, 240);
        HourOne = Pay(Admin, car, &Hour, 120, 120);
        HourTwo = Pay(Admin, car, &Hour, 120, 60);
        NoTarif = Pay(Admin, car, nullptr, 75.5, 30);
        Day = Pay(Manager, car, &DayTarif, 900, 45);
    }
};

// Gives a default TShift when no shift has that ID, so a missed lookup shows up as a failed field
// check, not as a crash.
TShift ShiftById(const TShiftList &AShifts, int AId)
{
    for (const TShift &shift : AShifts)
        if (shift.Id == AId)
            return shift;
    return TShift();
}

// Another desk's connection to the same database, working in the shift.
class TOtherDesk {
public:
    // Opens a second connection and puts the shift ID into its session value TOLLVANE_SHIFT. That
    // connection counts as another desk working in the shift for as long as this object lives.
    explicit TOtherDesk(int AShiftId)
    {
        FConnection.Open(DModule->DatabaseFileName, "SYSDBA", "gravelpit");
        FConnection.SetSessionValue("TOLLVANE_SHIFT", QString::number(AShiftId));
    }

private:
    TDbConnection FConnection;
};

} // namespace

class TestShifts : public QObject {
    Q_OBJECT

private slots:
    // Russian number formatting is what makes money text come out as "315,50 руб." with a decimal
    // comma in every later check.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void shiftHoldsItsCashiersPaymentsOfItsTime()
    {
        TTestDb db;
        db.OpenDataModule();
        TShiftPark park;
        park.Seed();

        TShift shift = DModule->GetOpenShift(park.Admin);
        QCOMPARE(shift.Id, park.AdminShift);
        QCOMPARE(shift.UserName, QString("Администратор"));
        // Only the admin's payments made after his shift opened appear: Before, at 240 minutes
        // ago, is earlier than the 180-minute opening, and the manager's Day belongs to another
        // cashier.
        const TPaymentList payments = DModule->GetShiftPayments(shift);
        QCOMPARE(PaymentIds(payments), QList<int>({park.HourOne, park.HourTwo, park.NoTarif}));
        // Payments are grouped by tariff name, and the tariffless 75.5 falls under "Без тарифа".
        // "Час" comes first with 2 payments summing 240.
        const QList<TTarifTotal> totals = ShiftTotalsByTarif(payments);
        QCOMPARE(totals.size(), 2);
        QCOMPARE(totals[0].TarifName, QString("Час"));
        QCOMPARE(totals[0].Count, 2);
        QCOMPARE(totals[0].Summa, 240.0);
        QCOMPARE(totals[1].TarifName, QString("Без тарифа"));
        QCOMPARE(totals[1].Summa, 75.5);
        QCOMPARE(PaymentIds(DModule->GetShiftPayments(DModule->GetOpenShift(park.Manager))), QList<int>({park.Day}));

        // One open shift a cashier: opening again gives the same one.
        QCOMPARE(DModule->OpenShift(park.Admin), park.AdminShift);

        shift.Counted = 300;
        shift.Comments = "недостача";
        // Closing works out Expected from the shift's payments and Difference as Counted minus
        // Expected: 300 - 315.5 = -15.5.
        QVERIFY(DModule->CloseShift(&shift));
        QCOMPARE(shift.Expected, 315.5);
        QCOMPARE(shift.Difference, -15.5);
        TShift again = shift;
        QVERIFY(!DModule->CloseShift(&again));  // closed already: nothing is written over
        QCOMPARE(DModule->GetOpenShift(park.Admin).Id, 0);

        // After the closing the cashier's payments are of no shift until the next one.
        Pay(park.Admin, ScalarInt("SELECT MIN(ID) FROM AUTO"), nullptr, 10, 0);
        // The closed shift still lists only its own three payments; the payment of 10 made just
        // now is left out.
        QCOMPARE(PaymentIds(DModule->GetShiftPayments(shift)), QList<int>({park.HourOne, park.HourTwo, park.NoTarif}));
        const int next = DModule->OpenShift(park.Admin);
        // A new shift gets a fresh ID, larger than both seeded shifts.
        QVERIFY(next > park.ManagerShift);

        db.CloseDataModule();
        // Read back through isql after the data module is closed, so the stored row is checked
        // rather than the in-memory TShift; the doubles print with isql's full digits.
        QCOMPARE(db.IsqlValue(QString("SELECT EXPECTED || ' ' || COUNTED || ' ' || DIFFERENCE || ' ' || COMMENTS "
                                      "FROM SHIFTS WHERE ID = %1;").arg(park.AdminShift)),
                 QString("315.5000000000000 300.0000000000000 -15.50000000000000 недостача"));
        // The only open shift left for the admin is the one opened on the line just before the
        // module was closed.
        QCOMPARE(db.IsqlValue(QString("SELECT COUNT(*) FROM SHIFTS WHERE CLOSED_TIME IS NULL AND USER_ID = %1;")
                                  .arg(park.Admin)),
                 QString("1"));
    }

    void closeDialogCountsTheCashAndAsksAboutADifference()
    {
        TShellFixture shell;
        // The templates are copied into the program path before the shell uses them.
        CopyTemplates(shell.Db.ProgramPath());
        TShiftPark park;
        park.Seed();
        shell.Login(AdminLogin, AdminPassword);
        TShift shift = DModule->GetOpenShift(park.Admin);

        // The modal answers are queued in the order the modals appear: the callback handles the
        // close form, then "Yes" answers the question about the difference.
        TModalAnswer answer;
        answer.Do([](QWidget *modal) {
            auto *totals = modal->findChild<QTreeWidget *>("ListTotals");
            QCOMPARE(totals->topLevelItemCount(), 2);
            QCOMPARE(totals->topLevelItem(0)->text(0), QString("Час"));
            QCOMPARE(totals->topLevelItem(0)->text(1), QString("2"));
            QCOMPARE(modal->findChild<QLineEdit *>("EditExpected")->text(), QString("315,50 руб."));
            // Counting 320 against the expected 315.50 gives a difference of 320 - 315.5 = 4.50,
            // shown at once in EditDifference.
            modal->findChild<QDoubleSpinBox *>("EditCounted")->setValue(320);
            QCOMPARE(modal->findChild<QLineEdit *>("EditDifference")->text(), QString("4,50 руб."));
            ClickLater(modal, "ButtonSave");
        });
        answer.Press("Yes");  // close with the difference
        TFormShiftClose form;
        QVERIFY(form.Execute(&shift));
        // Pending 0 means every queued answer was used. Seen holds the modals in order: index 0 is
        // the close form and index 1 is the question.
        QCOMPARE(answer.Pending(), 0);
        QVERIFY(answer.Seen().at(1).Text.contains("4,50 руб."));
        QCOMPARE(shift.Counted, 320.0);
        QCOMPARE(shift.Difference, 4.5);
        QVERIFY(shift.ClosedTime > 0);

        // Refusing the difference keeps the shift open.
        TShift managers = DModule->GetOpenShift(park.Manager);
        // Save on the manager's form brings up the difference question, "No" refuses it, and
        // ButtonClose leaves the form, so Execute returns false and the shift stays open.
        answer.Do([](QWidget *modal) { ClickLater(modal, "ButtonSave"); });
        answer.Press("No");
        answer.Press("ButtonClose");
        TFormShiftClose refused;
        QVERIFY(!refused.Execute(&managers));
        QCOMPARE(DModule->GetOpenShift(park.Manager).Id, park.ManagerShift);
    }

    void shiftLeftOpenByAnEarlierRunIsClosedFirstAtLogin()
    {
        TShellFixture shell;
        TShiftPark park;
        park.Seed();

        TModalAnswer answer;
        // Showing the main window starts the login. The queued answers go to four modals in turn:
        // the login form, the note about the manager's shift left open (answered Cancel), the
        // close form, and the opening form.
        answer.Do([](QWidget *modal) {
            auto *login = qobject_cast<TFormLogin *>(modal);
            QVERIFY(login);
            login->EditLogin->setEditText(ManagerLogin);
            login->EditPassword->setText(ManagerPassword);
            login->btnOk->click();
        });
        answer.Press("Cancel");  // the note about the shift left open
        answer.Do([](QWidget *modal) {
            // Counting 900, exactly the manager's expected sum, gives a zero difference, so no
            // difference question comes up and the next modal is the opening form.
            modal->findChild<QDoubleSpinBox *>("EditCounted")->setValue(900);
            ClickLater(modal, "ButtonSave");
        });
        // The new shift opens with the cash the cashier counted into the drawer.
        answer.Do([](QWidget *modal) {
            modal->findChild<QDoubleSpinBox *>("EditAmount")->setValue(250);
            ClickLater(modal, "ButtonSave");
        });
        FormMain->show();
        // The login sequence runs from the event loop after show, so the check waits until every
        // answer is used.
        QTRY_COMPARE(answer.Pending(), 0);
        QVERIFY(answer.Seen().at(1).Text.contains("не была закрыта"));
        QCOMPARE(answer.Seen().at(3).Caption, QString("Открытие смены"));

        const TShift next = DModule->GetOpenShift(park.Manager);
        QVERIFY(next.Id != 0);
        QCOMPARE(next.OpeningCash, 250.0);
        QVERIFY(next.Id != park.ManagerShift);
        const TShift closed = ShiftById(DModule->GetShiftList(QString()), park.ManagerShift);
        QVERIFY(closed.ClosedTime > 0);
        QCOMPARE(closed.Counted, 900.0);
        QCOMPARE(closed.Difference, 0.0);
        // With a shift open, opening is off and closing is on.
        QVERIFY(!FormMain->ActionShiftOpen->isEnabled());
        QVERIFY(FormMain->ActionShiftClose->isEnabled());

        // A change to the same user keeps this run's shift without asking
        // more than whether to close it first.
        answer.Press("No");
        answer.Do([](QWidget *modal) {
            auto *login = qobject_cast<TFormLogin *>(modal);
            login->EditLogin->setEditText(ManagerLogin);
            login->EditPassword->setText(ManagerPassword);
            login->btnOk->click();
        });
        FormMain->ActionChangeUser->trigger();
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().size(), 6);
        QVERIFY(answer.Seen().at(4).Text.contains("Закрыть смену перед выходом?"));
        QCOMPARE(DModule->GetOpenShift(park.Manager).Id, next.Id);

        // The administrator's leftover shift, not closed, goes on as this
        // run's; changing back and forth asks no more.
        const auto typeLogin = [](const char *ALogin, const char *APassword) {
            return [ALogin, APassword](QWidget *modal) {
                auto *login = qobject_cast<TFormLogin *>(modal);
                login->EditLogin->setEditText(ALogin);
                login->EditPassword->setText(APassword);
                login->btnOk->click();
            };
        };
        // Changing to the admin raises four modals: the close question, the login, the note about
        // his leftover shift (Cancel) and the close form (ButtonClose). That brings Seen to 10 and
        // leaves his seeded shift open as this run's.
        answer.Press("No");
        answer.Do(typeLogin(AdminLogin, AdminPassword));
        answer.Press("Cancel");
        answer.Press("ButtonClose");
        FormMain->ActionChangeUser->trigger();
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().size(), 10);
        QCOMPARE(DModule->GetOpenShift(park.Admin).Id, park.AdminShift);
        // Two more changes, each raising only the close question and the login, bring Seen to 14;
        // nothing more is asked about either shift.
        answer.Press("No");
        answer.Do(typeLogin(ManagerLogin, ManagerPassword));
        FormMain->ActionChangeUser->trigger();
        answer.Press("No");
        answer.Do(typeLogin(AdminLogin, AdminPassword));
        FormMain->ActionChangeUser->trigger();
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().size(), 14);
        QCOMPARE(DModule->GetOpenShift(park.Manager).Id, next.Id);
    }

    // A shift is left over only when no desk works in it: one another desk
    // works in counts while that desk is connected, this desk's own does not.
    void shiftRunElsewhereWhileThatDeskIsConnected()
    {
        TTestDb db;
        db.OpenDataModule();
        TShiftPark park;
        park.Seed();
        // This desk's own mark on a shift never makes it count as run elsewhere.
        DModule->RunShift(park.AdminShift);
        QVERIFY(!DModule->ShiftRunElsewhere(park.AdminShift));
        {
            TOtherDesk otherDesk(park.ManagerShift);
            // While the other desk's connection is open, its shift counts as run elsewhere, and
            // the admin's shift, marked only by this desk, still does not.
            QVERIFY(DModule->ShiftRunElsewhere(park.ManagerShift));
            QVERIFY(!DModule->ShiftRunElsewhere(park.AdminShift));
        }
        // Once the other desk's object is gone, its mark no longer counts.
        QVERIFY(!DModule->ShiftRunElsewhere(park.ManagerShift));

        // Seen from another desk, leaving the shift takes this desk's mark away.
        TDbConnection probe;
        probe.Open(DModule->DatabaseFileName, "SYSDBA", "gravelpit");
        // Counts the TOLLVANE_SHIFT session values seen through the monitoring table from a
        // separate connection, giving -1 if no row comes back. The probe sets no mark of its own.
        const auto marks = [&probe] {
            TDbQuery count(probe, "SELECT COUNT(*) AS MARKS FROM MON$CONTEXT_VARIABLES "
                                  "WHERE MON$VARIABLE_NAME = 'TOLLVANE_SHIFT'");
            count.Open();
            return count.Next() ? count.AsInt("MARKS") : -1;
        };
        // The one mark is this desk's, set by RunShift on the admin's shift; RunShift(0) then
        // removes it.
        QCOMPARE(marks(), 1);
        DModule->RunShift(0);
        QCOMPARE(marks(), 0);
    }

    // The cashier logged in at another desk that works in his shift: this
    // desk joins it without the note about a shift left open.
    void shiftAnotherDeskWorksInIsJoinedWithoutAsking()
    {
        TShellFixture shell;
        TShiftPark park;
        park.Seed();
        // The other desk stays connected through the whole login, so the manager's shift is in use
        // elsewhere.
        TOtherDesk otherDesk(park.ManagerShift);
        TModalAnswer answer;
        answer.Do([](QWidget *modal) {
            auto *login = qobject_cast<TFormLogin *>(modal);
            login->EditLogin->setEditText(ManagerLogin);
            login->EditPassword->setText(ManagerPassword);
            login->btnOk->click();
        });
        FormMain->show();
        // The login runs from the event loop after show; waiting for the current user lets the
        // later checks see its end state.
        QTRY_VERIFY(CurrentUser.Id == park.Manager);
        QCOMPARE(answer.Pending(), 0);
        // Only the login form appeared: no note about a leftover shift and no close form.
        QCOMPARE(answer.Seen().size(), 1);
        QCOMPARE(DModule->GetOpenShift(park.Manager).Id, park.ManagerShift);
        QVERIFY(FormMain->ActionShiftClose->isEnabled());
    }

    void reportShowsEveryShiftToTheAdministratorAndHisOwnToAManager()
    {
        TShellFixture shell;
        TShiftPark park;
        park.Seed();

        // A manager sees only his own shift: the user filter is disabled and the single row is his
        // Day payment.
        shell.Login(ManagerLogin, ManagerPassword);
        {
            TFormReportShift report;
            report.show();
            QVERIFY(ReportReadEnded(report));
            QVERIFY(!report.ComboUser->isEnabled());
            QCOMPARE(report.RxMemoryDataExItems->RecordCount(), 1);
            QCOMPARE(report.RxMemoryDataExItems->Value(0, "ID_PAYMENT").toInt(), park.Day);
        }
        shell.Login(AdminLogin, AdminPassword);
        TFormReportShift report;
        report.show();
        QVERIFY(ReportReadEnded(report));
        QVERIFY(report.ComboUser->isEnabled());
        // The administrator sees both shifts, with four rows in all: 120 + 120 + 75.5 + 900 =
        // 1215.50. The admin's payment made before his shift is not among them.
        QCOMPARE(report.RxMemoryDataExItems->RecordCount(), 4);
        QVERIFY(report.LabelSumma->text().contains("Смен: 2, платежей: 4 на сумму 1215,50 руб."));
        // Filtering on the manager's user ID leaves his single payment.
        report.ComboUser->setCurrentIndex(report.ComboUser->findData(park.Manager));
        report.ButtonFilter->click();
        QVERIFY(ReportReadEnded(report));
        QCOMPARE(report.RxMemoryDataExItems->RecordCount(), 1);
    }

    void reportExportsAndPrintsItsShifts()
    {
        TShellFixture shell;
        CopyTemplates(shell.Db.ProgramPath());
        TShiftPark park;
        park.Seed();
        shell.Login(AdminLogin, AdminPassword);
        TShift shift = DModule->GetOpenShift(park.Admin);
        shift.Counted = 300;
        // Closing the admin's shift with 300 counted gives the exported report one closed shift
        // (difference -15.50) and one still open.
        QVERIFY(DModule->CloseShift(&shift));

        TFormReportShift report;
        report.show();
        QVERIFY(ReportReadEnded(report));
        // Collects the workbook files the export shows, so the exported rows can be read back.
        TShownWorkbooks shown;
        QVERIFY(ReportExported(report));
        QCOMPARE(shown.Files.size(), 1);
        const QJsonArray rows = ReadWorkbookRows(shown.Files.first());
        // The Shift band gives two lines for each shift, the admin's first: a heading line, then a
        // line with the closing sums or a note that the shift is not closed.
        const QStringList shiftLines = BandColumn(rows, "Shift", 1);
        QCOMPARE(shiftLines.size(), 4);  // two lines for each of the two shifts
        QVERIFY(shiftLines[0].startsWith(QString("Смена № %1: Администратор").arg(park.AdminShift)));
        QVERIFY(shiftLines[1].contains("Ожидалось: 315,50 руб., в кассе: 300,00 руб., расхождение: -15,50 руб."));
        QVERIFY(shiftLines[2].contains("не закрыта"));
        QCOMPARE(BandIntColumn(rows, "Range", 2), QList<int>({park.HourOne, park.HourTwo, park.NoTarif, park.Day}));
        QCOMPARE(BandColumn(rows, "Range", 4), QStringList({"Час", "Час", "Без тарифа", "Сутки"}));
        // The total cell holds the plain number with a point, not the formatted money text.
        QCOMPARE(BandColumn(rows, "Summa", 6), QStringList({"1215.5"}));

        QTemporaryDir folder;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.filePath("shifts.pdf"));
        // Prints to a PDF file in a temporary folder so its text can be searched; QVERIFY2 prints
        // the whole text if the report title is missing.
        report.PrintTo(&printer);
        const QString text = PdfText(folder.filePath("shifts.pdf"));
        QVERIFY2(text.contains("Отчет по смене"), qPrintable(text));
        QVERIFY(text.contains(QString("Смена № %1, Администратор").arg(park.AdminShift)));
        // The regular expressions allow any spacing between the label and the sum in the extracted
        // text.
        QVERIFY(text.contains(QRegularExpression("Ожидалось в кассе\\s+315,50")));
        QVERIFY(text.contains(QRegularExpression("Расхождение\\s+-15,50")));
        QVERIFY(text.contains("А123ВС77"));
        QVERIFY(text.contains("Сутки"));
    }

    void olderDatabaseGetsTheShiftsTableAtStart()
    {
        TTestDb db;
        // Dropping the table, its generator and the payments index leaves a database like one made
        // before shifts existed.
        db.Isql("DROP TABLE SHIFTS; DROP GENERATOR GEN_SHIFTS_ID; DROP INDEX IX_PAYMENTS_CASHIER; COMMIT;");
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'SHIFTS';"), QString("0"));
        db.OpenDataModule();
        const int admin = UserId("admin");
        // Opening the data module created the table again, since a shift can be opened at once.
        const int first = DModule->OpenShift(admin);
        QVERIFY(first > 0);
        db.CloseDataModule();
        // A second open finds the table in place and keeps its rows, so the shift opened before is
        // still the open one.
        db.OpenDataModule();  // a second start leaves the table as it is
        QCOMPARE(DModule->GetOpenShift(admin).Id, first);
        db.CloseDataModule();
        // Opening the module also recreated the payments index dropped earlier.
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_PAYMENTS_CASHIER';"),
                 QString("1"));
    }
};

QTEST_MAIN(TestShifts)
#include "test_shifts.moc"
