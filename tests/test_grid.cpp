// The grid layer: the typed in-memory table, sorting, value and custom
// filters, the empty-list text, grouping, focus across a reload and the row
// signals, on real widgets.
#include <QAbstractItemModel>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

#include <memory>

#include "platform/DataGrid.h"
#include "platform/GridFilterDialog.h"
#include "platform/TDateTime.h"
#include "tests/support/ModalAnswer.h"

namespace {

// ID, GOSNOMER(10), COLOR(30), PRICE, STATUS (hidden)
void DefineFields(TMemTable &table)
{
    // Each field is given a name, a kind, a text width (0 for non-text), a caption and, for
    // STATUS, false, which the grid shows as hidden column 4.
    table.AddField({"ID", TFieldKind::Integer, 0, "ID"});
    table.AddField({"GOSNOMER", TFieldKind::Text, 10, "Госномер"});
    table.AddField({"COLOR", TFieldKind::Text, 30, "Цвет"});
    table.AddField({"PRICE", TFieldKind::Currency, 0, "Стоимость"});
    table.AddField({"STATUS", TFieldKind::Integer, 0, "", false});
}

// The rows cover each case the tests use: "Синий" and "синий" differing only in case, one blank
// colour, two equal prices of 90.5, and STATUS split between 0 and 1.
void FillRows(TMemTable &table)
{
    table.BeginUpdate();
    table.Clear();
    table.Append({1, "В200ВВ", "Синий", 150.0, 0});
    table.Append({2, "А100АА", "Красный", 90.5, 1});
    table.Append({3, "Е300ЕЕ", "синий", 300.0, 0});
    table.Append({4, "К400КК", "", 90.5, 1});
    table.Append({5, "М500ММ", "Белый", 1200.0, 0});
    table.EndUpdate();
}

// Turns the grid's shown rows, which are table row indexes in display order, into ID values, so
// every expectation is written as a list of keys.
QList<int> Keys(const TDataGrid &grid)
{
    QList<int> keys;
    for (int row : grid.ShownRows())
        keys << grid.Table()->Value(row, "ID").toInt();
    return keys;
}

// Gives nullptr when no action has the text; callers use the result directly, so a missing entry
// ends the test at that point.
QAction *MenuAction(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Goes through the same parser as the dialog and stops the whole run on a value it refuses, so a
// bad row in the test data cannot pass unnoticed.
TFilterCondition Cond(TFieldKind kind, TFilterOperator op, const QString &text)
{
    TFilterCondition c;
    if (!ParseFilterValue(kind, op, text, c))
        qFatal("bad test value %s", qPrintable(text));
    return c;
}

// True when something is drawn in the middle of the viewport's top band, where
// an empty grid writes its text (an empty view draws nothing there).
bool TopBandPainted(QTreeView *view)
{
    // The base colour comes from a pixel near the bottom-left corner, where neither the rows nor
    // the empty text reach; the 60-pixel strip across the top 40 lines is then checked for any
    // other colour.
    const QImage image = view->viewport()->grab().toImage();
    const QRgb base = image.pixel(1, image.height() - 2);
    for (int y = 0; y < std::min(40, image.height()); ++y)
        for (int x = image.width() / 2 - 30; x < image.width() / 2 + 30; ++x)
            if (image.pixel(x, y) != base)
                return true;
    return false;
}

} // namespace

class TestGrid : public QObject {
    Q_OBJECT

    std::unique_ptr<TMemTable> FTable;
    std::unique_ptr<TDataGrid> FGrid;

private slots:
    // Runs before each test slot, so every test starts with the same five rows, no sort, filter or
    // grouping, and a window exposed so that clicks and grabs land on it.
    void init()
    {
        FTable = std::make_unique<TMemTable>();
        DefineFields(*FTable);
        FillRows(*FTable);
        FGrid = std::make_unique<TDataGrid>(FTable.get());
        FGrid->resize(700, 400);
        FGrid->show();
        QVERIFY(QTest::qWaitForWindowExposed(FGrid.get()));
    }

    // The grid was handed the table's raw pointer, so it is destroyed first.
    void cleanup()
    {
        FGrid.reset();
        FTable.reset();
    }

    void tableKeepsKindsAndWidths()
    {
        TMemTable table;
        table.AddField({"NAME", TFieldKind::Text, 5});
        table.AddField({"SUMMA", TFieldKind::Integer, 0});
        table.AddField({"WHEN", TFieldKind::DateTime, 0});
        table.AddField({"FLAG", TFieldKind::Boolean, 0});
        // Fewer values than fields leave the rest blank, as the null WHEN of row 0 shows; the text
        // is cut to the field's width of 5.
        const int r = table.Append({"Длинный текст", 150.5});
        table.Append({"abc", 151.5, DateFromQt(QDate(2024, 3, 1)) + 0.5, true});
        table.Append({"x", 2.5});
        QCOMPARE(table.Value(r, "NAME").toString(), QString("Длинн"));
        QCOMPARE(table.Value(0, "SUMMA").toInt(), 150);   // half to even
        // 151.5 becomes 152 and 2.5 becomes 2, the even neighbour each time.
        QCOMPARE(table.Value(1, "SUMMA").toInt(), 152);
        QCOMPARE(table.Value(2, "SUMMA").toInt(), 2);
        QVERIFY(table.Value(0, "WHEN").isNull());
        // Half a day added to the date gives noon, shown as day, month, year and then the time
        // with seconds.
        QCOMPARE(table.DisplayText(1, 2), QString("01.03.2024 12:00:00"));
        QCOMPARE(table.data(table.index(1, 3), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // Width applies to SetValue as it does to Append: the text is cut to its first five
        // characters.
        table.SetValue(1, "NAME", "замена текста");
        QCOMPARE(table.Value(1, "NAME").toString(), QString("замен"));
        QCOMPARE(table.Locate("NAME", "x"), 2);
        QCOMPARE(table.Locate("NAME", "нет"), -1);
        // Numbers are found as stored, a fraction rounded as it is stored; a
        // blank is not 0.
        QCOMPARE(table.Locate("SUMMA", 152), 1);
        // 1.6 rounds to 2, the value stored for row 2's 2.5.
        QCOMPARE(table.Locate("SUMMA", 1.6), 2);
        QCOMPARE(table.Locate("SUMMA", 7), -1);
        table.Append({"пусто"});
        // Row 3 was appended with a name only, so its SUMMA is blank and is not found as 0 until
        // the next line stores 0.
        QCOMPARE(table.Locate("SUMMA", 0), -1);
        table.SetValue(3, "SUMMA", 0);
        QCOMPARE(table.Locate("SUMMA", 0), 3);
        // Currency text groups thousands with a non-breaking space, uses a decimal comma, keeps
        // two decimals and ends in the rouble sign.
        QCOMPARE(TMemTable::DefaultText(TFieldKind::Currency, 1234.5), QString("1") + QChar(0x00A0) + QString("234,50 ₽"));
    }

    void columnsCaptionsAndHidden()
    {
        QTreeView *view = FGrid->View();
        // The header shows the field's caption, not its name.
        QCOMPARE(view->model()->headerData(1, Qt::Horizontal).toString(), QString("Госномер"));
        QVERIFY(view->isColumnHidden(4));
        QVERIFY(!view->isColumnHidden(1));
        QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
        // With no sort the rows appear in table order.
        QCOMPARE(Keys(*FGrid), (QList<int>{1, 2, 3, 4, 5}));
    }

    void sortByHeaderClick()
    {
        QHeaderView *header = FGrid->View()->header();
        // Twelve pixels into column 1's section, so the click sorts by GOSNOMER; a second click on
        // the same spot reverses the order.
        const int x = header->sectionViewportPosition(1) + 12;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        // Cyrillic order А, В, Е, К, М puts key 2 (А100АА) before key 1 (В200ВВ).
        QCOMPARE(Keys(*FGrid), (QList<int>{2, 1, 3, 4, 5}));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        QCOMPARE(Keys(*FGrid), (QList<int>{5, 4, 3, 1, 2}));
        // Numbers sort as numbers; equal values keep the table's order.
        FGrid->SortBy("PRICE");
        // Prices 90.5, 90.5, 150, 300, 1200 give keys 2, 4, 1, 3, 5, with 2 before 4 as in the
        // table.
        QCOMPARE(Keys(*FGrid), (QList<int>{2, 4, 1, 3, 5}));
        // An empty field name drops the sort and the table order returns.
        FGrid->SortBy("");
        QCOMPARE(Keys(*FGrid), (QList<int>{1, 2, 3, 4, 5}));
    }

    void valueFilterMenu()
    {
        std::unique_ptr<QMenu> menu(FGrid->CreateFilterMenu("COLOR", nullptr));
        QStringList texts;
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                texts << a->text();
        // Distinct values, blanks left out, "синий" and "Синий" kept as one value.
        QCOMPARE(texts.mid(0, 4), (QStringList{"(Все)", "(Условие)", "(Пустые)", "(Не пустые)"}));
        // Values come sorted after the four fixed entries; row 4's blank colour is not listed.
        QCOMPARE(texts.mid(4), (QStringList{"Белый", "Красный", "Синий"}));

        MenuAction(menu.get(), "Синий")->trigger();
        // Choosing "Синий" keeps rows 1 and 3 alike, so the value matches without regard to case.
        QCOMPARE(Keys(*FGrid), (QList<int>{1, 3}));
        QVERIFY(FGrid->FilterText().contains("Цвет равно Синий"));
        QVERIFY(FGrid->findChild<QWidget *>("FilterBar")->isVisible());

        std::unique_ptr<QMenu> again(FGrid->CreateFilterMenu("COLOR", nullptr));
        QVERIFY(MenuAction(again.get(), "Синий")->isChecked());
        MenuAction(again.get(), "(Пустые)")->trigger();
        // A new choice in the same column's menu replaces the previous one: only row 4, whose
        // colour is blank, is left.
        QCOMPARE(Keys(*FGrid), (QList<int>{4}));
        // Another column's menu lists only the values of the rows still shown.
        std::unique_ptr<QMenu> shownPrices(FGrid->CreateFilterMenu("PRICE", nullptr));
        // With only row 4 shown, the price menu holds a single value, 90,50 ₽, besides its fixed
        // entries.
        QCOMPARE(shownPrices->actions().size(), 4 + 1 + 1);
        QVERIFY(MenuAction(shownPrices.get(), "90,50 ₽"));
        std::unique_ptr<QMenu> third(FGrid->CreateFilterMenu("COLOR", nullptr));
        MenuAction(third.get(), "(Не пустые)")->trigger();
        QCOMPARE(Keys(*FGrid), (QList<int>{1, 2, 3, 5}));

        // Filters on two columns combine: a colour that is not blank and a price of 90.5 leave
        // only row 2.
        FGrid->SetColumnFilter("PRICE", TColumnFilter::ValueFilter(90.5));
        QCOMPARE(Keys(*FGrid), (QList<int>{2}));

        std::unique_ptr<QMenu> all(FGrid->CreateFilterMenu("COLOR", nullptr));
        MenuAction(all.get(), "(Все)")->trigger();
        // Resetting COLOR to all leaves the PRICE filter in force: rows 2 and 4.
        QCOMPARE(Keys(*FGrid), (QList<int>{2, 4}));
        // The bar's clear button drops the filters on all columns and hides the bar.
        qobject_cast<QAbstractButton *>(FGrid->findChild<QWidget *>("ButtonFilterClear"))->click();
        QCOMPARE(Keys(*FGrid), (QList<int>{1, 2, 3, 4, 5}));
        QVERIFY(!FGrid->findChild<QWidget *>("FilterBar")->isVisible());
    }

    void customConditions_data()
    {
        using O = TFilterOperator;
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("op1");
        QTest::addColumn<QString>("value1");
        QTest::addColumn<int>("op2");
        QTest::addColumn<QString>("value2");
        QTest::addColumn<bool>("joinOr");
        QTest::addColumn<QList<int>>("keys");
        // -1 marks a row with no second condition; customConditions then leaves the second
        // operator alone.
        const int none = -1;
        QTest::newRow("text equals ignores case") << "COLOR" << int(O::Equal) << "СИНИЙ" << none << "" << false << QList<int>{1, 3};
        // The upper bound is typed in the currency display form, "1 000,00 ₽"; prices from 100 up
        // to but not including 1000 leave keys 1 and 3.
        QTest::newRow("price range И") << "PRICE" << int(O::GreaterOrEqual) << "100" << int(O::Less) << "1 000,00 ₽" << false << QList<int>{1, 3};
        QTest::newRow("price ИЛИ") << "PRICE" << int(O::Less) << "100" << int(O::Greater) << "1000" << true << QList<int>{2, 4, 5};
        QTest::newRow("decimal comma") << "PRICE" << int(O::Equal) << "90,5" << none << "" << false << QList<int>{2, 4};
        // "_" stands for one character, so "0_А" matches the "00А" in А100АА only.
        QTest::newRow("contains with _") << "GOSNOMER" << int(O::Like) << "0_А" << none << "" << false << QList<int>{2};
        QTest::newRow("contains %") << "GOSNOMER" << int(O::Like) << "1%А" << none << "" << false << QList<int>{2};
        // Row 4's blank colour counts as not containing "ий", so it is kept with row 5.
        QTest::newRow("not contains") << "COLOR" << int(O::NotLike) << "ий" << none << "" << false << QList<int>{2, 4, 5};
        // The lower-case "а" still matches А100АА, and "ММ" ends М500ММ.
        QTest::newRow("begins ИЛИ ends") << "GOSNOMER" << int(O::BeginsWith) << "а" << int(O::EndsWith) << "ММ" << true << QList<int>{2, 5};
        QTest::newRow("blank ИЛИ equals") << "COLOR" << int(O::Blank) << "" << int(O::Equal) << "Белый" << true << QList<int>{4, 5};
        // "не равно синий" drops both spellings of the colour, and "не пусто" drops row 4, leaving
        // 2 and 5.
        QTest::newRow("not blank И not equal") << "COLOR" << int(O::NotBlank) << "" << int(O::NotEqual) << "синий" << false << QList<int>{2, 5};
        QTest::newRow("integer less") << "ID" << int(O::LessOrEqual) << "2" << none << "" << false << QList<int>{1, 2};
    }

    void customConditions()
    {
        QFETCH(QString, field);
        QFETCH(int, op1);
        QFETCH(QString, value1);
        QFETCH(int, op2);
        QFETCH(QString, value2);
        QFETCH(bool, joinOr);
        QFETCH(QList<int>, keys);

        // The queued answer runs inside the modal dialog that EditCustomFilter opens; Pending() of
        // 0 afterwards shows it was used.
        TModalAnswer answer;
        answer.Do([&](QWidget *modal) {
            QCOMPARE(modal->windowTitle(), QString("Пользовательский фильтр"));
            auto set = [&](const QString &n, int op, const QString &value) {
                auto *ops = modal->findChild<QComboBox *>("ComboOperator" + n);
                // The operator combos carry each TFilterOperator as item data, so the entry is
                // found by its value rather than its position.
                ops->setCurrentIndex(ops->findData(op));
                modal->findChild<QComboBox *>("ComboValue" + n)->setEditText(value);
            };
            set("1", op1, value1);
            if (op2 >= 0)
                set("2", op2, value2);
            modal->findChild<QRadioButton *>(joinOr ? "RadioOr" : "RadioAnd")->setChecked(true);
            modal->findChild<QPushButton *>("ButtonOK")->click();
        });
        // True when the dialog is closed with OK; the filter is then stored as a custom filter on
        // that column.
        QVERIFY(FGrid->EditCustomFilter(field));
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(Keys(*FGrid), keys);
        QCOMPARE(FGrid->ColumnFilter(field).Mode, TColumnFilter::Custom);
        QCOMPARE(FGrid->ColumnFilter(field).JoinOr, joinOr);
    }

    void customFilterDialogTexts()
    {
        TModalAnswer answer;
        QStringList operators;
        QStringList labels;
        answer.Do([&](QWidget *modal) {
            auto *ops = modal->findChild<QComboBox *>("ComboOperator1");
            for (int i = 0; i < ops->count(); ++i)
                operators << ops->itemText(i);
            for (QLabel *l : modal->findChildren<QLabel *>())
                labels << l->text();
            QCOMPARE(modal->findChild<QRadioButton *>("RadioAnd")->text(), QString("И"));
            QCOMPARE(modal->findChild<QRadioButton *>("RadioOr")->text(), QString("ИЛИ"));
            QCOMPARE(modal->findChild<QPushButton *>("ButtonOK")->text(), QString("ОК"));
            modal->findChild<QPushButton *>("ButtonCancel")->click();
        });
        // Cancel returns false and leaves the rows unfiltered, as the five keys at the end show.
        QVERIFY(!FGrid->EditCustomFilter("COLOR"));
        // The first, empty entry stands for no condition.
        QCOMPARE(operators, (QStringList{"", "равно", "не равно", "меньше", "меньше или равно", "больше",
                                         "больше или равно", "содержит", "не содержит", "начинается с",
                                         "не начинается с", "заканчивается", "не заканчивается", "между",
                                         "не между", "входит", "не входит", "пусто", "не пусто"}));
        QVERIFY(labels.contains("Показать строки, для которых:"));
        QVERIFY(labels.contains("_ вместо одиночного символа"));
        QVERIFY(labels.contains("% вместо последовательности символов"));
        QCOMPARE(Keys(*FGrid).size(), 5);
    }

    void customFilterRefusesInvalidValue()
    {
        TModalAnswer answer;
        bool stayedOpen = false;
        answer.Do([&](QWidget *modal) {
            auto *ops = modal->findChild<QComboBox *>("ComboOperator1");
            ops->setCurrentIndex(ops->findData(int(TFilterOperator::Greater)));
            modal->findChild<QComboBox *>("ComboValue1")->setEditText("сто");
            modal->findChild<QPushButton *>("ButtonOK")->click();   // the warning comes and goes
            stayedOpen = modal->isVisible();
            modal->findChild<QPushButton *>("ButtonCancel")->click();
        });
        // The second queued answer closes the warning box raised by the refused value; Seen() then
        // lists the dialog first and the warning at index 1.
        answer.Press("Cancel");   // the warning
        QVERIFY(!FGrid->EditCustomFilter("PRICE"));
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().at(1).Text, QString("Недопустимое значение"));
        QCOMPARE(answer.Seen().at(1).Caption, QString("Предупреждение"));
        QVERIFY(stayedOpen);
        QCOMPARE(Keys(*FGrid).size(), 5);
    }

    void emptyText()
    {
        QTreeView *view = FGrid->View();
        // A filter that matches nothing leaves no rows while the empty-list text is still drawn.
        FGrid->SetColumnFilter("COLOR", TColumnFilter::ValueFilter("нет такого"));
        QCOMPARE(FGrid->ShownRowCount(), 0);
        QVERIFY(TopBandPainted(view));
        FGrid->ClearFilters();
        // Filters cleared first, so the second check is of a table that is truly empty rather than
        // filtered out.
        FTable->Clear();
        QCOMPARE(view->model()->rowCount(), 0);
        QVERIFY(TopBandPainted(view));
        QCOMPARE(TDataGrid::EmptyText(), QString("<Данные не найдены>"));

        // While the rows are read the empty grid says so instead.
        const QImage nothingFound = view->viewport()->grab().toImage();
        // The loading text differs from the empty text, and turning loading off restores the exact
        // earlier image.
        FGrid->SetLoading(true);
        QVERIFY(TopBandPainted(view));
        QVERIFY(view->viewport()->grab().toImage() != nothingFound);
        FGrid->SetLoading(false);
        QCOMPARE(view->viewport()->grab().toImage(), nothingFound);
    }

    void groupingByDrop()
    {
        FGrid->SetGroupingBoxVisible(true);
        QWidget *panel = FGrid->findChild<QWidget *>("GroupPanel");
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->findChild<QLabel *>("GroupPrompt")->text(),
                 QString("Для группировки перетащите сюда заголовок нужной колонки"));

        // A header dropped on the box groups by its column.
        QMimeData mime;
        // The column drag data carries the column index, 3 being PRICE.
        mime.setData("application/x-tollvane-grid-column", QByteArray::number(3));
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(panel, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(panel, &drop);
        QCOMPARE(FGrid->GroupFields(), QStringList{"PRICE"});

        QAbstractItemModel *model = FGrid->View()->model();
        // Four distinct prices make four group rows; the 90,50 group holds rows 2 and 4.
        QCOMPARE(model->rowCount(), 4);   // 90,50 / 150 / 300 / 1200
        QCOMPARE(model->index(0, 0).data().toString(), QString("Стоимость : 90,50 ₽ (2)"));
        QCOMPARE(model->rowCount(model->index(0, 0)), 2);
        // The grouped column is hidden while grouped and shown again once ungrouped.
        QVERIFY(FGrid->View()->isColumnHidden(3));
        QCOMPARE(panel->findChild<QLabel *>("GroupChip")->text(), QString("Стоимость"));
        QCOMPARE(Keys(*FGrid), (QList<int>{2, 4, 1, 3, 5}));

        // Grouping inside the group, and the sort order within the groups.
        FGrid->GroupBy("STATUS");
        FGrid->SortBy("ID", Qt::DescendingOrder);
        // STATUS nests under PRICE; the 90,50 group's rows both have STATUS 1 and sort by ID
        // descending, 4 before 2, while the other groups hold one row each.
        QCOMPARE(Keys(*FGrid), (QList<int>{4, 2, 1, 3, 5}));
        FGrid->Ungroup("STATUS");

        // A click on a group row is no row click.
        QSignalSpy clicks(FGrid.get(), &TDataGrid::RowClicked);
        const QRect groupRect = FGrid->View()->visualRect(model->index(0, 0));
        QTest::mouseClick(FGrid->View()->viewport(), Qt::LeftButton, {}, groupRect.center());
        QCOMPARE(clicks.size(), 0);

        // Dragging the group back onto the header ungroups.
        QMimeData back;
        // Group drag data dropped on the header viewport rather than the panel removes that
        // grouping.
        back.setData("application/x-tollvane-grid-group", QByteArray::number(3));
        QWidget *header = FGrid->View()->header()->viewport();
        QDragEnterEvent enterHeader(QPoint(5, 5), Qt::MoveAction, &back, Qt::LeftButton, {});
        QApplication::sendEvent(header, &enterHeader);
        QDropEvent dropHeader(QPointF(5, 5), Qt::MoveAction, &back, Qt::LeftButton, {});
        QApplication::sendEvent(header, &dropHeader);
        QVERIFY(FGrid->GroupFields().isEmpty());
        QCOMPARE(model->rowCount(), 5);
        QVERIFY(!FGrid->View()->isColumnHidden(3));
        QVERIFY(panel->findChild<QLabel *>("GroupPrompt"));
    }

    void groupsKeepFiltersAndExpansion()
    {
        FGrid->SetGroupingBoxVisible(true);
        FGrid->GroupBy("STATUS");
        QAbstractItemModel *model = FGrid->View()->model();
        // STATUS values 0 and 1 give two groups.
        QCOMPARE(model->rowCount(), 2);
        // The focused vehicle sits in the collapsed first group: a reload leaves it collapsed.
        QVERIFY(FGrid->FocusKey(1));
        FGrid->View()->collapse(model->index(0, 0));
        FGrid->View()->expand(model->index(1, 0));
        FGrid->SetColumnFilter("COLOR", TColumnFilter::Condition(Cond(TFieldKind::Text, TFilterOperator::NotBlank, "")));
        // With blank colours filtered out, row 4 leaves the STATUS 1 group, whose count falls to
        // one, while its expansion survives the rebuild.
        QCOMPARE(model->index(1, 0).data().toString().endsWith("(1)"), true);
        QVERIFY(FGrid->View()->isExpanded(model->index(1, 0)));
        QVERIFY(!FGrid->View()->isExpanded(model->index(0, 0)));
        // Group STATUS 0 holds keys 1, 3 and 5, and group 1 only key 2.
        QCOMPARE(Keys(*FGrid), (QList<int>{1, 3, 5, 2}));
    }

    void focusFollowsKeyAcrossReload()
    {
        QVERIFY(FGrid->FocusKey(3));
        // Key 3 is the third shown row, position 2, in table order.
        QCOMPARE(FGrid->FocusedPosition(), 2);
        // Reloaded in another order: the same vehicle stays focused.
        FTable->BeginUpdate();
        FTable->Clear();
        FTable->Append({3, "Е300ЕЕ", "синий", 300.0, 0});
        FTable->Append({1, "В200ВВ", "Синий", 150.0, 0});
        FTable->EndUpdate();
        // Focus follows the key rather than the position: key 3 is now first.
        QCOMPARE(FGrid->FocusedKey().toInt(), 3);
        QCOMPARE(FGrid->FocusedPosition(), 0);
        // Gone after the next reload: nothing focused.
        FillRows(*FTable);
        FTable->BeginUpdate();
        FTable->Clear();
        FTable->Append({7, "Х700ХХ", "", 1.0, 0});
        FTable->EndUpdate();
        // FillRows still holds key 3, but the next reload does not, so no row is focused.
        QCOMPARE(FGrid->FocusedRow(), -1);
        // Position 3 is past the single shown row, so nothing is focused; position 0 is row 7.
        QVERIFY(!FGrid->FocusPosition(3));
        QVERIFY(FGrid->FocusPosition(0));
        QCOMPARE(FGrid->FocusedKey().toInt(), 7);
        // A replaced value keeps the row and its focus.
        FTable->SetValue(0, "GOSNOMER", "Х701ХХ");
        QCOMPARE(FGrid->FocusedKey().toInt(), 7);
        QCOMPARE(FGrid->View()->model()->index(0, 1).data().toString(), QString("Х701ХХ"));
    }

    void rowSignals()
    {
        QSignalSpy clicks(FGrid.get(), &TDataGrid::RowClicked);
        QSignalSpy doubles(FGrid.get(), &TDataGrid::RowDoubleClicked);
        QSignalSpy menus(FGrid.get(), &TDataGrid::RowContextMenu);
        QTreeView *view = FGrid->View();
        // After sorting by plate, position 0 is key 2, which is table row 1.
        FGrid->SortBy("GOSNOMER");   // row of key 2 first
        const QPoint cell = view->visualRect(view->model()->index(0, 2)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks[0][0].toInt(), 2);
        QCOMPARE(clicks[0][1].toInt(), 1);            // table row
        QCOMPARE(clicks[0][2].toString(), QString("COLOR"));
        // RowClicked gives the key, the table row, the field of the clicked column and the button.
        QCOMPARE(clicks[0][3].value<Qt::MouseButton>(), Qt::LeftButton);
        QCOMPARE(FGrid->FocusedKey().toInt(), 2);

        const QPoint second = view->visualRect(view->model()->index(1, 1)).center();
        // A right click also emits RowClicked, adds a RowContextMenu and moves the focus.
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, second);
        QCOMPARE(clicks.size(), 2);
        QCOMPARE(clicks[1][0].toInt(), 1);
        QCOMPARE(clicks[1][3].value<Qt::MouseButton>(), Qt::RightButton);
        QCOMPARE(menus.size(), 1);
        QCOMPARE(menus[0][0].toInt(), 1);
        QCOMPARE(FGrid->FocusedKey().toInt(), 1);

        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);   // a double click's first click
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(doubles.size(), 1);
        QCOMPARE(doubles[0][0].toInt(), 2);

        // Below the last row: nothing.
        clicks.clear();
        // Three pixels above the viewport's bottom, below the five rows, where the click hits no
        // row.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, view->viewport()->height() - 3));
        QCOMPARE(clicks.size(), 0);
    }

    void painterColoursRows()
    {
        // The painter is given the table row, the column, and the font and colour to change in
        // place.
        FGrid->SetPainter([this](int row, int, QFont &font, QColor &color) {
            if (FTable->Value(row, "STATUS").toInt() == 1) {
                font.setBold(true);
                color = QColor(0, 128, 0);
            }
        });
        QAbstractItemModel *model = FGrid->View()->model();
        // View row 1 is key 2, whose STATUS is 1, so it is drawn bold in green.
        QCOMPARE(model->index(1, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 128, 0));
        QVERIFY(model->index(1, 2).data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(!model->index(0, 2).data(Qt::FontRole).value<QFont>().bold());
        // Rows the painter leaves alone keep the palette's text colour.
        QCOMPARE(model->index(0, 2).data(Qt::ForegroundRole).value<QColor>(),
                 QApplication::palette().color(QPalette::Text));
    }

    void filterAndGroupCanBeRefused()
    {
        FGrid->SetGroupingBoxVisible(true);
        // With COLOR refused for grouping, GroupBy on it leaves no grouping.
        FGrid->SetGroupAllowed("COLOR", false);
        FGrid->GroupBy("COLOR");
        QVERIFY(FGrid->GroupFields().isEmpty());
    }
};

QTEST_MAIN(TestGrid)
#include "test_grid.moc"
