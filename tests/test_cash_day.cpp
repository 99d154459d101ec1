// A cashier's desk on screen: "Сторно" in the payments list only for a user
// with the right and only with a reason, cash put in and taken out with a
// reason, the blind close that shows the expected cash only afterwards; and a
// whole day of one cashier whose shift report, revenue report and payments
// list give the same totals (workbooks read by openpyxl, the shift report's
// PDF by pdftotext, the stored rows by isql-fb).
#include <QDoubleSpinBox>
#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "data/UnitData.h"
#include "operations/PaidTime.h"
#include "operations/ShiftTotals.h"
#include "operations/UnitCashForm.h"
#include "operations/UnitPayments.h"
#include "operations/UnitShiftCloseForm.h"
#include "platform/DataGrid.h"
#include "platform/MemTable.h"
#include "reports/UnitReportShift.h"
#include "reports/UnitReportSumma.h"
#include "tests/support/PdfText.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/OpsKit.h"
#include "tests/support/ReportCarPark.h"
#include "tests/support/ShellFixture.h"
#include "tests/support/TestDb.h"

using namespace OpsKit;

namespace {

// Writes the rights into the user's USERS row first and only then reloads CurrentUser through the
// data module, so the in-memory user and the stored row carry the same rights for the form under
// test.
void LoginAs(const QString &ALogin, int ARights)
{
    Exec(QString("UPDATE USERS SET ACCESS_RIGHTS = %1 WHERE LOGIN = '%2'").arg(ARights).arg(ALogin));
    CurrentUser = DModule->GetUserById(ScalarInt(QString("SELECT ID FROM USERS WHERE LOGIN = '%1'").arg(ALogin)));
}

// Builds a payment with an empty comment and then sets its method, so callers choose cash or card
// per payment.
TPayment NewPayment(int AAutoId, const TTarif &ATarif, int ACount, double ASumma, int AMethod)
{
    TPayment payment = BuildPayment(AAutoId, ATarif, ACount, ASumma, QString());
    payment.Method = AMethod;
    return payment;
}

// Stores the payment through the data module; an id of zero or below stops the whole test run with
// qFatal rather than failing one case, since every later step relies on the id.
int Pay(int AAutoId, const TTarif &ATarif, int ACount, double ASumma, int AMethod)
{
    TPayment payment = NewPayment(AAutoId, ATarif, ACount, ASumma, AMethod);
    const int id = DModule->AddPayment(&payment);
    if (id <= 0)
        qFatal("payment not stored");
    return id;
}

// Looked up by object name, so this returns null if the grid is renamed.
TDataGrid *PaymentsGrid(TFormPayments &AList)
{
    return AList.findChild<TDataGrid *>("GridPayments");
}

// The list's rows once its worker has read them.
bool ListRead(TFormPayments &AList)
{
    // Waits at most 30 seconds; on timeout it returns false, so the callers' QVERIFY fails instead
    // of reading a half-filled table.
    return QTest::qWaitFor([&] { return !AList.IsReading(); }, 30000);
}

// Returns the position among the rows the grid shows, not the table row index, because ClickCell
// selects by shown position; -1 when the payment is not shown.
int ShownPosition(TFormPayments &AList, int APaymentId)
{
    TDataGrid *grid = PaymentsGrid(AList);
    const QList<int> shown = grid->ShownRows();
    for (int position = 0; position < shown.size(); ++position)
        if (grid->Table()->Value(shown[position], "ID").toInt() == APaymentId)
            return position;
    return -1;
}

// An empty string when the payment is not shown, so a missing row fails the comparison with the
// expected text.
QString ShownComments(TFormPayments &AList, int APaymentId)
{
    TDataGrid *grid = PaymentsGrid(AList);
    for (int row : grid->ShownRows())
        if (grid->Table()->Value(row, "ID").toInt() == APaymentId)
            return grid->Table()->Value(row, "COMMENTS").toString();
    return QString();
}

// Types the reason into the "Сторно платежа" question and confirms it.
TModalAnswer::TAction TypeReason(const QString &AReason)
{
    // QVERIFY inside the action only returns from the lambda, so a modal that is not an input
    // dialog fails the test without touching it.
    return [AReason](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        QVERIFY(dialog);
        dialog->setTextValue(AReason);
        dialog->accept();
    };
}

// Every text a visible label or line field of the window shows.
QStringList ShownTexts(QWidget *AWindow)
{
    // Hidden widgets are skipped, so the blind-close checks see only what the cashier could read;
    // labels come first, then line fields.
    QStringList texts;
    for (QLabel *label : AWindow->findChildren<QLabel *>())
        if (label->isVisible())
            texts << label->text();
    for (QLineEdit *field : AWindow->findChildren<QLineEdit *>())
        if (field->isVisible())
            texts << field->text();
    return texts;
}

// A plain running total; used to compare a workbook column with the day's takings.
double Sum(const QList<double> &AValues)
{
    double sum = 0;
    for (double value : AValues)
        sum += value;
    return sum;
}

} // namespace

class TestCashDay : public QObject {
    Q_OBJECT

private slots:
    // With the Russian locale amounts read "900,00 руб."; windows closing between steps must not
    // quit the application, so quitting on the last window is turned off.
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        QApplication::setQuitOnLastWindowClosed(false);
    }

    // "Сторно" is offered to the administrator and to a cashier given the
    // right; it needs a reason, and the list then links the void and the
    // payment it takes back.
    void voidButtonFollowsTheRightAndNeedsAReason_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<int>("rights");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("voided");
        // The administrator row passes rights 0 and still expects a void, so whether the button is
        // allowed comes from HasRight below, not from this column.
        QTest::newRow("administrator") << "admin" << 0 << "клиент передумал" << true;
        QTest::newRow("cashier with the right") << "manager" << int(RightVoidPayments) << "ошибка кассира" << true;
        // A reason of spaces only must count as no reason: the warning is shown and nothing is
        // stored.
        QTest::newRow("cashier with the right, no reason") << "manager" << int(RightVoidPayments) << "   " << false;
        QTest::newRow("cashier without the right") << "manager" << int(RightChangeTarifs) << "ошибка" << false;
    }

    void voidButtonFollowsTheRightAndNeedsAReason()
    {
        QFETCH(QString, login);
        QFETCH(int, rights);
        QFETCH(QString, reason);
        QFETCH(bool, voided);
        TTestDb db;
        db.OpenDataModule();
        LoginAs(login, rights);
        // A shift has to be open before Pay, or the payment is refused.
        QVERIFY(DModule->OpenShift(CurrentUser.Id) > 0);
        const int paid = Pay(SeedAuto("А123ВС77"), SeedTarif("Час", 100, 1, 2), 3, 300, PayCash);
        // The expected button state is taken from HasRight for the user just loaded, so each row
        // checks the form against the same rule.
        const bool allowed = HasRight(CurrentUser, RightVoidPayments);

        TFormPayments list;
        list.show();
        QVERIFY(ListRead(list));
        auto *button = list.findChild<QPushButton *>("ButtonVoid");
        QCOMPARE(button->isEnabled(), allowed);
        if (allowed) {
            // The payment row has to be selected before the button is pressed, since the void acts
            // on the selected row.
            ClickCell(PaymentsGrid(list), ShownPosition(list, paid), "ID");
            TModalAnswer answer;
            // The answers are queued in the order the modals appear: first the reason question,
            // then the second modal.
            answer.Do(TypeReason(reason));
            // After a void the second modal is the refund receipt question, answered "No"; after a
            // blank reason it is the warning, answered "Cancel".
            answer.Press(voided ? "No" : "Cancel"); // the refund receipt not printed, or the warning
            QTest::mouseClick(button, Qt::LeftButton);
            // Waits until both queued answers have been used, so Seen() below holds the second
            // modal's text.
            QTRY_COMPARE(answer.Pending(), 0);
            QVERIFY2(answer.Seen().at(1).Text.contains(voided ? "Сторно проведено" : "Укажите причину сторно"),
                     qPrintable(answer.Seen().at(1).Text));
            // The list rereads its rows after a void, and the comments below are read from that
            // new read.
            QVERIFY(ListRead(list));
        }
        // COALESCE turns "no void row" into 0, so voidId != 0 tells whether a void was stored.
        const int voidId = ScalarInt(QString("SELECT COALESCE(MAX(ID), 0) FROM PAYMENTS WHERE VOID_OF = %1").arg(paid));
        QCOMPARE(voidId != 0, voided);
        if (voided) {
            // The void's row shows the voided payment's number and the reason; the payment's row
            // shows the void's number, so each links to the other.
            QCOMPARE(ShownComments(list, voidId), QString("Сторно платежа № %1: %2").arg(paid).arg(reason));
            QCOMPARE(ShownComments(list, paid), QString("Сторнирован платежом № %1").arg(voidId));
        }
        db.CloseDataModule();
        // A void adds a second row of -300 and leaves the 300 payment as it was: two rows summing
        // to 0.00; without it, one row of 300.00.
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) || ' ' || CAST(SUM(SUMMA) AS NUMERIC(18, 2)) FROM PAYMENTS;"),
                 voided ? QString("2 0.00") : QString("1 300.00"));
        if (voided)
            QCOMPARE(db.IsqlValue(QString("SELECT COMMENTS FROM PAYMENTS WHERE VOID_OF = %1;").arg(paid)), reason);
    }

    // "Внесение" and "Изъятие": a positive amount and a reason, stored in the
    // cashier's shift with its sign; anything less stores nothing.
    void cashDialogNeedsAReasonAndStoresTheAmount_data()
    {
        QTest::addColumn<bool>("in");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("reason");
        // isql-fb prints NUMERIC(18, 2) with a point, and the reason follows after one space.
        QTest::addColumn<QString>("stored"); // SHIFT_CASH as isql-fb reads it; empty: nothing
        QTest::newRow("in with a reason") << true << 500.0 << "размен из сейфа" << "500.00 размен из сейфа";
        // Taking cash out is stored as a negative amount: 120.5 out reads "-120.50".
        QTest::newRow("out with a reason") << false << 120.5 << "инкассация" << "-120.50 инкассация";
        QTest::newRow("no reason") << true << 500.0 << "" << "";
        // Spaces and a line break alone count as no reason.
        QTest::newRow("blank reason") << false << 100.0 << "  \n " << "";
        // A zero amount is refused even with a reason.
        QTest::newRow("zero amount") << true << 0.0 << "размен" << "";
    }

    void cashDialogNeedsAReasonAndStoresTheAmount()
    {
        QFETCH(bool, in);
        QFETCH(double, amount);
        QFETCH(QString, reason);
        QFETCH(QString, stored);
        TTestDb db;
        db.OpenDataModule();
        // Rights 0: moving cash needs no extra right, only the open shift with a float of 1000.
        LoginAs("manager", 0);
        const int shiftId = DModule->OpenShift(CurrentUser.Id, 1000);
        QVERIFY(shiftId > 0);

        TModalAnswer answer;
        // Fills the cash dialog with the row's amount and reason and presses its Save button.
        answer.Do([&](QWidget *modal) {
            QCOMPARE(modal->windowTitle(), in ? QString("Внесение наличных") : QString("Изъятие наличных"));
            Child<QDoubleSpinBox>(modal, "EditAmount")->setValue(amount);
            Child<QPlainTextEdit>(modal, "MemoReason")->setPlainText(reason);
            ClickLater(modal, "ButtonSave");
        });
        // When nothing may be stored, Save brings up a warning, answered "Cancel", and the still
        // open cash dialog is then closed with its close button.
        if (stored.isEmpty()) {
            answer.Press("Cancel");
            answer.Press("ButtonClose");
        }
        TFormCash form;
        // ExecuteMove reports true only when the movement was stored.
        QCOMPARE(form.ExecuteMove(in), !stored.isEmpty());
        QCOMPARE(answer.Pending(), 0);
        if (stored.isEmpty())
            QCOMPARE(answer.Seen().at(1).Text, QString("Укажите сумму больше нуля и причину."));
        const TShiftFigures figures = DModule->GetShiftFigures(shiftId);
        // The expected cash moves by the signed amount: 1000 - 120.5 = 879.5 for the cash taken
        // out, and stays 1000 when nothing is stored.
        QCOMPARE(figures.ExpectedCash(), 1000 + (stored.isEmpty() ? 0 : in ? amount : -amount));
        db.CloseDataModule();
        // isql-fb prints nothing when the shift has no cash row, which matches the empty expected
        // value of the refused rows.
        QCOMPARE(db.IsqlValue(QString("SELECT CAST(AMOUNT AS NUMERIC(18, 2)) || ' ' || REASON FROM SHIFT_CASH "
                                      "WHERE SHIFT_ID = %1;").arg(shiftId)),
                 stored);
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM SHIFT_CASH;"), QString(stored.isEmpty() ? "0" : "1"));
    }

    // With the option on, the closing dialog shows no expected cash until the
    // counted cash is stored; the stored result is the same either way.
    void blindCloseShowsTheExpectedCashOnlyAfterwards_data()
    {
        QTest::addColumn<bool>("blind");
        QTest::newRow("open close") << false;
        QTest::newRow("blind close") << true;
    }

    void blindCloseShowsTheExpectedCashOnlyAfterwards()
    {
        QFETCH(bool, blind);
        TTestDb db;
        db.OpenDataModule();
        // The option is stored before the shift is opened and the dialog is built.
        DModule->SetOption("BLIND_SHIFT_CLOSE", blind ? "YES" : "NO");
        LoginAs("manager", 0);
        const int shiftId = DModule->OpenShift(CurrentUser.Id, 300);
        const int car = SeedAuto("А123ВС77");
        const TTarif hour = SeedTarif("Час", 100, 1, 2);
        Pay(car, hour, 2, 200, PayCash);
        Pay(car, hour, 1, 100, PayCard);
        QVERIFY(DModule->AddCashMovement(-50.5, "инкассация"));
        // Expected cash: float 300 + cash payment 200 - 50.5 taken out = 449.5; the card payment
        // of 100 is not in the drawer.
        const double expected = 449.5;
        const QString expectedText = RublesText(expected);

        TModalAnswer answer;
        answer.Do([&](QWidget *modal) {
            const QStringList shown = ShownTexts(modal);
            // In a blind close neither a label nor a field may show 449.5 before the count is
            // saved.
            QCOMPARE(shown.filter(expectedText).isEmpty(), blind);
            QCOMPARE(Child<QLineEdit>(modal, "EditExpected")->text().isEmpty(), blind);
            Child<QDoubleSpinBox>(modal, "EditCounted")->setValue(440);
            // Counting 440 gives a difference of 440 - 449.5 = -9.5, shown while the dialog is
            // open only in an open close.
            QCOMPARE(ShownTexts(modal).filter(RublesText(-9.5)).isEmpty(), blind);
            ClickLater(modal, "ButtonSave");
        });
        // Open: the difference is asked about first; blind: told afterwards.
        answer.Press(blind ? "OK" : "Yes");
        TShift shift = DModule->GetOpenShift(CurrentUser.Id);
        TFormShiftClose form;
        QVERIFY(form.Execute(&shift));
        QCOMPARE(answer.Pending(), 0);
        const QString told = answer.Seen().at(1).Text;
        QVERIFY2(told.contains(RublesText(-9.5)), qPrintable(told));
        // The message after saving always names the difference; only a blind close names the
        // expected cash there, since it was hidden before.
        QCOMPARE(told.contains(expectedText), blind);
        db.CloseDataModule();
        // Both modes store the same expected, counted and difference, and the shift is closed.
        QCOMPARE(db.IsqlValue(QString("SELECT CAST(EXPECTED AS NUMERIC(18, 2)) || ' ' || CAST(COUNTED AS "
                                      "NUMERIC(18, 2)) || ' ' || CAST(DIFFERENCE AS NUMERIC(18, 2)) || ' ' || "
                                      "IIF(CLOSED_TIME IS NULL, 'open', 'closed') FROM SHIFTS WHERE ID = %1;")
                                  .arg(shiftId)),
                 QString("449.50 440.00 -9.50 closed"));
    }

    // One cashier's day: an opening float, cash and card payments, a debt
    // payment, a void, cash in and out and a blind close. The shift report,
    // the revenue report and the payments list agree with each other and
    // with the stored rows. With TOLLVANE_DAY_PDF set, the shift report's
    // PDF is kept at that path.
    void wholeDayReconciles()
    {
        TShellFixture shell;
        // The report templates are copied into the program path before any report is opened,
        // exported or printed.
        CopyTemplates(shell.Db.ProgramPath());
        DModule->SetOption("BLIND_SHIFT_CLOSE", "YES");
        LoginAs("manager", RightVoidPayments);
        // Opening float 500, shown in the shift report as "Размен".
        const int shiftId = DModule->OpenShift(CurrentUser.Id, 500);
        const TTarif hour = SeedTarif("Час", 100, 1, 2);
        const TTarif day = SeedTarif("Сутки", 500, 1, 5);
        TAuto parked = DModule->GetAutoById(SeedAuto("А123ВС77"));
        TPlace place = DModule->GetPlaceById(SeedPlace("A-01"));
        TPayment entry = NewPayment(parked.Id, day, 1, 500, PayCash);
        entry.Minutes = 0;
        // The check-in takes a day's 500 in cash, with Minutes set to 0 before it is stored.
        QVERIFY(DModule->StartVisitWithNewPayment(&parked, &place, &entry, entry.MinutesStart));
        Pay(SeedAuto("В456ОР199"), hour, 3, 300, PayCard);
        // A default tariff with 150.5 in cash: the payment voided below.
        const int mistaken = Pay(SeedAuto("Е789КХ50"), TTarif(), 1, 150.5, PayCash);
        // Reloaded after the check-in so ActionId and MinutesPaied are those of the new stay that
        // the debt payment pays towards.
        parked = DModule->GetAutoById(parked.Id);
        TPayment debt = NewPayment(parked.Id, hour, 1, 100, PayCard);
        QVERIFY(DModule->PayStayDebt(&debt, parked.ActionId, parked.MinutesPaied));
        QVERIFY(DModule->VoidPayment(mistaken, "ошибка кассира", nullptr));
        QVERIFY(DModule->AddCashMovement(200, "размен из сейфа"));
        // Cash expected: 500 float + 650.5 cash - 150.5 refund + 200 in - 650 out = 550.
        QVERIFY(DModule->AddCashMovement(-650, "инкассация"));

        TModalAnswer answer;
        answer.Do([](QWidget *modal) {
            // Blind close: the 550 may not be shown before the count is saved.
            QVERIFY(ShownTexts(modal).filter(RublesText(550)).isEmpty());
            // Counting 540 against 550 expected stores a difference of -10.
            Child<QDoubleSpinBox>(modal, "EditCounted")->setValue(540);
            ClickLater(modal, "ButtonSave");
        });
        answer.Press("OK");
        TShift shift = DModule->GetOpenShift(CurrentUser.Id);
        TFormShiftClose close;
        QVERIFY(close.Execute(&shift));
        QCOMPARE(shift.Expected, 550.0);
        const TShiftFigures figures = DModule->GetShiftFigures(shiftId);
        QCOMPARE(figures.CashPayments, 650.5);
        QCOMPARE(figures.CardPayments, 400.0);
        // The void of a cash payment is counted as a cash refund of 150.5, not subtracted from the
        // cash payments.
        QCOMPARE(figures.CashRefunds, 150.5);
        const double takings = figures.CashPayments + figures.CardPayments - figures.CashRefunds - figures.CardRefunds;
        // Takings: 650.5 cash + 400 card - 150.5 refunded = 900.
        QCOMPARE(takings, 900.0);

        // The shift report: on screen, exported and printed.
        {
            TFormReportShift shiftReport;
            shiftReport.show();
            QVERIFY(ReportReadEnded(shiftReport));
            // Five payment rows: check-in, card payment, the mistaken payment, the debt payment
            // and its void.
            QCOMPARE(shiftReport.LabelSumma->text(),
                     QString("Смен: 1, платежей: 5 на сумму 900,00 руб.; в кассе при закрытии: 540,00 руб.; "
                             "расхождение: -10,00 руб."));
            TShownWorkbooks shown;
            QVERIFY(ReportExported(shiftReport));
            QCOMPARE(shown.Files.size(), 1);
            const QJsonArray shiftRows = ReadWorkbookRows(shown.Files.first());
            // The workbook's "Summa" band holds one value in column 6, the takings, and the
            // "Range" band's values in that column add up to it.
            QCOMPARE(BandNumberColumn(shiftRows, "Summa", 6), QList<double>({takings}));
            QCOMPARE(Sum(BandNumberColumn(shiftRows, "Range", 6)), takings);
            QTemporaryDir folder;
            const QString pdf = folder.filePath("shift-report-day.pdf");
            QPrinter printer(QPrinter::HighResolution);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            shiftReport.PrintTo(&printer);
            // Only when the variable is set: any old file at that path is removed first, since
            // QFile::copy does not overwrite.
            if (qEnvironmentVariableIsSet("TOLLVANE_DAY_PDF")) {
                QFile::remove(qEnvironmentVariable("TOLLVANE_DAY_PDF"));
                QVERIFY(QFile::copy(pdf, qEnvironmentVariable("TOLLVANE_DAY_PDF")));
            }
            // simplified() folds line breaks and runs of spaces into single spaces, so the PDF's
            // two-column lines are matched as "label value label value".
            const QString text = PdfText(pdf).simplified();
            for (const QString &line :
                 {QString("Смена № %1, %2").arg(shiftId).arg(CurrentUser.LastName), QString("Наличными 650,50 Размен 500,00"),
                  QString("Картой 400,00 Внесено 200,00"), QString("Возвраты наличными 150,50 Изъято 650,00"),
                  QString("Возвраты картой 0,00 Ожидалось в кассе 550,00"),
                  QString("Выручка 900,00 В кассе при закрытии 540,00"), QString("Расхождение -10,00"),
                  QString("Внесение 200,00 руб.: размен из сейфа"), QString("Изъятие 650,00 руб.: инкассация"),
                  QString("Наличные, сторно № %1 -150,50").arg(mistaken),
                  QString("платежей: 5 на сумму 900,00 руб.")})
                QVERIFY2(text.contains(line), qPrintable(line + "\n" + text));

            // The revenue report of the day: the same total over the same payments.
            TFormReportSumma revenue;
            revenue.show();
            QVERIFY(ReportReadEnded(revenue));
            revenue.EditDateStartFilter->SetDay(QDate::currentDate());
            revenue.EditDateStopFilter->SetDay(QDate::currentDate());
            // The filter is set to today and applied, then the report is read again with it.
            revenue.ButtonFilterClick();
            QVERIFY(ReportReadEnded(revenue));
            // One day: its five payments summed by the database.
            QCOMPARE(revenue.RxMemoryDataExItems->RecordCount(), 1);
            QCOMPARE(revenue.RxMemoryDataExItems->Value(0, "PAYMENTS").toInt(), 5);
            QCOMPARE(revenue.RxMemoryDataExItems->Value(0, "CASH").toDouble(), 500.0);
            QCOMPARE(revenue.RxMemoryDataExItems->Value(0, "CARD").toDouble(), 400.0);
            QCOMPARE(revenue.RxMemoryDataExItems->Value(0, "SUMMA").toDouble(), takings);
            QCOMPARE(revenue.LabelSumma->text(), QString("900,00 руб."));
            QVERIFY(ReportExported(revenue));
            // The second exported workbook is the revenue report's; its "Summa" band uses column
            // 4.
            QCOMPARE(shown.Files.size(), 2);
            QCOMPARE(BandNumberColumn(ReadWorkbookRows(shown.Files.last()), "Summa", 4), QList<double>({takings}));

            // The payments list of today.
            TFormPayments list;
            list.show();
            QVERIFY(ListRead(list));
            const TMemTable *table = PaymentsGrid(list)->Table();
            // The list of today shows all five rows, the void included, and its amounts add up to
            // the same 900.
            QCOMPARE(table->RecordCount(), 5);
            double listed = 0;
            for (int row = 0; row < table->RecordCount(); ++row)
                listed += table->Value(row, "SUMMA").toDouble();
            QCOMPARE(listed, takings);
        }

        shell.Db.CloseDataModule();
        // The stored rows agree: five payments in the shift summing to 900.00.
        QCOMPARE(shell.Db.IsqlValue(QString("SELECT COUNT(*) || ' ' || CAST(SUM(SUMMA) AS NUMERIC(18, 2)) FROM "
                                            "PAYMENTS WHERE SHIFT_ID = %1;").arg(shiftId)),
                 QString("5 900.00"));
        // No payment of the day was stored without a shift.
        QCOMPARE(shell.Db.IsqlValue("SELECT COUNT(*) FROM PAYMENTS WHERE SHIFT_ID IS NULL;"), QString("0"));
        // The closed shift keeps the expected 550 next to the counted 540.
        QCOMPARE(shell.Db.IsqlValue(QString("SELECT CAST(EXPECTED AS NUMERIC(18, 2)) || ' ' || CAST(COUNTED AS "
                                            "NUMERIC(18, 2)) FROM SHIFTS WHERE ID = %1;").arg(shiftId)),
                 QString("550.00 540.00"));
    }
};

QTEST_MAIN(TestCashDay)
#include "test_cash_day.moc"
