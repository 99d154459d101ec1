#pragma once
// "Журнал действий": who did what and when, the newest first, with the
// object as it read before and after and the reason; the administrator's
// list, filtered with the grid's own filters.
#include <QPointer>

#include "shell/UnitListWindow.h"

class QToolButton;

class TFormActionLog : public TListWindow {
    Q_OBJECT
public:
    explicit TFormActionLog(QWidget *parent = nullptr);

    void RefreshTable() override;

    QToolButton *ButtonRefresh;
};

extern QPointer<TFormActionLog> FormActionLog;
