// Amounts as a spreadsheet program shows them: the receipt and the shift
// report converted to CSV by LibreOffice Calc under the Russian locale, each
// cell as shown. Skipped where LibreOffice (package libreoffice-calc-nogui)
// is not installed.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "data/UnitData.h"
#include "operations/Receipt.h"
#include "reports/UnitReportShift.h"
#include "tests/support/OpsKit.h"
#include "tests/support/ReportCarPark.h"
#include "tests/support/ShellFixture.h"
#include "tests/support/TestDb.h"
#include "tests/support/StoreRows.h"

using namespace OpsKit;

namespace {

// The first sheet of the workbook, one CSV line per row.
QStringList CalcLines(const QString &AWorkbook)
{
    // The temporary directory holds the workbook copy, the LibreOffice profile and the CSV output,
    // and is removed with everything in it when the function returns.
    QTemporaryDir dir;
    const QString copy = dir.filePath("sheet.xlsx");
    if (!QFile::copy(AWorkbook, copy))
        qFatal("cannot copy %s", qPrintable(AWorkbook));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both locale variables are set so that Calc shows numbers under the Russian locale, with a
    // decimal comma and a no-break space between thousands.
    environment.insert("LC_ALL", "ru_RU.UTF-8");
    environment.insert("LANG", "ru_RU.UTF-8");
    QProcess calc;
    calc.setProcessEnvironment(environment);
    // The separate user profile inside the temporary directory keeps the conversion apart from any
    // profile or running instance of the user's own.
    calc.start("soffice", {"-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(),
                           "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir",
                           dir.path(), copy});
    // Waits up to 180 seconds. Any failure aborts the whole test run through qFatal instead of
    // failing one row.
    if (!calc.waitForFinished(180000) || calc.exitStatus() != QProcess::NormalExit || calc.exitCode() != 0)
        qFatal("soffice failed: %s", calc.readAllStandardError().constData());
    // The converter names its output after the input, so sheet.xlsx becomes sheet.csv in the
    // output directory.
    QFile csv(dir.filePath("sheet.csv"));
    if (!csv.open(QIODevice::ReadOnly))
        qFatal("soffice wrote no CSV");
    return QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Returns the first line with the given prefix, or an empty string when none has it, so a missing
// row fails the comparison that follows.
QString LineStarting(const QStringList &ALines, const QString &AStart)
{
    for (const QString &line : ALines)
        if (line.startsWith(AStart))
            return line;
    return QString();
}

// The cells of one CSV line: quoted ones unquoted, others as they are.
QStringList CsvFields(const QString &ALine)
{
    QStringList fields;
    // Each field is either a quoted run, where a doubled quote stands for one quote, or a run of
    // non-comma characters. The loop runs while at is at most the line length, so a line ending in
    // a comma still yields its last, empty field. For example, "a",b gives a at offsets 0 to 3,
    // then b from offset 4.
    static const QRegularExpression field("\"((?:[^\"]|\"\")*)\"|([^,]*)");
    for (int at = 0; at <= ALine.size();) {
        const QRegularExpressionMatch match = field.match(ALine, at, QRegularExpression::NormalMatch,
                                                          QRegularExpression::AnchorAtOffsetMatchOption);
        fields << (match.capturedLength(1) > 0 ? match.captured(1).replace("\"\"", "\"") : match.captured(2));
        at = match.capturedEnd() + 1;
    }
    return fields;
}

// No cell shows a number with a decimal comma and other than two decimals.
bool KopecksEverywhere(const QStringList &ALines)
{
    // Matches a digit, a comma, then either a lone digit, as in 350,5, or three digits, as in
    // 1,234. So only cells with exactly two decimals after a comma pass.
    static const QRegularExpression shortOrLong("\\d,(\\d(?!\\d)|\\d{3})");
    for (const QString &line : ALines)
        for (const QString &cell : CsvFields(line))
            if (shortOrLong.match(cell).hasMatch())
                return false;
    return true;
}

} // namespace

class TestMoneyCalc : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // As the program sets it at start.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // Skipping in initTestCase skips every test of the class.
        if (QStandardPaths::findExecutable("soffice").isEmpty())
            QSKIP("LibreOffice Calc (soffice) is not installed");
    }

    void receiptAmountWithKopecks_data()
    {
        QTest::addColumn<double>("summa");
        QTest::addColumn<QString>("cell");
        QTest::newRow("half a rouble") << 350.5 << "\"350,50\"";
        QTest::newRow("whole roubles") << 400.0 << "\"400,00\"";
        // Calc separates thousands with a no-break space, U+00A0.
        QTest::newRow("thousands") << 12345.67 << "\"12\u00A0345,67\"";
    }
    void receiptAmountWithKopecks()
    {
        QFETCH(double, summa);
        QFETCH(QString, cell);
        TTestDb db;
        db.OpenDataModule();
        CopyTemplates(ConfigData.ProgramPath);
        TPayment payment;
        payment.AutoId = SeedAuto("А123ВС77");
        payment.Summa = summa;
        // The payment is added while a shift is open.
        StoreRows::OpenShift();
        payment.Id = DModule->AddPayment(&payment);
        QVERIFY(payment.Id > 0);

        TShownWorkbooks shown;
        ShowReceipt(DModule->GetPaymentById(payment.Id));
        QCOMPARE(shown.Files.size(), 1);
        const QStringList lines = CalcLines(shown.Files.first());
        // The amount is the cell that follows the label cell on the Title row.
        QCOMPARE(LineStarting(lines, "\"Title\",\"Сумма, руб.:\""), "\"Title\",\"Сумма, руб.:\"," + cell);
    }

    // A closed shift of 120 + 120 + 75,50 with 300 counted: the rows, the
    // cash line and the total all with kopecks.
    void shiftReportAmountsWithKopecks()
    {
        TShellFixture shell;
        CopyTemplates(shell.Db.ProgramPath());
        const int admin = ScalarInt("SELECT ID FROM USERS WHERE LOGIN = 'admin'");
        const int car = SeedAuto("А123ВС77");
        const int shiftId = DModule->OpenShift(admin);
        // The shift opened 180 minutes ago, and the payments are dated 60 minutes ago, which is
        // inside the shift.
        Exec(QString("UPDATE SHIFTS SET OPENED_TIME = DATEADD(-180 MINUTE TO CURRENT_TIMESTAMP) WHERE ID = %1")
                 .arg(shiftId));
        for (const char *summa : {"120", "120", "75.5"})
            Exec(QString("INSERT INTO PAYMENTS (ID_AUTO, SUMMA, CREATED_BY, CREATED_TIME) "
                         "VALUES (%1, %2, %3, DATEADD(-60 MINUTE TO CURRENT_TIMESTAMP))")
                     .arg(car)
                     .arg(summa)
                     .arg(admin));
        shell.Login(AdminLogin, AdminPassword);
        TShift shift = DModule->GetOpenShift(admin);
        // Expected is 120 + 120 + 75.50 = 315.50. Counting 300 leaves a discrepancy of -15.50,
        // which is what the check on 443 looks for.
        shift.Counted = 300;
        QVERIFY(DModule->CloseShift(&shift));

        TFormReportShift report;
        report.show();
        // The report must have finished reading its rows before it can be exported.
        QVERIFY(ReportReadEnded(report));
        TShownWorkbooks shown;
        QVERIFY(ReportExported(report));
        QCOMPARE(shown.Files.size(), 1);
        const QStringList lines = CalcLines(shown.Files.first());
        const QString text = lines.join('\n');
        QVERIFY2(text.contains("Ожидалось: 315,50 руб., в кассе: 300,00 руб., расхождение: -15,50 руб."),
                 qPrintable(text));
        QVERIFY2(text.contains("\"75,50\""), qPrintable(text));
        QVERIFY2(text.contains("\"120,00\""), qPrintable(text));
        // The Summa row carries the shift total, 315,50.
        QVERIFY2(LineStarting(lines, "\"Summa\"").contains("\"315,50\""), qPrintable(text));
        // No cell anywhere in the sheet shows one decimal or more than two.
        QVERIFY2(KopecksEverywhere(lines), qPrintable(text));
    }
};

QTEST_MAIN(TestMoneyCalc)
#include "test_money_calc.moc"
