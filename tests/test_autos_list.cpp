// The vehicles list over a real database: rows and painting, the presence and
// text filters, the focus rule, clicks, the row menu and the one-row update.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include "data/UnitData.h"
#include "platform/BackgroundRead.h"
#include "platform/DataGrid.h"
#include "shell/UnitAutoForm.h"
#include "shell/UnitAutos.h"
#include "shell/UnitMain.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestDb.h"

class TestAutosList : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestDb> FDb;
    TDModule *FModule = nullptr;

    // Executes SQL directly, bypassing the forms; it is used to set up fixtures.
    void Sql(const QString &sql) { FModule->Connection().ExecuteSql(sql); }
    // Only the number goes through SqlLiteral, so only it may contain an apostrophe, as in О'Нил.
    // Model, colour and comment are pasted in as they are. %1 appears twice, which gives each
    // owner the name "Владелец <id>".
    void AddAuto(int id, const QString &gosnomer, const QString &model, const QString &color,
                 const QString &comments = QString())
    {
        Sql(QString("INSERT INTO AUTO (ID, GOSNOMER, MODEL, COLOR, OWNER_FIO, COMMENTS, CREATED_TIME) "
                    "VALUES (%1, '%2', '%3', '%4', 'Владелец %1', '%5', '2021-01-01 10:00:00')")
                .arg(id).arg(SqlLiteral(gosnomer), model, color, comments));
    }
    // An empty out time stores a NULL OUT_TIME and ACTION_TYPE2 0, an open stay that keeps the
    // vehicle on the place. A given out time stores ACTION_TYPE2 2. %3 appears twice, so the entry
    // time is used for CREATED_TIME too.
    void AddStay(int autoId, int placeId, const QString &in, const QString &out)
    {
        Sql(QString("INSERT INTO AUTO_ACTION (ID_AUTO, ACTION_TYPE, ACTION_TYPE2, IN_TIME, OUT_TIME, ID_PLACE, "
                    "CREATED_TIME) VALUES (%1, 1, %2, '%3', %4, %5, '%3')")
                .arg(autoId).arg(out.isEmpty() ? 0 : 2).arg(in)
                .arg(out.isEmpty() ? QString("NULL") : "'" + out + "'").arg(placeId));
    }

    // The fixed size and the wait for exposure make visualRect give real screen points for the
    // clicks below. qFail records the failure but does not return from the calling test.
    TFormAutos *OpenList()
    {
        FormAutos = new TFormAutos;
        FormAutos->resize(1000, 500);
        FormAutos->show();
        if (!QTest::qWaitForWindowExposed(FormAutos))
            QTest::qFail("the vehicles list was not shown", __FILE__, __LINE__);
        // The opened list's rows come from a worker.
        if (!QTest::qWaitFor([] { return !FormAutos->IsReading(); }, 10000))
            QTest::qFail("the vehicles list was not read", __FILE__, __LINE__);
        return FormAutos;
    }
    // Walks the rows as they are shown after filtering, in view order, and reads each one's
    // display text for the named field from the table.
    static QStringList ShownColumn(const QString &field)
    {
        QStringList texts;
        const int f = FormAutos->Table->FieldIndex(field);
        for (int row : FormAutos->Grid->ShownRows())
            texts << FormAutos->Table->DisplayText(row, f);
        return texts;
    }
    // A position is the row's place in the view, not its row number in the table.
    static QModelIndex IndexAt(int position, int column = 1)
    {
        QAbstractItemModel *model = FormAutos->Grid->View()->model();
        return model->index(position, column);
    }
    // Clicks the centre of the cell, so the click lands inside the row at that position.
    static void ClickPosition(int position, Qt::MouseButton button = Qt::LeftButton)
    {
        QTreeView *view = FormAutos->Grid->View();
        QTest::mouseClick(view->viewport(), button, {}, view->visualRect(IndexAt(position)).center());
    }
    // The list reads again in a worker: waits for its rows.
    static void WaitForRows()
    {
        if (!QTest::qWaitFor([] { return !FormAutos->IsReading(); }, 10000))
            QTest::qFail("the vehicles list was not read", __FILE__, __LINE__);
    }
    // The filter buttons start a new read in a worker, so every click waits for the rows before
    // any check.
    static void Click(QPushButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        WaitForRows();
    }
    static void Filter(const QString &text)
    {
        FormAutos->EditStringFilter->setText(text);
        Click(FormAutos->ButtonFilter);
    }
    // Asks for a refresh as the main window does after a change made elsewhere; this bypasses the
    // list's own buttons.
    static void RefreshFromOutside()
    {
        FormMain->RefreshOpenLists({TListKind::Autos});
        WaitForRows();
    }
    // Every shown row, as its cells are displayed.
    static QList<QStringList> ShownRows()
    {
        QList<QStringList> rows;
        for (int row : FormAutos->Grid->ShownRows()) {
            QStringList cells;
            for (int field = 0; field < FormAutos->Table->FieldCount(); ++field)
                cells << FormAutos->Table->DisplayText(row, field);
            rows << cells;
        }
        return rows;
    }

private slots:
    void init()
    {
        FDb = std::make_unique<TTestDb>();
        FModule = FDb->OpenDataModule();
        FormMain = new TFormMain(FDb->ProgramPath());
        CurrentAuto = TAuto();
        // The operator has logged in: the list reads its rows when shown.
        CurrentUser = FModule->LoginUser("manager", "DeskOfficer");
        // Vehicle 1 is parked on A-01 since 2022-01-02 08:07:09. Vehicle 2 has two closed stays,
        // the later one starting at midnight on 2022-01-01. Vehicle 3 has never been parked.
        Sql("INSERT INTO PLACES (ID, NAME) VALUES (1, 'A-01')");
        AddAuto(1, "А100АА", "Лада", "Белый", "VIP клиент");
        AddAuto(2, "В200ВВ", "Volvo", "Синий");
        AddAuto(3, "С300СС", "Kia", "Красный");
        AddStay(1, 1, "2022-01-02 08:07:09", "");
        AddStay(2, 1, "2021-12-30 09:00:00", "2021-12-30 18:00:00");
        AddStay(2, 1, "2022-01-01 00:00:00", "2022-01-01 10:00:00");
        // Keys of vehicles the card adds stay clear of the fixed ones above.
        Sql("ALTER SEQUENCE GEN_AUTO_ID RESTART WITH 100");
    }
    // The list is deleted before the main window, and pending deletions are run before the
    // database goes. The global user is reset so the next test starts logged out.
    void cleanup()
    {
        delete FormAutos;
        delete FormMain;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CurrentUser = TUser();
        FDb.reset();
    }

    void rowsShowPlaceLastEntryAndPresence()
    {
        OpenList();
        QCOMPARE(FormAutos->windowTitle(), QString("Список ТС"));
        // Index -1: no presence choice is made when the list opens, so all vehicles are shown.
        QCOMPARE(FormAutos->ComboBoxStatus->currentIndex(), -1);
        QCOMPARE(ShownColumn("GOSNOMER"), QStringList({"А100АА", "В200ВВ", "С300СС"}));
        QCOMPARE(ShownColumn("NAME"), QStringList({"Владелец 1", "Владелец 2", "Владелец 3"}));
        QCOMPARE(ShownColumn("STATUS_STR"), QStringList({"A-01", "--", "--"}));
        // The latest entry of any stay; midnight is shown without a time.
        QCOMPARE(ShownColumn("LAST_ENTRY_TIME_STR"), QStringList({"02.01.2022 08:07:09", "01.01.2022", "--"}));
        QCOMPARE(ShownColumn("STATUS"), QStringList({"1", "0", "0"}));

        QAbstractItemModel *model = FormAutos->Grid->View()->model();
        // Columns 1, 3 and 6 of the parked vehicle are drawn dark green and bold; the same cells
        // of the two others are black and not bold.
        for (int column : {1, 3, 6}) {
            QCOMPARE(model->data(IndexAt(0, column), Qt::ForegroundRole).value<QColor>(), QColor(0, 128, 0));
            QVERIFY(model->data(IndexAt(0, column), Qt::FontRole).value<QFont>().bold());
            for (int position : {1, 2}) {
                QCOMPARE(model->data(IndexAt(position, column), Qt::ForegroundRole).value<QColor>(),
                         QColor(Qt::black));
                QVERIFY(!model->data(IndexAt(position, column), Qt::FontRole).value<QFont>().bold());
            }
        }
    }

    void presenceChoiceIsAppliedOnlyByFilterAllOrRefresh()
    {
        OpenList();
        // Picking a presence choice alone shows the same three rows; only Фильтр applies it,
        // leaving the one parked vehicle.
        FormAutos->ComboBoxStatus->setCurrentIndex(1);
        QCOMPARE(FormAutos->Grid->ShownRowCount(), 3);
        Click(FormAutos->ButtonFilter);
        QCOMPARE(ShownColumn("GOSNOMER"), QStringList({"А100АА"}));

        // Choice 2 is likewise only kept until the outside refresh applies it, which leaves the
        // two vehicles that are not parked.
        FormAutos->ComboBoxStatus->setCurrentIndex(2);
        QCOMPARE(ShownColumn("GOSNOMER"), QStringList({"А100АА"}));
        RefreshFromOutside();
        QCOMPARE(ShownColumn("GOSNOMER"), QStringList({"В200ВВ", "С300СС"}));

        FormAutos->EditStringFilter->setText("Volvo");
        // "Все" clears the text, resets the choice to index 0 and shows all three rows again.
        Click(FormAutos->ButtonFilterClear);
        QCOMPARE(FormAutos->ComboBoxStatus->currentIndex(), 0);
        QCOMPARE(FormAutos->ComboBoxStatus->currentText(), QString("Все"));
        QVERIFY(FormAutos->EditStringFilter->text().isEmpty());
        QCOMPARE(FormAutos->Grid->ShownRowCount(), 3);
    }

    // Apostrophe, percent and underscore must match as themselves, not as SQL wildcards or quotes.
    // Case is compared as the database does, so "лада" finds nothing. The injection text finds
    // nothing and raises no error box.
    void textFilterMatchesLiterally_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("comment only") << "VIP" << QStringList({"А100АА"});
        QTest::newRow("model") << "Лада" << QStringList({"А100АА"});
        QTest::newRow("owner") << "Владелец 3" << QStringList({"С300СС"});
        QTest::newRow("case as the database compares") << "лада" << QStringList();
        QTest::newRow("apostrophe") << "О'Н" << QStringList({"О'Нил"});
        QTest::newRow("lone apostrophe") << "'" << QStringList({"О'Нил"});
        QTest::newRow("percent") << "5%" << QStringList({"Т5%"});
        QTest::newRow("underscore") << "Т_1" << QStringList({"Т_1"});
        QTest::newRow("backslash") << "\\" << QStringList();
        QTest::newRow("injection") << "' OR 1=1 --" << QStringList();
    }
    void textFilterMatchesLiterally()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        AddAuto(4, "О'Нил", "Ford", "Серый");
        AddAuto(5, "Т5%", "Ford", "Серый");
        AddAuto(6, "Т_1", "Ford", "Серый");
        AddAuto(7, "ТХ1", "Ford", "Серый");   // "_" taken as a wildcard would find it
        AddAuto(8, "Т50", "Ford", "Серый");   // and "%" this one
        OpenList();
        TModalAnswer answer; // an error box would be an unexpected modal window
        Filter(text);
        // The short wait lets any queued error box appear before the check that none was seen.
        QTest::qWait(50);
        QVERIFY(answer.Seen().isEmpty());
        QCOMPARE(ShownColumn("GOSNOMER"), found);
        // The condition is kept for outside refreshes too.
        RefreshFromOutside();
        QCOMPARE(ShownColumn("GOSNOMER"), found);
    }

    void focusFollowsThePositionNotTheVehicle()
    {
        OpenList();
        // Position 2 holds vehicle 3. After filtering for "Лада" only one row is left, so the
        // focused position 2 no longer exists and no row is focused.
        ClickPosition(2);
        QCOMPARE(CurrentAuto.Id, 3);
        QCOMPARE(FormAutos->Grid->FocusedPosition(), 2);
        Filter("Лада");
        QCOMPARE(FormAutos->Grid->ShownRowCount(), 1);
        QCOMPARE(FormAutos->Grid->FocusedRow(), -1);

        Click(FormAutos->ButtonFilterClear);
        ClickPosition(0);
        QCOMPARE(CurrentAuto.Id, 1);
        // After filtering, position 0 holds vehicle 2. The focus stays on position 0, so the
        // focused key becomes 2 rather than staying on vehicle 1.
        Filter("Volvo");
        QCOMPARE(FormAutos->Grid->FocusedPosition(), 0);
        QCOMPARE(FormAutos->Grid->FocusedKey().toInt(), 2);
        // The focus moved to another vehicle, and the current vehicle with it.
        QCOMPARE(CurrentAuto.Id, 2);
        QCOMPARE(FormMain->LabelAutoSelected->text(), QString("В200ВВ Volvo Синий"));
    }

    // The operator moves through the list with the keys: the toolbar's
    // vehicle and its commands follow the highlighted row.
    void arrowKeysMoveTheCurrentVehicle()
    {
        OpenList();
        ClickPosition(0);
        QCOMPARE(CurrentAuto.Id, 1);
        auto *view = FormAutos->Grid->findChild<QTreeView *>();
        QVERIFY(view);
        // Down moves to vehicle 2, which is not parked, so check-in is enabled. Up returns to the
        // parked vehicle 1, which enables check-out instead.
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(FormAutos->Grid->FocusedPosition(), 1);
        QCOMPARE(CurrentAuto.Id, 2);
        QCOMPARE(FormMain->LabelAutoSelected->text(), QString("В200ВВ Volvo Синий"));
        QVERIFY(FormMain->ActionAutoIn->isEnabled());
        QVERIFY(!FormMain->ActionAutoOut->isEnabled());
        QTest::keyClick(view, Qt::Key_Up);
        QCOMPARE(CurrentAuto.Id, 1);
        QVERIFY(!FormMain->ActionAutoIn->isEnabled());
        QVERIFY(FormMain->ActionAutoOut->isEnabled());
    }

    void leftClickMakesTheVehicleCurrent()
    {
        OpenList();
        QVERIFY(!FormMain->ActionAutoOut->isEnabled());
        ClickPosition(0);
        QCOMPARE(CurrentAuto.Id, 1);
        // The click fills in the current vehicle's place from its open stay.
        QCOMPARE(CurrentAuto.Place.Name, QString("A-01"));
        QCOMPARE(FormMain->LabelAutoSelected->text(), QString("А100АА Лада Белый"));
        QVERIFY(FormMain->ActionAutoOut->isEnabled());
        QVERIFY(!FormMain->ActionAutoIn->isEnabled());
        // A left click never opens the row menu.
        QVERIFY(!FormAutos->PopupMenu->isVisible());
        ClickPosition(1);
        QCOMPARE(CurrentAuto.Id, 2);
        QVERIFY(FormMain->ActionAutoIn->isEnabled());
    }

    void rightClickMakesTheRowCurrentBeforeTheMenu()
    {
        OpenList();
        ClickPosition(0);
        // The right click first makes vehicle 2 current, replacing vehicle 1, and only then opens
        // the menu.
        ClickPosition(1, Qt::RightButton);
        QCOMPARE(CurrentAuto.Id, 2);
        QCOMPARE(FormMain->LabelAutoSelected->text(), QString("В200ВВ Volvo Синий"));
        QMenu *menu = FormAutos->PopupMenu;
        // QTRY waits because the menu appears only after the click is processed.
        QTRY_VERIFY(menu->isVisible());
        QStringList items;
        for (QAction *action : menu->actions())
            items << action->text();
        QCOMPARE(items, QStringList({"Сведения", "Въезды-выезды", "Платежи"}));

        // The items act on the vehicle the right click made current.
        QString shownAuto;
        int shownRows = -1;
        TModalAnswer answer;
        answer.Do([&](QWidget *modal) {
            shownAuto = modal->findChild<QLineEdit *>("EditAuto")->text();
            shownRows = modal->findChild<QAbstractItemView *>("Grid")->model()->rowCount();
            modal->findChild<QPushButton *>("ButtonClose")->click();
        });
        // Item 1 opens vehicle 2's entries and exits, which lists its two closed stays.
        menu->actions().at(1)->trigger();
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().at(0).Caption, QString("Въезды ТС"));
        QCOMPARE(shownAuto, QString("В200ВВ Volvo Синий"));
        QCOMPARE(shownRows, 2);
        // The menu is hidden so it does not stay open into the next test.
        menu->hide();
    }

    void mainWindowCommandsOpenAndRefreshTheList()
    {
        CurrentUser.Id = 1; // no login dialog when the main window is shown
        FormMain->show();
        // The command opens the list maximized in the MDI area. A second trigger keeps the same
        // window instead of opening another.
        FormMain->ActionAutoList->trigger();
        QVERIFY(FormAutos);
        QTRY_COMPARE(FormAutos->Grid->ShownRowCount(), 3);
        QCOMPARE(FormMain->MdiArea()->subWindowList().size(), 1);
        QVERIFY(FormMain->MdiArea()->subWindowList().at(0)->isMaximized());
        TFormAutos *first = FormAutos;
        FormMain->ActionAutoList->trigger();
        QCOMPARE(FormAutos.data(), first);

        TModalAnswer answer;
        answer.Do([](QWidget *modal) {
            auto *card = qobject_cast<TFormAuto *>(modal);
            card->EditGosnomer->setText("Б001ББ");
            card->btnSave->click();
        });
        // A vehicle saved from the list is read in sorted by number. The label shows only the
        // number, because model and colour were left empty.
        FormAutos->ButtonNew->click();
        QTRY_COMPARE(answer.Pending(), 0);
        WaitForRows();
        QCOMPARE(ShownColumn("GOSNOMER"), QStringList({"А100АА", "Б001ББ", "В200ВВ", "С300СС"}));
        QCOMPARE(FormMain->LabelAutoSelected->text(), QString("Б001ББ"));

        // Closing frees the list; the command creates it afresh.
        FormMain->MdiArea()->subWindowList().at(0)->close();
        QTRY_VERIFY(!FormAutos);
        FormMain->ActionAutoList->trigger();
        QVERIFY(FormAutos);
        QTRY_COMPARE(FormAutos->Grid->ShownRowCount(), 4);
        // Resets the global user that was set for this test.
        CurrentUser = TUser();
    }

    void doubleClickUpdatesOnlyThatRow()
    {
        OpenList();
        // Vehicle 9 is stored after the read; it must not appear when the double-clicked row is
        // updated.
        AddAuto(9, "Е900ЕЕ", "Audi", "Чёрный"); // stored after the list was read
        QTreeView *view = FormAutos->Grid->View();
        const QPoint point = view->visualRect(IndexAt(2)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
        QCOMPARE(CurrentAuto.Id, 3);

        TModalAnswer answer;
        answer.Do([](QWidget *modal) {
            auto *card = qobject_cast<TFormAuto *>(modal);
            QCOMPARE(card->EditGosnomer->text(), QString("С300СС"));
            card->EditModel->setText("Kia Rio");
            card->EditFIO->setText("Новый владелец");
            card->btnSave->click();
        });
        // Double-clicking opens the card for vehicle 3. After the save only that row is read
        // again, so the Audi never shows and the count stays at 3.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, point);
        QTRY_COMPARE(answer.Pending(), 0);
        QTRY_COMPARE(ShownColumn("MODEL"), QStringList({"Лада", "Volvo", "Kia Rio"}));
        QCOMPARE(ShownColumn("NAME").at(2), QString("Новый владелец"));
        QCOMPARE(FormAutos->Grid->ShownRowCount(), 3);
    }

    // A refresh reads in a worker and shows what the data module's whole
    // vehicle records give, in their order: a vehicle with two open stays
    // (left by an older version) twice, an open stay on a place since removed
    // as not parked, numbers alike in their first nine letters, a vehicle
    // never parked.
    void refreshInTheWorkerShowsTheRecordsRows()
    {
        Sql("INSERT INTO PLACES (ID, NAME) VALUES (2, 'B-02')");
        AddAuto(4, "К600КК7770", "Audi", "Серый");
        AddAuto(5, "Е500ЕЕ", "Opel", "Зелёный", "длинный комментарий");
        AddAuto(6, "К600КК777", "Skoda", "Белый");
        AddStay(3, 2, "2022-01-03 09:00:00", "");
        // Vehicle 3 gets two open stays, so it is expected on two rows. Vehicle 5's open stay
        // points to place 99, which does not exist.
        AddStay(3, 1, "2022-01-04 09:30:00", "");
        AddStay(5, 99, "2022-01-05 10:00:00", "");
        OpenList();
        QList<QStringList> expected;
        // An empty condition asks the data module for every vehicle record. A place key of 0 means
        // not parked, and an entry time of 0 shows as "--".
        for (const TAuto &vehicle : FModule->GetAutoList(QString())) {
            const bool present = vehicle.Place.Id != 0;
            expected << QStringList{QString::number(vehicle.Id), vehicle.Gosnomer, vehicle.Model, vehicle.Color,
                                    vehicle.OwnerFIO, present ? vehicle.Place.Name : "--",
                                    vehicle.InTime != 0 ? DateTimeText(vehicle.InTime) : "--",
                                    present ? "1" : "0"};
        }
        // Seven rows: the six vehicles, with vehicle 3 counted twice.
        QCOMPARE(expected.size(), 7);
        const auto shown = [] {
            QList<QStringList> rows;
            for (const QStringList &cells : ShownRows())
                rows << cells.mid(0, 8);
            return rows;
        };
        QCOMPARE(shown(), expected);
        FormAutos->RefreshTable();
        // RefreshTable returns at once while the worker is still reading.
        QVERIFY(FormAutos->IsReading());
        WaitForRows();
        QCOMPARE(shown(), expected);
    }

    // "Фильтр" reads with the database's condition; "Все" right after it
    // asks for every vehicle: only the newer read's rows are ever shown.
    void newerReadReplacesAnOlderOne()
    {
        OpenList();
        int resets = 0;
        // Counts model resets; each read that gets shown resets the table once.
        connect(FormAutos->Table, &QAbstractItemModel::modelReset, FormAutos, [&resets] { ++resets; });
        FormAutos->EditStringFilter->setText("Volvo");
        QTest::mouseClick(FormAutos->ButtonFilter, Qt::LeftButton);
        QVERIFY(FormAutos->IsReading());
        // Clicked while the Фильтр read is still running, "Все" starts a second, newer read.
        QTest::mouseClick(FormAutos->ButtonFilterClear, Qt::LeftButton);
        WaitForRows();
        QTRY_COMPARE(RunningReads(), 0);
        // After both workers have ended, this delivers any late result; a single reset proves the
        // older result was dropped.
        QCoreApplication::processEvents();
        QCOMPARE(resets, 1);
        QCOMPARE(ShownColumn("GOSNOMER"), QStringList({"А100АА", "В200ВВ", "С300СС"}));
    }

    // Closing the list while it reads ends its worker with it.
    void closingDuringAReadLeavesNoThread()
    {
        OpenList();
        FormAutos->RefreshTable();
        QVERIFY(FormAutos->IsReading());
        // Deleting the list in the middle of a read leaves no worker running right afterwards.
        delete FormAutos;
        QCOMPARE(RunningReads(), 0);
    }
};

// QTEST_MAIN creates the application object that the widgets need before the test runs.
QTEST_MAIN(TestAutosList)
#include "test_autos_list.moc"
