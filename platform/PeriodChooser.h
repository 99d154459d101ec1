#pragma once
// The period a list shows: "Сегодня", "Неделя" (from Monday), "Месяц" (from
// the 1st), "Всё" or the dates typed into its two fields, which always show
// the chosen period's first and last day (empty for "Всё").
#include <QDate>
#include <QWidget>

class QComboBox;
class TDateField;

enum class TListPeriod { Today = 0, Week, Month, All, Dates };

// The first and last day of a period on the day `today`; invalid for "Всё"
// (and for "Даты", whose days are typed).
QDate PeriodFirstDay(TListPeriod period, const QDate &today);
QDate PeriodLastDay(TListPeriod period, const QDate &today);

class TPeriodChooser : public QWidget {
    Q_OBJECT
public:
    explicit TPeriodChooser(QWidget *parent = nullptr);

    TListPeriod Period() const;
    // Sets the period and its days (the given days for Dates) without Chosen.
    void SetPeriod(TListPeriod period, const QDate &from = {}, const QDate &to = {});
    // The days of the fields; invalid: no bound.
    QDate From() const;
    QDate To() const;
    // The choice as one text, and back (false for a text it did not write).
    QString Saved() const;
    bool Restore(const QString &saved);

signals:
    // A period was picked from the list (not a date typed).
    void Chosen();

private:
    void PeriodPicked(int index);
    void DateTyped();

    QComboBox *FCombo;
    TDateField *FFrom;
    TDateField *FTo;
    bool FSetting = false;
};
