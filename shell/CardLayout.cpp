/*
 * Builders the cards call while laying out their fields and buttons, plus the check that turns a
 * refused save into a warning. Each widget is created with the parent it is given, and the form
 * layout with its group, so the caller only places what comes back.
 */
#include "shell/CardLayout.h"

#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>

#include "platform/DialogButtons.h"
#include "platform/MessDlgs.h"

QGroupBox *CardGroup(QWidget *AParent, const QString &ATitle, QFormLayout **ARows)
{
    auto *group = new QGroupBox(ATitle, AParent);
    *ARows = new QFormLayout(group);
    (*ARows)->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return group;
}

QCheckBox *CaptionFirstCheckBox(QWidget *AParent, const QString &AName, const QString &ACaption,
                                const QString &AHint)
{
    auto *box = new QCheckBox(ACaption, AParent);
    box->setObjectName(AName);
    box->setToolTip(AHint);
    // Right-to-left direction swaps the box and its caption.
    box->setLayoutDirection(Qt::RightToLeft);
    return box;
}

QLayout *CardButtons(QDialog *ACard, const QString &ASaveHint, QPushButton **ASave)
{
    QPushButton *close = CreateCloseButton(ACard, QStringLiteral("btnClose"));

    *ASave = new QPushButton(QStringLiteral("Сохранить"), ACard);
    (*ASave)->setObjectName(QStringLiteral("btnSave"));
    (*ASave)->setToolTip(ASaveHint);
    SetSaveButtons(ACard, {*ASave});

    return ButtonRow({close, *ASave});
}

bool CardSaved(bool ASaved)
{
    if (!ASaved)
        ShowWarning(QStringLiteral("Не удалось сохранить данные!\r\nПовторите операцию."));
    return ASaved;
}
