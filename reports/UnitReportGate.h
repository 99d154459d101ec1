#pragma once
// The report "Проезды": for a period, the cameras' events, the barriers'
// openings (automatic and by hand, who and why) and the stays entered or left,
// side by side in time order. Exits with no paid stay and openings by hand
// are flagged.
#include <QPointer>

#include "data/Records.h"
#include "reports/ReportFrame.h"

class QLabel;

class TFormReportGate : public TReportFrame {
    Q_OBJECT
public:
    explicit TFormReportGate(QWidget *parent = nullptr);

    TDateField *EditDateStartFilter;
    TDateField *EditDateStopFilter;
    QLabel *LabelTotals;

    // The flags of the report's rows.
    static const QString UnpaidExitFlag;
    static const QString ManualOpeningFlag;

protected:
    void SetDefaultInputs() override;
    void ResetInputs() override;
    TReportRead ListReader() override;
    QString TemplateFileName() const override;
    QString PeriodStartText() const override;
    QString PeriodEndText() const override;
    TExportBands ExportBands() const override;
    QString TotalsText() const override;
    int PrintPointSize() const override { return 6; }

private:
    void ProposeToday();
};

extern QPointer<TFormReportGate> FormReportGate;
