// No English on screen: every window of the desk is opened offscreen and the
// texts it shows are collected (captions, labels, buttons, hints, menus,
// column headers, lists of choices, the context menus of text fields, the
// calendars of date fields). Latin letters are allowed only in data, in key
// names ("Ctrl+F", "F5") and in "ID"; the data seeded here is Cyrillic.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QToolBox>
#include <QtTest>

#include <memory>

#include "data/UnitData.h"
#include "operations/UnitAutoInForm.h"
#include "operations/UnitAutoOutForm.h"
#include "operations/UnitPaymentForm.h"
#include "platform/MessDlgs.h"
#include "shell/AppStart.h"
#include "shell/UnitAbout.h"
#include "shell/UnitAutoForm.h"
#include "shell/UnitLogin.h"
#include "shell/UnitPasswordChange.h"
#include "shell/UnitMain.h"
#include "shell/UnitOptions.h"
#include "shell/UnitPlaceForm.h"
#include "shell/UnitServiceForm.h"
#include "shell/UnitUserForm.h"
#include "tests/support/OpsKit.h"
#include "tests/support/ShellFixture.h"

using namespace OpsKit;

namespace {

// The texts found, each with the object that shows it.
using TFound = QList<QPair<QString, QString>>;

// Builds the object's path from the top-most ancestor down, one "/Class:objectName" step per
// object, by prepending while walking up the parents. A label of class QLabel named "L" inside a
// QDialog named "D" gives "/QDialog:D/QLabel:L". The path only serves to say where a failing text
// sits.
QString Where(const QObject *AObject)
{
    QString path;
    for (const QObject *o = AObject; o; o = o->parent())
        path.prepend("/" + QString::fromLatin1(o->metaObject()->className()) + ":" + o->objectName());
    return path;
}

// Texts that are empty or only whitespace are dropped, so unset tooltips and hints neither inflate
// the count checked at the end nor reach the Latin filter.
void Add(TFound &AFound, const QObject *AObject, const QString &AText)
{
    if (!AText.trimmed().isEmpty())
        AFound.append({AText, Where(AObject)});
}

void CollectActions(TFound &AFound, const QList<QAction *> &AActions)
{
    // Walks the actions in order and descends into each submenu, so nested entries are collected
    // too; separators carry no text and are skipped.
    for (QAction *action : AActions) {
        if (action->isSeparator())
            continue;
        // The key beside a menu entry follows a tab.
        Add(AFound, action, action->text().section('\t', 0, 0));
        // Tooltip and status tip are taken whole: a tooltip such as "Въезд авто (F5)" keeps its
        // key, which LatinWords strips before judging.
        Add(AFound, action, action->toolTip());
        Add(AFound, action, action->statusTip());
        if (action->menu())
            CollectActions(AFound, action->menu()->actions());
    }
}

// What the standard context menu of a text field offers.
template <class TEdit>
void CollectContextMenu(TFound &AFound, TEdit *AEdit)
{
    // The menu from createStandardContextMenu belongs to the caller; the unique_ptr deletes it
    // once its entries are read, so each text field collected leaves no menu behind.
    std::unique_ptr<QMenu> menu(AEdit->createStandardContextMenu());
    CollectActions(AFound, menu->actions());
}

void CollectWidget(TFound &AFound, QWidget *AWidget)
{
    // A caption is collected only where it is shown: on top-level windows and on MDI subwindows,
    // whose title bar displays it.
    if (AWidget->isWindow() || qobject_cast<QMdiSubWindow *>(AWidget))
        Add(AFound, AWidget, AWidget->windowTitle());
    Add(AFound, AWidget, AWidget->toolTip());
    Add(AFound, AWidget, AWidget->statusTip());
    if (auto *label = qobject_cast<QLabel *>(AWidget))
        Add(AFound, label, label->text());
    if (auto *button = qobject_cast<QAbstractButton *>(AWidget))
        Add(AFound, button, button->text());
    if (auto *group = qobject_cast<QGroupBox *>(AWidget))
        Add(AFound, group, group->title());
    // Line edits give both their placeholder and Qt's own edit menu; plain text edits below give
    // only the menu.
    if (auto *edit = qobject_cast<QLineEdit *>(AWidget)) {
        Add(AFound, edit, edit->placeholderText());
        CollectContextMenu(AFound, edit);
    }
    if (auto *edit = qobject_cast<QPlainTextEdit *>(AWidget))
        CollectContextMenu(AFound, edit);
    // An editable list holds what was typed or stored: data.
    if (auto *combo = qobject_cast<QComboBox *>(AWidget); combo && !combo->isEditable())
        for (int i = 0; i < combo->count(); ++i)
            Add(AFound, combo, combo->itemText(i));
    // Headers need a model to ask for section texts. Hidden sections are skipped because the user
    // never sees them, and headerData is asked in the header's own orientation, so row and column
    // headers both work.
    if (auto *header = qobject_cast<QHeaderView *>(AWidget); header && header->model())
        for (int i = 0; i < header->count(); ++i)
            if (!header->isSectionHidden(i))
                Add(AFound, header, header->model()->headerData(i, header->orientation()).toString());
    if (auto *box = qobject_cast<QToolBox *>(AWidget))
        for (int i = 0; i < box->count(); ++i)
            Add(AFound, box, box->itemText(i));
    if (auto *tabs = qobject_cast<QTabBar *>(AWidget))
        for (int i = 0; i < tabs->count(); ++i)
            Add(AFound, tabs, tabs->tabText(i));
    // Menus and menu bars found as children are read through their actions, submenus included,
    // whether or not they are open.
    if (auto *menu = qobject_cast<QMenu *>(AWidget))
        CollectActions(AFound, menu->actions());
    if (auto *bar = qobject_cast<QMenuBar *>(AWidget))
        CollectActions(AFound, bar->actions());
}

void CollectWindow(TFound &AFound, QWidget *AWindow)
{
    // The window itself comes first, then every descendant widget, since findChildren searches
    // recursively by default; visibility is not checked, so hidden pages and children count as
    // well.
    CollectWidget(AFound, AWindow);
    for (QWidget *child : AWindow->findChildren<QWidget *>())
        CollectWidget(AFound, child);
}

// Latin letters left once key names and the allowed words are taken out.
QStringList LatinWords(const QString &AText)
{
    // Key names are removed before words are counted: "Ctrl+Z", "Shift+F", F followed by one or
    // two digits, and the four named keys. In "&Undo\tCtrl+Z" only "Ctrl+Z" goes, leaving "Undo"
    // to be reported.
    static const QRegularExpression keys(
        QStringLiteral("\\b(Ctrl|Shift|Alt)\\+(\\w+|\\S)|\\bF\\d{1,2}\\b|\\b(Esc|Enter|Del|Ins)\\b"));
    // Matches runs of ASCII letters only, so Cyrillic never matches, and a mixed word like
    // "Web-сайт" yields just "Web".
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]+"));
    // "ID" is the column name the operators know; the program and the
    // spreadsheet program are proper names; "Email", "Web-сайт" and the
    // button "OK" are the desk's own words for those things.
    static const QStringList allowed{"ID", "Tollvane", "Excel", "Email", "Web", "OK"};
    QString rest = AText;
    rest.remove(keys);
    QStringList words;
    // Each Latin run is checked whole and case-sensitively against the allowed list, so "OK"
    // passes but "Ok" or "IDs" would be reported.
    for (auto match = latin.globalMatch(rest); match.hasNext();) {
        const QString word = match.next().captured();
        if (!allowed.contains(word))
            words << word;
    }
    return words;
}

QStringList EnglishFound(const TFound &AFound)
{
    // Each offending text is reported with its path; removeDuplicates then drops repeats, such as
    // a tooltip and a status tip with the same text on one object.
    QStringList english;
    for (const auto &[text, where] : AFound)
        if (!LatinWords(text).isEmpty())
            english << QStringLiteral("%1  (%2)").arg(text, where);
    english.removeDuplicates();
    return english;
}

} // namespace

class TestRussianTexts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Dialogs below are shown and hidden one after another; with quitting on the last closed
        // window turned off, hiding one cannot end the application.
        QApplication::setQuitOnLastWindowClosed(false);
        PrepareApplication();
    }

    void latinWordsAreFound()
    {
        // The first three inputs must leave nothing and the last two must report their words, so
        // the filter is shown both to let key names pass and to catch real English.
        QCOMPARE(LatinWords("Отменить (Ctrl+Z)"), QStringList());
        QCOMPARE(LatinWords("Въезд авто (F5)"), QStringList());
        QCOMPARE(LatinWords("ID места"), QStringList());
        QCOMPARE(LatinWords("&Undo\tCtrl+Z"), QStringList{"Undo"});
        QCOMPARE(LatinWords("Select All"), (QStringList{"Select", "All"}));
    }

    // The text fields' context menus come from Qt itself: Russian once its
    // translations are loaded.
    void qtTextsAreRussian()
    {
        QLineEdit edit;
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        // The text before the tab is kept and '&' is removed, so mnemonics and shortcut keys do
        // not affect the comparison.
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                texts << action->text().section('\t', 0, 0).remove('&');
        QCOMPARE(texts, (QStringList{"Отменить действие", "Повторить действие", "Вырезать", "Копировать", "Вставить",
                                     "Удалить", "Выделить всё"}));
    }

    void noEnglishInAnyWindow()
    {
        TShellFixture shell;
        // The seeded place, tariff and vehicle are Cyrillic, so data shown in lists and cards
        // cannot trip the Latin check.
        SeedPlace("Место-1");
        SeedTarif("Час", 100, 1, 2);
        const int autoId = SeedAuto("А123ВС77", "Лада", "белый");
        shell.Login(AdminLogin, AdminPassword);
        FormMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(FormMain));
        // A current vehicle is set so the forms that show one have something to display.
        CurrentAuto = DModule->GetAutoById(autoId);
        FormMain->SetNewCurrentAuto(CurrentAuto);

        // Each of the nine list and report commands opens its own MDI window; the count check
        // below fails if any of them did not.
        for (QAction *open : {FormMain->ActionAutoList, FormMain->ActionPaymentsList, FormMain->ActionPlacesList,
                              FormMain->ActionServicesList, FormMain->ActionUserList, FormMain->ActionReportAuto,
                              FormMain->ActionReportSumma, FormMain->ActionReportService, FormMain->ActionReportGate})
            open->trigger();
        QCOMPARE(FormMain->MdiArea()->subWindowList().size(), 9);
        // A short wait lets pending events run before the windows are read.
        QTest::qWait(50);

        TFound found;
        CollectWindow(found, FormMain);
        // The dialogs are owned here and deleted when the vector goes out of scope at the end of
        // the test.
        std::vector<std::unique_ptr<QWidget>> dialogs;
        dialogs.emplace_back(new TFormAutoIn);
        dialogs.emplace_back(new TFormAutoOut);
        dialogs.emplace_back(new TFormPayment);
        dialogs.emplace_back(new TFormAuto);
        dialogs.emplace_back(new TFormPlace);
        dialogs.emplace_back(new TFormService);
        dialogs.emplace_back(new TFormUser);
        dialogs.emplace_back(new TFormOptions);
        dialogs.emplace_back(new TFormLogin);
        dialogs.emplace_back(new TFormPasswordChange);
        dialogs.emplace_back(new TFormAbout);
        // One message form per kind, each with all four buttons, so every caption and button text
        // of the message boxes is checked.
        for (TMsgDlgType kind : {mtWarning, mtError, mtInformation, mtConfirmation})
            dialogs.emplace_back(BuildMessageForm("Текст", kind, MsgButton(mbYes) | MsgButton(mbNo)
                                                                     | MsgButton(mbOK) | MsgButton(mbCancel)));
        for (auto &dialog : dialogs) {
            // Each dialog is shown and exposed before it is read, then hidden before the next one
            // is shown.
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            CollectWindow(found, dialog.get());
            dialog->hide();
        }
        // A floor on the number of texts found, so a collector that found almost nothing cannot
        // pass the English check.
        QVERIFY(found.size() > 500);
        const QStringList english = EnglishFound(found);
        // On failure the message lists each Latin-bearing text with its object path, one per line.
        QVERIFY2(english.isEmpty(), qPrintable("\n" + english.join("\n")));
        // Resets the global current vehicle that was set at the start of the test to an empty one.
        CurrentAuto = TAuto();
    }
};

QTEST_MAIN(TestRussianTexts)
#include "test_russian_texts.moc"
