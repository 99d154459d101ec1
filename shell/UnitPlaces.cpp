/*
 * Lists all places in a grid and keeps it in step with the database. RefreshTable rebuilds every
 * row from DModule. EditRow opens the place card and rewrites just the edited row. DeleteSelected
 * removes the focused place after a rights check, a fresh busy check and a confirmation. The
 * window registers its refresh with FormMain, which calls it when the places list must be redrawn.
 */
#include "shell/UnitPlaces.h"

#include <QToolButton>

#include "data/UnitData.h"
#include "operations/OpsTexts.h"
#include "platform/ErrorBox.h"
#include "platform/MessDlgs.h"
#include "shell/UnitMain.h"
#include "shell/UnitPlaceForm.h"

QPointer<TFormPlaces> FormPlaces;

namespace {

// Writes every column except ID, which Append takes as the row key.
void FillRow(TMemTable *ATable, int ARow, const TPlace &APlace)
{
    ATable->SetValue(ARow, "NAME", APlace.Name);
    ATable->SetValue(ARow, "IS_BUSY", APlace.IsBusy);
    ATable->SetValue(ARow, "GOSNOMER", APlace.Gosnomer);
    ATable->SetValue(ARow, "IS_ACTIVE", APlace.IsActive);
    ATable->SetValue(ARow, "COMMENTS", APlace.Comments);
}

} // namespace

TFormPlaces::TFormPlaces(QWidget *parent)
    : TListWindow(QStringLiteral("FormPlaces"), QStringLiteral("Стояночные места"), parent)
{
    Table->AddField(Field("ID", TFieldKind::Integer, "ID"));
    Table->AddField(Field("NAME", TFieldKind::Text, "Название", 30));
    Table->AddField(Field("IS_BUSY", TFieldKind::Boolean, "Занято"));
    Table->AddField(Field("GOSNOMER", TFieldKind::Text, "Госномер", 20));
    Table->AddField(Field("IS_ACTIVE", TFieldKind::Boolean, "Активно"));
    Table->AddField(Field("COMMENTS", TFieldKind::Text, "Описание", 250));
    Grid->SetKeyField("ID");
    Grid->SetGroupingBoxVisible(false);

    ButtonNew = AddCommandButton(FormMain->ActionPlaceNew);
    ButtonRun = AddCommandButton(FormMain->ActionPlaceRun);
    ButtonDelete = AddButton("ButtonDelete", "Удалить", "Удалить выбранное парковочное место", "ButtonDelete", true);
    connect(ButtonDelete, &QToolButton::clicked, this, [this] { GuardedCall([this] { DeleteSelected(); }); });
    connect(Grid, &TDataGrid::RowDoubleClicked, this, [this](const QVariant &key) {
        GuardedCall([this, key] { EditRow(key.toInt()); });
    });
    FormMain->RegisterOpenList(TListKind::Places, this, [this] { RefreshTable(); });
}

void TFormPlaces::RefreshTable()
{
    const TPlaceList places = DModule->GetPlaceList(false);
    Table->BeginUpdate();
    Table->Clear();
    for (const TPlace &place : places)
        FillRow(Table, Table->Append({place.Id}), place);
    Table->EndUpdate();
    Grid->FocusPosition(0);
}

void TFormPlaces::EditRow(int APlaceId)
{
    if (!TFormPlace::ExecuteCard(APlaceId))
        return;
    // The place is read back from the database, not taken from the card, and only its own row is
    // rewritten; a row not found, or a place no longer read, leaves the grid as it was.
    const TPlace place = DModule->GetPlaceById(APlaceId);
    const int row = Table->Locate("ID", APlaceId);
    if (place.Id != 0 && row >= 0)
        FillRow(Table, row, place);
    // A place made active or inactive changes the status bar's counts.
    FormMain->UpdatePlaceCounts();
}

void TFormPlaces::DeleteSelected()
{
    if (!HasRight(CurrentUser, RightChangeTarifs)) {
        ShowWarning(StayRefusalText(TStayRefusal::NotAllowed));
        return;
    }
    const int row = Grid->FocusedRow();
    if (row < 0)
        return;
    const int id = Table->Value(row, "ID").toInt();
    // Busy is read afresh from the database, not from the grid's IS_BUSY column, which dates from
    // the last refresh. A place that cannot be read gets the same warning.
    const TPlace place = DModule->GetPlaceById(id);
    if (place.Id == 0 || place.IsBusy) {
        ShowWarning(QStringLiteral("Место занято!\r\nОперация невозможна."));
        return;
    }
    if (!AskYesNo(QStringLiteral("Вы хотите удалить выбранный элемент?")))
        return;
    DModule->DeletePlaceById(id);
    // The list and the status bar's counts of free and busy places.
    FormMain->RefreshOpenLists({TListKind::Places});
}
