#pragma once
// The board of places: one tile per active place in name order, free (green)
// or busy with the vehicle's number, its time on the place and the time it
// owes. A click on a busy tile makes its vehicle current, a double click
// opens its check-out; a double click on a free tile checks the current
// vehicle in there. The board follows other desks through the stays event,
// with a periodic refresh as the fallback (and for the growing times).
#include <QPointer>
#include <QWidget>

#include "data/Records.h"

class QFrame;
class QGridLayout;
class QLabel;
class QScrollArea;
class QTimer;

class TFormPlaceBoard : public QWidget {
    Q_OBJECT
public:
    explicit TFormPlaceBoard(QWidget *parent = nullptr);

    // Reads the board again. A read error is let through before any tile
    // changes, so the board keeps what it showed.
    void RefreshBoard();

    // "Свободно: N из M".
    QLabel *LabelFree;
    // Tells why the last automatic refresh failed; hidden while all is well.
    QLabel *LabelProblem;
    // The tiles in board order; each has the labels "TileName", "TileNumber",
    // "TileTime" and "TileDebt".
    const QList<QFrame *> &Tiles() const { return FTiles; }
    const TPlaceTileList &Board() const { return FBoard; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void RefreshQuietly();
    void RebuildTiles(qsizetype ACount);
    void LayoutTiles();
    int ColumnCount() const;
    void TileClicked(const TPlaceTile &ATile);
    void TileDoubleClicked(const TPlaceTile &ATile);

    QScrollArea *FScroll;
    QWidget *FContainer;
    QGridLayout *FGrid;
    QTimer *FRefreshSoon;
    QTimer *FFallback;
    QList<QFrame *> FTiles;
    TPlaceTileList FBoard;
    int FColumns = 0;
    bool FLoaded = false;
};

extern QPointer<TFormPlaceBoard> FormPlaceBoard;
