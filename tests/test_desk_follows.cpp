// The desk follows the car in front of the operator: a vehicle saved in its
// card is current and selected, check-in, check-out and refreshes keep the
// vehicle acted on, Enter opens a row's card; and a first day sets itself up:
// the hint over the windows, a run of places, unique place names, counts that
// follow every change, the "Окно" menu listing the windows.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include "data/UnitData.h"
#include "platform/DataGrid.h"
#include "platform/MemTable.h"
#include "shell/AppStart.h"
#include "shell/UnitAutoForm.h"
#include "shell/UnitAutos.h"
#include "shell/UnitLogin.h"
#include "shell/UnitMain.h"
#include "shell/UnitPlaceForm.h"
#include "shell/UnitPlaceRun.h"
#include "shell/UnitPlaces.h"
#include "shell/UnitServices.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/OpsKit.h"
#include "tests/support/ShellFixture.h"

using namespace OpsKit;

namespace {

void ShowActive(QWidget *AWindow)
{
    AWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(AWindow));
    AWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(AWindow));
}

void PressOnDesk(Qt::Key AKey)
{
    FormMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FormMain));
    QWidget *focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : FormMain, AKey);
}

// Records the vehicle a check-in or check-out dialog was opened for, then closes it.
TModalAnswer::TAction ReadVehicleAndClose(QString *AShown)
{
    return [AShown](QWidget *dialog) {
        *AShown = Child<QLineEdit>(dialog, "EditAuto")->text();
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    };
}

// Clicks the vehicle's row of the list, as the operator picks a car.
void ClickVehicle(int AAutoId)
{
    const int row = FormAutos->Table->Locate("ID", AAutoId);
    QVERIFY(row >= 0);
    ClickCell(FormAutos->Grid, int(FormAutos->Grid->ShownRows().indexOf(row)), "GOSNOMER");
    QCOMPARE(CurrentAuto.Id, AAutoId);
}

QString StatusCounts()
{
    return FormMain->StatusPanel(2)->text();
}

} // namespace

class TestDeskFollows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        PrepareApplication();
    }

    // F2, a new car typed in lower case with blanks, "Сохранить": the new
    // car is current, its row selected, and F5 opens its check-in.
    void newVehicleFromF2IsTheOneF5ChecksIn()
    {
        TShellFixture shell;
        SeedPlace("A-01");
        const int older = SeedAuto("А001АА77");
        SeedAuto("Т999ТТ99");
        shell.Login(ManagerLogin, ManagerPassword);
        ShowActive(FormMain);
        FormMain->ActionAutoList->trigger();
        QTRY_COMPARE(FormAutos->Table->RecordCount(), 2);
        ClickVehicle(older);

        TModalAnswer answer;
        answer.Do([](QWidget *modal) {
            auto *card = qobject_cast<TFormAuto *>(modal);
            QVERIFY(card);
            card->EditGosnomer->setText("в 456  op 199");
            card->EditModel->setText("Kia");
            QMetaObject::invokeMethod(card->btnSave, &QPushButton::click, Qt::QueuedConnection);
        });
        PressOnDesk(Qt::Key_F2);
        QCOMPARE(answer.Pending(), 0);
        const int created = ScalarInt("SELECT MAX(ID) FROM AUTO");
        QCOMPARE(CurrentAuto.Id, created);
        QCOMPARE(CurrentAuto.Gosnomer, QString("В 456 ОР 199"));
        QTRY_VERIFY(!FormAutos->IsReading());
        QCOMPARE(FormAutos->Table->RecordCount(), 3);
        QCOMPARE(FormAutos->Grid->FocusedKey().toInt(), created);
        QCOMPARE(FormMain->LabelAutoSelected->text(), QString("В 456 ОР 199 Kia"));

        QString shown;
        answer.Do(ReadVehicleAndClose(&shown));
        PressOnDesk(Qt::Key_F5);
        QCOMPARE(answer.Pending(), 0);
        QVERIFY2(shown.contains("В 456 ОР 199"), qPrintable(shown));
    }

    // The list shows the cars on the car park; the picked car leaves with F6
    // and drops out of the list. The car stays current (no other row takes
    // its place), and F5 then opens the check-in of that same car.
    void afterCheckOutTheSameCarStaysCurrent()
    {
        TShellFixture shell;
        const int a01 = SeedPlace("A-01");
        const int a02 = SeedPlace("A-02");
        const int leaving = SeedAuto("В200ВВ77");
        const int staying = SeedAuto("А100АА77");
        shell.Login(ManagerLogin, ManagerPassword);
        for (const auto &[car, place] : {std::pair{leaving, a01}, std::pair{staying, a02}}) {
            TAuto vehicle = DModule->GetAutoById(car);
            TPlace spot = DModule->GetPlaceById(place);
            QVERIFY(DModule->StartVisit(&vehicle, &spot, nullptr, 600));
        }
        ShowActive(FormMain);
        FormMain->ActionAutoList->trigger();
        QTRY_COMPARE(FormAutos->Table->RecordCount(), 2);
        FormAutos->ComboBoxStatus->setCurrentIndex(1);
        QTest::mouseClick(FormAutos->ButtonFilter, Qt::LeftButton);
        QTRY_VERIFY(!FormAutos->IsReading());
        ClickVehicle(leaving);
        QVERIFY(FormMain->ActionAutoOut->isEnabled());

        TModalAnswer answer;
        QString leftWith;
        answer.Do([&leftWith](QWidget *dialog) {
            leftWith = Child<QLineEdit>(dialog, "EditAuto")->text();
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
        });
        answer.Press("OK");
        PressOnDesk(Qt::Key_F6);
        QCOMPARE(answer.Pending(), 0);
        QVERIFY2(leftWith.contains("В200ВВ77"), qPrintable(leftWith));
        QCOMPARE(ScalarInt(QString("SELECT COUNT(*) FROM AUTO_ACTION WHERE ID_AUTO = %1 AND ACTION_TYPE2 = 2")
                               .arg(leaving)),
                 1);
        // Only the staying car is listed now; it did not become current.
        QTRY_VERIFY(!FormAutos->IsReading());
        QCOMPARE(FormAutos->Table->RecordCount(), 1);
        QCOMPARE(CurrentAuto.Id, leaving);
        QVERIFY(FormMain->ActionAutoIn->isEnabled());
        QVERIFY(!FormMain->ActionAutoOut->isEnabled());

        QString shown;
        answer.Do(ReadVehicleAndClose(&shown));
        // The check-in command F5 runs (the key itself is proved in the case above).
        FormMain->ActionAutoIn->trigger();
        QCOMPARE(answer.Pending(), 0);
        QVERIFY2(shown.contains("В200ВВ77"), qPrintable(shown));
    }

    // A refresh from outside (another desk's check-in) keeps the current
    // car's row selected wherever it moved.
    void refreshKeepsTheCurrentRowSelected()
    {
        TShellFixture shell;
        const int picked = SeedAuto("К500КК77");
        SeedAuto("М600ММ77");
        shell.Login(ManagerLogin, ManagerPassword);
        ShowActive(FormMain);
        FormMain->ActionAutoList->trigger();
        QTRY_COMPARE(FormAutos->Table->RecordCount(), 2);
        ClickVehicle(picked);
        // Sorted by number, the new car comes before the picked one.
        SeedAuto("А001АА01");
        FormMain->RefreshOpenLists({TListKind::Autos});
        QTRY_VERIFY(!FormAutos->IsReading());
        QCOMPARE(FormAutos->Table->RecordCount(), 3);
        QCOMPARE(CurrentAuto.Id, picked);
        QCOMPARE(FormAutos->Grid->FocusedKey().toInt(), picked);
    }

    void enterOnARowOpensItsCard()
    {
        TShellFixture shell;
        SeedAuto("А001АА77");
        const int second = SeedAuto("Е002ЕЕ77");
        shell.Login(ManagerLogin, ManagerPassword);
        ShowActive(FormMain);
        FormMain->ActionAutoList->trigger();
        QTRY_COMPARE(FormAutos->Table->RecordCount(), 2);
        ClickVehicle(second);
        TModalAnswer answer;
        QString opened;
        answer.Do([&opened](QWidget *modal) {
            auto *card = qobject_cast<TFormAuto *>(modal);
            opened = card ? card->EditGosnomer->text() : modal->metaObject()->className();
            QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
        });
        QTest::keyClick(FormAutos->Grid->View(), Qt::Key_Return);
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(opened, QString("Е002ЕЕ77"));
    }

    // The card never outgrows the screen: its fields scroll, and its three
    // buttons stay inside the window on a screen lower than the card.
    void vehicleCardFitsTheScreenWithItsButtons()
    {
        TShellFixture shell;
        shell.Login(ManagerLogin, ManagerPassword);
        ShowActive(FormMain);
        TModalAnswer answer;
        QRect screen;
        QRect card;
        QStringList buttonsInside;
        answer.Do([&](QWidget *modal) {
            auto *form = qobject_cast<TFormAuto *>(modal);
            QVERIFY(form);
            form->rdPassport->click();
            QApplication::processEvents();
            screen = form->screen()->availableGeometry();
            card = form->geometry();
            for (QPushButton *button : {form->btnClose, form->btnSave, form->btnSaveIn})
                if (button->isVisible() && form->rect().contains(QRect(button->mapTo(form, QPoint()), button->size())))
                    buttonsInside << button->text();
            QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
        });
        FormMain->ActionAutoNew->trigger();
        QCOMPARE(answer.Pending(), 0);
        QVERIFY2(card.height() <= screen.height(), qPrintable(QString("%1 > %2").arg(card.height()).arg(screen.height())));
        QCOMPARE(buttonsInside.size(), 3);
    }

    void runNames_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("two digits") << "A-" << 1 << 3 << QStringList{"A-01", "A-02", "A-03"};
        QTest::newRow("width of the last") << "B" << 99 << 101 << QStringList{"B099", "B100", "B101"};
        QTest::newRow("one place") << " C-" << 7 << 7 << QStringList{"C-07"};
        QTest::newRow("empty range") << "A-" << 5 << 4 << QStringList{};
    }
    void runNames()
    {
        QFETCH(QString, prefix);
        QFETCH(int, from);
        QFETCH(int, to);
        QTEST(TFormPlaceRun::RunNames(prefix, from, to), "names");
    }

    // A run of places at once; a run meeting a taken name creates none; a
    // card may not take another place's name; the status bar counts follow.
    void placesRunAndUniqueNames()
    {
        TShellFixture shell;
        shell.Login(AdminLogin, AdminPassword);
        ShowActive(FormMain);
        FormMain->ActionPlacesList->trigger();
        QVERIFY(FormPlaces);
        TModalAnswer answer;
        answer.Do([](QWidget *modal) {
            auto *run = qobject_cast<TFormPlaceRun *>(modal);
            QVERIFY(run);
            run->EditPrefix->setText("A-");
            run->EditFrom->setValue(1);
            run->EditTo->setValue(50);
            QVERIFY(run->LabelPreview->text().contains("A-01 … A-50 (50)"));
            QMetaObject::invokeMethod(run->btnSave, &QPushButton::click, Qt::QueuedConnection);
        });
        FormPlaces->ButtonRun->click();
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(FormPlaces->Table->RecordCount(), 50);
        QCOMPARE(StatusCounts(), QString("Свободно: 50, занято: 0"));

        // A-48 … A-52 meets A-48: refused, nothing added, the dialog stays open.
        answer.Do([](QWidget *modal) {
            auto *run = qobject_cast<TFormPlaceRun *>(modal);
            run->EditFrom->setValue(48);
            run->EditTo->setValue(52);
            QMetaObject::invokeMethod(run->btnSave, &QPushButton::click, Qt::QueuedConnection);
        });
        answer.Press("Cancel");
        answer.Do([](QWidget *modal) { QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection); });
        FormPlaces->ButtonRun->click();
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().at(2).Text,
                 QString("Место «A-48» уже есть!\nНи одно место не создано: измените префикс или диапазон."));
        QCOMPARE(ScalarInt("SELECT COUNT(*) FROM PLACES"), 50);

        // The card: another place's name in another case and with blanks is refused.
        answer.Do([](QWidget *modal) {
            auto *card = qobject_cast<TFormPlace *>(modal);
            card->EditName->setText(" a-07 ");
            QMetaObject::invokeMethod(card->btnSave, &QPushButton::click, Qt::QueuedConnection);
        });
        answer.Press("Cancel");
        answer.Do([](QWidget *modal) {
            auto *card = qobject_cast<TFormPlace *>(modal);
            card->EditName->setText("B-01");
            QMetaObject::invokeMethod(card->btnSave, &QPushButton::click, Qt::QueuedConnection);
        });
        FormMain->ActionPlaceNew->trigger();
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().at(5).Text, QString("Место «a-07» уже есть!\nВыберите другое название."));
        QCOMPARE(ScalarInt("SELECT COUNT(*) FROM PLACES"), 51);
        QCOMPARE(StatusCounts(), QString("Свободно: 51, занято: 0"));

        // Deleting a place moves the counts too.
        FormPlaces->Grid->FocusPosition(0);
        answer.Press("Yes");
        FormPlaces->ButtonDelete->click();
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(StatusCounts(), QString("Свободно: 50, занято: 0"));
    }

    // A fresh database: after the login the desk names what to create first
    // and has the places list in front; the hint goes once both exist.
    void firstDayHintUntilPlacesAndTarifsExist()
    {
        TShellFixture shell;
        TModalAnswer answer;
        answer.Do([](QWidget *modal) {
            auto *login = qobject_cast<TFormLogin *>(modal);
            QVERIFY(login);
            login->EditLogin->setEditText(ManagerLogin);
            login->EditPassword->setText(ManagerPassword);
            login->btnOk->click();
        });
        // The first show asks for the login.
        FormMain->show();
        QTRY_COMPARE(answer.Pending(), 0);
        QTRY_VERIFY(CurrentUser.Id > 0);
        auto *bar = FormMain->findChild<QToolBar *>("FirstDayBar");
        auto *hint = FormMain->findChild<QLabel *>("LabelFirstDay");
        QVERIFY(bar && hint);
        QVERIFY(bar->isVisible());
        QCOMPARE(hint->text(), QString("Стоянка ещё не настроена. Сначала создайте стояночные места (Настройка → "
                                       "Создать места…), затем тарифы (Настройка → Тарифы → Новый тариф)."));
        QVERIFY(FormPlaces);
        QVERIFY(FormServices);
        QCOMPARE(FormMain->MdiArea()->activeSubWindow()->widget(), static_cast<QWidget *>(FormPlaces));

        SeedPlace("A-01");
        FormMain->RefreshOpenLists({TListKind::Places});
        QCOMPARE(hint->text(), QString("Стоянка ещё не настроена. Сначала создайте тарифы (Настройка → Тарифы → "
                                       "Новый тариф)."));
        SeedTarif("Час", 100, 1, 1);
        FormMain->RefreshOpenLists({TListKind::Services});
        QVERIFY(!bar->isVisible());
    }

    // "Окно" lists the open windows after its commands; an entry brings its
    // window forward.
    void windowMenuListsOpenWindows()
    {
        TShellFixture shell;
        shell.Login(ManagerLogin, ManagerPassword);
        ShowActive(FormMain);
        FormMain->ActionAutoList->trigger();
        FormMain->ActionPlacesList->trigger();
        QMenu *windows = FormMain->menuBar()->findChild<QMenu *>("MenuWindows");
        QVERIFY(windows);
        emit windows->aboutToShow();
        QStringList entries;
        for (QAction *action : windows->actions())
            if (!action->isSeparator())
                entries << action->text();
        QCOMPARE(entries.mid(6), (QStringList{"&1 Список ТС", "&2 Стояночные места"}));
        QVERIFY(windows->actions().last()->isChecked());
        windows->actions().at(windows->actions().size() - 2)->trigger();
        QCOMPARE(FormMain->MdiArea()->activeSubWindow()->widget(), static_cast<QWidget *>(FormAutos));
    }
};

QTEST_MAIN(TestDeskFollows)
#include "test_desk_follows.moc"
