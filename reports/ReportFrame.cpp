#include "reports/ReportFrame.h"

#include <QCloseEvent>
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
          [this](TKeepRows &&keep) {
              ReadEnded();
              keep();
              ShowRows();
          },
          [this](std::exception_ptr error) {
              ReadEnded();
              GuardedCall([&error] { std::rethrow_exception(error); });
          })
{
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
    ExcelTemplate = new TA7Rep(this);
    top->addStretch(1);
    FLayout->addLayout(top);

    RxMemoryDataExItems = new TMemTable(this);
    GridItems = new TDataGrid(RxMemoryDataExItems, this);
    GridItems->setObjectName(QStringLiteral("GridItems"));
    GridItems->SetGroupingBoxVisible(false);
    FLayout->addWidget(GridItems, 1);
    ReadProgress = new TReadProgressLine(this);
    FLayout->addWidget(ReadProgress);
    connect(ReadProgress, &TReadProgressLine::CancelClicked, this, [this] {
        FRead.Cancel();
        ReadEnded();
    });
}

TReportFrame::~TReportFrame()
{
    // The worker's rows would have nowhere to go: it stops at its next row.
    FRead.Stop();
}

void TReportFrame::AddFilterInput(const QString &label, QWidget *input, const QString &hint)
{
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

int TReportFrame::AddField(const QString &name, TFieldKind kind, const QString &caption, int width, bool visible)
{
    TFieldDef def;
    def.Name = name;
    def.Kind = kind;
    def.Caption = caption;
    def.Width = kind == TFieldKind::Text ? width : 0;
    def.Visible = visible;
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
    if (FShown)
        return;
    FShown = true;
    GuardedCall([this] { FormShow(); });
}

// The rows read are those of the inputs on show, never more.
void TReportFrame::FormShow()
{
    SetDefaultInputs();
    RefreshTable();
}

void TReportFrame::ButtonFilterClick()
{
    if (!DateFieldsReadable(this))
        return;
    RefreshTable();
}

void TReportFrame::ButtonFilterClearClick()
{
    ResetInputs();
    RefreshTable();
}

void TReportFrame::RefreshTable()
{
    TReportRead read = ListReader();
    FRead.Start(std::move(read));
    ReadProgress->Begin(QStringLiteral("Чтение отчета"), FRead.Control());
}

void TReportFrame::ReadEnded()
{
    ReadProgress->End();
}

void TReportFrame::ShowRows()
{
    GridItems->setUpdatesEnabled(false);
    RxMemoryDataExItems->BeginUpdate();
    RxMemoryDataExItems->Clear();
    AppendRecords();
    RxMemoryDataExItems->EndUpdate();
    GridItems->setUpdatesEnabled(true);
    GridItems->FocusPosition(0);
    emit RowsShown();
}

void TReportFrame::SetExporting(bool exporting)
{
    // The engine lets events through while it works: neither a second export
    // nor a refresh may change the rows under it.
    FExporting = exporting;
    BtnPrint->setEnabled(!exporting);
    ButtonFilter->setEnabled(!exporting);
    ButtonFilterClear->setEnabled(!exporting);
}

void TReportFrame::closeEvent(QCloseEvent *event)
{
    // Freeing the window would pull the rows from under a running export.
    if (FExporting)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void TReportFrame::BtnPrintClick()
{
    if (FExporting)
        return;
    SetExporting(true);
    struct TExportEnd {
        TReportFrame *Frame;
        ~TExportEnd() { Frame->SetExporting(false); }
    } end{this};
    TA7RepGuard unfinished(*ExcelTemplate);

    ExcelTemplate->OpenTemplate(TemplateFilePath(TemplateFileName()));
    ExcelTemplate->PasteBand(QStringLiteral("Title"));
    ExcelTemplate->SetValue(QStringLiteral("#dt#"), TitleDateText(QDate::currentDate()));
    ExcelTemplate->SetValue(QStringLiteral("#dtstart#"), PeriodStartText());
    ExcelTemplate->SetValue(QStringLiteral("#dtend#"), PeriodEndText());
    for (int row = 0; row < RxMemoryDataExItems->RecordCount(); ++row) {
        try {
            PasteGroupBand(row);
            ExcelTemplate->PasteBand(QStringLiteral("Range"));
            ExcelTemplate->SetValue(QStringLiteral("#NUM#"), row + 1);
            FillRangeBand(row);
        } catch (const std::exception &) {
            // A row that fails stays as far as it was filled; the others follow.
        }
    }
    PasteClosingBand();
    ExcelTemplate->Show();
}

void TReportFrame::FillStayRangeBand(int row)
{
    const TMemTable *t = RxMemoryDataExItems;
    ExcelTemplate->SetValue(QStringLiteral("#ID#"), t->Value(row, "ID"));
    ExcelTemplate->SetValue(QStringLiteral("#NAME#"), t->Value(row, "NAME"));
    ExcelTemplate->SetValue(QStringLiteral("#GOSNOMER#"), t->Value(row, "GOSNOMER"));
    ExcelTemplate->SetValue(QStringLiteral("#TIME_IN#"), DateTimeToQt(t->Value(row, "TIME_IN").toDouble()));
    ExcelTemplate->SetValue(QStringLiteral("#TIME_OUT#"), t->Value(row, "TIME_OUT_STR"));
    ExcelTemplate->SetValue(QStringLiteral("#SUMMA#"), t->Value(row, "SUMMA"));
    ExcelTemplate->SetValue(QStringLiteral("#MINUTES#"), t->Value(row, "MINUTES"));
}

QString TReportFrame::TitleText(const TDateField *input, const QString &whenEmpty)
{
    return input->IsEmpty() ? whenEmpty : TitleDateText(input->Day());
}

QString TReportFrame::TotalsText() const
{
    return QStringLiteral("Всего записей: %1").arg(RxMemoryDataExItems->RecordCount());
}

void TReportFrame::BtnPreviewClick()
{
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
    const QRect page = APrinter->pageLayout().paintRectPixels(APrinter->resolution());
    const int pageWidth = page.width();
    const int pageBottom = page.height();
    const int line = painter.fontMetrics().height() * 3 / 2;
    const QList<int> fields = PrintedFields();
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
        if (top + line > pageBottom - line) {
            APrinter->newPage();
            top = PrintHeader(painter, fields, widths, 0);
        }
        int left = 0;
        for (int i = 0; i < fields.size(); ++i) {
            const QRect cell(left, top, widths[i], line);
            painter.drawRect(cell);
            painter.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             painter.fontMetrics().elidedText(RxMemoryDataExItems->DisplayText(row, fields[i]),
                                                              Qt::ElideRight, widths[i] - 8));
            left += widths[i];
        }
        top += line;
    }
    if (top + line * 2 > pageBottom) {
        APrinter->newPage();
        top = 0;
    }
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(QRect(0, top + line / 2, pageWidth, line), Qt::AlignLeft | Qt::AlignVCenter, TotalsText());
}
