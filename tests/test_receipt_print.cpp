// The receipt printed without a spreadsheet program: PDF pages of the 80 mm
// roll and of A4 read back by pdftotext, pdfinfo and, for the QR code,
// zbarimg on a page drawn by pdftoppm; the print preview; the desk's choice
// in its dialog; and the desk where no program opens the receipt workbook.
#include <QDir>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include "data/UnitData.h"
#include "devices/GateSettings.h"
#include "operations/Receipt.h"
#include "operations/ReceiptPrint.h"
#include "operations/UnitReceiptOptions.h"
#include "reports/A7Rep.h"
#include "shell/AppStart.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/OpsKit.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestPaths.h"
#include "tests/support/StoreRows.h"

using namespace OpsKit;

namespace {

// Starts the program, waits up to 60 s and returns its standard output decoded as UTF-8. A
// timeout, a crash or a non-zero exit code calls qFatal with the program's error output, which
// stops the whole run instead of failing a single case.
QString Run(const QString &AProgram, const QStringList &AArguments)
{
    QProcess process;
    process.start(AProgram, AArguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(AProgram), process.readAllStandardError().constData());
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString PdfText(const QString &APdf)
{
    // -layout keeps each label and its value on the same text line, which the later regexes
    // joining them with \s+ depend on. The trailing "-" sends the text to standard output, where
    // Run collects it.
    return Run("pdftotext", {"-layout", APdf, "-"});
}

// "Page size:       226.77 x 325.98 pts" -> millimetres; and the page count.
QSizeF PdfPageMm(const QString &APdf, int *APages)
{
    // Only the first "Page size" line is matched, so the size is that of the first page; the page
    // count is read separately.
    const QString info = Run("pdfinfo", {APdf});
    const auto size = QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts").match(info);
    const auto pages = QRegularExpression("Pages:\\s+(\\d+)").match(info);
    if (!size.hasMatch() || !pages.hasMatch())
        qFatal("pdfinfo: %s", qPrintable(info));
    *APages = pages.captured(1).toInt();
    // Points become millimetres by multiplying by 25.4/72. For example, 226.77 x 325.98 pts
    // becomes 80.0 x 115.0 mm.
    return QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble()) * 25.4 / 72;
}

// The QR codes zbarimg finds on the page drawn at 300 dpi.
QStringList PdfQrCodes(const QString &APdf)
{
    // The image is written next to the PDF, so with the test's PDFs it lands in the same temporary
    // directory; -singlefile makes pdftoppm write exactly stem + ".png", rendering only the first
    // page.
    const QString stem = APdf + "-page";
    Run("pdftoppm", {"-r", "300", "-png", "-singlefile", APdf, stem});
    // --raw prints only the decoded payloads, one per line, and --quiet drops the summary. Because
    // Run treats a non-zero exit as fatal, a page on which zbarimg finds no code aborts the run.
    return Run("zbarimg", {"--quiet", "--raw", stem + ".png"}).split('\n', Qt::SkipEmptyParts);
}

// The cashier "Петрова Анна Сергеевна", who takes the payments stored here.
int SeedCashier()
{
    TUser cashier;
    cashier.LastName = "Петрова";
    cashier.FirstName = "Анна";
    cashier.MiddleName = "Сергеевна";
    cashier.Login = "petrova";
    cashier.Password = "касса";
    cashier.IsActive = true;
    // AddUser returns the new id; a non-positive id means the user was not stored. Each payment
    // seeded by the helpers below adds its own cashier through this function.
    const int id = DModule->AddUser(&cashier);
    if (id <= 0)
        qFatal("cannot seed the cashier");
    return id;
}

// Stores a cash payment of ASumma for a vehicle with plate AGosnomer: two units of the "Сутки"
// tariff, with no place and no stay. It returns the row as read back from the database.
TPayment StorePayment(double ASumma, const QString &AGosnomer)
{
    TPayment payment;
    payment.AutoId = SeedAuto(AGosnomer);
    payment.Summa = ASumma;
    payment.Tarif = SeedTarif("Сутки", 400, 1, 5);
    payment.Count = 2;
    // 2880 minutes is the two paid days, 2 × 1440.
    payment.MinutesStart = payment.Minutes = 2880;
    StoreRows::OpenShift();
    payment.Id = DModule->AddPayment(&payment);
    // Fixes the payment's time and cashier, so the receipt shows 31.12.2023 23:59 and the
    // cashier's full name whatever the day of the run.
    Exec(QString("UPDATE PAYMENTS SET CREATED_TIME = '2023-12-31 23:59:00', CREATED_BY = %1 WHERE ID = %2")
             .arg(SeedCashier())
             .arg(payment.Id));
    // The payment is read again so that the returned value carries the time and cashier just
    // written by SQL, not what AddPayment stored.
    return DModule->GetPaymentById(payment.Id);
}

// The payment taken at check-in on place "П-07", credited to that stay, which
// began at 31.12.2023 23:59 and is paid for two days.
TPayment StoreStayPayment(double ASumma, const QString &AGosnomer)
{
    // The vehicle and the place are read back as full records because StartVisitWithNewPayment
    // takes them by pointer.
    TAuto vehicle = DModule->GetAutoById(SeedAuto(AGosnomer));
    TPlace place = DModule->GetPlaceById(SeedPlace("П-07"));
    TPayment payment;
    payment.AutoId = vehicle.Id;
    payment.Summa = ASumma;
    payment.Tarif = SeedTarif("Сутки", 400, 1, 5);
    payment.Count = 2;
    payment.MinutesStart = 2880;
    payment.Method = PayCard;
    StoreRows::OpenShift();
    // Check-in and payment are stored together here, with a stay of 2880 minutes; this is what
    // credits the payment to the stay.
    if (!DModule->StartVisitWithNewPayment(&vehicle, &place, &payment, 2880))
        qFatal("cannot check the vehicle in");
    Exec(QString("UPDATE PAYMENTS SET CREATED_TIME = '2023-12-31 23:59:00', CREATED_BY = %1 WHERE ID = %2")
             .arg(SeedCashier())
             .arg(payment.Id));
    // The stay's start must match the payment time. Then the expected "paid until" is 31.12.2023
    // 23:59 plus 2880 minutes, which gives 02.01.2024 23:59.
    Exec("UPDATE AUTO_ACTION SET IN_TIME = '2023-12-31 23:59:00'");
    return DModule->GetPaymentById(payment.Id);
}

// With AFiveLines false, only the name is set and the address, phone, e-mail and site are empty,
// giving a one-line heading. With it true, all five are filled.
void SetParking(bool AFiveLines)
{
    ConfigData.ParkingName = "Стоянка «Север»";
    ConfigData.ParkingAddress = AFiveLines ? "г. Москва, ул. Большая Садовая, д. 302-бис, строение 5, подъезд 6" : "";
    ConfigData.ParkingPhone = AFiveLines ? "+7 495 000-00-00" : "";
    ConfigData.ParkingEmail = AFiveLines ? "sever@example.ru" : "";
    ConfigData.ParkingSite = AFiveLines ? "sever.example.ru" : "";
}

// Saves the desk's receipt choice through SaveReceiptSettings; the paper defaults to the 80 mm
// roll.
void SetOutput(TReceiptOutput AOutput, TReceiptPaper APaper = TReceiptPaper::Roll80)
{
    TReceiptSettings settings;
    settings.Output = AOutput;
    settings.Paper = APaper;
    SaveReceiptSettings(settings);
}

// Checks the preview shows the one receipt page, then closes it.
TModalAnswer::TAction ClosePreview(int *APages)
{
    // The lambda keeps a pointer to the caller's counter, so the counter must outlive the modal.
    // updatePreview lays the pages out before pageCount is read. If no preview widget is found,
    // the counter is left unchanged.
    return [APages](QWidget *modal) {
        auto *view = modal->findChild<QPrintPreviewWidget *>();
        if (view) {
            view->updatePreview();
            *APages = view->pageCount();
        }
        // Rejecting closes the modal, so the code that opened it can continue.
        qobject_cast<QDialog *>(modal)->reject();
    };
}

// The environment variable set for the scope, restored afterwards.
class TEnv {
public:
    // The old value and whether the variable was set at all are both recorded before overwriting,
    // so that the destructor can tell an unset variable apart from an empty one.
    TEnv(const char *AName, const QByteArray &AValue) : FName(AName), FOld(qgetenv(AName)), FHad(qEnvironmentVariableIsSet(AName))
    {
        qputenv(AName, AValue);
    }
    // Restores the earlier value, or removes the variable if it was not set before.
    ~TEnv() { FHad ? qputenv(FName, FOld) : qunsetenv(FName); }

private:
    // Only the pointer is kept, so AName must stay valid for the object's lifetime; the tests pass
    // string literals.
    const char *FName;
    QByteArray FOld;
    bool FHad;
};

} // namespace

class TestReceiptPrint : public QObject {
    Q_OBJECT
private slots:
    // Makes Russian the default locale for every case. The expected amounts in the data rows are
    // written with its decimal comma, for example "150,50".
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void pdfCarriesTheReceipt_data()
    {
        // The paper type travels as an int and is cast back with TReceiptPaper(paper) in the test.
        QTest::addColumn<int>("paper");
        QTest::addColumn<bool>("fiveLines");
        QTest::addColumn<double>("summa");
        QTest::addColumn<QString>("plate");
        QTest::addColumn<QString>("amountText");
        QTest::addColumn<bool>("credited");

        // 150.5 is expected in the PDF as "150,50". credited false selects StorePayment: no place,
        // no "paid until", and payment in cash.
        QTest::newRow("roll, one-line heading") << int(TReceiptPaper::Roll80) << false << 150.5 << "А123ВС77" << "150,50"
                                                << false;
        QTest::newRow("roll, five-line heading, a stay's payment")
            << int(TReceiptPaper::Roll80) << true << 1250.0 << "ЕКХ 777 Ж" << "1250,00" << true;
        QTest::newRow("A4, five-line heading, a stay's payment") << int(TReceiptPaper::A4) << true << 800.0 << "М001ММ199"
                                                                 << "800,00" << true;
    }
    void pdfCarriesTheReceipt()
    {
        QFETCH(int, paper);
        QFETCH(bool, fiveLines);
        QFETCH(double, summa);
        QFETCH(QString, plate);
        QFETCH(QString, amountText);
        QFETCH(bool, credited);
        TTestDb db;
        db.OpenDataModule();
        SetParking(fiveLines);
        // credited chooses the stay's card payment; otherwise a plain cash payment is stored.
        const TPayment payment = credited ? StoreStayPayment(summa, plate) : StorePayment(summa, plate);
        const TReceiptData data = ReceiptData(payment);
        QCOMPARE(data.Auto, plate);
        QCOMPARE(data.Tarif, QString("Сутки"));
        QCOMPARE(data.Cashier, QString("Петрова Анна Сергеевна"));
        // Only a payment credited to a stay gets a place and a "paid until"; a plain payment
        // leaves both empty.
        QCOMPARE(data.Place, credited ? QString("П-07") : QString());
        QCOMPARE(data.PaidUntil, credited ? QString("02.01.2024 23:59") : QString());

        QTemporaryDir dir;
        const QString pdf = dir.filePath("receipt.pdf");
        QVERIFY(WriteReceiptPdf(pdf, data, TReceiptPaper(paper)));

        const QString text = PdfText(pdf);
        // The receipt number printed is the payment's id.
        QVERIFY2(text.contains("ЧЕК № " + QString::number(payment.Id)), qPrintable(text));
        QVERIFY2(text.contains(plate), qPrintable(text));
        QVERIFY2(text.contains(amountText), qPrintable(text));
        QVERIFY(text.contains("Стоянка «Север»"));
        QVERIFY(text.contains("31.12.2023"));
        QVERIFY(text.contains("Сутки"));
        QVERIFY(text.contains("Дата печати:"));
        // The print date is the day of the run, while the payment date stays 31.12.2023.
        QVERIFY(text.contains(QDate::currentDate().toString("dd.MM.yyyy")));
        QVERIFY(text.contains("Время оплаты:"));
        QVERIFY(text.contains("23:59"));
        // The stay's payment is taken by card, the other in cash.
        const QString method = credited ? "Карта" : "Наличные";
        QVERIFY(QRegularExpression("Способ оплаты:\\s+" + method).match(text).hasMatch());
        QVERIFY2(QRegularExpression("Кассир:\\s+Петрова Анна Сергеевна").match(text).hasMatch(), qPrintable(text));
        QCOMPARE(QRegularExpression("Место:\\s+П-07").match(text).hasMatch(), credited);
        QCOMPARE(QRegularExpression("Оплачено до:\\s+02\\.01\\.2024 23:59").match(text).hasMatch(), credited);
        // The phone and site lines appear only with the five-line heading.
        QCOMPARE(text.contains("тел.: +7 495 000-00-00"), fiveLines);
        QCOMPARE(text.contains("web: sever.example.ru"), fiveLines);

        int pages = 0;
        const QSizeF page = PdfPageMm(pdf, &pages);
        QCOMPARE(pages, 1);
        // A4 must measure 210 x 297 mm within 1 mm. The roll must be 80 mm wide within 0.5 mm,
        // with a height between 80 and 200 mm, because its length follows the content.
        if (TReceiptPaper(paper) == TReceiptPaper::A4) {
            QVERIFY(qAbs(page.width() - 210) < 1 && qAbs(page.height() - 297) < 1);
        } else {
            QVERIFY2(qAbs(page.width() - 80) < 0.5, qPrintable(QString::number(page.width())));
            QVERIFY2(page.height() > 80 && page.height() < 200, qPrintable(QString::number(page.height())));
        }

        // Exactly one code must be found on the page, equal to ReceiptQrText(data).
        const QStringList codes = PdfQrCodes(pdf);
        QCOMPARE(codes, QStringList{ReceiptQrText(data)});
        // The code's sum is formatted by QString::arg with a point, so 150.5 becomes SUM=150.50
        // here, while the printed text shows 150,50.
        QCOMPARE(codes.at(0), QString("N=%1;DT=31.12.2023 23:59;SUM=%2;GN=%3;PARK=Стоянка «Север»")
                                  .arg(payment.Id)
                                  .arg(summa, 0, 'f', 2)
                                  .arg(plate));
    }

    // The roll is as long as the receipt: a heading that wraps makes the page
    // longer, and nothing is cut off onto a second page.
    void rollFollowsTheHeading()
    {
        // The receipt data is filled in directly, with no database; only the fields the heading
        // and the code need are set.
        TReceiptData data;
        data.Id = 7;
        data.Title = "Стоянка";
        data.Auto = "А001АА77";
        QTemporaryDir dir;
        QVERIFY(WriteReceiptPdf(dir.filePath("short.pdf"), data, TReceiptPaper::Roll80));
        // One more heading line, with the phrase repeated six times, is too long for the roll's
        // width, so it must wrap.
        data.Title += "\r\nадрес: " + QString("очень длинный адрес стоянки ").repeated(6);
        QVERIFY(WriteReceiptPdf(dir.filePath("long.pdf"), data, TReceiptPaper::Roll80));
        int shortPages = 0, longPages = 0;
        const qreal shortHeight = PdfPageMm(dir.filePath("short.pdf"), &shortPages).height();
        const qreal longHeight = PdfPageMm(dir.filePath("long.pdf"), &longPages).height();
        QCOMPARE(shortPages, 1);
        QCOMPARE(longPages, 1);
        // The wrapped heading must lengthen the single page by more than 10 mm rather than spill
        // onto a second page.
        QVERIFY2(longHeight > shortHeight + 10, qPrintable(QString("%1 %2").arg(shortHeight).arg(longHeight)));
        // simplified() turns the line breaks from wrapping into spaces, so the phrase is found
        // across them.
        QVERIFY(PdfText(dir.filePath("long.pdf")).simplified().contains("очень длинный адрес стоянки очень"));
        // The QR code must still be drawn and readable below the longer heading.
        QCOMPARE(PdfQrCodes(dir.filePath("long.pdf")), QStringList{ReceiptQrText(data)});
    }

    // Preview, and "straight to the printer" on a desk without any printer,
    // both end in the preview of the one receipt page.
    void directOutputsShowThePreview_data()
    {
        QTest::addColumn<int>("output");
        QTest::newRow("preview") << int(TReceiptOutput::Preview);
        QTest::newRow("printer, none installed") << int(TReceiptOutput::Printer);
    }
    void directOutputsShowThePreview()
    {
        QFETCH(int, output);
        // Sending to the printer is only safe to test where no default printer exists; without
        // one, the preview is expected instead.
        if (TReceiptOutput(output) == TReceiptOutput::Printer && !QPrinterInfo::defaultPrinter().isNull())
            QSKIP("this machine has a default printer; a test must not print on it");
        TTestDb db;
        db.OpenDataModule();
        SetParking(false);
        const TPayment payment = StorePayment(300, "О777ОО77");
        SetOutput(TReceiptOutput(output));
        int pages = 0;
        TModalAnswer answer;
        // The queued answer closes the preview and records how many pages it had.
        answer.Do(ClosePreview(&pages));
        // Exactly one modal must have been shown, the preview dialog, with the caption "Чек № "
        // plus the payment id, and holding one page.
        QVERIFY(PrintReceipt(payment));
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().size(), 1);
        QCOMPARE(answer.Seen().at(0).ClassName, QString("QPrintPreviewDialog"));
        QCOMPARE(answer.Seen().at(0).Caption, "Чек № " + QString::number(payment.Id));
        QCOMPARE(pages, 1);
    }

    // The options form is run twice. The first run checks the stored choice, switches to printer
    // and A4, and saves, so Execute returns true. The second picks the workbook but closes, so it
    // returns false and the saved choice stays printer and A4.
    void dialogKeepsTheDesksChoice()
    {
        SetOutput(TReceiptOutput::Preview, TReceiptPaper::Roll80);
        TModalAnswer answer;
        answer.Do([](QWidget *dialog) {
            QVERIFY(Child<QRadioButton>(dialog, "RadioPreview")->isChecked());
            QVERIFY(Child<QRadioButton>(dialog, "RadioRoll80")->isChecked());
            Child<QRadioButton>(dialog, "RadioPrinter")->click();
            Child<QRadioButton>(dialog, "RadioA4")->click();
            ClickLater(dialog, "ButtonSave");
        });
        answer.Do([](QWidget *dialog) {
            QVERIFY(Child<QRadioButton>(dialog, "RadioPrinter")->isChecked());
            QVERIFY(Child<QRadioButton>(dialog, "RadioA4")->isChecked());
            Child<QRadioButton>(dialog, "RadioWorkbook")->click();
            ClickLater(dialog, "ButtonClose");
        });
        TFormReceiptOptions form;
        QVERIFY(form.Execute());
        QVERIFY(!form.Execute());
        QCOMPARE(answer.Pending(), 0);
        const TReceiptSettings kept = LoadReceiptSettings();
        QCOMPARE(int(kept.Output), int(TReceiptOutput::Printer));
        QCOMPARE(int(kept.Paper), int(TReceiptPaper::A4));
        // The choice is stored per desk in Tollvane/desk.ini under XDG_CONFIG_HOME.
        QVERIFY(QFile::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tollvane/desk.ini"));
    }

    // The thermal printer is a choice of its own; when it refuses the job the
    // operator reads why in Russian and may try again before giving it up.
    void thermalChoiceKeptAndRefusalOfferedAgain()
    {
        // Starting from Preview makes picking the thermal printer a real change.
        SetOutput(TReceiptOutput::Preview);
        {
            // The block ends the first answer and its form before the next TModalAnswer is
            // created.
            TModalAnswer choose;
            choose.Do([](QWidget *dialog) {
                Child<QRadioButton>(dialog, "RadioThermal")->click();
                ClickLater(dialog, "ButtonSave");
            });
            TFormReceiptOptions form;
            QVERIFY(form.Execute());
        }
        QCOMPARE(int(LoadReceiptSettings().Output), int(TReceiptOutput::Thermal));

        ConnectThermalReceiptPrinter(); // as every run of the desk does
        // Listening on any free local port gives a port number; closing the server leaves that
        // port with nothing listening, so the printer's connection is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        TThermalPrinterSettings printer;
        printer.Address = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
        probe.close(); // nothing answers there
        // The printer's address goes into the desk settings file, and sync writes it to disk
        // before printing starts.
        QSettings desk(DeskSettingsFile(), QSettings::IniFormat);
        WriteThermalPrinterSettings(desk, printer);
        desk.sync();

        TTestDb db;
        db.OpenDataModule();
        SetParking(false);
        const TPayment payment = StorePayment(300, "О777ОО77");
        TModalAnswer answer;
        // "Yes" to the first refusal tries again; "No" to the second gives up. So exactly two
        // messages are expected.
        answer.Press("Yes").Press("No");
        // PrintReceipt returns true here even though the thermal printer refused the receipt both
        // times.
        QVERIFY(PrintReceipt(payment));
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().size(), 2);
        for (const TModalSeen &seen : answer.Seen())
            QVERIFY2(seen.Text.contains("Чек № " + QString::number(payment.Id) + " не напечатан на термопринтере"),
                     qPrintable(seen.Text));
        // Leaves the saved output as Preview once this case ends.
        SetOutput(TReceiptOutput::Preview);
    }

    // No program opens .xlsx here: without a choice the desk prints directly;
    // with the workbook chosen, the operator is told where the file is and may
    // print the receipt directly instead.
    void deskWithoutSpreadsheetProgram_data()
    {
        QTest::addColumn<bool>("printDirectly");
        QTest::newRow("print directly") << true;
        QTest::newRow("declined") << false;
    }
    void deskWithoutSpreadsheetProgram()
    {
        QFETCH(bool, printDirectly);
        if (!QStandardPaths::findExecutable("soffice").isEmpty())
            QSKIP("LibreOffice is installed here");
        // XDG_DATA_HOME, XDG_DATA_DIRS and XDG_CONFIG_DIRS all point at an empty directory, so no
        // program is found for .xlsx; the TEnv objects restore all three when the test returns.
        QTemporaryDir empty;
        const TEnv data("XDG_DATA_HOME", empty.path().toLocal8Bit());
        const TEnv dataDirs("XDG_DATA_DIRS", empty.path().toLocal8Bit());
        const TEnv configDirs("XDG_CONFIG_DIRS", empty.path().toLocal8Bit());
        QVERIFY(!TA7Rep::HasWorkbookProgram());
        // Without desk.ini the loaded settings fall back to their default, which must be Preview.
        QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tollvane/desk.ini");
        QCOMPARE(int(LoadReceiptSettings().Output), int(TReceiptOutput::Preview));

        TTestDb db;
        db.OpenDataModule();
        // The receipt workbook is filled from the template, so it must be copied to where
        // ReceiptTemplateFileName points.
        QDir(ConfigData.ProgramPath).mkpath("Templates");
        QVERIFY(QFile::copy(TestTemplatesDir() + "/ШаблонЧек.xlsx", ReceiptTemplateFileName()));
        SetParking(false);
        const TPayment payment = StorePayment(450, "Т404ТТ77");
        SetOutput(TReceiptOutput::Workbook);

        int pages = 0;
        TModalAnswer answer;
        // The first answer replies to the workbook message. Only "Yes" goes on to the preview,
        // which is then closed and counted.
        answer.Press(printDirectly ? "Yes" : "No");
        if (printDirectly)
            answer.Do(ClosePreview(&pages));
        QVERIFY(PrintReceipt(payment));
        QCOMPARE(answer.Pending(), 0);
        // Two modals are expected when the receipt is then printed directly, and one when the
        // offer is declined.
        QCOMPARE(answer.Seen().size(), printDirectly ? 2 : 1);

        const TModalSeen message = answer.Seen().at(0);
        QCOMPARE(message.ClassName, QString("TMessageForm"));
        const QString text = Lines(message.Text);
        // Captures the saved workbook's path from the line after "Книга сохранена в файл".
        const auto path = QRegularExpression("Книга сохранена в файл\n(.+\\.xlsx)\n").match(text);
        QVERIFY2(path.hasMatch(), qPrintable(text));
        QVERIFY(QFileInfo(path.captured(1)).isFile());
        // Workbooks are saved under Tollvane/workbooks in XDG_CACHE_HOME.
        QVERIFY(path.captured(1).startsWith(qEnvironmentVariable("XDG_CACHE_HOME") + "/Tollvane/workbooks/"));
        QVERIFY(text.contains("нет программы, которая открывает книги .xlsx"));
        QVERIFY(text.endsWith("Напечатать чек напрямую, без программы электронных таблиц?"));
        QCOMPARE(message.Buttons.size(), 2);
        if (printDirectly) {
            QCOMPARE(answer.Seen().at(1).ClassName, QString("QPrintPreviewDialog"));
            QCOMPARE(pages, 1);
        }
        // Whichever answer is given, the stored payment keeps its sum of 450.
        QCOMPARE(ScalarDouble("SELECT SUMMA FROM PAYMENTS WHERE ID = " + QString::number(payment.Id)), 450.0);
    }
};

// QTEST_MAIN supplies main() for the test class; the .moc include provides the meta-object code
// that its private slots need.
QTEST_MAIN(TestReceiptPrint)
#include "test_receipt_print.moc"
