#pragma once
// The frame the report windows share: a filter panel over a read-only table of
// report rows, and the export of those rows into a spreadsheet template. Each
// report window adds its inputs, fields, list operation, template and variables.
#include <QWidget>

#include <functional>

#include "platform/BackgroundRead.h"
#include "platform/DataGrid.h"
#include "platform/DateFields.h"
#include "platform/MemTable.h"

class QBoxLayout;
class QGroupBox;
class QHBoxLayout;
class QPainter;
class QPrinter;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TA7Rep;
class TReadProgressLine;

class TReportFrame : public QWidget {
    Q_OBJECT
public:
    QGroupBox *GroupBoxFilter;
    QPushButton *ButtonFilter;
    QPushButton *ButtonFilterClear;
    QToolButton *BtnPrint;
    QToolButton *BtnPreview;
    TMemTable *RxMemoryDataExItems;
    TDataGrid *GridItems;
    TA7Rep *ExcelTemplate;
    TReadProgressLine *ReadProgress;

    ~TReportFrame() override;

    // Starts reading the rows in a worker; the table shows them when the read
    // ends. A newer read replaces an older one; an error of the read leaves
    // the table as it was.
    void RefreshTable();
    bool IsReading() const { return FRead.IsReading(); }
    void ButtonFilterClick();
    void ButtonFilterClearClick();
    // Exports the rows, in table order, into the report's template. Refused
    // while an export of this window runs; a failed export leaves nothing open.
    void BtnPrintClick();
    bool IsExporting() const { return FExporting; }
    // Shows the rows, in table order, as pages ("Просмотр"), from where
    // they print or become a PDF.
    void BtnPreviewClick();
    // The pages of the preview: title, period, the shown columns and rows,
    // the totals line.
    void PrintTo(QPrinter *APrinter) const;

signals:
    // The rows of a read are in the table.
    void RowsShown();

protected:
    // What a worker's read hands back: on the GUI thread, keeps its rows in
    // the report's list for AppendRecords.
    using TKeepRows = std::function<void()>;
    using TReportRead = std::function<TKeepRows(TReadControl &)>;
    // Keeps a typed reader's list in `list` when the read ends.
    template <typename TList>
    static TReportRead KeepingRead(std::function<TList(TReadControl &)> read, TList *list)
    {
        return [read = std::move(read), list](TReadControl &control) -> TKeepRows {
            auto rows = std::make_shared<TList>(read(control));
            return [rows, list] { *list = std::move(*rows); };
        };
    }

    TReportFrame(const QString &caption, QWidget *parent);

    // Filter panel, left to right: a label, then its input with the hint.
    void AddFilterInput(const QString &label, QWidget *input, const QString &hint);
    // A further control of the filter panel next to the last input.
    void AddFilterWidget(QWidget *widget);
    // Closes the filter panel with "Фильтр" and the reset button.
    void AddFilterButtons(const QString &resetCaption, const QString &resetHint);
    // A field of the report table, shown as a grid column in the order added.
    int AddField(const QString &name, TFieldKind kind, const QString &caption, int width = 20,
                 bool visible = true);
    // A panel below the grid (only where a report has one).
    QHBoxLayout *AddBottomPanel();

    // Window defaults, set when the window is first shown.
    virtual void SetDefaultInputs() = 0;
    // Inputs after the reset button.
    virtual void ResetInputs() = 0;
    // The read of the inputs' rows, for a worker; may throw (bad input).
    virtual TReportRead ListReader() = 0;
    // Appends one record per element of the fetched list.
    virtual void AppendRecords() = 0;

    // Export: the template's file name in the "Templates" folder, the period
    // texts of the "Title" band, the variables of one "Range" band and the
    // closing band where the report has one.
    virtual QString TemplateFileName() const = 0;
    virtual QString PeriodStartText() const = 0;
    virtual QString PeriodEndText() const = 0;
    virtual void FillRangeBand(int row) = 0;
    // A band pasted before a row's "Range" band (where a report groups its rows).
    virtual void PasteGroupBand(int /*row*/) {}
    virtual void PasteClosingBand() {}
    // The last line of the printed report.
    virtual QString TotalsText() const;
    // The printed rows' type size; a report of many columns prints smaller.
    virtual int PrintPointSize() const { return 9; }
    // The row variables the entries and presence reports share.
    void FillStayRangeBand(int row);
    // A date input's title text, or the given text when it is empty.
    static QString TitleText(const TDateField *input, const QString &whenEmpty);

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    void SetExporting(bool exporting);
    void ShowRows();
    void ReadEnded();
    QList<int> PrintedFields() const;
    int PrintHeader(QPainter &APainter, const QList<int> &AFields, const QList<int> &AWidths, int ATop) const;

    QHBoxLayout *FFilterLayout;
    QVBoxLayout *FLayout;
    bool FShown = false;
    bool FExporting = false;
    TBackgroundRead<TKeepRows> FRead;
};
