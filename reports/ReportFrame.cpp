/*
 * Makes a report window with a filter group, an export button, a print preview, a bar for newer
 * data, a grid over an in-memory table and a progress line. Reading runs on the FRead worker:
 * RefreshTable hands it the window's reader and a fresh row set, and ShowRows swaps the finished
 * rows into the grid on the GUI thread. Export runs on the FExport worker, which fills a template
 * through TA7Rep with the bands that ExportBands supplies and hands back the saved file for
 * showing. The preview paints the grid's shown rows onto printer pages row by row.
 */
#include "reports/ReportFrame.h"

#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "data/TemplatePath.h"
#include "data/UnitData.h"
#include "platform/ErrorBox.h"
#include "platform/ReadProgressLine.h"
#include "reports/A7Rep.h"
#include "reports/ReportTexts.h"

TReportFrame::TReportFrame(const QString &caption, QWidget *parent)
    : QWidget(parent),
      FRead(
          this,
          [this](TArrivedRows &&arrived) {
              // Both outcomes end the progress line first; an error is rethrown inside
              // GuardedCall, so a failed read goes the same way as a failed click.
              ReadEnded();
              ShowRows(std::move(arrived));
          },
          [this](std::exception_ptr error) {
              ReadEnded();
              GuardedCall([&error] { std::rethrow_exception(error); });
          }),
      FExport(
          this,
          [this](QString &&fileName) {
              // The buttons come back before the file is shown, and the name is kept even when
              // showing it fails.
              ExportFinished();
              FExportedFile = fileName;
              GuardedCall([&fileName] { TA7Rep::ShowFile(fileName); });
          },
          [this](std::exception_ptr error) {
              ExportFinished();
              GuardedCall([&error] { std::rethrow_exception(error); });
          })
{
    // The window deletes itself when closed, so the destructor, which stops both workers, runs on
    // close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);

    FLayout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    GroupBoxFilter = new QGroupBox(QStringLiteral(" Фильтрация "), this);
    FFilterLayout = new QHBoxLayout(GroupBoxFilter);
    top->addWidget(GroupBoxFilter);
    BtnPrint = new QToolButton(this);
    BtnPrint->setObjectName(QStringLiteral("BtnPrint"));
    BtnPrint->setToolTip(QStringLiteral("Вывести таблицу в Excel"));
    BtnPrint->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    BtnPrint->setIconSize(QSize(32, 32));
    BtnPrint->setAutoRaise(true);
    top->addWidget(BtnPrint, 0, Qt::AlignTop);
    connect(BtnPrint, &QToolButton::clicked, this, [this] { GuardedCall([this] { BtnPrintClick(); }); });
    BtnPreview = new QToolButton(this);
    BtnPreview->setObjectName(QStringLiteral("BtnPreview"));
    BtnPreview->setText(QStringLiteral("Просмотр"));
    BtnPreview->setToolTip(QStringLiteral("Просмотр отчета: печать или сохранение в файл"));
    BtnPreview->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    BtnPreview->setIconSize(QSize(32, 32));
    BtnPreview->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    BtnPreview->setAutoRaise(true);
    top->addWidget(BtnPreview, 0, Qt::AlignTop);
    connect(BtnPreview, &QToolButton::clicked, this, [this] { GuardedCall([this] { BtnPreviewClick(); }); });
    top->addStretch(1);
    FLayout->addLayout(top);
    // The newer-data bar sits between the buttons and the grid and stays hidden until the data
    // event arrives.
    FLayout->addWidget(MakeNewerDataBar());

    RxMemoryDataExItems = new TMemTable(this);
    // The grid shows RxMemoryDataExItems, and its columns come from the fields added through
    // AddField.
    GridItems = new TDataGrid(RxMemoryDataExItems, this);
    GridItems->setObjectName(QStringLiteral("GridItems"));
    GridItems->SetGroupingBoxVisible(false);
    FLayout->addWidget(GridItems, 1);
    ReadProgress = new TReadProgressLine(this);
    FLayout->addWidget(ReadProgress);
    connect(ReadProgress, &TReadProgressLine::CancelClicked, this, [this] {
        // One progress line serves both workers: while an export runs, cancel stops the export and
        // restores its buttons; otherwise it stops the read. Neither case waits for the worker to
        // finish.
        if (FExport.IsReading()) {
            FExport.Cancel();
            ExportFinished();
            return;
        }
        FRead.Cancel();
        ReadEnded();
    });
}

TReportFrame::~TReportFrame()
{
    // The workers' rows and bands would have nowhere to go: they stop at
    // their next row.
    FExport.Stop();
    FRead.Stop();
}

QWidget *TReportFrame::MakeNewerDataBar()
{
    NewerDataBar = new QFrame(this);
    NewerDataBar->setObjectName(QStringLiteral("NewerDataBar"));
    NewerDataBar->setStyleSheet(QStringLiteral("#NewerDataBar { background: #fff4d6; border: 1px solid #d9b44a; }"));
    auto *text = new QLabel(QStringLiteral("Есть новые данные."), NewerDataBar);
    text->setStyleSheet(QStringLiteral("QLabel { color: #8a4b00; font-weight: bold; }"));
    ButtonNewerData = new QPushButton(QStringLiteral("Обновить"), NewerDataBar);
    ButtonNewerData->setObjectName(QStringLiteral("ButtonNewerData"));
    ButtonNewerData->setToolTip(QStringLiteral("Прочитать отчет заново с теми же условиями"));
    // Обновить repeats the filter click, so the date inputs are checked before the report is read
    // again.
    connect(ButtonNewerData, &QPushButton::clicked, this, [this] { GuardedCall([this] { ButtonFilterClick(); }); });
    auto *layout = new QHBoxLayout(NewerDataBar);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->addWidget(text);
    layout->addWidget(ButtonNewerData);
    layout->addStretch(1);
    NewerDataBar->hide();
    return NewerDataBar;
}

void TReportFrame::AddFilterInput(const QString &label, QWidget *input, const QString &hint)
{
    // The caption's buddy is the input, so the caption's shortcut focuses it; the input is moved
    // into the filter group.
    auto *caption = new QLabel(label, GroupBoxFilter);
    caption->setBuddy(input);
    input->setParent(GroupBoxFilter);
    input->setToolTip(hint);
    FFilterLayout->addWidget(caption);
    FFilterLayout->addWidget(input);
}

void TReportFrame::AddFilterWidget(QWidget *widget)
{
    widget->setParent(GroupBoxFilter);
    FFilterLayout->addWidget(widget);
}

void TReportFrame::AddFilterButtons(const QString &resetCaption, const QString &resetHint)
{
    // These buttons are made only here; SetExporting touches ButtonFilter and ButtonFilterClear,
    // so AddFilterButtons must have run before any export.
    ButtonFilter = new QPushButton(QStringLiteral("Фильтр"), GroupBoxFilter);
    ButtonFilter->setObjectName(QStringLiteral("ButtonFilter"));
    ButtonFilter->setToolTip(QStringLiteral("Применить фильтрацию"));
    ButtonFilterClear = new QPushButton(resetCaption, GroupBoxFilter);
    ButtonFilterClear->setObjectName(QStringLiteral("ButtonFilterClear"));
    ButtonFilterClear->setToolTip(resetHint);
    FFilterLayout->addWidget(ButtonFilter);
    FFilterLayout->addWidget(ButtonFilterClear);
    connect(ButtonFilter, &QPushButton::clicked, this, [this] { GuardedCall([this] { ButtonFilterClick(); }); });
    connect(ButtonFilterClear, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { ButtonFilterClearClick(); }); });
}

int TReportFrame::AddField(const QString &name, TFieldKind kind, const QString &caption, int width, bool visible,
                           TDisplayFormat format)
{
    TFieldDef def;
    def.Name = name;
    def.Kind = kind;
    def.Caption = caption;
    // A width is kept only for text fields, and every other kind gets 0.
    def.Width = kind == TFieldKind::Text ? width : 0;
    def.Visible = visible;
    def.Format = std::move(format);
    return RxMemoryDataExItems->AddField(def);
}

QHBoxLayout *TReportFrame::AddBottomPanel()
{
    auto *panel = new QHBoxLayout;
    FLayout->addLayout(panel);
    return panel;
}

void TReportFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // FormShow runs on the first show only; later shows, after the window was hidden, change
    // nothing.
    if (FShown)
        return;
    FShown = true;
    GuardedCall([this] { FormShow(); });
}

// The rows read are those of the inputs on show, never more.
void TReportFrame::FormShow()
{
    // Defaults are set before the first read, which uses them.
    SetDefaultInputs();
    RefreshTable();
    // The same event the board and the lists follow; without events the
    // report simply says nothing.
    DModule->SubscribeStays(this, [this] { NewerDataBar->show(); });
}

void TReportFrame::ButtonFilterClick()
{
    // Nothing is read while a date input cannot be read.
    if (!DateFieldsReadable(this))
        return;
    RefreshTable();
}

void TReportFrame::ButtonFilterClearClick()
{
    // The inputs return to their reset state, and the table is read again with them.
    ResetInputs();
    RefreshTable();
}

void TReportFrame::RefreshTable()
{
    // The reader is taken and the bar is hidden on the GUI thread before the worker starts. The
    // job captures the reader, a fresh row set from the table and the grid's shape, and returns
    // the filled rows already arranged for that shape, together with Keep from the reader.
    TReportRead read = ListReader();
    NewerDataBar->hide();
    FRead.Start([read = std::move(read), rows = RxMemoryDataExItems->NewRows(),
                 shape = GridItems->Shape()](TReadControl &control) mutable {
        TArrivedRows arrived;
        arrived.Keep = read(control, rows);
        arrived.Rows = ArrangedRows(std::move(rows), shape);
        return arrived;
    });
    ReadProgress->Begin(QStringLiteral("Чтение отчета"), FRead.Control());
}

void TReportFrame::ReadEnded()
{
    ReadProgress->End();
}

// The rows come whole from the worker: the GUI thread only swaps them in.
void TReportFrame::ShowRows(TArrivedRows &&arrived)
{
    // The rows are swapped in before Keep is called, focus goes to the first row, and RowsShown is
    // emitted last, when the grid already holds the new rows.
    GridItems->TakeRows(std::move(arrived.Rows));
    arrived.Keep();
    GridItems->FocusPosition(0);
    emit RowsShown();
}

void TReportFrame::SetExporting(bool exporting)
{
    // Neither a second export nor a refresh may start while the worker
    // builds the workbook.
    BtnPrint->setEnabled(!exporting);
    ButtonFilter->setEnabled(!exporting);
    ButtonFilterClear->setEnabled(!exporting);
    ButtonNewerData->setEnabled(!exporting);
}

void TReportFrame::ExportFinished()
{
    // The same progress line serves reading, so it is ended here too, and ExportEnded follows once
    // the buttons are usable again.
    ReadProgress->End();
    SetExporting(false);
    emit ExportEnded();
}

void TReportFrame::closeEvent(QCloseEvent *event)
{
    // The window stays until its export is finished or cancelled.
    if (IsExporting())
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void TReportFrame::BtnPrintClick()
{
    // A second click while the export worker runs does nothing.
    if (IsExporting())
        return;
    // The title texts and the bands are taken here, on the GUI thread, and the job captures them
    // by value.
    const QString path = TemplateFilePath(TemplateFileName());
    const QString today = TitleDateText(QDate::currentDate());
    const QString start = PeriodStartText();
    const QString end = PeriodEndText();
    TExportBands bands = ExportBands();
    FExport.Start([=](TReadControl &control) {
        TA7Rep rep;
        // With Visible true the report makes no progress window and processes no events, which
        // lets it run on the worker; the bands count rows on control instead.
        rep.OpenTemplate(path, true);
        // The Title band is pasted first and gets today's date and the period bounds; the window's
        // own bands follow.
        rep.PasteBand(QStringLiteral("Title"));
        rep.SetValue(QStringLiteral("#dt#"), today);
        rep.SetValue(QStringLiteral("#dtstart#"), start);
        rep.SetValue(QStringLiteral("#dtend#"), end);
        bands(rep, control);
        const QString fileName = rep.Save();
        // "Отмена" while the file was written: nothing of it stays.
        if (control.IsCancelled()) {
            QFile::remove(fileName);
            throw TReadCancelled();
        }
        return fileName;
    });
    // The buttons are disabled and the progress line begins only after the job has been started.
    SetExporting(true);
    ReadProgress->Begin(QStringLiteral("Формирование отчета"), FExport.Control());
}

TReportFrame::TExportBands TReportFrame::RangeBands(TRangeFill fill) const
{
    // The result pastes one Range band per row, as Rows() gave them when RangeBands was called,
    // and each band is filled by fill.
    return [rows = RxMemoryDataExItems->Rows(), fill = std::move(fill)](TA7Rep &rep, TReadControl &control) {
        PasteRangeBands(rep, control, rows.Count(), [&](TA7Rep &band, int row) { fill(band, rows, row); });
    };
}

void TReportFrame::PasteRangeBands(TA7Rep &rep, TReadControl &control, int count, const TBandFill &fill,
                                   const TBandFill &before)
{
    // For each row: CountRow on control, the optional before callback, a Range band, #NUM# as the
    // 1-based row number (row 0 gives 1), then fill.
    for (int row = 0; row < count; ++row) {
        control.CountRow();
        try {
            if (before)
                before(rep, row);
            rep.PasteBand(QStringLiteral("Range"));
            rep.SetValue(QStringLiteral("#NUM#"), row + 1);
            fill(rep, row);
        } catch (const std::exception &) {
            // A row that fails stays as far as it was filled; the others follow.
        }
    }
}

namespace {

// The pool places of a text column's texts by the id of what they name (a
// vehicle, a place): a million stays look their texts up in the pool once
// per vehicle, not once per row.
class TPlacesById {
public:
    TPlacesById(TMemRows &rows, int field) : FRows(rows), FField(field) {}

    qint32 Place(int id, const QString &text)
    {
        // Ids are numbers from a generator; one beyond any array pools as it is.
        constexpr int DenseIds = 1 << 24;
        // Ids from 0 to 2^24 - 1 are cached in a vector indexed by id, which grows on demand and
        // holds -1 where no place is pooled yet; other ids go to the pool on every call. The text
        // pooled for an id is the one given on its first call, and later texts for that id reuse
        // its place.
        if (id < 0 || id >= DenseIds)
            return FRows.TextPlace(FField, text);
        if (size_t(id) >= FPlaces.size())
            FPlaces.resize(size_t(id) + 1, -1);
        qint32 &place = FPlaces[size_t(id)];
        if (place < 0)
            place = FRows.TextPlace(FField, text);
        return place;
    }

private:
    TMemRows &FRows;
    int FField;
    std::vector<qint32> FPlaces;
};

} // namespace

void TReportFrame::FillStayRows(TMemRows &rows, const TStayRowList &stays, int TStayRow::*shownId)
{
    // CheckedField is used for the fields every stay table has; TIME_OUT is looked up with
    // FieldIndex and is written only when the index is 0 or more.
    const int id = rows.CheckedField("ID");
    const int name = rows.CheckedField("NAME");
    const int summa = rows.CheckedField("SUMMA");
    const int gosnomer = rows.CheckedField("GOSNOMER");
    const int timeIn = rows.CheckedField("TIME_IN");
    const int timeOut = rows.FieldIndex("TIME_OUT"); // the entries report's own
    const int timeOutText = rows.CheckedField("TIME_OUT_STR");
    // TIME_OUT_STR holds the exit moment itself when its field is of DateTime kind, and otherwise
    // the text ExitTimeText makes of it.
    const bool exitAsMoment = rows.Field(timeOutText).Kind == TFieldKind::DateTime;
    const int minutes = rows.CheckedField("MINUTES");
    // Both text columns pool through TPlacesById, keyed by the vehicle id and the place id.
    TPlacesById gosnomers(rows, gosnomer);
    TPlacesById names(rows, name);
    // Few stays differ in their paid time: each text is made and pooled once.
    QHash<int, qint32> minutesTexts;
    // Room for every stay is reserved once, before the rows are appended.
    rows.Reserve(int(stays.size()));
    for (const TStayRow &stay : stays) {
        const int row = rows.AppendBlank();
        // shownId picks which int member of TStayRow fills the ID column.
        rows.SetInteger(row, id, stay.*shownId);
        rows.SetTextPlace(row, name, names.Place(stay.PlaceId, stay.PlaceName));
        // The paid amount is divided by 100, so 65050 gives 650.5.
        rows.SetMoney(row, summa, double(stay.PaidKopecks) / 100.0);
        rows.SetTextPlace(row, gosnomer, gosnomers.Place(stay.AutoId, stay.Gosnomer));
        rows.SetReal(row, timeIn, stay.InTime);
        if (timeOut >= 0)
            rows.SetReal(row, timeOut, stay.OutTime);
        if (exitAsMoment)
            rows.SetReal(row, timeOutText, stay.OutTime);
        else
            rows.SetText(row, timeOutText, ExitTimeText(stay.OutTime));
        // Each distinct paid-minutes count is pooled once, and a count below 1 pools an empty
        // text.
        auto text = minutesTexts.constFind(stay.MinutesPaied);
        if (text == minutesTexts.cend())
            text = minutesTexts.insert(
                stay.MinutesPaied,
                rows.TextPlace(minutes, stay.MinutesPaied < 1 ? QString() : GetMinutesStr(stay.MinutesPaied)));
        rows.SetTextPlace(row, minutes, *text);
    }
}

void TReportFrame::FillStayRangeBand(TA7Rep &rep, const TMemRows &rows, int row)
{
    // Each column fills the band variable of its own name in the band just pasted.
    rep.SetValue(QStringLiteral("#ID#"), rows.Value(row, "ID"));
    rep.SetValue(QStringLiteral("#NAME#"), rows.Value(row, "NAME"));
    rep.SetValue(QStringLiteral("#GOSNOMER#"), rows.Value(row, "GOSNOMER"));
    // TIME_IN is stored as a number and becomes a date-time here, so ValueText writes a date and
    // time. TIME_OUT goes as the table's display text, however FillStayRows stored it.
    rep.SetValue(QStringLiteral("#TIME_IN#"), DateTimeToQt(rows.Value(row, "TIME_IN").toDouble()));
    rep.SetValue(QStringLiteral("#TIME_OUT#"), rows.DisplayText(row, rows.CheckedField("TIME_OUT_STR")));
    rep.SetValue(QStringLiteral("#SUMMA#"), rows.Value(row, "SUMMA"));
    rep.SetValue(QStringLiteral("#MINUTES#"), rows.Value(row, "MINUTES"));
}

QString TReportFrame::TitleText(const TDateField *input, const QString &whenEmpty)
{
    // An empty input gives whenEmpty; otherwise the result is its day in title form.
    return input->IsEmpty() ? whenEmpty : TitleDateText(input->Day());
}

QString TReportFrame::TotalsText() const
{
    return QStringLiteral("Всего записей: %1").arg(RxMemoryDataExItems->RecordCount());
}

void TReportFrame::BtnPreviewClick()
{
    // The preview prints high resolution, A4 landscape, and it calls PrintTo whenever it needs the
    // pages painted.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(windowTitle());
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Просмотр: ") + windowTitle());
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *APrinter) { PrintTo(APrinter); });
    preview.exec();
}

// The grid's visible columns in their on-screen order.
QList<int> TReportFrame::PrintedFields() const
{
    QList<int> fields;
    for (int field = 0; field < RxMemoryDataExItems->FieldCount(); ++field)
        if (RxMemoryDataExItems->Field(field).Visible)
            fields.append(field);
    return fields;
}

int TReportFrame::PrintHeader(QPainter &APainter, const QList<int> &AFields, const QList<int> &AWidths,
                              int ATop) const
{
    // The header row is one and a half font lines high, and each cell is framed with its caption
    // in bold, inset by 4. The painter's font is restored, and the result is the y just below the
    // header.
    const int height = APainter.fontMetrics().height() * 3 / 2;
    QFont bold = APainter.font();
    bold.setBold(true);
    APainter.save();
    APainter.setFont(bold);
    int left = 0;
    for (int i = 0; i < AFields.size(); ++i) {
        const QRect cell(left, ATop, AWidths[i], height);
        APainter.drawRect(cell);
        APainter.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          RxMemoryDataExItems->Field(AFields[i]).Caption);
        left += AWidths[i];
    }
    APainter.restore();
    return ATop + height;
}

// Painted row by row rather than laid out as a document: a month of a busy
// car park is thousands of rows.
void TReportFrame::PrintTo(QPrinter *APrinter) const
{
    QPainter painter(APrinter);
    QFont font = painter.font();
    font.setPointSize(PrintPointSize());
    painter.setFont(font);
    // The page rectangle is in printer pixels, and all positions below are measured from its top
    // left.
    const QRect page = APrinter->pageLayout().paintRectPixels(APrinter->resolution());
    const int pageWidth = page.width();
    const int pageBottom = page.height();
    const int line = painter.fontMetrics().height() * 3 / 2;
    const QList<int> fields = PrintedFields();
    // Column widths follow the grid's, each at least 40, scaled to fill the page. Example: grid
    // widths 100, 30 and 60 become 100, 40 and 60, sum 200, and on a page 4000 wide they print as
    // 2000, 800 and 1200.
    int sum = 0;
    for (const int field : fields)
        sum += qMax(40, GridItems->View()->columnWidth(field));
    QList<int> widths;
    for (const int field : fields)
        widths.append(qMax(40, GridItems->View()->columnWidth(field)) * pageWidth / qMax(1, sum));

    QFont title = font;
    title.setPointSize(14);
    title.setBold(true);
    painter.save();
    painter.setFont(title);
    // The title takes two lines, then come the period and the date made, then the header row one
    // line lower.
    painter.drawText(QRect(0, 0, pageWidth, line * 2), Qt::AlignLeft | Qt::AlignVCenter, windowTitle());
    painter.restore();
    int top = line * 2;
    painter.drawText(QRect(0, top, pageWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Период: %1 — %2").arg(PeriodStartText(), PeriodEndText()));
    top += line;
    painter.drawText(QRect(0, top, pageWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Дата формирования: ") + TitleDateText(QDate::currentDate()));
    top = PrintHeader(painter, fields, widths, top + line);
    for (const int row : GridItems->ShownRows()) {
        // A row starts a new page when it would end within one line of the bottom, and each new
        // page begins with the header again at y 0.
        if (top + line > pageBottom - line) {
            APrinter->newPage();
            top = PrintHeader(painter, fields, widths, 0);
        }
        int left = 0;
        for (int i = 0; i < fields.size(); ++i) {
            const QRect cell(left, top, widths[i], line);
            painter.drawRect(cell);
            // Texts too wide for their cell are cut with an ellipsis, leaving 4 on each side.
            painter.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             painter.fontMetrics().elidedText(RxMemoryDataExItems->DisplayText(row, fields[i]),
                                                              Qt::ElideRight, widths[i] - 8));
            left += widths[i];
        }
        top += line;
    }
    // The totals need two lines of room; otherwise they move to a new page, where they stand
    // without a header.
    if (top + line * 2 > pageBottom) {
        APrinter->newPage();
        top = 0;
    }
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(QRect(0, top + line / 2, pageWidth, line), Qt::AlignLeft | Qt::AlignVCenter, TotalsText());
}
