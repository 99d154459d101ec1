/*
 * Edits one program user in a modal card that is built once and reused. Execute loads the user, or
 * a blank active one, into the fields with both password fields empty, then runs the dialog. After
 * acceptance it copies the fields back, merges the two right boxes into the stored rights and adds
 * or updates the user through DModule. The save button closes the card only while the two password
 * fields agree.
 */
#include "shell/UnitUserForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/UnitData.h"
#include "platform/MessDlgs.h"
#include "platform/TextLimit.h"
#include "shell/CardLayout.h"
#include "shell/UnitMain.h"

QPointer<TFormUser> FormUser;

namespace {

// Column lengths of the USERS table.
constexpr int NameLength = 100;
constexpr int LoginLength = 50;
constexpr int PasswordLength = 50;
constexpr int PhoneLength = 50;
constexpr int EmailLength = 100;
constexpr int CommentsLength = 1000;

QLineEdit *PasswordField(QWidget *AParent, const char *AName, const QString &AHint)
{
    QLineEdit *edit = LimitedLineEdit(AParent, AName, AHint, PasswordLength);
    edit->setEchoMode(QLineEdit::Password);
    // The masking character is set through the style sheet property for password fields instead of
    // being left to the platform style.
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    return edit;
}

const QString PasswordsDiffer = QStringLiteral("Пароли не одинаковые!");

} // namespace

TFormUser::TFormUser(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormUser"));
    setWindowTitle(QStringLiteral("Пользователь программы"));

    EditLastName = LimitedLineEdit(this, "EditLastName", "Фамилия пользователя программы", NameLength);
    EditFirstName = LimitedLineEdit(this, "EditFirstName", "Имя пользователя программы", NameLength);
    EditMiddleName = LimitedLineEdit(this, "EditMiddleName", "Отчество пользователя программы", NameLength);
    EditLogin = LimitedLineEdit(this, "EditLogin", "Логин пользователя", LoginLength);
    EditPassword1 = PasswordField(this, "EditPassword1", "Пароль пользователя");
    EditPassword2 = PasswordField(this, "EditPassword2", "Повторный ввод пароля");
    EditPhone = LimitedLineEdit(this, "EditPhone", "Телефон пользователя", PhoneLength);
    EditEmail = LimitedLineEdit(this, "EditEmail", "Email пользователя", EmailLength);

    MemoComment = new QPlainTextEdit(this);
    MemoComment->setObjectName(QStringLiteral("MemoComment"));
    MemoComment->setToolTip(QStringLiteral("Комментарий к пользователю"));
    MemoComment->setTabChangesFocus(true);
    SetMaxLength(MemoComment, CommentsLength);

    ComboBoxRole = new QComboBox(this);
    ComboBoxRole->setObjectName(QStringLiteral("ComboBoxRole"));
    ComboBoxRole->setToolTip(QStringLiteral("Роль пользователя"));
    // The item index is stored as Role: index 1 is the administrator, index 0 the manager.
    ComboBoxRole->addItems({QStringLiteral("Менеджер"), QStringLiteral("Администратор")});

    CheckBoxIsActive = CaptionFirstCheckBox(this, QStringLiteral("CheckBoxIsActive"), QStringLiteral("Активен:"),
                                            QStringLiteral("Активность пользователя"));
    CheckBoxChangeTarifs = CaptionFirstCheckBox(this, QStringLiteral("CheckBoxChangeTarifs"),
                                                QStringLiteral("Может менять тарифы и места:"),
                                                QStringLiteral("Право менять тарифы, места и параметры стоянки"));
    CheckBoxVoidPayments = CaptionFirstCheckBox(this, QStringLiteral("CheckBoxVoidPayments"),
                                                QStringLiteral("Может сторнировать платежи:"),
                                                QStringLiteral("Право сторнировать платежи с указанием причины"));

    QFormLayout *rows = nullptr;
    QGroupBox *personal = CardGroup(this, QStringLiteral(" Персональные данные "), &rows);
    rows->addRow(QStringLiteral("Фамилия:"), EditLastName);
    rows->addRow(QStringLiteral("Имя:"), EditFirstName);
    rows->addRow(QStringLiteral("Отчество:"), EditMiddleName);
    rows->addRow(QStringLiteral("Логин:"), EditLogin);
    rows->addRow(QStringLiteral("Пароль:"), EditPassword1);
    rows->addRow(QStringLiteral("Повтор пароля:"), EditPassword2);
    QGroupBox *contacts = CardGroup(this, QStringLiteral(" Контактные данные "), &rows);
    rows->addRow(QStringLiteral("Телефон:"), EditPhone);
    rows->addRow(QStringLiteral("Email:"), EditEmail);
    QGroupBox *service = CardGroup(this, QStringLiteral(" Служебная информация "), &rows);
    rows->addRow(QStringLiteral("Комментарий:"), MemoComment);
    rows->addRow(QStringLiteral("Роль:"), ComboBoxRole);
    rows->addRow(CheckBoxIsActive);
    rows->addRow(CheckBoxChangeTarifs);
    rows->addRow(CheckBoxVoidPayments);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(personal);
    layout->addWidget(contacts);
    layout->addWidget(service);
    layout->addLayout(CardButtons(this, QStringLiteral("Сохранить данные пользователя"), &btnSave));
    connect(btnSave, &QPushButton::clicked, this, &TFormUser::SaveClicked);
    resize(420, 520);
}

bool TFormUser::ExecuteCard(int AUserId)
{
    // Built once with FormMain as parent and kept between uses; the QPointer empties only if the
    // card is deleted.
    if (!FormUser)
        FormUser = new TFormUser(FormMain);
    return FormUser->Execute(AUserId);
}

bool TFormUser::PasswordsMatch() const
{
    // Compared as typed, so two empty fields match.
    return EditPassword1->text() == EditPassword2->text();
}

// The card stays open until the two password fields agree.
void TFormUser::SaveClicked()
{
    if (!PasswordsMatch()) {
        ShowError(PasswordsDiffer);
        return;
    }
    accept();
}

bool TFormUser::Execute(int AUserId)
{
    if (AUserId <= 0) {
        // A new account starts as an active manager: it is made to log in.
        FUser = TUser();
        FUser.IsActive = true;
    } else {
        FUser = DModule->GetUserById(AUserId);
        // An id of 0 means no user was read for that id; the card is not shown then.
        if (FUser.Id == 0) {
            ShowWarning(QStringLiteral("Пользователь не найден!\r\nПовторите операцию."));
            return false;
        }
    }
    EditLastName->setText(FUser.LastName);
    EditFirstName->setText(FUser.FirstName);
    EditMiddleName->setText(FUser.MiddleName);
    EditLogin->setText(FUser.Login);
    // The stored password is not put into the fields; both start empty on every run.
    EditPassword1->clear();
    EditPassword2->clear();
    EditPhone->setText(FUser.Phone);
    EditEmail->setText(FUser.Email);
    MemoComment->setPlainText(FUser.Comments);
    // Any Role other than 1 is shown as manager, and saving then writes 0 for it.
    ComboBoxRole->setCurrentIndex(FUser.Role == 1 ? 1 : 0);
    CheckBoxIsActive->setChecked(FUser.IsActive);
    // Each box shows one bit of AccessRights; the other bits are not shown and are kept on saving.
    CheckBoxChangeTarifs->setChecked(FUser.AccessRights & RightChangeTarifs);
    CheckBoxVoidPayments->setChecked(FUser.AccessRights & RightVoidPayments);
    EditLastName->setFocus();

    if (exec() != QDialog::Accepted)
        return false;
    FUser.LastName = EditLastName->text();
    FUser.FirstName = EditFirstName->text();
    FUser.MiddleName = EditMiddleName->text();
    FUser.Login = EditLogin->text();
    FUser.Phone = EditPhone->text();
    FUser.Email = EditEmail->text();
    FUser.Comments = MemoComment->toPlainText();
    FUser.IsActive = CheckBoxIsActive->isChecked();
    FUser.Role = ComboBoxRole->currentIndex();
    // An administrator has every right; the boxes give them to a manager.
    FUser.AccessRights = (FUser.AccessRights & ~(RightChangeTarifs | RightVoidPayments))
                         | (CheckBoxChangeTarifs->isChecked() ? RightChangeTarifs : 0)
                         | (CheckBoxVoidPayments->isChecked() ? RightVoidPayments : 0);
    // Cleared first so that a password read with the user is not sent back; it is filled only when
    // something was typed in either field.
    FUser.Password.clear();
    if (!EditPassword1->text().isEmpty() || !EditPassword2->text().isEmpty()) {
        // Repeats the check SaveClicked makes before accepting; if the fields still differ,
        // nothing is saved and false is returned.
        if (!PasswordsMatch()) {
            ShowError(PasswordsDiffer);
            return false;
        }
        FUser.Password = EditPassword1->text();
    }
    if (FUser.Id > 0)
        return CardSaved(DModule->UpdateUser(&FUser));
    // AddUser returns the new id; 0 or less counts as a failed save for CardSaved.
    FUser.Id = DModule->AddUser(&FUser);
    return CardSaved(FUser.Id > 0);
}
