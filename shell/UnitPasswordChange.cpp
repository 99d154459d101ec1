/*
 * Shows a modal dialog in which a user who logged in with the default password sets a new one.
 * Execute keeps the user, clears both fields, sets the hint and runs the dialog. SaveAndClose
 * checks that the two entries match and asks TDModule::NewPasswordRefusal about the password. Only
 * then does it try to store it with ChangeOwnPassword, and it accepts only after a successful
 * store, so Execute returns true only when the password was saved.
 */
#include "shell/UnitPasswordChange.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/UnitData.h"
#include "platform/DialogButtons.h"
#include "platform/MessDlgs.h"
#include "platform/TextLimit.h"

namespace {

// Column length of USERS.PASSWORD as typed (the stored hash is longer).
constexpr int PasswordLength = 50;

// Builds a length-capped field with masked echo; the style sheet picks the mask character by its
// code point.
QLineEdit *PasswordField(QWidget *AParent, const char *AName, const QString &AHint)
{
    QLineEdit *edit = LimitedLineEdit(AParent, AName, AHint, PasswordLength);
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    return edit;
}

} // namespace

TFormPasswordChange::TFormPasswordChange(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormPasswordChange"));
    setWindowTitle(QStringLiteral("Смена пароля"));
    BuildLayout();
}

void TFormPasswordChange::BuildLayout()
{
    LabelHint = new QLabel(this);
    LabelHint->setObjectName(QStringLiteral("LabelHint"));
    LabelHint->setWordWrap(true);
    EditPassword1 = PasswordField(this, "EditPassword1", QStringLiteral("Новый пароль, не короче 8 символов"));
    EditPassword2 = PasswordField(this, "EditPassword2", QStringLiteral("Повторный ввод нового пароля"));

    auto *rows = new QFormLayout;
    rows->addRow(QStringLiteral("Новый пароль:"), EditPassword1);
    rows->addRow(QStringLiteral("Повтор пароля:"), EditPassword2);

    ButtonSave = new QPushButton(QStringLiteral("Сохранить"), this);
    ButtonSave->setObjectName(QStringLiteral("ButtonSave"));
    ButtonSave->setToolTip(QStringLiteral("Сохранить новый пароль и продолжить работу"));
    connect(ButtonSave, &QPushButton::clicked, this, &TFormPasswordChange::SaveAndClose);
    ButtonClose = CreateCloseButton(this, QStringLiteral("ButtonClose"));
    ButtonClose->setText(QStringLiteral("Отмена"));
    ButtonClose->setToolTip(QStringLiteral("Не менять пароль и не входить в программу"));
    SetSaveButtons(this, {ButtonSave});

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelHint);
    layout->addLayout(rows);
    layout->addLayout(ButtonRow({ButtonSave, ButtonClose}));
    setMinimumWidth(420);
}

bool TFormPasswordChange::Execute(const TUser &AUser)
{
    // The user is kept for SaveAndClose, which needs both its login (for the rules check) and its
    // Id (for the store).
    FUser = AUser;
    // Clearing here means a second Execute on the same dialog does not show text typed in an
    // earlier run.
    EditPassword1->clear();
    EditPassword2->clear();
    LabelHint->setText(QStringLiteral("Пользователь «%1» вошел с паролем по умолчанию.\n"
                                      "Задайте новый пароль: не короче 8 символов, "
                                      "не совпадающий с логином и с паролем по умолчанию.")
                           .arg(AUser.Login));
    EditPassword1->setFocus();
    return exec() == QDialog::Accepted;
}

void TFormPasswordChange::SaveAndClose()
{
    const QString typed = EditPassword1->text();
    // A mismatch is reported before the rules are checked; an empty refusal means the password
    // passed.
    QString refusal = typed != EditPassword2->text() ? QStringLiteral("Пароли не одинаковые!")
                                                     : TDModule::NewPasswordRefusal(FUser.Login, typed);
    // The store is tried only for an accepted password; if it fails, that failure becomes the
    // refusal that is shown.
    if (refusal.isEmpty() && !DModule->ChangeOwnPassword(FUser.Id, typed))
        refusal = QStringLiteral("Не удалось сохранить пароль!\r\nПовторите операцию или обратитесь к администратору.");
    // On any refusal the dialog stays open, with the first field focused and selected for
    // retyping.
    if (!refusal.isEmpty()) {
        ShowWarning(refusal);
        EditPassword1->setFocus();
        EditPassword1->selectAll();
        return;
    }
    MarkTypedDataSaved(this);
    accept();
}
