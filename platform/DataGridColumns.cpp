/*
 * Gives grid and list columns their widths and draws scroll-bar handles that stand out.
 * FitColumnWidths does the arithmetic alone. FitListColumns turns a list's header and cell texts
 * into TColumnNeed values and applies the widths they yield. TListColumnFitter is owned by the
 * view and reruns that fit on every viewport resize, and once per event-loop turn after row
 * changes. UseClearScrollBars puts one shared proxy style on an area's two scroll bars; it paints
 * a darker rounded handle over the style's own drawing.
 */
#include "platform/DataGridColumns.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTimer>

#include <algorithm>

// Example: text A (natural 100, minimum 60), plain B (50) and text C (100, minimum 40) in 300
// pixels. The total is 250, so 50 are spare and split 100:100, giving 125, 50, 125. In 200 pixels,
// 50 are missing and the slack is 40+60=100, so A loses 20 and C loses 30, giving 80, 50, 70.
QList<int> FitColumnWidths(const QList<TColumnNeed> &columns, int available)
{
    QList<int> widths;
    int total = 0, textTotal = 0, textSlack = 0;
    for (const TColumnNeed &c : columns) {
        widths << c.Natural;
        total += c.Natural;
        if (c.Text) {
            textTotal += c.Natural;
            // A minimum above the natural width counts as the natural width, so a column's slack
            // is never negative.
            textSlack += c.Natural - std::min(c.Minimum, c.Natural);
        }
    }
    // With no text column, or on an exact fit, every column keeps its natural width.
    if (textTotal == 0 || total == available)
        return widths;
    // Spare width goes to the text columns; missing width comes out of their slack.
    const bool spare = total < available;
    // When shrinking, no more is taken than the text columns' slack; past that the columns stay
    // too wide and the view scrolls.
    const int share = spare ? available - total : std::min(total - available, textSlack);
    const int base = spare ? textTotal : textSlack;
    // Shrinking while every text column already sits at its minimum: there is nothing to take.
    if (base == 0)
        return widths;
    int given = 0, lastText = -1;
    for (int i = 0; i < columns.size(); ++i) {
        const TColumnNeed &c = columns[i];
        if (!c.Text)
            continue;
        const int weight = spare ? c.Natural : c.Natural - std::min(c.Minimum, c.Natural);
        // The 64-bit product keeps share times weight from overflowing. The division truncates, so
        // the parts may add up to less than the share.
        const int part = int(qint64(share) * weight / base);
        widths[i] += spare ? part : -part;
        given += part;
        // A column with zero weight took nothing and so is not given the leftover either.
        if (weight > 0)
            lastText = i;
    }
    // Rounding leftovers go to the last text column that took part.
    if (lastText >= 0)
        widths[lastText] += spare ? share - given : -(share - given);
    return widths;
}

QString WidestMomentText()
{
    return QStringLiteral("28.08.2028 20:08:08");
}

int CellPadding(const QFontMetrics &metrics)
{
    return metrics.averageCharWidth() * 2 + 6;
}

namespace {

void FitListColumns(QAbstractItemView *view, QHeaderView *header, const QList<int> &textColumns)
{
    const QAbstractItemModel *model = view->model();
    const QFontMetrics cell(view->font());
    QList<int> shown;
    QList<TColumnNeed> needs;
    // Hidden sections are left out of both lists, so needs and widths line up with `shown`, not
    // with the header's section numbers.
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int caption = header->fontMetrics().horizontalAdvance(
                                model->headerData(column, Qt::Horizontal).toString())
                            + CellPadding(header->fontMetrics());
        int content = 0;
        // Each fit reads every row of the model for every shown column.
        for (int row = 0; row < model->rowCount(); ++row)
            content = std::max(content, cell.horizontalAdvance(model->index(row, column).data().toString()));
        TColumnNeed need;
        need.Natural = std::max(caption, content + CellPadding(cell));
        need.Text = textColumns.contains(column);
        // Only text columns may give way, and never below their caption. The other columns'
        // minimum equals their natural width, so they have no slack.
        need.Minimum = need.Text ? caption : need.Natural;
        shown << column;
        needs << need;
    }
    // The viewport's width excludes the frame and a shown vertical scroll bar.
    const QList<int> widths = FitColumnWidths(needs, view->viewport()->width());
    for (int i = 0; i < shown.size(); ++i)
        header->resizeSection(shown[i], widths[i]);
}

class TListColumnFitter : public QObject {
public:
    TListColumnFitter(QAbstractItemView *view, QHeaderView *header, const QList<int> &textColumns)
        : QObject(view), FView(view), FHeader(header), FTextColumns(textColumns)
    {
        // The fitter sets every section's width itself, and a stretching last section would
        // override the last fitted width.
        header->setStretchLastSection(false);
        // A section hidden while the last one stretched still counts in the
        // header's length once stretching stops, and the list scrolls
        // sideways by its width; hidden again it counts no more.
        for (int section = 0; section < header->count(); ++section)
            if (header->isSectionHidden(section)) {
                header->showSection(section);
                header->hideSection(section);
            }
        view->viewport()->installEventFilter(this);
        // Row changes are fitted once control returns to the event loop: never
        // inside the list's own destruction, which clears its rows.
        QAbstractItemModel *model = view->model();
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, signal, this, &TListColumnFitter::FitLater);
        connect(model, &QAbstractItemModel::modelReset, this, &TListColumnFitter::FitLater);
        connect(model, &QAbstractItemModel::dataChanged, this, &TListColumnFitter::FitLater);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A resize fits at once; the event itself still goes on to the viewport.
        if (event->type() == QEvent::Resize)
            Fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void Fit() { FitListColumns(FView, FHeader, FTextColumns); }
    void FitLater()
    {
        // Any number of row signals within one event-loop turn lead to a single fit.
        if (FPending)
            return;
        FPending = true;
        // The timer is bound to the fitter, so the fit is dropped when the fitter has gone with
        // its view first.
        QTimer::singleShot(0, this, [this] {
            FPending = false;
            Fit();
        });
    }

    QAbstractItemView *FView;
    QHeaderView *FHeader;
    QList<int> FTextColumns;
    bool FPending = false;
};

} // namespace

void KeepListColumnsFitted(QAbstractItemView *view, QHeaderView *header, const QList<int> &textColumns)
{
    // Owned by the view.
    new TListColumnFitter(view, header, textColumns);
}

namespace {

class TClearScrollBarStyle : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        // Only a scroll bar with something to scroll gets the drawn handle; any other control
        // keeps the base drawing.
        if (control != CC_ScrollBar || !bar || bar->minimum == bar->maximum)
            return;
        // One pixel inside the slider area, so the groove shows around the handle.
        const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget).adjusted(1, 1, -1, -1);
        if (handle.isEmpty())
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool active = bar->activeSubControls & SC_ScrollBarSlider;
        const QColor fill = option->palette.color(QPalette::Dark);
        painter->setPen(option->palette.color(QPalette::Shadow));
        // Darker still while the slider is the active sub-control.
        painter->setBrush(active ? fill.darker(115) : fill);
        // The half-pixel inset keeps the one-pixel antialiased outline sharp.
        painter->drawRoundedRect(QRectF(handle).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        painter->restore();
    }
};

QStyle *ClearScrollBarStyle()
{
    // One style for every scroll bar, living as long as the application.
    static QPointer<QStyle> style;
    // The QPointer turns null once qApp destroys the style, and a new style is made if one is
    // asked for again.
    if (!style) {
        style = new TClearScrollBarStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

void UseClearScrollBars(QAbstractScrollArea *area)
{
    area->horizontalScrollBar()->setStyle(ClearScrollBarStyle());
    area->verticalScrollBar()->setStyle(ClearScrollBarStyle());
}
