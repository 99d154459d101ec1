#pragma once
// The revenue report: the payments of a period, optionally of matching
// vehicles, summed by day in the database, with their total. Its workbook
// lists every payment of the days shown, read when it is exported.
#include <QPointer>

#include "data/ListFilters.h"
#include "data/Records.h"
#include "reports/ReportFrame.h"

class QLabel;
class QLineEdit;

class TFormReportSumma : public TReportFrame {
    Q_OBJECT
public:
    explicit TFormReportSumma(QWidget *parent = nullptr);

    TDateField *EditDateStartFilter;
    TDateField *EditDateStopFilter;
    QLineEdit *EditGosnomerFilter;
    QLabel *LabelSumma;

protected:
    void SetDefaultInputs() override;
    void ResetInputs() override;
    TReportRead ListReader() override;
    QString TemplateFileName() const override;
    QString PeriodStartText() const override;
    QString PeriodEndText() const override;
    TExportBands ExportBands() const override;
    QString TotalsText() const override;

private:
    void ClearInputs();

    // The filter of the days shown: an export lists their payments.
    TPaymentFilter FShownFilter;
    int FShownPayments = 0;
};

extern QPointer<TFormReportSumma> FormReportSumma;
