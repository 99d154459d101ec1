// Places, tariffs and users lists with their cards, and the options dialog,
// driven through their widgets on a real database.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeView>
#include <QToolButton>
#include <QtTest>

#include "data/UnitData.h"
#include "platform/ErrorBox.h"
#include "shell/UnitMain.h"
#include "shell/UnitOptions.h"
#include "shell/UnitPlaceForm.h"
#include "shell/UnitPlaces.h"
#include "shell/UnitServiceForm.h"
#include "shell/UnitServices.h"
#include "shell/UnitUserForm.h"
#include "shell/UnitUsers.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/ShellFixture.h"
#include "tests/support/StoreRows.h"

namespace {

// Builds a TModalAnswer action for a card of type TCard: the modal is cast to TCard, the fill runs
// on it, then the button named AButton is clicked. If the modal is of some other class, QVERIFY2
// fails with its class name and returns from the lambda, so neither the fill nor the click
// happens.
template <class TCard>
TModalAnswer::TAction FillCard(std::function<void(TCard *)> AFill, const char *AButton = "btnSave")
{
    return [AFill, AButton](QWidget *modal) {
        auto *card = qobject_cast<TCard *>(modal);
        QVERIFY2(card, qPrintable(modal->metaObject()->className()));
        AFill(card);
        // findChild needs the template keyword here because the type of card depends on TCard.
        card->template findChild<QPushButton *>(AButton)->click();
    };
}

// Collects one field's display text for every record, in the table's row order, so a whole column
// can be compared as a list.
QStringList Column(TMemTable *ATable, const QString &AField)
{
    QStringList values;
    for (int row = 0; row < ATable->RecordCount(); ++row)
        values << ATable->DisplayText(row, ATable->FieldIndex(AField));
    return values;
}

// A message as the box shows it: "\r\n" is a line break.
QString Shown(const char *AText)
{
    // Messages are written with "\r\n" line breaks but reach the box with "\n"; "Место
    // занято!\r\nОперация невозможна." is compared as two lines joined by "\n".
    return QString::fromUtf8(AText).replace("\r\n", "\n");
}

QToolButton *Button(QWidget *AWindow, const char *AName)
{
    // qFatal stops the whole run when a button is missing, instead of letting the test crash later
    // on a null pointer.
    auto *button = AWindow->findChild<QToolButton *>(AName);
    if (!button)
        qFatal("no button %s", AName);
    return button;
}

} // namespace

// Places and tariffs are changed by an administrator or by a user whose card
// gives the right; the manager of these cases has it.
void GiveManagerTheRightToChangeTarifs()
{
    // Overwrites ACCESS_RIGHTS with just the change-tariffs right for the manager's login; each
    // test below calls it before logging in as the manager.
    DModule->Connection().ExecuteSql(
        QString("UPDATE USERS SET ACCESS_RIGHTS = %1 WHERE LOGIN = '%2'").arg(int(RightChangeTarifs)).arg(ManagerLogin));
}

class TestShellLists : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // ---------------------------------------------------------- places

    void newPlaceThroughTheSharedCommand()
    {
        TShellFixture shell;
        GiveManagerTheRightToChangeTarifs();
        shell.Login(ManagerLogin, ManagerPassword);
        FormMain->show();
        FormMain->ActionPlacesList->trigger();
        QVERIFY(FormPlaces);
        QCOMPARE(FormPlaces->Grid->View()->model()->rowCount(), 0);
        // The list's new-place button carries the main window's ActionPlaceNew as its default
        // action, so the list and the menu share one command.
        QCOMPARE(Button(FormPlaces, "ButtonActionPlaceNew")->defaultAction(), FormMain->ActionPlaceNew);

        TModalAnswer answer;
        bool activeByDefault = false;
        // The fill records whether a new card starts active before it types the name and the
        // comment; FillCard then saves the card with its default btnSave.
        answer.Do(FillCard<TFormPlace>([&](TFormPlace *card) {
            activeByDefault = card->CheckBoxIsActive->isChecked();
            card->EditName->setText("Место 1");
            card->MemoComment->setPlainText("У въезда");
        }));
        Button(FormPlaces, "ButtonActionPlaceNew")->click();
        // No queued answer is left over, so the card was shown exactly once.
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().at(0).Caption, QString("Парковочное место"));
        QVERIFY(activeByDefault);
        QCOMPARE(Column(FormPlaces->Table, "NAME"), QStringList{"Место 1"});
        QCOMPARE(FormPlaces->Table->Value(0, "IS_ACTIVE").toBool(), true);
        const TPlaceList stored = DModule->GetPlaceList(false);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.at(0).Comments, QString("У въезда"));

        // The next card is closed without saving: triggering the shared command again adds no
        // place, and the count stays at 1.
        answer.Press("btnClose");
        FormMain->ActionPlaceNew->trigger();
        QCOMPARE(DModule->GetPlaceList(false).size(), 1);
    }

    void busyPlaceShowsItsVehicleAndCannotBeDeleted()
    {
        TShellFixture shell;
        GiveManagerTheRightToChangeTarifs();
        shell.Login(ManagerLogin, ManagerPassword);
        const int placeId = StoreRows::AddPlace("А-1");
        StoreRows::AddPlace("Б-2");
        const int autoId = StoreRows::AddAuto("О555ОО");
        // An open stay puts the vehicle on the first place, which makes that place busy and shows
        // its plate in GOSNOMER; the second place stays free with an empty plate.
        const int stayId = StoreRows::AddStay(autoId, placeId, StoreRows::MinutesAgo(30), 0);
        FormMain->show();
        FormMain->ActionPlacesList->trigger();
        QCOMPARE(Column(FormPlaces->Table, "GOSNOMER"), (QStringList{"О555ОО", ""}));
        QCOMPARE(FormPlaces->Table->Value(0, "IS_BUSY").toBool(), true);

        TModalAnswer answer;
        // The refusal is a warning box answered with Cancel; the place list still holds both
        // places afterwards.
        answer.Press("Cancel");
        FormPlaces->Grid->FocusPosition(0);
        Button(FormPlaces, "ButtonDelete")->click();
        QCOMPARE(answer.Seen().size(), 1);
        QCOMPARE(answer.Seen().at(0).Text, Shown("Место занято!\r\nОперация невозможна."));
        QCOMPARE(answer.Seen().at(0).Caption, QString("Предупреждение"));
        QCOMPARE(DModule->GetPlaceList(false).size(), 2);

        // After the vehicle has left, the same place can go.
        StoreRows::Exec(QString("UPDATE AUTO_ACTION SET ACTION_TYPE2 = 2, OUT_TIME = CURRENT_TIMESTAMP WHERE ID = %1")
                            .arg(stayId));
        // The stay has just been ended by setting ACTION_TYPE2 = 2 and an out time; RefreshTable
        // reloads the list so the place now shows as free.
        FormPlaces->RefreshTable();
        QCOMPARE(FormPlaces->Table->Value(0, "IS_BUSY").toBool(), false);
        QCOMPARE(FormPlaces->Table->Value(0, "GOSNOMER").toString(), QString());
        // No in the delete confirmation keeps the place; Yes removes it. Seen entry 2 is the Yes
        // confirmation, after the earlier warning (0) and the No confirmation (1).
        answer.Press("No");
        Button(FormPlaces, "ButtonDelete")->click();
        QCOMPARE(DModule->GetPlaceList(false).size(), 2);
        answer.Press("Yes");
        Button(FormPlaces, "ButtonDelete")->click();
        QCOMPARE(answer.Seen().at(2).Text, QString("Вы хотите удалить выбранный элемент?"));
        QCOMPARE(Column(FormPlaces->Table, "NAME"), QStringList{"Б-2"});
        // The row leaves the list, but its database row stays, flagged IS_DELETED = 1.
        QCOMPARE(StoreRows::Scalar(QString("SELECT IS_DELETED FROM PLACES WHERE ID = %1").arg(placeId)), QString("1"));
    }

    void editPlaceByDoubleClickUpdatesItsRow()
    {
        TShellFixture shell;
        GiveManagerTheRightToChangeTarifs();
        shell.Login(ManagerLogin, ManagerPassword);
        StoreRows::AddPlace("А");
        StoreRows::AddPlace("Б");
        FormMain->show();
        FormMain->ActionPlacesList->trigger();
        TModalAnswer answer;
        // Double-clicking row 1 opens the card of "Б"; it is renamed "Я", made inactive and saved.
        answer.Do(FillCard<TFormPlace>([](TFormPlace *card) {
            QCOMPARE(card->EditName->text(), QString("Б"));
            card->EditName->setText("Я");
            card->CheckBoxIsActive->setChecked(false);
        }));
        DoubleClickCell(FormPlaces->Grid, 1, "NAME");
        QCOMPARE(answer.Pending(), 0);
        // Replaced in place: no re-sorting by name, the focus stays on it.
        QCOMPARE(Column(FormPlaces->Table, "NAME"), (QStringList{"А", "Я"}));
        QCOMPARE(FormPlaces->Table->Value(1, "IS_ACTIVE").toBool(), false);
        QCOMPARE(FormPlaces->Grid->FocusedPosition(), 1);
        // Only "А" is still offered as free: an inactive place is left out of the free list.
        QCOMPARE(DModule->GetPlaceFreeList().size(), 1);
    }

    void placeCardRefusals()
    {
        TShellFixture shell;
        GiveManagerTheRightToChangeTarifs();
        shell.Login(ManagerLogin, ManagerPassword);
        TModalAnswer answer;
        answer.Press("Cancel");
        // A card for an id with no record refuses with a warning, answered with Cancel, and
        // ExecuteCard returns false.
        QVERIFY(!TFormPlace::ExecuteCard(9999));
        QCOMPARE(answer.Seen().at(0).Text, Shown("Объект не найден!\r\nПовторите операцию."));

        // Texts stop at their column's length, so the save cannot fail on them.
        answer.Do(FillCard<TFormPlace>([](TFormPlace *card) {
            // 120 characters are typed and 1200 are set into the memo; storage then holds 100 and
            // 1000, the lengths the card lets through.
            QTest::keyClicks(card->EditName, QString(120, QChar('M')));
            card->MemoComment->setPlainText(QString(1200, QChar(u'о')));
        }));
        // Id 0 opens a new card; saving it makes ExecuteCard return true.
        QVERIFY(TFormPlace::ExecuteCard(0));
        const TPlaceList places = DModule->GetPlaceList(false);
        QCOMPARE(places.size(), 1);
        QCOMPARE(places.at(0).Name.size(), 100);
        QCOMPARE(places.at(0).Comments.size(), 1000);
    }

    // ---------------------------------------------------------- tariffs

    void tarifDatesAndPlaceholders_data()
    {
        // Each value is a date with the time of day as its fraction. As a start date, 2010-01-01
        // shows only as the placeholder, and 2030-01-01 does the same as a stop date. A zero
        // fraction shows "--:--", while 2024-03-01 08:05 shows in full.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("time");
        QTest::newRow("new defaults") << DateFromQt(QDate(2010, 1, 1)) << "--.--.--" << "01.01.10" << "--:--";
        QTest::newRow("stop default") << DateFromQt(QDate(2030, 1, 1)) << "01.01.30" << "--.--.--" << "--:--";
        QTest::newRow("a day at 08:05")
            << DateFromQt(QDate(2024, 3, 1)) + TimeFromQt(QTime(8, 5)) << "01.03.24" << "01.03.24" << "08:05";
    }
    void tarifDatesAndPlaceholders()
    {
        QFETCH(double, value);
        QTEST(TarifStartDateText(value), "start");
        QTEST(TarifStopDateText(value), "stop");
        // Only the fractional part, the time of day, is passed to TarifTimeText: 08:05 gives
        // "08:05", and a whole day gives the placeholder.
        QTEST(TarifTimeText(value - std::floor(value)), "time");
    }

    void newTarifIsActiveWithoutLimitsAndMayBeSavedInactive()
    {
        TShellFixture shell;
        GiveManagerTheRightToChangeTarifs();
        shell.Login(ManagerLogin, ManagerPassword);
        FormMain->show();
        FormMain->ActionServicesList->trigger();
        QVERIFY(FormServices);

        TModalAnswer answer;
        answer.Do(FillCard<TFormService>([](TFormService *card) {
            // A new tariff has no period type chosen (index -1) and the default dates 2010-01-01
            // and 2030-01-01, which the list then shows as placeholders.
            QCOMPARE(card->ComboBoxPeriodType->currentIndex(), -1);
            QCOMPARE(card->EditStartDate->date(), QDate(2010, 1, 1));
            QCOMPARE(card->EditStopDate->date(), QDate(2030, 1, 1));
            // A new tariff starts active; this one is saved inactive on purpose.
            QVERIFY(card->CheckBoxIsActive->isChecked());
            card->CheckBoxIsActive->setChecked(false);
            card->EditName->setText("Без единицы");
            card->EditPrice->setValue(150);
        }));
        Button(FormServices, "ButtonActionServiceNew")->click();
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().at(0).Caption, QString("Тариф"));
        // The card's global pointer is empty again once the card has been used.
        QVERIFY(!FormService);   // freed after use

        QCOMPARE(FormServices->Table->RecordCount(), 1);
        QCOMPARE(FormServices->Table->Value(0, "START_DATE").toString(), QString("--.--.--"));
        QCOMPARE(FormServices->Table->Value(0, "START_TIME").toString(), QString("--:--"));
        QCOMPARE(FormServices->Table->Value(0, "END_DATE").toString(), QString("--.--.--"));
        QCOMPARE(FormServices->Table->Value(0, "END_TIME").toString(), QString("--:--"));
        QCOMPARE(FormServices->Table->Value(0, "IS_ACTIVE").toBool(), false);
        QCOMPARE(FormServices->Table->Value(0, "PRICE").toDouble(), 150.0);
        const TTarifList stored = DModule->GetTarifList(false);
        QCOMPARE(stored.size(), 1);
        // The unchosen period type is stored as -1, and the inactive tariff is missing from
        // GetTarifList(true), which the edit test below reads to find an active tariff.
        QCOMPARE(stored.at(0).PeriodType, -1);
        QVERIFY(DModule->GetTarifList(true).isEmpty());
    }

    void editTarifByDoubleClick()
    {
        TShellFixture shell;
        GiveManagerTheRightToChangeTarifs();
        shell.Login(ManagerLogin, ManagerPassword);
        StoreRows::AddTarif("Час", 100, 1, 2);
        FormMain->show();
        FormMain->ActionServicesList->trigger();
        // The list shows the period type as text from GetPeriodTypeStr; the card's combo index
        // equals the stored type, 2 here and 3 after the edit.
        QCOMPARE(FormServices->Table->Value(0, "PERIOD_TYPE").toString(), DModule->GetPeriodTypeStr(2));

        TModalAnswer answer;
        answer.Do(FillCard<TFormService>([](TFormService *card) {
            QCOMPARE(card->EditName->text(), QString("Час"));
            QCOMPARE(card->ComboBoxPeriodType->currentIndex(), 2);
            card->EditStartDate->setDate(QDate(2024, 3, 1));
            card->EditStopDate->setDate(QDate(2024, 12, 31));
            card->EditStartTime->setTime(QTime(8, 0));
            card->EditStopTime->setTime(QTime(20, 0));
            card->ComboBoxPeriodType->setCurrentIndex(3);
            card->EditPeriod->setValue(2);
            card->CheckBoxIsActive->setChecked(true);
        }));
        DoubleClickCell(FormServices->Grid, 0, "NAME");
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(FormServices->Table->Value(0, "START_DATE").toString(), QString("01.03.24"));
        QCOMPARE(FormServices->Table->Value(0, "START_TIME").toString(), QString("08:00"));
        QCOMPARE(FormServices->Table->Value(0, "END_DATE").toString(), QString("31.12.24"));
        QCOMPARE(FormServices->Table->Value(0, "END_TIME").toString(), QString("20:00"));
        QCOMPARE(FormServices->Table->Value(0, "PERIOD").toInt(), 2);
        QCOMPARE(FormServices->Table->Value(0, "PERIOD_TYPE").toString(), DModule->GetPeriodTypeStr(3));
        // value(0) gives a default tariff when the active list is empty, so a missing row fails
        // the comparisons instead of crashing.
        const TTarif stored = DModule->GetTarifList(true).value(0);
        QCOMPARE(DateToQt(stored.StartDate), QDate(2024, 3, 1));
        QCOMPARE(TimeToQt(stored.StopTime), QTime(20, 0));
    }

    void deleteTarifAndRefusals()
    {
        TShellFixture shell;
        GiveManagerTheRightToChangeTarifs();
        shell.Login(ManagerLogin, ManagerPassword);
        StoreRows::AddTarif("Сутки", 500, 1, 5);
        FormMain->show();
        FormMain->ActionServicesList->trigger();
        TModalAnswer answer;
        // Answering No keeps the tariff and Yes deletes it; Seen entry 1 is the Yes confirmation
        // and entry 0 the No one.
        answer.Press("No");
        Button(FormServices, "ButtonDelete")->click();
        QCOMPARE(FormServices->Table->RecordCount(), 1);
        answer.Press("Yes");
        Button(FormServices, "ButtonDelete")->click();
        QCOMPARE(answer.Seen().at(1).Text, QString("Вы хотите удалить выбранный элемент?"));
        QCOMPARE(FormServices->Table->RecordCount(), 0);
        QVERIFY(DModule->GetTarifList(false).isEmpty());

        answer.Press("Cancel");
        // An unknown id refuses with a not-found warning, and ExecuteCard returns false.
        QVERIFY(!TFormService::ExecuteCard(9999));
        QCOMPARE(answer.Seen().at(2).Text, Shown("Тариф не найден!\r\nПовторите операцию."));
    }

    // ---------------------------------------------------------- users

    void ownRowOffersNoDelete()
    {
        TShellFixture shell;
        shell.Login(AdminLogin, AdminPassword);
        FormMain->show();
        FormMain->ActionUserList->trigger();
        QVERIFY(FormUsers);
        // The users grid shows its grouping box.
        QCOMPARE(FormUsers->Grid->GroupingBoxVisible(), true);
        const int own = FormUsers->Table->Locate("ID", CurrentUser.Id);
        // The fixture holds two users, the administrator and the manager, so the other row is 1
        // when the own row is 0, and 0 when it is 1.
        const int other = 1 - own;
        QCOMPARE(FormUsers->Table->Value(own, "ACTION").toString(), QString());
        QCOMPARE(FormUsers->Table->Value(other, "ACTION").toString(), QString("Удалить"));
        QCOMPARE(Column(FormUsers->Table, "ROLE_NAME"), (QStringList{"Администратор", "Менеджер"}));

        TModalAnswer answer;
        // Clicking the empty action cell of one's own row must ask nothing; the wait gives a box
        // time to appear if one were opened.
        ClickCell(FormUsers->Grid, own, "ACTION");
        QTest::qWait(60);
        QCOMPARE(answer.Seen().size(), 0);

        answer.Press("No");
        // On the other row the cell asks to delete that user by name; No keeps both rows.
        ClickCell(FormUsers->Grid, other, "ACTION");
        QCOMPARE(answer.Seen().size(), 1);
        QCOMPARE(answer.Seen().at(0).Text, QString("Вы хотите удалить пользователя \"Менеджер\"?"));
        QCOMPARE(FormUsers->Table->RecordCount(), 2);

        answer.Press("Yes");
        ClickCell(FormUsers->Grid, other, "ACTION");
        QCOMPARE(FormUsers->Table->RecordCount(), 1);
        // After Yes the manager is gone: logging in with that account gives Id 0, and only one
        // login is offered.
        QCOMPARE(DModule->LoginUser(ManagerLogin, ManagerPassword).Id, 0);
        QCOMPARE(DModule->GetUserLoginList().size(), 1);
    }

    void newUserIsAnActiveManagerAndMayBeSavedInactive()
    {
        TShellFixture shell;
        shell.Login(AdminLogin, AdminPassword);
        FormMain->show();
        FormMain->ActionUserList->trigger();
        TModalAnswer answer;
        // Load an administrator first: the new card must not inherit the role.
        answer.Press("btnClose");
        QVERIFY(!TFormUser::ExecuteCard(CurrentUser.Id));
        // Three answers are queued in order. The first fills the new card with mismatched
        // passwords and saves, the second cancels the error box, and the third fixes the second
        // password and saves.
        answer.Do([](QWidget *modal) {
            auto *card = qobject_cast<TFormUser *>(modal);
            QCOMPARE(card->ComboBoxRole->currentText(), QString("Менеджер"));
            // A new account starts active; this one is saved inactive on purpose.
            QVERIFY(card->CheckBoxIsActive->isChecked());
            card->CheckBoxIsActive->setChecked(false);
            QCOMPARE(card->EditLogin->text(), QString());
            card->EditLastName->setText("Петров");
            card->EditFirstName->setText("Пётр");
            card->EditLogin->setText("petrov");
            card->EditPassword1->setText("111");
            card->EditPassword2->setText("112");
            card->btnSave->click();   // refused: the card stays open
        });
        answer.Do([](QWidget *modal) { modal->findChild<QPushButton *>("Cancel")->click(); });
        // The third answer is given when the card is seen again (Seen entry 3 is a TFormUser) and
        // reaches it through the global FormUser rather than its argument.
        answer.Do([](QWidget *) {
            FormUser->EditPassword2->setText("111");
            FormUser->btnSave->click();
        });
        Button(FormUsers, "ButtonNew")->click();
        QCOMPARE(answer.Pending(), 0);
        // Seen entries: 0 is the administrator's card, 1 the new card, 2 the mismatch error with
        // only a Cancel button, and 3 the card again.
        QCOMPARE(answer.Seen().at(2).Text, QString("Пароли не одинаковые!"));
        QCOMPARE(answer.Seen().at(2).Caption, QString("Ошибка"));
        QCOMPARE(answer.Seen().at(2).Buttons, QStringList{"Cancel"});
        QCOMPARE(answer.Seen().at(3).ClassName, QString("TFormUser"));

        const int row = FormUsers->Table->Locate("LOGIN", "petrov");
        QVERIFY(row >= 0);
        // The list's NAME joins the last name and the first name.
        QCOMPARE(FormUsers->Table->Value(row, "NAME").toString(), QString("Петров Пётр"));
        QCOMPARE(FormUsers->Table->Value(row, "IS_ACTIVE").toBool(), false);
        QCOMPARE(FormUsers->Table->Value(row, "ROLE_NAME").toString(), QString("Менеджер"));
        // Inactive: neither offered nor able to log in.
        QCOMPARE(DModule->LoginUser("petrov", "111").Id, 0);
        for (const TUser &user : DModule->GetUserLoginList())
            QVERIFY(user.Login != "petrov");
    }

    void editWithoutPasswordKeepsIt()
    {
        TShellFixture shell;
        shell.Login(AdminLogin, AdminPassword);
        FormMain->show();
        FormMain->ActionUserList->trigger();
        const int managerId = DModule->LoginUser(ManagerLogin, ManagerPassword).Id;
        const int position = FormUsers->Table->Locate("ID", managerId);
        TModalAnswer answer;
        answer.Do(FillCard<TFormUser>([](TFormUser *card) {
            // An existing user's card opens with an empty password field.
            QCOMPARE(card->EditPassword1->text(), QString());
            card->EditMiddleName->setText("Иванович");
            card->ComboBoxRole->setCurrentIndex(1);
        }));
        DoubleClickCell(FormUsers->Grid, position, "NAME");
        QCOMPARE(answer.Pending(), 0);
        // NAME now includes the middle name.
        QCOMPARE(FormUsers->Table->Value(position, "NAME").toString(), QString("Менеджер Иванович"));
        // The role text stays until the next full refresh.
        QCOMPARE(FormUsers->Table->Value(position, "ROLE_NAME").toString(), QString("Менеджер"));
        // The manager still logs in with the old password, so saving with an empty field kept it;
        // the role combo index 1 is stored as Role 1.
        const TUser manager = DModule->LoginUser(ManagerLogin, ManagerPassword);
        QCOMPARE(manager.Id, managerId);
        QCOMPARE(manager.Role, 1);

        answer.Press("Cancel");
        // Seen entry 0 was the manager's card, so the not-found warning is entry 1.
        QVERIFY(!TFormUser::ExecuteCard(9999));
        QCOMPARE(answer.Seen().at(1).Text, Shown("Пользователь не найден!\r\nПовторите операцию."));
    }

    // ---------------------------------------------------------- options

    void optionsSaveOrKeep_data()
    {
        // Each row gives the checkbox state, its stored text, the limit set and the limit's stored
        // text with two decimals: 2500.5 is stored as "2500.50".
        QTest::addColumn<bool>("tick");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("limit");
        QTest::addColumn<QString>("storedLimit");
        QTest::newRow("ticked") << true << "YES" << 2500.5 << "2500.50";
        QTest::newRow("cleared") << false << "NO" << 10000.0 << "10000.00";
    }
    void optionsSaveOrKeep()
    {
        QFETCH(bool, tick);
        QFETCH(double, limit);
        TShellFixture shell;
        shell.Login(AdminLogin, AdminPassword);
        // The credit option starts opposite to the wanted tick, so setting the checkbox is a real
        // change.
        ConfigData.IsAllowCredit = !tick;
        double limitShown = 0;
        TModalAnswer answer;
        answer.Do(FillCard<TFormOptions>([&](TFormOptions *card) {
            card->EditClubName->setText("Стоянка у моста");
            card->EditClubSite->clear();
            card->CheckBoxUsePostPay->setChecked(tick);
            // The limit the card shows is read before it is overwritten, so the default can be
            // checked.
            limitShown = card->EditConfirmAbove->value();
            card->EditConfirmAbove->setValue(limit);
        }));
        FormMain->ActionOptions->trigger();
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().at(0).Caption, QString("Настройки программы"));
        QVERIFY(!FormOptions);
        QCOMPARE(ConfigData.ParkingName, QString("Стоянка у моста"));
        QCOMPARE(ConfigData.IsAllowCredit, tick);
        QTEST(DModule->GetOption("ALLOW_CREDIT"), "stored");
        QCOMPARE(DModule->GetOption("PARKING_NAME"), QString("Стоянка у моста"));
        // A new database confirms payments above 10 000 until the option is set.
        QCOMPARE(limitShown, 10000.0);
        QCOMPARE(ConfigData.ConfirmPaymentAbove, limit);
        QTEST(DModule->GetOption("CONFIRM_PAYMENT_ABOVE"), "storedLimit");

        // "Закрыть" after editing changes nothing, and reopening shows the kept values.
        answer.Do(FillCard<TFormOptions>([tick](TFormOptions *card) {
            card->EditClubName->setText("Другое");
            card->CheckBoxUsePostPay->setChecked(!tick);
        }, "btnClose"));
        QString shownAgain;
        answer.Do(FillCard<TFormOptions>([&](TFormOptions *card) { shownAgain = card->EditClubName->text(); },
                                         "btnClose"));
        // The two triggers use the two queued answers in order: the first edits and closes without
        // saving, the second only reads the shown name and closes.
        FormMain->ActionOptions->trigger();
        FormMain->ActionOptions->trigger();
        QCOMPARE(shownAgain, QString("Стоянка у моста"));
        QCOMPARE(ConfigData.IsAllowCredit, tick);
        QTEST(DModule->GetOption("ALLOW_CREDIT"), "stored");
    }
};

QTEST_MAIN(TestShellLists)
#include "test_shell_lists.moc"
