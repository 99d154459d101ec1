#pragma once
// "Пользовательский фильтр": up to two conditions on one column, joined by
// "И" or "ИЛИ"; and "Построитель фильтра": conditions on any columns, saved
// to and opened from filter files.
#include <QDialog>

#include <functional>

#include "platform/GridFilter.h"

class QComboBox;
class QRadioButton;
class QToolButton;
class QVBoxLayout;

class TFormCustomFilter : public QDialog {
    Q_OBJECT
public:
    TFormCustomFilter(const TFieldDef &field, const QString &caption, const QStringList &valueTexts,
                      QWidget *parent = nullptr);

    // Shows the dialog with `filter` filled in; on "ОК" stores the new filter
    // (no condition chosen: no filter) and returns true.
    bool Execute(TColumnFilter &filter);

    void accept() override;

private:
    struct TConditionRow {
        QComboBox *Operator;
        QComboBox *Value;
    };
    TConditionRow AddConditionRow(const QString &suffix, const QStringList &valueTexts);
    void Fill(const TColumnFilter &filter);
    // False when a typed value is no value of the field.
    bool Read(TColumnFilter &filter) const;

    TFieldDef FField;
    TConditionRow FRows[2];
    QRadioButton *RadioAnd;
    QRadioButton *RadioOr;
    TColumnFilter FResult;
};

class TFormFilterBuilder : public QDialog {
    Q_OBJECT
public:
    static QString FileFilter() { return QStringLiteral("Фильтры (*.flt)"); }
    static QString DefaultFileName() { return QStringLiteral("Безымянный.flt"); }

    // `fields`: the table fields offered; `valueTexts` lists a field's values.
    TFormFilterBuilder(const TMemTable *table, const QList<int> &fields,
                       std::function<QStringList(int field)> valueTexts, QWidget *parent = nullptr);

    // Shows the dialog with `filter`; on "ОК" stores the new filter and returns true.
    bool Execute(TBuilderFilter &filter);

    void Fill(const TBuilderFilter &filter);
    // The conditions as chosen; false (with the row's warning) when a typed value is no value.
    bool Read(TBuilderFilter &filter) const;
    // Number of condition rows shown.
    int ConditionCount() const { return int(FRows.size()); }
    void AddCondition();
    // "Сохранить" and "Открыть" after the file was chosen; false after a
    // warning when the file cannot be written or read.
    bool SaveToFile(const QString &fileName);
    bool OpenFile(const QString &fileName);

    void accept() override;

signals:
    // "Применить": the filter to apply at once, the dialog staying open.
    void Applied(const TBuilderFilter &filter);

private:
    struct TBuilderRow {
        QWidget *Box;
        QComboBox *Field;
        QComboBox *Operator;
        QComboBox *Value;
    };
    TBuilderRow &AppendRow();
    void RemoveRow(QWidget *box);
    void FillOperators(const TBuilderRow &row);
    void FollowOperator(const TBuilderRow &row);
    void Apply();
    void SaveClicked();
    void OpenClicked();

    const TMemTable *FTable;
    QList<int> FFields;
    std::function<QStringList(int)> FValueTexts;
    QList<TBuilderRow> FRows;
    QVBoxLayout *FRowsLayout;
    QRadioButton *RadioAnd;
    QRadioButton *RadioOr;
    TBuilderFilter FResult;
    QString FFileName;
};
