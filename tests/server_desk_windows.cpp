// The desk through every window, connected as the desks' user of a server
// that tools/tollvane-admin init set up, never as the database's owner: login
// and the shift, a place, a tariff and a vehicle, check-in, a payment,
// check-out, every report and its export, the users list with a new and a
// changed account, the places, tariffs, payments and action-log lists, the
// board, the dashboard, the options and the cash of the shift. Whatever the
// engine refuses reaches the operator as a message or the log; a single
// "no permission" there fails the test. The rows are read back as SYSDBA
// with isql-fb. Skipped without root or the server package, except under CI.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <unistd.h>

#include "data/UnitData.h"
#include "operations/UnitPayments.h"
#include "platform/DataGrid.h"
#include "platform/ErrorBox.h"
#include "reports/A7Rep.h"
#include "reports/UnitReportAuto.h"
#include "reports/UnitReportService.h"
#include "reports/UnitReportShift.h"
#include "reports/UnitReportSumma.h"
#include "shell/AppStart.h"
#include "shell/UnitActionLog.h"
#include "shell/UnitDashboard.h"
#include "shell/UnitMain.h"
#include "shell/UnitPlaceBoard.h"
#include "shell/UnitPlaces.h"
#include "shell/UnitServices.h"
#include "shell/UnitUsers.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/OpsKit.h"
#include "tests/support/ReportCarPark.h"
#include "tests/support/ShellFixture.h"
#include "tests/support/TestPaths.h"

using namespace OpsKit;

namespace {

const QString SourceDir = TestSourceDir() + "/..";
const QString Gosnomer = "А321ВС77";
const QString PlaceName = "Место 1";
const QString Refused = "no permission";

// Every line the program logs while the test runs, for the engine's refusals
// that end in the log instead of a message box (workers, event listeners).
QStringList LoggedLines;
QMutex LoggedLock;
QtMessageHandler PreviousHandler = nullptr;

void RecordLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&LoggedLock);
        LoggedLines << message;
    }
    if (PreviousHandler)
        PreviousHandler(type, context, message);
    else
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

QString Run(const QString &program, const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(180000);
    const QString output = QString::fromUtf8(process.readAll());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return "FAILED: " + output;
    return output;
}

QString FileText(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// Keeps the files the template engine shows instead of opening them.
class TShownFiles {
public:
    TShownFiles() { FPrevious = TA7Rep::SetViewer([this](const QString &fileName) { Files << fileName; }); }
    ~TShownFiles() { TA7Rep::SetViewer(FPrevious); }
    QStringList Files;

private:
    TWorkbookViewer FPrevious;
};

// The shown position of the row whose field holds the value, or -1.
int ShownPosition(TDataGrid *AGrid, TMemTable *ATable, const QString &AField, const QVariant &AValue)
{
    const QList<int> rows = AGrid->ShownRows();
    for (int i = 0; i < rows.size(); ++i)
        if (ATable->Value(rows.at(i), AField) == AValue)
            return i;
    return -1;
}

// A dialog's filling; an error box where the dialog was expected ends the
// test with its text (the engine's refusal, if that is what it says).
TModalAnswer::TAction Fill(TModalAnswer::TAction action)
{
    return [action](QWidget *dialog) {
        if (dialog->inherits("TMessageForm")) {
            const QLabel *message = dialog->findChild<QLabel *>(QStringLiteral("Message"));
            qFatal("a message instead of the dialog: %s", qPrintable(message ? message->text() : QString()));
        }
        action(dialog);
    };
}

} // namespace

class TestServerDeskWindows : public QObject {
    Q_OBJECT

    QTemporaryDir FWork;
    QString FServer;
    QString FProgram;
    QString FDatabase;
    std::unique_ptr<TShownFiles> FShown;
    std::unique_ptr<TApplicationRun> FRun;
    TFormMain *FMain = nullptr;

    QString Server(const QString &command) { return Run("sh", {SourceDir + "/tools/firebird-server.sh", command, FServer}); }

    // A value as SYSDBA reads it, through isql-fb.
    QString Owner(const QString &sql)
    {
        const QString output = Run("isql-fb", {"-q", "-ch", "UTF8", "-user", "SYSDBA", "-password",
                                               FileText(FServer + "/sysdba.password"), FDatabase},
                                   ("SET HEADING OFF;\n" + sql + "\n").toUtf8());
        for (const QString &line : output.split('\n'))
            if (!line.trimmed().isEmpty())
                return line.simplified();
        return QString();
    }

    // The windows a step was shown: none tells of a refusal, none came that
    // the step did not expect.
    void NoRefusal(const TModalAnswer &answer)
    {
        for (const TModalSeen &seen : answer.Seen()) {
            QVERIFY2(!seen.Text.contains(Refused, Qt::CaseInsensitive), qPrintable(seen.Text));
            QVERIFY2(!seen.Unexpected, qPrintable(seen.Caption + ": " + seen.Text));
        }
    }

    void LogIn();
    void SetUpPlaceTarifVehicle();
    void CheckInPayCheckOut();
    void Reports();
    void Users();
    void Lists();
    void OptionsAndCash();
    void NothingRefused();

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyWindowThroughTheDesksUser();
};

#define STEP(call)                          \
    do {                                    \
        call;                               \
        if (QTest::currentTestFailed())     \
            return;                         \
    } while (false)

void TestServerDeskWindows::initTestCase()
{
    if (geteuid() != 0 || !QFileInfo(QStringLiteral("/usr/sbin/firebird")).isExecutable()) {
        if (qgetenv("CI") == "true")
            QFAIL("the server test needs root and firebird3.0-server under CI");
        QSKIP("needs root and firebird3.0-server");
    }
    QFile::setPermissions(FWork.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                            | QFileDevice::ExeOther);
    FServer = FWork.path() + "/server";
    FProgram = FWork.path() + "/program/";
    QVERIFY(!Server("start").startsWith("FAILED"));
    const QString init = Run("sh", {SourceDir + "/tools/tollvane-admin", "--conf", FServer + "/admin.conf",
                                    "--upgrade-tool", TOOL_UPGRADE, "init"});
    QVERIFY2(!init.startsWith("FAILED"), qPrintable(init));
    const QString folder = "localhost/" + FileText(FServer + "/port") + ":" + FServer + "/db/";
    FDatabase = folder + "database.fdb";
    // The desk's program folder as a desk of the car park has it: the
    // config.xml block init printed, and the templates.
    QDir().mkpath(FProgram);
    CopyTemplates(FProgram);
    QFile config(FProgram + "config.xml");
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QString("<config><data><DataFilePath>%1</DataFilePath><User>TOLLVANE_DESK</User>"
                         "<Password>%2</Password></data></config>\n")
                     .arg(folder, FileText(FServer + "/desk.password"))
                     .toUtf8());
    config.close();
    UseReceiptWorkbook();
    PreviousHandler = qInstallMessageHandler(RecordLog);
}

void TestServerDeskWindows::cleanupTestCase()
{
    FRun.reset();
    FShown.reset();
    if (PreviousHandler)
        qInstallMessageHandler(PreviousHandler);
    if (!FServer.isEmpty())
        Server("stop");
}

void TestServerDeskWindows::everyWindowThroughTheDesksUser()
{
    FShown = std::make_unique<TShownFiles>();
    FRun = std::make_unique<TApplicationRun>(FProgram);
    FRun->Module().ConnectWaitMs = 0;
    FMain = &FRun->Main();
    STEP(LogIn());
    QCOMPARE(ConfigData.DataUser, QString("TOLLVANE_DESK"));
    STEP(SetUpPlaceTarifVehicle());
    STEP(CheckInPayCheckOut());
    STEP(Reports());
    STEP(Users());
    STEP(Lists());
    STEP(OptionsAndCash());
    FRun.reset();
    STEP(NothingRefused());

    // What the desk wrote, as the owner reads it.
    QCOMPARE(Owner("SELECT COUNT(*) FROM PAYMENTS;"), QString("2"));
    QCOMPARE(Owner("SELECT ACTION_TYPE2 || '|' || IIF(OUT_TIME IS NULL, 'open', 'closed') FROM AUTO_ACTION;"),
             QString("2|closed"));
    QCOMPARE(Owner("SELECT PHONE FROM USERS WHERE LOGIN = 'manager';"), QString("+79160000002"));
    QCOMPARE(Owner("SELECT COUNT(*) FROM USERS WHERE LOGIN = 'kassir';"), QString("1"));
    QCOMPARE(Owner("SELECT COUNT(*) FROM SHIFT_CASH;"), QString("1"));
    QCOMPARE(Owner("SELECT COUNT(*) FROM ACTION_LOG;"), QString("12")); // and the cash put in
}

// The first show asks for the login; the seeded password gives way to the
// administrator's own; the shift opens with its cash.
void TestServerDeskWindows::LogIn()
{
    TModalAnswer answer;
    answer.Do(Fill([](QWidget *dialog) {
        Child<QComboBox>(dialog, "EditLogin")->setEditText(AdminLogin);
        Child<QLineEdit>(dialog, "EditPassword")->setText(TDModule::DefaultPassword(AdminLogin));
        ClickLater(dialog, "btnOk");
    }));
    answer.Do(Fill([](QWidget *dialog) {
        Child<QLineEdit>(dialog, "EditPassword1")->setText(AdminPassword);
        Child<QLineEdit>(dialog, "EditPassword2")->setText(AdminPassword);
        ClickLater(dialog, "ButtonSave");
    }));
    answer.Do(Fill([](QWidget *dialog) {
        Child<QDoubleSpinBox>(dialog, "EditAmount")->setValue(1000);
        ClickLater(dialog, "ButtonSave");
    }));
    QVERIFY(FRun->Start());
    const bool loggedIn =
        QTest::qWaitFor([&answer] { return answer.Pending() == 0 && CurrentUser.Id > 0; }, 30000);
    STEP(NoRefusal(answer));
    QVERIFY(loggedIn);
    QCOMPARE(answer.Seen().size(), 3);
    QCOMPARE(answer.Seen().at(1).Caption, QString("Смена пароля"));
    QCOMPARE(answer.Seen().at(2).Caption, QString("Открытие смены"));
    QVERIFY(FMain->isVisible());
}

void TestServerDeskWindows::SetUpPlaceTarifVehicle()
{
    TModalAnswer answer;
    answer.Do(Fill([](QWidget *dialog) {
        Child<QLineEdit>(dialog, "EditName")->setText(PlaceName);
        ClickLater(dialog, "btnSave");
    }));
    answer.Do(Fill([](QWidget *dialog) {
        Child<QLineEdit>(dialog, "EditName")->setText("Час");
        Child<QDoubleSpinBox>(dialog, "EditPrice")->setValue(100);
        Child<QSpinBox>(dialog, "EditPeriod")->setValue(1);
        Child<QComboBox>(dialog, "ComboBoxPeriodType")->setCurrentText("Час");
        Child<QCheckBox>(dialog, "CheckBoxIsActive")->setChecked(true);
        ClickLater(dialog, "btnSave");
    }));
    answer.Do(Fill([](QWidget *dialog) {
        Child<QLineEdit>(dialog, "EditGosnomer")->setText(Gosnomer);
        Child<QLineEdit>(dialog, "EditModel")->setText("Лада Гранта");
        ClickLater(dialog, "btnSave");
    }));
    FMain->ActionPlaceNew->trigger();
    FMain->ActionServiceNew->trigger();
    FMain->ActionAutoNew->trigger();
    STEP(NoRefusal(answer));
    QCOMPARE(answer.Pending(), 0);
    QCOMPARE(answer.Seen().size(), 3);
    QVERIFY(CurrentAuto.Id > 0);
}

// An hour paid at the check-in (its receipt printed), an amount paid on its
// own, and the exit with nothing owed.
void TestServerDeskWindows::CheckInPayCheckOut()
{
    TModalAnswer answer;
    answer.Do(Fill([](QWidget *dialog) {
        auto *places = Child<QComboBox>(dialog, "ComboPlace");
        places->setCurrentIndex(places->findText(PlaceName));
        auto *tarifs = Child<QComboBox>(dialog, "ComboTarif");
        tarifs->setCurrentIndex(tarifs->findText("Час (", Qt::MatchStartsWith));
        Child<QSpinBox>(dialog, "SpinCount")->setValue(1);
        ClickLater(dialog, "ButtonSave");
    }));
    answer.Press("Yes");
    FMain->ActionAutoIn->trigger();
    QCOMPARE(FShown->Files.size(), 1);
    // The stay began ten minutes ago, within its paid hour, so that the
    // presence report finds it five minutes ago.
    BackdateStay(ScalarInt("SELECT ID FROM AUTO_ACTION"), 10);

    answer.Do(Fill([](QWidget *dialog) {
        Child<QDoubleSpinBox>(dialog, "EditSumma")->setValue(150);
        ClickLater(dialog, "ButtonSave");
    }));
    FMain->ActionPaymentNew->trigger();

    answer.Do(Fill([](QWidget *dialog) { ClickLater(dialog, "ButtonSave"); }));
    answer.Press("OK");
    FMain->ActionAutoOut->trigger();
    STEP(NoRefusal(answer));
    QCOMPARE(answer.Pending(), 0);
    QCOMPARE(answer.Seen().size(), 5);
    QCOMPARE(answer.Seen().at(4).Text, QString("Выезд ТС зарегистрирован"));
}

// Each report read over the day and exported into its template.
void TestServerDeskWindows::Reports()
{
    TModalAnswer none;
    const QDateTime parked = QDateTime::currentDateTime().addSecs(-300);
    struct TReport {
        QAction *Action;
        std::function<TReportFrame *()> Form;
    };
    const QList<TReport> reports = {
        {FMain->ActionReportAuto, [] { return static_cast<TReportFrame *>(FormReportAuto.data()); }},
        {FMain->ActionReportSumma, [] { return static_cast<TReportFrame *>(FormReportSumma.data()); }},
        {FMain->ActionReportService,
         [&parked] {
             if (FormReportService) {
                 FormReportService->EditDateStartFilter->SetDay(parked.date());
                 FormReportService->EditStartTime->setTime(parked.time());
             }
             return static_cast<TReportFrame *>(FormReportService.data());
         }},
        {FMain->ActionReportShift, [] { return static_cast<TReportFrame *>(FormReportShift.data()); }},
    };
    for (const TReport &report : reports) {
        report.Action->trigger();
        TReportFrame *form = report.Form();
        QVERIFY(form);
        QTest::mouseClick(form->ButtonFilter, Qt::LeftButton);
        QVERIFY(ReportReadEnded(*form));
        QVERIFY2(form->RxMemoryDataExItems->RecordCount() > 0, qPrintable(form->windowTitle()));
        const int shown = FShown->Files.size();
        form->BtnPrintClick();
        QTRY_COMPARE_WITH_TIMEOUT(FShown->Files.size(), shown + 1, 30000);
    }
    STEP(NoRefusal(none));
    QCOMPARE(none.Seen().size(), 0);
}

// A new cashier's account, and a change of the manager's phone.
void TestServerDeskWindows::Users()
{
    FMain->ActionUserList->trigger();
    QVERIFY(FormUsers);
    TModalAnswer answer;
    answer.Do(Fill([](QWidget *dialog) {
        Child<QLineEdit>(dialog, "EditLastName")->setText("Кассиров");
        Child<QLineEdit>(dialog, "EditFirstName")->setText("Иван");
        Child<QLineEdit>(dialog, "EditLogin")->setText("kassir");
        Child<QLineEdit>(dialog, "EditPassword1")->setText("Kassa2026");
        Child<QLineEdit>(dialog, "EditPassword2")->setText("Kassa2026");
        ClickLater(dialog, "btnSave");
    }));
    QTest::mouseClick(FormUsers->ButtonNew, Qt::LeftButton);
    const int manager = ShownPosition(FormUsers->Grid, FormUsers->Table, "LOGIN", QString(ManagerLogin));
    QVERIFY(manager >= 0);
    answer.Do(Fill([](QWidget *dialog) {
        Child<QLineEdit>(dialog, "EditPhone")->setText("+79160000002");
        ClickLater(dialog, "btnSave");
    }));
    DoubleClickCell(FormUsers->Grid, manager, "NAME");
    STEP(NoRefusal(answer));
    QCOMPARE(answer.Pending(), 0);
    QCOMPARE(answer.Seen().size(), 2);
}

// The lists read what the steps before wrote.
void TestServerDeskWindows::Lists()
{
    TModalAnswer none;
    FMain->ActionPlacesList->trigger();
    FMain->ActionServicesList->trigger();
    FMain->ActionActionLog->trigger();
    FMain->ActionPaymentsList->trigger();
    FMain->ActionPlaceBoard->trigger();
    FMain->ActionDashboard->trigger();
    QVERIFY(FormPlaces && FormServices && FormActionLog && FormPayments && FormPlaceBoard && FormDashboard);
    QCOMPARE(FormPlaces->Table->RecordCount(), 1);
    QCOMPARE(FormServices->Table->RecordCount(), 1);
    QStringList actions;
    for (int row = 0; row < FormActionLog->Table->RecordCount(); ++row)
        actions << FormActionLog->Table->Value(row, "ACTION").toString();
    QCOMPARE(actions, QStringList({"Изменение пользователя", "Изменение пользователя", "Выезд", "Оплата", "Въезд",
                                   "Оплата", "Изменение тарифа", "Изменение места", "Открытие смены", "Смена пароля",
                                   "Вход"}));
    auto *payments = FormPayments->findChild<TDataGrid *>();
    QTRY_COMPARE_WITH_TIMEOUT(payments->ShownRowCount(), 2, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!FormPayments->IsReading(), 30000);
    STEP(NoRefusal(none));
    QCOMPARE(none.Seen().size(), 0);
}

// The options saved as they are, and cash put into the drawer.
void TestServerDeskWindows::OptionsAndCash()
{
    TModalAnswer answer;
    answer.Do(Fill([](QWidget *dialog) { ClickLater(dialog, "btnSave"); }));
    FMain->ActionOptions->trigger();
    answer.Do(Fill([](QWidget *dialog) {
        Child<QDoubleSpinBox>(dialog, "EditAmount")->setValue(500);
        Child<QPlainTextEdit>(dialog, "MemoReason")->setPlainText("размен");
        ClickLater(dialog, "ButtonSave");
    }));
    FMain->ActionCashIn->trigger();
    STEP(NoRefusal(answer));
    QCOMPARE(answer.Pending(), 0);
    QCOMPARE(answer.Seen().size(), 2);
}

// No log line of the whole run tells of a refusal.
void TestServerDeskWindows::NothingRefused()
{
    QMutexLocker lock(&LoggedLock);
    for (const QString &line : LoggedLines)
        QVERIFY2(!line.contains(Refused, Qt::CaseInsensitive), qPrintable(line));
}

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestServerDeskWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "server_desk_windows.moc"
