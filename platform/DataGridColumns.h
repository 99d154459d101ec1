#pragma once
// Column widths of the grids and lists: every column as wide as its longest
// usual text (a date and time always whole), the rest of the width shared by
// the text columns; and scroll bars whose handle stands out from its groove.
#include <QList>
#include <QString>

class QAbstractItemView;
class QAbstractScrollArea;
class QFontMetrics;
class QHeaderView;

struct TColumnNeed {
    int Natural = 0;   // the width its usual text needs
    int Minimum = 0;   // narrower only when even the minimums do not fit
    bool Text = false; // takes the spare width, gives way first
};

// Widths for `available` pixels: text columns share the spare width in
// proportion to their need, or give way down to their minimum; the other
// columns stay whole, the view scrolling when even that is too wide.
QList<int> FitColumnWidths(const QList<TColumnNeed> &columns, int available);

// The widest date-and-time text of the desk, for measuring its columns.
QString WidestMomentText();
// Padding a cell adds around its text.
int CellPadding(const QFontMetrics &metrics);

// Keeps the columns of a plain list (the dialogs' payment lists and
// histories) fitted to their header and cell texts, again whenever its rows
// or its size change; `textColumns` share the spare width.
void KeepListColumnsFitted(QAbstractItemView *view, QHeaderView *header, const QList<int> &textColumns);

// Draws the handle of the area's scroll bars darker than the groove: the
// style's own handle is lighter than its groove, so that operators took the
// groove for the handle and scrolled the wrong way.
void UseClearScrollBars(QAbstractScrollArea *area);
