#pragma once
// The shift report: the cash shifts of a period and operator, each with its
// payments, the cash expected, counted and the difference. An administrator
// sees every operator's shifts, a manager only his own.
#include <QPointer>

#include "data/Records.h"
#include "reports/ReportFrame.h"

class QComboBox;
class QLabel;
class QPrinter;

class TFormReportShift : public TReportFrame {
    Q_OBJECT
public:
    explicit TFormReportShift(QWidget *parent = nullptr);

    TDateField *EditDateStartFilter;
    TDateField *EditDateStopFilter;
    QComboBox *ComboUser;
    QLabel *LabelSumma;
    QPushButton *ButtonPrintDirect;

    // Lays the shown shifts out on the printer's pages (a PDF printer too).
    void PrintTo(QPrinter *APrinter) const;

protected:
    void SetDefaultInputs() override;
    void ResetInputs() override;
    TReportRead ListReader() override;
    QString TemplateFileName() const override;
    QString PeriodStartText() const override;
    QString PeriodEndText() const override;
    TExportBands ExportBands() const override;

private:
    void FillUsers();
    QString FilterSQL() const;
    void ProposeRecentDays();
    void PrintDirect();
    QString ReportHtml() const;
    QString ShiftHtml(int AIndex) const;

    TShiftList FShiftList;
    // The money of each shift of FShiftList and the cash moved in and out of
    // its drawer, at the same positions.
    QList<TShiftFigures> FFigures;
    QList<TCashMovementList> FMoves;
};

extern QPointer<TFormReportShift> FormReportShift;
