#pragma once
// Closing a cash shift: the operator's payments of the shift by tariff, the
// cash expected, the cash counted and the difference, stored with a comment.
// With the option BLIND_SHIFT_CLOSE the expected cash is shown only after the
// counted cash was stored.
#include <QDialog>

#include "data/Records.h"

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class TFormShiftClose : public QDialog {
    Q_OBJECT
public:
    explicit TFormShiftClose(QWidget *parent = nullptr);

    // True exactly when the shift was closed; AShift then holds what was stored.
    bool Execute(PShift AShift);

private:
    void BuildLayout();
    void Fill();
    void CountedChanged();
    bool Store();

    PShift FShift = nullptr;
    double FExpected = 0;
    bool FBlind = false;

    QLabel *LabelShift = nullptr;
    QTreeWidget *ListTotals = nullptr;
    QLineEdit *EditExpected = nullptr;
    QDoubleSpinBox *EditCounted = nullptr;
    QLineEdit *EditDifference = nullptr;
    QPlainTextEdit *MemoComment = nullptr;
    QPushButton *ButtonSave = nullptr;
    QPushButton *ButtonClose = nullptr;
};
