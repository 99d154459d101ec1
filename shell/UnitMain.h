#pragma once
// The main window: a maximized multiple-document frame with the menu, two
// toolbar bands, the navigation pane and the status bar around the area in
// which every list window opens as a child window. It owns the one command
// table (one QAction per command) that the menu, the toolbar, the pane and the
// lists' "new" buttons share.
//
// Adding a list window (a child window):
//   - keep one global reference to it, a QPointer so that it clears itself
//     when the window is freed:        QPointer<TFormPlaces> FormPlaces;
//   - give the window Qt::WA_DeleteOnClose and let it load its rows when it is
//     first shown (inside GuardedCall, so a database error leaves it empty);
//   - open it from its command handler with
//         if (!FormPlaces) FormPlaces = new TFormPlaces;
//         FormMain->ShowChildWindow(FormPlaces);
//     which adds it maximized on first use and brings it forward afterwards;
//   - register it for the refresh after commands, in its constructor:
//         FormMain->RegisterOpenList(TListKind::Places, this, [this] { RefreshTable(); });
//     The registration ends by itself when the window is freed.
//   - a "new" button of the list shows the shared command:
//         button->setDefaultAction(FormMain->ActionPlaceNew);
//
// Command handlers are the ActionXxxExecute functions below, one per command;
// each runs inside GuardedCall, so a database error a read lets through stops
// the command and is shown in the error box.
#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSet>

#include <functional>
#include <initializer_list>

#include "data/Records.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class QTimer;
class QToolBox;
class TCameraListener;
class TFormGateNotice;
struct TCameraEvent;
struct TGateNotice;

// The list windows the main window refreshes after a command.
enum class TListKind { Autos, Places, Services, Payments };

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    // Fixes the run's paths from the program folder (with the executable in
    // it) and reads config.xml there; touches no database.
    explicit TFormMain(const QString &AProgramPath, QWidget *parent = nullptr);
    ~TFormMain() override;

    // Shows AAuto as the current vehicle and enables the check-in, check-out
    // and payment commands from its state. Callers pass CurrentAuto.
    void SetNewCurrentAuto(const TAuto &AAuto);
    // Reads the current vehicle again and shows it, so that the commands
    // follow its real state after a dialog (or another desk) changed it.
    void RereadCurrentAuto();
    // Shows AUser in the status bar and shows the administrator commands to an
    // administrator only; closes the child windows of the commands hidden.
    // Callers pass CurrentUser.
    void SetNewCurrentUser(const TUser &AUser);
    // Prints the receipt of a payment.
    void ShowCheck(const TPayment &APayment);

    // Adds AWindow to the window area as a maximized child window on first
    // use; afterwards brings it to the front without reloading it.
    void ShowChildWindow(QWidget *AWindow);
    QMdiArea *MdiArea() const { return FMdiArea; }

    // A list window takes part in RefreshOpenLists while it exists.
    void RegisterOpenList(TListKind AKind, QWidget *AWindow, std::function<void()> ARefresh);
    // Refreshes those of the lists that are open.
    void RefreshOpenLists(std::initializer_list<TListKind> AKinds);

    // The command table. A command run from code (trigger()) runs its handler
    // only while it is enabled, exactly as a click does.
    QAction *ActionAutoIn;
    QAction *ActionAutoOut;
    QAction *ActionPaymentNew;
    QAction *ActionAutoList;
    QAction *ActionAutoNew;
    QAction *ActionAutoFind;
    QAction *ActionPaymentsList;
    QAction *ActionReceiptOptions;
    QAction *ActionPlacesList;
    QAction *ActionPlaceNew;
    QAction *ActionPlaceBoard;
    QAction *ActionServicesList;
    QAction *ActionServiceNew;
    QAction *ActionUserList;
    QAction *ActionOptions;
    QAction *ActionReportAuto;
    QAction *ActionReportSumma;
    QAction *ActionReportService;
    QAction *ActionReportShift;
    QAction *ActionReportGate;
    QAction *ActionDashboard;
    QAction *ActionShiftOpen;
    QAction *ActionShiftClose;
    QAction *ActionCashIn;
    QAction *ActionCashOut;
    QAction *ActionActionLog;
    QAction *ActionGateOpen;
    QAction *ActionAbout;
    QAction *ActionUserLogin;
    QAction *ActionChangeUser;
    QAction *ActionFileExit;
    QAction *ActionAutoDuplicates;
    QAction *ActionPlaceRun;
    QAction *EditCopy1;
    QAction *EditCut1;
    QAction *EditPaste1;
    QAction *EditDelete1;
    QAction *EditUndo1;
    QAction *WindowCascade1;
    QAction *WindowTileHorizontal1;
    QAction *WindowTileVertical1;
    QAction *WindowArrange1;
    QAction *WindowMinimizeAll1;
    QAction *WindowClose1;

    QLabel *LabelAutoSelected;

    // Status bar panel 0 (current user), panel 1 (kept empty) and panel 2
    // (free and busy places). Permanent panels: a command's hint shown in the
    // status bar never covers them.
    QLabel *StatusPanel(int AIndex) const;
    // Panel 2 reads the places again: "Свободно: N, занято: M".
    void UpdatePlaceCounts();
    // Other desks' check-ins, check-outs and payments refresh the open
    // lists and the place counts, at most once a second.
    void FollowOtherDesks();
    void RefreshAfterOtherDesks();
    // The status bar's word on an old or missing backup of a server database.
    void UpdateBackupWarning();

    // Command handlers.
    void ActionAutoInExecute();
    void ActionAutoOutExecute();
    void ActionPaymentNewExecute();
    void ActionAutoListExecute();
    void ActionAutoNewExecute();
    void ActionAutoFindExecute();
    void ActionPaymentsListExecute();
    void ActionReceiptOptionsExecute();
    void ActionPlacesListExecute();
    void ActionPlaceNewExecute();
    void ActionPlaceBoardExecute();
    // The check-in of the current vehicle with the place chosen (0: none),
    // refreshing the lists when the stay was started.
    void AutoInAtPlace(int APlaceId);
    void ActionServicesListExecute();
    void ActionServiceNewExecute();
    void ActionUserListExecute();
    void ActionOptionsExecute();
    void ActionReportAutoExecute();
    void ActionReportSummaExecute();
    void ActionReportServiceExecute();
    void ActionReportShiftExecute();
    void ActionReportGateExecute();
    void ActionDashboardExecute();
    void ActionShiftOpenExecute();
    void ActionShiftCloseExecute();
    void ActionCashInExecute();
    void ActionCashOutExecute();
    void ActionActionLogExecute();
    void ActionFileExitExecute();
    void ActionGateOpenExecute();
    void ActionAboutExecute();
    void ActionUserLoginExecute();
    void ActionChangeUserExecute();
    void ActionAutoDuplicatesExecute();
    void ActionPlaceRunExecute();

signals:
    // A login attempt has succeeded: CurrentUser is the user who logged in.
    void UserLoggedIn();

protected:
    void showEvent(QShowEvent *event) override;
    // Closing the main window ends the application, whatever other top-level
    // windows (receipts, reports) are still open.
    void closeEvent(QCloseEvent *event) override;

private:
    QAction *MakeAction(const char *AName, const QString &ACaption, const QString &AHint,
                        void (TFormMain::*AHandler)());
    void CreateCommands();
    void CreateShortcuts();
    void CreateEditCommands();
    void CreateWindowCommands();
    void CreateMenus();
    void CreateToolBars();
    void CreateNavigationPane();
    void CreateStatusBar();
    void UpdateEditCommands();
    void UpdateWindowCommands();
    // Closes every child window opened by a command the logged-in user no
    // longer sees: a role change leaves nothing of the previous role usable.
    void CloseWindowsOfHiddenCommands();
    void ArrangeSubWindows(const std::function<QList<QRect>(int, const QRect &)> &APattern);
    void ArrangeMinimized();
    void RunLoginLoop();
    // An account that logged in with its seeded default password works only
    // after setting its own; cancelling that ends the login (false).
    bool PasswordSettled();
    // What a fresh or an older database asks of the one just logged in:
    // places and tariffs to create first (a bar over the windows that stays
    // until both exist; true while it is shown), vehicles registered twice.
    bool UpdateFirstDayHint();
    void OfferDuplicateMerge();
    // The "Окно" menu: its commands, then one entry per open window.
    void FillWindowMenu(QMenu *AMenu);
    // The logged-in user's cash shift: a shift left open by an earlier run
    // is offered for closing first, then the shift of this run is opened.
    void StartShift();
    bool CloseShiftDialog(TShift &AShift);
    void UpdateShiftCommands();
    // The user leaves ("Выход", "Сменить пользователя"): offers to close the
    // shift still open, and the logout goes to the action log.
    void LeaveUser();
    void LogLogout();
    // The cameras' listener runs from the first login when cameras are
    // configured; each event is shown in the one notice window.
    void StartCameraListener();
    void ShowCameraEvent(const TCameraEvent &AEvent);
    void CameraCommand(int AAutoId, QAction *ACommand);
    int StoreCameraEvent(const TGateNotice &ANotice);
    // True when at least one gate opened.
    bool OpenCameraGates(const TCameraEvent &AEvent, int AEventId, bool ACheckIn, int AStayId);

    struct TOpenList {
        TListKind Kind;
        QPointer<QWidget> Window;
        std::function<void()> Refresh;
    };

    QMdiArea *FMdiArea;
    QToolBox *FNavBar;
    QList<QLabel *> FStatusPanels;
    QToolBar *FFirstDayBar;
    QLabel *FFirstDayHint;
    QList<TOpenList> FOpenLists;
    bool FShownOnce = false;
    // The shifts this run opened or took over; an open shift of a user
    // that is not among them was left by an earlier run.
    QSet<int> FRunShiftIds;
    // The command whose handler runs now; a child window remembers it.
    QPointer<QAction> FRunningCommand;
    QTimer *FFollowTimer = nullptr;
    QElapsedTimer FLastFollow;
    QLabel *FBackupWarning = nullptr;
    TCameraListener *FCameraListener = nullptr;
    QPointer<TFormGateNotice> FGateNotice;
    int FShownGateEvent = 0; // the stored event the notice shows
};

extern QPointer<TFormMain> FormMain;
