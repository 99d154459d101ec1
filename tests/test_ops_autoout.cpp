// Check-out: the figures of a stay, debt payments raising the stay's totals,
// a payment that cannot be stored, two openings, exits that fail, another
// desk paying or closing the same stay, and a vehicle left with two open
// stays by an older version settled stay by stay.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

#include "data/UnitData.h"
#include "operations/PaidTime.h"
#include "operations/UnitAutoOutForm.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/OpsKit.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

using namespace OpsKit;

namespace {

// Question shown after a debt payment is stored; the tests answer it "No".
const QString PaidAsk = "Оплата проведена успешно.\nНапечатать чек?";
// Message shown when storing a payment fails in the database.
const QString PaymentFailed =
    "При проведении оплаты возникла ошибка\nПовторите операцию или обратитесь к администратору!";
// Shown when the form reads the vehicle again and finds no open stay.
const QString NotOnCarPark = "ТС не находится на парковке!\nДанные ТС обновлены.";
// Reason given when another desk has already registered the exit of this stay.
const QString ClosedElsewhere = "Выезд ТС по этой стоянке уже зарегистрирован на другом рабочем месте!";
// Price of the hour tariff seeded by TStay; Rubles(750) gives "750,00 руб.".
constexpr double HourPrice = 750;

// Snapshot, taken inside a handler while the dialog is shown, of the check-out figures and of
// whether Pay and Save (the exit) are enabled.
struct TFigures {
    QString InTime, Total, Paied, PaiedSumma, Debt;
    bool PayEnabled = false;
    bool ExitEnabled = false;
};

TFigures ReadFigures(QWidget *dialog)
{
    TFigures f;
    f.InTime = Child<QLineEdit>(dialog, "EditInTime")->text();
    f.Total = Child<QLineEdit>(dialog, "EditTotalTime")->text();
    f.Paied = Child<QLineEdit>(dialog, "EditPaiedTime")->text();
    f.PaiedSumma = Child<QLineEdit>(dialog, "EditPaiedSumma")->text();
    f.Debt = Child<QLineEdit>(dialog, "EditDebt")->text();
    f.PayEnabled = Child<QPushButton>(dialog, "ButtonPayDebt")->isEnabled();
    f.ExitEnabled = Child<QPushButton>(dialog, "ButtonSave")->isEnabled();
    return f;
}

// Chooses the hour tariff and the count; the amount follows from them.
void ChooseHours(QWidget *dialog, int count)
{
    // Tariff items start with the name and an opening bracket before the price.
    auto *tarifs = Child<QComboBox>(dialog, "ComboTarif");
    tarifs->setCurrentIndex(tarifs->findText("Час (", Qt::MatchStartsWith));
    Child<QSpinBox>(dialog, "SpinCount")->setValue(count);
}

// Formats an amount as the dialog does, with two decimals in the Russian locale.
QString Rubles(double amount)
{
    return QLocale(QLocale::Russian).toString(amount, 'f', 2) + " руб.";
}

// Builds one open stay: place A-01, an hour tariff at HourPrice, a 24-hour tariff, a vehicle, and
// one hour paid at check-in. For example, TStay(150) shows a total of 2 h 30 min, 1 h paid and 1 h
// 30 min owed.
class TStay {
public:
    // A vehicle on place "A-01" since AElapsed minutes, with one hour paid at check-in.
    explicit TStay(int AElapsed)
    {
        const int placeId = SeedPlace("A-01");
        Hour = SeedTarif("Час", HourPrice, 1, 2);
        SeedTarif("Сутки", 3000, 1, 5);
        AutoId = SeedAuto("К777КК77");
        TAuto vehicle = DModule->GetAutoById(AutoId);
        TPlace place = DModule->GetPlaceById(placeId);
        TPayment payment;
        payment.AutoId = AutoId;
        payment.Summa = HourPrice;
        payment.Tarif = Hour;
        payment.Count = 1;
        payment.MinutesStart = payment.Minutes = 60;
        // The cashier works in an open shift.
        StoreRows::OpenShift();
        // The payment is stored first so that its id can be given to StartVisit along with its 60
        // minutes.
        payment.Id = DModule->AddPayment(&payment);
        // If either step fails, qFatal stops the run, since no check-out can be tested without the
        // stay.
        if (payment.Id <= 0 || !DModule->StartVisit(&vehicle, &place, &payment, 60))
            qFatal("cannot check the vehicle in");
        CheckInPaymentId = payment.Id;
        // At this point the stay is the only AUTO_ACTION row.
        ActionId = ScalarInt("SELECT ID FROM AUTO_ACTION");
        // Moves the check-in back by AElapsed minutes, which sets the total time the dialog shows.
        BackdateStay(ActionId, AElapsed);
    }
    // Reads a fresh copy on each call, so two copies can act as two desks.
    TAuto Load() const { return DModule->GetAutoById(AutoId); }
    // Returns the value of one column of this stay as text; a NULL reads as an empty string.
    QString StayValue(const QString &column) const
    {
        return Scalar("SELECT " + column + " FROM AUTO_ACTION WHERE ID = " + QString::number(ActionId)).toString();
    }

    TTarif Hour;
    int AutoId = 0;
    int ActionId = 0;
    int CheckInPaymentId = 0;
};

// The condition is pasted into the SQL; the default matches every row.
int CountRows(const QString &table, const QString &where = "1 = 1")
{
    return ScalarInt("SELECT COUNT(*) FROM " + table + " WHERE " + where);
}

} // namespace

class TestOpsAutoOut : public QObject {
    Q_OBJECT
private slots:
    void debtPaymentThenExit()
    {
        TTestDb db;
        db.OpenDataModule();
        // 150 minutes on the car park with 60 paid leaves 90 minutes owed, so Pay is enabled and
        // Save is disabled.
        TStay stay(150);
        TAuto vehicle = stay.Load();
        QCOMPARE(vehicle.MinutesPaied, 60);

        TFigures before, after;
        QStringList counted;
        double suggested = 0;
        TModalAnswer answer;
        // First showing: reads the figures and every cell of the payment list, then chooses two
        // hours (2 x 750 = 1500 suggested) and pays the debt.
        answer.Do([&](QWidget *dialog) {
            before = ReadFigures(dialog);
            auto *list = Child<QTreeWidget>(dialog, "ListPayments");
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                for (int c = 0; c < list->columnCount(); ++c)
                    counted << list->topLevelItem(i)->text(c);
            ChooseHours(dialog, 2);
            suggested = Child<QDoubleSpinBox>(dialog, "EditSumma")->value();
            ClickLater(dialog, "ButtonPayDebt");
        });
        answer.Press("No");
        int afterCounted = 0;
        // Second showing, after the payment: reads the figures, writes a comment and registers the
        // exit, whose notice is answered OK.
        answer.Do([&](QWidget *dialog) {
            after = ReadFigures(dialog);
            afterCounted = Child<QTreeWidget>(dialog, "ListPayments")->topLevelItemCount();
            Child<QPlainTextEdit>(dialog, "MemoComment")->setPlainText("Без повреждений");
            ClickLater(dialog, "ButtonSave");
        });
        answer.Press("OK");
        TFormAutoOut form;
        QVERIFY(form.Execute(&vehicle));

        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().at(0).Caption, QString("Выезд ТС"));
        QCOMPARE(answer.Seen().at(1).Text, PaidAsk);
        QCOMPARE(answer.Seen().at(3).Text, QString("Выезд ТС зарегистрирован"));
        QCOMPARE(before.Total, QString("2 час. 30 мин. "));
        QCOMPARE(before.Paied, QString("1 час. 0 мин. "));
        QCOMPARE(before.Debt, QString("1 час. 30 мин. "));
        QCOMPARE(before.PaiedSumma, Rubles(HourPrice));
        QVERIFY(before.PayEnabled);
        QVERIFY(!before.ExitEnabled);
        // The list shows the payment time as hh:mm dd.MM.yy, so it is taken from the stored
        // payment rather than from the clock.
        const QString paidAt = DateTimeToQt(DModule->GetPaymentById(stay.CheckInPaymentId).PayTime)
                                   .toString("hh:mm dd.MM.yy");
        QCOMPARE(counted, QStringList({paidAt, "750,00", "Час", GetMinutesStr(60), QString::number(stay.CheckInPaymentId)}));
        QCOMPARE(suggested, 2 * HourPrice);
        QCOMPARE(after.Paied, QString("3 час. 0 мин. "));
        QCOMPARE(after.Debt, QString("0"));
        // The check-in payment and the debt payment, both listed.
        QCOMPARE(after.PaiedSumma, Rubles(HourPrice + 1500));
        QCOMPARE(afterCounted, 2);
        QVERIFY(!after.PayEnabled);
        QVERIFY(after.ExitEnabled);

        // Execute updates the caller's vehicle to 60 + 120 = 180 minutes and 750 + 1500 paid.
        QCOMPARE(vehicle.MinutesPaied, 180);
        QCOMPARE(vehicle.SummaPaied, HourPrice + 1500);
        QCOMPARE(stay.StayValue("MINUTES_PAIED").toInt(), 180);
        // The stay's SUMMA holds only what was paid at check-out, 1500. ACTION_TYPE2 2, OUT_TIME
        // and the comment mark the exit.
        QCOMPARE(stay.StayValue("SUMMA").toDouble(), 1500.0);
        QCOMPARE(stay.StayValue("ACTION_TYPE2").toInt(), 2);
        QVERIFY(!stay.StayValue("OUT_TIME").isEmpty());
        QCOMPARE(stay.StayValue("COMMENTS"), QString("Без повреждений"));
        // The debt payment is whichever payment is not the check-in one.
        const QString debt = "ID <> " + QString::number(stay.CheckInPaymentId);
        QCOMPARE(ScalarInt("SELECT MINUTES_START FROM PAYMENTS WHERE " + debt), 120);
        // Used up by the stay: never offered to a later check-in.
        QCOMPARE(ScalarInt("SELECT MINUTES FROM PAYMENTS WHERE " + debt), 0);
        QCOMPARE(ScalarInt("SELECT VOLUME FROM PAYMENTS WHERE " + debt), 2);
        QCOMPARE(ScalarDouble("SELECT SUMMA FROM PAYMENTS WHERE " + debt), 1500.0);
        const int debtId = ScalarInt("SELECT ID FROM PAYMENTS WHERE " + debt);
        // The debt payment is linked once to this stay and this vehicle.
        QCOMPARE(CountRows("AUTO_PAYMENT", QString("ID_PAYMENT = %1 AND ID_AUTO_ACTION = %2 AND ID_AUTO = %3")
                                               .arg(debtId).arg(stay.ActionId).arg(stay.AutoId)), 1);
    }

    void failedPaymentCreditsNothing()
    {
        TTestDb db;
        db.OpenDataModule();
        TStay stay(150);
        TAuto vehicle = stay.Load();
        // An exception and a before-insert trigger make every insert into PAYMENTS fail.
        Exec("CREATE EXCEPTION E_PAYMENTS_CLOSED 'payments are closed'");
        Exec("CREATE TRIGGER PAYMENTS_CLOSED FOR PAYMENTS ACTIVE BEFORE INSERT POSITION 1 AS "
             "BEGIN EXCEPTION E_PAYMENTS_CLOSED; END");

        TFigures after;
        TModalAnswer answer;
        answer.Do([](QWidget *dialog) { ClickLater(dialog, "ButtonPayDebt"); });   // amount 0
        answer.Press("Cancel");
        // Second showing: two hours are chosen, so the form tries to store 1500, the trigger makes
        // it fail, and the error is answered Cancel.
        answer.Do([](QWidget *dialog) {
            ChooseHours(dialog, 2);
            ClickLater(dialog, "ButtonPayDebt");
        });
        answer.Press("Cancel");
        answer.Do([&](QWidget *dialog) {
            after = ReadFigures(dialog);
            ClickLater(dialog, "ButtonClose");
        });
        TFormAutoOut form;
        QVERIFY(!form.Execute(&vehicle));

        QCOMPARE(answer.Pending(), 0);
        // Dialog, prompt, dialog, error, then dialog.
        QCOMPARE(answer.Seen().size(), 5);
        QCOMPARE(answer.Seen().at(1).Text, QString("Введите сумму оплаты или выберите тариф и количество!"));
        QCOMPARE(answer.Seen().at(3).Text, PaymentFailed);
        // The debt, the sums, the vehicle and the stay row all remain as they were at check-in.
        QCOMPARE(after.Debt, QString("1 час. 30 мин. "));
        QCOMPARE(after.PaiedSumma, Rubles(HourPrice));
        QCOMPARE(vehicle.MinutesPaied, 60);
        QCOMPARE(vehicle.SummaPaied, HourPrice);
        QCOMPARE(CountRows("PAYMENTS"), 1);
        QCOMPARE(CountRows("AUTO_PAYMENT"), 1);
        QCOMPARE(stay.StayValue("MINUTES_PAIED").toInt(), 60);
        QCOMPARE(stay.StayValue("SUMMA").toDouble(), 0.0);
        QCOMPARE(stay.StayValue("ACTION_TYPE2").toInt(), 0);
    }

    void twoOpeningsAddUp()
    {
        TTestDb db;
        db.OpenDataModule();
        TStay stay(150);

        TAuto first = stay.Load();
        // One TModalAnswer serves both forms. Its queue is filled just before each form runs, and
        // Seen keeps growing across them.
        TModalAnswer answer;
        // First opening: one hour (750) is paid, then the dialog closes without an exit. Execute
        // returns false, but the payment remains.
        answer.Do([](QWidget *dialog) {
            ChooseHours(dialog, 1);
            ClickLater(dialog, "ButtonPayDebt");
        });
        answer.Press("No");
        answer.Do([](QWidget *dialog) { ClickLater(dialog, "ButtonClose"); });
        {
            TFormAutoOut form;
            QVERIFY(!form.Execute(&first));
        }
        // 60 + 60 = 120 minutes on the stay, with SUMMA 750.
        QCOMPARE(stay.StayValue("SUMMA").toDouble(), HourPrice);
        QCOMPARE(stay.StayValue("MINUTES_PAIED").toInt(), 120);

        // The record is read again, as the desk does for the next check-out.
        TAuto second = stay.Load();
        TFigures reopened;
        // Second opening: the reloaded vehicle shows 120 paid, 150 - 120 = 30 owed and 2 x 750
        // taken in. One more hour brings it to 180, and the exit goes through.
        answer.Do([&](QWidget *dialog) {
            reopened = ReadFigures(dialog);
            ChooseHours(dialog, 1);
            ClickLater(dialog, "ButtonPayDebt");
        });
        answer.Press("No");
        answer.Do([](QWidget *dialog) { ClickLater(dialog, "ButtonSave"); });
        answer.Press("OK");
        {
            TFormAutoOut form;
            QVERIFY(form.Execute(&second));
        }

        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(reopened.Paied, QString("2 час. 0 мин. "));
        QCOMPARE(reopened.Debt, QString("0 час. 30 мин. "));
        QCOMPARE(reopened.PaiedSumma, Rubles(2 * HourPrice));
        // The vehicle's total counts the check-in hour and both debt hours (3 x 750). The stay's
        // SUMMA counts only the two hours paid at check-out. There are three links: the check-in
        // payment and the two debt payments.
        QCOMPARE(second.SummaPaied, 3 * HourPrice);
        QCOMPARE(stay.StayValue("SUMMA").toDouble(), 2 * HourPrice);
        QCOMPARE(stay.StayValue("MINUTES_PAIED").toInt(), 180);
        QCOMPARE(CountRows("AUTO_PAYMENT", "ID_AUTO_ACTION = " + QString::number(stay.ActionId)), 3);
    }

    void exitThatFails_data()
    {
        QTest::addColumn<bool>("checkedIn");
        QTest::newRow("second check-out") << true;
        QTest::newRow("never checked in") << false;
    }
    // The dialog reads the vehicle again before it shows anything: a vehicle
    // that is not on the car park gets no dialog, and the record is renewed.
    void exitThatFails()
    {
        QFETCH(bool, checkedIn);
        TTestDb db;
        db.OpenDataModule();
        TAuto vehicle;
        TModalAnswer answer;
        if (checkedIn) {
            // A second copy of the vehicle closes a 30-minute stay, so the copy passed to the form
            // still shows the stay as open.
            TStay stay(30);
            vehicle = stay.Load();
            TAuto elsewhere = stay.Load();
            QVERIFY(DModule->StopVisit(&elsewhere, QString()));
        } else {
            SeedTarif("Час", HourPrice, 1, 2);
            // A vehicle that never checked in, with an hour tariff seeded.
            vehicle = DModule->GetAutoById(SeedAuto("М555ММ77"));
        }
        // The only answer queued is Cancel on the not-on-car-park message; no dialog handler is
        // queued.
        answer.Press("Cancel");
        TFormAutoOut form;
        QVERIFY(!form.Execute(&vehicle));

        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().size(), 1);
        QCOMPARE(answer.Seen().at(0).Text, NotOnCarPark);
        // The form renews the caller's copy, leaving no stay and no place.
        QCOMPARE(vehicle.ActionId, 0);
        QCOMPARE(vehicle.Place.Id, 0);
        // No open stay remains in either case.
        QCOMPARE(CountRows("AUTO_ACTION", "ACTION_TYPE2 = 0"), 0);
    }

    void anotherDeskActsWhileTheDialogIsOpen_data()
    {
        QTest::addColumn<QString>("other");
        QTest::newRow("pays the debt") << "pays";
        QTest::newRow("registers the exit") << "exits";
    }
    // A second desk settles the same stay while this dialog shows it: this
    // desk's debt payment is refused and nothing is stored; the dialog then
    // shows the stay as it stands, or closes when the vehicle has left.
    void anotherDeskActsWhileTheDialogIsOpen()
    {
        QFETCH(QString, other);
        TTestDb db;
        db.OpenDataModule();
        TStay stay(150);
        TAuto vehicle = stay.Load();
        TAuto elsewhere = stay.Load();
        TFigures after;
        TModalAnswer answer;
        // While the dialog is shown, a second desk pays two hours of the debt for 1500 on this
        // stay and, in the exits row, also registers the exit. This desk then tries to pay two
        // more hours.
        answer.Do([&](QWidget *dialog) {
            TPayment paid = BuildPayment(stay.AutoId, stay.Hour, 2, 2 * HourPrice, QString());
            QVERIFY(DModule->PayStayDebt(&paid, stay.ActionId, 60));
            if (other == "exits")
                QVERIFY(DModule->StopVisit(&elsewhere, QString()));
            ChooseHours(dialog, 2);
            ClickLater(dialog, "ButtonPayDebt");
        });
        // Cancel answers the refusal of this desk's payment.
        answer.Press("Cancel");
        if (other == "pays") {
            // In the pays row, the dialog shows again with 60 + 120 = 180 paid, so the exit is
            // allowed and taken.
            answer.Do([&](QWidget *dialog) {
                after = ReadFigures(dialog);
                ClickLater(dialog, "ButtonSave");
            });
            answer.Press("OK");
        } else {
            // In the exits row, the second Cancel answers the not-on-car-park message, and the
            // dialog does not come back.
            answer.Press("Cancel");
        }
        TFormAutoOut form;
        QCOMPARE(form.Execute(&vehicle), other == "pays");

        QCOMPARE(answer.Pending(), 0);
        const QString reason = other == "pays" ? "Долг уже оплачен на другом рабочем месте!" : ClosedElsewhere;
        QCOMPARE(answer.Seen().at(1).Text, reason + "\nОплата не проведена.");
        if (other == "pays") {
            QCOMPARE(after.Paied, QString("3 час. 0 мин. "));
            QVERIFY(after.ExitEnabled);
        } else {
            QCOMPARE(answer.Seen().at(2).Text, NotOnCarPark);
        }
        // Only the other desk's payment besides the check-in's.
        QCOMPARE(CountRows("PAYMENTS"), 2);
        QCOMPARE(CountRows("AUTO_PAYMENT"), 2);
        // In both rows, the 180 minutes and the 3 x 750 on the vehicle come from the check-in hour
        // and the other desk's two hours. The stay is closed by this desk's exit in one row and by
        // the other desk in the other.
        QCOMPARE(stay.StayValue("MINUTES_PAIED").toInt(), 180);
        QCOMPARE(ScalarDouble("SELECT SUMMA_KREDIT FROM AUTO"), 3 * HourPrice);
        QCOMPARE(stay.StayValue("ACTION_TYPE2").toInt(), 2);
    }

    // An older version left the vehicle with two open stays. The upgrade
    // keeps the newest on the vehicle's row; each opening of the dialog
    // settles and closes the stay it shows, newest first, until the vehicle
    // and both places are free.
    void twoOpenStaysOfAnOlderVersionAreSettledOneByOne()
    {
        TTestDb db;
        db.OpenDataModule();
        StoreRows::OpenShift();
        SeedTarif("Час", HourPrice, 1, 2);
        const int autoId = SeedAuto("Р123РР77");
        const int older = SeedPlace("A-01");
        const int newer = SeedPlace("A-02");
        // Removes the trigger, two AUTO columns and two OPTIONS markers, leaving no record of the
        // open stay on the vehicle's row before UpgradeAutoColumns runs.
        Exec("DROP TRIGGER AUTO_ACTION_LAST_IN");
        Exec("ALTER TABLE AUTO DROP OPEN_ACTION_ID, DROP LAST_IN_TIME");
        Exec("DELETE FROM OPTIONS WHERE \"NAME\" IN ('AUTO_OPEN_STAYS_FILLED', 'AUTO_LAST_ENTRIES_FILLED')");
        // Two stays with ACTION_TYPE2 0 on the same vehicle, one on each place.
        for (const int placeId : {older, newer})
            Exec(QString("INSERT INTO AUTO_ACTION (ID_AUTO, ACTION_TYPE, ACTION_TYPE2, ID_PLACE, ID_PAYMENT, "
                         "MINUTES_PAIED, IN_TIME, CREATED_TIME) VALUES (%1, 1, 0, %2, 0, 0, "
                         "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)")
                     .arg(autoId)
                     .arg(placeId));
        const int olderStay = ScalarInt(QString("SELECT ID FROM AUTO_ACTION WHERE ID_PLACE = %1").arg(older));
        const int newerStay = ScalarInt(QString("SELECT ID FROM AUTO_ACTION WHERE ID_PLACE = %1").arg(newer));
        // The older stay is moved back 95 minutes and the newer one 40, so the newer one is the
        // latest entry.
        Exec(QString("UPDATE AUTO_ACTION SET IN_TIME = DATEADD(-95 MINUTE TO CURRENT_TIMESTAMP), CREATED_TIME = "
                     "DATEADD(-95 MINUTE TO CURRENT_TIMESTAMP) WHERE ID = %1").arg(olderStay));
        BackdateStay(newerStay, 40);
        // The upgrade rebuilds the columns and keeps the newest open stay on the vehicle's row.
        DModule->UpgradeAutoColumns();
        QCOMPARE(ScalarInt("SELECT OPEN_ACTION_ID FROM AUTO"), newerStay);

        // Newest first. Each pass reloads the vehicle, whose place must be that of the stay being
        // settled. Two hours (120 minutes) cover both the 40 and the 95 minutes owed, then the
        // exit closes that stay and the vehicle's row moves to the other one.
        for (const int placeId : {newer, older}) {
            TAuto vehicle = DModule->GetAutoById(autoId);
            QCOMPARE(vehicle.Place.Id, placeId);
            QString shownPlace;
            TModalAnswer answer;
            answer.Do([&](QWidget *dialog) {
                shownPlace = Child<QLineEdit>(dialog, "EditPlace")->text();
                ChooseHours(dialog, 2);
                ClickLater(dialog, "ButtonPayDebt");
            });
            answer.Press("No");
            answer.Do([](QWidget *dialog) { ClickLater(dialog, "ButtonSave"); });
            answer.Press("OK");
            TFormAutoOut form;
            QVERIFY(form.Execute(&vehicle));
            QCOMPARE(answer.Pending(), 0);
            QCOMPARE(shownPlace, placeId == newer ? QString("A-02") : QString("A-01"));
        }
        // Both stays are closed with one payment each, there is no open stay on the vehicle, and
        // both places are free.
        QCOMPARE(CountRows("AUTO_ACTION", "ACTION_TYPE2 = 2"), 2);
        QCOMPARE(CountRows("AUTO_PAYMENT", QString("ID_AUTO_ACTION = %1").arg(olderStay)), 1);
        QCOMPARE(CountRows("AUTO_PAYMENT", QString("ID_AUTO_ACTION = %1").arg(newerStay)), 1);
        QCOMPARE(Scalar("SELECT OPEN_ACTION_ID FROM AUTO"), QVariant());
        QCOMPARE(DModule->GetAutoById(autoId).Place.Id, 0);
        QCOMPARE(DModule->GetPlaceFreeList().size(), 2);
    }
};

QTEST_MAIN(TestOpsAutoOut)
#include "test_ops_autoout.moc"
