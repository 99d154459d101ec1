#pragma once
// The administrator's list of vehicles registered more than once under one
// number (left by an older version) and the merge that keeps one record each.
#include <QDialog>

#include "data/Records.h"

class QPushButton;
class QTreeWidget;

class TFormAutoDuplicates : public QDialog {
    Q_OBJECT
public:
    explicit TFormAutoDuplicates(QWidget *parent = nullptr);

    // Shows the groups of one number; the chosen record of a group takes in
    // the others with "Объединить ТС". True when anything was merged.
    bool Execute();

    QTreeWidget *Tree;
    QPushButton *btnMerge;
    QPushButton *btnClose;

private:
    void FillTree();
    void MergeIntoSelected();

    bool FMerged = false;
};
