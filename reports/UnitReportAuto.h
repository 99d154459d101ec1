#pragma once
// The vehicle entries report: stays of a period, optionally of matching vehicles.
#include <QPointer>

#include "data/Records.h"
#include "reports/ReportFrame.h"

class QLineEdit;

class TFormReportAuto : public TReportFrame {
    Q_OBJECT
public:
    explicit TFormReportAuto(QWidget *parent = nullptr);

    TDateField *EditDateStartFilter;
    TDateField *EditDateEndFilter;
    QLineEdit *EditStringFilter;

protected:
    void SetDefaultInputs() override;
    void ResetInputs() override;
    TReportRead ListReader() override;
    QString TemplateFileName() const override;
    QString PeriodStartText() const override;
    QString PeriodEndText() const override;
    TExportBands ExportBands() const override;

private:
    // The last two days, proposed until "Фильтр" applies them.
    void ProposeRecentDays();
};

extern QPointer<TFormReportAuto> FormReportAuto;
