#pragma once
// The report of vehicles present at the car park at a chosen moment.
#include <QDateTime>
#include <QPointer>

#include "data/Records.h"
#include "reports/ReportFrame.h"

class QTimeEdit;

class TFormReportService : public TReportFrame {
    Q_OBJECT
public:
    explicit TFormReportService(QWidget *parent = nullptr);

    TDateField *EditDateStartFilter;
    QTimeEdit *EditStartTime;

    // The moment the inputs show, to the minute. Raises an error when the
    // date input is empty.
    QDateTime Moment() const;

protected:
    void SetDefaultInputs() override;
    void ResetInputs() override;
    TReportRead ListReader() override;
    QString TemplateFileName() const override;
    QString PeriodStartText() const override;
    QString PeriodEndText() const override;
    TExportBands ExportBands() const override;

private:
    void ShowPresentMoment();
    void AddFastStepButton(const QString &caption, const QString &hint, int minutes);
};

extern QPointer<TFormReportService> FormReportService;
