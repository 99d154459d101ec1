/*
 * Attaches one hidden watcher to each dialog, found again by its object name. The watcher filters
 * the dialog's own events and those of its spin boxes and editable plain-text fields. It sets a
 * Typed flag on the operator's own changes; the flag is cleared on each show and when data is
 * marked saved. Escape, the close box and "Закрыть" use the flag to ask before the data is thrown
 * away, and Enter clicks the first visible enabled save button. SetSaveButtons must run before the
 * dialog is first shown: autodefault is turned off only at that first show, and only when save
 * buttons exist.
 */
#include "platform/DialogButtons.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QAbstractSpinBox>

#include "platform/MessDlgs.h"

namespace {

const char *const DiscardQuestion = "Введенные данные не сохранены.\r\nЗакрыть окно без сохранения?";

// Watches one dialog: its keys, and whether the operator changed an input
// since the dialog was shown.
class TDialogKeys : public QObject {
public:
    explicit TDialogKeys(QDialog *ADialog) : QObject(ADialog), FDialog(ADialog)
    {
        setObjectName(QStringLiteral("DialogKeys"));
        ADialog->installEventFilter(this);
    }

    // Entries turn null when their button is deleted, and are skipped then.
    QList<QPointer<QPushButton>> SaveButtons;
    bool Typed = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Events of the watched inputs are only noted, never consumed, so the input still handles
        // them.
        if (watched != FDialog) {
            if (ChangesInput(event))
                Typed = true;
            return false;
        }
        switch (event->type()) {
        case QEvent::Show:
            // Typed is reset on every show, so whatever the dialog filled in before showing does
            // not count.
            WatchInputs();
            Typed = false;
            return false;
        case QEvent::KeyPress:
            return KeyPressed(static_cast<QKeyEvent *>(event));
        case QEvent::Close:
            // The window's close box: the same question as Escape.
            if (FDialog->isVisible() && Typed && !AskYesNo(QString::fromUtf8(DiscardQuestion))) {
                event->ignore();
                return true;
            }
            Typed = false;
            return false;
        default:
            return false;
        }
    }

private:
    bool KeyPressed(QKeyEvent *AEvent)
    {
        // A key with any modifier but the keypad one, such as Ctrl+Enter, passes through
        // untouched.
        if (AEvent->modifiers() & ~Qt::KeypadModifier)
            return false;
        if (AEvent->key() == Qt::Key_Escape) {
            CloseWithoutSaving(FDialog);
            return true;
        }
        if (AEvent->key() != Qt::Key_Return && AEvent->key() != Qt::Key_Enter)
            return false;
        for (QPushButton *button : SaveButtons) {
            if (button && button->isVisible() && button->isEnabled()) {
                button->click();
                return true;
            }
        }
        // With save buttons but none of them usable, Enter is swallowed rather than reaching
        // another button. With no save buttons declared, the dialog handles Enter itself.
        return !SaveButtons.isEmpty();
    }

    void SetTyped() { Typed = true; }

    // A key that types into a text or number field, or a step of a number.
    static bool ChangesInput(QEvent *AEvent)
    {
        // A wheel turn over a spin box steps its value.
        if (AEvent->type() == QEvent::Wheel)
            return true;
        if (AEvent->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(AEvent);
        const QString text = key->text();
        switch (key->key()) {
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        default:
            // Keys such as Tab, Home or left and right arrows produce no printable text and do not
            // count.
            return !text.isEmpty() && text.at(0).isPrint();
        }
    }

    // Only the operator's own changes count, not what the dialog fills in:
    // typing, a choice from a list, a tick. Connected once, when the dialog is
    // first shown and all its inputs exist.
    void WatchInputs()
    {
        // Show comes on every reopening, but the connections are made only once.
        if (FWatching)
            return;
        FWatching = true;
        for (QLineEdit *edit : FDialog->findChildren<QLineEdit *>()) {
            connect(edit, &QLineEdit::textEdited, this, &TDialogKeys::SetTyped);
            // A read-only field shows the start of its text (a plate before its model).
            if (edit->isReadOnly()) {
                // Keeps the start of the text visible after every programmatic change as well.
                connect(edit, &QLineEdit::textChanged, edit, [edit] { edit->setCursorPosition(0); });
                edit->setCursorPosition(0);
            }
        }
        for (QPlainTextEdit *edit : FDialog->findChildren<QPlainTextEdit *>())
            if (!edit->isReadOnly())
                edit->installEventFilter(this);
        for (QAbstractSpinBox *spin : FDialog->findChildren<QAbstractSpinBox *>())
            spin->installEventFilter(this);
        for (QComboBox *combo : FDialog->findChildren<QComboBox *>())
            connect(combo, qOverload<int>(&QComboBox::activated), this, &TDialogKeys::SetTyped);
        for (QAbstractButton *button : FDialog->findChildren<QAbstractButton *>())
            if (button->isCheckable())
                connect(button, &QAbstractButton::clicked, this, &TDialogKeys::SetTyped);
        for (QGroupBox *group : FDialog->findChildren<QGroupBox *>())
            if (group->isCheckable())
                connect(group, &QGroupBox::clicked, this, &TDialogKeys::SetTyped);
        // Enter goes to the save action, not to the button that has the focus.
        if (!SaveButtons.isEmpty())
            for (QPushButton *button : FDialog->findChildren<QPushButton *>())
                button->setAutoDefault(false);
    }

    QDialog *FDialog;
    bool FWatching = false;
};

TDialogKeys *DialogKeys(QDialog *ADialog)
{
    // Direct children only, so the watcher of a dialog nested inside is not taken for this one's.
    auto *keys = ADialog->findChild<TDialogKeys *>(QStringLiteral("DialogKeys"), Qt::FindDirectChildrenOnly);
    return keys ? keys : new TDialogKeys(ADialog);
}

} // namespace

QPushButton *CreateCloseButton(QDialog *ADialog, const QString &AObjectName)
{
    auto *close = new QPushButton(QStringLiteral("Закрыть"), ADialog);
    close->setObjectName(AObjectName);
    close->setToolTip(QStringLiteral("Закрыть окно без сохранения данных (Esc)"));
    // Not autodefault, so Enter never closes the dialog through this button.
    close->setAutoDefault(false);
    // Makes sure the watcher exists, so Escape and the close box ask even in a dialog without save
    // buttons.
    DialogKeys(ADialog);
    QObject::connect(close, &QPushButton::clicked, ADialog, [ADialog] { CloseWithoutSaving(ADialog); });
    return close;
}

QHBoxLayout *ButtonRow(std::initializer_list<QPushButton *> AButtons)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton *button : AButtons)
        row->addWidget(button);
    return row;
}

void SetSaveButtons(QDialog *ADialog, std::initializer_list<QPushButton *> AButtons)
{
    TDialogKeys *keys = DialogKeys(ADialog);
    // Replaces any earlier list rather than adding to it.
    keys->SaveButtons.clear();
    for (QPushButton *button : AButtons)
        keys->SaveButtons << button;
}

bool HoldsTypedData(const QDialog *ADialog)
{
    // Unlike DialogKeys, this never creates a watcher: a dialog without one holds no typed data.
    auto *keys = ADialog->findChild<TDialogKeys *>(QStringLiteral("DialogKeys"), Qt::FindDirectChildrenOnly);
    return keys && keys->Typed;
}

void MarkTypedDataSaved(QDialog *ADialog)
{
    DialogKeys(ADialog)->Typed = false;
}

void CloseWithoutSaving(QDialog *ADialog)
{
    if (HoldsTypedData(ADialog) && !AskYesNo(QString::fromUtf8(DiscardQuestion)))
        return;
    // Typed is cleared first. The close-box handler asks only while it is set, so a close event
    // after the reject does not ask again.
    MarkTypedDataSaved(ADialog);
    ADialog->reject();
}
