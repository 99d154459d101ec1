// The table's compact storage keeps every value as it was given (money to
// the kopeck, blanks apart from zeros and empty texts) and the grid shows the
// same sorted and filtered rows as the values given would order.
#include <QtTest>

#include <algorithm>
#include <numeric>

#include "platform/DataGrid.h"
#include "platform/GridFilter.h"
#include "platform/MemTable.h"

namespace {

const QStringList FieldNames{"ID", "NUMBER", "SUMMA", "RATE", "WHEN", "PAID", "NOTE"};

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
    QList<QVariantList> rows;
    const QStringList numbers{"А100АА77", "в200вв", "", "А100АА77", "Х9"};
    const QList<QVariant> sums{150.07, 0.0, QVariant(), 99999999.99, -12.5, 0.01};
    const QList<QVariant> notes{"наличными", QVariant(), "", "карта", "наличными", "Ёлка"};
    for (int i = 0; i < 60; ++i) {
        const QVariant number = i % 7 == 3 ? QVariant() : QVariant(numbers.at(i % numbers.size()));
        const QVariant when = i % 9 == 4 ? QVariant() : QVariant(45000.0 + (i * 37 % 23) + (i % 5) / 24.0);
        const QVariant paid = i % 11 == 5 ? QVariant() : QVariant(i % 3 == 0);
        const QVariant rate = i % 8 == 2 ? QVariant() : QVariant((i * 13 % 17) * 0.25);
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
    std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
        return CompareValues(kind, rows.at(a).at(field), rows.at(b).at(field)) < 0;
    });
    if (order == Qt::DescendingOrder)
        std::reverse(positions.begin(), positions.end());
    return positions;
}

} // namespace

class TestCompactTable : public QObject {
    Q_OBJECT
private slots:
    void valuesComeBackAsGiven()
    {
        TMemTable table;
        DefineFields(table);
        const QList<QVariantList> rows = Rows();
        table.Reserve(int(rows.size()));
        for (const QVariantList &row : rows)
            table.Append(row);
        QCOMPARE(table.RecordCount(), int(rows.size()));
        for (int r = 0; r < rows.size(); ++r)
            for (int f = 0; f < table.FieldCount(); ++f) {
                const QVariant given = rows.at(r).at(f);
                const QVariant kept = table.Value(r, f);
                const QString where = QString("row %1, %2").arg(r).arg(FieldNames.at(f));
                QVERIFY2(kept.isNull() == given.isNull(), qPrintable(where));
                QVERIFY2(kept == given, qPrintable(where + ": " + kept.toString() + " / " + given.toString()));
                QCOMPARE(table.DisplayText(r, f), TMemTable::DefaultText(table.Field(f).Kind, given));
            }
        // A text changed later joins the pool like the others.
        table.SetValue(2, "NOTE", "наличными");
        QCOMPARE(table.Value(2, "NOTE").toString(), QString("наличными"));
        table.SetValue(2, "SUMMA", 10.005);
        QCOMPARE(table.Value(2, "SUMMA").toDouble(), 10.01);
        table.Clear();
        QCOMPARE(table.RecordCount(), 0);
        table.Append({1});
        QVERIFY(table.Value(0, "NOTE").isNull());
        QVERIFY(table.Value(0, "SUMMA").isNull());
    }

    void gridOrdersAsTheValues_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<bool>("descending");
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
        if (value.isValid())
            filter.Values << value;
        grid.SetColumnFilter(FieldNames.at(field), filter);
        QList<int> expected;
        for (int r = 0; r < rows.size(); ++r)
            if (filter.Matches(table.Field(field).Kind, rows.at(r).at(field)))
                expected << r;
        QVERIFY(!expected.isEmpty());
        QCOMPARE(grid.ShownRows(), expected);
    }
};

QTEST_MAIN(TestCompactTable)
#include "test_compact_table.moc"
