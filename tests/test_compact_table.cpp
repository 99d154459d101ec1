// The table's compact storage keeps every value as it was given (money to
// the kopeck, blanks apart from zeros and empty texts) and the grid shows the
// same sorted and filtered rows as the values given would order; rows a
// worker filled and arranged show as the grid would arrange them itself.
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <numeric>

#include "platform/DataGrid.h"
#include "platform/GridArrange.h"
#include "platform/GridFilter.h"
#include "platform/MemTable.h"

namespace {

// Same order as DefineFields, so a field's index here is its index in the table.
const QStringList FieldNames{"ID", "NUMBER", "SUMMA", "RATE", "WHEN", "PAID", "NOTE"};

// One field of each kind, seven in all; the third value is a text length, as the three-character
// field in typedValuesEqualTheGivenValues shows by cutting longer text.
void DefineFields(TMemTable &table)
{
    table.AddField({"ID", TFieldKind::Integer, 0});
    table.AddField({"NUMBER", TFieldKind::Text, 20});
    table.AddField({"SUMMA", TFieldKind::Currency, 0});
    table.AddField({"RATE", TFieldKind::Float, 0});
    table.AddField({"WHEN", TFieldKind::DateTime, 0});
    table.AddField({"PAID", TFieldKind::Boolean, 0});
    table.AddField({"NOTE", TFieldKind::Text, 0});
}

// Rows with repeated and blank values in every column.
QList<QVariantList> Rows()
{
    // Sixty rows; the different moduli used for each column put blanks and repeats in different
    // rows, so no two columns share a pattern.
    QList<QVariantList> rows;
    const QStringList numbers{"А100АА77", "в200вв", "", "А100АА77", "Х9"};
    const QList<QVariant> sums{150.07, 0.0, QVariant(), 99999999.99, -12.5, 0.01};
    const QList<QVariant> notes{"наличными", QVariant(), "", "карта", "наличными", "Ёлка"};
    for (int i = 0; i < 60; ++i) {
        // A blank every seventh row from row 3, and otherwise five numbers in turn, one of them
        // empty, so row 2 holds an empty text while row 3 holds a blank.
        const QVariant number = i % 7 == 3 ? QVariant() : QVariant(numbers.at(i % numbers.size()));
        // Whole days from 45000 plus a fraction in steps of 1/24; for example row 1 is 45014 +
        // 1/24, and every ninth row from row 4 is blank.
        const QVariant when = i % 9 == 4 ? QVariant() : QVariant(45000.0 + (i * 37 % 23) + (i % 5) / 24.0);
        // True every third row starting at row 0, blank every eleventh row from row 5.
        const QVariant paid = i % 11 == 5 ? QVariant() : QVariant(i % 3 == 0);
        // Multiples of 0.25, which are exact in binary, so equal rates compare equal.
        const QVariant rate = i % 8 == 2 ? QVariant() : QVariant((i * 13 % 17) * 0.25);
        // ID i * 31 % 19 repeats values; every tenth row from row 9 is blank. SUMMA cycles through
        // six values that include a blank, a zero, a negative value and a very large one.
        rows.append({i % 10 == 9 ? QVariant() : QVariant(i * 31 % 19), number, sums.at(i % sums.size()), rate, when,
                     paid, notes.at(i % notes.size())});
    }
    return rows;
}

// The rows in the order of a stable ascending sort of the given values; the
// grid's descending order is that order turned round, equal rows included.
QList<int> SortedRows(const QList<QVariantList> &rows, int field, TFieldKind kind, Qt::SortOrder order)
{
    QList<int> positions(rows.size());
    std::iota(positions.begin(), positions.end(), 0);
    // A stable sort on CompareValues keeps rows with equal values in the order they were given.
    std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
        return CompareValues(kind, rows.at(a).at(field), rows.at(b).at(field)) < 0;
    });
    // The whole list is turned round, so in descending order equal rows come last-given first.
    if (order == Qt::DescendingOrder)
        std::reverse(positions.begin(), positions.end());
    return positions;
}

// How a grid is asked to show its rows: sorted, filtered, grouped.
struct TShapeCase {
    // -1 means the grid is not sorted or filtered on any field.
    int SortField = -1;
    bool Descending = false;
    int FilterField = -1;
    QVariant FilterValue;
    QStringList GroupFields;
};

// Applies the sort, then the filter, then each grouping in the order listed.
void ApplyShape(TDataGrid &grid, const TShapeCase &shape)
{
    if (shape.SortField >= 0)
        grid.SortBy(FieldNames.at(shape.SortField), shape.Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (shape.FilterField >= 0)
        grid.SetColumnFilter(FieldNames.at(shape.FilterField), TColumnFilter::ValueFilter(shape.FilterValue));
    for (const QString &field : shape.GroupFields)
        grid.GroupBy(field);
}

// Every line the view shows, group lines with their counts, as texts.
QStringList ShownLines(TDataGrid &grid)
{
    // Expanded first so the walk reaches the rows under every group line.
    grid.ExpandAll();
    QStringList lines;
    const QAbstractItemModel *model = grid.View()->model();
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex index = model->index(r, 0, parent);
            // Each line is the text of column 0 and column 2, joined with '|'.
            lines << model->data(index).toString() + QLatin1Char('|') + model->data(model->index(r, 2, parent)).toString();
            // Depth first: each line is followed by the lines under it before the next sibling.
            walk(index);
        }
    };
    walk({});
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(TShapeCase)
Q_DECLARE_METATYPE(std::vector<int>)

class TestCompactTable : public QObject {
    Q_OBJECT
private slots:
    void valuesComeBackAsGiven()
    {
        TMemTable table;
        DefineFields(table);
        const QList<QVariantList> rows = Rows();
        // Space is reserved for all rows before appending; the count must still match.
        table.Reserve(int(rows.size()));
        for (const QVariantList &row : rows)
            table.Append(row);
        QCOMPARE(table.RecordCount(), int(rows.size()));
        for (int r = 0; r < rows.size(); ++r)
            for (int f = 0; f < table.FieldCount(); ++f) {
                const QVariant given = rows.at(r).at(f);
                const QVariant kept = table.Value(r, f);
                const QString where = QString("row %1, %2").arg(r).arg(FieldNames.at(f));
                // Null-ness is compared on its own, so a blank stored as zero or empty text fails
                // here whatever == makes of it.
                QVERIFY2(kept.isNull() == given.isNull(), qPrintable(where));
                QVERIFY2(kept == given, qPrintable(where + ": " + kept.toString() + " / " + given.toString()));
                // The grid's text for each cell must be the default text for its kind and the
                // given value.
                QCOMPARE(table.DisplayText(r, f), TMemTable::DefaultText(table.Field(f).Kind, given));
            }
        // A text changed later joins the pool like the others.
        table.SetValue(2, "NOTE", "наличными");
        QCOMPARE(table.Value(2, "NOTE").toString(), QString("наличными"));
        // 10.005 is kept as 10.01, so money is stored to the kopeck.
        table.SetValue(2, "SUMMA", 10.005);
        QCOMPARE(table.Value(2, "SUMMA").toDouble(), 10.01);
        table.Clear();
        QCOMPARE(table.RecordCount(), 0);
        // Only ID is given; every later field must read back as blank, not zero or empty text.
        table.Append({1});
        QVERIFY(table.Value(0, "NOTE").isNull());
        QVERIFY(table.Value(0, "SUMMA").isNull());
    }

    void gridOrdersAsTheValues_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<bool>("descending");
        // Two rows per field: ascending and descending, fourteen in all.
        for (int f = 0; f < FieldNames.size(); ++f) {
            QTest::addRow("%s up", qPrintable(FieldNames.at(f))) << f << false;
            QTest::addRow("%s down", qPrintable(FieldNames.at(f))) << f << true;
        }
    }
    void gridOrdersAsTheValues()
    {
        QFETCH(int, field);
        QFETCH(bool, descending);
        TMemTable table;
        DefineFields(table);
        const QList<QVariantList> rows = Rows();
        for (const QVariantList &row : rows)
            table.Append(row);
        TDataGrid grid(&table);
        const Qt::SortOrder order = descending ? Qt::DescendingOrder : Qt::AscendingOrder;
        grid.SortBy(FieldNames.at(field), order);
        // The grid must show exactly the stable order, ties included.
        QCOMPARE(grid.ShownRows(), SortedRows(rows, field, table.Field(field).Kind, order));
    }

    void gridFiltersAsTheValues_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("number chosen") << 1 << int(TColumnFilter::ByValues) << QVariant("А100АА77");
        QTest::newRow("empty number") << 1 << int(TColumnFilter::ByValues) << QVariant("");
        QTest::newRow("amount to the kopeck") << 2 << int(TColumnFilter::ByValues) << QVariant(150.07);
        QTest::newRow("zero amount") << 2 << int(TColumnFilter::ByValues) << QVariant(0.0);
        QTest::newRow("blank amounts") << 2 << int(TColumnFilter::Blanks) << QVariant();
        QTest::newRow("notes given") << 6 << int(TColumnFilter::NonBlanks) << QVariant();
        QTest::newRow("blank moments") << 4 << int(TColumnFilter::Blanks) << QVariant();
        QTest::newRow("paid") << 5 << int(TColumnFilter::ByValues) << QVariant(true);
    }
    void gridFiltersAsTheValues()
    {
        QFETCH(int, field);
        QFETCH(int, mode);
        QFETCH(QVariant, value);
        TMemTable table;
        DefineFields(table);
        const QList<QVariantList> rows = Rows();
        for (const QVariantList &row : rows)
            table.Append(row);
        TDataGrid grid(&table);
        TColumnFilter filter;
        filter.Mode = TColumnFilter::TMode(mode);
        // Blanks and NonBlanks take no value, so Values stays empty for them.
        if (value.isValid())
            filter.Values << value;
        grid.SetColumnFilter(FieldNames.at(field), filter);
        QList<int> expected;
        // Expected rows come from the same filter applied to the given values, so the grid must
        // agree with Matches on what it stored.
        for (int r = 0; r < rows.size(); ++r)
            if (filter.Matches(table.Field(field).Kind, rows.at(r).at(field)))
                expected << r;
        // Every case must match at least one row, so an empty grid can't pass against an empty
        // list.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(grid.ShownRows(), expected);
    }

    void workerRowsShowAsTheGridArrangesThem_data()
    {
        QTest::addColumn<TShapeCase>("shape");
        QTest::newRow("as read") << TShapeCase{};
        QTest::newRow("amount down") << TShapeCase{2, true, -1, {}, {}};
        QTest::newRow("number up, one note") << TShapeCase{1, false, 6, QVariant("наличными"), {}};
        QTest::newRow("grouped by paid") << TShapeCase{-1, false, -1, {}, {"PAID"}};
        QTest::newRow("grouped by number, sorted down by it")
            << TShapeCase{1, true, -1, {}, {"NUMBER"}};
        QTest::newRow("two groupings, moment up") << TShapeCase{4, false, -1, {}, {"PAID", "NOTE"}};
    }
    void workerRowsShowAsTheGridArrangesThem()
    {
        QFETCH(TShapeCase, shape);
        // Both tables get the same rows: own by Append, taken through rows arranged outside the
        // grid and then handed over.
        TMemTable own, taken;
        DefineFields(own);
        DefineFields(taken);
        for (const QVariantList &row : Rows())
            own.Append(row);
        TDataGrid arrangedHere(&own);
        TDataGrid arrangedByWorker(&taken);
        ApplyShape(arrangedHere, shape);
        // The shape is set while taken is still empty, so Shape() below carries the sort, filter
        // and groups.
        ApplyShape(arrangedByWorker, shape);
        TMemRows rows = taken.NewRows();
        for (const QVariantList &row : Rows())
            rows.Append(row);
        // ArrangedRows arranges the rows for the shape and TakeRows replaces the grid's rows with
        // them.
        arrangedByWorker.TakeRows(ArrangedRows(std::move(rows), arrangedByWorker.Shape()));
        QCOMPARE(taken.RecordCount(), own.RecordCount());
        QCOMPARE(arrangedByWorker.ShownRows(), arrangedHere.ShownRows());
        QCOMPARE(arrangedByWorker.GroupRowCount(), arrangedHere.GroupRowCount());
        QCOMPARE(ShownLines(arrangedByWorker), ShownLines(arrangedHere));
    }

    // Sorted by the operator while the worker arranged for the older order:
    // the rows show in the newer one.
    void rowsArrangedForAnOlderShapeFollowTheNewer()
    {
        // The rows are arranged for a SUMMA ascending shape after the grid has been resorted by ID
        // descending; the grid must show the ID order.
        TMemTable table;
        DefineFields(table);
        TDataGrid grid(&table);
        grid.SortBy("SUMMA", Qt::AscendingOrder);
        const TGridShape older = grid.Shape();
        grid.SortBy("ID", Qt::DescendingOrder);
        TMemRows rows = table.NewRows();
        const QList<QVariantList> values = Rows();
        for (const QVariantList &row : values)
            rows.Append(row);
        grid.TakeRows(ArrangedRows(std::move(rows), older));
        // Field 0 is ID; the stable descending order of the given values is expected.
        QCOMPARE(grid.ShownRows(), SortedRows(values, 0, TFieldKind::Integer, Qt::DescendingOrder));
    }

    // The typed setters a worker fills with store what the values would.
    void typedValuesEqualTheGivenValues()
    {
        TMemTable table;
        DefineFields(table);
        // Field 7, SHORT, is at most three characters.
        table.AddField({"SHORT", TFieldKind::Text, 3});
        TMemRows typed = table.NewRows();
        TMemRows given = table.NewRows();
        // PAID (field 5) is never set and must stay blank; NOTE is set to an empty text and must
        // not be blank.
        const int row = typed.AppendBlank();
        typed.SetInteger(row, 0, 17);
        typed.SetText(row, 1, "А100АА77");
        typed.SetMoney(row, 2, 150.07);
        typed.SetReal(row, 3, 0.25);
        typed.SetReal(row, 4, 45000.5);
        typed.SetText(row, 6, "");
        typed.SetText(row, 7, "абвгд");
        // The same row through Append, as a reference for each typed setter.
        given.Append({17, "А100АА77", 150.07, 0.25, 45000.5, QVariant(), "", "абвгд"});
        for (int f = 0; f < table.FieldCount(); ++f)
            QCOMPARE(typed.Value(row, f), given.Value(0, f));
        // Five characters set, three kept.
        QCOMPARE(typed.Value(row, 7).toString(), QString("абв"));
        QVERIFY(typed.Value(row, 5).isNull());
        QVERIFY(!typed.Value(row, 6).isNull());
    }

    // Rows chosen from others keep every value of the rows chosen, in the
    // order chosen, whether all rows are taken again (reordered) or some;
    // texts kept as a row's own are its values like pooled ones, and the grid
    // orders them alike.
    void chosenRowsKeepTheirValues_data()
    {
        QTest::addColumn<std::vector<int>>("chosen");
        std::vector<int> reversed(60);
        // Row numbers 59 down to 0, every row taken in reverse.
        std::iota(reversed.rbegin(), reversed.rend(), 0);
        QTest::newRow("all, reversed") << reversed;
        // Row 3 twice, plus the first and last rows; a repeated row must appear twice.
        QTest::newRow("some, repeated") << std::vector<int>{5, 3, 3, 59, 0};
        QTest::newRow("none") << std::vector<int>{};
    }
    void chosenRowsKeepTheirValues()
    {
        QFETCH(std::vector<int>, chosen);
        TMemTable table;
        DefineFields(table);
        TMemRows rows = table.NewRows();
        const QList<QVariantList> values = Rows();
        for (const QVariantList &given : values) {
            const int row = rows.Append(given);
            // Numbers as a row's own text: the same values.
            if (!given.at(1).isNull())
                rows.SetOwnText(row, 1, given.at(1).toString());
        }
        // Copies the chosen rows in the order given, repeats included.
        const TMemRows picked = rows.Selected(chosen);
        QCOMPARE(picked.Count(), int(chosen.size()));
        for (int i = 0; i < picked.Count(); ++i)
            for (int f = 0; f < table.FieldCount(); ++f)
                QCOMPARE(picked.Value(i, f), values.at(chosen[size_t(i)]).at(f));
        for (int i = 0; i < picked.Count(); ++i)
            QCOMPARE(picked.Text(i, 1), values.at(chosen[size_t(i)]).at(1).toString());
        TDataGrid grid(&table);
        // A copy of picked goes to the grid, arranged for an empty shape.
        grid.TakeRows(ArrangedRows(TMemRows(picked), TGridShape{}));
        // No order given; the comparison below expects ascending.
        grid.SortBy("NUMBER");
        QList<QVariantList> chosenValues;
        for (const int row : chosen)
            chosenValues << values.at(row);
        QCOMPARE(grid.ShownRows(), SortedRows(chosenValues, 1, TFieldKind::Text, Qt::AscendingOrder));
    }
};

QTEST_MAIN(TestCompactTable)
#include "test_compact_table.moc"
