#include "shell/UnitAutos.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <future>
#include <numeric>

#include "data/UnitData.h"
#include "data/UnitDataSql.h"
#include "operations/UnitAutoHistory.h"
#include "operations/UnitAutoPaymentsForm.h"
#include "operations/UnitAutoVisitsForm.h"
#include "platform/ErrorBox.h"
#include "platform/DataGrid.h"
#include "platform/MemTable.h"
#include "platform/ReadProgressLine.h"
#include "platform/TextLimit.h"
#include "shell/UnitAutoForm.h"
#include "shell/UnitMain.h"

QPointer<TFormAutos> FormAutos;

namespace {

enum TPresence { AnyPresence = 0, PresentOnly = 1, AbsentOnly = 2 };

const QString NoValueText = QStringLiteral("--");
const QColor PresentColor(0, 128, 0);

// AUTO.COMMENTS: a longer text matches no column of the text condition.
constexpr int LongestSearchedColumn = 1000;

// Where the list's rows keep each value the reader hands on.
struct TAutoFields {
    explicit TAutoFields(const TMemRows &rows)
        : Id(rows.CheckedField("ID")), Gosnomer(rows.CheckedField("GOSNOMER")), Model(rows.CheckedField("MODEL")),
          Color(rows.CheckedField("COLOR")), Name(rows.CheckedField("NAME")), Comments(rows.CheckedField("COMMENTS")),
          Place(rows.CheckedField("STATUS_STR")), EntryText(rows.CheckedField("LAST_ENTRY_TIME_STR")),
          Status(rows.CheckedField("STATUS")), Entry(rows.CheckedField("LAST_ENTRY_TIME"))
    {
    }
    int Id, Gosnomer, Model, Color, Name, Comments, Place, EntryText, Status, Entry;
};

void AppendAutoRow(TMemRows &rows, const TAutoFields &f, const TAutoListRow &vehicle)
{
    const int row = rows.AppendBlank();
    rows.SetInteger(row, f.Id, vehicle.Id);
    rows.SetOwnText(row, f.Gosnomer, vehicle.Gosnomer);
    rows.SetText(row, f.Model, vehicle.Model);
    rows.SetText(row, f.Color, vehicle.Color);
    rows.SetText(row, f.Name, vehicle.OwnerFIO);
    rows.SetText(row, f.Comments, vehicle.Comments);
    rows.SetText(row, f.Place, vehicle.Present ? vehicle.PlaceName : NoValueText);
    if (vehicle.LastEntry != 0)
        rows.SetOwnText(row, f.EntryText, DateTimeText(vehicle.LastEntry));
    else
        rows.SetText(row, f.EntryText, NoValueText);
    rows.SetInteger(row, f.Status, vehicle.Present ? 1 : 0);
    rows.SetReal(row, f.Entry, vehicle.LastEntry);
}

int IdOf(const TMemRows &rows, const TAutoFields &f, int row)
{
    return rows.Value(row, f.Id).toInt();
}

// The rows in the list's own order: by number, model, colour and id, the
// texts compared as the engine's index on them compares.
TMemRows InListOrder(const TMemRows &rows, const TAutoFields &f)
{
    // The number's first nine characters, three to a number, decide most
    // comparisons without comparing the texts.
    using TPrefix = std::array<quint64, 3>;
    std::vector<TPrefix> prefixes(size_t(rows.Count()));
    for (int row = 0; row < rows.Count(); ++row) {
        const QString &number = rows.Text(row, f.Gosnomer);
        for (qsizetype part = 0; part < 3; ++part) {
            const qsizetype from = std::min(part * 3, number.size());
            prefixes[size_t(row)][size_t(part)] =
                ColumnSortPrefix(QString::fromRawData(number.constData() + from, number.size() - from));
        }
    }
    std::vector<int> order(size_t(rows.Count()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (prefixes[size_t(a)] != prefixes[size_t(b)])
            return prefixes[size_t(a)] < prefixes[size_t(b)];
        for (const int field : {f.Gosnomer, f.Model, f.Color})
            if (const int c = CompareAsColumn(rows.Text(a, field), rows.Text(b, field)); c != 0)
                return c < 0;
        return IdOf(rows, f, a) < IdOf(rows, f, b);
    });
    return rows.Selected(order);
}

// The other columns the text filter searches, compared as the database's LIKE does.
bool OtherColumnsContain(const TMemRows &rows, const TAutoFields &f, int row, const QString &typed)
{
    for (const int field : {f.Model, f.Color, f.Name, f.Comments})
        if (rows.Text(row, field).contains(typed))
            return true;
    return false;
}

bool PresenceKeeps(int presence, bool present)
{
    if (presence == PresentOnly)
        return present;
    if (presence == AbsentOnly)
        return !present;
    return true;
}

// The rows of `all` the presence and the typed text (through the number
// index and the other searched columns) keep.
TMemRows KeptRows(const TMemRows &all, const TAutoFields &f, const TPlateIndex &index, int presence,
                  const QString &typed)
{
    const QList<int> numbers = typed.isEmpty() ? QList<int>() : index.Find(typed);
    std::vector<int> kept;
    kept.reserve(size_t(all.Count()));
    for (int row = 0; row < all.Count(); ++row) {
        if (!PresenceKeeps(presence, all.Value(row, f.Status).toInt() == 1))
            continue;
        if (!typed.isEmpty() && !std::binary_search(numbers.begin(), numbers.end(), IdOf(all, f, row))
            && !OtherColumnsContain(all, f, row, typed))
            continue;
        kept.push_back(row);
    }
    // Every row kept: a copy keeps the texts without pooling them again.
    return int(kept.size()) == all.Count() ? all : all.Selected(kept);
}

} // namespace

// The text condition of the list: a substring of the vehicle's own columns,
// the number compared through its key (case, look-alike letters, blanks and
// dashes aside). The typed text is escaped, so quotes, "%" and "_" in it
// match themselves.
QString AutoTextFilterSQL(const QString &typed)
{
    const QString pattern = QStringLiteral("'%") + LikeLiteral(typed) + QStringLiteral("%'") + LikeEscapeClause();
    QStringList conditions;
    const QString number = PlateKeyContains(typed);
    if (!number.isEmpty())
        conditions << number;
    for (const char *column : {"AUTO.MODEL", "AUTO.COLOR", "AUTO.OWNER_FIO", "AUTO.COMMENTS"})
        conditions << QStringLiteral("(%1 LIKE %2)").arg(QLatin1String(column), pattern);
    return QStringLiteral(" AND (") + conditions.join(QStringLiteral("OR")) + QStringLiteral(") ");
}

TFormAutos::TFormAutos(QWidget *parent)
    : QWidget(parent),
      FListRead(
          this, [this](TListRead &&read) { ListArrived(std::move(read)); },
          [this](std::exception_ptr error) {
              ListReadEnded();
              GuardedCall([&error] { std::rethrow_exception(error); });
          })
{
    setObjectName(QStringLiteral("FormAutos"));
    setWindowTitle(QStringLiteral("Список ТС"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    BuildFilterFrame(layout);
    BuildTable();
    BuildGrid(layout);
    ReadProgress = new TReadProgressLine(this);
    layout->addWidget(ReadProgress);
    connect(ReadProgress, &TReadProgressLine::CancelClicked, this, [this] {
        FListRead.Cancel();
        ListReadEnded();
    });
    BuildPopupMenu();
    if (FormMain) {
        FormMain->RegisterOpenList(TListKind::Autos, this, [this] { RefreshTable(); });
        connect(FormMain, &TFormMain::UserLoggedIn, this, &TFormAutos::LoadAfterLogin);
    }
}

TFormAutos::~TFormAutos()
{
    // The worker's rows would have nowhere to go: it stops at its next row.
    FListRead.Stop();
    // The grid paints and reports its rows from this window's table, which
    // is gone before the widget frees its children: the grid goes first.
    delete Grid;
}

void TFormAutos::BuildFilterFrame(QBoxLayout *layout)
{
    auto *top = new QHBoxLayout;
    ButtonNew = new QToolButton;
    ButtonNew->setObjectName(QStringLiteral("ButtonNew"));
    ButtonNew->setToolButtonStyle(Qt::ToolButtonIconOnly);
    if (FormMain)
        ButtonNew->setDefaultAction(FormMain->ActionAutoNew);
    ButtonNew->setToolTip(QStringLiteral("Зарегистрировать новое ТС"));
    top->addWidget(ButtonNew);

    auto *frame = new QGroupBox(QStringLiteral(" Фильтрация "));
    auto *filters = new QHBoxLayout(frame);
    EditStringFilter = new QLineEdit;
    EditStringFilter->setObjectName(QStringLiteral("EditStringFilter"));
    EditStringFilter->setToolTip(QStringLiteral("Фильтрация по части строки (Ctrl+F)"));
    LimitFilterEdit(EditStringFilter, LongestSearchedColumn);
    ComboBoxStatus = new QComboBox;
    ComboBoxStatus->setObjectName(QStringLiteral("ComboBoxStatus"));
    ComboBoxStatus->setToolTip(QStringLiteral("Фильтрация по нахождению ТС на парковке"));
    ComboBoxStatus->addItems({QStringLiteral("Все"), QStringLiteral("Сейчас на парковке"),
                              QStringLiteral("Нет на парковке")});
    // A new list starts with no presence chosen, which keeps every vehicle.
    ComboBoxStatus->setCurrentIndex(-1);
    ButtonFilter = new QPushButton(QStringLiteral("Фильтр"));
    ButtonFilter->setObjectName(QStringLiteral("ButtonFilter"));
    ButtonFilter->setToolTip(QStringLiteral("Применить фильтр"));
    ButtonFilterClear = new QPushButton(QStringLiteral("Все"));
    ButtonFilterClear->setObjectName(QStringLiteral("ButtonFilterClear"));
    ButtonFilterClear->setToolTip(QStringLiteral("Показать все ТС"));
    filters->addWidget(new QLabel(QStringLiteral("Строка: ")));
    filters->addWidget(EditStringFilter, 1);
    filters->addWidget(new QLabel(QStringLiteral("Местонахождение:")));
    filters->addWidget(ComboBoxStatus);
    filters->addWidget(ButtonFilter);
    filters->addWidget(ButtonFilterClear);
    top->addWidget(frame, 1);
    layout->addLayout(top);

    connect(ButtonFilter, &QPushButton::clicked, this, [this] { GuardedCall([this] { ButtonFilterClick(); }); });
    connect(ButtonFilterClear, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { ButtonFilterClearClick(); }); });
    connect(EditStringFilter, &QLineEdit::returnPressed, ButtonFilter, &QPushButton::click);
    // The rows follow typing from memory; "Фильтр" still asks the database.
    connect(EditStringFilter, &QLineEdit::textEdited, this, [this] {
        FFilterSQL.clear();
        ShowTyped();
    });
}

void TFormAutos::BuildTable()
{
    Table = new TMemTable(this);
    Table->AddField({QStringLiteral("ID"), TFieldKind::Integer, 0, QStringLiteral("ID")});
    // The vehicle's texts whole, as the typed text searches them.
    Table->AddField({QStringLiteral("GOSNOMER"), TFieldKind::Text, 0, QStringLiteral("Госномер")});
    Table->AddField({QStringLiteral("MODEL"), TFieldKind::Text, 0, QStringLiteral("Модель")});
    Table->AddField({QStringLiteral("COLOR"), TFieldKind::Text, 0, QStringLiteral("Цвет")});
    Table->AddField({QStringLiteral("NAME"), TFieldKind::Text, 0, QStringLiteral("ФИО")});
    Table->AddField({QStringLiteral("STATUS_STR"), TFieldKind::Text, 20, QStringLiteral("Место")});
    Table->AddField({QStringLiteral("LAST_ENTRY_TIME_STR"), TFieldKind::Text, 20, QStringLiteral("Послед. въезд")});
    Table->AddField({QStringLiteral("STATUS"), TFieldKind::Integer, 0, QString(), false});
    Table->AddField({QStringLiteral("LAST_ENTRY_TIME"), TFieldKind::DateTime, 0, QString(), false});
    Table->AddField({QStringLiteral("COMMENTS"), TFieldKind::Text, 0, QString(), false});
}

void TFormAutos::BuildGrid(QBoxLayout *layout)
{
    Grid = new TDataGrid(Table);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetKeyField(QStringLiteral("ID"));
    Grid->SetGroupingBoxVisible(true);
    // Present vehicles are drawn green and bold, every cell of their row.
    Grid->SetPainter([this](int row, int, QFont &font, QColor &color) {
        const bool present = Table->Value(row, QStringLiteral("STATUS")).toInt() == 1;
        color = present ? PresentColor : QColor(Qt::black);
        font.setBold(present);
    });
    connect(Grid, &TDataGrid::RowClicked, this,
            [this](const QVariant &key, int row, const QString &, Qt::MouseButton button) {
                const bool read = GuardedCall([this, &key, row] { RowClick(key.toInt(), row); });
                FMenuAllowed = read && button == Qt::RightButton && CurrentAuto.Id > 0;
            });
    // The current vehicle follows the current row moved by the operator's
    // keys or a filter; a rebuild of the rows moves nothing.
    connect(Grid, &TDataGrid::FocusedRowChanged, this, [this](const QVariant &key, int row) {
        if (!FFilling && key.isValid() && key.toInt() != CurrentAuto.Id)
            GuardedCall([this, &key, row] { RowClick(key.toInt(), row); });
    });
    // Enter on a row opens its card, as a double click does.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *open = new QShortcut(QKeySequence(key), Grid->View(), nullptr, nullptr, Qt::WidgetShortcut);
        connect(open, &QShortcut::activated, this, [this] {
            const QVariant key = Grid->FocusedKey();
            if (key.isValid())
                GuardedCall([this, &key] { RowDoubleClick(key.toInt()); });
        });
    }
    connect(Grid, &TDataGrid::RowContextMenu, this, [this](const QVariant &, int, const QPoint &globalPos) {
        if (FMenuAllowed)
            PopupMenu->popup(globalPos);
        FMenuAllowed = false;
    });
    connect(Grid, &TDataGrid::RowDoubleClicked, this, [this](const QVariant &key, int, const QString &) {
        GuardedCall([this, &key] { RowDoubleClick(key.toInt()); });
    });
    layout->addWidget(Grid, 1);
}

void TFormAutos::BuildPopupMenu()
{
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    connect(PopupMenu->addAction(QStringLiteral("Сведения")), &QAction::triggered, this,
            [this] { GuardedCall([this] { MenuInfoClick(); }); });
    connect(PopupMenu->addAction(QStringLiteral("Въезды-выезды")), &QAction::triggered, this,
            [this] { GuardedCall([this] { MenuVisitsClick(); }); });
    connect(PopupMenu->addAction(QStringLiteral("Платежи")), &QAction::triggered, this,
            [this] { GuardedCall([this] { MenuPaymentsClick(); }); });
}

void TFormAutos::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Filters start empty once per window; later shows only bring it forward.
    if (FShownOnce)
        return;
    FShownOnce = true;
    FFilterSQL.clear();
    EditStringFilter->clear();
    FSelectedId = -1;
    // At start the window is shown before the login: reading every vehicle
    // first would keep the login dialog waiting.
    if (CurrentUser.Id == 0) {
        FLoadAfterLogin = true;
        return;
    }
    // The window shows at once; a worker reads and arranges the rows.
    StartListRead();
}

void TFormAutos::LoadAfterLogin()
{
    if (!FLoadAfterLogin)
        return;
    FLoadAfterLogin = false;
    // The first read after the start finds the engine's cache cold and took
    // seconds: a worker reads on a connection of its own while the main
    // window repaints and answers the operator.
    StartListRead();
}

void TFormAutos::StartListRead()
{
    Grid->SetLoading(true);
    const bool whole = FFilterSQL.isEmpty();
    FListRead.Start([read = DModule->AutoRowsReader(FFilterSQL), rows = Table->NewRows(), shape = Grid->Shape(),
                     presence = ComboBoxStatus->currentIndex(), typed = EditStringFilter->text(), whole,
                     byOperator = FOperatorFilter](TReadControl &control) mutable {
        const TAutoFields fields(rows);
        std::vector<TPlateIndex::TKeyedId> keys;
        read(control, [&](const TAutoListRow &vehicle) {
            AppendAutoRow(rows, fields, vehicle);
            if (whole)
                keys.emplace_back(vehicle.Id, vehicle.NumberKey);
        });
        // The number index is built beside the ordering: each takes a
        // good part of the read's time on a whole car park.
        auto index = std::async(std::launch::async, [&keys] { return TPlateIndex::Of(keys); });
        TListRead list;
        list.All = InListOrder(rows, fields);
        rows = TMemRows();
        list.Index = index.get();
        keys = {};
        list.Whole = whole;
        // A text condition of the database's was applied by the read itself.
        list.Rows = ArrangedRows(KeptRows(list.All, fields, list.Index, presence, whole ? typed : QString()), shape);
        if (!whole)
            list.All = TMemRows();
        list.Presence = presence;
        list.Typed = typed;
        list.ByOperator = byOperator;
        return list;
    });
    ReadProgress->Begin(QStringLiteral("Чтение списка ТС"), FListRead.Control());
}

void TFormAutos::ListArrived(TListRead &&read)
{
    ListReadEnded();
    GuardedCall([this, &read] {
        FOperatorFilter = read.ByOperator;
        const auto done = qScopeGuard([this] { FOperatorFilter = false; });
        const bool asAsked =
            EditStringFilter->text() == read.Typed && ComboBoxStatus->currentIndex() == read.Presence;
        if (read.Whole) {
            KeepWholeList(std::move(read.All), std::move(read.Index));
            // Typed or chosen meanwhile: the rows follow from memory.
            if (!asAsked) {
                ShowTyped();
                return;
            }
        } else if (EditStringFilter->text() != read.Typed) {
            // Typed meanwhile: the rows follow the typing, not this condition.
            return;
        }
        ShowRows(std::move(read.Rows));
    });
}

void TFormAutos::ListReadEnded()
{
    Grid->SetLoading(false);
    ReadProgress->End();
}

void TFormAutos::RefreshTable()
{
    StartListRead();
}

// The list without a text condition is kept with its number index, so the
// rows follow the typed text without asking the database again.
void TFormAutos::KeepWholeList(TMemRows &&all, TPlateIndex &&index)
{
    FAll = std::move(all);
    FPlateIndex = std::move(index);
    FHaveAll = true;
    if (!FFollowsStays)
        FFollowsStays = DModule->SubscribeStays(this, [this] { GuardedCall([this] { AddNewAutos(); }); });
}

void TFormAutos::ShowTyped()
{
    if (!FHaveAll)
        return;
    ShowRows(ArrangedRows(KeptRows(FAll, TAutoFields(FAll), FPlateIndex, ComboBoxStatus->currentIndex(),
                                   EditStringFilter->text()),
                          Grid->Shape()));
}

// Vehicles another desk registered come with its check-in's stays event.
void TFormAutos::AddNewAutos()
{
    const TAutoFields fields(FAll);
    DModule->GetAutoRows(QStringLiteral(" AND AUTO.ID > %1").arg(FPlateIndex.MaxId()),
                         [this, &fields](const TAutoListRow &vehicle) {
                             FPlateIndex.PutKey(vehicle.Id, vehicle.NumberKey);
                             AppendAutoRow(FAll, fields, vehicle);
                         });
}

void TFormAutos::ShowRows(TArrangedRows &&rows)
{
    FFilling = true;
    Grid->TakeRows(std::move(rows));
    // The current vehicle's row is selected again wherever the rebuild put
    // it. A refresh after an action (here or at another desk) that leaves
    // the current vehicle out selects no other vehicle; the operator's own
    // filter takes the remembered position, and the vehicle there.
    const bool currentShown = CurrentAuto.Id > 0 && Grid->FocusKey(CurrentAuto.Id);
    FFilling = false;
    if (currentShown)
        return;
    if (CurrentAuto.Id > 0 && !FOperatorFilter)
        Grid->View()->clearSelection();
    else if (FSelectedId >= 0)
        Grid->FocusPosition(FSelectedId);
}

void TFormAutos::RefreshByOperator()
{
    FOperatorFilter = true;
    const auto done = qScopeGuard([this] { FOperatorFilter = false; });
    RefreshTable();
}

void TFormAutos::ButtonFilterClick()
{
    const QString typed = EditStringFilter->text();
    FFilterSQL = typed.isEmpty() ? QString() : AutoTextFilterSQL(typed);
    RefreshByOperator();
}

void TFormAutos::ButtonFilterClearClick()
{
    FFilterSQL.clear();
    EditStringFilter->clear();
    ComboBoxStatus->setCurrentIndex(AnyPresence);
    RefreshByOperator();
}

void TFormAutos::RowClick(int id, int row)
{
    CurrentAuto = DModule->GetAutoById(id);
    FSelectedId = Grid->ShownRows().indexOf(row);
    FormMain->SetNewCurrentAuto(CurrentAuto);
}

void TFormAutos::RowDoubleClick(int id)
{
    const bool saved = TFormAuto::ExecuteCard(id);
    FormMain->RereadCurrentAuto();
    if (!saved)
        return;
    const TAuto fresh = DModule->GetAutoById(id);
    if (fresh.Id == 0)
        return;
    // Found again by id: "Сохранить и Въезд" may have rebuilt the whole list meanwhile.
    const int row = Table->Locate(QStringLiteral("ID"), id);
    if (row < 0)
        return;
    Table->SetValue(row, QStringLiteral("NAME"), fresh.OwnerFIO);
    Table->SetValue(row, QStringLiteral("GOSNOMER"), fresh.Gosnomer);
    Table->SetValue(row, QStringLiteral("MODEL"), fresh.Model);
    Table->SetValue(row, QStringLiteral("COLOR"), fresh.Color);
}

void TFormAutos::MenuInfoClick()
{
    if (CurrentAuto.Id <= 0)
        return;
    TFormAuto::ExecuteCard(CurrentAuto.Id);
    FormMain->RereadCurrentAuto();
}

void TFormAutos::MenuVisitsClick()
{
    if (CurrentAuto.Id <= 0)
        return;
    if (!FormAutoVisits)
        FormAutoVisits = new TFormAutoVisits(FormMain);
    FormAutoVisits->Execute(&CurrentAuto);
}

void TFormAutos::MenuPaymentsClick()
{
    if (CurrentAuto.Id <= 0)
        return;
    if (!FormAutoPayments)
        FormAutoPayments = new TFormAutoPayments(FormMain);
    FormAutoPayments->Execute(&CurrentAuto);
}
