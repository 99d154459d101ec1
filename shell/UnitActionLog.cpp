/*
 * Builds the action-log window. The constructor declares the columns and a refresh button, and
 * RefreshTable rebuilds every row from the data module's log each time it is pressed. Columns are
 * added in the same order as the values of each appended row, so each value lands under its
 * header.
 */
#include "shell/UnitActionLog.h"

#include <QToolButton>

#include "data/UnitData.h"
#include "platform/ErrorBox.h"

QPointer<TFormActionLog> FormActionLog;

TFormActionLog::TFormActionLog(QWidget *parent)
    : TListWindow(QStringLiteral("FormActionLog"), QStringLiteral("Журнал действий"), parent)
{
    Table->AddField(Field("ID", TFieldKind::Integer, "ID"));
    Table->AddField(Field("CREATED_TIME", TFieldKind::DateTime, "Время"));
    Table->AddField(Field("USER_NAME", TFieldKind::Text, "Пользователь", 30));
    Table->AddField(Field("ACTION", TFieldKind::Text, "Действие", 25));
    Table->AddField(Field("OBJECT_ID", TFieldKind::Integer, "Объект"));
    Table->AddField(Field("BEFORE_TEXT", TFieldKind::Text, "Было", 60));
    Table->AddField(Field("AFTER_TEXT", TFieldKind::Text, "Стало", 60));
    Table->AddField(Field("REASON", TFieldKind::Text, "Причина", 40));
    Grid->SetKeyField("ID");
    Grid->SetGroupingBoxVisible(true);

    ButtonRefresh = AddButton("ButtonRefresh", "Обновить", "Прочитать журнал заново", "ButtonRefresh", true);
    connect(ButtonRefresh, &QToolButton::clicked, this, [this] { GuardedCall([this] { RefreshTable(); }); });
}

void TFormActionLog::RefreshTable()
{
    const TActionLogList entries = DModule->GetActionLog(QString());
    // The clear and all the appends happen between BeginUpdate and EndUpdate, so the table is
    // rebuilt as one change.
    Table->BeginUpdate();
    Table->Clear();
    for (const TActionLogEntry &entry : entries)
        Table->Append({entry.Id, entry.CreatedTime, entry.UserName, TDModule::ActionName(entry.Action),
                       entry.ObjectId != 0 ? QVariant(entry.ObjectId) : QVariant(), entry.Before, entry.After,
                       entry.Reason});
    Table->EndUpdate();
    // After each rebuild, focus goes back to the first row.
    Grid->FocusPosition(0);
}
