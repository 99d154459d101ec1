// Check-in: a new payment, payment on exit, an earlier payment, no free place,
// the refused payment that buys no time, and a vehicle another desk checked
// in first, on a real database.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

#include "data/UnitData.h"
#include "operations/UnitAutoInForm.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/OpsKit.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

using namespace OpsKit;

namespace {

// Exact text of the warning shown when Save is pressed with a payment choice the form refuses, so
// any change to the form's wording must also be made here.
const QString Refused = "Неверно выбрана оплата парковки!";
// Question shown once a check-in with a payment is stored; the tests answer "No" to it.
const QString StartedAsk = "Въезд ТС зафиксирован, оплата проведена успешно.\nНапечатать чек?";

// What SeedAutoAndPlace leaves for a test: the vehicle as read back from the database and the id
// of place A-02.
struct TSeeded {
    TAuto Auto;
    int PlaceId = 0;
};

// Seeds two places so the place list has more than one entry, then one vehicle and an open shift.
// A-01 is seeded just before A-02, so a later test reaches it as PlaceId - 1.
TSeeded SeedAutoAndPlace()
{
    TSeeded seeded;
    SeedPlace("A-01");
    seeded.PlaceId = SeedPlace("A-02");
    // The vehicle is read back through the data module so that its fields, Id included, are the
    // ones the form will see.
    seeded.Auto = DModule->GetAutoById(SeedAuto("А123ВС77"));
    // The cashier works in an open shift.
    StoreRows::OpenShift();
    return seeded;
}

// Counts every row of the table; the name is pasted into the SQL as it stands.
int CountRows(const QString &table)
{
    return ScalarInt("SELECT COUNT(*) FROM " + table);
}

// findText gives -1 for an unknown name, and index -1 leaves the combo with no current item, so a
// misspelled name leaves no place chosen.
void ChoosePlace(QWidget *dialog, const QString &name)
{
    auto *places = Child<QComboBox>(dialog, "ComboPlace");
    places->setCurrentIndex(places->findText(name));
}

} // namespace

class TestOpsAutoIn : public QObject {
    Q_OBJECT
private slots:
    // Period types follow the row names: 2 is the hour, 5 is twenty-four hours and 6 is the week.
    // Each row gives the price, the count, the amount the form should suggest (100 x 3 = 300) and
    // the minutes credited to the stay (3 hours = 180, 7 x 1440 = 10080).
    void newPaymentCreditsEveryPeriod_data()
    {
        QTest::addColumn<int>("periodType");
        QTest::addColumn<double>("price");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("summa");
        QTest::addColumn<int>("stayMinutes");

        QTest::newRow("hour x3 charges and credits three hours") << 2 << 100.0 << 3 << 300.0 << 180;
        QTest::newRow("24 hours x7") << 5 << 500.0 << 7 << 3500.0 << 7 * 1440;
        QTest::newRow("24 hours") << 5 << 500.0 << 1 << 500.0 << 1440;
        QTest::newRow("week, spent on this stay") << 6 << 2500.0 << 1 << 2500.0 << 10080;
    }
    void newPaymentCreditsEveryPeriod()
    {
        QFETCH(int, periodType);
        QFETCH(double, price);
        QFETCH(int, count);
        QFETCH(double, summa);
        QFETCH(int, stayMinutes);
        TTestDb db;
        db.OpenDataModule();
        TSeeded seeded = SeedAutoAndPlace();
        // A cheaper tariff with a fractional price checks that the tariff list shows prices with a
        // decimal comma, as in "Дешевый (12,5)".
        SeedTarif("Дешевый", 12.5, 1, 2);
        const TTarif tarif = SeedTarif("Тариф", price, 1, periodType);

        QStringList places, tarifs;
        // Both start at values the handler must overwrite. -1 never equals a row's amount, and
        // true fails the hidden-credit check, so a handler that never ran cannot pass.
        double suggested = -1;
        bool creditVisible = true;
        TModalAnswer answer;
        // Runs while the check-in dialog is shown. It reads the place and tariff lists, picks
        // A-02, the seeded tariff and the count, reads the amount the form computed from them,
        // then presses Save.
        answer.Do([&](QWidget *dialog) {
            auto *placeList = Child<QComboBox>(dialog, "ComboPlace");
            for (int i = 0; i < placeList->count(); ++i)
                places << placeList->itemText(i);
            auto *tarifList = Child<QComboBox>(dialog, "ComboTarif");
            for (int i = 0; i < tarifList->count(); ++i)
                tarifs << tarifList->itemText(i);
            creditVisible = Child<QRadioButton>(dialog, "RadioCredit")->isVisibleTo(dialog);
            ChoosePlace(dialog, "A-02");
            // Tariff items carry the price in brackets after the name, so the match is on the name
            // prefix.
            tarifList->setCurrentIndex(tarifList->findText("Тариф (", Qt::MatchStartsWith));
            Child<QSpinBox>(dialog, "SpinCount")->setValue(count);
            suggested = Child<QDoubleSpinBox>(dialog, "EditSumma")->value();
            ClickLater(dialog, "ButtonSave");
        });
        // Answers the question shown after saving.
        answer.Press("No");
        TFormAutoIn form;
        QVERIFY(form.Execute(&seeded.Auto));

        // Seen holds the dialog first, identified by its caption, and then the question; no queued
        // answer is left over.
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().size(), 2);
        QCOMPARE(answer.Seen().at(0).Caption, QString("Въезд ТС"));
        QCOMPARE(answer.Seen().at(1).Text, StartedAsk);
        // The first entry is a prompt, followed by the free places in order.
        QCOMPARE(places, QStringList({"Выберите место", "A-01", "A-02"}));
        QCOMPARE(tarifs.first(), QString("Без тарифа"));
        QVERIFY(tarifs.contains("Дешевый (12,5)"));
        // The pay-on-exit choice stays hidden while the configuration does not allow credit.
        QVERIFY(!creditVisible);
        QCOMPARE(suggested, summa);

        QCOMPARE(CountRows("PAYMENTS"), 1);
        const int paymentId = ScalarInt("SELECT ID FROM PAYMENTS");
        QCOMPARE(ScalarDouble("SELECT SUMMA FROM PAYMENTS"), summa);
        QCOMPARE(ScalarInt("SELECT VOLUME FROM PAYMENTS"), count);
        QCOMPARE(ScalarInt("SELECT ID_TARIF FROM PAYMENTS"), tarif.Id);
        // MINUTES_START keeps the minutes bought, and the stay's MINUTES_PAIED gets the same
        // figure.
        QCOMPARE(ScalarInt("SELECT MINUTES_START FROM PAYMENTS"), stayMinutes);
        // The stay takes the whole payment: nothing is left for another stay.
        QCOMPARE(ScalarInt("SELECT MINUTES FROM PAYMENTS"), 0);
        // One stay, linked to the new payment, the chosen place and the vehicle, with one
        // AUTO_PAYMENT row for the payment.
        QCOMPARE(CountRows("AUTO_ACTION"), 1);
        QCOMPARE(ScalarInt("SELECT MINUTES_PAIED FROM AUTO_ACTION"), stayMinutes);
        QCOMPARE(ScalarInt("SELECT ID_PAYMENT FROM AUTO_ACTION"), paymentId);
        QCOMPARE(ScalarInt("SELECT ID_PLACE FROM AUTO_ACTION"), seeded.PlaceId);
        QCOMPARE(ScalarInt("SELECT ID_AUTO FROM AUTO_ACTION"), seeded.Auto.Id);
        QCOMPARE(ScalarInt("SELECT COUNT(*) FROM AUTO_PAYMENT WHERE ID_PAYMENT = " + QString::number(paymentId)), 1);
        // The vehicle row now points at the chosen place.
        QCOMPARE(DModule->GetAutoById(seeded.Auto.Id).Place.Id, seeded.PlaceId);
    }

    void payOnExit_data()
    {
        QTest::addColumn<bool>("allowCredit");
        QTest::newRow("allowed") << true;
        QTest::newRow("not allowed") << false;
    }
    void payOnExit()
    {
        QFETCH(bool, allowCredit);
        TTestDb db;
        db.OpenDataModule();
        TSeeded seeded = SeedAutoAndPlace();
        // ConfigData is global, so it is set before the form is built and reset to false
        // afterwards; later tests then start from false.
        ConfigData.IsAllowCredit = allowCredit;

        // Starts opposite to the expected value, so the comparison below fails if the handler
        // never ran.
        bool creditVisible = !allowCredit;
        TModalAnswer answer;
        answer.Do([&](QWidget *dialog) {
            auto *credit = Child<QRadioButton>(dialog, "RadioCredit");
            creditVisible = credit->isVisibleTo(dialog);
            // Without credit the option is hidden, so the dialog is only closed and nothing is
            // stored.
            if (!allowCredit) {
                ClickLater(dialog, "ButtonClose");
                return;
            }
            ChoosePlace(dialog, "A-01");
            credit->click();
            ClickLater(dialog, "ButtonSave");
        });
        // Only a stored check-in shows a message, a plain notice answered with OK.
        if (allowCredit)
            answer.Press("OK");
        TFormAutoIn form;
        const bool started = form.Execute(&seeded.Auto);
        ConfigData.IsAllowCredit = false;

        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(creditVisible, allowCredit);
        QCOMPARE(started, allowCredit);
        QCOMPARE(CountRows("PAYMENTS"), 0);
        QCOMPARE(CountRows("AUTO_PAYMENT"), 0);
        QCOMPARE(CountRows("AUTO_ACTION"), allowCredit ? 1 : 0);
        // A stay on credit has no payment: its payment id is 0 and it has no minutes paid. Either
        // way there are no PAYMENTS or AUTO_PAYMENT rows.
        if (allowCredit) {
            QCOMPARE(answer.Seen().at(1).Text, QString("Въезд ТС зафиксирован"));
            QCOMPARE(ScalarInt("SELECT ID_PAYMENT FROM AUTO_ACTION"), 0);
            QCOMPARE(ScalarInt("SELECT MINUTES_PAIED FROM AUTO_ACTION"), 0);
        }
    }

    // An earlier payment still has minutes left. For the week, a day of 1440 is credited and 10080
    // - 1440 = 8640 remain on the payment. The 1000-minute payment of type 1 is less than a day,
    // so nothing is drawn and all 1000 remain, while the stay still links to it.
    void existingPayment_data()
    {
        QTest::addColumn<int>("periodType");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("restText");
        QTest::addColumn<int>("credited");
        QTest::addColumn<int>("kept");

        QTest::newRow("week: a day credited") << 6 << 10080 << GetMinutesStr(10080) << 1440 << 8640;
        QTest::newRow("less than a day: nothing drawn") << 1 << 1000 << GetMinutesStr(1000) << 0 << 1000;
    }
    void existingPayment()
    {
        QFETCH(int, periodType);
        QFETCH(int, minutes);
        QFETCH(QString, restText);
        QFETCH(int, credited);
        QFETCH(int, kept);
        TTestDb db;
        db.OpenDataModule();
        TSeeded seeded = SeedAutoAndPlace();
        // The third tariff argument follows from the minutes: 10080 / 10080 = 1 for the week, and
        // 1000 / 1 = 1000 otherwise.
        const TTarif tarif = SeedTarif("Абонемент", 2500, minutes / (periodType == 6 ? 10080 : 1), periodType);
        TPayment earlier;
        earlier.AutoId = seeded.Auto.Id;
        earlier.Summa = 2500;
        earlier.Tarif = tarif;
        earlier.Count = 1;
        // With Minutes equal to MinutesStart, nothing has been drawn from the payment yet.
        earlier.MinutesStart = earlier.Minutes = minutes;
        const int paymentId = DModule->AddPayment(&earlier);
        QVERIFY(paymentId > 0);
        QTest::qWait(5);
        // A used-up payment of the vehicle is not offered.
        TPayment spent = earlier;
        spent.Minutes = 0;
        QVERIFY(DModule->AddPayment(&spent) > 0);

        QStringList rowTexts;
        TModalAnswer answer;
        // First showing: the existing-payment choice is made with no row selected, so Save gets
        // the refusal, which is answered Cancel, and the dialog comes back.
        answer.Do([&](QWidget *dialog) {
            ChoosePlace(dialog, "A-01");
            Child<QRadioButton>(dialog, "RadioExistingPayment")->click();
            ClickLater(dialog, "ButtonSave");   // no row chosen yet
        });
        answer.Press("Cancel");
        // Second showing: reads every listed row from column 1 on, then takes the first row.
        answer.Do([&](QWidget *dialog) {
            auto *list = Child<QTreeWidget>(dialog, "ListPayments");
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                for (int c = 1; c < list->columnCount(); ++c)
                    rowTexts << list->topLevelItem(i)->text(c);
            list->topLevelItem(0)->setSelected(true);
            ClickLater(dialog, "ButtonSave");
        });
        answer.Press("No");
        TFormAutoIn form;
        QVERIFY(form.Execute(&seeded.Auto));

        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().at(1).Text, Refused);
        QCOMPARE(answer.Seen().at(3).Text, StartedAsk);
        // A single row is listed, because the spent copy is left out. Its columns are amount,
        // tariff name, time left and payment id.
        QCOMPARE(rowTexts, QStringList({"2500", "Абонемент", restText, QString::number(paymentId)}));
        QCOMPARE(CountRows("PAYMENTS"), 2);
        // Only the chosen payment loses the credited minutes.
        QCOMPARE(ScalarInt("SELECT MINUTES FROM PAYMENTS WHERE ID = " + QString::number(paymentId)), kept);
        QCOMPARE(ScalarInt("SELECT MINUTES_PAIED FROM AUTO_ACTION"), credited);
        QCOMPARE(ScalarInt("SELECT ID_PAYMENT FROM AUTO_ACTION"), paymentId);
    }

    void vehicleCheckedInElsewhere_data()
    {
        QTest::addColumn<bool>("beforeOpening");
        QTest::newRow("before the dialog opened") << true;
        QTest::newRow("while the dialog was open") << false;
    }
    // Another desk checked the same vehicle in on another place: this desk
    // stores no second stay and takes no money, and says why.
    void vehicleCheckedInElsewhere()
    {
        QFETCH(bool, beforeOpening);
        TTestDb db;
        db.OpenDataModule();
        TSeeded seeded = SeedAutoAndPlace();
        SeedTarif("Час", 100, 1, 2);
        TAuto elsewhere = seeded.Auto;
        // PlaceId - 1 is the id of A-01, seeded just before A-02.
        TPlace first = DModule->GetPlaceById(seeded.PlaceId - 1);
        TModalAnswer answer;
        if (beforeOpening) {
            // The other desk's stay is stored before Execute, so the form refuses at once. No
            // dialog shows, and the only answer queued is Cancel for the message.
            QVERIFY(DModule->StartVisit(&elsewhere, &first, nullptr, 0));
        } else {
            // Here the other desk's stay is stored while the dialog is up. This desk still picks
            // A-02, a tariff and three hours, and the refusal comes at Save.
            answer.Do([&](QWidget *dialog) {
                QVERIFY(DModule->StartVisit(&elsewhere, &first, nullptr, 0));
                ChoosePlace(dialog, "A-02");
                Child<QComboBox>(dialog, "ComboTarif")->setCurrentIndex(1);
                Child<QSpinBox>(dialog, "SpinCount")->setValue(3);
                ClickLater(dialog, "ButtonSave");
            });
        }
        answer.Press("Cancel");
        TFormAutoIn form;
        QVERIFY(!form.Execute(&seeded.Auto));

        QCOMPARE(answer.Pending(), 0);
        // Before opening, the message names the other desk's place and says the vehicle data was
        // reloaded. During the dialog, it says nothing was registered or paid.
        QCOMPARE(answer.Seen().last().Text,
                 beforeOpening ? QString("ТС уже находится на парковке!\nМесто: A-01\nДанные ТС обновлены.")
                               : QString("ТС уже находится на парковке!\nВъезд ТС не зарегистрирован, оплата не "
                                         "проведена.\nПовторите операцию"));
        // The single AUTO_ACTION row is the other desk's: no payment, no credit on the vehicle and
        // no link row.
        QCOMPARE(CountRows("PAYMENTS"), 0);
        QCOMPARE(ScalarDouble("SELECT SUMMA_KREDIT FROM AUTO"), 0.0);
        QCOMPARE(CountRows("AUTO_ACTION"), 1);
        QCOMPARE(CountRows("AUTO_PAYMENT"), 0);
    }

    void noFreePlace()
    {
        TTestDb db;
        db.OpenDataModule();
        const int placeId = SeedPlace("A-01");
        TAuto first = DModule->GetAutoById(SeedAuto("В001ОР77"));
        TPlace place = DModule->GetPlaceById(placeId);
        TPayment none;
        // The only place is taken by the first vehicle, with an empty payment and no minutes.
        QVERIFY(DModule->StartVisit(&first, &place, &none, 0));
        TAuto second = DModule->GetAutoById(SeedAuto("Е002КХ77"));
        SeedTarif("Час", 100, 1, 2);

        QStringList places;
        TModalAnswer answer;
        // With no free place, the list holds only the prompt. Save is refused with the
        // choose-a-place message, answered Cancel, twice over, and the third showing closes.
        answer.Do([&](QWidget *dialog) {
            auto *list = Child<QComboBox>(dialog, "ComboPlace");
            for (int i = 0; i < list->count(); ++i)
                places << list->itemText(i);
            Child<QComboBox>(dialog, "ComboTarif")->setCurrentIndex(1);
            Child<QSpinBox>(dialog, "SpinCount")->setValue(1);
            ClickLater(dialog, "ButtonSave");
        });
        answer.Press("Cancel");
        answer.Do([](QWidget *dialog) { ClickLater(dialog, "ButtonSave"); });
        answer.Press("Cancel");
        answer.Do([](QWidget *dialog) { ClickLater(dialog, "ButtonClose"); });
        TFormAutoIn form;
        QVERIFY(!form.Execute(&second));

        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(places, QStringList({"Выберите место"}));
        QCOMPARE(answer.Seen().at(1).Text, QString("Выберите место стоянки ТС!"));
        QCOMPARE(answer.Seen().at(3).Text, QString("Выберите место стоянки ТС!"));
        QCOMPARE(CountRows("PAYMENTS"), 0);
        // Only the first vehicle's stay exists.
        QCOMPARE(CountRows("AUTO_ACTION"), 1);
    }

    // Each row is a choice that buys no time, going by the row names: no tariff with an amount,
    // the one-off, day and night tariff types, and the hour tariff with amount 0.
    void paymentWithoutTimeRefused_data()
    {
        QTest::addColumn<int>("periodType");
        QTest::addColumn<bool>("withTarif");
        QTest::addColumn<double>("summa");

        QTest::newRow("no tariff") << 2 << false << 500.0;
        QTest::newRow("one-off") << 0 << true << 500.0;
        QTest::newRow("day") << 3 << true << 500.0;
        QTest::newRow("night") << 4 << true << 500.0;
        QTest::newRow("hour, amount 0") << 2 << true << 0.0;
    }
    void paymentWithoutTimeRefused()
    {
        QFETCH(int, periodType);
        QFETCH(bool, withTarif);
        QFETCH(double, summa);
        TTestDb db;
        db.OpenDataModule();
        TSeeded seeded = SeedAutoAndPlace();
        SeedTarif("Тариф", 100, 1, periodType);

        int paymentsWhileOpen = -1;
        TModalAnswer answer;
        // Picks a place, then either the seeded tariff at index 1 or "Без тарифа" at index 0. It
        // types the amount and presses Save, and the refusal is answered Cancel.
        answer.Do([&](QWidget *dialog) {
            ChoosePlace(dialog, "A-01");
            Child<QComboBox>(dialog, "ComboTarif")->setCurrentIndex(withTarif ? 1 : 0);
            Child<QDoubleSpinBox>(dialog, "EditSumma")->setValue(summa);
            ClickLater(dialog, "ButtonSave");
        });
        answer.Press("Cancel");
        // The dialog shows again. The count is taken at this point to show that nothing was stored
        // before the form closes.
        answer.Do([&](QWidget *dialog) {
            paymentsWhileOpen = CountRows("PAYMENTS");
            ClickLater(dialog, "ButtonClose");
        });
        TFormAutoIn form;
        QVERIFY(!form.Execute(&seeded.Auto));

        QCOMPARE(answer.Pending(), 0);
        // Dialog, refusal, then the dialog again.
        QCOMPARE(answer.Seen().size(), 3);
        QCOMPARE(answer.Seen().at(1).Text, Refused);
        QCOMPARE(answer.Seen().at(2).Caption, QString("Въезд ТС"));
        QCOMPARE(paymentsWhileOpen, 0);
        QCOMPARE(CountRows("PAYMENTS"), 0);
        QCOMPARE(CountRows("AUTO_ACTION"), 0);
    }

    // A vehicle with default fields and a null pointer are both refused before any window shows,
    // so no answer is queued.
    void noVehicleShowsNothing()
    {
        TTestDb db;
        db.OpenDataModule();
        TAuto none;
        TModalAnswer answer;
        TFormAutoIn form;
        QVERIFY(!form.Execute(&none));
        QVERIFY(!form.Execute(nullptr));
        QVERIFY(answer.Seen().isEmpty());
    }
};

QTEST_MAIN(TestOpsAutoIn)
#include "test_ops_autoin.moc"
