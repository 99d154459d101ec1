#pragma once
// Date and time inputs of the desk. Tab leaves the field (it does not walk
// the day, month and year one by one); a date is typed day first, also into
// an empty field; the calendar of an empty field opens at today; text that is
// no date stays visible, so the window can refuse it instead of dropping it.
#include <QDateEdit>
#include <QTimeEdit>

class TDateField : public QDateEdit {
    Q_OBJECT
public:
    enum TEmptiness { Required, MayBeEmpty };
    explicit TDateField(QWidget *AParent = nullptr, TEmptiness AEmptiness = Required);

    // Only a field that may be empty is ever empty; Delete, or Backspace over
    // its whole text, empties it.
    bool IsEmpty() const;
    void Clear();
    void SetDay(const QDate &ADay);
    // The date shown; invalid when empty.
    QDate Day() const;
    // The text is a whole date (or empty where that is allowed).
    bool IsReadable() const;

protected:
    void keyPressEvent(QKeyEvent *AEvent) override;
    void focusOutEvent(QFocusEvent *AEvent) override;
    bool focusNextPrevChild(bool ANext) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    const bool FMayBeEmpty;
};

class TTimeField : public QTimeEdit {
    Q_OBJECT
public:
    // Hours and minutes ("HH:mm").
    explicit TTimeField(QWidget *AParent = nullptr);

protected:
    bool focusNextPrevChild(bool ANext) override;
};

// A date field of AWindow whose text is no date: warning "Неверная дата…",
// the focus on that field, and false. True when every date field reads.
bool DateFieldsReadable(QWidget *AWindow);
