/*
 * Builds a grouping, filtering and sorting grid over a TMemTable. TGridModel maps the table's rows
 * onto a tree of group rows and data rows by the TGridArrangement that ArrangeRows computes from
 * the current TGridShape of filters, sort and group fields. TGridView draws that tree with an
 * empty-list text, TGridHeader adds a filter button to each section and lets sections be dragged
 * out, and the group panel takes dropped sections as group fields while its chips hand them back.
 * TDataGrid wires these together: every shape change runs through TGridModel::Change as one model
 * reset, around which the focused key, the scroll position and the expanded groups are saved and
 * restored and the column widths are fitted again from measured texts and from declared and stored
 * widths.
 */
#include "platform/DataGrid.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "platform/GridFilterDialog.h"

namespace {

// A header dragged towards the grouping box, and a group dragged back.
const char *const ColumnMime = "application/x-tollvane-grid-column";
const char *const GroupMime = "application/x-tollvane-grid-group";

// The field index travels as the decimal text of the mime data under the given type.
QMimeData *FieldMime(const char *type, int field)
{
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(type), QByteArray::number(field));
    return mime;
}

// Gives -1 when there is no mime data or it lacks the type; the drop handlers read -1 as no field.
int MimeField(const QMimeData *mime, const char *type)
{
    return mime && mime->hasFormat(QString::fromLatin1(type))
               ? mime->data(QString::fromLatin1(type)).toInt() : -1;
}

} // namespace

// ---------------------------------------------------------------------------
// The rows as the view shows them: data rows, or group rows holding them,
// as the arrangement of the table's rows says. An index's internal id names
// what holds it: 0 the top level, g + 1 the group g; a million data rows
// need no object each.

class TGridModel : public QAbstractItemModel {
public:
    // Arranged at once, so the view's first questions already get answers that match the table.
    explicit TGridModel(TMemTable *table) : FTable(table)
    {
        Arrange();
        // While Take hands rows to the table, the table's own reset signals are ignored, because
        // Take already brackets the change in a reset of its own and the view must see one reset,
        // not two nested ones.
        connect(table, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            if (!FTaking)
                beginResetModel();
        });
        connect(table, &QAbstractItemModel::modelReset, this, [this] {
            if (!FTaking) {
                Arrange();
                endResetModel();
            }
        });
        // Fields added after the grid was made must reach the view before
        // their columns are hidden or sized.
        connect(table, &QAbstractItemModel::columnsInserted, this, [this] { Refresh(); });
        // Any row insertion or removal arranges everything again as a full reset, since places and
        // groups shift.
        connect(table, &QAbstractItemModel::rowsInserted, this, [this] { Refresh(); });
        connect(table, &QAbstractItemModel::rowsRemoved, this, [this] { Refresh(); });
        connect(table, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &from, const QModelIndex &to) {
                    // A changed value may move its row or its group.
                    if (FShape.HasFilters() || FShape.SortField >= 0 || FArrangement.Grouped)
                        return Refresh();
                    // Forwarded only while no filter, sort or grouping is set, when each shown row
                    // number is the table row number itself.
                    emit dataChanged(index(from.row(), from.column()), index(to.row(), to.column()));
                });
    }

    // Asked for the font and colour of each data cell; group rows never reach it.
    TRowPainter Painter;

    const TGridShape &Shape() const { return FShape; }
    QList<int> GroupFields() const { return FShape.GroupFields; }

    // Runs a change of what is shown as one reset of the view.
    void Change(const std::function<void(TGridShape &)> &change)
    {
        beginResetModel();
        change(FShape);
        ++FShape.Version;
        Arrange();
        endResetModel();
    }

    // New rows with their arrangement, as one reset; arranged again here
    // only when the shape changed after the worker was given it.
    void Take(TArrangedRows &&arranged)
    {
        beginResetModel();
        FTaking = true;
        FTable->TakeRows(std::move(arranged.Rows));
        FTaking = false;
        // The worker's arrangement is used only when it was made for this very shape version and
        // for as many source rows as the table now holds; when the shape changed during the read,
        // for example version 3 against 4, the rows are arranged again here on the GUI thread.
        if (arranged.Shape.Version == FShape.Version && arranged.Arrangement.SourceRows == FTable->RecordCount()) {
            FArrangement = std::move(arranged.Arrangement);
            // The cached places belonged to the old arrangement; they are rebuilt when first asked
            // for.
            ForgetPlaces();
        } else {
            Arrange();
        }
        endResetModel();
    }

    // A top-level index of an ungrouped grid maps to Rows[row]; a data row inside a leaf group
    // maps to Rows[First + row], so row 2 of a group with First 10 reads Rows[12]; group rows give
    // -1.
    int TableRow(const QModelIndex &index) const
    {
        if (!index.isValid())
            return -1;
        const quintptr holder = index.internalId();
        if (holder == 0)
            return FArrangement.Grouped ? -1 : FArrangement.Rows[size_t(index.row())];
        const TGridGroup &group = FArrangement.Groups[holder - 1];
        return group.Children.empty() ? FArrangement.Rows[size_t(group.First + index.row())] : -1;
    }

    // The group an index shows; null for a data row.
    const TGridGroup *GroupAt(const QModelIndex &index) const
    {
        const int group = GroupIndex(index);
        return group < 0 ? nullptr : &FArrangement.Groups[size_t(group)];
    }

    // The place cache is built lazily on the first lookup; a table row that is filtered out keeps
    // -1 there and gives an invalid index.
    QModelIndex IndexOfRow(int tableRow) const
    {
        if (FPlaceOfRow.empty() && !FArrangement.Rows.empty())
            FindPlaces();
        if (tableRow < 0 || size_t(tableRow) >= FPlaceOfRow.size() || FPlaceOfRow[size_t(tableRow)] < 0)
            return {};
        const int place = FPlaceOfRow[size_t(tableRow)];
        if (!FArrangement.Grouped)
            return createIndex(place, 0, quintptr(0));
        // The innermost group holding the place: the last one starting at or before it.
        const auto after = std::upper_bound(FLeaves.begin(), FLeaves.end(), place, [this](int at, int leaf) {
            return at < FArrangement.Groups[size_t(leaf)].First;
        });
        const int leaf = *(after - 1);
        return createIndex(place - FArrangement.Groups[size_t(leaf)].First, 0, quintptr(leaf + 1));
    }

    QModelIndex IndexOfGroup(int group) const
    {
        const TGridGroup &g = FArrangement.Groups[size_t(group)];
        // A top group has Parent -1, which makes its internal id 0, the top level.
        return createIndex(g.Row, 0, quintptr(g.Parent + 1));
    }

    const std::vector<int> &DisplayRows() const { return FArrangement.Rows; }
    int GroupCount() const { return int(FArrangement.Groups.size()); }
    const TGridGroup &Group(int group) const { return FArrangement.Groups[size_t(group)]; }
    int TopRowCount() const { return int(FArrangement.TopGroups.size()); }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        if (row < 0 || row >= rowCount(parent) || column < 0 || column >= columnCount())
            return {};
        // A child's internal id is its parent's group index plus one; the top level uses 0.
        return createIndex(row, column, quintptr(parent.isValid() ? GroupIndex(parent) + 1 : 0));
    }

    QModelIndex parent(const QModelIndex &child) const override
    {
        if (!child.isValid() || child.internalId() == 0)
            return {};
        // A parent index is rebuilt from the group record itself, its Row and its Parent, since
        // nothing else is stored per index.
        return IndexOfGroup(int(child.internalId() - 1));
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // At the top level a grouped grid shows its top groups, an ungrouped one all shown rows.
        if (!parent.isValid())
            return int(FArrangement.Grouped ? FArrangement.TopGroups.size() : FArrangement.Rows.size());
        // Only column 0 holds children, the tree convention the view expects.
        if (parent.column() != 0)
            return 0;
        const TGridGroup *group = GroupAt(parent);
        if (!group)
            return 0;
        // A leaf group holds Count data rows, any other group holds its child groups.
        return group->Children.empty() ? group->Count : int(group->Children.size());
    }

    int columnCount(const QModelIndex & = {}) const override { return FTable->FieldCount(); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (const TGridGroup *group = GroupAt(index))
            return GroupData(*group, role);
        const int row = TableRow(index);
        // The painter gets the view's default font and the palette's text colour and may change
        // either for this row and column; only the one asked for is returned.
        if ((role == Qt::FontRole || role == Qt::ForegroundRole) && Painter) {
            QFont font = QApplication::font("QAbstractItemView");
            QColor color = QApplication::palette().color(QPalette::Text);
            Painter(row, index.column(), font, color);
            return role == Qt::FontRole ? QVariant(font) : QVariant(color);
        }
        // Data cells are answered by the table itself at the mapped table row.
        return FTable->data(FTable->index(row, index.column()), role);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        return FTable->headerData(section, orientation, role);
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        // Data rows say they never hold rows, which spares the view asking.
        return GroupAt(index) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                              : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }

    // A click on a header sorts by turning into a shape change, so the table's own row order is
    // never touched.
    void sort(int column, Qt::SortOrder order) override
    {
        Change([&](TGridShape &shape) {
            shape.SortField = column;
            shape.SortOrder = order;
        });
    }

private:
    // Which group an index shows, or -1 for a data row or an invalid index.
    int GroupIndex(const QModelIndex &index) const
    {
        if (!index.isValid())
            return -1;
        const quintptr holder = index.internalId();
        if (holder == 0)
            return FArrangement.Grouped ? FArrangement.TopGroups[size_t(index.row())] : -1;
        const TGridGroup &group = FArrangement.Groups[holder - 1];
        return group.Children.empty() ? -1 : group.Children[size_t(index.row())];
    }

    void Refresh()
    {
        beginResetModel();
        Arrange();
        endResetModel();
    }

    // Each full arrangement drops the cached places, which described the old one.
    void Arrange()
    {
        FArrangement = ArrangeRows(FTable->Rows(), FShape, QDate::currentDate());
        ForgetPlaces();
    }

    void ForgetPlaces()
    {
        FPlaceOfRow.clear();
        FLeaves.clear();
    }

    // Where each table row is shown, found when first asked.
    void FindPlaces() const
    {
        // Table rows that are not shown keep -1.
        FPlaceOfRow.assign(size_t(FTable->RecordCount()), -1);
        for (size_t place = 0; place < FArrangement.Rows.size(); ++place)
            FPlaceOfRow[size_t(FArrangement.Rows[place])] = int(place);
        // Leaves are collected in group index order, the order IndexOfRow's binary search relies
        // on.
        for (size_t g = 0; g < FArrangement.Groups.size(); ++g)
            if (FArrangement.Groups[g].Children.empty())
                FLeaves.push_back(int(g));
    }

    QVariant GroupData(const TGridGroup &group, int role) const
    {
        // Every column answers, so the spanned text shows whichever column is first.
        if (role == Qt::DisplayRole)
            return FTable->headerData(group.Field, Qt::Horizontal, Qt::DisplayRole).toString()
                   + QStringLiteral(" : ") + group.Text + QStringLiteral(" (%1)").arg(group.Count);
        if (role == Qt::FontRole) {
            QFont font = QApplication::font("QAbstractItemView");
            font.setBold(true);
            return font;
        }
        return {};
    }

    TMemTable *FTable;
    TGridShape FShape;
    TGridArrangement FArrangement;
    mutable std::vector<int> FPlaceOfRow;
    mutable std::vector<int> FLeaves;
    bool FTaking = false;
};

// ---------------------------------------------------------------------------
// The view: the tree with the empty-list text.

class TGridView : public QTreeView {
public:
    using QTreeView::QTreeView;
    // Picks the loading text instead of the empty-list text while a read runs.
    bool Loading = false;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QTreeView::paintEvent(event);
        // The text is drawn only when the top level has no rows at all, after the view has
        // painted.
        if (model() && model()->rowCount() == 0) {
            QPainter painter(viewport());
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(viewport()->rect().adjusted(4, 8, -4, -4), Qt::AlignHCenter | Qt::AlignTop,
                             Loading ? TDataGrid::LoadingText() : TDataGrid::EmptyText());
        }
    }
};

// ---------------------------------------------------------------------------
// The header: a filter button in each section, and a section dragged out of it
// to the grouping box.

class TGridHeader : public QHeaderView {
public:
    // The callbacks are filled by TDataGrid; each is checked before it is called.
    std::function<bool(int)> FilterAllowed;
    std::function<bool(int)> Filtered;
    std::function<bool(int)> DragAllowed;
    std::function<void(int, QPoint)> FilterButtonClicked;
    std::function<void(int)> GroupDroppedBack;
    // True while the operator drags a section's edge.
    bool UserResizing = false;

    TGridHeader() : QHeaderView(Qt::Horizontal)
    {
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
    }

    int CaptionWidth(int logical) const
    {
        return sectionSizeFromContents(logical).width();
    }

    // The button sits at the right edge of the section, in viewport coordinates, one pixel inside
    // the top and bottom.
    QRect FilterButtonRect(int logical) const
    {
        const int x = sectionViewportPosition(logical);
        const int width = sectionSize(logical);
        return QRect(x + width - ButtonWidth - 1, 1, ButtonWidth, height() - 2);
    }

protected:
    static constexpr int ButtonWidth = 16;

    void paintSection(QPainter *painter, const QRect &rect, int logical) const override
    {
        // Sections without a filter are painted unchanged.
        if (!FilterAllowed || !FilterAllowed(logical)) {
            QHeaderView::paintSection(painter, rect, logical);
            return;
        }
        painter->save();
        // The caption gets a rect narrowed by the button width; the painter state is saved around
        // it so the button is drawn with a fresh one.
        QHeaderView::paintSection(painter, rect.adjusted(0, 0, -ButtonWidth, 0), logical);
        painter->restore();
        const QRect button(rect.right() - ButtonWidth + 1, rect.top(), ButtonWidth, rect.height());
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = button;
        option.section = logical;
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
        const bool filtered = Filtered && Filtered(logical);
        if (filtered)
            painter->fillRect(button.adjusted(2, 2, -2, -2), palette().color(QPalette::Highlight).lighter(160));
        QStyleOption arrow;
        arrow.initFrom(this);
        // The arrow is 8 pixels high and centred: for a 24-pixel button, 24/2-4 = 8 pixels come
        // off the top and off the bottom.
        arrow.rect = button.adjusted(3, button.height() / 2 - 4, -3, -(button.height() / 2 - 4));
        if (filtered)
            arrow.palette.setColor(QPalette::ButtonText, palette().color(QPalette::Highlight).darker(150));
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, this);
    }

    QSize sectionSizeFromContents(int logical) const override
    {
        // Adding the button width lets size-to-contents leave room for the button.
        return QHeaderView::sectionSizeFromContents(logical) + QSize(ButtonWidth, 0);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        const QPoint pos = event->position().toPoint();
        const int logical = logicalIndexAt(pos);
        // A click on a filter button opens the menu below the button and is kept from QHeaderView,
        // so it neither sorts nor starts a resize.
        if (event->button() == Qt::LeftButton && logical >= 0 && FilterAllowed && FilterAllowed(logical)
            && FilterButtonRect(logical).contains(pos)) {
            if (FilterButtonClicked)
                FilterButtonClicked(logical, mapToGlobal(FilterButtonRect(logical).bottomLeft()));
            return;
        }
        // A press is remembered for dragging only away from the grips, so a resize drag never
        // turns into a column drag.
        FPressSection = -1;
        if (event->button() == Qt::LeftButton && logical >= 0 && !OnGrip(pos, logical)) {
            FPressSection = logical;
            FPressPos = pos;
        }
        // UserResizing stays true from a left press on a grip until the release.
        UserResizing = event->button() == Qt::LeftButton && logical >= 0 && OnGrip(pos, logical);
        QHeaderView::mousePressEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // A double click on a grip fits the column to its texts: the operator's choice too.
        UserResizing = true;
        QHeaderView::mouseDoubleClickEvent(event);
        UserResizing = false;
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QPoint pos = event->position().toPoint();
        // A drag starts only after the platform's drag distance and only where DragAllowed says
        // the grouping box is shown and the field may be grouped.
        if (FPressSection >= 0 && (event->buttons() & Qt::LeftButton) && DragAllowed && DragAllowed(FPressSection)
            && (pos - FPressPos).manhattanLength() >= QApplication::startDragDistance()) {
            const int field = FPressSection;
            // Cleared at once, so one press makes at most one drag.
            FPressSection = -1;
            auto *drag = new QDrag(this);
            drag->setMimeData(FieldMime(ColumnMime, field));
            drag->setPixmap(grab(QRect(sectionViewportPosition(field), 0, sectionSize(field), height())));
            drag->exec(Qt::MoveAction);
            // The drag took the release; end the header's own press away from any section.
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-10, -10), mapToGlobal(QPointF(-10, -10)),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QHeaderView::mouseReleaseEvent(&release);
            return;
        }
        QHeaderView::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        FPressSection = -1;
        QHeaderView::mouseReleaseEvent(event);
        // Cleared only after the base release, so the last resize of the drag still counts as the
        // operator's.
        UserResizing = false;
    }

    void dragEnterEvent(QDragEnterEvent *event) override
    {
        // Only a group chip's drag is accepted here: dropping it on the header ungroups that
        // field.
        if (MimeField(event->mimeData(), GroupMime) >= 0)
            event->acceptProposedAction();
    }

    void dragMoveEvent(QDragMoveEvent *event) override
    {
        if (MimeField(event->mimeData(), GroupMime) >= 0)
            event->acceptProposedAction();
    }

    void dropEvent(QDropEvent *event) override
    {
        const int field = MimeField(event->mimeData(), GroupMime);
        if (field >= 0 && GroupDroppedBack) {
            event->acceptProposedAction();
            GroupDroppedBack(field);
        }
    }

private:
    bool OnGrip(const QPoint &pos, int logical) const
    {
        // A grip is the style's grip margin plus one pixel from either edge of the section.
        const int margin = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this) + 1;
        const int left = sectionViewportPosition(logical);
        const int right = left + sectionSize(logical);
        return pos.x() - left < margin || right - pos.x() < margin;
    }

    int FPressSection = -1;
    QPoint FPressPos;
};

// ---------------------------------------------------------------------------
// The grouping box: the prompt, or one chip per grouped column.

class TGridGroupChip : public QLabel {
public:
    TGridGroupChip(int field, const QString &caption, QWidget *parent) : QLabel(caption, parent), FField(field)
    {
        setObjectName(QStringLiteral("GroupChip"));
        setFrameShape(QFrame::Panel);
        setFrameShadow(QFrame::Raised);
        setMargin(3);
        setContextMenuPolicy(Qt::NoContextMenu);
    }
    std::function<void(int)> UngroupRequested;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        FPressPos = event->position().toPoint();
        // A right press opens the one-item menu; any press also stores the position that a later
        // drag measures from.
        if (event->button() == Qt::RightButton) {
            QMenu menu;
            QAction *ungroup = menu.addAction(QStringLiteral("Разгруппировать"));
            if (menu.exec(event->globalPosition().toPoint()) == ungroup && UngroupRequested)
                UngroupRequested(FField);
        }
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Dragging a chip carries its field under the group type, which the header takes back as
        // an ungroup.
        if ((event->buttons() & Qt::LeftButton)
            && (event->position().toPoint() - FPressPos).manhattanLength() >= QApplication::startDragDistance()) {
            auto *drag = new QDrag(this);
            drag->setMimeData(FieldMime(GroupMime, FField));
            drag->setPixmap(grab());
            drag->exec(Qt::MoveAction);
        }
    }

private:
    int FField;
    QPoint FPressPos;
};

class TGridGroupPanel : public QFrame {
public:
    std::function<void(int)> GroupDropped;
    std::function<void(int)> UngroupRequested;

    explicit TGridGroupPanel(QWidget *parent) : QFrame(parent)
    {
        setObjectName(QStringLiteral("GroupPanel"));
        setAcceptDrops(true);
        setFrameShape(QFrame::StyledPanel);
        setBackgroundRole(QPalette::Mid);
        setAutoFillBackground(true);
        setMinimumHeight(36);
        FLayout = new QHBoxLayout(this);
        FLayout->setContentsMargins(6, 4, 6, 4);
        Show({}, {});
    }

    void Show(const QList<int> &fields, const QStringList &captions)
    {
        // Every old item goes, chips, prompt and stretch alike; the stretch has no widget, and
        // deleting its null widget does nothing.
        while (QLayoutItem *item = FLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // With no group fields the prompt is shown instead of chips.
        if (fields.isEmpty()) {
            auto *prompt = new QLabel(TDataGrid::GroupPrompt(), this);
            prompt->setObjectName(QStringLiteral("GroupPrompt"));
            prompt->setForegroundRole(QPalette::Light);
            FLayout->addWidget(prompt);
        }
        for (int i = 0; i < fields.size(); ++i) {
            // captions is indexed by the same position as fields, so both lists must be the same
            // length.
            auto *chip = new TGridGroupChip(fields[i], captions[i], this);
            // The chip forwards to the panel's own callback, which TDataGrid fills in its
            // constructor.
            chip->UngroupRequested = [this](int field) { UngroupRequested(field); };
            FLayout->addWidget(chip);
        }
        FLayout->addStretch();
    }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (MimeField(event->mimeData(), ColumnMime) >= 0)
            event->acceptProposedAction();
    }

    void dragMoveEvent(QDragMoveEvent *event) override
    {
        if (MimeField(event->mimeData(), ColumnMime) >= 0)
            event->acceptProposedAction();
    }

    void dropEvent(QDropEvent *event) override
    {
        const int field = MimeField(event->mimeData(), ColumnMime);
        if (field >= 0) {
            event->acceptProposedAction();
            // Called without a check; TDataGrid fills it right after creating the panel.
            GroupDropped(field);
        }
    }

private:
    QHBoxLayout *FLayout;
};

// ---------------------------------------------------------------------------

TDataGrid::TDataGrid(TMemTable *table, QWidget *parent)
    : QWidget(parent), FTable(table), FGroups(std::make_unique<TGridModel>(table))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FGroupPanel = new TGridGroupPanel(this);
    // The panel reports field indices, while GroupBy and Ungroup take field names.
    FGroupPanel->GroupDropped = [this](int field) { GroupBy(FTable->Field(field).Name); };
    FGroupPanel->UngroupRequested = [this](int field) { Ungroup(FTable->Field(field).Name); };
    // Hidden until SetGroupingBoxVisible(true); while hidden, no section can be dragged out.
    FGroupPanel->hide();
    layout->addWidget(FGroupPanel);

    FView = new TGridView(this);
    FView->setObjectName(QStringLiteral("GridView"));
    // Created without a parent; setHeader hands it to the view.
    FHeader = new TGridHeader;
    FView->setHeader(FHeader);
    FView->setModel(FGroups.get());
    FView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FView->setSelectionMode(QAbstractItemView::SingleSelection);
    FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FView->setRootIsDecorated(false);
    FView->setUniformRowHeights(true);
    FView->setAllColumnsShowFocus(true);
    FHeader->setSectionsMovable(false);
    FHeader->setSectionsClickable(true);
    FHeader->setSortIndicatorShown(true);
    // Section -1 means no sort column at the start.
    FHeader->setSortIndicator(-1, Qt::AscendingOrder);
    // Widths are fitted to the view (FitColumns), so no section stretches.
    FHeader->setStretchLastSection(false);
    FHeader->setContextMenuPolicy(Qt::CustomContextMenu);
    UseClearScrollBars(FView);
    // Turning sorting on makes the view sort by the indicator's section, -1 here, which reaches
    // TGridModel::sort as a shape change with no sort field.
    FView->setSortingEnabled(true);
    layout->addWidget(FView, 1);
    // Whatever moved the current row (mouse, keys, filter), its key follows.
    connect(FView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // Group rows give row -1 and an invalid key.
                const int row = FGroups->TableRow(current);
                emit FocusedRowChanged(KeyOf(row), row);
            });

    FHeader->FilterAllowed = [this](int field) { return !FNoFilter.contains(field); };
    // The filter button is marked only while that column has an active filter.
    FHeader->Filtered = [this](int field) { return FGroups->Shape().Filters.value(field).IsActive(); };
    // isVisible is false while the grid's window is not shown, so no drag can start then.
    FHeader->DragAllowed = [this](int field) { return FGroupPanel->isVisible() && !FNoGroup.contains(field); };
    FHeader->FilterButtonClicked = [this](int field, QPoint at) { ShowFilterMenu(field, at); };
    FHeader->GroupDroppedBack = [this](int field) { Ungroup(FTable->Field(field).Name); };
    connect(FHeader, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const int field = FHeader->logicalIndexAt(pos);
        if (field >= 0)
            ShowHeaderMenu(field, FHeader->mapToGlobal(pos));
    });

    FFilterBar = new QWidget(this);
    FFilterBar->setObjectName(QStringLiteral("FilterBar"));
    auto *bar = new QHBoxLayout(FFilterBar);
    bar->setContentsMargins(4, 2, 4, 2);
    auto *clear = new QToolButton(FFilterBar);
    clear->setObjectName(QStringLiteral("ButtonFilterClear"));
    clear->setText(QStringLiteral("✕"));
    clear->setToolTip(QStringLiteral("Снять фильтр"));
    connect(clear, &QToolButton::clicked, this, &TDataGrid::ClearFilters);
    FFilterLabel = new QLabel(FFilterBar);
    FFilterLabel->setObjectName(QStringLiteral("FilterText"));
    bar->addWidget(clear);
    bar->addWidget(FFilterLabel, 1);
    FFilterBar->hide();
    layout->addWidget(FFilterBar);

    // Every reset of the grid model, whether from a shape change or from new rows, saves the focus
    // and the scroll position first and restores them afterwards.
    connect(FGroups.get(), &QAbstractItemModel::modelAboutToBeReset, this, &TDataGrid::SaveState);
    connect(FGroups.get(), &QAbstractItemModel::modelReset, this, &TDataGrid::RestoreState);
    // Columns added to the table get their visibility and fitted widths at once.
    connect(FTable, &QAbstractItemModel::columnsInserted, this, [this] { ApplyColumnVisibility(); });
    connect(FHeader, &QHeaderView::sectionResized, this, [this](int field, int, int size) {
        // Only the operator's resizes are stored: FitColumns resizes while UserResizing is false,
        // and size 0 comes from hiding a column.
        if (FHeader->UserResizing && size > 0)
            RememberWidth(field, size);
    });
    connect(FView, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        // Expanded groups are remembered by Path, since group indices change with every
        // arrangement.
        if (const TGridGroup *group = FGroups->GroupAt(index))
            FExpanded.insert(group->Path);
    });
    connect(FView, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (const TGridGroup *group = FGroups->GroupAt(index))
            FExpanded.remove(group->Path);
    });
    connect(FView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        const int row = FGroups->TableRow(index);
        if (row >= 0)
            emit RowDoubleClicked(KeyOf(row), row, FTable->Field(index.column()).Name);
    });
    // The viewport is watched for resizes, which refit the columns, and for presses and releases,
    // which make RowClicked.
    FView->viewport()->installEventFilter(this);
    // Sets visibility and widths for the fields the table already has.
    ApplyColumnVisibility();
}

TDataGrid::~TDataGrid()
{
    // The view goes before the models it shows. Its viewport stops reporting
    // to this grid first: while the view is destroyed it is no longer a view,
    // and the filter must not ask it for its viewport.
    FView->viewport()->removeEventFilter(this);
    delete FView;
}

QTreeView *TDataGrid::View() const
{
    return FView;
}

TGridShape TDataGrid::Shape() const
{
    return FGroups->Shape();
}

void TDataGrid::TakeRows(TArrangedRows &&rows)
{
    FGroups->Take(std::move(rows));
}

int TDataGrid::FieldOf(const QString &name) const
{
    const int field = FTable->FieldIndex(name);
    // An unknown name ends the program, so callers must pass only names the table defines.
    if (field < 0)
        qFatal("TDataGrid: no field \"%s\"", qPrintable(name));
    return field;
}

QVariant TDataGrid::KeyOf(int row) const
{
    // Row -1 or any row outside the table gives an invalid key.
    return row >= 0 && row < FTable->RecordCount() ? FTable->Value(row, FKeyField) : QVariant();
}

void TDataGrid::SetKeyField(const QString &field)
{
    FKeyField = FieldOf(field);
}

void TDataGrid::SetGroupingBoxVisible(bool visible)
{
    FGroupPanel->setVisible(visible);
}

bool TDataGrid::GroupingBoxVisible() const
{
    // isHidden reflects the box's own setting even while the grid's window is not shown, unlike
    // isVisible.
    return !FGroupPanel->isHidden();
}

void TDataGrid::SetFilterAllowed(const QString &field, bool allowed)
{
    const int f = FieldOf(field);
    if (allowed)
        FNoFilter.remove(f);
    else
        FNoFilter.insert(f);
    // Repainted so the filter button appears or vanishes at once.
    FHeader->viewport()->update();
}

void TDataGrid::SetGroupAllowed(const QString &field, bool allowed)
{
    const int f = FieldOf(field);
    if (allowed)
        FNoGroup.remove(f);
    else
        FNoGroup.insert(f);
}

void TDataGrid::SetColumnWidth(const QString &field, int width)
{
    // Declared widths are read by MeasureColumns; the fit runs again straight away.
    FDeclaredWidths.insert(FieldOf(field), width);
    FitColumns();
}

void TDataGrid::SetLoading(bool loading)
{
    FView->Loading = loading;
    FView->viewport()->update();
}

void TDataGrid::SetPainter(TRowPainter painter)
{
    FGroups->Painter = std::move(painter);
    FView->viewport()->update();
}

void TDataGrid::ApplyColumnVisibility()
{
    const QList<int> grouped = FGroups->GroupFields();
    // FFitting keeps FitColumns from running while columns are hidden one by one; a single fit
    // follows.
    FFitting = true;
    for (int f = 0; f < FTable->FieldCount(); ++f)
        FView->setColumnHidden(f, !FTable->Field(f).Visible || grouped.contains(f));
    FFitting = false;
    FitColumns();
}

QString TDataGrid::WidthsGroup() const
{
    // The window the grid belongs to: a child window of the main window or a
    // window of its own.
    const QWidget *owner = this;
    // Climbs to the first window or the first widget placed directly in an MDI sub window; its
    // class name and the grid's object name form the key, such as
    // GridColumns/TFormPayments.GridPayments for a grid of that name in that form.
    while (owner->parentWidget() && !owner->isWindow()
           && !qobject_cast<const QMdiSubWindow *>(owner->parentWidget()))
        owner = owner->parentWidget();
    return QStringLiteral("GridColumns/") + QString::fromLatin1(owner->metaObject()->className())
           + QLatin1Char('.') + objectName();
}

int TDataGrid::StoredWidth(int field) const
{
    QSettings settings;
    // -1 when no width is stored; MeasureColumns uses only stored widths above 0.
    return settings.value(WidthsGroup() + QLatin1Char('/') + FTable->Field(field).Name, -1).toInt();
}

void TDataGrid::RememberWidth(int field, int width)
{
    QSettings settings;
    settings.setValue(WidthsGroup() + QLatin1Char('/') + FTable->Field(field).Name, width);
}

namespace {

// Texts of digits and signs (dates, times, "--") stay whole like numbers; texts
// with letters give way when the view is narrow.
bool HasLetters(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// Enough rows to know a column's usual text without measuring a long list
// whole: the measuring runs on the GUI thread whenever new rows arrive.
constexpr int MeasuredRows = 500;
// A text column never claims more than this many average characters.
constexpr int LongestUsualChars = 40;

} // namespace

QList<TColumnNeed> TDataGrid::MeasureColumns(const QList<int> &fields) const
{
    QFont font = FView->font();
    // Painted rows may be bold; measure as the widest of them.
    if (FGroups->Painter)
        font.setBold(true);
    const QFontMetrics metrics(font);
    const int padding = CellPadding(metrics);
    // At an average character width of 7 pixels, text columns claim at most 280 pixels.
    const int cap = LongestUsualChars * metrics.averageCharWidth();
    // Only the first 500 table rows, in table order, are measured.
    const int rows = std::min(FTable->RecordCount(), MeasuredRows);
    QList<TColumnNeed> needs;
    for (int f : fields) {
        const TFieldDef &def = FTable->Field(f);
        const int caption = FHeader->CaptionWidth(f);
        TColumnNeed need;
        int content = 0;
        bool letters = false;
        // Texts repeat down a column (models, tariffs, methods): each is measured once.
        QSet<QString> measured;
        for (int row = 0; row < rows; ++row) {
            const QString text = FTable->DisplayText(row, f);
            if (measured.contains(text))
                continue;
            measured.insert(text);
            content = std::max(content, metrics.horizontalAdvance(text));
            letters = letters || HasLetters(text);
        }
        // Date-time columns are made at least as wide as the widest moment text, whatever the rows
        // hold.
        if (def.Kind == TFieldKind::DateTime)
            content = std::max(content, metrics.horizontalAdvance(WidestMomentText()));
        // Only text columns whose texts contain letters are capped and may shrink; digits-only
        // texts keep their whole width.
        need.Text = def.Kind == TFieldKind::Text && letters;
        // The need is the caption or the content plus padding, whichever is wider: caption 60 with
        // content 400 capped to 280 and padding 8 gives 288.
        need.Natural = std::max(caption, (need.Text ? std::min(content, cap) : content) + padding);
        if (FDeclaredWidths.contains(f))
            need.Natural = def.Kind == TFieldKind::DateTime ? std::max(need.Natural, FDeclaredWidths.value(f))
                                                            : FDeclaredWidths.value(f);
        const int stored = StoredWidth(f);
        if (stored > 0) {
            // The operator's own width is kept as it is.
            need.Natural = stored;
            need.Text = false;
        }
        // A text column may shrink down to its caption width, or to its natural width when that is
        // smaller; any other column keeps its natural width as its minimum.
        need.Minimum = need.Text ? std::min(caption, need.Natural) : need.Natural;
        needs << need;
    }
    return needs;
}

void TDataGrid::FitColumns()
{
    // Guards against fitting again from inside a fit, when setting widths leads back here.
    if (FFitting)
        return;
    QList<int> shown;
    for (int f = 0; f < FTable->FieldCount(); ++f)
        if (!FView->isColumnHidden(f))
            shown << f;
    // FitColumnWidths answers one width per shown field, in the order of shown.
    const QList<int> widths = FitColumnWidths(MeasureColumns(shown), FView->viewport()->width());
    FFitting = true;
    for (int i = 0; i < shown.size(); ++i)
        FView->setColumnWidth(shown[i], widths[i]);
    FFitting = false;
}

int TDataGrid::FocusedRow() const
{
    return FGroups->TableRow(FView->currentIndex());
}

QVariant TDataGrid::FocusedKey() const
{
    return KeyOf(FocusedRow());
}

bool TDataGrid::FocusRow(int row)
{
    const QModelIndex index = FGroups->IndexOfRow(row);
    if (!index.isValid())
        return false;
    // Every group above the row is expanded so that the focused row can be seen.
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        FView->expand(p);
    FView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FView->scrollTo(index);
    return true;
}

bool TDataGrid::FocusKey(const QVariant &key)
{
    if (!key.isValid() || key.isNull())
        return false;
    // A linear search through the shown rows in display order; the first match wins, and rows
    // filtered out are never found.
    for (int row : FGroups->DisplayRows())
        if (FTable->Value(row, FKeyField) == key)
            return FocusRow(row);
    return false;
}

int TDataGrid::FocusedPosition() const
{
    const int row = FocusedRow();
    const auto &rows = FGroups->DisplayRows();
    const auto it = std::find(rows.begin(), rows.end(), row);
    // The position in display order, or -1 when no data row is focused or it is not shown.
    return row < 0 || it == rows.end() ? -1 : int(it - rows.begin());
}

bool TDataGrid::FocusPosition(int position)
{
    const auto &rows = FGroups->DisplayRows();
    if (position < 0 || position >= int(rows.size())) {
        // Out of range clears the selection and returns false.
        FView->selectionModel()->clear();
        return false;
    }
    return FocusRow(rows[position]);
}

int TDataGrid::ShownRowCount() const
{
    return int(FGroups->DisplayRows().size());
}

QList<int> TDataGrid::ShownRows() const
{
    const auto &rows = FGroups->DisplayRows();
    return QList<int>(rows.begin(), rows.end());
}

void TDataGrid::SortBy(const QString &field, Qt::SortOrder order)
{
    // The header's indicator drives the view's sorting, as a click does.
    FHeader->setSortIndicator(field.isEmpty() ? -1 : FieldOf(field), order);
}

void TDataGrid::SetColumnFilter(const QString &field, const TColumnFilter &filter)
{
    const int f = FieldOf(field);
    FGroups->Change([&](TGridShape &shape) {
        // An inactive filter removes the column's entry, so Filters holds only active ones.
        if (filter.IsActive())
            shape.Filters.insert(f, filter);
        else
            shape.Filters.remove(f);
    });
    UpdateFilterBar();
}

TColumnFilter TDataGrid::ColumnFilter(const QString &field) const
{
    return FGroups->Shape().Filters.value(FieldOf(field));
}

void TDataGrid::ClearFilters()
{
    FGroups->Change([](TGridShape &shape) {
        shape.Filters.clear();
        // The builder's filter is cleared too, so no filter is left at all.
        shape.Builder = TBuilderFilter();
    });
    UpdateFilterBar();
}

QString TDataGrid::FilterText() const
{
    QStringList parts;
    const TGridShape &shape = FGroups->Shape();
    for (auto it = shape.Filters.cbegin(); it != shape.Filters.cend(); ++it) {
        const QString caption = FTable->headerData(it.key(), Qt::Horizontal).toString();
        parts << QStringLiteral("(") + it.value().Describe(caption, FTable->Field(it.key())) + QStringLiteral(")");
    }
    if (shape.Builder.IsActive())
        parts << QStringLiteral("(") + shape.Builder.Describe(*FTable) + QStringLiteral(")");
    // Each column filter and the builder's filter appear in brackets, joined by " И ".
    return parts.join(QStringLiteral(" И "));
}

void TDataGrid::UpdateFilterBar()
{
    FFilterLabel->setText(FilterText());
    FFilterBar->setVisible(FGroups->Shape().HasFilters());
    FHeader->viewport()->update();
}

QMenu *TDataGrid::CreateFilterMenu(const QString &field, QWidget *parent)
{
    const int f = FieldOf(field);
    const TFieldDef &def = FTable->Field(f);
    const TColumnFilter current = FGroups->Shape().Filters.value(f);
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("FilterMenu"));
    const auto add = [&](const QString &text, bool checked, std::function<void()> choose) {
        QAction *action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(checked);
        // The menu owns each action; choosing one runs its function.
        connect(action, &QAction::triggered, this, std::move(choose));
    };
    add(QStringLiteral("(Все)"), !current.IsActive(), [this, field] { SetColumnFilter(field, {}); });
    add(QStringLiteral("(Условие)"), current.Mode == TColumnFilter::Custom, [this, field] { EditCustomFilter(field); });
    TColumnFilter blanks, nonBlanks;
    blanks.Mode = TColumnFilter::Blanks;
    nonBlanks.Mode = TColumnFilter::NonBlanks;
    add(QStringLiteral("(Пустые)"), current.Mode == TColumnFilter::Blanks, [this, field, blanks] { SetColumnFilter(field, blanks); });
    add(QStringLiteral("(Не пустые)"), current.Mode == TColumnFilter::NonBlanks,
        [this, field, nonBlanks] { SetColumnFilter(field, nonBlanks); });
    menu->addSeparator();
    // One checkable item per distinct value among all table rows; a value is checked only while
    // the filter is in value mode and matches it.
    for (const QVariant &value : FGroups->Shape().DistinctValues(FTable->Rows(), f)) {
        const QString text = def.Format ? def.Format(value) : TMemTable::DefaultText(def.Kind, value);
        const bool chosen = current.Mode == TColumnFilter::ByValues && current.Matches(def.Kind, value);
        add(text, chosen, [this, field, value] { SetColumnFilter(field, TColumnFilter::ValueFilter(value)); });
    }
    return menu;
}

void TDataGrid::ShowFilterMenu(int field, const QPoint &globalPos)
{
    // The menu is deleted when exec returns; the chosen action has already run during exec.
    std::unique_ptr<QMenu> menu(CreateFilterMenu(FTable->Field(field).Name, this));
    menu->exec(globalPos);
}

bool TDataGrid::EditCustomFilter(const QString &field)
{
    const int f = FieldOf(field);
    const TFieldDef &def = FTable->Field(f);
    TFormCustomFilter dialog(def, FTable->headerData(f, Qt::Horizontal).toString(), ValueTexts(f), this);
    TColumnFilter filter = FGroups->Shape().Filters.value(f);
    // The filter is edited in place; a cancelled dialog leaves the grid unchanged.
    if (!dialog.Execute(filter))
        return false;
    SetColumnFilter(field, filter);
    return true;
}

QStringList TDataGrid::ValueTexts(int field) const
{
    const TFieldDef &def = FTable->Field(field);
    QStringList texts;
    for (const QVariant &value : FGroups->Shape().DistinctValues(FTable->Rows(), field))
        texts << (def.Format ? def.Format(value) : TMemTable::DefaultText(def.Kind, value));
    return texts;
}

void TDataGrid::SetBuilderFilter(const TBuilderFilter &filter)
{
    FGroups->Change([&](TGridShape &shape) { shape.Builder = filter; });
    UpdateFilterBar();
}

TBuilderFilter TDataGrid::BuilderFilter() const
{
    return FGroups->Shape().Builder;
}

bool TDataGrid::EditBuilderFilter()
{
    QList<int> fields;
    for (int f = 0; f < FTable->FieldCount(); ++f)
        if (FTable->Field(f).Visible && !FNoFilter.contains(f))
            fields << f;
    // Only visible, filterable fields are offered; the Applied signal lets the dialog apply a
    // filter before it closes.
    TFormFilterBuilder dialog(FTable, fields, [this](int field) { return ValueTexts(field); }, this);
    connect(&dialog, &TFormFilterBuilder::Applied, this, &TDataGrid::SetBuilderFilter);
    TBuilderFilter filter = FGroups->Shape().Builder;
    if (!dialog.Execute(filter))
        return false;
    SetBuilderFilter(filter);
    return true;
}

void TDataGrid::ShowHeaderMenu(int field, const QPoint &globalPos)
{
    const QString name = FTable->Field(field).Name;
    QMenu menu;
    // Grouping is offered only while the box is shown, the field may be grouped and it is not
    // grouped yet.
    if (GroupingBoxVisible() && !FNoGroup.contains(field) && !FGroups->GroupFields().contains(field))
        connect(menu.addAction(QStringLiteral("Группировать по этой колонке")), &QAction::triggered, this,
                [this, name] { GroupBy(name); });
    if (!FGroups->GroupFields().isEmpty())
        connect(menu.addAction(QStringLiteral("Разгруппировать")), &QAction::triggered, this, [this] {
            // Walks a list of names taken before the loop, ungrouping one field at a time, each
            // time as its own reset.
            for (const QString &grouped : GroupFields())
                Ungroup(grouped);
        });
    if (FGroups->Shape().Filters.value(field).IsActive())
        connect(menu.addAction(QStringLiteral("Снять фильтр")), &QAction::triggered, this,
                [this, name] { SetColumnFilter(name, {}); });
    if (!FNoFilter.contains(field))
        connect(menu.addAction(QStringLiteral("Построитель фильтра")), &QAction::triggered, this,
                [this] { EditBuilderFilter(); });
    if (!menu.isEmpty())
        menu.exec(globalPos);
}

void TDataGrid::GroupBy(const QString &field)
{
    const int f = FieldOf(field);
    QList<int> fields = FGroups->GroupFields();
    // A field already grouped or excluded from grouping is ignored.
    if (fields.contains(f) || FNoGroup.contains(f))
        return;
    fields << f;
    // A new group field is appended, becoming the innermost level.
    FGroups->Change([&](TGridShape &shape) { shape.GroupFields = fields; });
    ApplyColumnVisibility();
    QStringList captions;
    for (int g : fields)
        captions << FTable->headerData(g, Qt::Horizontal).toString();
    FGroupPanel->Show(fields, captions);
    // Tree decorations show only while the grid is grouped.
    FView->setRootIsDecorated(true);
}

void TDataGrid::Ungroup(const QString &field)
{
    QList<int> fields = FGroups->GroupFields();
    // A field that is not grouped leaves everything as it is.
    if (!fields.removeOne(FieldOf(field)))
        return;
    FGroups->Change([&](TGridShape &shape) { shape.GroupFields = fields; });
    ApplyColumnVisibility();
    QStringList captions;
    for (int g : fields)
        captions << FTable->headerData(g, Qt::Horizontal).toString();
    FGroupPanel->Show(fields, captions);
    FView->setRootIsDecorated(!fields.isEmpty());
}

QStringList TDataGrid::GroupFields() const
{
    QStringList names;
    for (int f : FGroups->GroupFields())
        names << FTable->Field(f).Name;
    return names;
}

void TDataGrid::ExpandAll()
{
    FView->expandAll();
}

int TDataGrid::GroupRowCount() const
{
    // Without grouping the top rows are data rows, so the count of group rows is 0.
    return FGroups->GroupFields().isEmpty() ? 0 : FGroups->TopRowCount();
}

void TDataGrid::SaveState()
{
    FSavedKey = FocusedKey();
    // The scroll bar value is kept for RestoreState, since the reset moves it.
    FSavedScroll = FView->verticalScrollBar()->value();
}

void TDataGrid::RestoreState()
{
    // Spans and expansions are lost with each reset, so every group row is spanned again and
    // reopened when its Path was expanded before.
    for (int g = 0; g < FGroups->GroupCount(); ++g) {
        const QModelIndex index = FGroups->IndexOfGroup(g);
        FView->setFirstColumnSpanned(index.row(), index.parent(), true);
        if (FExpanded.contains(FGroups->Group(g).Path))
            FView->expand(index);
    }
    FitColumns();
    // The scroll position is restored after the widths are fitted, and the saved key is then
    // looked up afresh in the table.
    FView->verticalScrollBar()->setValue(FSavedScroll);
    if (!FSavedKey.isValid() || FSavedKey.isNull())
        return;
    QModelIndex shown = FGroups->IndexOfRow(FTable->Locate(FTable->Field(FKeyField).Name, FSavedKey));
    // A saved row that is now filtered out leaves the focus as the reset left it.
    if (!shown.isValid())
        return;
    // A row inside a collapsed group leaves the focus on that group, closed.
    for (QModelIndex p = shown.parent(); p.isValid(); p = p.parent())
        if (!FView->isExpanded(p))
            shown = p;
    FView->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TDataGrid::eventFilter(QObject *watched, QEvent *event)
{
    // Each viewport resize fits the columns to the new width.
    if (watched == FView->viewport() && event->type() == QEvent::Resize)
        FitColumns();
    if (watched == FView->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = FView->indexAt(mouse->position().toPoint());
        const int row = FGroups->TableRow(index);
        // A press remembers the data row under the mouse, -1 for group rows and empty space; only
        // a left or right release over the same data row emits RowClicked, and a right one also
        // RowContextMenu.
        if (event->type() == QEvent::MouseButtonPress) {
            FPressedRow = row;
        } else if (row >= 0 && row == FPressedRow
                   && (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton)) {
            FPressedRow = -1;
            const QVariant key = KeyOf(row);
            emit RowClicked(key, row, FTable->Field(index.column()).Name, mouse->button());
            if (mouse->button() == Qt::RightButton)
                emit RowContextMenu(key, row, mouse->globalPosition().toPoint());
        }
    }
    // The events always go on to the viewport; none is consumed here.
    return QWidget::eventFilter(watched, event);
}
