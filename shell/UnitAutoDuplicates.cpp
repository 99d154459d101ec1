/*
 * Dialog that shows the groups of vehicle records the data module reports as sharing a number: one
 * tree branch per group, with a child row per record. It merges the other records of a group into
 * the chosen row. Execute fills the tree first and opens the dialog only when there is a group.
 * Each merge attempt refills the tree from the database, so fully merged groups drop out. FMerged
 * remembers whether any merge succeeded and is what Execute returns.
 */
#include "shell/UnitAutoDuplicates.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/UnitData.h"
#include "platform/DialogButtons.h"
#include "platform/ErrorBox.h"
#include "platform/MessDlgs.h"

namespace {

// The vehicle's id travels in the first column's data.
constexpr int IdRole = Qt::UserRole;

QString Described(const TAuto &AAuto)
{
    return (AAuto.Gosnomer + " " + AAuto.Model + " " + AAuto.Color).trimmed();
}

} // namespace

TFormAutoDuplicates::TFormAutoDuplicates(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormAutoDuplicates"));
    setWindowTitle(QStringLiteral("ТС с одинаковым госномером"));

    auto *hint = new QLabel(QStringLiteral("Одно ТС зарегистрировано несколько раз. Выберите запись, которая "
                                           "останется, и нажмите «Объединить ТС»: въезды, платежи и сумма "
                                           "оплат других записей перейдут к ней, другие записи будут удалены."));
    hint->setWordWrap(true);
    Tree = new QTreeWidget;
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderLabels({QStringLiteral("Госномер"), QStringLiteral("Модель"), QStringLiteral("Цвет"),
                           QStringLiteral("ФИО"), QStringLiteral("ID")});
    Tree->setRootIsDecorated(true);
    Tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    btnMerge = new QPushButton(QStringLiteral("Объединить ТС"));
    btnMerge->setObjectName(QStringLiteral("btnMerge"));
    btnMerge->setToolTip(QStringLiteral("Перенести к выбранной записи всё, что есть у других записей этого госномера"));
    // Without auto-default, focusing this button does not make Enter start a merge.
    btnMerge->setAutoDefault(false);
    btnClose = CreateCloseButton(this, QStringLiteral("btnClose"));
    connect(btnMerge, &QPushButton::clicked, this, [this] { GuardedCall([this] { MergeIntoSelected(); }); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(Tree, 1);
    layout->addLayout(ButtonRow({btnMerge, btnClose}));
    resize(720, 420);
}

void TFormAutoDuplicates::FillTree()
{
    const QList<TAutoList> groups = DModule->GetDuplicateAutoGroups();
    Tree->clear();
    for (const TAutoList &group : groups) {
        // The branch carries only the number of the group's first record; the rows under it hold
        // the records themselves.
        auto *number = new QTreeWidgetItem(Tree, {group.first().Gosnomer});
        for (const TAuto &vehicle : group) {
            auto *row = new QTreeWidgetItem(number, {vehicle.Gosnomer, vehicle.Model, vehicle.Color,
                                                     vehicle.OwnerFIO, QString::number(vehicle.Id)});
            // The id is stored as item data as well as text; MergeIntoSelected reads it back
            // through IdRole.
            row->setData(0, IdRole, vehicle.Id);
        }
    }
    Tree->expandAll();
    btnMerge->setEnabled(!groups.isEmpty());
    if (!groups.isEmpty())
        Tree->setCurrentItem(Tree->topLevelItem(0)->child(0));
}

void TFormAutoDuplicates::MergeIntoSelected()
{
    QTreeWidgetItem *chosen = Tree->currentItem();
    // A top-level item has no parent: it is a group's number, not a record, so it cannot be the
    // one kept.
    if (!chosen || !chosen->parent()) {
        ShowWarning(QStringLiteral("Выберите запись ТС, которая останется."));
        return;
    }
    const int keepId = chosen->data(0, IdRole).toInt();
    QList<int> others;
    // Every sibling under the same number except the kept one is collected. For example, a group
    // of ids 5, 8 and 12 with 8 chosen gives others = 5, 12, and the question counts 3 records.
    for (int i = 0; i < chosen->parent()->childCount(); ++i) {
        const int id = chosen->parent()->child(i)->data(0, IdRole).toInt();
        if (id != keepId)
            others << id;
    }
    if (!AskYesNo(QStringLiteral("Объединить %1 записи ТС %2 в запись с ID %3?")
                      .arg(others.size() + 1)
                      .arg(chosen->text(0))
                      .arg(keepId)))
        return;
    // Merges run one pair at a time and the first refusal stops the rest. Those already merged
    // stay merged, which is why FMerged is set after each success rather than once at the end.
    for (const int otherId : std::as_const(others)) {
        if (!DModule->MergeAutos(keepId, otherId)) {
            ShowWarning(QStringLiteral("Не удалось объединить ТС (ID %1): запись изменена или занята на другом "
                                       "рабочем месте.\r\nПовторите операцию.")
                            .arg(otherId));
            break;
        }
        FMerged = true;
    }
    // The tree is refilled whether or not every merge went through, so it shows what remains.
    FillTree();
}

bool TFormAutoDuplicates::Execute()
{
    FillTree();
    // With no groups the dialog is never shown: a message says so, and Execute returns FMerged,
    // still false for a fresh dialog.
    if (Tree->topLevelItemCount() == 0)
        ShowInfo(QStringLiteral("ТС с одинаковым госномером нет."));
    else
        exec();
    return FMerged;
}
