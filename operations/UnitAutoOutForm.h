#pragma once
// Check-out: shows elapsed, paid and unpaid time of the vehicle's stay, takes
// debt payments until nothing is unpaid, then registers the exit.
#include "operations/CheapestCover.h"
#include "operations/TarifPaymentDialog.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class TStayMomentFields;

class TFormAutoOut : public TTarifPaymentDialog {
    Q_OBJECT
public:
    explicit TFormAutoOut(QWidget *parent = nullptr);
    ~TFormAutoOut() override;

    // True exactly when the exit was registered. Debt payments raise
    // MinutesPaied and SummaPaied of the record whatever the result.
    bool Execute(PAuto AAuto);

private:
    void BuildLayout();
    void RefreshFigures();
    void ValidateAndClose();
    void FillCountedPayments();
    void PayDebt();
    bool ReadStayAgain(bool ATellChange);
    bool StoreDebtPayment();
    void ReportDebtRefused();
    bool RegisterExit();
    QHBoxLayout *BuildSuggestionRow();
    void ShowSuggestion(int ADebtMinutes);
    void ApplySuggestion();

    PAuto FAuto = nullptr;
    TPayment FPayment;
    TCover FSuggestion;

    QLineEdit *EditAuto = nullptr;
    QLineEdit *EditInTime = nullptr;
    QLineEdit *EditPlace = nullptr;
    TStayMomentFields *FOutTime = nullptr;
    QPlainTextEdit *MemoComment = nullptr;
    QLineEdit *EditTotalTime = nullptr;
    QLineEdit *EditPaiedTime = nullptr;
    QLineEdit *EditPaiedSumma = nullptr;
    QLineEdit *EditDebt = nullptr;
    QPushButton *ButtonPayDebt = nullptr;
    QTreeWidget *ListPayments = nullptr;
    QLabel *LabelSuggestion = nullptr;
    QPushButton *ButtonSuggest = nullptr;
};

extern TFormAutoOut *FormAutoOut;
