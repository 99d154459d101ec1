/*
 * Filters, sorts and groups a grid's compact rows into lists of row numbers. ArrangeRows keeps the
 * rows the shape's filters pass and orders them by the sort field. When grouping is set, it hands
 * that list to TArranger, which re-sorts each stretch by one grouping field per level and records
 * a group for every run of equal keys. Groups and data rows share result.Rows, so a group stores
 * only its range of that list.
 */
#include "platform/GridArrange.h"

#include <algorithm>

namespace {

class TArranger {
public:
    // Holds references only, so it must not outlive the rows, shape and arrangement it is given.
    TArranger(const TMemRows &rows, const TGridShape &shape, TGridArrangement &result)
        : FRows(rows), FShape(shape), FResult(result)
    {
    }

    // Sorts shown[first, first + count) by this level's field and splits it into runs of equal
    // keys. The sort is stable, so inside a run the earlier order survives. Example: rows with
    // keys 5, 2 and 5 become 2, 5, 5 ascending and form two groups, of one row and of two.
    void Group(std::vector<int> &shown, int first, int count, int parent, int level)
    {
        const int field = FShape.GroupFields[level];
        const std::vector<double> keys = FRows.OrderKeys(field);
        const bool descending = FShape.SortField == field && FShape.SortOrder == Qt::DescendingOrder;
        const auto before = [&](int a, int b) {
            return descending ? keys[size_t(a)] > keys[size_t(b)] : keys[size_t(a)] < keys[size_t(b)];
        };
        const auto from = shown.begin() + first;
        std::stable_sort(from, from + count, before);
        const int last = first + count;
        for (int at = first; at < last;) {
            int to = at + 1;
            // The stretch is sorted, so a row not strictly after the run's first row has an equal
            // key and joins the same group.
            while (to < last && !before(shown[size_t(at)], shown[size_t(to)]))
                ++to;
            const int group = AddGroup(parent, field, shown[size_t(at)], at, to - at);
            // Recurses into each run until the last grouping field, so only the innermost groups
            // are left without Children.
            if (level + 1 < FShape.GroupFields.size())
                Group(shown, at, to - at, group, level + 1);
            at = to;
        }
    }

private:
    int AddGroup(int parent, int field, int firstRow, int first, int count)
    {
        TGridGroup group;
        group.Parent = parent;
        // Row is the group's position among its siblings, read before the group is added to them.
        std::vector<int> &siblings = parent < 0 ? FResult.TopGroups : FResult.Groups[size_t(parent)].Children;
        group.Row = int(siblings.size());
        group.Field = field;
        group.Text = FRows.DisplayText(firstRow, field);
        const QString parentPath = parent < 0 ? QString() : FResult.Groups[size_t(parent)].Path;
        // Path chains "/field=text" per level; for example, group B of field 5 inside group A of
        // field 2 gets "/2=A/5=B".
        group.Path = parentPath + QLatin1Char('/') + QString::number(field) + QLatin1Char('=') + group.Text;
        group.First = first;
        group.Count = count;
        const int index = int(FResult.Groups.size());
        FResult.Groups.push_back(std::move(group));
        // The reference may have moved with the push.
        (parent < 0 ? FResult.TopGroups : FResult.Groups[size_t(parent)].Children).push_back(index);
        return index;
    }

    const TMemRows &FRows;
    const TGridShape &FShape;
    TGridArrangement &FResult;
};

} // namespace

TGridArrangement ArrangeRows(const TMemRows &rows, const TGridShape &shape, const QDate &today)
{
    TGridArrangement result;
    result.SourceRows = rows.Count();
    result.Rows.reserve(size_t(rows.Count()));
    // Without filters every row is kept and RowPasses is not called.
    const bool filtered = shape.HasFilters();
    for (int row = 0; row < rows.Count(); ++row)
        if (!filtered || shape.RowPasses(rows, row, today))
            result.Rows.push_back(row);
    if (shape.SortField >= 0) {
        const std::vector<double> keys = rows.OrderKeys(shape.SortField);
        // Equal values keep the table's order, the whole order turned round
        // when descending.
        const bool descending = shape.SortOrder == Qt::DescendingOrder;
        // Ties fall back to the row number; std::sort need not be stable, so this tie-break is
        // what keeps the table's order.
        std::sort(result.Rows.begin(), result.Rows.end(), [&](int a, int b) {
            const double x = keys[size_t(a)], y = keys[size_t(b)];
            if (x != y)
                return descending ? x > y : x < y;
            return descending ? a > b : a < b;
        });
    }
    result.Grouped = !shape.GroupFields.isEmpty();
    if (result.Grouped)
        TArranger(rows, shape, result).Group(result.Rows, 0, int(result.Rows.size()), -1, 0);
    return result;
}

TArrangedRows ArrangedRows(TMemRows &&rows, const TGridShape &shape)
{
    TArrangedRows arranged;
    // Arranges before the move, while rows still holds its data.
    arranged.Arrangement = ArrangeRows(rows, shape, QDate::currentDate());
    arranged.Rows = std::move(rows);
    arranged.Shape = shape;
    return arranged;
}
