// Every window the desk opens from its menus, toolbars and lists, walked as an
// administrator over a car park with data on the desk's 1366x768 screen: each
// fits the screen with a window manager's frame around it, shows every one of
// its buttons whole and outside any scrolled area, and its tables need no
// sideways scrolling; "Каскадом" and the tilings leave every window inside
// the area at a usable size.
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <functional>

#include "data/UnitData.h"
#include "devices/CameraEvent.h"
#include "devices/Plates.h"
#include "operations/PaidTime.h"
#include "operations/UnitCashForm.h"
#include "platform/DataGrid.h"
#include "platform/GridFilterDialog.h"
#include "platform/MemTable.h"
#include "reports/ReportFrame.h"
#include "shell/AppStart.h"
#include "shell/UnitAbout.h"
#include "shell/UnitAutoForm.h"
#include "shell/UnitAutos.h"
#include "shell/UnitGateNotice.h"
#include "shell/UnitUpgradeNotice.h"
#include "shell/UnitLogin.h"
#include "shell/UnitMain.h"
#include "shell/UnitUserForm.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/OpsKit.h"
#include "tests/support/ShellFixture.h"

using namespace OpsKit;

namespace {

constexpr QSize DeskScreen(1366, 768);
// What a window manager puts around a dialog: a title bar and thin borders.
constexpr int TitleBarHeight = 30;
constexpr int BorderWidth = 4;

QString SizeText(const QSize &ASize)
{
    return QStringLiteral("%1x%2").arg(ASize.width()).arg(ASize.height());
}

QString RectText(const QRect &ARect)
{
    return QStringLiteral("%1,%2 %3").arg(ARect.x()).arg(ARect.y()).arg(SizeText(ARect.size()));
}

QString Named(const QWidget *AWidget)
{
    const QString name = AWidget->objectName();
    const QString kind = QString::fromLatin1(AWidget->metaObject()->className());
    if (const auto *button = qobject_cast<const QAbstractButton *>(AWidget))
        return kind + " \"" + button->text() + "\"" + (name.isEmpty() ? QString() : " " + name);
    return name.isEmpty() ? kind : kind + " " + name;
}

// The buttons the operator presses: push buttons and tool buttons of our
// own, not the ones Qt's widgets keep inside themselves.
QList<QAbstractButton *> OperatorButtons(QWidget *AWindow)
{
    QList<QAbstractButton *> buttons;
    for (QAbstractButton *button : AWindow->findChildren<QAbstractButton *>()) {
        const bool kind = qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button);
        if (kind && button->isVisible() && !button->objectName().startsWith(QLatin1String("qt_")))
            buttons << button;
    }
    return buttons;
}

// Why a shown button is not wholly seen in its window: cut off by one of the
// widgets it lies in, or, in a dialog, lying in an area that scrolls it away
// (the main window's pane scrolls its commands by design).
QString ButtonProblem(QAbstractButton *AButton, QWidget *AWindow)
{
    for (QWidget *parent = AButton->parentWidget(); parent; parent = parent->parentWidget()) {
        const QRect inParent(AButton->mapTo(parent, QPoint(0, 0)), AButton->size());
        if (!parent->rect().contains(inParent))
            return Named(AButton) + " cut off by " + Named(parent);
        if (qobject_cast<QAbstractScrollArea *>(parent) && qobject_cast<QDialog *>(AWindow))
            return Named(AButton) + " scrolls in " + Named(parent);
        if (parent == AWindow)
            break;
    }
    return QString();
}

QStringList ButtonProblems(QWidget *AWindow)
{
    QStringList problems;
    const QList<QAbstractButton *> buttons = OperatorButtons(AWindow);
    for (QAbstractButton *button : buttons) {
        const QString problem = ButtonProblem(button, AWindow);
        if (!problem.isEmpty())
            problems << problem;
    }
    if (qobject_cast<QDialog *>(AWindow) && buttons.isEmpty())
        problems << "no button shown";
    return problems;
}

// Texts the window shows cut: a label of one line narrower than its text,
// a read-only field narrower than what it shows.
QStringList TextProblems(QWidget *AWindow)
{
    QStringList problems;
    for (QLabel *label : AWindow->findChildren<QLabel *>()) {
        if (label->isVisible() && !label->wordWrap() && !label->text().isEmpty() && label->pixmap().isNull()
            && label->sizeHint().width() > label->width())
            problems << QStringLiteral("\"%1\" cut to %2 px of %3")
                            .arg(label->text())
                            .arg(label->width())
                            .arg(label->sizeHint().width());
    }
    for (QLineEdit *field : AWindow->findChildren<QLineEdit *>()) {
        // The text's room: the field less its frame, its margins and Qt's 2 px each side.
        const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
        const QMargins margins = field->textMargins();
        const int room = field->width() - 2 * frame - margins.left() - margins.right() - 2 * 2;
        if (field->isVisible() && field->isReadOnly() && field->fontMetrics().horizontalAdvance(field->text()) > room)
            problems << QStringLiteral("\"%1\" cut in %2").arg(field->text(), Named(field));
    }
    return problems;
}

// Tables of the window that would need sideways scrolling at their size:
// a scroll bar's range, or columns (a hidden one counted) wider than the view.
QStringList ScrollProblems(QWidget *AWindow)
{
    QStringList problems;
    for (QAbstractItemView *view : AWindow->findChildren<QAbstractItemView *>()) {
        if (!view->isVisible())
            continue;
        if (view->horizontalScrollBar()->maximum() > 0)
            problems << Named(view) + " scrolls sideways by " + QString::number(view->horizontalScrollBar()->maximum());
        auto *tree = qobject_cast<QTreeView *>(view);
        if (tree && tree->header()->length() > tree->viewport()->width())
            problems << QStringLiteral("%1: columns %2 px in %3 px")
                            .arg(Named(view))
                            .arg(tree->header()->length())
                            .arg(tree->viewport()->width());
    }
    return problems;
}

// A dialog within the screen, and with a window manager's frame around it.
QStringList DialogProblems(QWidget *ADialog)
{
    QStringList problems;
    const QRect screen = ADialog->screen()->availableGeometry();
    if (!screen.contains(ADialog->frameGeometry()))
        problems << "frame " + RectText(ADialog->frameGeometry()) + " outside the screen";
    if (ADialog->width() + 2 * BorderWidth > screen.width()
        || ADialog->height() + TitleBarHeight + BorderWidth > screen.height())
        problems << SizeText(ADialog->size()) + " with a window manager's frame larger than the screen";
    return problems + ButtonProblems(ADialog) + ScrollProblems(ADialog) + TextProblems(ADialog);
}

// A child window squeezed below what its layout needs cuts its fields.
QStringList SizeProblems(QWidget *AWindow)
{
    const QSize need = AWindow->minimumSizeHint();
    if (AWindow->width() >= need.width() && AWindow->height() >= need.height())
        return {};
    return {SizeText(AWindow->size()) + " below its least size " + SizeText(need)};
}

QMdiArea *Area()
{
    return FormMain->MdiArea();
}

QStringList ChildWindowProblems(QMdiSubWindow *AWindow)
{
    QStringList problems;
    if (!Area()->viewport()->rect().contains(AWindow->geometry()))
        problems << "outside the window area";
    return problems + SizeProblems(AWindow->widget()) + ButtonProblems(AWindow->widget())
           + TextProblems(AWindow->widget());
}

QStringList Prefixed(const QString &AName, const QStringList &AProblems)
{
    QStringList named;
    for (const QString &problem : AProblems)
        named << AName + ": " + problem;
    return named;
}

// Waits until the child window's rows have been read.
void WaitForRows(QWidget *AWindow)
{
    if (auto *report = qobject_cast<TReportFrame *>(AWindow)) {
        QTRY_VERIFY(!report->IsReading());
        return;
    }
    for (TDataGrid *grid : AWindow->findChildren<TDataGrid *>())
        QTRY_VERIFY2(grid->Table()->RecordCount() > 0, qPrintable(Named(AWindow)));
}

// A car park with something in every list: places (one taken), tariffs
// with long descriptions, vehicles on and off the places, payments, a user.
void SeedCarPark()
{
    const int a01 = SeedPlace("A-01");
    SeedPlace("A-02");
    SeedPlace("B-10");
    const TTarif day = SeedTarif("Сутки", 600, 1, 5);
    const TTarif hour = SeedTarif("Час", 100, 1, 2);
    Exec(QStringLiteral("UPDATE TARIFS SET COMMENTS = 'Оплата каждого начатого часа стоянки, ночью тоже' "
                        "WHERE ID = %1")
             .arg(hour.Id));
    const int parked = SeedAuto("А123ВС77", "Toyota Camry Hybrid", "тёмно-синий металлик");
    const int free = SeedAuto("Е001КХ99", "Лада Гранта", "белый");
    // Paid ahead: the check-in offers the payment.
    TPayment ahead = BuildPayment(free, day, 2, 1200, "Оплата вперёд");
    QVERIFY(DModule->AddPayment(&ahead) > 0);
    TAuto vehicle = DModule->GetAutoById(parked);
    TPlace place = DModule->GetPlaceById(a01);
    TPayment entry = BuildPayment(parked, hour, 3, 300, QString());
    entry.Minutes = 0;
    QVERIFY(DModule->StartVisitWithNewPayment(&vehicle, &place, &entry, entry.MinutesStart));
    Exec("INSERT INTO USERS (ID, LOGIN, LAST_NAME, FIRST_NAME, MIDDLE_NAME, ROLE, IS_ACTIVE) "
         "VALUES (GEN_ID(GEN_USERS_ID, 1), 'ivanova', 'Иванова', 'Мария', 'Петровна', 0, 1)");
}

// The vehicle on a place and the one that is not.
int ParkedAuto()
{
    return ScalarInt("SELECT ID FROM AUTO WHERE GOSNOMER = 'А123ВС77'");
}

int FreeAuto()
{
    return ScalarInt("SELECT ID FROM AUTO WHERE GOSNOMER = 'Е001КХ99'");
}

void MakeCurrent(int AAutoId)
{
    CurrentAuto = DModule->GetAutoById(AAutoId);
    FormMain->SetNewCurrentAuto(CurrentAuto);
}

// A modal window opened by Open, walked and closed; Through names a button
// of a first window that opens the one walked (the first is closed after);
// Fill types into the window what makes it show more before the walk.
struct TDialogCase {
    const char *Name;
    std::function<void()> Open;
    const char *Through = nullptr;
    std::function<void(QWidget *)> Fill = nullptr;
};

QStringList WalkDialog(const TDialogCase &ACase)
{
    QStringList problems;
    TModalAnswer answer;
    const auto walk = [&problems, &ACase](QWidget *modal) {
        if (ACase.Fill)
            ACase.Fill(modal);
        // Lists fit their columns once control returns to the event loop.
        QTest::qWait(50);
        problems << Prefixed(QString::fromLatin1(ACase.Name), DialogProblems(modal));
        QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
    };
    if (ACase.Through) {
        answer.Do([&ACase](QWidget *first) { ClickLater(first, ACase.Through); });
        answer.Do(walk);
        answer.Do([](QWidget *first) { QMetaObject::invokeMethod(first, "reject", Qt::QueuedConnection); });
    } else {
        answer.Do(walk);
    }
    ACase.Open();
    if (!QTest::qWaitFor([&answer] { return answer.Pending() == 0; }))
        problems << QString::fromLatin1(ACase.Name) + ": not opened";
    for (const TModalSeen &seen : answer.Seen())
        if (seen.Unexpected)
            problems << QString::fromLatin1(ACase.Name) + ": unexpected " + seen.ClassName + " " + seen.Text;
    return problems;
}

void Trigger(QAction *AAction)
{
    QVERIFY2(AAction->isEnabled() && AAction->isVisible(), qPrintable(AAction->objectName()));
    AAction->trigger();
}

} // namespace

class TestWindowWalk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        PrepareApplication();
    }

    void init()
    {
        FShell = std::make_unique<TShellFixture>();
        FShell->Login(AdminLogin, AdminPassword);
        SeedCarPark();
        // As at start: the screen's free area, maximized.
        FormMain->setGeometry(FormMain->screen()->availableGeometry());
        FormMain->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(FormMain));
    }

    void cleanup() { FShell.reset(); }

    // The test's screen is the desk's, and the main window fits it.
    void mainWindowFitsTheScreen()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), DeskScreen);
        const QRect screen = FormMain->screen()->availableGeometry();
        QVERIFY2(screen.contains(FormMain->frameGeometry()), qPrintable(RectText(FormMain->frameGeometry())));
        const QSize need = FormMain->minimumSizeHint();
        QVERIFY2(need.width() <= screen.width() && need.height() <= screen.height(), qPrintable(SizeText(need)));
        const QStringList problems = ButtonProblems(FormMain);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Every command of the menus shows its icon, as the toolbars do.
    void menuCommandsHaveIcons()
    {
        QStringList bare;
        for (QAction *top : FormMain->menuBar()->actions()) {
            // The "Окно" menu lists the open windows after its commands.
            if (top->menu()->objectName() == "MenuWindows")
                continue;
            for (QAction *action : top->menu()->actions())
                if (!action->isSeparator() && action->icon().isNull())
                    bare << action->text();
        }
        const QList<QAction *> windowCommands{FormMain->WindowCascade1, FormMain->WindowTileHorizontal1,
                                              FormMain->WindowTileVertical1, FormMain->WindowArrange1,
                                              FormMain->WindowMinimizeAll1, FormMain->WindowClose1};
        for (QAction *action : windowCommands)
            if (action->icon().isNull())
                bare << action->text();
        QVERIFY2(bare.isEmpty(), qPrintable(bare.join(", ")));
    }

    // Every list and report the menus open, maximized in the window area.
    void childWindowsFit()
    {
        QStringList problems;
        QList<QAction *> opened;
        for (QAction *action : {FormMain->ActionAutoList, FormMain->ActionPaymentsList, FormMain->ActionPlacesList,
                                FormMain->ActionPlaceBoard, FormMain->ActionServicesList, FormMain->ActionUserList,
                                FormMain->ActionReportAuto, FormMain->ActionReportSumma,
                                FormMain->ActionReportService, FormMain->ActionReportShift,
                                FormMain->ActionReportGate, FormMain->ActionDashboard, FormMain->ActionActionLog}) {
            Trigger(action);
            QMdiSubWindow *window = Area()->activeSubWindow();
            QVERIFY2(window, qPrintable(action->text()));
            WaitForRows(window->widget());
            QCoreApplication::processEvents();
            problems << Prefixed(action->text(), ChildWindowProblems(window) + ScrollProblems(window->widget()));
            opened << action;
        }
        QCOMPARE(Area()->subWindowList().size(), opened.size());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Every dialog of the menus, the lists and the dialogs themselves.
    void dialogsFit()
    {
        const auto action = [](QAction *AAction) { return [AAction] { Trigger(AAction); }; };
        const auto onParked = [](QAction *AAction) {
            return [AAction] {
                MakeCurrent(ParkedAuto());
                Trigger(AAction);
            };
        };
        const auto popup = [](const char *AEntry) {
            return [AEntry] {
                FormMain->ActionAutoList->trigger();
                MakeCurrent(ParkedAuto());
                for (QAction *entry : FormAutos->PopupMenu->actions())
                    if (entry->text() == QString::fromUtf8(AEntry))
                        entry->trigger();
            };
        };
        const TDialogCase cases[] = {
            {"new vehicle card", action(FormMain->ActionAutoNew)},
            {"vehicle card", [] { TFormAuto::ExecuteCard(ParkedAuto()); }},
            // The warning under the number takes its lines inside the card.
            {"new vehicle card with a taken number", action(FormMain->ActionAutoNew), nullptr,
             [](QWidget *card) {
                 auto *form = qobject_cast<TFormAuto *>(card);
                 form->EditGosnomer->setText("а123вс77");
                 QVERIFY(form->LabelSameNumber->isVisible());
             }},
            {"check-in", [] {
                 MakeCurrent(FreeAuto());
                 Trigger(FormMain->ActionAutoIn);
             }},
            {"check-out", onParked(FormMain->ActionAutoOut)},
            {"payment", onParked(FormMain->ActionPaymentNew)},
            {"stays of a vehicle", popup("Въезды-выезды")},
            {"payments of a vehicle", popup("Платежи")},
            {"gate opening", action(FormMain->ActionGateOpen)},
            {"receipt printing", action(FormMain->ActionReceiptOptions)},
            // The fixture's login opens the shift past the main window's commands.
            {"shift close", [] { FormMain->ActionShiftCloseExecute(); }},
            {"cash in", [] { FormMain->ActionCashInExecute(); }},
            {"cash out", [] { FormMain->ActionCashOutExecute(); }},
            {"shift open", [] { TFormCash(FormMain).ExecuteOpenShift(); }},
            {"new place card", action(FormMain->ActionPlaceNew)},
            {"places run", action(FormMain->ActionPlaceRun)},
            {"new tariff card", action(FormMain->ActionServiceNew)},
            {"user card", [] { TFormUser::ExecuteCard(CurrentUser.Id); }},
            {"options", action(FormMain->ActionOptions)},
            {"gate options", action(FormMain->ActionOptions), "ButtonGateOptions"},
            {"login", [] { FormLogin->Execute(); }},
            {"column filter", [] {
                 TMemTable table;
                 table.AddField({"GOSNOMER", TFieldKind::Text, 20, "Госномер"});
                 TColumnFilter filter;
                 TFormCustomFilter(table.Field(0), "Госномер", {"А123ВС77"}, FormMain).Execute(filter);
             }},
            {"filter builder", [] {
                 TMemTable table;
                 table.AddField({"GOSNOMER", TFieldKind::Text, 20, "Госномер"});
                 table.AddField({"PRICE", TFieldKind::Currency, 0, "Стоимость"});
                 TBuilderFilter filter;
                 TFormFilterBuilder(&table, {0, 1}, [](int) { return QStringList(); }, FormMain).Execute(filter);
             }},
        };
        QStringList problems;
        for (const TDialogCase &each : cases)
            problems << WalkDialog(each);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // The vehicles merge lists the duplicates a database brought with it.
    void duplicatesDialogFits()
    {
        Exec("DROP INDEX UX_AUTO_NUMBER_KEY");
        Exec("INSERT INTO AUTO (ID, GOSNOMER, MODEL) VALUES (GEN_ID(GEN_AUTO_ID, 1), 'А123ВС77', 'Toyota')");
        const QStringList problems = WalkDialog({"vehicles merge", [] { Trigger(FormMain->ActionAutoDuplicates); }});
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // The windows shown without blocking the desk: "О программе", the
    // camera's notice and the notice of a database upgrade at start.
    void modelessWindowsFit()
    {
        Trigger(FormMain->ActionAbout);
        QTRY_VERIFY(FormAbout && FormAbout->isVisible());
        QStringList problems = Prefixed("about", DialogProblems(FormAbout));
        TFormGateNotice notice(FormMain);
        TCameraEvent event;
        event.CameraId = "gate-1";
        event.PlateText = "А123ВС77";
        event.Plate = ReadPlate(event.PlateText);
        event.Time = QDateTime::currentDateTime();
        notice.ShowEvent(event);
        QVERIFY(QTest::qWaitForWindowExposed(&notice));
        problems << Prefixed("camera notice", DialogProblems(&notice));
        TFormUpgradeNotice upgrade;
        upgrade.ShowNow();
        QVERIFY(QTest::qWaitForWindowExposed(&upgrade));
        problems << Prefixed("upgrade notice", DialogProblems(&upgrade));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // "Каскадом" and the two "Мозаикой" over the open lists:
    // each window inside the area, no smaller than its layout needs.
    void windowArrangementsLeaveUsableWindows_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("cascade") << "WindowCascade1";
        QTest::newRow("tile horizontally") << "WindowTileHorizontal1";
        QTest::newRow("tile vertically") << "WindowTileVertical1";
    }

    void windowArrangementsLeaveUsableWindows()
    {
        QFETCH(QString, command);
        for (QAction *action : {FormMain->ActionAutoList, FormMain->ActionPaymentsList, FormMain->ActionPlacesList,
                                FormMain->ActionServicesList, FormMain->ActionReportSumma}) {
            Trigger(action);
            WaitForRows(Area()->activeSubWindow()->widget());
        }
        QCoreApplication::processEvents();
        FormMain->findChild<QAction *>(command)->trigger();
        QCoreApplication::processEvents();
        QStringList problems;
        QSet<QPair<int, int>> corners;
        for (QMdiSubWindow *window : Area()->subWindowList()) {
            problems << Prefixed(window->windowTitle(), ChildWindowProblems(window));
            if (window->isMaximized() || window->isMinimized())
                problems << window->windowTitle() + ": not arranged";
            corners.insert({window->x(), window->y()});
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        // Each window has a place of its own.
        QCOMPARE(corners.size(), Area()->subWindowList().size());
    }

private:
    std::unique_ptr<TShellFixture> FShell;
};

// The offscreen screen is the desk's 1366x768 one (it is 800x600 unless told).
int main(int argc, char **argv)
{
    QTemporaryDir folder;
    QFile config(folder.filePath("screen.json"));
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    config.write(QStringLiteral(R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": %1, "height": %2,
                                     "logicalDpi": 96, "dpr": 1}]})")
                     .arg(DeskScreen.width())
                     .arg(DeskScreen.height())
                     .toUtf8());
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    QApplication app(argc, argv);
    TestWindowWalk test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_walk.moc"
