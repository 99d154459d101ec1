#pragma once
// The board of places: one tile per active place in name order, free (green)
// or busy with the vehicle's number, its time on the place and the time it
// owes. A click on a busy tile makes its vehicle current, a double click
// opens its check-out; a double click on a free tile checks the current
// vehicle in there. The board follows other desks through the stays event,
// with a periodic refresh as the fallback (and for the growing times).
//
// All tiles are painted by one canvas widget: a board of two thousand places
// costs one widget, not ten thousand, and an event repaints only the tiles
// whose place changed.
#include <QPointer>
#include <QWidget>

#include "data/Records.h"

class QLabel;
class QPainter;
class QScrollArea;
class QTimer;

class TFormPlaceBoard : public QWidget {
    Q_OBJECT
public:
    // What one tile shows.
    struct TTileView {
        QString Name;
        QString Number;  // the vehicle's number, or "Свободно"
        QString Time;    // time on the place; empty when free
        QString Debt;    // "Долг: ..." when the paid time is used up
        bool IsBusy = false;
    };

    explicit TFormPlaceBoard(QWidget *parent = nullptr);

    // Reads the board again and brings every tile's times up to now. A read
    // error is let through before any tile changes, so the board keeps what
    // it showed.
    void RefreshBoard();

    // "Свободно: N из M".
    QLabel *LabelFree;
    // Tells why the last automatic refresh failed; hidden while all is well.
    QLabel *LabelProblem;
    // The widget that paints the tiles, and each tile's place on it.
    QWidget *Canvas() const { return FCanvas; }
    QRect TileRect(qsizetype AIndex) const;
    qsizetype TileCount() const { return FViews.size(); }
    const TTileView &Tile(qsizetype AIndex) const { return FViews[AIndex]; }
    const TPlaceTileList &Board() const { return FBoard; }
    // The tiles the last refresh repainted, in board order.
    const QList<qsizetype> &LastChanged() const { return FLastChanged; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Refresh(bool AllTimes);
    void RefreshQuietly(bool AllTimes);
    void LayoutTiles();
    int ColumnCount() const;
    qsizetype TileAt(const QPoint &APos) const;
    void PaintTiles(const QRect &ADirty);
    void PaintTile(QPainter &APainter, qsizetype AIndex) const;
    bool CanvasMouse(QEvent *event);
    void TileClicked(const TPlaceTile &ATile);
    void TileDoubleClicked(const TPlaceTile &ATile);

    QScrollArea *FScroll;
    QWidget *FCanvas;
    QTimer *FRefreshSoon;
    QTimer *FFallback;
    TPlaceTileList FBoard;
    QList<TTileView> FViews;
    QList<qsizetype> FLastChanged;
    int FColumns = 0;
    bool FLoaded = false;
};

extern QPointer<TFormPlaceBoard> FormPlaceBoard;
