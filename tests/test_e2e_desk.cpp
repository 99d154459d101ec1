// The desk tried as a new operator tries it: the real main window started the
// way main() starts it, on a fresh program folder, every step taken through
// the windows and their modal dialogs; afterwards the database is read with
// isql-fb and the workbooks with openpyxl, not through our own code.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeView>
#include <QtTest>

#include "data/UnitData.h"
#include "platform/DataGrid.h"
#include "platform/ErrorBox.h"
#include "platform/MemTable.h"
#include "reports/A7Rep.h"
#include "reports/UnitReportAuto.h"
#include "reports/UnitReportService.h"
#include "reports/UnitReportSumma.h"
#include "shell/AppStart.h"
#include "shell/UnitAutos.h"
#include "shell/UnitMain.h"
#include "tests/support/ReportCarPark.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/OpenpyxlReader.h"
#include "tests/support/OpsKit.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestPaths.h"

using namespace OpsKit;

namespace {

// The one registration number used through every step and compared in the database rows and in the
// workbooks.
const QString Gosnomer = "А777МР77";
const QString PlaceName = "Место 1";

// Keeps the files the engine shows instead of opening them.
class TShownFiles {
public:
    // The previous viewer is kept and put back by the destructor, so files are captured only while
    // this object lives. Each printed or exported workbook adds one name: receipt first, then
    // three reports, four in all.
    TShownFiles() { FPrevious = TA7Rep::SetViewer([this](const QString &fileName) { Files << fileName; }); }
    ~TShownFiles() { TA7Rep::SetViewer(FPrevious); }
    QStringList Files;

private:
    TWorkbookViewer FPrevious;
};

// Every .xlsx template is copied into Templates under the program folder; AProgramPath is joined
// by plain concatenation, so it must end with a separator. QFile::copy does not overwrite an
// existing file.
void InstallTemplates(const QString &AProgramPath)
{
    QDir(AProgramPath).mkpath("Templates");
    const QDir source(TestTemplatesDir());
    for (const QString &name : source.entryList({"*.xlsx"}, QDir::Files))
        QFile::copy(source.filePath(name), AProgramPath + "Templates/" + name);
}

// Every filled cell of the first sheet: coordinate -> value.
QJsonObject SheetValues(const QString &AFileName)
{
    // Only the first sheet is read, and each cell object is cut down to its value, so the result
    // maps a coordinate such as C6 to a JSON value; an empty cell is simply absent.
    const QJsonObject cells = ReadWithOpenpyxl(AFileName)["sheets"].toArray().at(0)["cells"].toObject();
    QJsonObject values;
    for (auto it = cells.begin(); it != cells.end(); ++it)
        values[it.key()] = it.value().toObject()["value"];
    return values;
}

QString IsqlRow(const TTestDb &ADb, const QString &ASql)
{
    // simplified trims and collapses the blanks isql-fb prints around a single value.
    return ADb.IsqlValue(ASql).simplified();
}

// Every row a query prints, without headings, blanks collapsed.
QStringList IsqlColumn(const TTestDb &ADb, const QString &ASql)
{
    QStringList rows;
    // SET HEADING OFF drops column headings so only data lines remain; used when a query returns
    // several rows, such as the two payments.
    for (const QString &line : ADb.Isql("SET HEADING OFF;\n" + ASql).split('\n'))
        if (!line.trimmed().isEmpty())
            rows << line.simplified();
    return rows;
}

// Clicks the vehicles list row of that registration number, as the operator
// picks the vehicle to work on.
void ClickVehicleRow(const QString &AGosnomer)
{
    QVERIFY(FormAutos);
    TDataGrid *grid = FormAutos->Grid;
    // The grid's shown rows are walked in display order to find the display position of the table
    // row with that number; with duplicates the last match wins.
    const int field = FormAutos->Table->FieldIndex("GOSNOMER");
    const QList<int> rows = grid->ShownRows();
    int position = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (FormAutos->Table->Value(rows.at(i), field).toString() == AGosnomer)
            position = i;
    QVERIFY(position >= 0);
    QTreeView *view = grid->View();
    // The click goes to the centre of column 1 of that display position, inside the view's
    // viewport, as a mouse click would.
    const QModelIndex index = view->model()->index(position, 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

} // namespace

class TestE2eDesk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UseReceiptWorkbook(); }
    // The only test function; the private steps below run in order and pass their results through
    // the members.
    void operatorDayOnAFreshProgramFolder();

private:
    void LogIn();
    void AddPlaceAndTarif();
    void RegisterVehicle();
    void CheckIn();
    void CheckOut();
    void ExportReports();
    void VerifyDatabase();
    void VerifyWorkbooks();

    // FStayId is set in CheckOut and the four file names in CheckIn and ExportReports;
    // VerifyDatabase and VerifyWorkbooks read them after the run has ended.
    std::unique_ptr<TTestDb> FDb;
    std::unique_ptr<TShownFiles> FShown;
    std::unique_ptr<TApplicationRun> FRun;
    TFormMain *FMain = nullptr;
    int FStayId = 0;
    QString FReceiptFile, FEntriesFile, FRevenueFile, FPresenceFile;
};

// QVERIFY and QCOMPARE inside a step return only from that step; STEP checks the failure flag and
// ends the whole test, so later steps never run on a broken state.
#define STEP(call)                          \
    do {                                    \
        call;                               \
        if (QTest::currentTestFailed())     \
            return;                         \
    } while (false)

void TestE2eDesk::operatorDayOnAFreshProgramFolder()
{
    // A fresh database and program folder; templates are installed and the file capture set up
    // before the application starts, so the check-in receipt is captured too.
    FDb = std::make_unique<TTestDb>();
    InstallTemplates(FDb->ProgramPath());
    FShown = std::make_unique<TShownFiles>();
    FRun = std::make_unique<TApplicationRun>(FDb->ProgramPath());
    FRun->Module().ConnectWaitMs = 0;
    FMain = &FRun->Main();

    STEP(LogIn());
    STEP(AddPlaceAndTarif());
    STEP(RegisterVehicle());
    STEP(CheckIn());
    STEP(CheckOut());
    STEP(ExportReports());

    // The run ends as the application ends: windows first, then the module.
    FRun.reset();
    QVERIFY(!DModule);
    QVERIFY(!FormMain);
    STEP(VerifyDatabase());
    STEP(VerifyWorkbooks());
}

// The first show asks for the login; the dialog offers the seeded accounts.
void TestE2eDesk::LogIn()
{
    QStringList logins;
    TModalAnswer answer;
    // Three handlers answer the three modal dialogs Start brings up, in order: login, password
    // change, shift opening; their captions are checked afterwards.
    answer.Do([&](QWidget *dialog) {
        auto *combo = Child<QComboBox>(dialog, "EditLogin");
        for (int i = 0; i < combo->count(); ++i)
            logins << combo->itemText(i);
        combo->setEditText("admin");
        Child<QLineEdit>(dialog, "EditPassword")->setText("Gates908");
        ClickLater(dialog, "btnOk");
    });
    // The seeded password gives way to the administrator's own.
    answer.Do([](QWidget *dialog) {
        Child<QLineEdit>(dialog, "EditPassword1")->setText("E2e-Admin-2026");
        Child<QLineEdit>(dialog, "EditPassword2")->setText("E2e-Admin-2026");
        ClickLater(dialog, "ButtonSave");
    });
    // Then the shift opens with the cash counted into the drawer.
    answer.Do([](QWidget *dialog) {
        Child<QDoubleSpinBox>(dialog, "EditAmount")->setValue(500);
        ClickLater(dialog, "ButtonSave");
    });
    QVERIFY(FRun->Start());
    // The login completes from the event loop; up to 20 seconds are allowed for CurrentUser to be
    // set.
    QTRY_VERIFY_WITH_TIMEOUT(CurrentUser.Id > 0, 20000);
    QTRY_COMPARE(answer.Pending(), 0);
    QCOMPARE(answer.Seen().size(), 3);
    QCOMPARE(answer.Seen().at(0).Caption, QString("Вход пользователя"));
    QCOMPARE(answer.Seen().at(1).Caption, QString("Смена пароля"));
    QCOMPARE(answer.Seen().at(2).Caption, QString("Открытие смены"));
    QCOMPARE(DModule->GetOpenShift(CurrentUser.Id).OpeningCash, 500.0);
    QVERIFY(logins.contains("admin"));
    QVERIFY(QFile::exists(FDb->ProgramPath() + "config.xml"));
    QVERIFY(FMain->isVisible());
    // Panel 0 shows the administrator's role and the user list is offered; the vehicle list starts
    // empty and check-in stays disabled while no vehicle is selected.
    QCOMPARE(FMain->StatusPanel(0)->text(), QString("Администратор"));
    QVERIFY(FMain->ActionUserList->isVisible());
    QVERIFY(FormAutos);
    QCOMPARE(FormAutos->Table->RecordCount(), 0);
    QCOMPARE(FMain->LabelAutoSelected->text(), QString("ТС не выбрано"));
    QVERIFY(!FMain->ActionAutoIn->isEnabled());
}

// A place and an hourly tariff through their cards, from the main window.
void TestE2eDesk::AddPlaceAndTarif()
{
    TModalAnswer answer;
    // Handlers are used in trigger order: the place card first, then the tariff card.
    answer.Do([](QWidget *dialog) {
        Child<QLineEdit>(dialog, "EditName")->setText(PlaceName);
        ClickLater(dialog, "btnSave");
    });
    answer.Do([](QWidget *dialog) {
        Child<QLineEdit>(dialog, "EditName")->setText("Час");
        Child<QDoubleSpinBox>(dialog, "EditPrice")->setValue(100);
        Child<QSpinBox>(dialog, "EditPeriod")->setValue(1);
        // One hour for 100; VerifyDatabase expects this tariff stored as Час|100|1|2|1.
        Child<QComboBox>(dialog, "ComboBoxPeriodType")->setCurrentText("Час");
        Child<QCheckBox>(dialog, "CheckBoxIsActive")->setChecked(true);
        ClickLater(dialog, "btnSave");
    });
    FMain->ActionPlaceNew->trigger();
    FMain->ActionServiceNew->trigger();
    QCOMPARE(answer.Pending(), 0);
    QCOMPARE(answer.Seen().size(), 2);
    QCOMPARE(DModule->GetPlaceFreeList().size(), 1);
    QCOMPARE(DModule->GetTarifList(true).size(), 1);
}

// A new vehicle through the vehicle card; it becomes the current one.
void TestE2eDesk::RegisterVehicle()
{
    TModalAnswer answer;
    answer.Do([](QWidget *dialog) {
        Child<QLineEdit>(dialog, "EditGosnomer")->setText(Gosnomer);
        Child<QLineEdit>(dialog, "EditModel")->setText("Лада Веста");
        Child<QLineEdit>(dialog, "EditColor")->setText("серый");
        Child<QLineEdit>(dialog, "EditFIO")->setText("Петров Пётр Петрович");
        Child<QLineEdit>(dialog, "EditPhone")->setText("+7 916 000-00-01");
        ClickLater(dialog, "btnSave");
    });
    // After saving, the new vehicle is current: the label joins number, model and colour with
    // spaces, and only check-in is enabled.
    FMain->ActionAutoNew->trigger();
    QCOMPARE(answer.Pending(), 0);
    QCOMPARE(answer.Seen().size(), 1);
    QCOMPARE(answer.Seen().at(0).Caption, QString("Транспортное средство"));
    QVERIFY(CurrentAuto.Id > 0);
    QCOMPARE(FMain->LabelAutoSelected->text(), Gosnomer + " Лада Веста серый");
    QVERIFY(FMain->ActionAutoIn->isEnabled());
    QVERIFY(!FMain->ActionAutoOut->isEnabled());
    // The list reads again after the save; counting waits until that read has ended.
    QTRY_VERIFY(!FormAutos->IsReading());
    QCOMPARE(FormAutos->Table->RecordCount(), 1);
}

// Check-in with a new payment of one hour; the receipt is printed.
void TestE2eDesk::CheckIn()
{
    double suggested = 0;
    TModalAnswer answer;
    answer.Do([&](QWidget *dialog) {
        // The place is chosen by exact text, the tariff by the prefix Час ( since its item text
        // begins with the name and a parenthesis; with a count of 1 the suggested sum is 100 × 1 =
        // 100.
        auto *places = Child<QComboBox>(dialog, "ComboPlace");
        places->setCurrentIndex(places->findText(PlaceName));
        auto *tarifs = Child<QComboBox>(dialog, "ComboTarif");
        tarifs->setCurrentIndex(tarifs->findText("Час (", Qt::MatchStartsWith));
        Child<QSpinBox>(dialog, "SpinCount")->setValue(1);
        suggested = Child<QDoubleSpinBox>(dialog, "EditSumma")->value();
        ClickLater(dialog, "ButtonSave");
    });
    // Yes prints the receipt, which the capture records as the first file.
    answer.Press("Yes");
    FMain->ActionAutoIn->trigger();
    QCOMPARE(answer.Pending(), 0);
    QCOMPARE(answer.Seen().size(), 2);
    QCOMPARE(answer.Seen().at(0).Caption, QString("Въезд ТС"));
    QCOMPARE(Lines(answer.Seen().at(1).Text),
             QString("Въезд ТС зафиксирован, оплата проведена успешно.\nНапечатать чек?"));
    QCOMPARE(suggested, 100.0);
    QCOMPARE(FShown->Files.size(), 1);
    FReceiptFile = FShown->Files.at(0);
    // The list and the current vehicle follow the check-in.
    QTRY_VERIFY(!FormAutos->IsReading());
    // While parked, row 0's status shows the place name and only check-out is enabled.
    QCOMPARE(FormAutos->Table->Value(0, "STATUS_STR").toString(), PlaceName);
    QVERIFY(FMain->ActionAutoOut->isEnabled());
    QVERIFY(!FMain->ActionAutoIn->isEnabled());
}

// The debt of 1 h 30 min is paid by two hours, then the exit is registered.
void TestE2eDesk::CheckOut()
{
    // The stay began 150 minutes ago: IN_TIME is moved back with a direct
    // update on the data module's connection, so that at the exit more time
    // has elapsed than the hour paid at the entry.
    FStayId = ScalarInt("SELECT ID FROM AUTO_ACTION");
    BackdateStay(FStayId, 150);
    // Clicking the row makes the vehicle current, which enables check-out.
    ClickVehicleRow(Gosnomer);
    QVERIFY(FMain->ActionAutoOut->isEnabled());
    QVERIFY(!FMain->ActionAutoIn->isEnabled());

    QString debtBefore, debtAfter;
    bool exitBefore = true, exitAfter = false;
    TModalAnswer answer;
    // The four boxes come in order: the check-out dialog, the payment question, the dialog again
    // and the final notice. Worked: 150 minutes elapsed minus 60 paid leaves 90, shown as 1 час.
    // 30 мин. with exit disabled; two more hours make 180 paid, so the debt is 0 and exit is
    // enabled.
    answer.Do([&](QWidget *dialog) {
        debtBefore = Child<QLineEdit>(dialog, "EditDebt")->text();
        exitBefore = Child<QPushButton>(dialog, "ButtonSave")->isEnabled();
        auto *tarifs = Child<QComboBox>(dialog, "ComboTarif");
        tarifs->setCurrentIndex(tarifs->findText("Час (", Qt::MatchStartsWith));
        Child<QSpinBox>(dialog, "SpinCount")->setValue(2);
        ClickLater(dialog, "ButtonPayDebt");
    });
    // No receipt for the debt payment, so the capture still holds one file; ExportReports expects
    // 2 after the first report.
    answer.Press("No");
    answer.Do([&](QWidget *dialog) {
        debtAfter = Child<QLineEdit>(dialog, "EditDebt")->text();
        exitAfter = Child<QPushButton>(dialog, "ButtonSave")->isEnabled();
        ClickLater(dialog, "ButtonSave");
    });
    answer.Press("OK");
    FMain->ActionAutoOut->trigger();
    QCOMPARE(answer.Pending(), 0);
    QCOMPARE(answer.Seen().size(), 4);
    QCOMPARE(answer.Seen().at(0).Caption, QString("Выезд ТС"));
    QCOMPARE(debtBefore, QString("1 час. 30 мин. "));
    QVERIFY(!exitBefore);
    QCOMPARE(Lines(answer.Seen().at(1).Text), QString("Оплата проведена успешно.\nНапечатать чек?"));
    QCOMPARE(debtAfter, QString("0"));
    QVERIFY(exitAfter);
    QCOMPARE(answer.Seen().at(3).Text, QString("Выезд ТС зарегистрирован"));
    QTRY_VERIFY(!FormAutos->IsReading());
    // After the exit the vehicle's status shows -- again.
    QCOMPARE(FormAutos->Table->Value(0, "STATUS_STR").toString(), QString("--"));
}

// The three reports, each opened from the main window and exported.
void TestE2eDesk::ExportReports()
{
    TModalAnswer none; // an error box would be an unexpected window
    FMain->ActionReportAuto->trigger();
    QVERIFY(FormReportAuto);
    // The entries report needs the filter click; the revenue report is checked straight after its
    // trigger.
    QTest::mouseClick(FormReportAuto->ButtonFilter, Qt::LeftButton);
    QVERIFY(ReportReadEnded(*FormReportAuto));
    QCOMPARE(FormReportAuto->RxMemoryDataExItems->RecordCount(), 1);
    QVERIFY(ReportExported(*FormReportAuto));
    QCOMPARE(FShown->Files.size(), 2);
    FEntriesFile = FShown->Files.last();

    FMain->ActionReportSumma->trigger();
    QVERIFY(FormReportSumma);
    QVERIFY(ReportReadEnded(*FormReportSumma));
    // Both payments were taken today: one day of two payments.
    QCOMPARE(FormReportSumma->RxMemoryDataExItems->RecordCount(), 1);
    QCOMPARE(FormReportSumma->RxMemoryDataExItems->Value(0, "PAYMENTS").toInt(), 2);
    QCOMPARE(FormReportSumma->LabelSumma->text(), QString("300,00 руб."));
    QVERIFY(ReportExported(*FormReportSumma));
    QCOMPARE(FShown->Files.size(), 3);
    FRevenueFile = FShown->Files.last();

    // An hour ago the vehicle stood on its place.
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    FMain->ActionReportService->trigger();
    QVERIFY(FormReportService);
    FormReportService->EditDateStartFilter->SetDay(hourAgo.date());
    FormReportService->EditStartTime->setTime(hourAgo.time());
    QTest::mouseClick(FormReportService->ButtonFilter, Qt::LeftButton);
    QVERIFY(ReportReadEnded(*FormReportService));
    QCOMPARE(FormReportService->RxMemoryDataExItems->RecordCount(), 1);
    QVERIFY(ReportExported(*FormReportService));
    QCOMPARE(FShown->Files.size(), 4);
    FPresenceFile = FShown->Files.last();
    // No box of any kind appeared during the three reports.
    QCOMPARE(none.Seen().size(), 0);
}

// Read by isql-fb once the run has ended.
void TestE2eDesk::VerifyDatabase()
{
    const TTestDb &db = *FDb;
    QCOMPARE(IsqlRow(db, "SELECT NAME || '|' || IS_ACTIVE FROM PLACES;"), PlaceName + "|1");
    QCOMPARE(IsqlRow(db, "SELECT NAME || '|' || CAST(PRICE AS INTEGER) || '|' || PERIOD || '|' || PERIOD_TYPE || '|' "
                         "|| IS_ACTIVE FROM TARIFS;"),
             QString("Час|100|1|2|1"));
    QCOMPARE(IsqlRow(db, "SELECT COUNT(*) FROM AUTO;"), QString("1"));
    QCOMPARE(IsqlRow(db, "SELECT GOSNOMER || '|' || MODEL || '|' || COLOR || '|' || OWNER_FIO FROM AUTO;"),
             Gosnomer + "|Лада Веста|серый|Петров Пётр Петрович");
    // Two payments in ID order: the hour at check-in and the two hours at check-out.
    QCOMPARE(IsqlColumn(db, "SELECT VOLUME || '|' || CAST(SUMMA AS INTEGER) || '|' || MINUTES_START FROM PAYMENTS "
                            "ORDER BY ID;"),
             QStringList({"1|100|60", "2|200|120"}));
    QCOMPARE(IsqlRow(db, "SELECT COUNT(*) FROM AUTO_ACTION;"), QString("1"));
    // One closed stay with 60 + 120 = 180 minutes paid, on the place created earlier.
    QCOMPARE(IsqlRow(db, "SELECT A.ACTION_TYPE2 || '|' || A.MINUTES_PAIED || '|' || IIF(A.OUT_TIME IS NULL, 'open', "
                         "'closed') || '|' || P.NAME FROM AUTO_ACTION A JOIN PLACES P ON P.ID = A.ID_PLACE;"),
             "2|180|closed|" + PlaceName);
    QCOMPARE(IsqlRow(db, "SELECT COUNT(*) FROM AUTO_PAYMENT WHERE ID_AUTO_ACTION = " + QString::number(FStayId) + ";"),
             QString("2"));
    // Everything was written under the administrator who logged in.
    QCOMPARE(IsqlRow(db, "SELECT COUNT(*) FROM AUTO_ACTION A JOIN USERS U ON U.ID = A.ID_MANAGER "
                         "WHERE U.LOGIN = 'admin';"),
             QString("1"));
}

// Read by openpyxl.
void TestE2eDesk::VerifyWorkbooks()
{
    // Receipt cells: C6 tariff name, C7 registration number, C12 sum 100.
    const QJsonObject receipt = SheetValues(FReceiptFile);
    QCOMPARE(receipt["C6"].toString(), QString("Час"));
    QCOMPARE(receipt["C7"].toString(), Gosnomer);
    QCOMPARE(receipt["C12"].toDouble(), 100.0);

    // Row 6 is the first data row; with no B7 the entries report holds exactly one row, whose I6
    // must equal GetMinutesStr(180).
    const QJsonObject entries = SheetValues(FEntriesFile);
    QCOMPARE(entries["B6"].toDouble(), 1.0);
    QCOMPARE(entries["C6"].toDouble(), double(FStayId));
    QCOMPARE(entries["D6"].toString(), PlaceName);
    QCOMPARE(entries["E6"].toString(), Gosnomer);
    QCOMPARE(entries["I6"].toVariant().toString(), GetMinutesStr(180));
    QVERIFY(!entries.contains("B7"));

    // The two payments in E6 and E7, and their total 300 in E8.
    const QJsonObject revenue = SheetValues(FRevenueFile);
    QCOMPARE(revenue["E6"].toDouble(), 100.0);
    QCOMPARE(revenue["E7"].toDouble(), 200.0);
    QCOMPARE(revenue["E8"].toDouble(), 300.0);
    QVERIFY(revenue["F6"].toString().endsWith(") " + Gosnomer));

    // The presence row carries place and number; G6 must hold something other than empty or --.
    const QJsonObject presence = SheetValues(FPresenceFile);
    QCOMPARE(presence["D6"].toString(), PlaceName);
    QCOMPARE(presence["E6"].toString(), Gosnomer);
    QVERIFY(!presence["G6"].toString().isEmpty());
    QVERIFY(presence["G6"].toString() != "--");
    QVERIFY(!presence.contains("B7"));
}

int main(int argc, char **argv)
{
    // The program's own TApplication is created instead of the plain one QTEST_MAIN would create;
    // qExec then runs the test slots.
    TApplication app(argc, argv);
    TestE2eDesk test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_e2e_desk.moc"
