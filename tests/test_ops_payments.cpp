// Payment entry with and without a tariff, and the payments list with its
// filter fields and its empty state.
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include "data/UnitData.h"
#include "operations/UnitPaymentForm.h"
#include "operations/UnitPayments.h"
#include "platform/DataGrid.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/OpsKit.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

using namespace OpsKit;

namespace {

// Stores a payment of the given amount for the given vehicle, then rewrites its CREATED_TIME to
// the given moment, so the list filters work on fixed dates rather than on the time of the run. A
// shift is opened before storing. An id of zero or less stops the whole test run through qFatal,
// not just the current test.
int AddPaymentAt(int autoId, double summa, const QDateTime &moment)
{
    TPayment payment;
    payment.AutoId = autoId;
    payment.Summa = summa;
    StoreRows::OpenShift();
    const int id = DModule->AddPayment(&payment);
    if (id <= 0)
        qFatal("cannot seed the payment");
    TDbQuery query(DModule->Connection(), "UPDATE PAYMENTS SET CREATED_TIME = :t_ WHERE ID = :id_");
    query.BindDateTime("t_", DateTimeFromQt(moment)).Bind("id_", id);
    query.Execute();
    QTest::qWait(3);
    return id;
}

// Reads the ID column of the rows the grid shows, in the order they are shown, so comparisons
// against a list of ids check the order as well as the contents.
QList<int> ShownIds(TFormPayments &list)
{
    auto *grid = list.findChild<TDataGrid *>("GridPayments");
    QList<int> ids;
    for (int row : grid->ShownRows())
        ids << grid->Table()->Value(row, "ID").toInt();
    return ids;
}

} // namespace

class TestOpsPayments : public QObject {
    Q_OBJECT
private slots:
    // Row "two weeks" takes combo entry 1 ("Неделя" at 2500) with count 2. The stored amount is 2
    // × 2500 = 5000 and the minutes are 2 × 7 × 24 × 60 = 20160, even though the typed amount is
    // 0. The last row is 0.01 above the default confirmation limit of 10000, so it must pass
    // through a question.
    void paymentEntry_data()
    {
        QTest::addColumn<bool>("withTarif");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("typed");
        QTest::addColumn<double>("summa");
        QTest::addColumn<int>("minutes");

        QTest::newRow("without tariff") << false << 0 << 500.0 << 500.0 << 0;
        QTest::newRow("two weeks charged and credited") << true << 2 << 0.0 << 5000.0 << 20160;
        QTest::newRow("above the limit: 10 000,01 confirmed") << false << 0 << 10000.01 << 10000.01 << 0;
    }
    // Each row fills the payment dialog through a queued modal handler, saves it, and then reads
    // the single stored PAYMENTS row field by field. CurrentAuto is a global, so it is set before
    // Execute and cleared at the end.
    void paymentEntry()
    {
        QFETCH(bool, withTarif);
        QFETCH(int, count);
        QFETCH(double, typed);
        QFETCH(double, summa);
        QFETCH(int, minutes);
        TTestDb db;
        db.OpenDataModule();
        StoreRows::OpenShift();
        const TTarif week = SeedTarif("Неделя", 2500, 1, 6);
        CurrentAuto = DModule->GetAutoById(SeedAuto("О010ОО77", "Нива", "зеленый"));

        QString autoText;
        TModalAnswer answer;
        // Runs once the payment dialog is modal. It reads the vehicle line the dialog built from
        // plate, model and colour, fills either the tariff and count or the amount, and clicks
        // Save only after the dialog's event loop is running.
        answer.Do([&](QWidget *dialog) {
            autoText = Child<QLineEdit>(dialog, "EditAuto")->text();
            if (withTarif) {
                Child<QComboBox>(dialog, "ComboTarif")->setCurrentIndex(1);
                Child<QSpinBox>(dialog, "SpinCount")->setValue(count);
            } else {
                Child<QDoubleSpinBox>(dialog, "EditSumma")->setValue(typed);
            }
            Child<QPlainTextEdit>(dialog, "MemoComment")->setPlainText("за стоянку");
            ClickLater(dialog, "ButtonSave");
        });
        // The limit is strict. Only an amount above 10000 raises the question, which is answered
        // Yes and becomes the second dialog seen.
        const bool confirmed = summa > 10000;
        if (confirmed)
            answer.Press("Yes");
        TFormPayment form;
        QVERIFY(form.Execute(0));

        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().size(), confirmed ? 2 : 1);
        QCOMPARE(answer.Seen().at(0).Caption, QString("Платеж за ТС"));
        QCOMPARE(autoText, QString("О010ОО77 Нива зеленый"));
        QCOMPARE(ScalarInt("SELECT COUNT(*) FROM PAYMENTS"), 1);
        QCOMPARE(ScalarDouble("SELECT SUMMA FROM PAYMENTS"), summa);
        QCOMPARE(ScalarInt("SELECT ID_AUTO FROM PAYMENTS"), CurrentAuto.Id);
        // Without a tariff, ID_TARIF, VOLUME and both minute fields are stored as 0.
        QCOMPARE(ScalarInt("SELECT ID_TARIF FROM PAYMENTS"), withTarif ? week.Id : 0);
        QCOMPARE(ScalarInt("SELECT VOLUME FROM PAYMENTS"), count);
        QCOMPARE(ScalarInt("SELECT MINUTES_START FROM PAYMENTS"), minutes);
        QCOMPARE(ScalarInt("SELECT MINUTES FROM PAYMENTS"), minutes);
        QCOMPARE(Scalar("SELECT COMMENTS FROM PAYMENTS").toString(), QString("за стоянку"));
        // Entering a payment alone adds no AUTO_PAYMENT row.
        QCOMPARE(ScalarInt("SELECT COUNT(*) FROM AUTO_PAYMENT"), 0);
        CurrentAuto = TAuto();
    }

    // Refused entries store nothing and leave the dialog open; an amount
    // above the limit of the options asks first.
    void paymentAmountChecks_data()
    {
        // A limit of 0 keeps the default of 10000. An empty press means that no question is
        // expected. Row "count 1, amount cleared" picks a tariff and then sets the amount to 0
        // after it, and the entry is refused for the missing amount. The expected question writes
        // amounts in the Russian locale, with a non-breaking space between thousands and a comma
        // before the kopecks.
        QTest::addColumn<bool>("withTarif");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("typed");
        QTest::addColumn<double>("limit");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("stored");
        const QString noAmount = "Введите сумму оплаты или выберите тариф и количество!";
        const QString noCount = "Укажите количество тарифных единиц: не меньше 1!";
        QTest::newRow("amount 0 without tariff") << false << 0 << 0.0 << 0.0 << "Cancel" << noAmount << 0;
        QTest::newRow("tariff with count 0") << true << 0 << 500.0 << 0.0 << "Cancel" << noCount << 0;
        QTest::newRow("count 1, amount cleared") << true << 1 << 0.0 << 0.0 << "Cancel" << noAmount << 0;
        QTest::newRow("above the default limit, Нет")
            << false << 0 << 10000.01 << 0.0 << "No"
            << "Сумма платежа 10\u00A0000,01 руб. больше 10\u00A0000,00 руб.\nПровести платеж?" << 0;
        QTest::newRow("at the default limit: no question") << false << 0 << 10000.0 << 0.0 << "" << "" << 1;
        QTest::newRow("above a limit of 500, Да")
            << false << 0 << 750.5 << 500.0 << "Yes" << "Сумма платежа 750,50 руб. больше 500,00 руб.\nПровести платеж?"
            << 1;
    }
    void paymentAmountChecks()
    {
        QFETCH(bool, withTarif);
        QFETCH(int, count);
        QFETCH(double, typed);
        QFETCH(double, limit);
        QFETCH(QString, press);
        QFETCH(QString, message);
        QFETCH(int, stored);
        TTestDb db;
        db.OpenDataModule();
        StoreRows::OpenShift();
        // The default is checked before any override. The override is put back right after
        // Execute, before any check that could end the test early.
        QCOMPARE(ConfigData.ConfirmPaymentAbove, 10000.0);
        if (limit > 0)
            ConfigData.ConfirmPaymentAbove = limit;
        SeedTarif("Час", 100, 1, 2);
        CurrentAuto = DModule->GetAutoById(SeedAuto("О010ОО77"));

        int paymentsWhileOpen = -1;
        TModalAnswer answer;
        answer.Do([&](QWidget *dialog) {
            if (withTarif) {
                Child<QComboBox>(dialog, "ComboTarif")->setCurrentIndex(1);
                Child<QSpinBox>(dialog, "SpinCount")->setValue(count);
            }
            Child<QDoubleSpinBox>(dialog, "EditSumma")->setValue(typed);
            ClickLater(dialog, "ButtonSave");
        });
        // Answers the refusal message or the confirmation question that follows the first Save.
        if (!press.isEmpty())
            answer.Press(press);
        // After a refusal the payment dialog comes up again. This second handler counts the
        // payments while it is still open and then closes it, so the dialog is seen twice and the
        // message once.
        if (!stored)
            answer.Do([&](QWidget *dialog) {
                paymentsWhileOpen = ScalarInt("SELECT COUNT(*) FROM PAYMENTS");
                ClickLater(dialog, "ButtonClose");
            });
        TFormPayment form;
        QCOMPARE(form.Execute(0), stored == 1);
        ConfigData.ConfirmPaymentAbove = 10000;

        QCOMPARE(answer.Pending(), 0);
        if (!message.isEmpty())
            QCOMPARE(Lines(answer.Seen().at(1).Text), message);
        // For a refusal: dialog, message, dialog again, 3 in all. For row "at the default limit":
        // only the dialog, 1. For "above a limit of 500, Да": dialog and question, 2.
        QCOMPARE(answer.Seen().size(), (press.isEmpty() ? 1 : 2) + (stored ? 0 : 1));
        // The count stays −1 when no second handler was queued, that is, for stored entries.
        QCOMPARE(paymentsWhileOpen, stored ? -1 : 0);
        QCOMPARE(ScalarInt("SELECT COUNT(*) FROM PAYMENTS"), stored);
        if (stored)
            QCOMPARE(ScalarDouble("SELECT SUMMA FROM PAYMENTS"), typed);
        CurrentAuto = TAuto();
    }

    // The count reaches a year of the chosen tariff's periods and no further.
    void countBoundedByTariff()
    {
        TTestDb db;
        db.OpenDataModule();
        SeedTarif("Неделя", 2500, 1, 6);
        SeedTarif("Час", 100, 1, 2);
        CurrentAuto = DModule->GetAutoById(SeedAuto("О010ОО77"));
        QList<int> maxima;
        int typedCount = 0;
        TModalAnswer answer;
        answer.Do([&](QWidget *dialog) {
            auto *combo = Child<QComboBox>(dialog, "ComboTarif");
            auto *spin = Child<QSpinBox>(dialog, "SpinCount");
            // Walks every combo entry and records the count spinner's maximum after each choice.
            // The hourly entry gives 8760 = 365 × 24, and the weekly one gives 53, enough to cover
            // 365 days.
            for (int entry = 0; entry < combo->count(); ++entry) {
                combo->setCurrentIndex(entry);
                maxima << spin->maximum();
            }
            combo->setCurrentIndex(1);
            // QSpinBox clamps the value to its maximum, so 99999 becomes 53 for the weekly tariff.
            spin->setValue(99999);
            typedCount = spin->value();
            ClickLater(dialog, "ButtonClose");
        });
        TFormPayment form;
        // The dialog is left with ButtonClose, so Execute reports nothing stored.
        QVERIFY(!form.Execute(0));
        // "Без тарифа", "Неделя", "Час" in the list's order by name.
        QCOMPARE(maxima, QList<int>({0, 53, 8760}));
        QCOMPARE(typedCount, 53);
        CurrentAuto = TAuto();
    }

    // With no current vehicle, Execute returns false without showing any dialog. With a vehicle,
    // closing after typing an amount stores nothing. Execute(999) names no stored record, which
    // raises a "not found" message that is answered Cancel.
    void paymentEntryClosedOrWithoutVehicle()
    {
        TTestDb db;
        db.OpenDataModule();
        CurrentAuto = TAuto();
        TModalAnswer answer;
        TFormPayment form;
        QVERIFY(!form.Execute(0));
        QVERIFY(answer.Seen().isEmpty());

        CurrentAuto = DModule->GetAutoById(SeedAuto("О010ОО77"));
        answer.Do([](QWidget *dialog) {
            Child<QDoubleSpinBox>(dialog, "EditSumma")->setValue(100);
            ClickLater(dialog, "ButtonClose");
        });
        QVERIFY(!form.Execute(0));
        answer.Press("Cancel");
        QVERIFY(!form.Execute(999));
        QCOMPARE(answer.Pending(), 0);
        // Index 1 because the closed payment dialog was seen first.
        QCOMPARE(Lines(answer.Seen().at(1).Text), QString("Объект не найден!\nПовторите операцию."));
        QCOMPARE(ScalarInt("SELECT COUNT(*) FROM PAYMENTS"), 0);
        CurrentAuto = TAuto();
    }

    // The seeded payments are: 1, first vehicle, 100 at 2024-03-01 10:00; 2, first vehicle, 150,5
    // at 2024-03-02 23:59; 3, second vehicle "В_1%ОР", 200 at 2024-03-03 00:00. "to a whole day"
    // keeps 23:59 of the 2nd and drops midnight of the 3rd. "а123вс" still matches "А123ВС77"
    // despite the different case. "_" and "%" match only the plate that contains them. An
    // apostrophe matches nothing, and the query still runs.
    void listFilters_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("vehicle");    // 1 or 2: that seeded vehicle; 0: none
        QTest::addColumn<QString>("gosnomer");
        QTest::addColumn<QList<int>>("shown"); // positions of the seeded payments, 1 to 3

        const QDate none;
        QTest::newRow("no field") << none << none << "" << 0 << "" << QList<int>{1, 2, 3};
        QTest::newRow("from a day") << QDate(2024, 3, 2) << none << "" << 0 << "" << QList<int>{2, 3};
        QTest::newRow("to a whole day") << none << QDate(2024, 3, 2) << "" << 0 << "" << QList<int>{1, 2};
        QTest::newRow("one day") << QDate(2024, 3, 2) << QDate(2024, 3, 2) << "" << 0 << "" << QList<int>{2};
        QTest::newRow("amount with fraction") << none << none << "150,5" << 0 << "" << QList<int>{2};
        QTest::newRow("vehicle id") << none << none << "" << 2 << "" << QList<int>{3};
        QTest::newRow("amount not paid") << none << none << "123" << 0 << "" << QList<int>{};
        QTest::newRow("number part") << none << none << "" << 0 << "123" << QList<int>{1, 2};
        QTest::newRow("number in other case") << none << none << "" << 0 << "а123вс" << QList<int>{1, 2};
        QTest::newRow("underscore is literal") << none << none << "" << 0 << "_" << QList<int>{3};
        QTest::newRow("percent is literal") << none << none << "" << 0 << "%" << QList<int>{3};
        QTest::newRow("apostrophe") << none << none << "" << 0 << "'" << QList<int>{};
        QTest::newRow("fields together") << QDate(2024, 3, 2) << none << "" << 1 << "А1" << QList<int>{2};
    }
    void listFilters()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, amount);
        QFETCH(int, vehicle);
        QFETCH(QString, gosnomer);
        QFETCH(QList<int>, shown);
        TTestDb db;
        db.OpenDataModule();
        const int first = SeedAuto("А123ВС77");
        const int second = SeedAuto("В_1%ОР");
        // Ids in creation order, which is also the order ButtonAll shows them in.
        const QList<int> ids = {AddPaymentAt(first, 100, QDateTime(QDate(2024, 3, 1), QTime(10, 0))),
                                AddPaymentAt(first, 150.5, QDateTime(QDate(2024, 3, 2), QTime(23, 59))),
                                AddPaymentAt(second, 200, QDateTime(QDate(2024, 3, 3), QTime(0, 0)))};

        TFormPayments list;
        list.show();
        // The list opens on today; the payments are of another year.
        QTRY_VERIFY(!list.IsReading());
        QCOMPARE(ShownIds(list), QList<int>());
        // ButtonAll drops every filter. The read runs until IsReading turns false, hence the QTRY
        // waits.
        list.findChild<QPushButton *>("ButtonAll")->click();
        QTRY_VERIFY(!list.IsReading());
        QCOMPARE(ShownIds(list), ids);
        if (from.isValid())
            list.findChild<QDateEdit *>("DateFrom")->setDate(from);
        if (to.isValid())
            list.findChild<QDateEdit *>("DateTo")->setDate(to);
        list.findChild<QLineEdit *>("EditSumma")->setText(amount);
        // 0 in SpinAutoId means no vehicle filter.
        list.findChild<QSpinBox *>("SpinAutoId")->setValue(vehicle == 1 ? first : vehicle == 2 ? second : 0);
        list.findChild<QLineEdit *>("EditGosnomer")->setText(gosnomer);
        list.findChild<QPushButton *>("ButtonFilter")->click();
        QTRY_VERIFY(!list.IsReading());

        QList<int> expected;
        // Turns the 1-based positions in the data row into stored ids.
        for (int position : shown)
            expected << ids.at(position - 1);
        QCOMPARE(ShownIds(list), expected);

        // ButtonAll also empties the filter fields, which is checked both on the widgets and on
        // the Filter() the list reports.
        list.findChild<QPushButton *>("ButtonAll")->click();
        QTRY_VERIFY(!list.IsReading());
        QCOMPARE(ShownIds(list), ids);
        QCOMPARE(list.findChild<QLineEdit *>("EditGosnomer")->text(), QString());
        QCOMPARE(list.findChild<QSpinBox *>("SpinAutoId")->value(), 0);
        const TPaymentFilter cleared = list.Filter();
        QVERIFY(!cleared.From.isValid() && !cleared.To.isValid() && !cleared.Summa);
        QCOMPARE(cleared.AutoId, 0);
        QCOMPARE(cleared.Plate, QString());
    }

    // An empty database shows no rows, and Print without a chosen payment answers with a message.
    // A stored payment with a long tariff name and model is then checked column by column.
    void listRowsAndEmptyList()
    {
        TTestDb db;
        db.OpenDataModule();
        TFormPayments list;
        list.show();
        auto *grid = list.findChild<TDataGrid *>("GridPayments");
        QTRY_VERIFY(!list.IsReading());
        QCOMPARE(grid->ShownRowCount(), 0);
        QCOMPARE(TDataGrid::EmptyText(), QString("<Данные не найдены>"));
        QCOMPARE(list.windowTitle(), QString("Платежи за ТС"));

        TModalAnswer answer;
        answer.Press("Cancel");
        list.findChild<QPushButton *>("ButtonPrint")->click();
        QTRY_COMPARE(answer.Pending(), 0);
        QCOMPARE(Lines(answer.Seen().at(0).Text),
                 QString("Не выбран платеж!\nВыберите требуемый платеж и повторите операцию."));

        const TTarif hours = SeedTarif("Почасовой тариф длинный", 80, 1, 2);
        const int autoId = SeedAuto("Х999ХХ199", "Toyota Land Cruiser Prado", "серый");
        TPayment payment;
        payment.AutoId = autoId;
        payment.Summa = 240;
        payment.Tarif = hours;
        payment.Count = 3;
        payment.Comments = "наличными";
        StoreRows::OpenShift();
        payment.Id = DModule->AddPayment(&payment);
        list.RefreshTable();
        QTRY_VERIFY(!list.IsReading());
        TMemTable *table = grid->Table();
        QCOMPARE(table->RecordCount(), 1);
        QCOMPARE(table->Value(0, "ID").toInt(), payment.Id);
        QCOMPARE(table->Value(0, "GOSNOMER").toString(), QString("Х999ХХ199"));
        // MODEL and TARIF_NAME hold at most 20 characters. "Почасовой тариф длинный" becomes
        // "Почасовой тариф длин".
        QCOMPARE(table->Value(0, "MODEL").toString(), QString("Toyota Land Cruiser Prado").left(20));
        QCOMPARE(table->Value(0, "SUMMA").toDouble(), 240.0);
        QCOMPARE(table->Value(0, "TARIF_NAME").toString(), QString("Почасовой тариф длин"));
        QCOMPARE(table->Value(0, "PRICE").toDouble(), 80.0);
        // PERIOD_NAME joins the count 3 with the hourly unit, while VOLUME stays a hidden column.
        QCOMPARE(table->Value(0, "PERIOD_NAME").toString(), QString("3 час."));
        QCOMPARE(table->Value(0, "COMMENTS").toString(), QString("наличными"));
        QCOMPARE(table->Value(0, "AUTO_ID").toInt(), autoId);
        QVERIFY(!table->Field(table->FieldIndex("VOLUME")).Visible);
    }
};

QTEST_MAIN(TestOpsPayments)
#include "test_ops_payments.moc"
