// The board of places on a small car park: tiles, counts, clicks, and the
// refresh after another connection checks a vehicle in.
#include <QFrame>
#include <QLabel>
#include <QComboBox>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>
#include <QToolBox>
#include <QToolButton>
#include <QtTest>

#include "data/UnitData.h"
#include "shell/UnitMain.h"
#include "shell/UnitPlaceBoard.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/ShellFixture.h"
#include "tests/support/StoreRows.h"

using namespace StoreRows;

namespace {

struct TCarPark {
    int A1, A2, A3, B1, Gone;
    int CarOwing, CarPaid, CarAway, CarStale;
};

// A1 free; A2 busy 150 minutes with 60 paid; A3 inactive; B1 busy 30 minutes
// with 60 paid; "Б0" deleted. A1's older stay is open but its newest one is
// closed, so A1 counts as free, as everywhere else.
TCarPark SeedCarPark()
{
    TCarPark park;
    park.A1 = AddPlace("A1");
    park.A2 = AddPlace("A2");
    park.A3 = AddPlace("A3", false);
    park.B1 = AddPlace("B1");
    park.Gone = AddPlace("Б0");
    Exec(QString("UPDATE PLACES SET IS_DELETED = 1 WHERE ID = %1").arg(park.Gone));
    park.CarOwing = AddAuto("ОР199");
    park.CarPaid = AddAuto("К555ММ");
    park.CarAway = AddAuto("Т001ТТ");
    park.CarStale = AddAuto("Х777ХХ");
    AddStay(park.CarStale, park.A1, MinutesAgo(900), 0, 0, MinutesAgo(900));
    AddStay(park.CarAway, park.A1, MinutesAgo(600), 2, MinutesAgo(500), MinutesAgo(600));
    AddStay(park.CarOwing, park.A2, MinutesAgo(150), 0, 0, 0, 0, 60);
    AddStay(park.CarPaid, park.B1, MinutesAgo(30), 0, 0, 0, 0, 60);
    return park;
}

QString TileText(QFrame *ATile, const char *ALabel)
{
    return ATile->findChild<QLabel *>(QLatin1String(ALabel))->text();
}

TFormPlaceBoard *OpenBoard()
{
    FormMain->show();
    FormMain->ActionPlaceBoard->trigger();
    if (!FormPlaceBoard)
        qFatal("the board did not open");
    return FormPlaceBoard;
}

} // namespace

class TestPlaceBoard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void boardReadsActivePlacesWithTheVehicleOnEach()
    {
        TTestDb db;
        db.OpenDataModule();
        const TCarPark park = SeedCarPark();
        const TPlaceTileList board = DModule->GetPlaceBoard();
        QCOMPARE(board.size(), 3);
        QCOMPARE(board[0].PlaceId, park.A1);
        QVERIFY(!board[0].IsBusy);
        QCOMPARE(board[0].AutoId, 0);
        QVERIFY(board[0].Gosnomer.isEmpty());
        QCOMPARE(board[1].PlaceId, park.A2);
        QVERIFY(board[1].IsBusy);
        QCOMPARE(board[1].AutoId, park.CarOwing);
        QCOMPARE(board[1].Gosnomer, QString("ОР199"));
        QCOMPARE(board[1].MinutesPaied, 60);
        QVERIFY(qAbs(board[1].InTime - MinutesAgo(150)) < 2.0 / 1440);
        QCOMPARE(board[2].PlaceId, park.B1);
        QCOMPARE(board[2].AutoId, park.CarPaid);
        // One statement, however many places.
        const qint64 before = TDbQuery::ExecutedCount();
        DModule->GetPlaceBoard();
        QCOMPARE(TDbQuery::ExecutedCount() - before, qint64(1));
    }

    // Older data may hold several open stays on one place, or stays whose
    // vehicle row is gone: the newest stay with a vehicle decides, ties of the
    // creation moment going to the later row.
    void boardTakesTheNewestStayWithAVehicle()
    {
        TTestDb db;
        db.OpenDataModule();
        const int tied = AddPlace("C1");
        const int orphanOnly = AddPlace("C2");
        const int orphanNewer = AddPlace("C3");
        const int first = AddAuto("А100АА");
        const int second = AddAuto("В200ВВ");
        const int third = AddAuto("Е300ЕЕ");
        const int missingVehicle = third + 1000;
        const TDateTime at = MinutesAgo(100);
        AddStay(first, tied, at, 0, 0, at);
        AddStay(second, tied, at, 0, 0, at);
        AddStay(missingVehicle, orphanOnly, MinutesAgo(50), 0);
        AddStay(third, orphanNewer, MinutesAgo(80), 0);
        AddStay(missingVehicle, orphanNewer, MinutesAgo(20), 0);
        const TPlaceTileList board = DModule->GetPlaceBoard();
        QCOMPARE(board.size(), 3);
        QCOMPARE(board[0].PlaceId, tied);
        QCOMPARE(board[0].AutoId, second);
        QCOMPARE(board[0].Gosnomer, QString("В200ВВ"));
        QCOMPARE(board[1].PlaceId, orphanOnly);
        QVERIFY(!board[1].IsBusy);
        QCOMPARE(board[2].PlaceId, orphanNewer);
        QVERIFY(board[2].IsBusy);
        QCOMPARE(board[2].AutoId, third);
    }

    void tilesAndCountOnASmallCarPark()
    {
        TShellFixture shell;
        shell.Login(ManagerLogin, ManagerPassword);
        SeedCarPark();
        TFormPlaceBoard *board = OpenBoard();
        QCOMPARE(board->windowTitle(), QString("Схема стоянки"));
        QCOMPARE(board->LabelFree->text(), QString("Свободно: 1 из 3"));
        QCOMPARE(board->Tiles().size(), 3);
        QFrame *a1 = board->Tiles()[0];
        QFrame *a2 = board->Tiles()[1];
        QFrame *b1 = board->Tiles()[2];
        QCOMPARE(TileText(a1, "TileName"), QString("A1"));
        QCOMPARE(TileText(a1, "TileNumber"), QString("Свободно"));
        QVERIFY(TileText(a1, "TileTime").isEmpty());
        QVERIFY(a1->styleSheet().contains("#c8e6c9"));
        QCOMPARE(TileText(a2, "TileName"), QString("A2"));
        QCOMPARE(TileText(a2, "TileNumber"), QString("ОР199"));
        QCOMPARE(TileText(a2, "TileTime"), QString("2 час. 30 мин."));
        QCOMPARE(TileText(a2, "TileDebt"), QString("Долг: 1 час. 30 мин."));
        QVERIFY(a2->findChild<QLabel *>("TileDebt")->styleSheet().contains("#c62828"));
        QVERIFY(!a2->styleSheet().contains("#c8e6c9"));
        QCOMPARE(TileText(b1, "TileTime"), QString("0 час. 30 мин."));
        QVERIFY(TileText(b1, "TileDebt").isEmpty());
        // Tiles run left to right, then on to the next row.
        QTRY_VERIFY(a1->geometry().top() == a2->geometry().top() && a1->geometry().left() < a2->geometry().left());
    }

    void anotherConnectionsCheckInShowsWithoutARefresh()
    {
        TShellFixture shell;
        shell.Login(ManagerLogin, ManagerPassword);
        const TCarPark park = SeedCarPark();
        TFormPlaceBoard *board = OpenBoard();
        QCOMPARE(board->LabelFree->text(), QString("Свободно: 1 из 3"));
        {
            // The other desk writes and commits on its own attachment.
            TDbConnection other;
            other.Open(shell.Db.DatabaseFile(), "SYSDBA", "gravelpit");
            other.ExecuteSql(QString("INSERT INTO AUTO_ACTION (ID_AUTO, ACTION_TYPE, ID_PLACE, IN_TIME, CREATED_TIME, "
                                     "MINUTES_PAIED) VALUES (%1, 1, %2, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, 60)")
                                 .arg(park.CarAway)
                                 .arg(park.A1));
        }
        // Far below the periodic refresh: only the event can bring it.
        QTRY_COMPARE_WITH_TIMEOUT(board->LabelFree->text(), QString("Свободно: 0 из 3"), 5000);
        QCOMPARE(TileText(board->Tiles()[0], "TileNumber"), QString("Т001ТТ"));
        {
            TDbConnection other;
            other.Open(shell.Db.DatabaseFile(), "SYSDBA", "gravelpit");
            other.ExecuteSql(QString("UPDATE AUTO_ACTION SET ACTION_TYPE2 = 2, OUT_TIME = CURRENT_TIMESTAMP "
                                     "WHERE ID_PLACE = %1 AND ACTION_TYPE2 = 0").arg(park.A2));
        }
        QTRY_COMPARE_WITH_TIMEOUT(board->LabelFree->text(), QString("Свободно: 1 из 3"), 5000);
        QCOMPARE(TileText(board->Tiles()[1], "TileNumber"), QString("Свободно"));
    }

    void clickMakesTheVehicleCurrentAndDoubleClickOpensItsCheckOut()
    {
        TShellFixture shell;
        shell.Login(ManagerLogin, ManagerPassword);
        const TCarPark park = SeedCarPark();
        TFormPlaceBoard *board = OpenBoard();
        QTest::mouseClick(board->Tiles()[1], Qt::LeftButton);
        QCOMPARE(CurrentAuto.Id, park.CarOwing);
        QVERIFY(FormMain->LabelAutoSelected->text().startsWith("ОР199"));
        QVERIFY(FormMain->ActionAutoOut->isEnabled());

        TModalAnswer answer;
        answer.Press("ButtonClose");
        QTest::mouseClick(board->Tiles()[2], Qt::LeftButton);
        QTest::mouseDClick(board->Tiles()[2], Qt::LeftButton);
        QTRY_COMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().at(0).Caption, QString("Выезд ТС"));
        QCOMPARE(CurrentAuto.Id, park.CarPaid);
    }

    void doubleClickOnAFreeTileChecksTheCurrentVehicleInThere()
    {
        TShellFixture shell;
        shell.Login(ManagerLogin, ManagerPassword);
        const TCarPark park = SeedCarPark();
        TFormPlaceBoard *board = OpenBoard();

        // No current vehicle: a warning, no dialog.
        TModalAnswer answer;
        answer.Press("Cancel");
        QTest::mouseDClick(board->Tiles()[0], Qt::LeftButton);
        QTRY_COMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().at(0).Text, QString("ТС не выбрано!"));

        CurrentAuto = DModule->GetAutoById(park.CarAway);
        FormMain->SetNewCurrentAuto(CurrentAuto);
        QString chosen;
        answer.Do([&chosen](QWidget *modal) {
            auto *combo = modal->findChild<QComboBox *>("ComboPlace");
            chosen = combo ? combo->currentText() : modal->metaObject()->className();
            modal->findChild<QPushButton *>()->click();
        });
        QTest::mouseDClick(board->Tiles()[0], Qt::LeftButton);
        QTRY_COMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().at(1).Caption, QString("Въезд ТС"));
        QCOMPARE(chosen, QString("A1"));

        // A vehicle that stands on a place is not checked in again.
        CurrentAuto = DModule->GetAutoById(park.CarOwing);
        answer.Press("Cancel");
        QTest::mouseDClick(board->Tiles()[0], Qt::LeftButton);
        QTRY_COMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().at(2).Text, QString("Выбранное ТС уже стоит на месте A2."));
    }

    void commandSitsInTheMenuThePaneAndOnF4()
    {
        TShellFixture shell;
        QCOMPARE(FormMain->ActionPlaceBoard->shortcut(), QKeySequence(Qt::Key_F4));
        QCOMPARE(FormMain->ActionPlaceBoard->text(), QString("Схема стоянки"));
        bool inPane = false;
        for (QToolButton *item : FormMain->findChild<QToolBox *>("dxNavBar1")->widget(0)->findChildren<QToolButton *>())
            inPane = inPane || item->defaultAction() == FormMain->ActionPlaceBoard;
        QVERIFY(inPane);
        // Opening twice gives one window.
        FormMain->show();
        FormMain->ActionPlaceBoard->trigger();
        QPointer<TFormPlaceBoard> first = FormPlaceBoard;
        FormMain->ActionPlaceBoard->trigger();
        QCOMPARE(FormPlaceBoard.data(), first.data());
    }
};

QTEST_MAIN(TestPlaceBoard)
#include "test_place_board.moc"
