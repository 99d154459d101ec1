#pragma once
// Where "Каскадом" and the tilings put the child windows. A window keeps at
// least the size its layout needs and stays inside the area; windows that
// cannot all fit so overlap rather than cut their fields or buttons.
#include <QList>
#include <QRect>
#include <QSize>

// ACount windows cascading down from the area's top left corner, each AStep
// lower and further right, all as large as the area leaves them (at least
// two thirds of it; a long cascade starts again at the top).
QList<QRect> CascadeRects(int ACount, const QRect &AArea, int AStep);
// ACount windows as stripes of the area: Qt::Horizontal one below the
// other, each as wide as the area; Qt::Vertical side by side.
QList<QRect> TileRects(int ACount, const QRect &AArea, Qt::Orientation AOrientation);
// ARect grown to ALeast (never beyond the area) and moved back inside the area.
QRect FitInArea(const QRect &ARect, const QSize &ALeast, const QRect &AArea);
