#pragma once
// The moment of a check-in or check-out in its dialog: the present moment,
// read-only for a cashier. An administrator may type another one, which is
// then stored as the stay's entry or exit, with the reason typed beside it.
#include <QObject>

#include "data/UnitData.h"

class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTimeEdit;
class QWidget;

class TStayMomentFields : public QObject {
    Q_OBJECT
public:
    // AWhat names the moment in hints and messages ("въезда", "выезда").
    TStayMomentFields(QWidget *AParent, const QString &AWhat, const char *ADateName, const char *ATimeName);

    // Fills the present moment; only an administrator may change it, and
    // only he sees the reason row.
    void Start();
    // An administrator typed another moment than the one shown at Start.
    bool IsCorrected() const;
    // The moment the check-in or check-out is taken at, in whole minutes
    // when corrected: for the figures the dialog shows.
    TDateTime Effective() const;
    // What the data module stores: the typed moment with its reason, or
    // none (the moment of saving).
    TStayMoment Stored() const;
    // A correction that may not be saved (ahead of now, before ANotBefore,
    // without its reason) is refused with a warning and the focus on the
    // field; true otherwise.
    bool Acceptable(TDateTime ANotBefore, TStayRefusal AEarly);

    QDateEdit *DateField = nullptr;
    QTimeEdit *TimeField = nullptr;
    // Date and time side by side, for the dialog's "Время …:" row.
    QHBoxLayout *Row = nullptr;
    QLabel *LabelReason = nullptr;
    QLineEdit *EditReason = nullptr;

signals:
    // The typed moment changed (an administrator's correction).
    void Changed();

private:
    TDateTime Typed() const;

    TDateTime FShown = 0;
};
