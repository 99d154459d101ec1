// The keys of the cards and operation dialogs: Enter performs the save action
// wherever the focus is, Escape and "Закрыть" close without saving and ask
// first once the operator has typed something; date fields typed from empty,
// refused when they hold no date; read-only fields show their start.
#include <QCalendarWidget>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <functional>
#include <memory>

#include "data/UnitData.h"
#include "operations/UnitAutoInForm.h"
#include "operations/UnitAutoOutForm.h"
#include "operations/UnitPaymentForm.h"
#include "platform/DateFields.h"
#include "platform/DialogButtons.h"
#include "reports/UnitReportSumma.h"
#include "shell/AppStart.h"
#include "shell/UnitAutoForm.h"
#include "shell/UnitOptions.h"
#include "shell/UnitPlaceForm.h"
#include "shell/UnitServiceForm.h"
#include "shell/UnitUserForm.h"
#include "tests/support/ReportCarPark.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/OpsKit.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

using namespace OpsKit;

namespace {

// The question every close-without-saving box must show, compared with Lines of the box's text; a
// changed wording fails the Escape test.
const QString DiscardQuestion = "Введенные данные не сохранены.\nЗакрыть окно без сохранения?";

using TMakeDialog = std::function<QDialog *()>;

} // namespace

// Registers the factory type with Qt's meta-type system so QTest::addColumn and QFETCH can carry
// it through data-driven rows.
Q_DECLARE_METATYPE(TMakeDialog)

namespace {

// A dialog shown as the operator sees it, with its buttons' handlers replaced
// by counters: the keys are tried, not the saving behind them.
struct TShownDialog {
    // Owned here, so the dialog is destroyed when the TShownDialog leaves scope and each block of
    // a test works on its own dialog.
    std::unique_ptr<QDialog> Dialog;
    QString SaveName;

    // Builds the dialog through the factory, shows it non-modally and waits until it is exposed;
    // activateWindow gives it keyboard focus so QTest key clicks reach its widgets as the
    // operator's keys would.
    TShownDialog(const TMakeDialog &AMake, const QString &ASaveName) : Dialog(AMake()), SaveName(ASaveName)
    {
        Dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(Dialog.get()));
        Dialog->activateWindow();
    }
    // Looks the button up by object name and returns nullptr when there is none, which callers
    // check with QVERIFY where they rely on it.
    QPushButton *Button(const QString &AName) const { return Dialog->findChild<QPushButton *>(AName); }
    // The first field the operator can type into.
    QWidget *TypingField() const
    {
        // Plain line edits are tried first; a line edit whose parent is a spin box is that spin
        // box's inner editor and is skipped so the spin box itself is found by the second loop.
        // Read-only, hidden or disabled fields are passed over because typing there changes
        // nothing.
        for (QLineEdit *edit : Dialog->findChildren<QLineEdit *>())
            if (!edit->isReadOnly() && edit->isVisible() && edit->isEnabled()
                && !qobject_cast<QAbstractSpinBox *>(edit->parentWidget()))
                return edit;
        for (QAbstractSpinBox *spin : Dialog->findChildren<QAbstractSpinBox *>())
            if (spin->isVisible() && spin->isEnabled())
                return spin;
        // No typable field at all: callers receive nullptr.
        return nullptr;
    }
};

// Posts the key click through a zero timer, so it runs from the event loop after the current code
// returns; a handler that is about to let the modal dialog's exec start needs this. With AWidget
// as context the click is dropped if the widget is destroyed first.
void SendKeyLater(QWidget *AWidget, Qt::Key AKey)
{
    QTimer::singleShot(0, AWidget, [AWidget, AKey] { QTest::keyClick(AWidget, AKey); });
}

} // namespace

class TestDialogKeys : public QObject {
    Q_OBJECT
    std::unique_ptr<TTestDb> FDb;

private slots:
    void initTestCase()
    {
        // Keeps the application running when a test dialog, the last visible window, is closed by
        // Escape or Закрыть.
        QApplication::setQuitOnLastWindowClosed(false);
        PrepareApplication();
    }
    void init()
    {
        FDb = std::make_unique<TTestDb>();
        FDb->OpenDataModule();
        CurrentAuto = DModule->GetAutoById(SeedAuto("А123ВС77", "Тойота", "белый"));
    }
    void cleanup()
    {
        // The current vehicle is cleared before the database is dropped, so the next test never
        // starts with a vehicle from the previous one.
        CurrentAuto = TAuto();
        FDb.reset();
    }

    // Each row gives the dialog factory, its save button's object name and a button to focus; an
    // empty focus name means the first typing field. Operation forms name the button ButtonSave,
    // the cards btnSave. The rows that focus Закрыть check that Enter still saves instead of
    // pressing the focused close button.
    void enterPressesSave_data()
    {
        QTest::addColumn<TMakeDialog>("make");
        QTest::addColumn<QString>("save");
        QTest::addColumn<QString>("focused");
        QTest::newRow("payment, focus on Закрыть")
            << TMakeDialog([] { return new TFormPayment; }) << "ButtonSave" << "ButtonClose";
        QTest::newRow("check-in") << TMakeDialog([] { return new TFormAutoIn; }) << "ButtonSave" << "";
        QTest::newRow("check-out") << TMakeDialog([] { return new TFormAutoOut; }) << "ButtonSave" << "";
        QTest::newRow("vehicle card") << TMakeDialog([] { return new TFormAuto; }) << "btnSave" << "btnClose";
        QTest::newRow("place card") << TMakeDialog([] { return new TFormPlace; }) << "btnSave" << "";
        QTest::newRow("tariff card") << TMakeDialog([] { return new TFormService; }) << "btnSave" << "";
        QTest::newRow("user card") << TMakeDialog([] { return new TFormUser; }) << "btnSave" << "";
        QTest::newRow("options") << TMakeDialog([] { return new TFormOptions; }) << "btnSave" << "";
    }
    void enterPressesSave()
    {
        QFETCH(TMakeDialog, make);
        QFETCH(QString, save);
        QFETCH(QString, focused);
        TShownDialog shown(make, save);
        QPushButton *saveButton = shown.Button(save);
        QVERIFY(saveButton);
        // Every receiver of clicked is removed, so no real save runs; the spy, connected
        // afterwards, still counts each click.
        saveButton->disconnect(SIGNAL(clicked(bool)));
        QSignalSpy saved(saveButton, &QPushButton::clicked);
        QSignalSpy rejected(shown.Dialog.get(), &QDialog::rejected);

        // Focus goes either to the named button or to the first field the operator can type into.
        QWidget *target = focused.isEmpty() ? shown.TypingField() : shown.Button(focused);
        QVERIFY(target);
        target->setFocus();
        // Both the main Return key and the keypad Enter, which carries KeypadModifier, must press
        // save: the count goes to 1, then to 2.
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(saved.count(), 1);
        QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(saved.count(), 2);
        // No rejection and a visible dialog show that Enter neither closed the dialog nor reached
        // Закрыть.
        QCOMPARE(rejected.count(), 0);
        QVERIFY(shown.Dialog->isVisible());
    }

    // With time unpaid "Выезд ТС" is disabled and Enter pays the debt.
    void enterPaysTheDebtWhileExitIsDisabled()
    {
        // The enabled states are set by hand instead of producing a real debt: Enter must go to
        // whichever of the two buttons is enabled. With exit disabled, one payment and no exit;
        // swapped, one exit and payments still at 1.
        TShownDialog shown([] { return new TFormAutoOut; }, "ButtonSave");
        QPushButton *exit = shown.Button("ButtonSave");
        QPushButton *payDebt = shown.Button("ButtonPayDebt");
        exit->disconnect(SIGNAL(clicked(bool)));
        payDebt->disconnect(SIGNAL(clicked(bool)));
        QSignalSpy exits(exit, &QPushButton::clicked);
        QSignalSpy payments(payDebt, &QPushButton::clicked);
        exit->setEnabled(false);
        payDebt->setEnabled(true);
        QTest::keyClick(shown.TypingField(), Qt::Key_Return);
        QCOMPARE(payments.count(), 1);
        exit->setEnabled(true);
        payDebt->setEnabled(false);
        QTest::keyClick(shown.TypingField(), Qt::Key_Return);
        QCOMPARE(exits.count(), 1);
        QCOMPARE(payments.count(), 1);
    }

    void escapeAndCloseAskOnceTyped_data()
    {
        QTest::addColumn<TMakeDialog>("make");
        QTest::addColumn<QString>("close");
        QTest::newRow("payment") << TMakeDialog([] { return new TFormPayment; }) << "ButtonClose";
        QTest::newRow("check-in") << TMakeDialog([] { return new TFormAutoIn; }) << "ButtonClose";
        QTest::newRow("check-out") << TMakeDialog([] { return new TFormAutoOut; }) << "ButtonClose";
        QTest::newRow("vehicle card") << TMakeDialog([] { return new TFormAuto; }) << "btnClose";
        QTest::newRow("place card") << TMakeDialog([] { return new TFormPlace; }) << "btnClose";
        QTest::newRow("tariff card") << TMakeDialog([] { return new TFormService; }) << "btnClose";
        QTest::newRow("user card") << TMakeDialog([] { return new TFormUser; }) << "btnClose";
    }
    void escapeAndCloseAskOnceTyped()
    {
        QFETCH(TMakeDialog, make);
        QFETCH(QString, close);
        {
            // Nothing typed: Escape closes at once.
            TShownDialog shown(make, QString());
            // Nothing is queued; answer.Seen() staying empty shows that Escape closed the
            // untouched dialog without any question.
            TModalAnswer answer;
            QTest::keyClick(shown.TypingField(), Qt::Key_Escape);
            QVERIFY(!shown.Dialog->isVisible());
            QCOMPARE(shown.Dialog->result(), int(QDialog::Rejected));
            QVERIFY(answer.Seen().isEmpty());
        }
        TShownDialog shown(make, QString());
        QWidget *field = shown.TypingField();
        field->setFocus();
        // A single typed digit is already enough for HoldsTypedData to count the dialog as holding
        // typed data.
        QTest::keyClicks(field, "8");
        QVERIFY(HoldsTypedData(shown.Dialog.get()));

        TModalAnswer answer;
        // Answers are used in order: No to the first Escape keeps the dialog open, No to Закрыть
        // keeps it open, Yes to the second Escape closes it as Rejected. All three boxes must be
        // the discard question with Yes and No.
        answer.Press("No").Press("No").Press("Yes");
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(shown.Dialog->isVisible());
        shown.Button(close)->click();
        QVERIFY(shown.Dialog->isVisible());
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!shown.Dialog->isVisible());
        QCOMPARE(shown.Dialog->result(), int(QDialog::Rejected));
        // Zero pending answers means each queued answer was used by one box.
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().size(), 3);
        for (const TModalSeen &seen : answer.Seen()) {
            QCOMPARE(Lines(seen.Text), DiscardQuestion);
            QCOMPARE(seen.Buttons, (QStringList{"Yes", "No"}));
        }
    }

    // The payment typed and confirmed with Enter is stored, wherever the focus was.
    void enterStoresThePayment()
    {
        // A shift is opened in the test database before the payment form runs.
        StoreRows::OpenShift();
        TModalAnswer answer;
        // Runs on the modal payment dialog: selectAll makes the typed 800 replace the spin box's
        // value, focus then moves to Закрыть and Return is posted so it arrives inside the
        // dialog's own event loop.
        answer.Do([](QWidget *dialog) {
            auto *summa = Child<QDoubleSpinBox>(dialog, "EditSumma");
            summa->setFocus();
            summa->selectAll();
            QTest::keyClicks(summa, "800");
            Child<QPushButton>(dialog, "ButtonClose")->setFocus();
            SendKeyLater(Child<QPushButton>(dialog, "ButtonClose"), Qt::Key_Return);
        });
        TFormPayment form;
        // Execute returns true once the payment is stored; exactly one PAYMENTS row with SUMMA 800
        // must exist.
        QVERIFY(form.Execute(0));
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(ScalarInt("SELECT COUNT(*) FROM PAYMENTS"), 1);
        QCOMPARE(ScalarDouble("SELECT SUMMA FROM PAYMENTS"), 800.0);
    }

    void readOnlyPlateShowsItsStart()
    {
        // A long model and colour make the plate field's text longer than the field, so only the
        // part shown from the cursor is visible.
        CurrentAuto = DModule->GetAutoById(SeedAuto("Т321ТТ77", "Тойота Камри с очень длинным названием модели",
                                                     "белый перламутр"));
        QString shownFrom;
        int cursor = -1;
        TModalAnswer answer;
        answer.Do([&](QWidget *dialog) {
            auto *plate = Child<QLineEdit>(dialog, "EditAuto");
            cursor = plate->cursorPosition();
            shownFrom = plate->text().left(8);
            // Nothing is saved, so Execute is expected to return false.
            ClickLater(dialog, "ButtonClose");
        });
        TFormAutoIn form;
        QVERIFY(!form.Execute(&CurrentAuto));
        QCOMPARE(answer.Pending(), 0);
        // Cursor 0 means the field shows its start; the first 8 characters are exactly the
        // 8-character plate Т321ТТ77.
        QCOMPARE(cursor, 0);
        QCOMPARE(shownFrom, QString("Т321ТТ77"));
    }

    void dateTypedIntoEmptyField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("day");
        // Digits only, with dots, and 28 February of a leap year; each must end as dd.MM.yyyy,
        // e.g. 12122026 becomes 12.12.2026.
        QTest::newRow("all digits") << "12122026" << QDate(2026, 12, 12);
        QTest::newRow("with dots") << "01.02.2015" << QDate(2015, 2, 1);
        QTest::newRow("end of February") << "28022024" << QDate(2024, 2, 28);
    }
    void dateTypedIntoEmptyField()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, day);
        QWidget window;
        // MayBeEmpty lets the field start and return to the empty state that IsEmpty checks.
        auto *date = new TDateField(&window, TDateField::MayBeEmpty);
        // A second focusable widget gives Tab somewhere to go; it is moved down so the two widgets
        // don't overlap.
        auto *next = new QLineEdit(&window);
        next->move(0, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(date->IsEmpty());
        date->setFocus();
        QTest::keyClicks(date, typed);
        QCOMPARE(date->text(), day.toString("dd.MM.yyyy"));
        QVERIFY(date->IsReadable());
        // Tab leaves the field instead of walking its sections.
        QTest::keyClick(date, Qt::Key_Tab);
        QVERIFY(next->hasFocus());
        QCOMPARE(date->Day(), day);
        // Delete over the whole text empties it again.
        date->setFocus();
        // With the whole text selected, Delete empties the field and Day turns into an invalid
        // QDate.
        date->selectAll();
        QTest::keyClick(date, Qt::Key_Delete);
        QVERIFY(date->IsEmpty());
        QVERIFY(!date->Day().isValid());
    }

    void calendarOfEmptyFieldOpensAtToday()
    {
        QWidget window;
        auto *date = new TDateField(&window, TDateField::MayBeEmpty);
        date->resize(150, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The click lands 5 pixels inside the right edge at mid height, on the calendar drop-down
        // button; with the field resized to 150 by 30 that is point (145, 15). QTRY retries until
        // the popup is visible.
        QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(date->width() - 5, date->height() / 2));
        QCalendarWidget *calendar = date->calendarWidget();
        QTRY_VERIFY(calendar->isVisible());
        QCOMPARE(calendar->yearShown(), QDate::currentDate().year());
        QCOMPARE(calendar->monthShown(), QDate::currentDate().month());
        // The popup is hidden without picking a day, so the field must stay empty.
        calendar->window()->hide();
        QVERIFY(date->IsEmpty());
    }

    // A date that cannot be read stays visible and is refused with a warning
    // instead of being replaced by the last date.
    void unreadableDateIsRefused()
    {
        TFormReportSumma report;
        report.show();
        // Waiting for the opening read to end means IsReading later reflects only the filter
        // click.
        QVERIFY(ReportReadEnded(report));
        QVERIFY(QTest::qWaitForWindowExposed(&report));
        report.activateWindow();
        auto *from = report.EditDateStartFilter;
        // From 01.12.2026 the month section is erased by Backspace, leaving text that holds no
        // date; it is still unreadable after focus moves to the filter button, so leaving the
        // field does not bring a date back.
        from->SetDay(QDate(2026, 12, 1));
        from->setFocus();
        from->setSelectedSection(QDateTimeEdit::MonthSection);
        QTest::keyClick(from, Qt::Key_Backspace);
        QVERIFY(!from->IsReadable());
        report.ButtonFilter->setFocus();
        QVERIFY(!from->IsReadable());

        TModalAnswer answer;
        // Cancel answers the warning; the first box seen must start with Неверная дата, and focus
        // must come back to the start date field.
        answer.Press("Cancel");
        report.ButtonFilter->click();
        QCOMPARE(answer.Pending(), 0);
        QVERIFY(answer.Seen().at(0).Text.startsWith("Неверная дата"));
        // Refused: no read of other rows starts.
        QVERIFY(!report.IsReading());
        QCOMPARE(report.focusWidget(), static_cast<QWidget *>(from));
    }

    // The comment fills its frame whichever document fields are shown.
    void vehicleCardHasNoEmptyBand()
    {
        TFormAuto card;
        // Each document kind is chosen before show, so the layout is computed for the fields that
        // kind shows.
        for (QRadioButton *kind : {card.rdPassport, card.rdNoPassport}) {
            kind->click();
            card.show();
            QVERIFY(QTest::qWaitForWindowExposed(&card));
            QWidget *frame = card.MemoComment->parentWidget();
            // Band is the frame height minus the comment's bottom edge; e.g. frame 200 high,
            // comment bottom at 185, gives 15, which passes under 20.
            const int band = frame->height() - card.MemoComment->geometry().bottom();
            QVERIFY2(band < 20, qPrintable(QString::number(band)));
            // Hidden before the next kind so the next show lays the card out again.
            card.hide();
        }
    }

    // "Когда выдан" typed from empty reaches the database.
    void issueDateTypedIntoTheVehicleCard()
    {
        TModalAnswer answer;
        // Runs on the modal vehicle card: the passport kind is chosen, 15032010 typed into the
        // empty issue date field and Return posted so it reaches the running dialog.
        answer.Do([](QWidget *dialog) {
            auto *card = qobject_cast<TFormAuto *>(dialog);
            card->rdPassport->click();
            card->edDataVidan->setFocus();
            QTest::keyClicks(card->edDataVidan, "15032010");
            SendKeyLater(card->edDataVidan, Qt::Key_Return);
        });
        auto *card = new TFormAuto;
        QVERIFY(card->Execute(CurrentAuto.Id));
        QCOMPARE(answer.Pending(), 0);
        // The stored date must equal 15 March 2010, the value the eight digits were typed as.
        QCOMPARE(DModule->GetAutoById(CurrentAuto.Id).DATAVIDAN, DateFromQt(QDate(2010, 3, 15)));
        // Posted deferred deletions are handled here, before the test function ends.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Creates the application and runs each private slot, with init and cleanup around every test
// function.
QTEST_MAIN(TestDialogKeys)
#include "test_dialog_keys.moc"
