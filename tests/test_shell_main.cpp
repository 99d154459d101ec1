// The main window: command table states by vehicle and user, menus, window
// commands, the login loop, and the general error box.
#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QtTest>

#include "data/UnitData.h"
#include "platform/ErrorBox.h"
#include "platform/MemTable.h"
#include "shell/UnitAutos.h"
#include "shell/UnitLogin.h"
#include "shell/UnitMain.h"
#include "shell/UnitPlaces.h"
#include "shell/UnitUsers.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/ShellFixture.h"
#include "tests/support/StoreRows.h"

namespace {

// Fills the login dialog and presses "Войти".
TModalAnswer::TAction TypeLogin(const QString &ALogin, const QString &APassword)
{
    // The action captures login and password by value, so it stays valid after the caller's
    // strings are gone. QVERIFY inside this void lambda only leaves the lambda on failure, so a
    // dialog of the wrong type records a failure and no field is touched.
    return [ALogin, APassword](QWidget *modal) {
        auto *login = qobject_cast<TFormLogin *>(modal);
        QVERIFY(login);
        login->EditLogin->setEditText(ALogin);
        login->EditPassword->setText(APassword);
        // Clicking btnOk submits the dialog the way an operator would, so the dialog's own checks
        // and the main window's login handling both run.
        login->btnOk->click();
    };
}

// Lists a menu's entries in order, writing "-" for each separator, so a whole menu's layout
// compares as one string list.
QStringList MenuEntries(QMenu *AMenu)
{
    QStringList entries;
    // Hidden actions are listed too, so this shows the full menu regardless of the current user's
    // role.
    for (QAction *action : AMenu->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return entries;
}

// Finds a top-level menu on FormMain's menu bar by its exact title text; returns nullptr when no
// title matches.
QMenu *TopMenu(const QString &ATitle)
{
    for (QAction *action : FormMain->menuBar()->actions())
        if (action->text() == ATitle)
            return action->menu();
    return nullptr;
}

// An object whose event handler fails as a read does.
class TFailingObject : public QObject {
public:
    // Counts handled User events, so the test can show the handler ran exactly once before its
    // error reached the box.
    int Events = 0;
    bool event(QEvent *event) override
    {
        // Only QEvent::User throws; every other event goes to QObject's handler, so the object
        // otherwise behaves as a plain QObject.
        if (event->type() == QEvent::User) {
            ++Events;
            // Throws a TDbError whose Russian text the test later expects to see unchanged in the
            // error box.
            throw TDbError("TDbError", QStringLiteral("Чтение не удалось"));
        }
        return QObject::event(event);
    }
};

} // namespace

// Each private slot is one test; a slot ending in _data fills the rows for the slot of the same
// name. Most tests build their own TShellFixture on the stack and answer modal boxes through a
// TModalAnswer queue, whose Pending() count reaching 0 shows every planned answer was used.
class TestShellMain : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The tests never run the application's loop; closing the main window
        // must not make later modal loops return at once.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    // Three rows. Id 0 gives the placeholder label and disables the label and all three vehicle
    // commands. A vehicle with place 0 may enter but not leave. One on place 3 may leave but not
    // enter. Payment is enabled whenever a vehicle is chosen.
    void vehicleCommands_data()
    {
        QTest::addColumn<int>("autoId");
        QTest::addColumn<int>("placeId");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("labelEnabled");
        QTest::addColumn<bool>("in");
        QTest::addColumn<bool>("out");
        QTest::addColumn<bool>("payment");
        QTest::newRow("no vehicle") << 0 << 0 << "ТС не выбрано" << false << false << false << false;
        QTest::newRow("off a place") << 7 << 0 << "А123ВС 77 Лада серый" << true << true << false << true;
        QTest::newRow("on a place") << 7 << 3 << "А123ВС 77 Лада серый" << true << false << true << true;
    }
    void vehicleCommands()
    {
        QFETCH(int, autoId);
        QFETCH(int, placeId);
        // A fresh fixture per row, so each row starts from the same main window before the earlier
        // vehicle is set.
        TShellFixture shell;
        TAuto car;
        car.Id = 5;
        car.Gosnomer = "Х001ХХ";
        car.Place.Id = 1;
        FormMain->SetNewCurrentAuto(car);   // a previous state that must not stay

        // Fields not set per row (plate, model, colour) are the same in every row. In the first
        // row the label must still read "ТС не выбрано", so Id 0 alone decides "no vehicle"
        // whatever plate is filled in.
        car.Id = autoId;
        car.Gosnomer = "А123ВС 77";
        car.Model = "Лада";
        car.Color = "серый";
        car.Place.Id = placeId;
        FormMain->SetNewCurrentAuto(car);
        // QTEST compares with the current row's column of that name; the expected label joins
        // plate, model and colour with single spaces.
        QTEST(FormMain->LabelAutoSelected->text(), "label");
        QTEST(FormMain->LabelAutoSelected->isEnabled(), "labelEnabled");
        QTEST(FormMain->ActionAutoIn->isEnabled(), "in");
        QTEST(FormMain->ActionAutoOut->isEnabled(), "out");
        QTEST(FormMain->ActionPaymentNew->isEnabled(), "payment");
        // These commands do not depend on the vehicle: each must stay enabled and visible in every
        // row, and the object name in the message tells which one failed.
        for (QAction *always : {FormMain->ActionAutoList, FormMain->ActionAutoNew, FormMain->ActionPaymentsList,
                                FormMain->ActionPlacesList, FormMain->ActionPlaceNew, FormMain->ActionPlaceBoard,
                                FormMain->ActionServicesList,
                                FormMain->ActionServiceNew, FormMain->ActionReportAuto, FormMain->ActionReportSumma,
                                FormMain->ActionReportService, FormMain->ActionAbout, FormMain->ActionChangeUser,
                                FormMain->ActionFileExit})
            QVERIFY2(always->isEnabled() && always->isVisible(), qPrintable(always->objectName()));
    }

    // The commands follow the vehicle's real state after each dialog, also
    // when another desk changed it while the window showed it.
    void commandsFollowTheVehicleAfterItsDialogs()
    {
        TShellFixture shell;
        shell.Login(AdminLogin, AdminPassword);
        StoreRows::AddPlace("П1");
        StoreRows::AddTarif("Час", 100, 1, 2);
        // The vehicle is read back from the store, so CurrentAuto carries the stored row and its
        // real state rather than a hand-built one.
        CurrentAuto = DModule->GetAutoById(StoreRows::AddAuto("Е777ЕЕ"));
        FormMain->SetNewCurrentAuto(CurrentAuto);
        QVERIFY(FormMain->ActionAutoIn->isEnabled());

        TModalAnswer answer;
        // Answers the check-in dialog with index 1 in the place and tariff combos and a count of
        // 2. The save click is queued, so it runs from the dialog's own event loop after this
        // handler returns.
        answer.Do([](QWidget *modal) {
            modal->findChild<QComboBox *>("ComboPlace")->setCurrentIndex(1);
            modal->findChild<QComboBox *>("ComboTarif")->setCurrentIndex(1);
            modal->findChild<QSpinBox *>("SpinCount")->setValue(2);
            QMetaObject::invokeMethod(modal->findChild<QPushButton *>("ButtonSave"), &QPushButton::click,
                                      Qt::QueuedConnection);
        });
        // A second box follows the save and is answered "No"; Pending() of 0 afterwards shows both
        // boxes appeared.
        answer.Press("No");
        FormMain->ActionAutoIn->trigger();
        QCOMPARE(answer.Pending(), 0);
        QVERIFY(!FormMain->ActionAutoIn->isEnabled());
        QVERIFY(FormMain->ActionAutoOut->isEnabled());
        // A stored visit gives CurrentAuto a positive ActionId, which the later check-out relies
        // on.
        QVERIFY(CurrentAuto.ActionId > 0);
        // Two units of the hour tariff come out as 120 paid minutes in the stored visit.
        QCOMPARE(StoreRows::Scalar("SELECT MINUTES_PAIED FROM AUTO_ACTION"), QString("120"));

        // Another desk checks the vehicle out; this desk's check-out finds
        // it gone, says so, and the commands follow.
        TAuto elsewhere = CurrentAuto;
        // StopVisit acts on a copy, so the store changes while CurrentAuto and this window still
        // show the vehicle as parked.
        QVERIFY(DModule->StopVisit(&elsewhere, QString()));
        // The check-out finds the stored state differs and shows one box, answered Cancel; its
        // text is checked from the last box seen.
        answer.Press("Cancel");
        FormMain->ActionAutoOut->trigger();
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().last().Text, QString("ТС не находится на парковке!\nДанные ТС обновлены."));
        QVERIFY(FormMain->ActionAutoIn->isEnabled());
        QVERIFY(!FormMain->ActionAutoOut->isEnabled());
    }

    // The model is left empty, so the label must keep two blanks between plate and colour: the
    // parts are joined with single spaces and an empty part still takes its place.
    void labelKeepsInnerBlanks()
    {
        TShellFixture shell;
        TAuto car;
        car.Id = 1;
        car.Gosnomer = "В777ОР";
        car.Color = "красный";
        FormMain->SetNewCurrentAuto(car);
        QCOMPARE(FormMain->LabelAutoSelected->text(), QString("В777ОР  красный"));
        QCOMPARE(FormMain->LabelAutoSelected->toolTip(), QString("Выбранный автомобиль"));
    }

    void startsWithNoVehicle()
    {
        // Set before the fixture exists, to prove that creating the shell resets the current
        // vehicle to Id 0.
        CurrentAuto.Id = 12;
        TShellFixture shell;
        QCOMPARE(CurrentAuto.Id, 0);
        QCOMPARE(FormMain->LabelAutoSelected->text(), QString("ТС не выбрано"));
        QVERIFY(!FormMain->ActionAutoIn->isEnabled());
        QVERIFY(!FormMain->ActionPaymentNew->isEnabled());
        QCOMPARE(FormMain->windowTitle(), QString("Tollvane"));
        // The program path in ConfigData comes from the fixture's database, not from wherever the
        // test binary runs.
        QCOMPARE(ConfigData.ProgramPath, shell.Db.ProgramPath());
    }

    void disabledCommandRunsNothingFromCode()
    {
        TShellFixture shell;
        TModalAnswer answer;
        // QAction::trigger on a disabled action does nothing, so no box may appear; the short wait
        // gives any queued box a chance to show.
        FormMain->ActionPaymentNew->trigger();   // disabled: no warning
        QTest::qWait(60);
        QCOMPARE(answer.Seen().size(), 0);

        answer.Press("Cancel");
        // Calling the handler directly goes past the disabled action; the handler checks the
        // vehicle itself and warns with a single Cancel button.
        FormMain->ActionPaymentNewExecute();
        QCOMPARE(answer.Seen().size(), 1);
        QCOMPARE(answer.Seen().at(0).Text, QString("ТС не выбрано!"));
        QCOMPARE(answer.Seen().at(0).Caption, QString("Предупреждение"));
        QCOMPARE(answer.Seen().at(0).Buttons, QStringList{"Cancel"});
    }

    void userStates_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("adminCommands");
        // An empty login and password: LoginUser finds nobody, and the status reads "< Нет
        // пользователя >".
        QTest::newRow("nobody") << "" << "" << "< Нет пользователя >" << false;
        QTest::newRow("manager") << ManagerLogin << ManagerPassword << "Менеджер" << false;
        QTest::newRow("administrator") << AdminLogin << AdminPassword << "Администратор" << true;
    }
    void userStates()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(bool, adminCommands);
        TShellFixture shell;
        // The administrator's commands shown before must follow the new user.
        shell.Login(AdminLogin, AdminPassword);
        // CurrentUser is set from LoginUser and then handed to the window, in the same order a
        // login in the shell uses.
        CurrentUser = DModule->LoginUser(login, password);
        FormMain->SetNewCurrentUser(CurrentUser);
        QTEST(FormMain->StatusPanel(0)->text(), "status");
        // Panel 1 stays empty for every user.
        QCOMPARE(FormMain->StatusPanel(1)->text(), QString());
        QCOMPARE(FormMain->ActionUserList->isVisible(), adminCommands);
        QCOMPARE(FormMain->ActionOptions->isVisible(), adminCommands);

        // Collects only visible, non-separator entries: a manager sees three settings commands,
        // the administrator six, in menu order.
        QStringList settings;
        for (QAction *action : TopMenu("Настройка")->actions())
            if (action->isVisible() && !action->isSeparator())
                settings << action->text();
        const QStringList expected = adminCommands
            ? QStringList{"Список парковочных мест", "Создать места…", "Список пользователей",
                          "ТС с одинаковым госномером", "Тарифы", "Параметры"}
            : QStringList{"Список парковочных мест", "Создать места…", "Тарифы"};
        QCOMPARE(settings, expected);
    }

    void menusToolbarAndPane()
    {
        TShellFixture shell;
        QStringList titles;
        for (QAction *action : FormMain->menuBar()->actions())
            titles << action->text();
        // Top menus must keep this exact order; TopMenu below looks them up by these titles.
        QCOMPARE(titles, (QStringList{"Файл", "Правка", "ТС", "Оплаты", "Отчеты", "Настройка", "Окно", "Помощь"}));
        QCOMPARE(MenuEntries(TopMenu("Файл")),
                 (QStringList{"Открыть смену", "Закрыть смену", "Внесение", "Изъятие", "-", "Сменить пользователя", "-",
                              "Выход"}));
        QCOMPARE(MenuEntries(TopMenu("Правка")),
                 (QStringList{"Копировать", "Вырезать", "Вставить", "Удалить", "-", "Отменить"}));
        QCOMPARE(MenuEntries(TopMenu("ТС")),
                 (QStringList{"Въезд авто", "Выезд авто", "-", "Новое ТС", "Список ТС", "Найти ТС", "Схема стоянки", "-", "Открыть шлагбаум"}));
        QCOMPARE(MenuEntries(TopMenu("Оплаты")), (QStringList{"Новая оплата", "Список платежей", "-", "Печать чеков"}));
        QCOMPARE(MenuEntries(TopMenu("Отчеты")),
                 (QStringList{"Панель", "Учет въездов", "Отчет о выручке", "Отчет о ТС на парковке", "Отчет по смене",
                              "Проезды", "Журнал действий"}));
        QCOMPARE(MenuEntries(TopMenu("Настройка")),
                 (QStringList{"Список парковочных мест", "Создать места…", "Список пользователей",
                              "ТС с одинаковым госномером", "-", "Тарифы", "Параметры"}));
        QCOMPARE(MenuEntries(TopMenu("Окно")), (QStringList{"Каскадом", "Мозаикой горизонтально", "Мозаикой вертикально",
                                                             "Упорядочить", "Свернуть все", "Закрыть окно"}));
        QCOMPARE(MenuEntries(TopMenu("Помощь")), QStringList{"О программе"});

        // Edit shortcuts are checked as key sequences, so the platform's text form of the keys
        // does not matter.
        QCOMPARE(FormMain->EditCopy1->shortcut(), QKeySequence("Ctrl+C"));
        QCOMPARE(FormMain->EditCut1->shortcut(), QKeySequence("Ctrl+X"));
        QCOMPARE(FormMain->EditPaste1->shortcut(), QKeySequence("Ctrl+V"));
        QCOMPARE(FormMain->EditDelete1->shortcut(), QKeySequence("Del"));
        QCOMPARE(FormMain->EditUndo1->shortcut(), QKeySequence("Ctrl+Z"));
        QCOMPARE(FormMain->ActionAutoIn->toolTip(), QString("Регистрация въезда автомобиля (F5)"));
        // Tooltip texts are compared exactly as the window sets them.
        QCOMPARE(FormMain->ActionReportService->toolTip(), QString("Отчет о наличие ТС на парковке"));

        auto *first = FormMain->findChild<QToolBar *>("ToolBar1");
        auto *second = FormMain->findChild<QToolBar *>("ToolBar1Band2");
        QVERIFY(first && second);
        // The first toolbar holds exactly the two vehicle list commands, with no separators.
        QCOMPARE(first->actions(), (QList<QAction *>{FormMain->ActionAutoList, FormMain->ActionAutoNew}));
        const QList<QAction *> band = second->actions();
        QCOMPARE(band.at(0), FormMain->ActionAutoIn);
        QCOMPARE(band.at(1), FormMain->ActionAutoOut);
        QVERIFY(band.at(2)->isSeparator());
        QCOMPARE(band.at(3), FormMain->ActionPaymentNew);
        QVERIFY(band.at(4)->isSeparator());
        // The sixth entry of the second band is a widget action, and the widget it shows is
        // LabelAutoSelected, so the selected vehicle is shown on the toolbar.
        QCOMPARE(second->widgetForAction(band.at(5)), static_cast<QWidget *>(FormMain->LabelAutoSelected));

        // The side pane is a QToolBox found by object name, with three pages and the vehicle page
        // open at start.
        auto *pane = FormMain->findChild<QToolBox *>("dxNavBar1");
        QVERIFY(pane);
        QCOMPARE(pane->count(), 3);
        QCOMPARE(pane->itemText(0), QString("ТС"));
        QCOMPARE(pane->itemText(1), QString("Оплаты"));
        QCOMPARE(pane->itemText(2), QString("Отчеты"));
        QCOMPARE(pane->currentIndex(), 0);
        // These commands must carry an icon; the object name in the message tells which one has
        // none.
        for (QAction *action : {FormMain->ActionAutoIn, FormMain->ActionAutoList, FormMain->ActionPaymentsList})
            QVERIFY2(!action->icon().isNull(), qPrintable(action->objectName()));
    }

    void windowCommandsFollowChildWindows()
    {
        TShellFixture shell;
        shell.Login(AdminLogin, AdminPassword);
        const QList<QAction *> windowCommands{FormMain->WindowCascade1, FormMain->WindowTileHorizontal1,
                                              FormMain->WindowTileVertical1, FormMain->WindowArrange1,
                                              FormMain->WindowMinimizeAll1, FormMain->WindowClose1};
        // With no child windows open, every window command is disabled, even for the
        // administrator.
        for (QAction *action : windowCommands)
            QVERIFY(!action->isEnabled());

        // The window is shown so the MDI area has a real size for the tiling checks below.
        FormMain->show();
        FormMain->ActionPlacesListExecute();
        FormMain->ActionServicesListExecute();
        // The two lists open as two separate subwindows, which enables every window command.
        QCOMPARE(FormMain->MdiArea()->subWindowList().size(), 2);
        for (QAction *action : windowCommands)
            QVERIFY(action->isEnabled());

        // Vertical tiling puts the two windows side by side: same top edge, different left edges.
        FormMain->WindowTileVertical1->trigger();
        const QList<QMdiSubWindow *> windows = FormMain->MdiArea()->subWindowList();
        QCOMPARE(windows.at(0)->geometry().top(), windows.at(1)->geometry().top());
        QVERIFY(windows.at(0)->geometry().left() != windows.at(1)->geometry().left());
        // Horizontal tiling stacks them: same left edge, different top edges.
        FormMain->WindowTileHorizontal1->trigger();
        QCOMPARE(windows.at(0)->geometry().left(), windows.at(1)->geometry().left());
        QVERIFY(windows.at(0)->geometry().top() != windows.at(1)->geometry().top());
        FormMain->WindowMinimizeAll1->trigger();
        QVERIFY(windows.at(0)->isMinimized() && windows.at(1)->isMinimized());

        // Each WindowClose1 closes the active window, so two triggers close both.
        FormMain->WindowClose1->trigger();
        FormMain->WindowClose1->trigger();
        // Closing may finish after the trigger returns, hence the QTRY checks; FormPlaces clears
        // once its form is gone.
        QTRY_VERIFY(FormMain->MdiArea()->subWindowList().isEmpty());
        QTRY_VERIFY(!FormMain->WindowClose1->isEnabled());
        QTRY_VERIFY(!FormPlaces);
    }

    void listOpensOnceAndReloadsAfterClosing()
    {
        TShellFixture shell;
        // A manager may open the places list, so no administrator is needed here.
        shell.Login(ManagerLogin, ManagerPassword);
        FormMain->show();
        StoreRows::AddPlace("П1");
        FormMain->ActionPlacesList->trigger();
        QVERIFY(FormPlaces);
        // A QPointer to the first form, to show a second trigger brings back the same object
        // instead of building a new one.
        QPointer<TFormPlaces> first = FormPlaces;
        QCOMPARE(FormPlaces->Table->RecordCount(), 1);
        // A list opens maximized in its subwindow with the title "Стояночные места".
        QVERIFY(FormMain->MdiArea()->activeSubWindow()->isMaximized());
        QCOMPARE(FormMain->MdiArea()->activeSubWindow()->windowTitle(), QString("Стояночные места"));

        StoreRows::AddPlace("П2");
        FormMain->ActionPlacesList->trigger();   // brought forward, not reloaded
        QCOMPARE(FormPlaces.data(), first.data());
        QCOMPARE(FormPlaces->Table->RecordCount(), 1);
        QCOMPARE(FormMain->MdiArea()->subWindowList().size(), 1);

        // Only lists of the kinds named are reloaded; an Autos refresh leaves the places list at
        // one row while the store holds two.
        FormMain->RefreshOpenLists({TListKind::Autos});   // another list: nothing
        QCOMPARE(FormPlaces->Table->RecordCount(), 1);
        FormMain->RefreshOpenLists({TListKind::Places});
        QCOMPARE(FormPlaces->Table->RecordCount(), 2);

        // Closing every subwindow destroys the list; FormPlaces is a QPointer, so it clears once
        // the form is gone.
        FormMain->MdiArea()->closeAllSubWindows();
        QTRY_VERIFY(!FormPlaces);
        FormMain->RefreshOpenLists({TListKind::Places});   // a closed list is not touched
        StoreRows::AddPlace("П3");
        FormMain->ActionPlacesList->trigger();
        // Opening the list again builds a new one that reads all three stored places.
        QCOMPARE(FormPlaces->Table->RecordCount(), 3);
    }

    // A failed attempt leaves nobody logged in before the warning; the next
    // attempt logs in.
    void loginLoopRetriesAfterFailure()
    {
        TShellFixture shell;
        TModalAnswer answer;
        QString statusAtWarning;
        bool adminShownAtWarning = true;
        QStringList offered;
        // Three answers in order: the first login dialog with a wrong password, the warning that
        // follows, and a second dialog with the right password.
        answer.Do([&](QWidget *modal) {
            auto *login = qobject_cast<TFormLogin *>(modal);
            // Records every login the combo offers, to check the list of selectable users.
            for (int i = 0; i < login->EditLogin->count(); ++i)
                offered << login->EditLogin->itemText(i);
            TypeLogin(AdminLogin, "wrong")(modal);
        });
        // Captured while the warning is up, to prove the failed attempt had already logged out
        // everybody and hidden the administrator's commands.
        answer.Do([&](QWidget *modal) {
            statusAtWarning = FormMain->StatusPanel(0)->text();
            adminShownAtWarning = FormMain->ActionUserList->isVisible();
            modal->findChild<QPushButton *>("Cancel")->click();
        });
        answer.Do([&](QWidget *modal) {
            // The retry dialog must come up with an empty password field.
            QCOMPARE(qobject_cast<TFormLogin *>(modal)->EditPassword->text(), QString());
            TypeLogin(AdminLogin, AdminPassword)(modal);
        });
        // Showing the window starts the login loop because nobody is logged in yet.
        FormMain->show();
        QTRY_COMPARE(answer.Pending(), 0);
        QTRY_VERIFY(CurrentUser.Id > 0);

        QCOMPARE(offered, (QStringList{"admin", "manager"}));
        // Seen() keeps every box in order: index 0 is the first login dialog, index 1 the warning.
        QCOMPARE(answer.Seen().at(0).Caption, QString("Вход пользователя"));
        QCOMPARE(answer.Seen().at(1).Text, QString("Пользователь не найден"));
        QCOMPARE(answer.Seen().at(1).Caption, QString("Предупреждение"));
        QCOMPARE(statusAtWarning, QString("< Нет пользователя >"));
        QVERIFY(!adminShownAtWarning);
        QCOMPARE(FormMain->StatusPanel(0)->text(), QString("Администратор"));
        QVERIFY(FormMain->ActionUserList->isVisible());
        QVERIFY(FormMain->isVisible());
    }

    // The dialog shows no password for any login, and offers the login used
    // last on this desk.
    void noPasswordShownAndTheLastLoginOffered()
    {
        TShellFixture shell;
        // Drops the stored last login, so the first offer does not depend on an earlier run.
        QSettings().remove("Login/Last");
        TModalAnswer answer;
        QStringList notes;
        QString offeredFirst;
        answer.Do([&](QWidget *modal) {
            auto *login = qobject_cast<TFormLogin *>(modal);
            // With no stored last login the combo offers "admin" first.
            offeredFirst = login->EditLogin->currentText();
            // Types two stored logins and one that is not stored, collecting every label text
            // after each, so no label may show a password or a default-password hint for any of
            // them.
            for (const QString &typed : {QString("admin"), QString("manager"), QString("кассир")}) {
                login->EditLogin->setEditText(typed);
                // Lets the dialog react to the typed text before its labels are read.
                QApplication::processEvents();
                for (const QLabel *label : login->findChildren<QLabel *>())
                    notes << label->text();
            }
            TypeLogin(ManagerLogin, ManagerPassword)(modal);
        });
        FormMain->show();
        QTRY_COMPARE(answer.Pending(), 0);
        QTRY_VERIFY(CurrentUser.Id > 0);
        QCOMPARE(CurrentUser.Login, QString(ManagerLogin));
        QCOMPARE(offeredFirst, QString("admin"));
        for (const QString &note : std::as_const(notes)) {
            QVERIFY2(!note.contains(AdminPassword) && !note.contains(ManagerPassword), qPrintable(note));
            QVERIFY2(!note.contains("по умолчанию"), qPrintable(note));
        }
        // Proves the collection did find the dialog's labels, so the empty checks above are not
        // vacuous.
        QVERIFY(notes.contains("Пароль:"));

        QString offeredNext;
        answer.Do([&](QWidget *modal) {
            offeredNext = qobject_cast<TFormLogin *>(modal)->EditLogin->currentText();
            TypeLogin(ManagerLogin, ManagerPassword)(modal);
        });
        // Changing user opens the dialog again, which must now offer the manager login saved from
        // the successful login.
        FormMain->ActionChangeUser->trigger();
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(offeredNext, QString(ManagerLogin));
    }

    void inactiveUserCannotLogIn()
    {
        TShellFixture shell;
        // An active flag of 0 with no delete flag: the user exists but may not log in.
        StoreRows::Exec("INSERT INTO USERS (LOGIN, PASSWORD, ROLE, IS_ACTIVE, IS_DELETED) VALUES ('sleeper', '1', 0, 0, 0)");
        TModalAnswer answer;
        QStringList offered;
        answer.Do([&](QWidget *modal) {
            auto *login = qobject_cast<TFormLogin *>(modal);
            for (int i = 0; i < login->EditLogin->count(); ++i)
                offered << login->EditLogin->itemText(i);
            TypeLogin("sleeper", "1")(modal);
        });
        // Cancel answers the warning, and btnClose closes the second login dialog, giving up.
        answer.Press("Cancel");
        answer.Press("btnClose");
        FormMain->show();
        QTRY_COMPARE(answer.Pending(), 0);
        // The inactive user is not even offered in the login combo.
        QVERIFY(!offered.contains("sleeper"));
        QCOMPARE(answer.Seen().at(1).Text, QString("Пользователь не найден"));
        // Giving up the login hides the main window.
        QTRY_VERIFY(!FormMain->isVisible());
    }

    // At start the vehicles list is open before anybody has logged in: the
    // login dialog comes first, and the list is read once a login succeeded;
    // a later change of user does not read it again.
    void vehiclesListIsReadAfterTheLogin()
    {
        TShellFixture shell;
        StoreRows::AddAuto("А001АА77");
        // The list is opened before anybody has logged in, as happens at start.
        FormMain->ActionAutoList->trigger();
        int rowsAtLogin = -1;
        TModalAnswer answer;
        answer.Do([&](QWidget *modal) {
            // -2 marks a missing form, so it cannot be confused with an empty list of 0 rows.
            rowsAtLogin = FormAutos ? FormAutos->Table->RecordCount() : -2;
            TypeLogin(ManagerLogin, ManagerPassword)(modal);
        });
        FormMain->show();
        QTRY_COMPARE(answer.Pending(), 0);
        QCOMPARE(rowsAtLogin, 0);
        QTRY_COMPARE(FormAutos->Table->RecordCount(), 1);

        StoreRows::AddAuto("В002ВВ77");
        // A plain user change; the new row must not appear, since the list is read only after the
        // first login.
        answer.Do(TypeLogin(AdminLogin, AdminPassword));
        FormMain->ActionChangeUser->trigger();
        QTRY_COMPARE(answer.Pending(), 0);
        // Lets any queued read finish before the count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(FormAutos->Table->RecordCount(), 1);
    }

    // The rows after the login come from a worker thread. A refresh the
    // operator asked for meanwhile (here a filter) is not overwritten by the
    // older rows, and the busy cursor goes when the read ends.
    void vehiclesReadAfterTheLoginYieldToARefreshMeanwhile()
    {
        TShellFixture shell;
        StoreRows::AddAuto("А001АА77");
        StoreRows::AddAuto("В002ВВ77");
        FormMain->ActionAutoList->trigger();
        // Connected after the list: runs once its read has begun.
        connect(FormMain, &TFormMain::UserLoggedIn, FormAutos, [] {
            // Runs the operator's filter right after the login, while the worker's unfiltered read
            // is still going.
            FormAutos->EditStringFilter->setText("В002");
            FormAutos->ButtonFilter->click();
        });
        TModalAnswer answer;
        answer.Do(TypeLogin(ManagerLogin, ManagerPassword));
        FormMain->show();
        QTRY_COMPARE(answer.Pending(), 0);
        // Waits for the worker to end so its late rows would already have landed if they overwrote
        // the filter.
        QTRY_VERIFY(!FormAutos->IsReading());
        // Only the filtered row remains: the worker's two unfiltered rows were dropped.
        QCOMPARE(FormAutos->Table->RecordCount(), 1);
        QCOMPARE(FormAutos->Table->Value(0, "GOSNOMER").toString(), QString("В002ВВ77"));
        // No override cursor is left once the read ends.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // The worker's read fails (the database went away after the login): the
    // error box says so in Russian and the window stays usable.
    void failedReadAfterTheLoginIsShownInRussian()
    {
        TShellFixture shell;
        StoreRows::AddAuto("А001АА77");
        FormMain->ActionAutoList->trigger();
        // The desk's own connection stays open; a new one finds nothing.
        DModule->DatabaseFileName = QStringLiteral("/nonexistent/database.fdb");
        TModalAnswer answer;
        answer.Do(TypeLogin(ManagerLogin, ManagerPassword));
        answer.Press("ButtonSave"); // the shift opens with no cash in the drawer
        // Closes the error box that the failed read brings up.
        answer.CloseBox();
        FormMain->show();
        // The longer timeout allows for the worker's failing connection attempt.
        QTRY_COMPARE_WITH_TIMEOUT(answer.Pending(), 0, 10000);
        // Box 0 is the login, box 1 the shift opening, box 2 the error.
        QVERIFY2(answer.Seen().at(2).Text.startsWith("Ошибка базы данных: действие не выполнено."),
                 qPrintable(answer.Seen().at(2).Text));
        QCOMPARE(FormAutos->Table->RecordCount(), 0);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(FormMain->isVisible());
    }

    void givingUpEndsTheApplication()
    {
        TShellFixture shell;
        TModalAnswer answer;
        // Closing the login dialog is giving up, since no login is given.
        answer.CloseBox();
        FormMain->show();
        QTRY_COMPARE(answer.Pending(), 0);
        QTRY_VERIFY(!FormMain->isVisible());
        // Giving up asks the application to quit exactly once and leaves nobody logged in.
        QCOMPARE(shell.QuitRequests(), 1);
        QCOMPARE(CurrentUser.Id, 0);
    }

    void changeUserSwitchesRole()
    {
        TShellFixture shell;
        shell.Login(ManagerLogin, ManagerPassword);
        FormMain->show();
        QTest::qWait(50);   // no login at show: somebody is logged in
        QVERIFY(!FormMain->ActionUserList->isVisible());

        TModalAnswer answer;
        answer.Press("No"); // the manager's shift stays open
        answer.Do(TypeLogin(AdminLogin, AdminPassword));
        answer.Press("ButtonSave"); // the administrator's shift opens
        FormMain->ActionChangeUser->trigger();
        QCOMPARE(answer.Pending(), 0);
        // Three boxes in order: the close-shift question, the login dialog, and the shift opening.
        QCOMPARE(answer.Seen().size(), 3);
        QVERIFY(answer.Seen().at(0).Text.contains("Закрыть смену перед выходом?"));
        QCOMPARE(answer.Seen().at(2).Caption, QString("Открытие смены"));
        QVERIFY(FormMain->ActionUserList->isVisible());
        QVERIFY(FormMain->ActionOptions->isVisible());

        // Giving up a change of user ends the application too.
        answer.Press("No");
        // btnClose gives up the login dialog that follows the "No".
        answer.Press("btnClose");
        FormMain->ActionChangeUser->trigger();
        // Checked at once, without waiting: giving up during a change of user hides the window
        // before the trigger returns.
        QVERIFY(!FormMain->isVisible());
        QCOMPARE(shell.QuitRequests(), 1);
    }

    // "Сменить пользователя" to a manager closes the users list an
    // administrator had open; the lists both roles use stay open.
    void roleChangeClosesWindowsOfHiddenCommands()
    {
        TShellFixture shell;
        // A car park already set up: no list opens by itself at login.
        StoreRows::AddPlace("A-01");
        // The tariff row is the other half of the set-up car park.
        StoreRows::AddTarif("Час", 100, 1, 1);
        shell.Login(AdminLogin, AdminPassword);
        FormMain->show();
        QTest::qWait(50);
        FormMain->ActionUserList->trigger();
        FormMain->ActionPlacesList->trigger();
        // The administrator has both lists open as two subwindows.
        QVERIFY(FormUsers);
        QCOMPARE(FormMain->MdiArea()->subWindowList().size(), 2);

        TModalAnswer answer;
        answer.Press("No"); // the shift stays open
        answer.Do(TypeLogin(ManagerLogin, ManagerPassword));
        answer.Press("ButtonSave"); // the manager's shift opens
        // Same three boxes as a role change: keep the shift, log in the manager, open the
        // manager's shift.
        FormMain->ActionChangeUser->trigger();
        QCOMPARE(answer.Pending(), 0);
        QVERIFY(!FormMain->ActionUserList->isVisible());
        // The users list's form may go after the trigger returns, hence QTRY; the places list
        // stays.
        QTRY_VERIFY(!FormUsers);
        QCOMPARE(FormMain->MdiArea()->subWindowList().size(), 1);
        QVERIFY(FormPlaces);

        // Back to the administrator: the list opens again on request only.
        answer.Press("No");
        answer.Do(TypeLogin(AdminLogin, AdminPassword));
        FormMain->ActionChangeUser->trigger();
        QVERIFY(FormMain->ActionUserList->isVisible());
        // The list closed for the manager is not reopened by switching back.
        QVERIFY(!FormUsers);
        FormMain->ActionUserList->trigger();
        QVERIFY(FormUsers);

        // A failed change leaves nobody logged in: the list closes at once.
        answer.Press("No");
        // A wrong password, then Cancel on the warning and btnClose on the second dialog.
        answer.Do(TypeLogin(AdminLogin, "wrong"));
        answer.Press("Cancel");
        answer.Press("btnClose");
        FormMain->ActionChangeUser->trigger();
        // With nobody logged in, the administrator-only list closes.
        QTRY_VERIFY(!FormUsers);
    }

    void loginDelaysGrow_data()
    {
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("seconds");
        // No wait for up to 4 failures; from the fifth the wait doubles: 5 gives 1 s, 6 gives 2, 7
        // gives 4, 10 gives 32. 11 would be 64 and is capped at 60, as is every larger count such
        // as 500.
        const QList<QPair<int, int>> delays = {{0, 0}, {4, 0}, {5, 1}, {6, 2}, {7, 4}, {10, 32}, {11, 60}, {500, 60}};
        for (const auto &[failed, seconds] : delays)
            QTest::addRow("%d failed", failed) << failed << seconds;
    }

    void loginDelaysGrow()
    {
        QFETCH(int, failed);
        QFETCH(int, seconds);
        QCOMPARE(TFormLogin::LoginDelaySeconds(failed), seconds);
    }

    // After five wrong passwords "Войти" waits a second, saying so in
    // Russian; the right password afterwards logs in and ends the waits.
    void loginWaitsAfterFiveFailures()
    {
        TShellFixture shell;
        TModalAnswer answer;
        // Five wrong passwords, each followed by Cancel on the warning; during these the button
        // stays enabled and no wait is shown.
        for (int i = 0; i < 5; ++i) {
            answer.Do([i](QWidget *modal) {
                auto *login = qobject_cast<TFormLogin *>(modal);
                QVERIFY(login->btnOk->isEnabled());
                QVERIFY(!login->LabelWait->isVisible());
                TypeLogin(AdminLogin, QString("guess%1").arg(i))(modal);
            });
            answer.Press("Cancel");
        }
        QString waitText;
        bool enabledAtFirst = true;
        QElapsedTimer waited;
        // The sixth dialog opens with the button disabled and the wait text shown, per the
        // 5-failure row above.
        answer.Do([&](QWidget *modal) {
            auto *login = qobject_cast<TFormLogin *>(modal);
            enabledAtFirst = login->btnOk->isEnabled();
            waitText = login->LabelWait->text();
            QTest::keyClick(login, Qt::Key_Return);   // the default button waits too
            QVERIFY(login->isVisible());
            waited.start();
            // Waits up to 3 s for the button to come back after the 1-second pause.
            QTRY_VERIFY_WITH_TIMEOUT(login->btnOk->isEnabled(), 3000);
            QVERIFY(!login->LabelWait->isVisible());
            TypeLogin(AdminLogin, AdminPassword)(modal);
        });
        answer.Press("ButtonSave"); // the shift opens with no cash in the drawer
        FormMain->show();
        QTRY_COMPARE_WITH_TIMEOUT(answer.Pending(), 0, 10000);
        QVERIFY(!enabledAtFirst);
        QCOMPARE(waitText, QString("Слишком много неудачных попыток входа.\nПовторите через 1 с."));
        // At least 800 ms must pass, allowing timer slack on the 1-second wait.
        QVERIFY(waited.elapsed() >= 800);
        QTRY_VERIFY(CurrentUser.Id > 0);
        // Dialogs and warnings alternate from index 0, so index 9 is the fifth warning.
        QVERIFY(answer.Seen().at(9).Text.contains("Пользователь не найден"));

        answer.Press("No"); // the shift stays open
        answer.Do([](QWidget *modal) {
            // A successful login clears the failure count: the next dialog is enabled at once.
            QVERIFY(qobject_cast<TFormLogin *>(modal)->btnOk->isEnabled());
            TypeLogin(AdminLogin, AdminPassword)(modal);
        });
        FormMain->ActionChangeUser->trigger();
        QCOMPARE(answer.Pending(), 0);
    }

    void databaseErrorAtFirstLoginEndsTheRun()
    {
        TShellFixture shell;
        // Closing the connection before show makes the first login fail with a database error.
        DModule->Connection().Close();
        TModalAnswer answer;
        // Cancel answers the error box; no login dialog follows.
        answer.Press("Cancel");
        FormMain->show();
        QTRY_COMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().at(0).Caption, QString("Ошибка"));
        QCOMPARE(answer.Seen().at(0).Text, QString("Нет подключения к базе данных"));
        QTRY_VERIFY(!FormMain->isVisible());
        // A database error at the first login ends the run, just as giving up does.
        QCOMPARE(shell.QuitRequests(), 1);
    }

    void databaseErrorAtChangeUserKeepsTheUser()
    {
        TShellFixture shell;
        shell.Login(AdminLogin, AdminPassword);
        FormMain->show();
        DModule->Connection().Close();
        TModalAnswer answer;
        answer.Press("Cancel");
        FormMain->ActionChangeUser->trigger();
        // Only the error box appears, with no login dialog, and the current user and window stay
        // as they were.
        QCOMPARE(answer.Seen().size(), 1);
        QCOMPARE(answer.Seen().at(0).Caption, QString("Ошибка"));
        QVERIFY(CurrentUser.Id > 0);
        QCOMPARE(FormMain->StatusPanel(0)->text(), QString("Администратор"));
        QVERIFY(FormMain->isVisible());
        QCOMPARE(shell.QuitRequests(), 0);
    }

    // A read error inside a command is shown; the open list keeps its rows.
    void readErrorStopsTheCommand()
    {
        TShellFixture shell;
        // The administrator: a manager may not delete places at all.
        shell.Login(AdminLogin, AdminPassword);
        FormMain->show();
        StoreRows::AddPlace("П1");
        FormMain->ActionPlacesList->trigger();
        QCOMPARE(FormPlaces->Table->RecordCount(), 1);
        // Closed after the list has read its row, so only later reads fail.
        DModule->Connection().Close();

        TModalAnswer answer;
        answer.Press("Cancel");
        // The refresh lets the error through; the command's guard shows it.
        QVERIFY_THROWS_EXCEPTION(TDbError, FormMain->RefreshOpenLists({TListKind::Places}));
        // GuardedCall returns false when the call threw, after showing the error in a box.
        QVERIFY(!GuardedCall([] { FormMain->RefreshOpenLists({TListKind::Places}); }));
        QCOMPARE(answer.Seen().size(), 1);
        QCOMPARE(answer.Seen().at(0).Caption, QString("Ошибка"));
        // The failed reload leaves the rows the list already had.
        QCOMPARE(FormPlaces->Table->RecordCount(), 1);

        answer.Press("Cancel");
        // The delete command also reads first; its error ends the command with the row still
        // there.
        FormPlaces->findChild<QToolButton *>("ButtonDelete")->click();
        QTRY_COMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().last().Caption, QString("Ошибка"));
        QCOMPARE(FormPlaces->Table->RecordCount(), 1);
    }

    void errorEscapingAHandlerIsShown()
    {
        // No fixture is built: the box comes from the application's event handling alone, not from
        // the main window.
        TFailingObject failing;
        TModalAnswer answer;
        answer.Press("Cancel");
        QEvent event(QEvent::User);
        // sendEvent returns false instead of letting the exception pass, and the error text is
        // shown unchanged with only a Cancel button.
        QCOMPARE(QCoreApplication::sendEvent(&failing, &event), false);
        QCOMPARE(failing.Events, 1);
        QCOMPARE(answer.Seen().size(), 1);
        QCOMPARE(answer.Seen().at(0).Text, QString("Чтение не удалось"));
        QCOMPARE(answer.Seen().at(0).Buttons, QStringList{"Cancel"});
    }

    // The engine's own English text never reaches the operator alone: a
    // Russian sentence stands above it; a Russian message stays as it is.
    void engineTextsGetARussianSentenceAbove_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("lead");
        // Rows: plain English engine text gets the general database sentence; the lost-connection
        // row passes a nonzero code that picks a different sentence; a Russian message is its own
        // lead.
        QTest::newRow("engine error") << "Dynamic SQL Error\n-SQL error code = -204" << 0
                                      << "Ошибка базы данных: действие не выполнено.";
        QTest::newRow("lost connection") << "Error writing data to the connection." << int(335544727)
                                         << "Связь с сервером базы данных прервалась";
        QTest::newRow("Russian message") << "Нет текущей записи" << 0 << "Нет текущей записи";
    }

    void engineTextsGetARussianSentenceAbove()
    {
        QFETCH(QString, message);
        QFETCH(int, code);
        QFETCH(QString, lead);
        const QString text = ErrorBoxText(TDbError("TDbError", message, code));
        // The lead sentence comes first, and the engine's message stays whole at the end.
        QVERIFY2(text.startsWith(lead), qPrintable(text));
        QVERIFY2(text.endsWith(message), qPrintable(text));
    }

    // A real statement on a table the database lacks, run inside a command.
    void missingTableIsShownInRussian()
    {
        TShellFixture shell;
        TModalAnswer answer;
        answer.Press("Cancel");
        // A real query against a table that does not exist, run through GuardedCall, must end in
        // one box.
        QVERIFY(!GuardedCall([] { TDbQuery(DModule->Connection(), "SELECT * FROM NO_SUCH_TABLE").Open(); }));
        QCOMPARE(answer.Seen().size(), 1);
        const QString text = answer.Seen().at(0).Text;
        QVERIFY2(text.startsWith("Ошибка базы данных: действие не выполнено."), qPrintable(text));
        // The engine's own text, naming the table, stays below the Russian sentence.
        QVERIFY2(text.contains("NO_SUCH_TABLE"), qPrintable(text));
    }
};

int main(int argc, char **argv)
{
    // TApplication, not a bare QApplication, so the error handling that
    // errorEscapingAHandlerIsShown relies on is in place.
    TApplication app(argc, argv);
    TestShellMain test;
    // qExec runs every private slot in order, with _data slots feeding their rows.
    return QTest::qExec(&test, argc, argv);
}

#include "test_shell_main.moc"
