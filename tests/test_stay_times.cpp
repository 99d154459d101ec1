// Check-in and check-out times: a cashier's are the moment of saving, shown
// read-only; an administrator's typed entry or exit is stored exactly, counts
// in the stay's figures and is logged, and one ahead of now, an exit before
// the entry, an entry within an earlier stay or a correction without its
// reason is refused with nothing written. Real dialogs on a real database.
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QtTest>

#include "data/UnitData.h"
#include "operations/OpsTexts.h"
#include "operations/UnitAutoInForm.h"
#include "operations/UnitAutoOutForm.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/OpsKit.h"
#include "tests/support/TestDb.h"

using namespace OpsKit;

namespace {

// The reason given with every typed moment; it is also what StartStay stores with its entry and
// what the log row must repeat.
const char *const Reason = "Въезд по журналу охраны";
// Price of the seeded hour tariff and of each hour paid, so one hour paid at the start plus two
// paid later sums to 3 * HourPrice.
constexpr double HourPrice = 100;

// Logs in through the data module with the seeded account (the forced
// change of its password belongs to the login dialog) in an open shift.
void LogIn(const QString &ALogin)
{
    // A failed check returns only from this helper, so a login or shift that fails shows up in the
    // calling test's later checks.
    CurrentUser = DModule->LoginUser(ALogin, TDModule::DefaultPassword(ALogin));
    QVERIFY(CurrentUser.Id > 0);
    QVERIFY(DModule->OpenShift(CurrentUser.Id) > 0);
}

// The moment in whole minutes, AMinutes from now (negative: ago).
QDateTime MinutesFromNow(int AMinutes)
{
    // Seconds and milliseconds are dropped to match what the date and time edits hold, so 14:37:52
    // becomes 14:37:00 and compares equal after a round trip.
    const QDateTime now = QDateTime::currentDateTime().addSecs(qint64(AMinutes) * 60);
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()));
}

QString SqlMoment(const QDateTime &AMoment)
{
    // The form isql compares timestamps in, as used in the queries below.
    return AMoment.toString("yyyy-MM-dd HH:mm:ss");
}

// The date and time edits are named by the caller, so the same helper types an entry or an exit;
// the reason field has one name for both.
void TypeMoment(QWidget *ADialog, const char *ADate, const char *ATime, const QDateTime &AMoment,
                const QString &AReason)
{
    Child<QDateEdit>(ADialog, ADate)->setDate(AMoment.date());
    Child<QTimeEdit>(ADialog, ATime)->setTime(AMoment.time());
    Child<QLineEdit>(ADialog, "EditTimeReason")->setText(AReason);
}

// A check-in on place "A-01" against one new hour, as the dialog fills it.
void ChooseHourOnA01(QWidget *ADialog)
{
    auto *places = Child<QComboBox>(ADialog, "ComboPlace");
    places->setCurrentIndex(places->findText("A-01"));
    auto *tarifs = Child<QComboBox>(ADialog, "ComboTarif");
    // Tariff entries start with the tariff's name followed by " (", which picks out the seeded
    // hour tariff.
    tarifs->setCurrentIndex(tarifs->findText("Час (", Qt::MatchStartsWith));
    Child<QSpinBox>(ADialog, "SpinCount")->setValue(1);
}

int LogRows(TLogAction AAction)
{
    // Counts rows of one kind across the whole action log, whoever wrote them.
    return ScalarInt(QString("SELECT COUNT(*) FROM ACTION_LOG WHERE ACTION_KIND = %1").arg(int(AAction)));
}

// Seeds one place, one hour tariff and one vehicle through DModule, so the data module must be
// open before a TCarPark is built.
struct TCarPark {
    TCarPark()
    {
        PlaceId = SeedPlace("A-01");
        Hour = SeedTarif("Час", HourPrice, 1, 2);
        Vehicle = DModule->GetAutoById(SeedAuto("К777КК77"));
    }
    // A stay of the vehicle stored by the data module, from AIn, with
    // APaid minutes paid; its id.
    int StartStay(const QDateTime &AIn, int APaid)
    {
        TPlace place = DModule->GetPlaceById(PlaceId);
        TPayment payment;
        payment.AutoId = Vehicle.Id;
        payment.Summa = HourPrice;
        payment.Tarif = Hour;
        payment.Count = 1;
        // The payment passed on keeps APaid as its starting minutes but none yet spent; APaid also
        // goes to the call itself.
        payment.MinutesStart = payment.Minutes = APaid;
        TPayment spent = payment;
        spent.Minutes = 0;
        const TStayMoment entry{DateTimeFromQt(AIn), Reason};
        if (!DModule->StartVisitWithNewPayment(&Vehicle, &place, &spent, APaid, entry))
            qFatal("cannot check the vehicle in");
        // The vehicle is read again so ActionId holds the new stay's id, which is what StartStay
        // returns.
        Vehicle = DModule->GetAutoById(Vehicle.Id);
        return Vehicle.ActionId;
    }
    int PlaceId = 0;
    TTarif Hour;
    TAuto Vehicle;
};

} // namespace

class TestStayTimes : public QObject {
    Q_OBJECT
private slots:
    // cleanup runs after each test, so the next one logs in starting from an empty user.
    void cleanup() { CurrentUser = TUser(); }

    // Yesterday 23:00 typed by the administrator is the stay's entry to the
    // second; the clock's moment and the typed one go to the action log.
    void administratorsEntryIsStoredExactly()
    {
        TTestDb db;
        db.OpenDataModule();
        LogIn("admin");
        TCarPark park;
        // Yesterday 23:00 is in the past whatever the time of the run, so the moment-ahead refusal
        // cannot fire.
        const QDateTime typed(QDate::currentDate().addDays(-1), QTime(23, 0));
        bool editable = false;
        bool reasonShown = false;
        TModalAnswer answer;
        // Queued answers are used in order for the dialogs and message boxes the form opens;
        // Pending() equal to 0 later shows each was reached.
        answer.Do([&](QWidget *dialog) {
            // Read before anything is typed: for an administrator both entry edits are writable
            // and the reason field is shown.
            editable = !Child<QTimeEdit>(dialog, "TimeIn")->isReadOnly()
                       && !Child<QDateEdit>(dialog, "DateIn")->isReadOnly();
            reasonShown = Child<QLineEdit>(dialog, "EditTimeReason")->isVisibleTo(dialog);
            ChooseHourOnA01(dialog);
            TypeMoment(dialog, "DateIn", "TimeIn", typed, Reason);
            ClickLater(dialog, "ButtonSave");
        });
        answer.Press("No");
        // Taken just before the form runs, so the clock moment logged as Before carries this date;
        // only the date is compared because its time depends on when saving happens.
        const QDateTime before = QDateTime::currentDateTime();
        TFormAutoIn form;
        QVERIFY(form.Execute(&park.Vehicle));
        QCOMPARE(answer.Pending(), 0);
        QVERIFY(editable);
        QVERIFY(reasonShown);

        QCOMPARE(ScalarInt("SELECT COUNT(*) FROM AUTO_ACTION"), 1);
        const TAuto vehicle = DModule->GetAutoById(park.Vehicle.Id);
        QCOMPARE(DateTimeToQt(vehicle.InTime), typed);
        QCOMPARE(LogRows(TLogAction::CheckIn), 1);
        QCOMPARE(LogRows(TLogAction::StayTimeCorrection), 1);
        // GetActionLog appends the given condition to its query; first() is the single correction
        // row.
        const TActionLogEntry row = DModule->GetActionLog(QString(" AND ACTION_LOG.ACTION_KIND = %1")
                                                              .arg(int(TLogAction::StayTimeCorrection)))
                                        .first();
        QCOMPARE(row.ObjectId, vehicle.ActionId);
        QCOMPARE(row.UserId, CurrentUser.Id);
        QCOMPARE(row.After, "Въезд: " + typed.toString("dd.MM.yyyy HH:mm:ss"));
        QVERIFY2(row.Before.startsWith("Въезд: " + before.toString("dd.MM.yyyy")), qPrintable(row.Before));
        QCOMPARE(row.Reason, QString(Reason));

        // Read back by isql: the stay's entry and the vehicle's last entry.
        db.CloseDataModule();
        CurrentUser = TUser();
        // The stay's creation time is the clock and so later than the typed entry, while the
        // vehicle's last entry follows the typed moment.
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM AUTO_ACTION WHERE IN_TIME = '" + SqlMoment(typed)
                              + "' AND CREATED_TIME > IN_TIME;"),
                 QString("1"));
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM AUTO WHERE LAST_IN_TIME = '" + SqlMoment(typed) + "';"),
                 QString("1"));
    }

    // The figures count from the typed entry to the typed exit; the exit
    // is stored as typed once the debt they show is paid.
    void figuresFollowTheTypedTimes()
    {
        TTestDb db;
        db.OpenDataModule();
        LogIn("admin");
        TCarPark park;
        // Entry 20 hours ago with 60 minutes paid, exit typed 150 minutes after entry: the total
        // reads 2 h 30 min and the debt 150 - 60 = 90 minutes, 1 h 30 min.
        const QDateTime entry = MinutesFromNow(-20 * 60);
        const int stayId = park.StartStay(entry, 60);
        const QDateTime exit = entry.addSecs(150 * 60);

        QString totalAtOpening, total, debt;
        bool exitEnabled = true;
        TModalAnswer answer;
        answer.Do([&](QWidget *dialog) {
            // On opening, the total counts from the entry to now, so it begins with 20 hours.
            totalAtOpening = Child<QLineEdit>(dialog, "EditTotalTime")->text();
            TypeMoment(dialog, "DateOut", "TimeOut", exit, "Выезд по журналу охраны");
            total = Child<QLineEdit>(dialog, "EditTotalTime")->text();
            debt = Child<QLineEdit>(dialog, "EditDebt")->text();
            // Saving stays disabled while a debt is shown; paying two hours of the hour tariff
            // then covers the 90 minutes.
            exitEnabled = Child<QPushButton>(dialog, "ButtonSave")->isEnabled();
            auto *tarifs = Child<QComboBox>(dialog, "ComboTarif");
            tarifs->setCurrentIndex(tarifs->findText("Час (", Qt::MatchStartsWith));
            Child<QSpinBox>(dialog, "SpinCount")->setValue(2);
            ClickLater(dialog, "ButtonPayDebt");
        });
        answer.Press("No");
        QString debtAfter;
        // The next dialog shown reads a debt of 0 and is saved.
        answer.Do([&](QWidget *dialog) {
            debtAfter = Child<QLineEdit>(dialog, "EditDebt")->text();
            ClickLater(dialog, "ButtonSave");
        });
        answer.Press("OK");
        TFormAutoOut form;
        QVERIFY(form.Execute(&park.Vehicle));
        QCOMPARE(answer.Pending(), 0);

        QVERIFY2(totalAtOpening.startsWith("20 час."), qPrintable(totalAtOpening));
        QCOMPARE(total, QString("2 час. 30 мин. "));
        QCOMPARE(debt, QString("1 час. 30 мин. "));
        QVERIFY(!exitEnabled);
        QCOMPARE(debtAfter, QString("0"));
        // One hour at the start plus two for the debt: 3 * 100 = 300.
        QCOMPARE(ScalarDouble("SELECT SUM(SUMMA) FROM PAYMENTS"), 3 * HourPrice);
        // The stay row holds the typed exit and still the typed entry.
        QCOMPARE(ScalarInt(QString("SELECT COUNT(*) FROM AUTO_ACTION WHERE ID = %1 AND ACTION_TYPE2 = 2 "
                                   "AND OUT_TIME = '%2' AND IN_TIME = '%3'")
                               .arg(stayId)
                               .arg(SqlMoment(exit), SqlMoment(entry))),
                 1);
        // The entry's correction and the exit's.
        QCOMPARE(LogRows(TLogAction::StayTimeCorrection), 2);
        // The exit's row names the stay, the typed exit moment and the exit's own reason.
        QCOMPARE(ScalarInt(QString("SELECT COUNT(*) FROM ACTION_LOG WHERE ACTION_KIND = %1 AND OBJECT_ID = %2 "
                                   "AND AFTER_TEXT = 'Выезд: %3' AND REASON = 'Выезд по журналу охраны'")
                               .arg(int(TLogAction::StayTimeCorrection))
                               .arg(stayId)
                               .arg(exit.toString("dd.MM.yyyy HH:mm:ss"))),
                 1);
    }

    void entryRefused_data()
    {
        QTest::addColumn<int>("minutesFromNow");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("warning");
        // A moment even ten minutes ahead is refused, not only one days away; as whole minutes,
        // ten minutes ahead remains ahead when saving.
        QTest::newRow("two days ahead") << 2 * 1440 << QString(Reason)
                                        << Lines(StayRefusalText(TStayRefusal::MomentAhead));
        QTest::newRow("ten minutes ahead") << 10 << QString(Reason)
                                           << Lines(StayRefusalText(TStayRefusal::MomentAhead));
        // Two hours ago passes the time checks, so only the reason, blank after trimming, is
        // refused, with its own warning text.
        QTest::newRow("no reason") << -120 << QString("  ") << QString("Укажите причину исправления времени!");
    }
    // The dialog stays open; closed, it has written nothing.
    void entryRefused()
    {
        QFETCH(int, minutesFromNow);
        QFETCH(QString, reason);
        QFETCH(QString, warning);
        TTestDb db;
        db.OpenDataModule();
        LogIn("admin");
        TCarPark park;
        TModalAnswer answer;
        answer.Do([&](QWidget *dialog) {
            ChooseHourOnA01(dialog);
            TypeMoment(dialog, "DateIn", "TimeIn", MinutesFromNow(minutesFromNow), reason);
            ClickLater(dialog, "ButtonSave");
        });
        // The warning is answered with Cancel, and the form shown again is rejected, which makes
        // Execute return false.
        answer.Press("Cancel");
        answer.Do([](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->reject(); });
        TFormAutoIn form;
        QVERIFY(!form.Execute(&park.Vehicle));
        QCOMPARE(answer.Pending(), 0);
        // The form comes first, the warning second, and the form shown again third.
        QCOMPARE(answer.Seen().at(1).Text, warning);
        QCOMPARE(answer.Seen().at(2).Caption, QString("Въезд ТС"));
        QCOMPARE(ScalarInt("SELECT COUNT(*) FROM AUTO_ACTION"), 0);
        QCOMPARE(ScalarInt("SELECT COUNT(*) FROM PAYMENTS"), 0);
        QCOMPARE(LogRows(TLogAction::CheckIn) + LogRows(TLogAction::StayTimeCorrection), 0);
    }

    void exitRefused_data()
    {
        QTest::addColumn<int>("minutesAfterEntry");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("refusal"); // None: the reason is missing
        // Even a minute before the entry is refused, so no tolerance applies.
        QTest::newRow("an hour before the entry") << -60 << QString(Reason) << int(TStayRefusal::ExitBeforeEntry);
        QTest::newRow("a minute before the entry") << -1 << QString(Reason) << int(TStayRefusal::ExitBeforeEntry);
        // Entry is 180 minutes ago, so 180 + 1440 minutes after it is a day from now.
        QTest::newRow("a day ahead of now") << 180 + 1440 << QString(Reason) << int(TStayRefusal::MomentAhead);
        QTest::newRow("no reason") << 60 << QString() << int(TStayRefusal::None);
    }
    void exitRefused()
    {
        QFETCH(int, minutesAfterEntry);
        QFETCH(QString, reason);
        QFETCH(int, refusal);
        TTestDb db;
        db.OpenDataModule();
        LogIn("admin");
        TCarPark park;
        const QDateTime entry = MinutesFromNow(-180);
        // Three days paid: the exit is never held back by a debt here.
        const int stayId = park.StartStay(entry, 3 * 1440);
        TModalAnswer answer;
        answer.Do([&](QWidget *dialog) {
            TypeMoment(dialog, "DateOut", "TimeOut", entry.addSecs(qint64(minutesAfterEntry) * 60), reason);
            ClickLater(dialog, "ButtonSave");
        });
        answer.Press("Cancel");
        answer.Do([](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->reject(); });
        TFormAutoOut form;
        QVERIFY(!form.Execute(&park.Vehicle));
        QCOMPARE(answer.Pending(), 0);
        // The exit-before-entry warning adds the entry moment in brackets on a line of its own; a
        // missing reason has a warning text of its own.
        QString warning = Lines(StayRefusalText(TStayRefusal(refusal)));
        if (refusal == int(TStayRefusal::ExitBeforeEntry))
            warning += "\n(" + DateTimeText(DateTimeFromQt(entry)) + ")";
        else if (refusal == int(TStayRefusal::None))
            warning = "Укажите причину исправления времени!";
        QCOMPARE(answer.Seen().at(1).Text, warning);
        QCOMPARE(answer.Seen().at(2).Caption, QString("Выезд ТС"));
        // The stay is still open.
        QCOMPARE(ScalarInt(QString("SELECT COUNT(*) FROM AUTO_ACTION WHERE ID = %1 AND OUT_TIME IS NULL "
                                   "AND ACTION_TYPE2 = 0")
                               .arg(stayId)),
                 1);
        QCOMPARE(LogRows(TLogAction::CheckOut), 0);
        // The one correction is the entry typed by StartStay; the refused exit adds no log row.
        QCOMPARE(LogRows(TLogAction::StayTimeCorrection), 1);
    }

    void entryWithinAnEarlierStay_data()
    {
        QTest::addColumn<bool>("samePlace");
        QTest::addColumn<bool>("sameVehicle");
        QTest::addColumn<int>("minutesAfterExit");
        QTest::addColumn<int>("refusal");
        // The earlier stay runs on A-01 from five hours ago to two hours ago. An entry inside it
        // clashes when it is the same vehicle or the same place; at the exit itself, or for
        // another vehicle elsewhere, it is accepted.
        QTest::newRow("the vehicle's, elsewhere") << false << true << -30 << int(TStayRefusal::EntryOverlaps);
        QTest::newRow("the place's, another vehicle") << true << false << -1 << int(TStayRefusal::EntryOverlaps);
        QTest::newRow("at the exit itself") << true << true << 0 << int(TStayRefusal::None);
        QTest::newRow("another vehicle elsewhere") << false << false << -30 << int(TStayRefusal::None);
    }
    // The data module checks under its locks what the dialog cannot see.
    void entryWithinAnEarlierStay()
    {
        QFETCH(bool, samePlace);
        QFETCH(bool, sameVehicle);
        QFETCH(int, minutesAfterExit);
        QFETCH(int, refusal);
        TTestDb db;
        db.OpenDataModule();
        LogIn("admin");
        TCarPark park;
        const QDateTime exit = MinutesFromNow(-120);
        park.StartStay(exit.addSecs(-3 * 3600), 1440);
        // Closes the earlier stay with a typed exit, which an administrator may give.
        QVERIFY(DModule->StopVisit(&park.Vehicle, QString(), TStayMoment{DateTimeFromQt(exit), Reason}));

        TAuto vehicle = sameVehicle ? DModule->GetAutoById(park.Vehicle.Id)
                                    : DModule->GetAutoById(SeedAuto("Е001ЕЕ77"));
        TPlace place = DModule->GetPlaceById(samePlace ? park.PlaceId : SeedPlace("B-01"));
        TPayment none;
        const TStayMoment entry{DateTimeFromQt(exit.addSecs(qint64(minutesAfterExit) * 60)), Reason};
        const int stays = ScalarInt("SELECT COUNT(*) FROM AUTO_ACTION");
        const int logged = ScalarInt("SELECT COUNT(*) FROM ACTION_LOG");
        // StartVisit is called without the dialog and with an empty payment; it succeeds only when
        // nothing is refused, and StayRefusal reports the refusal of that call.
        QCOMPARE(DModule->StartVisit(&vehicle, &place, &none, 0, entry), refusal == int(TStayRefusal::None));
        QCOMPARE(int(DModule->StayRefusal()), refusal);
        const int added = refusal == int(TStayRefusal::None) ? 1 : 0;
        QCOMPARE(ScalarInt("SELECT COUNT(*) FROM AUTO_ACTION"), stays + added);
        // An accepted entry adds one stay and two log rows; a refused one adds nothing.
        QCOMPARE(ScalarInt("SELECT COUNT(*) FROM ACTION_LOG"), logged + 2 * added);
    }

    // A cashier sees the present moment read-only and cannot type another;
    // the data module refuses a moment from him. Untouched fields store the
    // moment of saving for anyone, without a correction.
    void cashierCannotCorrect()
    {
        TTestDb db;
        db.OpenDataModule();
        LogIn("manager");
        TCarPark park;
        QDateTime shown;
        bool readOnly = false;
        bool reasonShown = true;
        QTime timeBefore, timeAfter;
        TModalAnswer answer;
        answer.Do([&](QWidget *dialog) {
            auto *date = Child<QDateEdit>(dialog, "DateIn");
            auto *time = Child<QTimeEdit>(dialog, "TimeIn");
            readOnly = date->isReadOnly() && time->isReadOnly();
            reasonShown = Child<QLineEdit>(dialog, "EditTimeReason")->isVisibleTo(dialog);
            timeBefore = time->time();
            time->setFocus();
            // Arrow and digit keys would change a writable time; an unchanged time shows the edit
            // takes no typing.
            QTest::keyClick(time, Qt::Key_Down);
            QTest::keyClicks(time, "0105");
            timeAfter = time->time();
            shown = QDateTime(date->date(), time->time());
            ChooseHourOnA01(dialog);
            ClickLater(dialog, "ButtonSave");
        });
        answer.Press("No");
        TFormAutoIn form;
        QVERIFY(form.Execute(&park.Vehicle));
        const QDateTime saved = QDateTime::currentDateTime();
        QCOMPARE(answer.Pending(), 0);
        QVERIFY(readOnly);
        QVERIFY(!reasonShown);
        QCOMPARE(timeAfter, timeBefore);
        // The shown moment is within two minutes of saving and the stored entry within one, so the
        // cashier's entry is the moment of saving.
        QVERIFY(qAbs(shown.secsTo(saved)) < 120);
        const TAuto vehicle = DModule->GetAutoById(park.Vehicle.Id);
        QVERIFY(qAbs(DateTimeToQt(vehicle.InTime).secsTo(saved)) < 60);
        QCOMPARE(LogRows(TLogAction::StayTimeCorrection), 0);

        // Around the dialog: the exit typed by a cashier is refused.
        TAuto onPark = vehicle;
        // One minute ago with a reason would be accepted from an administrator; from a cashier the
        // data module refuses it as NotAllowed.
        const TStayMoment typed{DateTimeFromQt(MinutesFromNow(-1)), Reason};
        QVERIFY(!DModule->StopVisit(&onPark, QString(), typed));
        QCOMPARE(DModule->StayRefusal(), TStayRefusal::NotAllowed);
        // The stay stays open and no check-out is logged.
        QCOMPARE(ScalarInt("SELECT COUNT(*) FROM AUTO_ACTION WHERE OUT_TIME IS NULL"), 1);
        QCOMPARE(LogRows(TLogAction::CheckOut), 0);
    }
};

// These tests drive real dialogs, so they need a full GUI application.
QTEST_MAIN(TestStayTimes)
#include "test_stay_times.moc"
