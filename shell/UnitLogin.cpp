/*
 * Runs the login dialog that the header describes. The constructor builds the fields and wires
 * FCheck so that the worker's match, or its error, is stored and the dialog is accepted. Execute
 * refills the logins, preselects the one remembered in QSettings, clears the last attempt and
 * starts any wait that earlier failures call for. After exec returns it stops the timer and the
 * worker, lets a stored error through, and completes the login through DModule. StartCheck reads
 * the accounts on the GUI thread and hands only the hash check to the worker. ShowChecking,
 * StartWait, WaitTick and ShowWait decide when "Войти" can be pressed.
 */
#include "shell/UnitLogin.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "data/UnitData.h"

// Guarded pointer: it reads as null once the dialog object is deleted.
QPointer<TFormLogin> FormLogin;

namespace {

// Column lengths of USERS.LOGIN and USERS.PASSWORD.
constexpr int LoginLength = 50;
constexpr int PasswordLength = 50;
// Failed attempts in a row allowed without a wait, and the longest wait.
constexpr int FreeAttempts = 5;
constexpr int LongestWaitSeconds = 60;

// The desk remembers who logged in last, never a password.
const char *const LastLoginKey = "Login/Last";

} // namespace

TFormLogin::TFormLogin(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      FCheck(
          this,
          [this](TLoginMatch &&match) {
              // The answer is only stored here; Execute completes the login from FMatch after exec
              // has returned.
              FMatch = std::move(match);
              accept();
          },
          [this](std::exception_ptr error) {
              // The error is rethrown by Execute, outside the dialog's event loop.
              FCheckError = error;
              accept();
          })
{
    setObjectName(QStringLiteral("FormLogin"));
    setWindowTitle(QStringLiteral("Вход пользователя"));

    EditLogin = new QComboBox(this);
    EditLogin->setObjectName(QStringLiteral("EditLogin"));
    EditLogin->setEditable(true);
    // A typed login that is not in the list is used as text but is never added as an item.
    EditLogin->setInsertPolicy(QComboBox::NoInsert);
    EditLogin->lineEdit()->setMaxLength(LoginLength);
    EditLogin->setToolTip(QStringLiteral("Логин пользователя программы"));

    EditPassword = new QLineEdit(this);
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    EditPassword->setEchoMode(QLineEdit::Password);
    EditPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    EditPassword->setMaxLength(PasswordLength);
    EditPassword->setToolTip(QStringLiteral("Пароль для входа в программу"));

    btnOk = new QPushButton(QStringLiteral("Войти"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setToolTip(QStringLiteral("Войти в программу"));
    btnOk->setDefault(true);
    // "Войти" does not accept the dialog itself; the dialog is accepted only by one of the FCheck
    // callbacks or by a failed read in StartCheck.
    connect(btnOk, &QPushButton::clicked, this, &TFormLogin::StartCheck);

    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setToolTip(QStringLiteral("Закрыть программу"));
    // Rejecting makes Execute return false, and the attempt is not counted.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto *fields = new QGridLayout;
    auto *labelLogin = new QLabel(QStringLiteral("Логин:"), this);
    labelLogin->setBuddy(EditLogin);
    LabelPassword = new QLabel(QStringLiteral("Пароль:"), this);
    LabelPassword->setBuddy(EditPassword);
    fields->addWidget(labelLogin, 0, 0);
    fields->addWidget(EditLogin, 0, 1);
    fields->addWidget(LabelPassword, 1, 0);
    fields->addWidget(EditPassword, 1, 1);
    fields->setColumnMinimumWidth(1, 180);

    LabelWait = new QLabel(this);
    LabelWait->setObjectName(QStringLiteral("LabelWait"));
    LabelWait->setWordWrap(true);
    LabelWait->hide();
    // Each one-second tick lowers FWaitLeft by one in WaitTick.
    FWaitTimer.setInterval(1000);
    connect(&FWaitTimer, &QTimer::timeout, this, &TFormLogin::WaitTick);

    LabelCheck = new QLabel(QStringLiteral("Проверка пароля…"), this);
    LabelCheck->setObjectName(QStringLiteral("LabelCheck"));
    LabelCheck->hide();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(LabelWait);
    layout->addWidget(LabelCheck);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // With a fixed size the dialog grows and shrinks as the wait and check labels are shown or
    // hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool TFormLogin::Execute()
{
    EditPassword->clear();
    EditLogin->clear();
    // Clearing the items does not clear the editable text, so it is emptied separately.
    EditLogin->setEditText(QString());
    for (const TUser &user : DModule->GetUserLoginList())
        EditLogin->addItem(user.Login);
    // findText gives -1 when the remembered login is no longer among the users, and the first item
    // is picked instead.
    const int last = EditLogin->findText(QSettings().value(LastLoginKey).toString());
    if (EditLogin->count() > 0)
        EditLogin->setCurrentIndex(last >= 0 ? last : 0);

    // Every attempt starts without the previous attempt's candidates, match or error.
    FCandidates.clear();
    FMatch = TLoginMatch();
    FCheckError = nullptr;
    ShowChecking(false);
    // The count survives between calls because the dialog is reused; for example, 7 failures give
    // a wait of 1 << 2 = 4 seconds.
    StartWait(LoginDelaySeconds(FFailedLogins));
    adjustSize();
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    EditPassword->setFocus();
    // Blocks until the worker's callback, a failed read, Esc or the close box ends the dialog.
    const int result = exec();
    FWaitTimer.stop();
    // Closed during the check: the worker ends here and its answer is dropped.
    FCheck.Stop();
    if (result != QDialog::Accepted)
        return false;
    // std::exchange empties FCheckError before the rethrow, and CurrentUser is left untouched
    // because the next line is never reached.
    if (FCheckError)
        std::rethrow_exception(std::exchange(FCheckError, nullptr));
    CurrentUser = DModule->CompleteLogin(FCandidates, FMatch);
    // A success resets the run of failures to zero. Any other outcome adds one, which lengthens
    // the next wait.
    FFailedLogins = CurrentUser.Id > 0 ? 0 : FFailedLogins + 1;
    // The password still in the field is the one that was checked, so the seeded-default test uses
    // the same text.
    FDefaultPassword = CurrentUser.Id > 0 && TDModule::IsDefaultPassword(CurrentUser.Login, EditPassword->text());
    // Only a successful login is remembered for preselection next time.
    if (CurrentUser.Id > 0)
        QSettings().setValue(LastLoginKey, CurrentUser.Login);
    return true;
}

void TFormLogin::StartCheck()
{
    try {
        // Read synchronously; only the slow hash comparison goes to the worker.
        FCandidates = DModule->GetLoginCandidates(EditLogin->currentText());
    } catch (...) {
        // Out of the dialog's event loop first: Execute lets it through.
        FCheckError = std::current_exception();
        accept();
        return;
    }
    ShowChecking(true);
    // The worker gets copies of the candidates, the password and the cost, so it never reads the
    // dialog's fields while the GUI thread runs.
    FCheck.Start([candidates = FCandidates, password = EditPassword->text(),
                  cost = DModule->PasswordCost](TReadControl &) {
        return TDModule::MatchLogin(candidates, password, cost);
    });
}

// Nothing is typed or pressed meanwhile; Esc and the close box still give up.
void TFormLogin::ShowChecking(bool AChecking)
{
    EditLogin->setEnabled(!AChecking);
    EditPassword->setEnabled(!AChecking);
    // A check that ends while a wait is still counting leaves "Войти" disabled.
    btnOk->setEnabled(!AChecking && FWaitLeft <= 0);
    btnClose->setEnabled(!AChecking);
    LabelCheck->setVisible(AChecking);
}

int TFormLogin::LoginDelaySeconds(int AFailedLogins)
{
    if (AFailedLogins < FreeAttempts)
        return 0;
    // Traces: 4 failures give 0; 5 give 1 << 0 = 1 s; 9 give 16 s; 10 give 32 s; 11 or more give
    // 60 s.
    const int doublings = AFailedLogins - FreeAttempts;
    // The cap at six doublings is reached because 1 << 6 = 64 already exceeds the 60-second limit.
    // It also keeps the shift small for any count.
    return doublings >= 6 ? LongestWaitSeconds : std::min(1 << doublings, LongestWaitSeconds);
}

// Guessing is slowed down: "Войти" waits, and the operator sees how long.
void TFormLogin::StartWait(int ASeconds)
{
    FWaitLeft = ASeconds;
    ShowWait();
    // A wait of zero only hides the label and enables the button; the timer is not started.
    if (FWaitLeft > 0)
        FWaitTimer.start();
}

void TFormLogin::WaitTick()
{
    --FWaitLeft;
    ShowWait();
    if (FWaitLeft <= 0)
        FWaitTimer.stop();
}

void TFormLogin::ShowWait()
{
    // Only the wait is considered here, not whether a check is running.
    btnOk->setEnabled(FWaitLeft <= 0);
    LabelWait->setVisible(FWaitLeft > 0);
    LabelWait->setText(
        QStringLiteral("Слишком много неудачных попыток входа.\nПовторите через %1 с.").arg(FWaitLeft));
}
