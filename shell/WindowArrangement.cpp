/*
 * Splits an area into one rectangle per child window, as a cascade or as stripes, and fits a
 * single rectangle to a minimum size inside the area.
 */
#include "shell/WindowArrangement.h"

#include <algorithm>

QList<QRect> CascadeRects(int ACount, const QRect &AArea, int AStep)
{
    const int shortest = std::min(AArea.width(), AArea.height());
    // The spread is capped at a third of the shorter side, so 5 windows with step 30 in 900x600
    // give room 120 and windows 780x480.
    const int room = std::max(0, std::min(AStep * (ACount - 1), shortest / 3));
    const int turns = AStep > 0 ? room / AStep + 1 : 1;
    const QSize size(AArea.width() - room, AArea.height() - room);
    QList<QRect> rects;
    for (int i = 0; i < ACount; ++i) {
        // Offsets wrap every turns windows, restarting the cascade at the corner.
        const int offset = (i % turns) * AStep;
        rects << QRect(AArea.topLeft() + QPoint(offset, offset), size);
    }
    return rects;
}

QList<QRect> TileRects(int ACount, const QRect &AArea, Qt::Orientation AOrientation)
{
    QList<QRect> rects;
    for (int i = 0; i < ACount; ++i) {
        if (AOrientation == Qt::Horizontal) {
            // Integer edges make the stripes meet without gaps, so a height of 100 split in 3
            // gives 33, 33 and 34.
            const int top = AArea.height() * i / ACount;
            rects << QRect(AArea.left(), AArea.top() + top, AArea.width(), AArea.height() * (i + 1) / ACount - top);
        } else {
            const int left = AArea.width() * i / ACount;
            rects << QRect(AArea.left() + left, AArea.top(), AArea.width() * (i + 1) / ACount - left, AArea.height());
        }
    }
    return rects;
}

QRect FitInArea(const QRect &ARect, const QSize &ALeast, const QRect &AArea)
{
    const QSize size = ARect.size().expandedTo(ALeast).boundedTo(AArea.size());
    // The size is already bounded by the area, so the clamp's upper limit never falls below its
    // lower one.
    const int left = std::clamp(ARect.left(), AArea.left(), AArea.left() + AArea.width() - size.width());
    const int top = std::clamp(ARect.top(), AArea.top(), AArea.top() + AArea.height() - size.height());
    return QRect(QPoint(left, top), size);
}
