/*
 * Shows the parking places as a grid of tiles painted on a single canvas inside a scroll area.
 * Each refresh reads DModule->GetPlaceBoard and keeps the raw rows in FBoard and their display
 * strings in FViews, both indexed by position. It then repaints only the tiles whose strings
 * changed, or the whole canvas if the number of places changed. Refreshes come from the stays
 * event (batched by a short timer), from a one-minute timer and from the main form's list refresh.
 * A click selects a parked car, and a double-click starts check-out for a busy place or check-in
 * of the selected car for a free one.
 */
#include "shell/UnitPlaceBoard.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "data/UnitData.h"
#include "operations/PaidTime.h"
#include "platform/ErrorBox.h"
#include "platform/MessDlgs.h"
#include "shell/UnitMain.h"

// The QPointer clears itself when the window is deleted on close.
QPointer<TFormPlaceBoard> FormPlaceBoard;

namespace {

// The same constants drive ColumnCount, LayoutTiles, TileRect, TileAt and PaintTiles, so changing
// one changes the grid, hit testing and painting together.
constexpr int TileWidth = 168;
constexpr int TileHeight = 92;
constexpr int TileSpacing = 8;
constexpr int TilePadding = 8;
// Other desks' changes arrive through the stays event; this refresh only
// covers a database that cannot deliver it, and moves the times on.
constexpr int FallbackRefreshMs = 60000;
// Several stays written together (a check-in and its payment) give one read.
constexpr int EventSettleMs = 150;

const QColor FreeFill(0xc8, 0xe6, 0xc9);
const QColor FreeBorder(0x43, 0xa0, 0x47);
const QColor BusyFill(0xff, 0xe0, 0xb2);
const QColor BusyBorder(0xef, 0x6c, 0x00);
const QColor DebtColor(0xc6, 0x28, 0x28);

// Covers every row field that TileView uses; an unchanged row can keep its old view when times are
// not being moved on.
bool SamePlace(const TPlaceTile &A, const TPlaceTile &B)
{
    return A.PlaceId == B.PlaceId && A.PlaceName == B.PlaceName && A.IsBusy == B.IsBusy && A.AutoId == B.AutoId
           && A.Gosnomer == B.Gosnomer && A.InTime == B.InTime && A.MinutesPaied == B.MinutesPaied;
}

// Compares the display strings; a rebuilt view that looks the same is not repainted.
bool SameView(const TFormPlaceBoard::TTileView &A, const TFormPlaceBoard::TTileView &B)
{
    return A.IsBusy == B.IsBusy && A.Name == B.Name && A.Number == B.Number && A.Time == B.Time && A.Debt == B.Debt;
}

// A free tile gets only its name and "Свободно". For a busy one, 130 minutes elapsed with 120 paid
// gives a debt of 10 and a debt line, while 180 paid gives −50 and no line.
TFormPlaceBoard::TTileView TileView(const TPlaceTile &APlace, TDateTime ANow)
{
    TFormPlaceBoard::TTileView view;
    view.Name = APlace.PlaceName;
    view.IsBusy = APlace.IsBusy;
    if (!APlace.IsBusy) {
        view.Number = QStringLiteral("Свободно");
        return view;
    }
    // The same figures as the check-out dialog shows.
    const int elapsed = APlace.InTime == 0 ? 0 : GetStayMinutes(APlace.InTime, ANow);
    const int debt = elapsed - APlace.MinutesPaied;
    view.Number = APlace.Gosnomer;
    view.Time = GetDurationStr(elapsed).trimmed();
    if (debt > 0)
        view.Debt = QStringLiteral("Долг: ") + GetDurationStr(debt).trimmed();
    return view;
}

QFont TileFont(const QFont &ABase, int APixelSize, bool ABold)
{
    QFont font = ABase;
    font.setPixelSize(APixelSize);
    font.setBold(ABold);
    return font;
}

} // namespace

TFormPlaceBoard::TFormPlaceBoard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormPlaceBoard"));
    setWindowTitle(QStringLiteral("Схема стоянки"));
    // Closing the window deletes it, which also clears FormPlaceBoard.
    setAttribute(Qt::WA_DeleteOnClose);

    LabelFree = new QLabel(this);
    LabelFree->setObjectName(QStringLiteral("LabelFree"));
    QFont font = LabelFree->font();
    font.setPixelSize(16);
    font.setBold(true);
    LabelFree->setFont(font);
    LabelFree->setToolTip(QStringLiteral("Свободные места из всех активных"));
    LabelProblem = new QLabel(this);
    LabelProblem->setObjectName(QStringLiteral("LabelProblem"));
    LabelProblem->setStyleSheet(QStringLiteral("color: #c62828;"));
    LabelProblem->setWordWrap(true);
    LabelProblem->hide();

    FCanvas = new QWidget;
    FCanvas->setObjectName(QStringLiteral("PlaceTiles"));
    // Opaque painting is valid because PaintTiles fills the whole dirty rectangle itself.
    FCanvas->setAttribute(Qt::WA_OpaquePaintEvent);
    FCanvas->setAutoFillBackground(false);
    // The canvas has no paint code of its own; its paint, mouse and tooltip events are handled in
    // this class's eventFilter.
    FCanvas->installEventFilter(this);
    FScroll = new QScrollArea(this);
    FScroll->setObjectName(QStringLiteral("ScrollTiles"));
    FScroll->setWidgetResizable(true);
    FScroll->setWidget(FCanvas);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(LabelFree);
    layout->addWidget(LabelProblem);
    layout->addWidget(FScroll, 1);

    FRefreshSoon = new QTimer(this);
    FRefreshSoon->setSingleShot(true);
    FRefreshSoon->setInterval(EventSettleMs);
    // Every stays event restarts this single-shot timer, so a burst of events within 150 ms ends
    // in one Refresh(false).
    connect(FRefreshSoon, &QTimer::timeout, this, [this] { RefreshQuietly(false); });
    FFallback = new QTimer(this);
    FFallback->setInterval(FallbackRefreshMs);
    connect(FFallback, &QTimer::timeout, this, [this] { RefreshQuietly(true); });

    DModule->SubscribeStays(this, [this] { FRefreshSoon->start(); });
    FormMain->RegisterOpenList(TListKind::Places, this, [this] { RefreshBoard(); });
}

void TFormPlaceBoard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show loads the board and starts the fallback timer; later shows change
    // nothing.
    if (FLoaded)
        return;
    FLoaded = true;
    FFallback->start();
    GuardedCall([this] { RefreshBoard(); });
}

void TFormPlaceBoard::RefreshBoard()
{
    Refresh(true);
}

// A place whose row changed gets a new tile; with AllTimes every tile's
// times are brought up to now as well. Only tiles that look different are
// repainted.
void TFormPlaceBoard::Refresh(bool AllTimes)
{
    const TPlaceTileList board = DModule->GetPlaceBoard();
    const TDateTime now = Now();
    // Old and new rows are matched by position. A change in the count rebuilds every view, because
    // the positions no longer line up.
    const bool resized = board.size() != FBoard.size();
    // Resizing first keeps FViews[i] valid for each new row; added entries start
    // default-constructed and are filled because resized is true.
    FViews.resize(board.size());
    FLastChanged.clear();
    int free = 0;
    for (qsizetype i = 0; i < board.size(); ++i) {
        free += board[i].IsBusy ? 0 : 1;
        if (!resized && !AllTimes && SamePlace(board[i], FBoard[i]))
            continue;
        TTileView view = TileView(board[i], now);
        if (resized || !SameView(view, FViews[i])) {
            FViews[i] = std::move(view);
            FLastChanged.append(i);
        }
    }
    FBoard = board;
    LabelFree->setText(QStringLiteral("Свободно: %1 из %2").arg(free).arg(board.size()));
    LabelProblem->hide();
    if (resized) {
        // Zeroing FColumns forces LayoutTiles to set a new minimum size even when the column count
        // stays the same. For example, going from 9 to 10 places in 3 columns adds a fourth row.
        FColumns = 0;
        LayoutTiles();
        FCanvas->update();
        return;
    }
    // Each changed tile is repainted only within its own rectangle.
    for (const qsizetype i : FLastChanged)
        FCanvas->update(TileRect(i));
}

// A refresh nobody asked for shows its error on the board instead of in a
// box, so a lost server does not stack boxes on the operator.
void TFormPlaceBoard::RefreshQuietly(bool AllTimes)
{
    try {
        // Only std::exception is caught; the message stays up until a later successful Refresh
        // hides it.
        Refresh(AllTimes);
    } catch (const std::exception &error) {
        LabelProblem->setText(QStringLiteral("Схема не обновлена: ") + ErrorBoxText(error));
        LabelProblem->show();
    }
}

// From the window's own width: the scroll area's viewport learns its new
// size only after this window's resize has been handled.
int TFormPlaceBoard::ColumnCount() const
{
    const QMargins margins = layout()->contentsMargins();
    // The scroll bar's width is subtracted whether or not it is shown. With width 400, margins
    // 4+4, a 1-pixel frame and a 16-pixel bar, 374 pixels remain, and (374−8)/176 gives 2 columns.
    const int width = this->width() - margins.left() - margins.right() - 2 * FScroll->frameWidth()
                      - FScroll->verticalScrollBar()->sizeHint().width();
    return qMax(1, (width - TileSpacing) / (TileWidth + TileSpacing));
}

void TFormPlaceBoard::LayoutTiles()
{
    const int columns = ColumnCount();
    // Returns early when the column count is unchanged, so most resizes cost nothing.
    if (columns == FColumns)
        return;
    FColumns = columns;
    const int rows = int((FViews.size() + columns - 1) / columns);
    // With 10 tiles in 3 columns there are 4 rows, giving a minimum of 536×408. The resizable
    // scroll area can grow the canvas past this but not shrink it below, and scrolls instead.
    FCanvas->setMinimumSize(TileSpacing + columns * (TileWidth + TileSpacing),
                            TileSpacing + rows * (TileHeight + TileSpacing));
    FCanvas->update();
}

QRect TFormPlaceBoard::TileRect(qsizetype AIndex) const
{
    // Guarded against FColumns being zero before the first layout. With 3 columns, index 4 sits in
    // column 1, row 1, at (184, 108).
    const int columns = qMax(1, FColumns);
    return QRect(TileSpacing + int(AIndex % columns) * (TileWidth + TileSpacing),
                 TileSpacing + int(AIndex / columns) * (TileHeight + TileSpacing), TileWidth, TileHeight);
}

qsizetype TFormPlaceBoard::TileAt(const QPoint &APos) const
{
    const int columns = qMax(1, FColumns);
    const int column = (APos.x() - TileSpacing) / (TileWidth + TileSpacing);
    const int row = (APos.y() - TileSpacing) / (TileHeight + TileSpacing);
    const qsizetype index = qsizetype(row) * columns + column;
    // The explicit low-edge test is needed because integer division truncates toward zero, so x =
    // −5 would otherwise land in column 0. A point in the gap between tiles fails the contains
    // test and gives −1.
    if (APos.x() < TileSpacing || APos.y() < TileSpacing || column >= columns || index >= FViews.size()
        || !TileRect(index).contains(APos))
        return -1;
    return index;
}

void TFormPlaceBoard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutTiles();
}

// Paints only the rows of tiles the dirty rectangle touches.
void TFormPlaceBoard::PaintTiles(const QRect &ADirty)
{
    QPainter painter(FCanvas);
    // The dirty area is cleared first, because the canvas is opaque and a tile that shrank would
    // leave old pixels behind.
    painter.fillRect(ADirty, FCanvas->palette().window());
    painter.setRenderHint(QPainter::Antialiasing);
    const int columns = qMax(1, FColumns);
    const int step = TileHeight + TileSpacing;
    // For example, a dirty top of 110 gives row (110−8)/100 = 1; the end is capped at the number
    // of tiles.
    const qsizetype firstRow = qMax(0, (ADirty.top() - TileSpacing) / step);
    const qsizetype lastRow = qMax(0, (ADirty.bottom() - TileSpacing) / step);
    const qsizetype last = qMin(FViews.size(), (lastRow + 1) * columns);
    for (qsizetype i = firstRow * columns; i < last; ++i)
        if (TileRect(i).intersects(ADirty))
            PaintTile(painter, i);
}

void TFormPlaceBoard::PaintTile(QPainter &APainter, qsizetype AIndex) const
{
    const TTileView &view = FViews[AIndex];
    // The 1-pixel inset keeps the 2-pixel border inside the tile's rectangle.
    const QRectF frame = QRectF(TileRect(AIndex)).adjusted(1, 1, -1, -1);
    APainter.setPen(QPen(view.IsBusy ? BusyBorder : FreeBorder, 2));
    APainter.setBrush(view.IsBusy ? BusyFill : FreeFill);
    APainter.drawRoundedRect(frame, 6, 6);
    const QRect text = TileRect(AIndex).adjusted(TilePadding, 4, -TilePadding, -4);
    const QFont base = FCanvas->font();
    const struct {
        const QString &Text;
        QFont Font;
        QColor Color;
    } lines[] = {{view.Name, TileFont(base, 15, true), FCanvas->palette().color(QPalette::WindowText)},
                 {view.Number, TileFont(base, 14, true), FCanvas->palette().color(QPalette::WindowText)},
                 {view.Time, TileFont(base, 12, false), FCanvas->palette().color(QPalette::WindowText)},
                 {view.Debt, TileFont(base, 12, true), DebtColor}};
    int top = text.top();
    for (const auto &line : lines) {
        const QFontMetrics metrics(line.Font);
        if (!line.Text.isEmpty()) {
            APainter.setFont(line.Font);
            APainter.setPen(line.Color);
            APainter.drawText(QRect(text.left(), top, text.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(line.Text, Qt::ElideRight, text.width()));
        }
        // Empty lines still take their height, so each line keeps a fixed position inside the
        // tile.
        top += metrics.height() + 1;
    }
}

bool TFormPlaceBoard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != FCanvas)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        PaintTiles(static_cast<QPaintEvent *>(event)->rect());
        // Returning true stops the canvas from handling the paint event itself.
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return CanvasMouse(event);
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        const qsizetype index = TileAt(help->pos());
        if (index < 0)
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), FViews[index].IsBusy
                                                      ? QStringLiteral("Щелчок: выбрать ТС; двойной щелчок: выезд")
                                                      : QStringLiteral("Двойной щелчок: въезд выбранного ТС на это место"),
                               FCanvas, TileRect(index));
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

bool TFormPlaceBoard::CanvasMouse(QEvent *event)
{
    const qsizetype index = TileAt(static_cast<QMouseEvent *>(event)->position().toPoint());
    // On a miss this returns false, so the press goes on to normal handling.
    if (index < 0 || index >= FBoard.size())
        return false;
    // A copy rather than a reference into FBoard is used, so a Refresh that reassigns FBoard
    // during the handler cannot leave it dangling.
    const TPlaceTile tile = FBoard[index];
    const bool press = event->type() == QEvent::MouseButtonPress;
    GuardedCall([&] { press ? TileClicked(tile) : TileDoubleClicked(tile); });
    return true;
}

void TFormPlaceBoard::TileClicked(const TPlaceTile &ATile)
{
    // Clicking a free tile does nothing; clicking a busy one makes its car the current one for
    // this board and the main form.
    if (!ATile.IsBusy)
        return;
    CurrentAuto = DModule->GetAutoById(ATile.AutoId);
    FormMain->SetNewCurrentAuto(CurrentAuto);
}

void TFormPlaceBoard::TileDoubleClicked(const TPlaceTile &ATile)
{
    if (ATile.IsBusy) {
        // The car is selected first so that the check-out action runs on this tile's car.
        TileClicked(ATile);
        FormMain->ActionAutoOut->trigger();
        return;
    }
    // Check-in needs a selected car (Id above zero) that is not already on a place.
    if (CurrentAuto.Id <= 0) {
        ShowWarning(QStringLiteral("ТС не выбрано!"));
        return;
    }
    if (CurrentAuto.Place.Id != 0) {
        ShowWarning(QStringLiteral("Выбранное ТС уже стоит на месте ") + CurrentAuto.Place.Name + ".");
        return;
    }
    FormMain->AutoInAtPlace(ATile.PlaceId);
}
