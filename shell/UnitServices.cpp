/*
 * Shows all tariffs in a grid, with dates and times turned into short text and the default limits
 * of a new tariff shown as dashes. RefreshTable rebuilds all rows. EditRow runs the tariff card
 * and rewrites only the edited row. DeleteSelected deletes the focused tariff after a rights check
 * and a confirmation, then rebuilds this table itself. FormMain gets the refresh through
 * RegisterOpenList.
 */
#include "shell/UnitServices.h"

#include <QToolButton>

#include "data/UnitData.h"
#include "operations/OpsTexts.h"
#include "platform/ErrorBox.h"
#include "platform/MessDlgs.h"
#include "shell/UnitMain.h"
#include "shell/UnitServiceForm.h"

QPointer<TFormServices> FormServices;

namespace {

QString DateOrPlaceholder(TDateTime AValue, const QString &ANoLimit)
{
    // The comparison is on the formatted text, so any time on the no-limit day also gives dashes:
    // 01.01.2010 14:30 formats as "01.01.10" and shows "--.--.--".
    const QString text = FormatDateTime(QStringLiteral("DD.MM.YY"), AValue);
    return text == ANoLimit ? QStringLiteral("--.--.--") : text;
}

} // namespace

QString TarifStartDateText(TDateTime AValue)
{
    // "01.01.10" is the text of NewStartDate, the start a new tariff gets in the tariff card.
    return DateOrPlaceholder(AValue, QStringLiteral("01.01.10"));
}

QString TarifStopDateText(TDateTime AValue)
{
    return DateOrPlaceholder(AValue, QStringLiteral("01.01.30"));
}

QString TarifTimeText(TDateTime AValue)
{
    const QString text = FormatDateTime(QStringLiteral("HH:NN"), AValue);
    // Midnight is read as no time set, so a real 00:00 also shows as "--:--".
    return text == QStringLiteral("00:00") ? QStringLiteral("--:--") : text;
}

TFormServices::TFormServices(QWidget *parent)
    : TListWindow(QStringLiteral("FormServices"), QStringLiteral("Тарифы"), parent)
{
    // Short captions: eleven columns stay whole within the desk's 1366 px.
    Table->AddField(Field("ID", TFieldKind::Integer, "ID"));
    Table->AddField(Field("NAME", TFieldKind::Text, "Название", 30));
    Table->AddField(Field("PRICE", TFieldKind::Currency, "Стоимость"));
    Table->AddField(Field("IS_ACTIVE", TFieldKind::Boolean, "Активен"));
    Table->AddField(Field("START_DATE", TFieldKind::Text, "Дата с", 20));
    Table->AddField(Field("START_TIME", TFieldKind::Text, "Время с", 20));
    Table->AddField(Field("END_DATE", TFieldKind::Text, "Дата по", 20));
    Table->AddField(Field("END_TIME", TFieldKind::Text, "Время по", 20));
    Table->AddField(Field("PERIOD", TFieldKind::Integer, "Период"));
    Table->AddField(Field("PERIOD_TYPE", TFieldKind::Text, "Тип периода", 20));
    Table->AddField(Field("COMMENTS", TFieldKind::Text, "Описание", 250));
    Grid->SetKeyField("ID");
    Grid->SetGroupingBoxVisible(false);

    ButtonNew = AddCommandButton(FormMain->ActionServiceNew);
    ButtonDelete = AddButton("ButtonDelete", "Удалить", "Удалить выбранный тариф", "ButtonDelete", true);
    connect(ButtonDelete, &QToolButton::clicked, this, [this] { GuardedCall([this] { DeleteSelected(); }); });
    connect(Grid, &TDataGrid::RowDoubleClicked, this, [this](const QVariant &key) {
        GuardedCall([this, key] { EditRow(key.toInt()); });
    });
    FormMain->RegisterOpenList(TListKind::Services, this, [this] { RefreshTable(); });
}

void TFormServices::FillRow(int ARow, const TTarif &ATarif)
{
    Table->SetValue(ARow, "NAME", ATarif.Name);
    Table->SetValue(ARow, "PRICE", ATarif.Price);
    Table->SetValue(ARow, "IS_ACTIVE", ATarif.IsActive);
    Table->SetValue(ARow, "START_DATE", TarifStartDateText(ATarif.StartDate));
    Table->SetValue(ARow, "START_TIME", TarifTimeText(ATarif.StartTime));
    Table->SetValue(ARow, "END_DATE", TarifStopDateText(ATarif.StopDate));
    Table->SetValue(ARow, "END_TIME", TarifTimeText(ATarif.StopTime));
    Table->SetValue(ARow, "PERIOD", ATarif.Period);
    // The period type is stored as a number; GetPeriodTypeStr gives the text shown in the grid.
    Table->SetValue(ARow, "PERIOD_TYPE", DModule->GetPeriodTypeStr(ATarif.PeriodType));
    Table->SetValue(ARow, "COMMENTS", ATarif.Comments);
}

void TFormServices::RefreshTable()
{
    const TTarifList tarifs = DModule->GetTarifList(false);
    Table->BeginUpdate();
    Table->Clear();
    for (const TTarif &tarif : tarifs)
        FillRow(Table->Append({tarif.Id}), tarif);
    Table->EndUpdate();
    Grid->FocusPosition(0);
}

void TFormServices::EditRow(int ATarifId)
{
    if (!TFormService::ExecuteCard(ATarifId))
        return;
    // Read back from the database after the save; a row not located, or a tariff no longer read,
    // leaves the row as it was.
    const TTarif tarif = DModule->GetTarifById(ATarifId);
    const int row = Table->Locate("ID", ATarifId);
    if (tarif.Id != 0 && row >= 0)
        FillRow(row, tarif);
}

void TFormServices::DeleteSelected()
{
    if (!HasRight(CurrentUser, RightChangeTarifs)) {
        ShowWarning(StayRefusalText(TStayRefusal::NotAllowed));
        return;
    }
    // Unlike a place, a tariff needs only the right and the confirmation before DeleteTarifById.
    const int row = Grid->FocusedRow();
    if (row < 0)
        return;
    if (!AskYesNo(QStringLiteral("Вы хотите удалить выбранный элемент?")))
        return;
    DModule->DeleteTarifById(Table->Value(row, "ID").toInt());
    // Only this window is rebuilt here, not the other open lists through FormMain.
    RefreshTable();
}
