#pragma once
// "Открыть шлагбаум" by hand: the gate and the reason, which is required;
// the opening, failed or not, goes into the gate log under the operator.
#include <QDialog>

#include "devices/GateSettings.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;

class TFormGateOpen : public QDialog {
    Q_OBJECT
public:
    explicit TFormGateOpen(QWidget *parent = nullptr);

    // False when no gate is configured or the operator closes the dialog.
    bool Execute();
    // Reads the gates from the store; false (and a warning) when there are none.
    bool Load();

    QComboBox *ComboGate;
    QPlainTextEdit *MemoReason;
    QPushButton *btnSave;

private:
    void OpenGate();

    QList<TGate> FGates;
};
