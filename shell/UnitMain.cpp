/*
 * Builds the program's main window and drives a session through it. The constructor creates every
 * command as a QAction through MakeAction, which runs its handler under GuardedCall and records it
 * in FRunningCommand, then builds the menus, toolbars, navigation pane and status bar around the
 * MDI area. ShowChildWindow tags each child window with the command that opened it, so that
 * SetNewCurrentUser can close windows whose commands become hidden. On first show the window
 * starts following other desks and triggers the login loop, which moves through FormLogin, a
 * password change, the cash shift and first-day setup. Camera events open a gate notice, are
 * stored, and can run a check-in or check-out that opens the camera's gates. Lists register a
 * refresh by kind, and RefreshOpenLists calls those refreshes after changes.
 */
#include "shell/UnitMain.h"

#include "devices/CameraListener.h"
#include "devices/GateEvents.h"
#include "devices/GateSettings.h"

#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/UnitData.h"
#include "operations/Receipt.h"
#include "operations/UnitAutoInForm.h"
#include "operations/UnitAutoOutForm.h"
#include "operations/UnitCashForm.h"
#include "operations/UnitPaymentForm.h"
#include "operations/UnitPayments.h"
#include "operations/UnitReceiptOptions.h"
#include "operations/UnitShiftCloseForm.h"
#include "platform/ErrorBox.h"
#include "platform/MessDlgs.h"
#include "platform/PrivateFolder.h"
#include "reports/UnitReportAuto.h"
#include "reports/UnitReportGate.h"
#include "reports/UnitReportService.h"
#include "reports/UnitReportShift.h"
#include "reports/UnitReportSumma.h"
#include "shell/CommandIcons.h"
#include "shell/UnitAbout.h"
#include "shell/UnitActionLog.h"
#include "shell/UnitAutoDuplicates.h"
#include "shell/UnitAutoForm.h"
#include "shell/UnitAutos.h"
#include "shell/UnitDashboard.h"
#include "shell/UnitGateNotice.h"
#include "shell/UnitGateOpen.h"
#include "shell/UnitLogin.h"
#include "shell/UnitPasswordChange.h"
#include "shell/UnitOptions.h"
#include "shell/UnitPlaceBoard.h"
#include "shell/UnitPlaceForm.h"
#include "shell/UnitPlaceRun.h"
#include "shell/UnitPlaces.h"
#include "shell/UnitServiceForm.h"
#include "shell/UnitServices.h"
#include "shell/UnitUserForm.h"
#include "shell/UnitUsers.h"
#include "shell/WindowArrangement.h"

// Guarded global pointer; it reads as null once the main window is gone.
QPointer<TFormMain> FormMain;

namespace {

// Pixel sizes of the selected-vehicle label, the navigation pane and the three status panels.
constexpr int LabelAutoWidth = 300;
constexpr int LabelAutoFontHeight = 16;
constexpr int NavBarWidth = 164;
constexpr int UserPanelWidth = 300;
constexpr int SecondPanelWidth = 50;
// The property of a child window that names the command which opened it.
const char *const OpenedByProperty = "OpenedBy";
constexpr int PlacesPanelWidth = 220;
// Other desks refresh this desk's lists at most once in this many milliseconds.
constexpr int FollowInterval = 1000;
// One hour in milliseconds: 60 * 60 * 1000 = 3,600,000.
constexpr int BackupCheckInterval = 60 * 60 * 1000;

QString FullName(const TUser &AUser)
{
    // Parts are joined with spaces and only the ends are trimmed. For example, last name "A",
    // first name "B" and an empty middle name give "A B".
    return (AUser.LastName + " " + AUser.FirstName + " " + AUser.MiddleName).trimmed();
}

} // namespace

TFormMain::TFormMain(const QString &AProgramPath, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Tollvane"));

    FMdiArea = new QMdiArea(this);
    FMdiArea->setObjectName(QStringLiteral("MdiArea"));
    setCentralWidget(FMdiArea);

    // The commands must exist before the menus, toolbars and pane, because those only add the
    // actions created here.
    CreateCommands();
    CreateMenus();
    CreateToolBars();
    CreateNavigationPane();
    CreateStatusBar();

    connect(FMdiArea, &QMdiArea::subWindowActivated, this, &TFormMain::UpdateWindowCommands);
    connect(qApp, &QApplication::focusChanged, this, &TFormMain::UpdateEditCommands);
    // Sets the initial enabled state before any signal has arrived.
    UpdateWindowCommands();
    UpdateEditCommands();

    // The config paths are set first because the file name is read from ConfigData.
    InitConfigPaths(AProgramPath);
    ReadConfigFile(ConfigData.XMLConfigFilePath + ConfigData.XMLConfigFileName);
    // With no current vehicle, check-in, check-out and new payment start disabled.
    CurrentAuto.Id = 0;
    SetNewCurrentAuto(CurrentAuto);
    // The shift and cash commands wait until UpdateShiftCommands runs after login.
    ActionShiftOpen->setEnabled(false);
    ActionShiftClose->setEnabled(false);
    ActionCashIn->setEnabled(false);
    ActionCashOut->setEnabled(false);
}

TFormMain::~TFormMain()
{
    // The window area and the application keep signalling while the frame
    // destroys its children; by then this is no longer a TFormMain.
    disconnect(FMdiArea, nullptr, this, nullptr);
    disconnect(qApp, nullptr, this, nullptr);
}

// ------------------------------------------------------------ command table

QAction *TFormMain::MakeAction(const char *AName, const QString &ACaption, const QString &AHint,
                               void (TFormMain::*AHandler)())
{
    // Each action is a child of the window, which owns it.
    auto *action = new QAction(ACaption, this);
    action->setObjectName(QString::fromLatin1(AName));
    action->setIcon(CommandIcon(action->objectName()));
    // Without a hint the caption becomes the tooltip, and the status tip stays empty.
    action->setToolTip(AHint.isEmpty() ? ACaption : AHint);
    action->setStatusTip(AHint);
    // A null handler means the caller connects its own slot, without GuardedCall and without
    // FRunningCommand.
    if (AHandler)
        connect(action, &QAction::triggered, this, [this, action, AHandler] {
            // The outer command is saved and restored, so a command that triggers another still
            // names itself for the windows it opens after the inner one returns.
            const QPointer<QAction> outer = FRunningCommand;
            FRunningCommand = action;
            // Errors are handled by GuardedCall, so a failing command does not escape the slot.
            GuardedCall([&] { (this->*AHandler)(); });
            FRunningCommand = outer;
        });
    return action;
}

void TFormMain::CreateCommands()
{
    ActionAutoIn = MakeAction("ActionAutoIn", "Въезд авто", "Регистрация въезда автомобиля",
                              &TFormMain::ActionAutoInExecute);
    ActionAutoOut = MakeAction("ActionAutoOut", "Выезд авто", "Регистрация выезда автомобиля",
                               &TFormMain::ActionAutoOutExecute);
    ActionPaymentNew = MakeAction("ActionPaymentNew", "Новая оплата", "Новая оплата",
                                  &TFormMain::ActionPaymentNewExecute);
    ActionAutoList = MakeAction("ActionAutoList", "Список ТС", "Список зарегистрированных ТС",
                                &TFormMain::ActionAutoListExecute);
    ActionAutoNew = MakeAction("ActionAutoNew", "Новое ТС", "Зарегистрировать новое ТС",
                               &TFormMain::ActionAutoNewExecute);
    ActionPaymentsList = MakeAction("ActionPaymentsList", "Список платежей", "Список платежей",
                                    &TFormMain::ActionPaymentsListExecute);
    ActionReceiptOptions = MakeAction("ActionReceiptOptions", "Печать чеков", "Способ печати чеков на этом рабочем месте",
                                      &TFormMain::ActionReceiptOptionsExecute);
    ActionPlacesList = MakeAction("ActionPlacesList", "Список парковочных мест", "Список парковочных мест",
                                  &TFormMain::ActionPlacesListExecute);
    ActionPlaceNew = MakeAction("ActionPlaceNew", "Новое парковочное место", "Новое парковочное место",
                                &TFormMain::ActionPlaceNewExecute);
    ActionPlaceBoard = MakeAction("ActionPlaceBoard", "Схема стоянки", "Схема стоянки: свободные и занятые места",
                                  &TFormMain::ActionPlaceBoardExecute);
    // F4 is given here, separately from the table in CreateShortcuts.
    ActionPlaceBoard->setShortcut(QKeySequence(Qt::Key_F4));
    ActionServicesList = MakeAction("ActionServicesList", "Тарифы", "Список тарифов",
                                    &TFormMain::ActionServicesListExecute);
    ActionServiceNew = MakeAction("ActionServiceNew", "Новый тариф", "Новый тариф",
                                  &TFormMain::ActionServiceNewExecute);
    ActionUserList = MakeAction("ActionUserList", "Список пользователей", "Список пользователей",
                                &TFormMain::ActionUserListExecute);
    ActionOptions = MakeAction("ActionOptions", "Параметры", "Параметры", &TFormMain::ActionOptionsExecute);
    ActionReportAuto = MakeAction("ActionReportAuto", "Учет въездов", "Учет въездов",
                                  &TFormMain::ActionReportAutoExecute);
    ActionReportSumma = MakeAction("ActionReportSumma", "Отчет о выручке", "Отчет о выручке",
                                   &TFormMain::ActionReportSummaExecute);
    ActionReportService = MakeAction("ActionReportService", "Отчет о ТС на парковке",
                                     "Отчет о наличие ТС на парковке", &TFormMain::ActionReportServiceExecute);
    ActionReportShift = MakeAction("ActionReportShift", "Отчет по смене", "Смены операторов и их платежи",
                                   &TFormMain::ActionReportShiftExecute);
    ActionReportGate = MakeAction("ActionReportGate", "Проезды",
                                  "События камер, открытия шлагбаума и пребывания за период",
                                  &TFormMain::ActionReportGateExecute);
    ActionDashboard = MakeAction("ActionDashboard", "Панель", "Стоянка за день: места, выручка, въезды",
                                 &TFormMain::ActionDashboardExecute);
    ActionShiftOpen = MakeAction("ActionShiftOpen", "Открыть смену", "Открыть кассовую смену",
                                 &TFormMain::ActionShiftOpenExecute);
    ActionShiftClose = MakeAction("ActionShiftClose", "Закрыть смену", "Пересчитать кассу и закрыть смену",
                                  &TFormMain::ActionShiftCloseExecute);
    ActionCashIn = MakeAction("ActionCashIn", "Внесение", "Внести наличные в кассу смены",
                              &TFormMain::ActionCashInExecute);
    ActionCashOut = MakeAction("ActionCashOut", "Изъятие", "Изъять наличные из кассы смены",
                               &TFormMain::ActionCashOutExecute);
    ActionActionLog = MakeAction("ActionActionLog", "Журнал действий", "Кто, когда и что сделал в программе",
                                 &TFormMain::ActionActionLogExecute);
    ActionGateOpen = MakeAction("ActionGateOpen", "Открыть шлагбаум", "Открыть шлагбаум вручную, указав причину",
                                &TFormMain::ActionGateOpenExecute);
    ActionAbout = MakeAction("ActionAbout", "О программе", "О программе", &TFormMain::ActionAboutExecute);
    ActionAutoDuplicates = MakeAction("ActionAutoDuplicates", "ТС с одинаковым госномером",
                                      "Объединить ТС, зарегистрированные несколько раз",
                                      &TFormMain::ActionAutoDuplicatesExecute);
    ActionPlaceRun = MakeAction("ActionPlaceRun", "Создать места…", "Создать ряд мест: префикс и диапазон номеров",
                                &TFormMain::ActionPlaceRunExecute);
    // The login runs its own guard: an error there decides whether the run goes on.
    ActionUserLogin = MakeAction("ActionUserLogin", "Вход пользователя", QString(), nullptr);
    connect(ActionUserLogin, &QAction::triggered, this, &TFormMain::ActionUserLoginExecute);
    ActionChangeUser = MakeAction("ActionChangeUser", "Сменить пользователя", QString(), nullptr);
    connect(ActionChangeUser, &QAction::triggered, this, &TFormMain::ActionChangeUserExecute);
    // Exit has its own slot, so the window closes even when LeaveUser fails.
    ActionFileExit = MakeAction("ActionFileExit", "Выход", "Закрыть программу", nullptr);
    connect(ActionFileExit, &QAction::triggered, this, &TFormMain::ActionFileExitExecute);
    ActionAutoFind = MakeAction("ActionAutoFind", "Найти ТС", "Поиск в списке ТС", &TFormMain::ActionAutoFindExecute);

    // The shortcuts come last, because they append key names to the tooltips that MakeAction has
    // set.
    CreateEditCommands();
    CreateWindowCommands();
    CreateShortcuts();
}

// The desk's main commands from the keyboard; the key is shown in the menus
// and in the hints. F4 stays free for the board of places.
void TFormMain::CreateShortcuts()
{
    const struct {
        QAction *Action;
        QKeySequence Key;
    } keys[] = {
        {ActionAutoNew, QKeySequence(Qt::Key_F2)},
        {ActionAutoIn, QKeySequence(Qt::Key_F5)},
        {ActionAutoOut, QKeySequence(Qt::Key_F6)},
        {ActionPaymentNew, QKeySequence(Qt::Key_F7)},
        {ActionAutoFind, QKeySequence(Qt::CTRL | Qt::Key_F)},
    };
    for (const auto &key : keys) {
        key.Action->setShortcut(key.Key);
        // For example, the check-in tooltip becomes "Регистрация въезда автомобиля (F5)". The key
        // text is written the way the platform shows it.
        key.Action->setToolTip(key.Action->toolTip() + " (" + key.Key.toString(QKeySequence::NativeText) + ")");
    }
}

namespace {

// The text field that has the focus, as a line edit or a multi-line edit.
struct TFocusedText {
    QLineEdit *Line = nullptr;
    QPlainTextEdit *Plain = nullptr;
    QTextEdit *Rich = nullptr;
    // At most one of the three pointers is set, since a widget is cast to each class in turn.
    bool Any() const { return Line || Plain || Rich; }
    bool ReadOnly() const
    {
        return (Line && Line->isReadOnly()) || (Plain && Plain->isReadOnly()) || (Rich && Rich->isReadOnly());
    }
};

TFocusedText FocusedText()
{
    TFocusedText focused;
    QWidget *widget = QApplication::focusWidget();
    // An editable combo box counts through its line edit. A non-editable one has no line edit, so
    // nothing counts as focused.
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        focused.Line = combo->lineEdit();
    else
        focused.Line = qobject_cast<QLineEdit *>(widget);
    // qobject_cast of a null or unrelated widget gives null, so the pointers for the other kinds
    // stay empty.
    focused.Plain = qobject_cast<QPlainTextEdit *>(widget);
    focused.Rich = qobject_cast<QTextEdit *>(widget);
    return focused;
}

template <class TLine, class TPlain>
void OnFocusedText(TLine ALine, TPlain AText)
{
    // A line edit is tried first, then a plain-text edit, then a rich-text edit. AText is a
    // generic lambda instantiated for both multi-line classes.
    const TFocusedText focused = FocusedText();
    if (focused.Line)
        ALine(focused.Line);
    else if (focused.Plain)
        AText(focused.Plain);
    else if (focused.Rich)
        AText(focused.Rich);
}

} // namespace

void TFormMain::CreateEditCommands()
{
    EditCopy1 = MakeAction("EditCopy1", "Копировать", QString(), nullptr);
    EditCut1 = MakeAction("EditCut1", "Вырезать", QString(), nullptr);
    EditPaste1 = MakeAction("EditPaste1", "Вставить", QString(), nullptr);
    EditDelete1 = MakeAction("EditDelete1", "Удалить", QString(), nullptr);
    EditUndo1 = MakeAction("EditUndo1", "Отменить", QString(), nullptr);
    EditCopy1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    EditCut1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    EditPaste1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    EditDelete1->setShortcut(QKeySequence(Qt::Key_Delete));
    EditUndo1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));

    connect(EditCopy1, &QAction::triggered, this, [] {
        OnFocusedText([](QLineEdit *e) { e->copy(); }, [](auto *e) { e->copy(); });
    });
    connect(EditCut1, &QAction::triggered, this, [] {
        OnFocusedText([](QLineEdit *e) { e->cut(); }, [](auto *e) { e->cut(); });
    });
    connect(EditPaste1, &QAction::triggered, this, [] {
        OnFocusedText([](QLineEdit *e) { e->paste(); }, [](auto *e) { e->paste(); });
    });
    connect(EditDelete1, &QAction::triggered, this, [] {
        // On a line edit Delete removes the selection, or else the character after the cursor. On
        // a multi-line edit only a selection is removed; an empty selection changes nothing.
        OnFocusedText([](QLineEdit *e) { e->del(); }, [](auto *e) { e->textCursor().removeSelectedText(); });
    });
    connect(EditUndo1, &QAction::triggered, this, [] {
        OnFocusedText([](QLineEdit *e) { e->undo(); }, [](auto *e) { e->undo(); });
    });
}

void TFormMain::UpdateEditCommands()
{
    const TFocusedText focused = FocusedText();
    // Copy also works from read-only fields; the commands that change text need a writable one.
    const bool writable = focused.Any() && !focused.ReadOnly();
    EditCopy1->setEnabled(focused.Any());
    EditCut1->setEnabled(writable);
    EditPaste1->setEnabled(writable);
    EditDelete1->setEnabled(writable);
    EditUndo1->setEnabled(writable);
}

void TFormMain::CreateWindowCommands()
{
    WindowCascade1 = MakeAction("WindowCascade1", "Каскадом", QString(), nullptr);
    WindowTileHorizontal1 = MakeAction("WindowTileHorizontal1", "Мозаикой горизонтально", QString(), nullptr);
    WindowTileVertical1 = MakeAction("WindowTileVertical1", "Мозаикой вертикально", QString(), nullptr);
    WindowArrange1 = MakeAction("WindowArrange1", "Упорядочить", QString(), nullptr);
    WindowMinimizeAll1 = MakeAction("WindowMinimizeAll1", "Свернуть все", QString(), nullptr);
    WindowClose1 = MakeAction("WindowClose1", "Закрыть окно", QString(), nullptr);

    // Each window of the cascade a title bar lower than the one before.
    connect(WindowCascade1, &QAction::triggered, this, [this] {
        // Each window of the cascade is shifted by the style's title-bar height plus 2 pixels.
        const int step = FMdiArea->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2;
        ArrangeSubWindows([step](int ACount, const QRect &AArea) { return CascadeRects(ACount, AArea, step); });
    });
    for (const auto &[action, orientation] : {std::pair{WindowTileHorizontal1, Qt::Horizontal},
                                              std::pair{WindowTileVertical1, Qt::Vertical}})
        connect(action, &QAction::triggered, this, [this, orientation = orientation] {
            ArrangeSubWindows([orientation](int ACount, const QRect &AArea) {
                return TileRects(ACount, AArea, orientation);
            });
        });
    // Arrange deals only with minimized windows; ArrangeSubWindows skips them.
    connect(WindowArrange1, &QAction::triggered, this, &TFormMain::ArrangeMinimized);
    connect(WindowMinimizeAll1, &QAction::triggered, this, [this] {
        for (QMdiSubWindow *window : FMdiArea->subWindowList())
            window->showMinimized();
    });
    connect(WindowClose1, &QAction::triggered, FMdiArea, &QMdiArea::closeActiveSubWindow);
}

void TFormMain::FillWindowMenu(QMenu *AMenu)
{
    // The menu is rebuilt from scratch on every aboutToShow, so its entries always match the open
    // windows.
    AMenu->clear();
    AMenu->addActions({WindowCascade1, WindowTileHorizontal1, WindowTileVertical1, WindowArrange1,
                       WindowMinimizeAll1, WindowClose1});
    const QList<QMdiSubWindow *> windows = FMdiArea->subWindowList();
    if (!windows.isEmpty())
        AMenu->addSeparator();
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QMdiSubWindow *window = windows.at(i);
        // Numbered from 1; the "&" makes the digit the entry's keyboard mnemonic.
        QAction *entry = AMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(window->windowTitle()));
        entry->setCheckable(true);
        entry->setChecked(window == FMdiArea->activeSubWindow());
        // The window is held through QPointer and checked, in case it closed after the menu was
        // filled.
        connect(entry, &QAction::triggered, this, [this, window = QPointer<QMdiSubWindow>(window)] {
            if (!window)
                return;
            if (window->isMinimized())
                window->showNormal();
            FMdiArea->setActiveSubWindow(window);
        });
    }
}

void TFormMain::UpdateWindowCommands()
{
    // All six window commands are enabled together, only while at least one child window is open.
    const bool any = !FMdiArea->subWindowList().isEmpty();
    for (QAction *action : {WindowCascade1, WindowTileHorizontal1, WindowTileVertical1, WindowArrange1,
                            WindowMinimizeAll1, WindowClose1})
        action->setEnabled(any);
}

// The windows not minimized, each put at its place of the pattern; a window
// keeps the least size its layout needs and stays inside the area.
void TFormMain::ArrangeSubWindows(const std::function<QList<QRect>(int, const QRect &)> &APattern)
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *window : FMdiArea->subWindowList())
        if (!window->isMinimized())
            windows << window;
    const QRect area = FMdiArea->viewport()->rect();
    // The pattern gets the number of normal windows and the viewport's rectangle, and gives one
    // rectangle per window in list order.
    const QList<QRect> places = APattern(int(windows.size()), area);
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QMdiSubWindow *window = windows.at(i);
        // The window is restored first, so a maximized window takes the geometry it is given.
        window->showNormal();
        window->setGeometry(FitInArea(places.at(i), window->minimumSizeHint(), area));
    }
}

// Lines the minimized windows up along the bottom edge of the area.
void TFormMain::ArrangeMinimized()
{
    const QRect area = FMdiArea->viewport()->rect();
    // Each minimized window starts where the previous one ends. For example, two of width 160 land
    // at x = 0 and x = 160, flush with the bottom; no second row is started.
    int left = 0;
    for (QMdiSubWindow *window : FMdiArea->subWindowList()) {
        if (!window->isMinimized())
            continue;
        window->move(left, area.height() - window->height());
        left += window->width();
    }
}

// ------------------------------------------------------------ frame

void TFormMain::CreateMenus()
{
    QMenuBar *menu = menuBar();
    menu->setObjectName(QStringLiteral("AdvMainMenu1"));

    QMenu *file = menu->addMenu(QStringLiteral("Файл"));
    file->addActions({ActionShiftOpen, ActionShiftClose, ActionCashIn, ActionCashOut});
    file->addSeparator();
    file->addAction(ActionChangeUser);
    file->addSeparator();
    file->addAction(ActionFileExit);

    QMenu *edit = menu->addMenu(QStringLiteral("Правка"));
    edit->addActions({EditCopy1, EditCut1, EditPaste1, EditDelete1});
    edit->addSeparator();
    edit->addAction(EditUndo1);

    QMenu *autos = menu->addMenu(QStringLiteral("ТС"));
    autos->addActions({ActionAutoIn, ActionAutoOut});
    autos->addSeparator();
    autos->addActions({ActionAutoNew, ActionAutoList, ActionAutoFind, ActionPlaceBoard});
    autos->addSeparator();
    autos->addAction(ActionGateOpen);

    QMenu *payments = menu->addMenu(QStringLiteral("Оплаты"));
    payments->addActions({ActionPaymentNew, ActionPaymentsList});
    payments->addSeparator();
    payments->addAction(ActionReceiptOptions);

    QMenu *reports = menu->addMenu(QStringLiteral("Отчеты"));
    reports->addActions({ActionDashboard, ActionReportAuto, ActionReportSumma, ActionReportService,
                         ActionReportShift, ActionReportGate, ActionActionLog});

    QMenu *settings = menu->addMenu(QStringLiteral("Настройка"));
    settings->addActions({ActionPlacesList, ActionPlaceRun, ActionUserList, ActionAutoDuplicates});
    settings->addSeparator();
    settings->addActions({ActionServicesList, ActionOptions});

    QMenu *windows = menu->addMenu(QStringLiteral("Окно"));
    windows->setObjectName(QStringLiteral("MenuWindows"));
    // The window list is refilled each time the menu opens, and filled once now so it is not empty
    // before then.
    connect(windows, &QMenu::aboutToShow, this, [this, windows] { FillWindowMenu(windows); });
    FillWindowMenu(windows);

    QMenu *help = menu->addMenu(QStringLiteral("Помощь"));
    help->addAction(ActionAbout);

    // Each action's hint shows as a tooltip in every submenu of the menu bar.
    for (QMenu *each : menu->findChildren<QMenu *>())
        each->setToolTipsVisible(true);
}

void TFormMain::CreateToolBars()
{
    QToolBar *first = addToolBar(QStringLiteral("ТС"));
    first->setObjectName(QStringLiteral("ToolBar1"));
    first->setMovable(false);
    first->setIconSize(QSize(24, 24));
    first->setToolButtonStyle(Qt::ToolButtonIconOnly);
    first->addActions({ActionAutoList, ActionAutoNew});

    QToolBar *second = addToolBar(QStringLiteral("Операции"));
    second->setObjectName(QStringLiteral("ToolBar1Band2"));
    second->setMovable(false);
    second->setIconSize(QSize(24, 24));
    second->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (QAction *action : {ActionAutoIn, ActionAutoOut}) {
        second->addAction(action);
        // Only check-in and check-out show their text next to the icon; the other buttons show
        // icons only.
        if (auto *button = qobject_cast<QToolButton *>(second->widgetForAction(action)))
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    second->addSeparator();
    second->addAction(ActionPaymentNew);
    second->addSeparator();

    LabelAutoSelected = new QLabel(second);
    LabelAutoSelected->setObjectName(QStringLiteral("LabelAutoSelected"));
    LabelAutoSelected->setFixedWidth(LabelAutoWidth);
    LabelAutoSelected->setAlignment(Qt::AlignCenter);
    QFont font = LabelAutoSelected->font();
    font.setPixelSize(LabelAutoFontHeight);
    LabelAutoSelected->setFont(font);
    LabelAutoSelected->setToolTip(QStringLiteral("Выбранный автомобиль"));
    second->addWidget(LabelAutoSelected);

    // The break puts the first-day bar on its own row under the two toolbars.
    addToolBarBreak();
    FFirstDayBar = addToolBar(QStringLiteral("Первый день"));
    FFirstDayBar->setObjectName(QStringLiteral("FirstDayBar"));
    FFirstDayBar->setMovable(false);
    FFirstDayHint = new QLabel(FFirstDayBar);
    FFirstDayHint->setObjectName(QStringLiteral("LabelFirstDay"));
    FFirstDayHint->setStyleSheet(QStringLiteral("QLabel { color: #8a4b00; font-weight: bold; padding: 4px; }"));
    FFirstDayBar->addWidget(FFirstDayHint);
    // The bar stays hidden until UpdateFirstDayHint finds places or tariffs missing.
    FFirstDayBar->hide();
}

void TFormMain::CreateNavigationPane()
{
    FNavBar = new QToolBox;
    FNavBar->setObjectName(QStringLiteral("dxNavBar1"));
    const struct {
        QString Caption;
        QList<QAction *> Items;
    } groups[] = {
        {QStringLiteral("ТС"), {ActionAutoIn, ActionAutoOut, ActionAutoList, ActionAutoNew, ActionPlaceBoard}},
        {QStringLiteral("Оплаты"), {ActionPaymentsList}},
        {QStringLiteral("Отчеты"),
         {ActionDashboard, ActionReportAuto, ActionReportSumma, ActionReportService, ActionReportShift}},
    };
    int widestItem = 0;
    for (const auto &group : groups) {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(4, 4, 4, 4);
        for (QAction *action : group.Items) {
            auto *item = new QToolButton(page);
            item->setDefaultAction(action);
            item->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            item->setIconSize(QSize(24, 24));
            item->setAutoRaise(true);
            item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // Each button's size hint is taken while its text and icon are set, and the widest one
            // sizes the dock.
            widestItem = std::max(widestItem, item->sizeHint().width());
            layout->addWidget(item);
        }
        layout->addStretch();
        FNavBar->addItem(page, group.Caption);
    }
    FNavBar->setCurrentIndex(0);

    auto *dock = new QDockWidget(this);
    dock->setObjectName(QStringLiteral("DockNavBar"));
    // The pane cannot be moved, floated or closed, and the empty widget hides the dock's title
    // bar.
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setTitleBarWidget(new QWidget(dock));
    dock->setWidget(FNavBar);
    // Wide enough for the longest command text, page margins and the pane's frame.
    dock->setFixedWidth(std::max(NavBarWidth, widestItem + 2 * 4 + 2 * FNavBar->frameWidth() + 8));
    addDockWidget(Qt::LeftDockWidgetArea, dock);
}

void TFormMain::CreateStatusBar()
{
    QStatusBar *status = statusBar();
    status->setObjectName(QStringLiteral("StatusBarMain"));
    status->setSizeGripEnabled(false);
    // The panels are indexed in this order: 0 holds the user's name, 1 is the narrow second panel,
    // and 2 holds the place counts.
    for (int width : {UserPanelWidth, SecondPanelWidth, PlacesPanelWidth}) {
        auto *panel = new QLabel(status);
        panel->setFixedWidth(width);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        status->addPermanentWidget(panel);
        FStatusPanels << panel;
    }
    StatusPanel(2)->setObjectName(QStringLiteral("StatusPlaces"));
    StatusPanel(2)->setToolTip(QStringLiteral("Парковочные места: свободные и занятые"));
    FBackupWarning = new QLabel(status);
    FBackupWarning->setObjectName(QStringLiteral("StatusBackup"));
    FBackupWarning->setStyleSheet(QStringLiteral("color: #b00000"));
    FBackupWarning->hide();
    // Added as a normal widget, so a temporary status message hides it until the message ends.
    status->addWidget(FBackupWarning);
}

void TFormMain::UpdateBackupWarning()
{
    // An empty text means there is nothing to warn about, and the label is hidden.
    const QString text = DModule->BackupWarning(QDate::currentDate());
    FBackupWarning->setText(text);
    FBackupWarning->setVisible(!text.isEmpty());
}

void TFormMain::FollowOtherDesks()
{
    FFollowTimer = new QTimer(this);
    // Single-shot: at most one refresh waits at a time.
    FFollowTimer->setSingleShot(true);
    connect(FFollowTimer, &QTimer::timeout, this, [this] { GuardedCall([this] { RefreshAfterOtherDesks(); }); });
    // Events come in bursts (a check-in writes a payment and a stay); the
    // first one of a quiet second refreshes at once, the rest wait for it.
    DModule->SubscribeStays(this, [this] {
        // While a refresh is pending, further events are dropped, because that refresh covers
        // them.
        if (FFollowTimer->isActive())
            return;
        // Traces: the last refresh 300 ms ago gives a delay of 700 ms. No refresh yet, or one more
        // than a second ago, gives a delay clamped to 0.
        const qint64 since = FLastFollow.isValid() ? FLastFollow.elapsed() : FollowInterval;
        FFollowTimer->start(int(std::max<qint64>(0, FollowInterval - since)));
    });
    // The backup's age grows with the days a desk stays open.
    auto *backupTimer = new QTimer(this);
    connect(backupTimer, &QTimer::timeout, this, [this] { GuardedCall([this] { UpdateBackupWarning(); }); });
    // Checked every hour, for as long as the window lives.
    backupTimer->start(BackupCheckInterval);
}

void TFormMain::RefreshAfterOtherDesks()
{
    // Restarted even before login, so the one-second spacing counts from this call.
    FLastFollow.start();
    // Before login the lists wait: the login reads them anyway.
    if (CurrentUser.Id > 0)
        RefreshOpenLists({TListKind::Autos, TListKind::Payments, TListKind::Places});
}

void TFormMain::UpdatePlaceCounts()
{
    const TPlaceCounts counts = DModule->GetPlaceCounts();
    // Written to panel 2.
    StatusPanel(2)->setText(QStringLiteral("Свободно: %1, занято: %2").arg(counts.Free).arg(counts.Busy));
}

QLabel *TFormMain::StatusPanel(int AIndex) const
{
    // at() asserts the index, which must be 0, 1 or 2 as created in CreateStatusBar.
    return FStatusPanels.at(AIndex);
}

// ------------------------------------------------------------ state

void TFormMain::SetNewCurrentAuto(const TAuto &AAuto)
{
    // Any id of zero or below means no vehicle: the label is greyed and check-in, check-out and
    // payment are disabled.
    if (AAuto.Id <= 0) {
        LabelAutoSelected->setText(QStringLiteral("ТС не выбрано"));
        LabelAutoSelected->setEnabled(false);
        ActionAutoIn->setEnabled(false);
        ActionAutoOut->setEnabled(false);
        ActionPaymentNew->setEnabled(false);
        return;
    }
    LabelAutoSelected->setText((AAuto.Gosnomer + " " + AAuto.Model + " " + AAuto.Color).trimmed());
    LabelAutoSelected->setEnabled(true);
    ActionPaymentNew->setEnabled(true);
    // A vehicle on a place can only leave, and one without a place can only enter; a payment is
    // possible either way.
    const bool onPlace = AAuto.Place.Id != 0;
    ActionAutoIn->setEnabled(!onPlace);
    ActionAutoOut->setEnabled(onPlace);
}

void TFormMain::RereadCurrentAuto()
{
    // Reads the vehicle again, so its place and stay reflect what a dialog or another desk
    // changed. An empty vehicle stays empty.
    if (CurrentAuto.Id > 0)
        CurrentAuto = DModule->GetAutoById(CurrentAuto.Id);
    SetNewCurrentAuto(CurrentAuto);
}

void TFormMain::SetNewCurrentUser(const TUser &AUser)
{
    const bool loggedIn = AUser.Id > 0;
    // Without a login, panel 0 says that nobody is logged in.
    StatusPanel(0)->setText(loggedIn ? FullName(AUser) : QStringLiteral("< Нет пользователя >"));
    // Only role 1 shows the user list, the action log and the duplicate merge.
    const bool administrator = loggedIn && AUser.Role == 1;
    ActionUserList->setVisible(administrator);
    ActionActionLog->setVisible(administrator);
    // The right to change tariffs shows Options and enables the new place, new tariff and
    // run-of-places commands.
    ActionOptions->setVisible(loggedIn && HasRight(AUser, RightChangeTarifs));
    ActionPlaceNew->setEnabled(loggedIn && HasRight(AUser, RightChangeTarifs));
    ActionServiceNew->setEnabled(loggedIn && HasRight(AUser, RightChangeTarifs));
    ActionPlaceRun->setEnabled(loggedIn && HasRight(AUser, RightChangeTarifs));
    ActionAutoDuplicates->setVisible(administrator);
    ActionGateOpen->setEnabled(loggedIn);
    // The place counts and the camera listener need a logged-in user. The listener is started only
    // once per run, as StartCameraListener shows.
    if (loggedIn)
        GuardedCall([this] {
            UpdatePlaceCounts();
            StartCameraListener();
        });
    // Runs on logout too. For example, a user list opened by an administrator closes when a user
    // without role 1 logs in, because its command is now hidden.
    CloseWindowsOfHiddenCommands();
}

void TFormMain::CloseWindowsOfHiddenCommands()
{
    for (QMdiSubWindow *window : FMdiArea->subWindowList()) {
        // The property holds the command that was running when the window opened. A window opened
        // outside any command holds null and is never closed here.
        const auto *command = qobject_cast<QAction *>(window->property(OpenedByProperty).value<QObject *>());
        if (command && !command->isVisible())
            window->close();
    }
}

void TFormMain::ShowCheck(const TPayment &APayment)
{
    ShowReceipt(APayment);
}

// ------------------------------------------------------------ child windows

void TFormMain::ShowChildWindow(QWidget *AWindow)
{
    for (QMdiSubWindow *window : FMdiArea->subWindowList()) {
        // A window already in the area is brought forward, and a minimized one comes back
        // maximized, so each form has one child window.
        if (window->widget() == AWindow) {
            if (window->isMinimized())
                window->showMaximized();
            FMdiArea->setActiveSubWindow(window);
            return;
        }
    }
    QMdiSubWindow *window = FMdiArea->addSubWindow(AWindow);
    // FRunningCommand is null outside a command, and then the window holds no command.
    window->setProperty(OpenedByProperty, QVariant::fromValue<QObject *>(FRunningCommand.data()));
    window->setWindowTitle(AWindow->windowTitle());
    window->setWindowIcon(AWindow->windowIcon());
    // The list of windows shrinks only after the closed one is gone.
    connect(window, &QObject::destroyed, this, &TFormMain::UpdateWindowCommands, Qt::QueuedConnection);
    window->showMaximized();
    FMdiArea->setActiveSubWindow(window);
    // The window commands are enabled at once, because the area now holds a window.
    UpdateWindowCommands();
}

void TFormMain::RegisterOpenList(TListKind AKind, QWidget *AWindow, std::function<void()> ARefresh)
{
    // The window is held as a guarded pointer, so a closed list drops out at the next refresh.
    FOpenLists.append({AKind, AWindow, std::move(ARefresh)});
}

void TFormMain::RefreshOpenLists(std::initializer_list<TListKind> AKinds)
{
    // Freed windows leave the table first; a refresh may open nothing new.
    FOpenLists.erase(std::remove_if(FOpenLists.begin(), FOpenLists.end(),
                                    [](const TOpenList &list) { return list.Window.isNull(); }),
                     FOpenLists.end());
    // The loop runs over a copy, so a refresh that registers another list does not change the
    // table being walked.
    const QList<TOpenList> lists = FOpenLists;
    for (const TOpenList &list : lists)
        if (std::find(AKinds.begin(), AKinds.end(), list.Kind) != AKinds.end() && list.Window)
            list.Refresh();
    // Check-ins, check-outs and the places card change the places.
    const bool places = std::find(AKinds.begin(), AKinds.end(), TListKind::Places) != AKinds.end();
    if (places)
        UpdatePlaceCounts();
    // The hint is rechecked only while it is shown. Once setup is done, it stays hidden until the
    // next login recomputes it.
    if (!FFirstDayBar->isHidden()
        && (places || std::find(AKinds.begin(), AKinds.end(), TListKind::Services) != AKinds.end()))
        UpdateFirstDayHint();
}

// ------------------------------------------------------------ login

void TFormMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Runs once per run; restoring a minimized window does not start following or log in again.
    if (FShownOnce)
        return;
    FShownOnce = true;
    GuardedCall([this] {
        FollowOtherDesks();
        UpdateBackupWarning();
    });
    // After the frame has been painted, so the login dialog stands on it.
    QTimer::singleShot(0, this, [this] {
        // The login starts only if nobody has logged in by the time the queued call runs.
        if (CurrentUser.Id == 0)
            ActionUserLogin->trigger();
    });
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    // Once the close is accepted, the application's event loop is told to quit.
    if (event->isAccepted())
        QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
}

void TFormMain::RunLoginLoop()
{
    // Repeats until someone logs in or the dialog is closed. A database error rethrown by Execute
    // leaves the loop for the caller's GuardedCall.
    for (;;) {
        if (!FormLogin->Execute()) {
            // Closing the login dialog closes the program.
            close();
            return;
        }
        // A user who kept the seeded password but refused to change it is logged out, and the
        // dialog is shown again.
        if (CurrentUser.Id > 0 && !PasswordSettled())
            continue;
        // Also runs for a failed attempt, so the status bar shows that nobody is logged in.
        SetNewCurrentUser(CurrentUser);
        if (CurrentUser.Id > 0) {
            StartShift();
            emit UserLoggedIn();
            // The first list to fill is opened last, so it is in front.
            if (UpdateFirstDayHint()) {
                // The tariffs list opens first, and the places list opens after it only when there
                // are no places.
                ActionServicesList->trigger();
                if (!DModule->HasPlaces())
                    ActionPlacesList->trigger();
            }
            OfferDuplicateMerge();
            return;
        }
        ShowWarning(QStringLiteral("Пользователь не найден"));
    }
}

bool TFormMain::PasswordSettled()
{
    if (!FormLogin->UsedDefaultPassword())
        return true;
    TFormPasswordChange form(this);
    // Keeping the password means the user may work. Declining logs the user out and clears
    // CurrentUser, so the loop asks again.
    if (form.Execute(CurrentUser))
        return true;
    LogLogout();
    CurrentUser = TUser();
    return false;
}

// A desk with no places or no tariffs can register nobody: the operator is
// told what to create first.
bool TFormMain::UpdateFirstDayHint()
{
    const bool noPlaces = !DModule->HasPlaces();
    const bool noTarifs = !DModule->HasTarifs();
    QStringList steps;
    if (noPlaces)
        steps << QStringLiteral("стояночные места (Настройка → Создать места…)");
    if (noTarifs)
        steps << QStringLiteral("тарифы (Настройка → Тарифы → Новый тариф)");
    // Traces: no places but some tariffs gives one step. Both missing gives both steps, places
    // first, joined by ", затем ".
    FFirstDayHint->setText(QStringLiteral("Стоянка ещё не настроена. Сначала создайте %1.")
                               .arg(steps.join(QStringLiteral(", затем "))));
    FFirstDayBar->setVisible(!steps.isEmpty());
    // True when anything is missing; the login loop then opens the lists to fill.
    return !steps.isEmpty();
}

void TFormMain::OfferDuplicateMerge()
{
    // The merge is offered only to users who can see its command, that is role 1.
    if (!ActionAutoDuplicates->isVisible())
        return;
    const int groups = DModule->CountDuplicateAutoGroups();
    if (groups > 0
        && AskYesNo(QStringLiteral("В базе есть ТС, зарегистрированные несколько раз под одним госномером (%1).\r\n"
                                   "Объединить их сейчас?")
                        .arg(groups)))
        ActionAutoDuplicates->trigger();
}

// At start nobody is logged in yet: a database error there ends the run.
void TFormMain::ActionUserLoginExecute()
{
    // GuardedCall reports false after an error, and the program then closes.
    if (!GuardedCall([this] { RunLoginLoop(); }))
        close();
}

// A database error here leaves the previous user logged in.
void TFormMain::ActionChangeUserExecute()
{
    GuardedCall([this] {
        // If LeaveUser fails, the login loop does not run and the previous user stays.
        LeaveUser();
        RunLoginLoop();
    });
}

void TFormMain::ActionFileExitExecute()
{
    // Exit proceeds even when leaving the user fails.
    GuardedCall([this] { LeaveUser(); });
    close();
}

// ------------------------------------------------------------ cash shift

void TFormMain::StartShift()
{
    TShift open = DModule->GetOpenShift(CurrentUser.Id);
    // The same cashier's shift that another desk works in goes on here too.
    if (open.Id != 0 && !FRunShiftIds.contains(open.Id) && !DModule->ShiftRunElsewhere(open.Id)) {
        ShowWarning(QStringLiteral("Смена, открытая %1, не была закрыта.\r\nПересчитайте кассу и закройте её.")
                        .arg(DateTimeText(open.OpenedTime)));
        // Closing the leftover shift empties open, so a new shift is opened below. If the operator
        // does not close it, the old shift goes on.
        if (CloseShiftDialog(open))
            open = TShift();
    }
    // A leftover shift the operator did not close goes on as this run's;
    // without one the cashier counts the opening cash.
    if (open.Id == 0) {
        TFormCash form(this);
        form.ExecuteOpenShift();
        // Read again to learn the id of the shift the cash form opened.
        open = DModule->GetOpenShift(CurrentUser.Id);
    }
    // Remembered, so that a later login in the same run treats this shift as its own and not as a
    // leftover.
    FRunShiftIds.insert(open.Id);
    UpdateShiftCommands();
}

void TFormMain::LeaveUser()
{
    // Nobody is logged in: there is nothing to close or log.
    if (CurrentUser.Id == 0)
        return;
    TShift open = DModule->GetOpenShift(CurrentUser.Id);
    // Declining leaves the shift open; a later login of the same cashier in this run carries it
    // on.
    if (open.Id != 0 && AskYesNo(QStringLiteral("Смена открыта. Закрыть смену перед выходом?")))
        CloseShiftDialog(open);
    UpdateShiftCommands();
    LogLogout();
}

void TFormMain::LogLogout()
{
    TActionLogEntry logout;
    logout.Action = TLogAction::Logout;
    logout.ObjectId = CurrentUser.Id;
    DModule->LogActionAlone(logout);
}

bool TFormMain::CloseShiftDialog(TShift &AShift)
{
    TFormShiftClose form(this);
    // The dialog receives the shift by address and may change it.
    const bool closed = form.Execute(&AShift);
    if (closed) {
        // Only the payment lists are refreshed after a close.
        RefreshOpenLists({TListKind::Payments});
        // The open shift report shows the close it was opened before.
        if (FormReportShift)
            GuardedCall([] { FormReportShift->RefreshTable(); });
    }
    return closed;
}

// Also tells the other desks which shift this one works in now.
void TFormMain::UpdateShiftCommands()
{
    // Zero when nobody is logged in or no shift is open, and that zero is what RunShift publishes
    // too.
    const int openId = CurrentUser.Id > 0 ? DModule->GetOpenShift(CurrentUser.Id).Id : 0;
    DModule->RunShift(openId);
    // Opening a shift needs a logged-in user without an open one; the other three need an open
    // shift.
    ActionShiftOpen->setEnabled(CurrentUser.Id > 0 && openId == 0);
    ActionShiftClose->setEnabled(openId != 0);
    ActionCashIn->setEnabled(openId != 0);
    ActionCashOut->setEnabled(openId != 0);
}

void TFormMain::ActionShiftOpenExecute()
{
    TFormCash form(this);
    // Only a shift actually opened is recorded as this run's.
    if (form.ExecuteOpenShift())
        FRunShiftIds.insert(DModule->GetOpenShift(CurrentUser.Id).Id);
    UpdateShiftCommands();
}

void TFormMain::ActionCashInExecute()
{
    TFormCash form(this);
    // true means cash is put in; ActionCashOutExecute passes false to take cash out.
    form.ExecuteMove(true);
}

void TFormMain::ActionCashOutExecute()
{
    TFormCash form(this);
    form.ExecuteMove(false);
}

void TFormMain::StartCameraListener()
{
    // Once a listener object exists, later logins in this run do not start another.
    if (FCameraListener)
        return;
    const TGateSettings settings = GateSettingsFromText(DModule->GetGateSettingsText());
    // Without cameras no object is made, so a later login reads the settings again.
    if (settings.Listener.Cameras.isEmpty())
        return;
    // Old pictures are removed each time a listener is about to start.
    RemoveFilesOlderThan(GatePictureFolder(), GatePictureDays);
    FCameraListener = new TCameraListener(this);
    const QString error = FCameraListener->Start(settings.Listener);
    // A start that fails shows its error in the status bar. The object is kept, so no further
    // start is tried in this run.
    if (!error.isEmpty()) {
        statusBar()->showMessage(error);
        return;
    }
    // Events are connected only after a successful start.
    connect(FCameraListener, &TCameraListener::EventReceived, this, &TFormMain::ShowCameraEvent);
}

void TFormMain::ShowCameraEvent(const TCameraEvent &AEvent)
{
    GuardedCall([&] {
        // The notice is created with the first event and reused for the ones that follow.
        if (!FGateNotice) {
            FGateNotice = new TFormGateNotice(this);
            connect(FGateNotice, &TFormGateNotice::CheckInRequested, this,
                    [this](int AAutoId) { CameraCommand(AAutoId, ActionAutoIn); });
            connect(FGateNotice, &TFormGateNotice::CheckOutRequested, this,
                    [this](int AAutoId) { CameraCommand(AAutoId, ActionAutoOut); });
            // A new vehicle saved from its card goes on to its check-in.
            connect(FGateNotice, &TFormGateNotice::NewVehicleRequested, this, [this](const QString &APlate) {
                bool saved = false;
                // A card that is cancelled or fails stops here, before any refresh or check-in.
                GuardedCall([&] { saved = TFormAuto::ExecuteCard(0, APlate); });
                if (!saved)
                    return;
                RefreshOpenLists({TListKind::Autos});
                // The check-in runs for whatever vehicle is current once the card has closed.
                CameraCommand(CurrentAuto.Id, ActionAutoIn);
            });
        }
        FGateNotice->ShowEvent(AEvent);
        // Kept once the notice is painted: the commit is not the operator's wait.
        FShownGateEvent = 0;
        // Queued to the notice, so the store runs after painting and is skipped if the notice is
        // destroyed. The notice is copied now, so a later event does not change what is stored.
        QTimer::singleShot(0, FGateNotice, [this, notice = FGateNotice->Notice()] {
            GuardedCall([&] { FShownGateEvent = StoreCameraEvent(notice); });
        });
    });
}

// Kept once the operator sees it, whatever comes of it; the gates named are
// those the camera serves.
int TFormMain::StoreCameraEvent(const TGateNotice &ANotice)
{
    TGateEvent record = GateEventRecord(ANotice);
    QStringList gates;
    // Every gate configured for the event's camera is named; two such gates give "A, B" in
    // configuration order.
    for (const TGate &gate : GateSettingsFromText(DModule->GetGateSettingsText()).Gates)
        if (gate.CameraIds.contains(ANotice.Event.CameraId))
            gates << gate.Name;
    record.Gates = gates.join(QStringLiteral(", "));
    record.Picture = KeepGatePicture(ANotice.Event);
    // The id returned is what CameraCommand later uses to record the outcome.
    return DModule->AddGateEvent(record);
}

// The vehicle the operator picked on the notice becomes the current one and
// its check-in or check-out runs as from the menu. When it was registered
// (an exit only once nothing is owed) the camera's gates open if so set.
void TFormMain::CameraCommand(int AAutoId, QAction *ACommand)
{
    // The event, its id and the shown outcome are read before the command runs, because the
    // command's dialogs let further events replace the notice.
    const TCameraEvent event = FGateNotice->Notice().Event;
    const int eventId = FShownGateEvent;
    const TGateEventOutcome shown = GateEventRecord(FGateNotice->Notice()).Outcome;
    int stayBefore = 0;
    GuardedCall([&] {
        CurrentAuto = DModule->GetAutoById(AAutoId);
        SetNewCurrentAuto(CurrentAuto);
        // A vehicle on a place has an open stay; this is the stay a check-out would end.
        stayBefore = CurrentAuto.Place.Id != 0 ? CurrentAuto.ActionId : 0;
    });
    // Runs through the action, so it gets the same guard and window tagging as the menu command.
    ACommand->trigger();
    // Counts only if the current vehicle is still the one picked and is now on a place.
    const int stayAfter = CurrentAuto.Id == AAutoId && CurrentAuto.Place.Id != 0 ? CurrentAuto.ActionId : 0;
    const bool checkIn = ACommand == ActionAutoIn;
    // For a check-in, stops when no stay began. For a check-out, stops when the vehicle is still
    // parked (the exit was not registered) or was not parked before.
    if (checkIn ? stayAfter == 0 : stayAfter != 0 || stayBefore == 0)
        return;
    GuardedCall([&] {
        // A check-in links its new stay, and a check-out links the stay it ended.
        const int stay = checkIn ? stayAfter : stayBefore;
        const bool opened = OpenCameraGates(event, eventId, checkIn, stay);
        // If no gate opened, the outcome first shown on the notice is kept, and the stay is linked
        // either way.
        DModule->SetGateEventOutcome(eventId, opened ? TGateEventOutcome::Opened : shown, stay);
    });
}

bool TFormMain::OpenCameraGates(const TCameraEvent &AEvent, int AEventId, bool ACheckIn, int AStayId)
{
    bool opened = false;
    for (const TGate &gate : GateSettingsFromText(DModule->GetGateSettingsText()).Gates) {
        // Skips gates that this camera does not serve, and gates not set to open on this kind of
        // pass.
        if (!gate.CameraIds.contains(AEvent.CameraId) || !(ACheckIn ? gate.OpenOnCheckIn : gate.OpenOnPaidCheckOut))
            continue;
        TGateOpening opening;
        opening.Gate = gate.Name;
        opening.Automatic = true;
        opening.UserId = CurrentUser.Id;
        opening.Camera = AEvent.CameraId;
        opening.Plate = AEvent.PlateText;
        // An invalid camera time is stored as 0.
        opening.EventTime = AEvent.Time.isValid() ? DateTimeFromQt(AEvent.Time) : 0;
        opening.ActionId = AStayId;
        opening.EventId = AEventId;
        // An empty text means the barrier opened.
        opening.Failure = OpenBarrierAndWait(gate.Barrier);
        // Every attempt is recorded, whether it failed or not.
        DModule->AddGateOpening(opening);
        // One gate that opens is enough for the whole pass to count as opened.
        opened = opened || opening.Failure.isEmpty();
        if (!opening.Failure.isEmpty())
            statusBar()->showMessage(QStringLiteral("Шлагбаум «%1»: %2").arg(gate.Name, opening.Failure));
    }
    return opened;
}

void TFormMain::ActionGateOpenExecute()
{
    TFormGateOpen(this).Execute();
}

void TFormMain::ActionShiftCloseExecute()
{
    TShift open = DModule->GetOpenShift(CurrentUser.Id);
    // Without an open shift the operator is only warned; the commands are updated either way.
    if (open.Id == 0)
        ShowWarning(QStringLiteral("Открытой смены нет."));
    else
        CloseShiftDialog(open);
    UpdateShiftCommands();
}

// ------------------------------------------------------------ command handlers

void TFormMain::ActionAutoInExecute()
{
    // Zero passes no particular place to the check-in form.
    AutoInAtPlace(0);
}

void TFormMain::AutoInAtPlace(int APlaceId)
{
    TFormAutoIn form(this);
    // A refused dialog may have found the vehicle changed: re-read either way.
    const bool started = form.Execute(&CurrentAuto, APlaceId);
    RereadCurrentAuto();
    // The lists are refreshed only when the stay began.
    if (started)
        RefreshOpenLists({TListKind::Autos, TListKind::Places});
}

void TFormMain::ActionAutoOutExecute()
{
    TFormAutoOut form(this);
    // Debt payments are stored even when the exit is not registered.
    const bool left = form.Execute(&CurrentAuto);
    RereadCurrentAuto();
    // The vehicle and place lists change only when the exit was registered.
    if (left)
        RefreshOpenLists({TListKind::Autos, TListKind::Places});
}

void TFormMain::ActionPaymentNewExecute()
{
    // A payment needs a current vehicle.
    if (CurrentAuto.Id <= 0) {
        ShowWarning(QStringLiteral("ТС не выбрано!"));
        return;
    }
    TFormPayment form(this);
    const bool paid = form.Execute(0);
    RereadCurrentAuto();
    // A payment changes the payment lists and the vehicles' debts, so both are refreshed.
    if (paid)
        RefreshOpenLists({TListKind::Payments, TListKind::Autos});
}

void TFormMain::ActionAutoListExecute()
{
    // A list is created only when none exists; otherwise the open one is brought forward.
    if (!FormAutos)
        FormAutos = new TFormAutos;
    ShowChildWindow(FormAutos);
}

void TFormMain::ActionAutoNewExecute()
{
    if (TFormAuto::ExecuteCard(0))
        RefreshOpenLists({TListKind::Autos});
    RereadCurrentAuto();
}

// Brings the vehicles list forward with its search field ready for typing.
void TFormMain::ActionAutoFindExecute()
{
    ActionAutoListExecute();
    // The focus reason is given as a shortcut, and the whole filter is selected so that typing
    // replaces it.
    FormAutos->EditStringFilter->setFocus(Qt::ShortcutFocusReason);
    FormAutos->EditStringFilter->selectAll();
}

void TFormMain::ActionPaymentsListExecute()
{
    if (!FormPayments) {
        auto *list = new TFormPayments;
        // The new list is registered, so that a refresh for the Payments kind calls its
        // RefreshTable.
        RegisterOpenList(TListKind::Payments, list, [list] { list->RefreshTable(); });
    }
    ShowChildWindow(FormPayments);
}

void TFormMain::ActionReceiptOptionsExecute()
{
    TFormReceiptOptions(this).Execute();
}

void TFormMain::ActionPlacesListExecute()
{
    if (!FormPlaces)
        FormPlaces = new TFormPlaces;
    ShowChildWindow(FormPlaces);
}

void TFormMain::ActionActionLogExecute()
{
    if (!FormActionLog)
        FormActionLog = new TFormActionLog;
    ShowChildWindow(FormActionLog);
}

void TFormMain::ActionPlaceNewExecute()
{
    // Id 0 opens the card for a new place.
    if (TFormPlace::ExecuteCard(0))
        RefreshOpenLists({TListKind::Places});
}

void TFormMain::ActionPlaceRunExecute()
{
    TFormPlaceRun form(this);
    if (form.Execute())
        RefreshOpenLists({TListKind::Places});
}

void TFormMain::ActionAutoDuplicatesExecute()
{
    TFormAutoDuplicates form(this);
    // A cancelled merge changes nothing and refreshes nothing.
    if (!form.Execute())
        return;
    RereadCurrentAuto();
    RefreshOpenLists({TListKind::Autos, TListKind::Places});
}

void TFormMain::ActionPlaceBoardExecute()
{
    if (!FormPlaceBoard)
        FormPlaceBoard = new TFormPlaceBoard;
    ShowChildWindow(FormPlaceBoard);
}

void TFormMain::ActionServicesListExecute()
{
    if (!FormServices)
        FormServices = new TFormServices;
    ShowChildWindow(FormServices);
}

void TFormMain::ActionServiceNewExecute()
{
    // A refresh for the Services kind also rechecks the first-day hint while it is shown.
    if (TFormService::ExecuteCard(0))
        RefreshOpenLists({TListKind::Services});
}

void TFormMain::ActionUserListExecute()
{
    if (!FormUsers)
        FormUsers = new TFormUsers;
    ShowChildWindow(FormUsers);
}

void TFormMain::ActionOptionsExecute()
{
    TFormOptions::ExecuteDialog();
}

// Opens the vehicle entries report.
void TFormMain::ActionReportAutoExecute()
{
    if (!FormReportAuto)
        FormReportAuto = new TFormReportAuto;
    ShowChildWindow(FormReportAuto);
}

// Opens the revenue report.
void TFormMain::ActionReportSummaExecute()
{
    if (!FormReportSumma)
        FormReportSumma = new TFormReportSumma;
    ShowChildWindow(FormReportSumma);
}

// Opens the report of the vehicles on the car park.
void TFormMain::ActionReportServiceExecute()
{
    if (!FormReportService)
        FormReportService = new TFormReportService;
    ShowChildWindow(FormReportService);
}

// Opens the shift report.
void TFormMain::ActionReportShiftExecute()
{
    if (!FormReportShift)
        FormReportShift = new TFormReportShift;
    ShowChildWindow(FormReportShift);
}

// Opens the report of the gate's passages.
void TFormMain::ActionReportGateExecute()
{
    if (!FormReportGate)
        FormReportGate = new TFormReportGate;
    ShowChildWindow(FormReportGate);
}

void TFormMain::ActionDashboardExecute()
{
    if (!FormDashboard)
        FormDashboard = new TFormDashboard;
    ShowChildWindow(FormDashboard);
}

void TFormMain::ActionAboutExecute()
{
    TFormAbout::ShowAbout(this);
}
