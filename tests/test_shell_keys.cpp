// The desk from the keyboard and its status bar: the shortcuts of the main
// commands reach their dialogs and are shown in menus and hints; the user's
// name stays while a hint is shown; the places count follows check-in and
// check-out; captions carry no appended program name.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QComboBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QtTest>

#include "data/UnitData.h"
#include "platform/MessDlgs.h"
#include "shell/AppStart.h"
#include "shell/UnitAutos.h"
#include "shell/UnitMain.h"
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

// The menu entries that show the action, with the key beside the caption.
QStringList MenusShowing(QAction *AAction)
{
    QStringList menus;
    for (QAction *top : FormMain->menuBar()->actions())
        if (top->menu() && top->menu()->actions().contains(AAction))
            menus << top->text();
    return menus;
}

// Reloads the current vehicle as a click on its row does.
void SelectVehicle(int AAutoId)
{
    CurrentAuto = DModule->GetAutoById(AAutoId);
    FormMain->SetNewCurrentAuto(CurrentAuto);
}

// A key pressed in the main window, active again after the last dialog.
void PressOnDesk(Qt::Key AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
{
    FormMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FormMain));
    QTest::keyClick(FormMain, AKey, AModifiers);
}

// Enter where the dialog's focus is, from the dialog's own loop.
void PressEnter(QWidget *ADialog)
{
    QWidget *focused = ADialog->focusWidget();
    QTest::keyClick(focused ? focused : ADialog, Qt::Key_Return);
}

} // namespace

class TestShellKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        PrepareApplication();
    }

    void shortcutsShownInMenusAndHints_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("menu");
        QTest::newRow("new vehicle") << "ActionAutoNew" << QKeySequence(Qt::Key_F2) << "ТС";
        QTest::newRow("check-in") << "ActionAutoIn" << QKeySequence(Qt::Key_F5) << "ТС";
        QTest::newRow("check-out") << "ActionAutoOut" << QKeySequence(Qt::Key_F6) << "ТС";
        QTest::newRow("new payment") << "ActionPaymentNew" << QKeySequence(Qt::Key_F7) << "Оплаты";
        QTest::newRow("search vehicles") << "ActionAutoFind" << QKeySequence(Qt::CTRL | Qt::Key_F) << "ТС";
    }
    void shortcutsShownInMenusAndHints()
    {
        QFETCH(QString, action);
        QFETCH(QKeySequence, key);
        QFETCH(QString, menu);
        TShellFixture shell;
        auto *command = FormMain->findChild<QAction *>(action);
        QVERIFY(command);
        QCOMPARE(command->shortcut(), key);
        QVERIFY(command->toolTip().endsWith("(" + key.toString(QKeySequence::NativeText) + ")"));
        QCOMPARE(MenusShowing(command), QStringList{menu});
        // F4 is the board of places' alone.
        for (QAction *each : FormMain->findChildren<QAction *>())
            QVERIFY(each->shortcut() != QKeySequence(Qt::Key_F4) || each == FormMain->ActionPlaceBoard);
    }

    // F2, F5, F6, F7 open their dialogs; Ctrl+F puts the focus into the
    // vehicles list's search field; the places count follows check-in and check-out.
    void keysReachTheirCommandsAndCountsFollow()
    {
        TShellFixture shell;
        SeedPlace("A-01");
        SeedPlace("A-02");
        const int autoId = SeedAuto("М001ММ77");
        // Logged in before the first show, which would ask for the login.
        shell.Login(AdminLogin, AdminPassword);
        ShowActive(FormMain);
        QLabel *places = FormMain->StatusPanel(2);
        QCOMPARE(places->text(), QString("Свободно: 2, занято: 0"));

        TModalAnswer answer;
        answer.Key(Qt::Key_Escape);
        PressOnDesk(Qt::Key_F2);
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().last().Caption, QString("Транспортное средство"));

        SelectVehicle(autoId);
        answer.Key(Qt::Key_Escape);
        PressOnDesk(Qt::Key_F7);
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().last().Caption, QString("Платеж за ТС"));

        // Check-in on credit with Enter.
        ConfigData.IsAllowCredit = true;
        answer.Do([](QWidget *dialog) {
            auto *places = Child<QComboBox>(dialog, "ComboPlace");
            places->setCurrentIndex(places->findText("A-01"));
            Child<QRadioButton>(dialog, "RadioCredit")->click();
            QTimer::singleShot(0, dialog, [dialog] { PressEnter(dialog); });
        });
        answer.Press("OK");
        PressOnDesk(Qt::Key_F5);
        ConfigData.IsAllowCredit = false;
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().at(answer.Seen().size() - 2).Caption, QString("Въезд ТС"));
        QCOMPARE(ScalarInt("SELECT COUNT(*) FROM AUTO_ACTION WHERE ACTION_TYPE2 = 0"), 1);
        QCOMPARE(places->text(), QString("Свободно: 1, занято: 1"));

        SelectVehicle(autoId);
        answer.Do([](QWidget *dialog) {
            QTimer::singleShot(0, dialog, [dialog] { PressEnter(dialog); });
        });
        answer.Press("OK");
        PressOnDesk(Qt::Key_F6);
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().at(answer.Seen().size() - 2).Caption, QString("Выезд ТС"));
        QCOMPARE(ScalarInt("SELECT COUNT(*) FROM AUTO_ACTION WHERE ACTION_TYPE2 = 2"), 1);
        QCOMPARE(places->text(), QString("Свободно: 2, занято: 0"));

        QVERIFY(!FormAutos);
        PressOnDesk(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(FormAutos);
        QCOMPARE(FormMain->MdiArea()->activeSubWindow()->widget(), static_cast<QWidget *>(FormAutos));
        QTRY_VERIFY(FormAutos->EditStringFilter->hasFocus());
        QVERIFY(answer.Seen().size() == 6);
    }

    // A command's hint in the status bar leaves the user's name in view.
    void userNameStaysBesideHints()
    {
        TShellFixture shell;
        shell.Login(ManagerLogin, ManagerPassword);
        ShowActive(FormMain);
        QLabel *user = FormMain->StatusPanel(0);
        QCOMPARE(user->text(), QString("Менеджер"));
        QStatusTipEvent hover(FormMain->ActionAutoIn->statusTip());
        QCoreApplication::sendEvent(FormMain, &hover);
        QCOMPARE(FormMain->statusBar()->currentMessage(), QString("Регистрация въезда автомобиля"));
        QVERIFY(user->isVisible());
        QCOMPARE(user->text(), QString("Менеджер"));
        QVERIFY(FormMain->StatusPanel(2)->isVisible());
    }

    // Window titles are not extended with the program's name, and a short
    // message box is wide enough for its caption.
    void captionsAndIcons()
    {
        QVERIFY(QGuiApplication::applicationDisplayName() == QGuiApplication::applicationName());
        QVERIFY(!QApplication::windowIcon().isNull());
        QVERIFY(!QApplication::windowIcon().pixmap(32, 32).isNull());

        std::unique_ptr<TMessageForm> box(BuildMessageForm("Нет", mtWarning, MsgButton(mbCancel)));
        const int caption = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(box->windowTitle());
        QCOMPARE(box->windowTitle(), QString("Предупреждение"));
        QVERIFY(box->width() > caption + 100);

        TShellFixture shell;
        FormMain->ActionAutoList->trigger();
        QMdiSubWindow *list = FormMain->MdiArea()->activeSubWindow();
        QVERIFY(list);
        QVERIFY(!list->windowIcon().isNull());
        QVERIFY(!list->windowTitle().contains("Tollvane"));
    }
};

QTEST_MAIN(TestShellKeys)
#include "test_shell_keys.moc"
