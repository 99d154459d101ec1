#pragma once
// The frame the report windows share: a filter panel over a read-only table of
// report rows, and the export of those rows into a spreadsheet template. Each
// report window adds its inputs, fields, list operation, template and variables.
// Reads and exports run in workers; the GUI thread only shows their progress.
#include <QWidget>

#include <functional>

#include "data/Records.h"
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
    TReadProgressLine *ReadProgress;
    // "Есть новые данные": a desk (this one too) checked a vehicle in or out
    // or took a payment since the rows were read; its button reads them again.
    QWidget *NewerDataBar;
    QPushButton *ButtonNewerData;

    ~TReportFrame() override;

    // Starts reading the rows in a worker; the table shows them when the read
    // ends. A newer read replaces an older one; an error of the read leaves
    // the table as it was.
    void RefreshTable();
    bool IsReading() const { return FRead.IsReading(); }
    void ButtonFilterClick();
    void ButtonFilterClearClick();
    // Exports the rows, in table order, into the report's template: a worker
    // builds and writes the workbook behind the progress line ("Отмена"
    // drops it), the finished file is shown from here. Refused while an
    // export of this window runs; a failed export leaves nothing open.
    void BtnPrintClick();
    bool IsExporting() const { return FExport.IsReading(); }
    // The file the last finished export wrote (empty before one).
    QString ExportedFile() const { return FExportedFile; }
    // Shows the rows, in table order, as pages ("Просмотр"), from where
    // they print or become a PDF.
    void BtnPreviewClick();
    // The pages of the preview: title, period, the shown columns and rows,
    // the totals line.
    void PrintTo(QPrinter *APrinter) const;

signals:
    // The rows of a read are in the table.
    void RowsShown();
    // An export ended: its workbook shown, failed or cancelled.
    void ExportEnded();

protected:
    // What a worker's read hands back beside the table's rows: on the GUI
    // thread, once the rows are in the table, keeps what the window shows
    // besides them (a total, a list).
    using TKeepRows = std::function<void()>;
    // A worker's read: fills `rows` (the table's fields, no rows yet).
    using TReportRead = std::function<TKeepRows(TReadControl &, TMemRows &rows)>;
    // The bands after the title, pasted by a worker into the open template:
    // made on the GUI thread from copies of what they need, they touch no
    // widget. Each band counts a row of the control, where "Отмена" stops it.
    using TExportBands = std::function<void(TA7Rep &, TReadControl &)>;
    using TRangeFill = std::function<void(TA7Rep &, const TMemRows &, int row)>;
    using TBandFill = std::function<void(TA7Rep &, int row)>;

    // Reads a typed list in the worker and fills the rows from it there.
    template <typename TList>
    static TReportRead ListRead(std::function<TList(TReadControl &)> read,
                                std::function<void(TMemRows &, const TList &)> fill)
    {
        return [read = std::move(read), fill = std::move(fill)](TReadControl &control, TMemRows &rows) -> TKeepRows {
            fill(rows, read(control));
            return [] {};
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
                 bool visible = true, TDisplayFormat format = {});
    // A panel below the grid (only where a report has one).
    QHBoxLayout *AddBottomPanel();

    // Window defaults, set when the window is first shown.
    virtual void SetDefaultInputs() = 0;
    // Inputs after the reset button.
    virtual void ResetInputs() = 0;
    // The read of the inputs' rows, for a worker; may throw (bad input).
    virtual TReportRead ListReader() = 0;

    // Export: the template's file name in the "Templates" folder, the period
    // texts of the "Title" band and the bands after it.
    virtual QString TemplateFileName() const = 0;
    virtual QString PeriodStartText() const = 0;
    virtual QString PeriodEndText() const = 0;
    virtual TExportBands ExportBands() const = 0;
    // A "Range" band for each shown row, in table order, numbered from one,
    // its variables filled by `fill`; a row that fails stays as far as it was
    // filled and the others follow.
    TExportBands RangeBands(TRangeFill fill) const;
    // The same in the worker for `count` rows of the export's own; `before`,
    // when given, pastes what comes before a row's band (a group's band).
    static void PasteRangeBands(TA7Rep &rep, TReadControl &control, int count, const TBandFill &fill,
                                const TBandFill &before = {});
    // The last line of the printed report.
    virtual QString TotalsText() const;
    // The printed rows' type size; a report of many columns prints smaller.
    virtual int PrintPointSize() const { return 9; }
    // The rows and the row variables the entries and presence reports share;
    // "ID" shows the stay's number or its place's, as `shownId` says. The
    // exit ("TIME_OUT_STR") is kept as a moment where its field is one (a
    // million exits become texts only when shown), as a text otherwise.
    static void FillStayRows(TMemRows &rows, const TStayRowList &stays, int TStayRow::*shownId);
    static void FillStayRangeBand(TA7Rep &rep, const TMemRows &rows, int row);
    // A date input's title text, or the given text when it is empty.
    static QString TitleText(const TDateField *input, const QString &whenEmpty);

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The rows as the grid shows them (sorted, filtered, grouped in the
    // worker), so the GUI thread only takes them.
    struct TArrivedRows {
        TArrangedRows Rows;
        TKeepRows Keep;
    };

    void FormShow();
    QWidget *MakeNewerDataBar();
    void SetExporting(bool exporting);
    void ShowRows(TArrivedRows &&arrived);
    void ReadEnded();
    void ExportFinished();
    QList<int> PrintedFields() const;
    int PrintHeader(QPainter &APainter, const QList<int> &AFields, const QList<int> &AWidths, int ATop) const;

    QHBoxLayout *FFilterLayout;
    QVBoxLayout *FLayout;
    bool FShown = false;
    QString FExportedFile;
    TBackgroundRead<TArrivedRows> FRead;
    TBackgroundRead<QString> FExport;
};
