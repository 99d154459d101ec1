// The grids' filter vocabulary: the periods around today, "между" and
// "входит", and the filter builder with its files, on real widgets.
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "platform/DataGrid.h"
#include "platform/GridFilterDialog.h"
#include "platform/TDateTime.h"
#include "tests/support/ModalAnswer.h"

namespace {

// A Wednesday; its week runs from Monday 14.12.2026 to Sunday 20.12.2026.
const QDate FixedToday(2026, 12, 16);

// Builds a TDateTime from calendar fields through DateTimeFromQt; hour and minute default to
// midnight and seconds are always zero, so the rows in betweenAndIn_data can test exact boundaries
// such as 12:01 against 12:00.
TDateTime Moment(int year, int month, int day, int hour = 0, int minute = 0)
{
    return DateTimeFromQt(QDateTime(QDate(year, month, day), QTime(hour, minute)));
}

// Parses typed filter text into a condition. If parsing fails, it stops the whole run with qFatal,
// so a mistyped data row fails loudly instead of going on to be tested with a half-filled
// condition.
TFilterCondition Parsed(TFieldKind kind, TFilterOperator op, const QString &text)
{
    TFilterCondition c;
    if (!ParseFilterValue(kind, op, text, c))
        qFatal("bad test value %s", qPrintable(text));
    return c;
}

// ID, GOSNOMER, WHEN (entry time), SUMMA
void FillTable(TMemTable &table)
{
    // Column order matters: Keys reads "ID", and the builder tests pass the indexes {0, 1, 2, 3},
    // so all four fields are offered.
    table.AddField({"ID", TFieldKind::Integer, 0, "ID"});
    table.AddField({"GOSNOMER", TFieldKind::Text, 20, "Госномер"});
    table.AddField({"WHEN", TFieldKind::DateTime, 0, "Время въезда"});
    table.AddField({"SUMMA", TFieldKind::Integer, 0, "Сумма"});
    // Uses the real date, not FixedToday, because the grid's own filters judge "сегодня" and
    // "последние 7 дней" against the clock. Row 1 is today, row 2 is late yesterday, and row 3
    // lies 40 days back, outside any seven-day period.
    const QDate today = QDate::currentDate();
    table.Append({1, "А100АА77", DateTimeFromQt(QDateTime(today, QTime(8, 30))), 100});
    table.Append({2, "В200ВВ77", DateTimeFromQt(QDateTime(today.addDays(-1), QTime(23, 59))), 250});
    table.Append({3, "Е300ЕЕ77", DateTimeFromQt(QDateTime(today.addDays(-40), QTime(12, 0))), 400});
    // Row 4 has no entry time, so it fails every period. Its sum of 800 is what lets it pass
    // "Сумма больше или равно 800" in an ИЛИ filter.
    table.Append({4, "К400КК77", QVariant(), 800});
}

// Turns the grid's shown row indexes into their ID values, in ShownRows order. The tests compare
// them with ordered lists, so both the order and which rows are shown count.
QList<int> Keys(const TDataGrid &grid)
{
    QList<int> keys;
    for (int row : grid.ShownRows())
        keys << grid.Table()->Value(row, "ID").toInt();
    return keys;
}

// Pairs a field name with a parsed condition, giving one builder line.
TBuilderCondition On(const QString &field, const TFilterCondition &condition)
{
    return TBuilderCondition{field, condition};
}

} // namespace

class TestGridVocabulary : public QObject {
    Q_OBJECT

private slots:
    // Each row is tagged by the operator's Russian name, and periodDays checks that tag against
    // FilterOperatorName. An invalid QDate marks an open end: Past has no first day and Future has
    // no last day.
    void periodDays_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        using O = TFilterOperator;
        // The operator is stored as an int because the data column is declared as int; periodDays
        // turns it back into TFilterOperator.
        const auto row = [](const char *name, O op, QDate first, QDate last) {
            QTest::newRow(name) << int(op) << first << last;
        };
        row("вчера", O::Yesterday, QDate(2026, 12, 15), QDate(2026, 12, 15));
        row("сегодня", O::Today, FixedToday, FixedToday);
        row("завтра", O::Tomorrow, QDate(2026, 12, 17), QDate(2026, 12, 17));
        // The count includes today: 16 − 6 = 10, so 10.12 through 16.12 is seven days.
        row("последние 7 дней", O::Last7Days, QDate(2026, 12, 10), FixedToday);
        // A "неделя" is a whole Monday-to-Sunday week, so the last week is the one before the week
        // of 14.12, which is 07.12 to 13.12.
        row("последняя неделя", O::LastWeek, QDate(2026, 12, 7), QDate(2026, 12, 13));
        row("последние 14 дней", O::Last14Days, QDate(2026, 12, 3), FixedToday);
        // Two whole weeks before the current one: from Monday 30.11 to Sunday 13.12.
        row("последние две недели", O::LastTwoWeeks, QDate(2026, 11, 30), QDate(2026, 12, 13));
        row("последние 30 дней", O::Last30Days, QDate(2026, 11, 17), FixedToday);
        // A calendar month, not 30 days back: the whole of November.
        row("последний месяц", O::LastMonth, QDate(2026, 11, 1), QDate(2026, 11, 30));
        row("последний год", O::LastYear, QDate(2025, 1, 1), QDate(2025, 12, 31));
        // Ends yesterday, so today is neither past nor future.
        row("в прошлом", O::Past, QDate(), QDate(2026, 12, 15));
        row("эта неделя", O::ThisWeek, QDate(2026, 12, 14), QDate(2026, 12, 20));
        row("этот месяц", O::ThisMonth, QDate(2026, 12, 1), QDate(2026, 12, 31));
        row("этот год", O::ThisYear, QDate(2026, 1, 1), QDate(2026, 12, 31));
        row("следующие 7 дней", O::Next7Days, FixedToday, QDate(2026, 12, 22));
        row("следующая неделя", O::NextWeek, QDate(2026, 12, 21), QDate(2026, 12, 27));
        row("следующие 14 дней", O::Next14Days, FixedToday, QDate(2026, 12, 29));
        row("следующие две недели", O::NextTwoWeeks, QDate(2026, 12, 21), QDate(2027, 1, 3));
        // 16.12 plus 29 days is 14.01.2027, which is thirty days counting today.
        row("следующие 30 дней", O::Next30Days, FixedToday, QDate(2027, 1, 14));
        row("следующий месяц", O::NextMonth, QDate(2027, 1, 1), QDate(2027, 1, 31));
        row("следующий год", O::NextYear, QDate(2027, 1, 1), QDate(2027, 12, 31));
        row("в будущем", O::Future, QDate(2026, 12, 17), QDate());
    }

    // Each period against a fixed Wednesday, its bounds and the moments just
    // outside them; the name is the one the filter lists show.
    void periodDays()
    {
        QFETCH(int, op);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        // Checks that the data tag is the shown name, so a renamed operator fails here as well.
        const auto period = TFilterOperator(op);
        QCOMPARE(FilterOperatorName(period), QString::fromUtf8(QTest::currentDataTag()));
        // Today is passed in, so the expected ranges do not depend on the day the test runs.
        const TDayRange range = PeriodDays(period, FixedToday);
        QCOMPARE(range.First, first);
        QCOMPARE(range.Last, last);
        TFilterCondition c;
        // Periods take no typed value, so an empty text must still parse.
        QVERIFY(ParseFilterValue(TFieldKind::DateTime, period, QString(), c));
        const auto matches = [&](const QDateTime &at) {
            return ConditionMatchesOn(TFieldKind::DateTime, c, DateTimeFromQt(at), FixedToday);
        };
        // Bounds are whole days: midnight of the first day matches, and the last second of the day
        // before does not.
        if (first.isValid()) {
            QVERIFY(matches(QDateTime(first, QTime(0, 0))));
            QVERIFY(!matches(QDateTime(first.addDays(-1), QTime(23, 59, 59))));
        } else {
            // An open start must still reach a moment decades back.
            QVERIFY(matches(QDateTime(QDate(1990, 1, 1), QTime(12, 0))));
        }
        // The last day is covered up to 23:59:59, and midnight of the next day is already outside.
        if (last.isValid()) {
            QVERIFY(matches(QDateTime(last, QTime(23, 59, 59))));
            QVERIFY(!matches(QDateTime(last.addDays(1), QTime(0, 0))));
        } else {
            // An open end must still reach a moment decades ahead.
            QVERIFY(matches(QDateTime(QDate(2090, 1, 1), QTime(12, 0))));
        }
        // A row without a moment is in no period.
        QVERIFY(!ConditionMatchesOn(TFieldKind::DateTime, c, QVariant(), FixedToday));
    }

    void periodsOfferedForDatesOnly()
    {
        const QList<TFilterOperator> dates = FilterOperatorsFor(TFieldKind::DateTime);
        QVERIFY(dates.contains(TFilterOperator::Yesterday));
        QVERIFY(dates.contains(TFilterOperator::Future));
        // Of the 34 operators offered for dates, 22 are the periods listed in periodDays_data.
        QCOMPARE(int(dates.count()), 6 + 4 + 2 + 22);
        QVERIFY(!FilterOperatorsFor(TFieldKind::Text).contains(TFilterOperator::Today));
        QVERIFY(FilterOperatorsFor(TFieldKind::Text).contains(TFilterOperator::In));
        QVERIFY(!FilterOperatorsFor(TFieldKind::Boolean).contains(TFilterOperator::Between));
        // Periods take no value, which is why the builder disables the value box once one is
        // chosen.
        QVERIFY(!FilterOperatorTakesValue(TFilterOperator::LastMonth));
    }

    void betweenAndIn_data()
    {
        // Kind and operator are stored as ints and converted back in betweenAndIn.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("matches");
        using O = TFilterOperator;
        using K = TFieldKind;
        const auto row = [](const char *name, K kind, O op, const char *typed, const QVariant &value, bool m) {
            QTest::newRow(name) << int(kind) << int(op) << QString::fromUtf8(typed) << value << m;
        };
        // Both bounds are inclusive: 100 and 250 each match "100; 250".
        row("between low bound", K::Integer, O::Between, "100; 250", 100, true);
        row("between high bound", K::Integer, O::Between, "100; 250", 250, true);
        row("between outside", K::Integer, O::Between, "100; 250", 251, false);
        // Reversed bounds are still read as a range, so 180 lies between 250 and 100.
        row("between bounds reversed", K::Integer, O::Between, "250;100", 180, true);
        row("not between outside", K::Integer, O::NotBetween, "100; 250", 800, true);
        row("not between inside", K::Integer, O::NotBetween, "100; 250", 180, false);
        // A blank value lies in no range, so NotBetween keeps it and Between drops it.
        row("not between blank", K::Integer, O::NotBetween, "100; 250", QVariant(), true);
        row("between blank", K::Integer, O::Between, "100; 250", QVariant(), false);
        // Bounds without a time cover whole days: 23:10 on 12.12 still matches, while midnight on
        // 13.12 does not.
        row("between days, last day's evening", K::DateTime, O::Between, "01.12.2026; 12.12.2026",
            Moment(2026, 12, 12, 23, 10), true);
        row("between days, the day after", K::DateTime, O::Between, "01.12.2026; 12.12.2026",
            Moment(2026, 12, 13, 0, 0), false);
        // Bounds with times are exact moments, so 12:01 falls just after 12:00.
        row("between moments", K::DateTime, O::Between, "12.12.2026 08:00; 12.12.2026 12:00",
            Moment(2026, 12, 12, 12, 1), false);
        // Texts compare by order: "Ваз" sorts between "Б" and "Г".
        row("between texts", K::Text, O::Between, "Б; Г", "Ваз", true);
        row("in texts", K::Text, O::In, "А100АА77; В200ВВ77", "В200ВВ77", true);
        // In ignores case, so a lower-case plate matches the upper-case one.
        row("in texts, other case", K::Text, O::In, "а100аа77", "А100АА77", true);
        row("in texts, absent", K::Text, O::In, "А100АА77; В200ВВ77", "Е300ЕЕ77", false);
        row("not in texts", K::Text, O::NotIn, "А100АА77; В200ВВ77", "Е300ЕЕ77", true);
        row("not in texts, listed", K::Text, O::NotIn, "А100АА77; В200ВВ77", "А100АА77", false);
        // A decimal comma is accepted for a Currency field.
        row("in numbers", K::Currency, O::In, "90,5; 150", 150.0, true);
        // In with dates matches any time on a listed day.
        row("in days", K::DateTime, O::In, "12.12.2026; 14.12.2026", Moment(2026, 12, 14, 9, 30), true);
    }

    void betweenAndIn()
    {
        QFETCH(int, kind);
        QFETCH(int, op);
        QFETCH(QString, typed);
        QFETCH(QVariant, value);
        QFETCH(bool, matches);
        const TFilterCondition c = Parsed(TFieldKind(kind), TFilterOperator(op), typed);
        // Each row's value is matched against a condition built from its typed text.
        QCOMPARE(ConditionMatches(TFieldKind(kind), c, value), matches);
    }

    void betweenAndInRefuseBadValues()
    {
        TFilterCondition c;
        // Between needs exactly two values, and both one and three are refused.
        QVERIFY(!ParseFilterValue(TFieldKind::Integer, TFilterOperator::Between, "100", c));
        QVERIFY(!ParseFilterValue(TFieldKind::Integer, TFilterOperator::Between, "1; 2; 3", c));
        // An In list is refused as a whole if any item cannot be read as the field's kind.
        QVERIFY(!ParseFilterValue(TFieldKind::Integer, TFilterOperator::In, "1; сто", c));
        // Period words are not accepted as a bound; only a typed date is.
        QVERIFY(!ParseFilterValue(TFieldKind::DateTime, TFilterOperator::NotBetween, "01.12.2026; вчера", c));
        // What was read is shown again as it would be typed.
        const TFieldDef when{"WHEN", TFieldKind::DateTime, 0, "Время"};
        // The value is shown again with the separator normalised to "; " and without the time
        // part, since the bounds were days.
        QCOMPARE(FilterValueText(when, Parsed(TFieldKind::DateTime, TFilterOperator::Between, "01.12.2026;12.12.2026")),
                 QString("01.12.2026; 12.12.2026"));
    }

    // The column's "Пользовательский фильтр" offers them too.
    void customFilterTakesBetween()
    {
        TMemTable table;
        FillTable(table);
        TDataGrid grid(&table);
        grid.show();
        // The answer is arranged before EditCustomFilter opens the modal dialog, and the callback
        // then fills in the dialog and presses OK.
        TModalAnswer answer;
        QStringList offered;
        answer.Do([&](QWidget *modal) {
            auto *ops = modal->findChild<QComboBox *>("ComboOperator1");
            for (int i = 0; i < ops->count(); ++i)
                offered << ops->itemText(i);
            // The operator is picked by its item data, the int of TFilterOperator, rather than by
            // its shown text.
            ops->setCurrentIndex(ops->findData(int(TFilterOperator::Between)));
            modal->findChild<QComboBox *>("ComboValue1")->setEditText("200; 500");
            modal->findChild<QPushButton *>("ButtonOK")->click();
        });
        // Sums 250 and 400 lie within 200 to 500, while 100 and 800 do not, which leaves IDs 2 and
        // 3.
        QVERIFY(grid.EditCustomFilter("SUMMA"));
        QCOMPARE(Keys(grid), (QList<int>{2, 3}));
        QVERIFY(grid.FilterText().contains("Сумма между 200; 500"));
        QVERIFY(offered.contains("не входит"));
    }

    void builderTexts()
    {
        TMemTable table;
        FillTable(table);
        // The lambda gives no value list for any column, so the value boxes start out empty.
        TFormFilterBuilder builder(&table, {0, 1, 2, 3}, [](int) { return QStringList(); });
        QCOMPARE(builder.windowTitle(), QString("Построитель фильтра"));
        QCOMPARE(TFormFilterBuilder::FileFilter(), QString("Фильтры (*.flt)"));
        QCOMPARE(TFormFilterBuilder::DefaultFileName(), QString("Безымянный.flt"));
        const auto button = [&](const char *name) { return builder.findChild<QPushButton *>(name); };
        QCOMPARE(button("ButtonOpen")->text(), QString("Открыть"));
        QCOMPARE(button("ButtonOpen")->toolTip(), QString("Открыть существующий фильтр"));
        QCOMPARE(button("ButtonSave")->text(), QString("Сохранить"));
        QCOMPARE(button("ButtonSave")->toolTip(), QString("Сохранить активный фильтр в файл"));
        QCOMPARE(button("ButtonApply")->text(), QString("Применить"));
        QCOMPARE(button("ButtonOK")->text(), QString("ОК"));
        QCOMPARE(button("ButtonCancel")->text(), QString("Отмена"));
        QCOMPARE(builder.findChild<QRadioButton *>("RadioAnd")->text(), QString("И"));
        QCOMPARE(builder.findChild<QRadioButton *>("RadioOr")->text(), QString("ИЛИ"));
        QStringList labels;
        for (QLabel *l : builder.findChildren<QLabel *>())
            labels << l->text();
        QVERIFY(labels.contains("Показать строки, для которых:"));
        // A date column offers the periods by their Russian names.
        builder.AddCondition();
        auto *field = builder.findChild<QComboBox *>("ComboField1");
        field->setCurrentIndex(field->findText("Время въезда"));
        auto *ops = builder.findChild<QComboBox *>("ComboOperator1");
        QVERIFY(ops->findText("последние две недели") >= 0);
        QVERIFY(ops->findText("в будущем") >= 0);
        ops->setCurrentIndex(ops->findText("сегодня"));
        // Choosing a period disables the value box, matching FilterOperatorTakesValue.
        QVERIFY(!builder.findChild<QComboBox *>("ComboValue1")->isEnabled());
    }

    // Conditions on two columns joined by "ИЛИ", applied with "ОК", then by
    // "Применить" while the dialog stays open; "Отмена" leaves the filter.
    void builderAppliesToTheGrid()
    {
        TMemTable table;
        FillTable(table);
        TDataGrid grid(&table);
        grid.show();
        TModalAnswer answer;
        // Two lines joined by ИЛИ: row 1 entered today, and row 4 has a sum of 800. Rows 2 and 3
        // fail both lines.
        answer.Do([](QWidget *modal) {
            auto *builder = qobject_cast<TFormFilterBuilder *>(modal);
            builder->AddCondition();
            builder->AddCondition();
            auto *field1 = modal->findChild<QComboBox *>("ComboField1");
            field1->setCurrentIndex(field1->findText("Время въезда"));
            auto *op1 = modal->findChild<QComboBox *>("ComboOperator1");
            op1->setCurrentIndex(op1->findText("сегодня"));
            auto *field2 = modal->findChild<QComboBox *>("ComboField2");
            field2->setCurrentIndex(field2->findText("Сумма"));
            auto *op2 = modal->findChild<QComboBox *>("ComboOperator2");
            op2->setCurrentIndex(op2->findText("больше или равно"));
            modal->findChild<QComboBox *>("ComboValue2")->setEditText("800");
            modal->findChild<QRadioButton *>("RadioOr")->setChecked(true);
            modal->findChild<QPushButton *>("ButtonOK")->click();
        });
        QVERIFY(grid.EditBuilderFilter());
        QCOMPARE(Keys(grid), (QList<int>{1, 4}));
        QCOMPARE(grid.FilterText(), QString("(Время въезда сегодня ИЛИ Сумма больше или равно 800)"));

        QList<int> whileOpen;
        answer.Do([&](QWidget *modal) {
            // With И, no row both entered today and has a sum of at least 800, so Apply must
            // already show no rows while the dialog is still open.
            modal->findChild<QRadioButton *>("RadioAnd")->setChecked(true);
            modal->findChild<QPushButton *>("ButtonApply")->click();
            whileOpen = Keys(grid);
            modal->findChild<QPushButton *>("ButtonCancel")->click();
        });
        // Cancel makes EditBuilderFilter return false.
        QVERIFY(!grid.EditBuilderFilter());
        QCOMPARE(whileOpen, QList<int>{});
        // The column filters still narrow the rows the builder lets through.
        TBuilderFilter recent;
        // A builder filter can also be set directly; seven days back from the real today keeps
        // rows 1 and 2.
        recent.Conditions << On("WHEN", Parsed(TFieldKind::DateTime, TFilterOperator::Last7Days, ""));
        grid.SetBuilderFilter(recent);
        QCOMPARE(Keys(grid), (QList<int>{1, 2}));
        // The column filter works together with the builder filter, narrowing rows 1 and 2 down to
        // row 2.
        grid.SetColumnFilter("GOSNOMER", TColumnFilter::ValueFilter("В200ВВ77"));
        QCOMPARE(Keys(grid), (QList<int>{2}));
        // ClearFilters drops the builder filter as well as the column filters.
        grid.ClearFilters();
        QCOMPARE(Keys(grid), (QList<int>{1, 2, 3, 4}));
        QVERIFY(!grid.BuilderFilter().IsActive());
    }

    // Saved to a file and opened again, in a new dialog, the filter is the
    // same; a file that is no filter of this table is refused with a warning.
    void builderFileRoundTrip()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(TFormFilterBuilder::DefaultFileName());
        TMemTable table;
        FillTable(table);
        TBuilderFilter filter;
        filter.JoinOr = true;
        // The five conditions cover a text list, moment bounds, a period, a not-equal test and a
        // Like pattern, so each kind of stored value is written and read back.
        filter.Conditions << On("GOSNOMER", Parsed(TFieldKind::Text, TFilterOperator::In, "А100АА77; Е300ЕЕ77"))
                          << On("WHEN", Parsed(TFieldKind::DateTime, TFilterOperator::Between,
                                               "01.12.2026 08:00; 12.12.2026 20:30"))
                          << On("WHEN", Parsed(TFieldKind::DateTime, TFilterOperator::LastTwoWeeks, ""))
                          << On("SUMMA", Parsed(TFieldKind::Integer, TFilterOperator::NotEqual, "250"))
                          << On("GOSNOMER", Parsed(TFieldKind::Text, TFilterOperator::Like, "%00_"));
        {
            // The builder lives in its own scope, so the file is read back by a different dialog.
            TFormFilterBuilder builder(&table, {0, 1, 2, 3}, [](int) { return QStringList(); });
            builder.Fill(filter);
            QVERIFY(builder.SaveToFile(file));
        }
        QVERIFY(QFile::exists(file));
        TFormFilterBuilder reader(&table, {0, 1, 2, 3}, [](int) { return QStringList(); });
        QVERIFY(reader.OpenFile(file));
        QCOMPARE(reader.ConditionCount(), 5);
        QVERIFY(reader.findChild<QRadioButton *>("RadioOr")->isChecked());
        TBuilderFilter back;
        QVERIFY(reader.Read(back));
        QCOMPARE(back.JoinOr, true);
        QCOMPARE(back.Conditions.size(), filter.Conditions.size());
        // Each member of the condition is compared separately. DateOnly is included so that bounds
        // with times do not come back as whole days.
        for (int i = 0; i < filter.Conditions.size(); ++i) {
            const TFilterCondition &want = filter.Conditions[i].Condition;
            const TFilterCondition &got = back.Conditions[i].Condition;
            QCOMPARE(back.Conditions[i].Field, filter.Conditions[i].Field);
            QCOMPARE(got.Operator, want.Operator);
            QCOMPARE(got.Value, want.Value);
            QCOMPARE(got.Values, want.Values);
            QCOMPARE(got.DateOnly, want.DateOnly);
        }
        // Read without the dialog, the file gives the same rows.
        TBuilderFilter loaded;
        // Loaded without a dialog, the filter must give the same result for every row, judged
        // against the same fixed day.
        QVERIFY(LoadBuilderFilter(file, table, loaded));
        for (int row = 0; row < table.RecordCount(); ++row)
            QCOMPARE(loaded.Matches(table, row, FixedToday), filter.Matches(table, row, FixedToday));

        // A table without the saved fields must refuse the file.
        TMemTable other;
        other.AddField({"NAME", TFieldKind::Text, 20, "ФИО"});
        TBuilderFilter refused;
        QVERIFY(!LoadBuilderFilter(file, other, refused));
        QFile junk(dir.filePath("junk.flt"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // Valid JSON whose "conditions" is a number, not a list of conditions.
        junk.write(QJsonDocument(QJsonObject{{"conditions", 1}}).toJson());
        junk.close();
        TModalAnswer answer;
        // Cancel is queued for the warning box. A Pending count of 0 afterwards shows that a
        // message box did appear.
        answer.Press("Cancel");
        QVERIFY(!reader.OpenFile(junk.fileName()));
        QCOMPARE(answer.Pending(), 0);
        QVERIFY(answer.Seen().at(0).Text.startsWith("Файл не является фильтром этого списка"));
        // A refused file leaves the five conditions already open in the dialog unchanged.
        QCOMPARE(reader.ConditionCount(), 5);
    }
};

QTEST_MAIN(TestGridVocabulary)
#include "test_grid_vocabulary.moc"
