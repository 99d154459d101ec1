#include "shell/UnitPlaceBoard.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "data/UnitData.h"
#include "operations/PaidTime.h"
#include "platform/ErrorBox.h"
#include "platform/MessDlgs.h"
#include "shell/UnitMain.h"

QPointer<TFormPlaceBoard> FormPlaceBoard;

namespace {

constexpr int TileWidth = 168;
constexpr int TileHeight = 92;
constexpr int TileSpacing = 8;
// Other desks' changes arrive through the stays event; this refresh only
// covers a database that cannot deliver it, and moves the times on.
constexpr int FallbackRefreshMs = 60000;
// Several stays written together (a check-in and its payment) give one read.
constexpr int EventSettleMs = 150;

const char *const FreeStyle = "QFrame#PlaceTile { background: #c8e6c9; border: 2px solid #43a047; border-radius: 6px; }";
const char *const BusyStyle = "QFrame#PlaceTile { background: #ffe0b2; border: 2px solid #ef6c00; border-radius: 6px; }";

QLabel *TileLabel(QWidget *parent, const char *name, int pixelSize, bool bold)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QFrame *NewTile(QWidget *parent)
{
    auto *tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("PlaceTile"));
    tile->setFixedSize(TileWidth, TileHeight);
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(1);
    layout->addWidget(TileLabel(tile, "TileName", 15, true));
    layout->addWidget(TileLabel(tile, "TileNumber", 14, true));
    layout->addWidget(TileLabel(tile, "TileTime", 12, false));
    QLabel *debt = TileLabel(tile, "TileDebt", 12, true);
    debt->setStyleSheet(QStringLiteral("color: #c62828;"));
    layout->addWidget(debt);
    layout->addStretch();
    return tile;
}

void FillTile(QFrame *ATile, const TPlaceTile &APlace, TDateTime ANow)
{
    auto label = [ATile](const char *name) { return ATile->findChild<QLabel *>(QLatin1String(name)); };
    label("TileName")->setText(APlace.PlaceName);
    // Setting a style sheet re-polishes the tile even when it is unchanged,
    // which over a large board costs more than the read.
    const QString style = QLatin1String(APlace.IsBusy ? BusyStyle : FreeStyle);
    if (ATile->styleSheet() != style)
        ATile->setStyleSheet(style);
    if (!APlace.IsBusy) {
        label("TileNumber")->setText(QStringLiteral("Свободно"));
        label("TileTime")->clear();
        label("TileDebt")->clear();
        ATile->setToolTip(QStringLiteral("Двойной щелчок: въезд выбранного ТС на это место"));
        return;
    }
    // The same figures as the check-out dialog shows.
    const int elapsed = APlace.InTime == 0 ? 0 : GetStayMinutes(APlace.InTime, ANow);
    const int debt = elapsed - APlace.MinutesPaied;
    label("TileNumber")->setText(APlace.Gosnomer);
    label("TileTime")->setText(GetDurationStr(elapsed).trimmed());
    label("TileDebt")->setText(debt > 0 ? QStringLiteral("Долг: ") + GetDurationStr(debt).trimmed() : QString());
    ATile->setToolTip(QStringLiteral("Щелчок: выбрать ТС; двойной щелчок: выезд"));
}

} // namespace

TFormPlaceBoard::TFormPlaceBoard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormPlaceBoard"));
    setWindowTitle(QStringLiteral("Схема стоянки"));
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

    FContainer = new QWidget;
    FGrid = new QGridLayout(FContainer);
    FGrid->setSpacing(TileSpacing);
    FGrid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FScroll = new QScrollArea(this);
    FScroll->setObjectName(QStringLiteral("ScrollTiles"));
    FScroll->setWidgetResizable(true);
    FScroll->setWidget(FContainer);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(LabelFree);
    layout->addWidget(LabelProblem);
    layout->addWidget(FScroll, 1);

    FRefreshSoon = new QTimer(this);
    FRefreshSoon->setSingleShot(true);
    FRefreshSoon->setInterval(EventSettleMs);
    connect(FRefreshSoon, &QTimer::timeout, this, &TFormPlaceBoard::RefreshQuietly);
    FFallback = new QTimer(this);
    FFallback->setInterval(FallbackRefreshMs);
    connect(FFallback, &QTimer::timeout, this, &TFormPlaceBoard::RefreshQuietly);

    DModule->SubscribeStays(this, [this] { FRefreshSoon->start(); });
    FormMain->RegisterOpenList(TListKind::Places, this, [this] { RefreshBoard(); });
}

void TFormPlaceBoard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (FLoaded)
        return;
    FLoaded = true;
    FFallback->start();
    GuardedCall([this] { RefreshBoard(); });
}

void TFormPlaceBoard::RefreshBoard()
{
    const TPlaceTileList board = DModule->GetPlaceBoard();
    const TDateTime now = Now();
    if (board.size() != FTiles.size())
        RebuildTiles(board.size());
    int free = 0;
    for (qsizetype i = 0; i < board.size(); ++i) {
        FillTile(FTiles[i], board[i], now);
        free += board[i].IsBusy ? 0 : 1;
    }
    FBoard = board;
    LabelFree->setText(QStringLiteral("Свободно: %1 из %2").arg(free).arg(board.size()));
    LabelProblem->hide();
}

// A refresh nobody asked for shows its error on the board instead of in a
// box, so a lost server does not stack boxes on the operator.
void TFormPlaceBoard::RefreshQuietly()
{
    try {
        RefreshBoard();
    } catch (const std::exception &error) {
        LabelProblem->setText(QStringLiteral("Схема не обновлена: ") + ErrorBoxText(error));
        LabelProblem->show();
    }
}

void TFormPlaceBoard::RebuildTiles(qsizetype ACount)
{
    qDeleteAll(FTiles);
    FTiles.clear();
    for (qsizetype i = 0; i < ACount; ++i) {
        QFrame *tile = NewTile(FContainer);
        tile->installEventFilter(this);
        FTiles.append(tile);
    }
    FColumns = 0;
    LayoutTiles();
}

// From the window's own width: the scroll area's viewport learns its new
// size only after this window's resize has been handled.
int TFormPlaceBoard::ColumnCount() const
{
    const QMargins margins = layout()->contentsMargins() + FGrid->contentsMargins();
    const int width = this->width() - margins.left() - margins.right() - 2 * FScroll->frameWidth()
                      - FScroll->verticalScrollBar()->sizeHint().width();
    return qMax(1, (width + TileSpacing) / (TileWidth + TileSpacing));
}

void TFormPlaceBoard::LayoutTiles()
{
    const int columns = ColumnCount();
    if (columns == FColumns)
        return;
    FColumns = columns;
    for (QFrame *tile : FTiles)
        FGrid->removeWidget(tile);
    for (qsizetype i = 0; i < FTiles.size(); ++i) {
        FGrid->addWidget(FTiles[i], int(i / columns), int(i % columns));
        FTiles[i]->show();
    }
}

void TFormPlaceBoard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutTiles();
}

bool TFormPlaceBoard::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    if (press || doubleClick) {
        const qsizetype index = FTiles.indexOf(static_cast<QFrame *>(watched));
        if (index >= 0 && index < FBoard.size()) {
            const TPlaceTile tile = FBoard[index];
            GuardedCall([&] { press ? TileClicked(tile) : TileDoubleClicked(tile); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormPlaceBoard::TileClicked(const TPlaceTile &ATile)
{
    if (!ATile.IsBusy)
        return;
    CurrentAuto = DModule->GetAutoById(ATile.AutoId);
    FormMain->SetNewCurrentAuto(CurrentAuto);
}

void TFormPlaceBoard::TileDoubleClicked(const TPlaceTile &ATile)
{
    if (ATile.IsBusy) {
        TileClicked(ATile);
        FormMain->ActionAutoOut->trigger();
        return;
    }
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
