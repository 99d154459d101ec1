/*
 * Builds and tears down the main window, with its login and user forms, over a test database, and
 * resets the global CurrentUser and CurrentAuto at both ends. An application-wide event filter
 * swallows Quit events and counts them, so closing the main window does not end the test run.
 * Login authenticates, opens a shift and hands the user to the main window, in that order.
 * ClickCell and DoubleClickCell scroll a grid cell into view and send mouse events to its centre.
 */
#include "tests/support/ShellFixture.h"

#include <QApplication>
#include <QTest>
#include <QTreeView>

#include "data/UnitData.h"
#include "platform/DataGrid.h"
#include "shell/UnitLogin.h"
#include "shell/UnitMain.h"
#include "shell/UnitUserForm.h"

namespace {

class TQuitFilter : public QObject {
public:
    int Requests = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Quit) {
            ++Requests;
            // Returning true consumes the Quit event, so no event loop sees it.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

TShellFixture::TShellFixture(TAccounts AAccounts) : FQuitFilter(new TQuitFilter)
{
    qApp->installEventFilter(FQuitFilter);
    CurrentUser = TUser();
    CurrentAuto = TAuto();
    FormMain = new TFormMain(Db.ProgramPath());
    FormMain->resize(1000, 700);
    Db.OpenDataModule();
    // With OwnPasswords, each listed user gets a password: AdminLogin gets AdminPassword and every
    // other login ManagerPassword. Any refusal is fatal.
    if (AAccounts == OwnPasswords)
        for (const TUser &user : DModule->GetUserLoginList())
            if (!DModule->ChangeOwnPassword(
                    user.Id, user.Login == AdminLogin ? AdminPassword : ManagerPassword))
                qFatal("cannot give %s its password", qPrintable(user.Login));
    FormLogin = new TFormLogin(FormMain);
    FormUser = new TFormUser(FormMain);
}

TShellFixture::~TShellFixture()
{
    delete FormMain;
    // Objects queued with deleteLater are destroyed here, before the data module closes under
    // them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Db.CloseDataModule();
    CurrentUser = TUser();
    CurrentAuto = TAuto();
    // The filter is deleted last, so Quit events posted during teardown are still swallowed.
    delete FQuitFilter;
}

int TShellFixture::QuitRequests() const
{
    // Delivers any Quit events still queued for qApp, so they pass the filter and are counted.
    QCoreApplication::sendPostedEvents(qApp, QEvent::Quit);
    return static_cast<TQuitFilter *>(FQuitFilter)->Requests;
}

void TShellFixture::Login(const QString &ALogin, const QString &APassword)
{
    CurrentUser = DModule->LoginUser(ALogin, APassword);
    // QVERIFY returns from this function on failure, so no shift is opened and the main window
    // keeps its user.
    QVERIFY(CurrentUser.Id > 0);
    // As at the login dialog, the cashier works in an open shift.
    DModule->OpenShift(CurrentUser.Id);
    FormMain->SetNewCurrentUser(CurrentUser);
}

namespace {

QPoint CellCenter(TDataGrid *AGrid, int APosition, const QString &AField)
{
    QTreeView *view = AGrid->View();
    // The field's index in the grid's table is used as the view column.
    const QModelIndex index = view->model()->index(APosition, AGrid->Table()->FieldIndex(AField));
    // Scrolling first puts the cell inside the viewport, so its centre is a point the click can
    // reach.
    view->scrollTo(index);
    return view->visualRect(index).center();
}

} // namespace

void ClickCell(TDataGrid *AGrid, int APosition, const QString &AField)
{
    QTest::mouseClick(AGrid->View()->viewport(), Qt::LeftButton, {}, CellCenter(AGrid, APosition, AField));
}

void DoubleClickCell(TDataGrid *AGrid, int APosition, const QString &AField)
{
    const QPoint cell = CellCenter(AGrid, APosition, AField);
    // A single click comes before the double click, as with a real mouse, so the row is current
    // first.
    QTest::mouseClick(AGrid->View()->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(AGrid->View()->viewport(), Qt::LeftButton, {}, cell);
}
