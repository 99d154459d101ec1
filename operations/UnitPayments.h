#pragma once
// The payments list: a child window of the main window with the payments of
// a period, limited by the filter fields, and the receipt of the payment
// chosen. The rows are read by a worker while the window keeps answering.
#include <QWidget>

#include "data/ListFilters.h"
#include "data/Records.h"
#include "platform/BackgroundRead.h"
#include "platform/GridArrange.h"
#include "platform/MemTable.h"

class QLineEdit;
class QPushButton;
class QSpinBox;
class TDataGrid;
class TPeriodChooser;
class TReadProgressLine;

class TFormPayments : public QWidget {
    Q_OBJECT
public:
    explicit TFormPayments(QWidget *parent = nullptr);
    ~TFormPayments() override;

    // Reads the rows of the filter last applied again, in a worker.
    void RefreshTable();
    bool IsReading() const;
    // The filter of the fields as they are filled now.
    TPaymentFilter Filter() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildLayout();
    void DefineFields();
    void ClearFilterFields();
    void ReadEnded();
    void ApplyFilter();
    void ShowAll();
    void RowClicked(const QVariant &AKey);
    void PrintCheck();
    // "Сторно": the chosen payment taken back, with a reason, by a user who
    // may void payments; the refund receipt is offered.
    void VoidChosen();

    TPaymentFilter FFilter;
    TBackgroundRead<TArrangedRows> FRead;
    TPayment FPayment;
    bool FOpened = false;

    TMemTable *FTable = nullptr;
    TDataGrid *GridPayments = nullptr;
    TPeriodChooser *Period = nullptr;
    TReadProgressLine *ReadProgress = nullptr;
    QLineEdit *EditSumma = nullptr;
    QSpinBox *SpinAutoId = nullptr;
    QLineEdit *EditGosnomer = nullptr;
    QPushButton *ButtonFilter = nullptr;
    QPushButton *ButtonAll = nullptr;
    QPushButton *ButtonPrint = nullptr;
    QPushButton *ButtonVoid = nullptr;
};

extern TFormPayments *FormPayments;
