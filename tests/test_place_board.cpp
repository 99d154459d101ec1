// The board of places on a small car park: tiles, counts, clicks, and the
// refresh after another connection checks a vehicle in.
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

// Ids returned by the seeding helpers, kept so that later checks can compare board rows, tiles and
// the current vehicle against them.
struct TCarPark {
    int A1, A2, A3, B1, Gone;
    int CarOwing, CarPaid, CarAway, CarStale;
};

// A1 free; A2 busy 150 minutes with 60 paid; A3 inactive; B1 busy 30 minutes
// with 60 paid; "Б0" deleted. A1's older stay is open but its newest one is
// closed, so A1 counts as free, as everywhere else.
TCarPark SeedCarPark()
{
    // Five places and four vehicles. Only A1, A2 and B1 should reach the board, because A3 is
    // inactive and Gone is deleted.
    TCarPark park;
    park.A1 = AddPlace("A1");
    park.A2 = AddPlace("A2");
    // The false argument makes A3 the inactive place.
    park.A3 = AddPlace("A3", false);
    park.B1 = AddPlace("B1");
    park.Gone = AddPlace("Б0");
    // Gone is inserted first and then marked deleted, so the board has to skip it by the flag.
    Exec(QString("UPDATE PLACES SET IS_DELETED = 1 WHERE ID = %1").arg(park.Gone));
    park.CarOwing = AddAuto("ОР199");
    park.CarPaid = AddAuto("К555ММ");
    park.CarAway = AddAuto("Т001ТТ");
    park.CarStale = AddAuto("Х777ХХ");
    // This is the older stay on A1, created 900 minutes ago. It has no out time, so it is still
    // open.
    AddStay(park.CarStale, park.A1, MinutesAgo(900), 0, 0, MinutesAgo(900));
    // This stay was created 600 minutes ago, so it is newer than the one above and decides A1. It
    // is closed (2, left 500 minutes ago), so A1 shows free.
    AddStay(park.CarAway, park.A1, MinutesAgo(600), 2, MinutesAgo(500), MinutesAgo(600));
    // A2 is busy 150 minutes with 60 paid, which leaves 90 unpaid minutes. That is the debt text
    // checked later.
    AddStay(park.CarOwing, park.A2, MinutesAgo(150), 0, 0, 0, 0, 60);
    // B1 is busy 30 minutes with 60 paid, so there is no debt.
    AddStay(park.CarPaid, park.B1, MinutesAgo(30), 0, 0, 0, 0, 60);
    return park;
}

// The colour the board painted inside a tile, below its texts.
QColor TileFill(TFormPlaceBoard *ABoard, qsizetype AIndex)
{
    // TileRect is in canvas coordinates. The grabbed image is tile-local, so the pixel is taken at
    // the horizontal middle, 6 pixels above the tile's bottom edge.
    const QRect tile = ABoard->TileRect(AIndex);
    return ABoard->Canvas()->grab(tile).toImage().pixelColor(tile.width() / 2, tile.height() - 6);
}

void ClickTile(TFormPlaceBoard *ABoard, qsizetype AIndex)
{
    // Clicks the centre of the tile on the canvas widget itself, where the board takes its mouse
    // input.
    QTest::mouseClick(ABoard->Canvas(), Qt::LeftButton, {}, ABoard->TileRect(AIndex).center());
}

void DoubleClickTile(TFormPlaceBoard *ABoard, qsizetype AIndex)
{
    QTest::mouseDClick(ABoard->Canvas(), Qt::LeftButton, {}, ABoard->TileRect(AIndex).center());
}

// The exact fills the board paints for free and busy tiles. The comparisons are exact, so changing
// the palette means changing these.
const QColor FreeFill("#c8e6c9");
const QColor BusyFill("#ffe0b2");

// Opening goes through the main window's action, the same way the menu does. The action must leave
// the FormPlaceBoard global set.
TFormPlaceBoard *OpenBoard()
{
    FormMain->show();
    FormMain->ActionPlaceBoard->trigger();
    // This aborts the whole run, since every later step would dereference the missing window.
    if (!FormPlaceBoard)
        qFatal("the board did not open");
    return FormPlaceBoard;
}

} // namespace

// Each slot builds its own database through TTestDb or TShellFixture, so no data carries over
// between cases.
class TestPlaceBoard : public QObject {
    Q_OBJECT
private slots:
    // Keeps the application alive while boards and modal windows close between cases.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // Tests the data module's board read without any window.
    void boardReadsActivePlacesWithTheVehicleOnEach()
    {
        TTestDb db;
        db.OpenDataModule();
        const TCarPark park = SeedCarPark();
        const TPlaceTileList board = DModule->GetPlaceBoard();
        // Three tiles: five places minus inactive A3 and deleted Gone.
        QCOMPARE(board.size(), 3);
        QCOMPARE(board[0].PlaceId, park.A1);
        // A1 is free because its newest stay is closed, even though an older one is open.
        QVERIFY(!board[0].IsBusy);
        QCOMPARE(board[0].AutoId, 0);
        QVERIFY(board[0].Gosnomer.isEmpty());
        QCOMPARE(board[1].PlaceId, park.A2);
        QVERIFY(board[1].IsBusy);
        QCOMPARE(board[1].AutoId, park.CarOwing);
        QCOMPARE(board[1].Gosnomer, QString("ОР199"));
        QCOMPARE(board[1].MinutesPaied, 60);
        // InTime is in days, so 2.0 / 1440 is two minutes. That leaves room for the clock to move
        // between seeding and reading.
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
        // An id chosen well above the three vehicles just added, so its stays point at no vehicle
        // row.
        const int missingVehicle = third + 1000;
        const TDateTime at = MinutesAgo(100);
        // Both stays on the tied place share the same creation moment. The second row inserted
        // must win.
        AddStay(first, tied, at, 0, 0, at);
        AddStay(second, tied, at, 0, 0, at);
        // The only stay on this place has no vehicle, so the place counts as free.
        AddStay(missingVehicle, orphanOnly, MinutesAgo(50), 0);
        AddStay(third, orphanNewer, MinutesAgo(80), 0);
        // This stay is newer than third's but has no vehicle, so third still decides.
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
        // Opening the board here is done under the manager account.
        shell.Login(ManagerLogin, ManagerPassword);
        SeedCarPark();
        TFormPlaceBoard *board = OpenBoard();
        QCOMPARE(board->windowTitle(), QString("Схема стоянки"));
        // One free place of three.
        QCOMPARE(board->LabelFree->text(), QString("Свободно: 1 из 3"));
        QCOMPARE(board->TileCount(), 3);
        const auto &a1 = board->Tile(0);
        const auto &a2 = board->Tile(1);
        const auto &b1 = board->Tile(2);
        QCOMPARE(a1.Name, QString("A1"));
        QCOMPARE(a1.Number, QString("Свободно"));
        QVERIFY(a1.Time.isEmpty());
        QCOMPARE(TileFill(board, 0), FreeFill);
        QCOMPARE(a2.Name, QString("A2"));
        QCOMPARE(a2.Number, QString("ОР199"));
        // 150 minutes shows as 2 h 30 min. The debt is 150 − 60 = 90 minutes, shown as 1 h 30 min.
        QCOMPARE(a2.Time, QString("2 час. 30 мин."));
        QCOMPARE(a2.Debt, QString("Долг: 1 час. 30 мин."));
        QCOMPARE(TileFill(board, 1), BusyFill);
        // B1 is 30 minutes in, with 60 paid, so the debt text stays empty.
        QCOMPARE(b1.Time, QString("0 час. 30 мин."));
        QVERIFY(b1.Debt.isEmpty());
        QCOMPARE(TileFill(board, 2), BusyFill);
        // Tiles run left to right, then on to the next row.
        QTRY_VERIFY(board->TileRect(0).top() == board->TileRect(1).top()
                    && board->TileRect(0).left() < board->TileRect(1).left());
        // The painted board is as tall as its rows, so the scroll area reaches them all.
        QVERIFY(board->Canvas()->height() >= board->TileRect(2).bottom());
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
            // A second connection on the same database file. Leaving the block ends it after its
            // statement.
            other.Open(shell.Db.DatabaseFile(), "SYSDBA", "gravelpit");
            // A check-in of CarAway on the free A1, written outside this process's data module.
            other.ExecuteSql(QString("INSERT INTO AUTO_ACTION (ID_AUTO, ACTION_TYPE, ID_PLACE, IN_TIME, CREATED_TIME, "
                                     "MINUTES_PAIED) VALUES (%1, 1, %2, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, 60)")
                                 .arg(park.CarAway)
                                 .arg(park.A1));
        }
        // Copies of the other tiles taken before the event, to prove they were not rebuilt.
        const auto a2Before = board->Tile(1);
        const auto b1Before = board->Tile(2);
        // Far below the periodic refresh: only the event can bring it.
        QTRY_COMPARE_WITH_TIMEOUT(board->LabelFree->text(), QString("Свободно: 0 из 3"), 5000);
        QCOMPARE(board->Tile(0).Number, QString("Т001ТТ"));
        QCOMPARE(TileFill(board, 0), BusyFill);
        // Only the place that changed got a new tile; the others kept theirs.
        QCOMPARE(board->LastChanged(), QList<qsizetype>{0});
        QCOMPARE(board->Tile(1).Number, a2Before.Number);
        QCOMPARE(board->Tile(1).Time, a2Before.Time);
        QCOMPARE(board->Tile(2).Time, b1Before.Time);
        {
            TDbConnection other;
            other.Open(shell.Db.DatabaseFile(), "SYSDBA", "gravelpit");
            // Closes A2's open stay the same way the seed's closed stay looks: type 2 with an out
            // time.
            other.ExecuteSql(QString("UPDATE AUTO_ACTION SET ACTION_TYPE2 = 2, OUT_TIME = CURRENT_TIMESTAMP "
                                     "WHERE ID_PLACE = %1 AND ACTION_TYPE2 = 0").arg(park.A2));
        }
        QTRY_COMPARE_WITH_TIMEOUT(board->LabelFree->text(), QString("Свободно: 1 из 3"), 5000);
        QCOMPARE(board->Tile(1).Number, QString("Свободно"));
        QCOMPARE(TileFill(board, 1), FreeFill);
        // Only A2, index 1, is rebuilt by the check-out.
        QCOMPARE(board->LastChanged(), QList<qsizetype>{1});
    }

    void clickMakesTheVehicleCurrentAndDoubleClickOpensItsCheckOut()
    {
        TShellFixture shell;
        shell.Login(ManagerLogin, ManagerPassword);
        const TCarPark park = SeedCarPark();
        TFormPlaceBoard *board = OpenBoard();
        // A single click on A2 makes its vehicle current, updates the main window's label and
        // enables the check-out action.
        ClickTile(board, 1);
        QCOMPARE(CurrentAuto.Id, park.CarOwing);
        QVERIFY(FormMain->LabelAutoSelected->text().startsWith("ОР199"));
        QVERIFY(FormMain->ActionAutoOut->isEnabled());

        // TModalAnswer answers the modal windows that follow, in queue order. This answer presses
        // the named button.
        TModalAnswer answer;
        answer.Press("ButtonClose");
        // B1 is clicked first, so its vehicle is current when the double-click opens the check-out
        // dialog.
        ClickTile(board, 2);
        DoubleClickTile(board, 2);
        // Pending reaches zero once every queued answer has been used.
        QTRY_COMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().at(0).Caption, QString("Выезд ТС"));
        // The vehicle stays current after the dialog closes.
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
        // Answers the warning raised while no vehicle is current.
        answer.Press("Cancel");
        DoubleClickTile(board, 0);
        QTRY_COMPARE(answer.Pending(), 0);
        // Seen records each modal window in the order it appeared.
        QCOMPARE(answer.Seen().at(0).Text, QString("ТС не выбрано!"));

        // Both the global and the main window are updated, as a selection elsewhere would do.
        CurrentAuto = DModule->GetAutoById(park.CarAway);
        FormMain->SetNewCurrentAuto(CurrentAuto);
        QString chosen;
        // Records the place the check-in dialog offers, or the window's class name if the combo is
        // absent, so a wrong window shows in the comparison. It then presses the first push button
        // found.
        answer.Do([&chosen](QWidget *modal) {
            auto *combo = modal->findChild<QComboBox *>("ComboPlace");
            chosen = combo ? combo->currentText() : modal->metaObject()->className();
            modal->findChild<QPushButton *>()->click();
        });
        DoubleClickTile(board, 0);
        QTRY_COMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().at(1).Caption, QString("Въезд ТС"));
        // The dialog's place comes preselected with the double-clicked tile.
        QCOMPARE(chosen, QString("A1"));

        // A vehicle that stands on a place is not checked in again.
        CurrentAuto = DModule->GetAutoById(park.CarOwing);
        answer.Press("Cancel");
        DoubleClickTile(board, 0);
        QTRY_COMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().at(2).Text, QString("Выбранное ТС уже стоит на месте A2."));
    }

    void commandSitsInTheMenuThePaneAndOnF4()
    {
        TShellFixture shell;
        // No login is needed to check how the command is wired.
        QCOMPARE(FormMain->ActionPlaceBoard->shortcut(), QKeySequence(Qt::Key_F4));
        QCOMPARE(FormMain->ActionPlaceBoard->text(), QString("Схема стоянки"));
        bool inPane = false;
        // Looks through the tool buttons on the first page of the navigation toolbox for one bound
        // to the action.
        for (QToolButton *item : FormMain->findChild<QToolBox *>("dxNavBar1")->widget(0)->findChildren<QToolButton *>())
            inPane = inPane || item->defaultAction() == FormMain->ActionPlaceBoard;
        QVERIFY(inPane);
        // Opening twice gives one window.
        FormMain->show();
        FormMain->ActionPlaceBoard->trigger();
        // A QPointer turns null if the window is deleted, so equality after a second trigger shows
        // the same window was raised again.
        QPointer<TFormPlaceBoard> first = FormPlaceBoard;
        FormMain->ActionPlaceBoard->trigger();
        QCOMPARE(FormPlaceBoard.data(), first.data());
    }
};

// QTEST_MAIN supplies main() and runs every private slot.
QTEST_MAIN(TestPlaceBoard)
#include "test_place_board.moc"
