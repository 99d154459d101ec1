#include "shell/UnitAutos.h"

#include <QApplication>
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

#include "data/UnitData.h"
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

TPlateIndex IndexOf(const TAutoList &autos)
{
    TPlateIndex index;
    for (const TAuto &vehicle : autos)
        index.Put(vehicle.Id, vehicle.Gosnomer);
    return index;
}

// The other columns the text filter searches, compared as the database's LIKE does.
bool OtherColumnsContain(const TAuto &vehicle, const QString &typed)
{
    return vehicle.Model.contains(typed) || vehicle.Color.contains(typed) || vehicle.OwnerFIO.contains(typed)
           || vehicle.Comments.contains(typed);
}

bool PresenceKeeps(int presence, const TAuto &autoRecord)
{
    const bool present = autoRecord.Place.Id != 0;
    if (presence == PresentOnly)
        return present;
    if (presence == AbsentOnly)
        return !present;
    return true;
}

// The list's rows of the vehicles the presence keeps, typed a value at a
// time (a worker fills the whole car park's this way).
TMemRows AutoRows(TMemRows rows, const TAutoList &autos, int presence)
{
    const int id = rows.FieldIndex("ID"), gosnomer = rows.FieldIndex("GOSNOMER"), model = rows.FieldIndex("MODEL"),
              color = rows.FieldIndex("COLOR"), name = rows.FieldIndex("NAME"), place = rows.FieldIndex("STATUS_STR"),
              entryText = rows.FieldIndex("LAST_ENTRY_TIME_STR"), status = rows.FieldIndex("STATUS"),
              entry = rows.FieldIndex("LAST_ENTRY_TIME");
    rows.Reserve(int(autos.size()));
    for (const TAuto &autoRecord : autos) {
        if (!PresenceKeeps(presence, autoRecord))
            continue;
        const bool present = autoRecord.Place.Id != 0;
        const int row = rows.AppendBlank();
        rows.SetInteger(row, id, autoRecord.Id);
        rows.SetText(row, gosnomer, autoRecord.Gosnomer);
        rows.SetText(row, model, autoRecord.Model);
        rows.SetText(row, color, autoRecord.Color);
        rows.SetText(row, name, autoRecord.OwnerFIO);
        rows.SetText(row, place, present ? autoRecord.Place.Name : NoValueText);
        rows.SetText(row, entryText, autoRecord.InTime != 0 ? DateTimeText(autoRecord.InTime) : NoValueText);
        rows.SetInteger(row, status, present ? 1 : 0);
        rows.SetReal(row, entry, autoRecord.InTime);
    }
    return rows;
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
          this,
          [this](TWholeList &&read) {
              ListReadEnded();
              GuardedCall([this, &read] {
                  const bool asRead = EditStringFilter->text().isEmpty() && ComboBoxStatus->currentIndex() == read.Presence;
                  KeepWholeList(std::move(read.Autos), std::move(read.Index), asRead);
                  // Typed or chosen meanwhile: the rows follow from memory.
                  if (asRead)
                      ShowRows(std::move(read.Rows));
              });
          },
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
    if (FListRead.IsReading())
        QApplication::restoreOverrideCursor();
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
    Table->AddField({QStringLiteral("GOSNOMER"), TFieldKind::Text, 20, QStringLiteral("Госномер")});
    Table->AddField({QStringLiteral("MODEL"), TFieldKind::Text, 100, QStringLiteral("Модель")});
    Table->AddField({QStringLiteral("COLOR"), TFieldKind::Text, 30, QStringLiteral("Цвет")});
    Table->AddField({QStringLiteral("NAME"), TFieldKind::Text, 30, QStringLiteral("ФИО")});
    Table->AddField({QStringLiteral("STATUS_STR"), TFieldKind::Text, 20, QStringLiteral("Место")});
    Table->AddField({QStringLiteral("LAST_ENTRY_TIME_STR"), TFieldKind::Text, 20, QStringLiteral("Послед. въезд")});
    Table->AddField({QStringLiteral("STATUS"), TFieldKind::Integer, 0, QString(), false});
    Table->AddField({QStringLiteral("LAST_ENTRY_TIME"), TFieldKind::DateTime, 0, QString(), false});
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
    if (!FListRead.IsReading())
        QApplication::setOverrideCursor(Qt::BusyCursor);
    Grid->SetLoading(true);
    FListRead.Start([read = DModule->AutoListReader(FFilterSQL), rows = Table->NewRows(), shape = Grid->Shape(),
                     presence = ComboBoxStatus->currentIndex()](TReadControl &control) mutable {
        TWholeList whole;
        whole.Autos = read(control);
        whole.Index = IndexOf(whole.Autos);
        whole.Rows = ArrangedRows(AutoRows(std::move(rows), whole.Autos, presence), shape);
        whole.Presence = presence;
        return whole;
    });
    ReadProgress->Begin(QStringLiteral("Чтение списка ТС"), FListRead.Control());
}

void TFormAutos::ListReadEnded()
{
    QApplication::restoreOverrideCursor();
    Grid->SetLoading(false);
    ReadProgress->End();
}

void TFormAutos::RefreshTable()
{
    // Read first: a failing read leaves the previous rows in place.
    TAutoList autos = DModule->GetAutoList(FFilterSQL, QString());
    // A read still running holds older rows.
    if (FListRead.IsReading()) {
        FListRead.Cancel();
        ListReadEnded();
    }
    if (FFilterSQL.isEmpty()) {
        TPlateIndex index = IndexOf(autos);
        KeepWholeList(std::move(autos), std::move(index), false);
    } else {
        FillTable(autos);
    }
}

// The list without a text filter is kept with its number index, so the rows
// follow the typed text without asking the database again.
void TFormAutos::KeepWholeList(TAutoList autos, TPlateIndex index, bool shown)
{
    FAll = std::move(autos);
    FPlateIndex = std::move(index);
    FHaveAll = true;
    if (!FFollowsStays)
        FFollowsStays = DModule->SubscribeStays(this, [this] { GuardedCall([this] { AddNewAutos(); }); });
    if (!shown)
        ShowTyped();
}

void TFormAutos::ShowTyped()
{
    if (!FHaveAll)
        return;
    const QString typed = EditStringFilter->text();
    if (typed.isEmpty()) {
        FillTable(FAll);
        return;
    }
    const QList<int> numbers = FPlateIndex.Find(typed);
    TAutoList shown;
    for (const TAuto &vehicle : FAll)
        if (std::binary_search(numbers.begin(), numbers.end(), vehicle.Id) || OtherColumnsContain(vehicle, typed))
            shown.append(vehicle);
    FillTable(shown);
}

// Vehicles another desk registered come with its check-in's stays event.
void TFormAutos::AddNewAutos()
{
    const TAutoList added = DModule->GetAutoList(QStringLiteral(" AND AUTO.ID > %1").arg(FPlateIndex.MaxId()));
    for (const TAuto &vehicle : added) {
        FPlateIndex.Put(vehicle.Id, vehicle.Gosnomer);
        FAll.append(vehicle);
    }
}

void TFormAutos::FillTable(const TAutoList &autos)
{
    ShowRows(ArrangedRows(AutoRows(Table->NewRows(), autos, ComboBoxStatus->currentIndex()), Grid->Shape()));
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
