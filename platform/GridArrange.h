#pragma once
// The rows of a grid as it shows them: which rows its filters pass, in the
// order of its sort, inside the groups of its grouping. Worked out from the
// compact rows alone, so a worker can arrange a million rows together with
// reading them and the grid only takes the result.
#include <QDate>
#include <QString>

#include <vector>

#include "platform/GridFilter.h"
#include "platform/MemTable.h"

struct TGridGroup {
    int Parent = -1;  // the enclosing group; -1 at the top level
    int Row = 0;      // position under its parent
    int Field = -1;   // the grouped field
    QString Text;     // the value's display text
    QString Path;     // identifies the group across rebuilds
    int First = 0;    // its data rows: Rows[First, First + Count)
    int Count = 0;
    std::vector<int> Children; // the groups inside; empty at the innermost level
};

struct TGridArrangement {
    std::vector<int> Rows;          // the rows shown, in display order
    std::vector<TGridGroup> Groups; // every group, each before the groups inside it
    std::vector<int> TopGroups;     // the groups of the top level
    int SourceRows = 0;             // the rows the arrangement was made from
    bool Grouped = false;           // true: the top level holds groups, not rows
};

// Filters, sorts (equal values keep the table's order) and groups `rows` as
// `shape` says. Groups follow their value's order, descending when the
// grouped field is the sorted one in descending order.
TGridArrangement ArrangeRows(const TMemRows &rows, const TGridShape &shape, const QDate &today);

// The rows and their arrangement, made together by a worker and handed to
// the grid whole (TDataGrid::TakeRows).
struct TArrangedRows {
    TMemRows Rows;
    TGridArrangement Arrangement;
    TGridShape Shape; // what the arrangement was made for
};

// Arranges `rows` for `shape` and keeps both together.
TArrangedRows ArrangedRows(TMemRows &&rows, const TGridShape &shape);
