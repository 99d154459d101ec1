#pragma once
// Cash into or out of the drawer: the opening cash of a new shift
// ("Открытие смены"), and "Внесение" or "Изъятие" during a shift, which need a
// reason. Each is stored with its action-log row.
#include <QDialog>

class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TFormCash : public QDialog {
    Q_OBJECT
public:
    explicit TFormCash(QWidget *parent = nullptr);

    // Opens the shift of the user logged in with the cash typed (may be 0);
    // true when it is open.
    bool ExecuteOpenShift();
    // Stores cash put in (AIn) or taken out of the open shift.
    bool ExecuteMove(bool AIn);

private:
    enum class TKind { OpenShift, CashIn, CashOut };
    void BuildLayout();
    bool Run(TKind AKind);
    bool Store();

    TKind FKind = TKind::OpenShift;
    QLabel *LabelHint = nullptr;
    QDoubleSpinBox *EditAmount = nullptr;
    QLabel *LabelReason = nullptr;
    QPlainTextEdit *MemoReason = nullptr;
    QPushButton *ButtonSave = nullptr;
    QPushButton *ButtonClose = nullptr;
};
