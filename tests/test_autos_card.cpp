// The vehicle card over a real database: new and existing vehicles, the check
// of the three main fields, the document rule, the issue date and input lengths.
#include <QAction>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "data/UnitData.h"
#include "platform/DateFields.h"
#include "shell/UnitAutoForm.h"
#include "shell/UnitMain.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestDb.h"

namespace {

using TFill = std::function<void(TFormAuto *card)>;

// Turns the modal window TModalAnswer hands over into the vehicle card. If any other window
// appears instead, qFatal stops the whole run at once, so no later step types into or clicks on
// the wrong window.
TFormAuto *Card(QWidget *modal)
{
    auto *card = qobject_cast<TFormAuto *>(modal);
    if (!card)
        qFatal("expected the vehicle card, got %s", modal->metaObject()->className());
    return card;
}

// Replaces the field's text as typing or pasting does (QTest::keyClicks knows no Cyrillic).
void Type(QLineEdit *edit, const QString &text)
{
    // Focus comes first, so the edit is in the state it would be in when typed into. selectAll
    // then insert replaces the whole contents at once, so no earlier text is left in front of or
    // behind the new text.
    edit->setFocus();
    edit->selectAll();
    edit->insert(text);
}

// Fills the card as the operator would and closes it with `button`.
TModalAnswer::TAction FillAndPress(const TFill &fill, const QString &button)
{
    // The returned action runs later, when ExecuteCard's card opens and after FillAndPress has
    // returned, so fill and button are captured by value rather than by reference.
    return [fill, button](QWidget *modal) {
        TFormAuto *card = Card(modal);
        fill(card);
        // Queued: a warning the click raises is a modal window of its own, answered after this one returns.
        QMetaObject::invokeMethod(card->findChild<QPushButton *>(button), &QPushButton::click, Qt::QueuedConnection);
    };
}

// As the message box shows it: its line break is "\n".
const QString NotFilled = "Не указан госномер ТС, марка и цвет!\nВведите нужную информацию и повторите операцию.";

} // namespace

class TestAutosCard : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestDb> FDb;
    // Set in init from the fresh test database; every helper below runs its SQL through this
    // module's connection.
    TDModule *FModule = nullptr;

    // The CAST to VARCHAR turns flags, keys and dates into text, so BOOLPRISHEP reads as "1" and
    // DATAVIDAN as "2010-03-15". A missing row gives "<no row>" and a NULL gives "<null>", so
    // neither can match an expected empty string.
    QString Column(int id, const QString &column)
    {
        TDbQuery query(FModule->Connection(),
                       QString("SELECT CAST(%1 AS VARCHAR(1000)) AS V FROM AUTO WHERE ID = %2").arg(column).arg(id));
        query.Open();
        if (!query.Next())
            return "<no row>";
        return query.IsNull("V") ? "<null>" : query.AsString("V");
    }
    // COUNT(*) always returns exactly one row, so the result of Next is not checked here.
    int AutoCount()
    {
        TDbQuery query(FModule->Connection(), "SELECT COUNT(*) AS N FROM AUTO");
        query.Open();
        query.Next();
        return query.AsInt("N");
    }
    // The tests take the largest key to be the vehicle the card has just stored.
    int LastAutoId()
    {
        TDbQuery query(FModule->Connection(), "SELECT MAX(ID) AS N FROM AUTO");
        query.Open();
        query.Next();
        return query.AsInt("N");
    }
    // The declared character length of an AUTO column, from the database itself.
    int ColumnLength(const QString &column)
    {
        // Reads the declared length from the Firebird system tables: RDB$RELATION_FIELDS names the
        // column's domain and RDB$FIELDS holds that domain's RDB$CHARACTER_LENGTH, which counts
        // characters, not bytes. The column name has to be given in upper case.
        TDbQuery query(FModule->Connection(),
                       "SELECT F.RDB$CHARACTER_LENGTH AS LEN FROM RDB$RELATION_FIELDS R "
                       "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                       "WHERE R.RDB$RELATION_NAME = 'AUTO' AND R.RDB$FIELD_NAME = '" + column + "'");
        query.Open();
        query.Next();
        return query.AsInt("LEN");
    }
    // Stores a fully filled vehicle: the passport flag is 1 with series 4510 and issue date
    // 2010-03-15, and a trailer АВ1234 is set. The tests for an existing vehicle expect the card
    // to show exactly these values.
    int InsertAuto(const QString &gosnomer, const QString &model, const QString &color)
    {
        FModule->Connection().ExecuteSql(
            QString("INSERT INTO AUTO (GOSNOMER, MODEL, COLOR, OWNER_FIO, OWNER_SERNO, BOOLPASSPORT, DATAVIDAN, "
                    "BOOLPRISHEP, NUMPRISHEP, COMMENTS, CREATED_TIME) VALUES ('%1', '%2', '%3', 'Иванов И.И.', "
                    "'4510', 1, '2010-03-15', 1, 'АВ1234', 'Постоянный', CURRENT_TIMESTAMP)")
                .arg(gosnomer, model, color));
        return LastAutoId();
    }

private slots:
    // Each test function gets a new database. The global main window is created so the card can
    // update its label and check-in actions. CurrentAuto is reset so the previous test's vehicle
    // does not carry over.
    void init()
    {
        FDb = std::make_unique<TTestDb>();
        FModule = FDb->OpenDataModule();
        FormMain = new TFormMain(FDb->ProgramPath());
        CurrentAuto = TAuto();
    }
    void cleanup()
    {
        // Runs pending deleteLater calls first, so a card that scheduled its own deletion is
        // really gone before the check that the FormAuto pointer was cleared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(FormAuto, nullptr);
        delete FormMain;
        // The database goes last, after the main window that used it has been deleted.
        FDb.reset();
    }

    // A new card starts with no passport, no trailer, a disabled trailer-number field and a blank
    // issue date. Only ticking the trailer box enables the trailer-number field.
    void newVehicleIsStoredAndBecomesCurrent()
    {
        TModalAnswer answer;
        answer.Do(FillAndPress([](TFormAuto *card) {
            QCOMPARE(card->windowTitle(), QString("Транспортное средство"));
            QVERIFY(card->EditGosnomer->text().isEmpty());
            QVERIFY(card->rdNoPassport->isChecked());
            QVERIFY(!card->chPrishep->isChecked());
            QVERIFY(!card->edNumPrishep->isEnabled());
            QVERIFY(card->edDataVidan->text().trimmed().isEmpty());
            Type(card->EditGosnomer, "А123ВС77");
            Type(card->EditModel, "Лада");
            Type(card->EditColor, "Белый");
            card->chPrishep->setChecked(true);
            QVERIFY(card->edNumPrishep->isEnabled());
            Type(card->edNumPrishep, "ВХ4455");
            Type(card->EditFIO, "Петров П.П.");
            Type(card->EditPhone, "+7 900 000-00-00");
            Type(card->EditAddress, "ул. Ленина, 1");
            Type(card->EditDocument, "Водительское удостоверение 77 01 123456");
            card->MemoComment->insertPlainText("Ночует по чётным");
        }, "btnSave"));
        // Key 0 opens the card for a new vehicle; true means it was saved.
        QVERIFY(TFormAuto::ExecuteCard(0));
        QCOMPARE(answer.Pending(), 0);

        const int id = LastAutoId();
        QVERIFY(id > 0);
        QCOMPARE(Column(id, "GOSNOMER"), QString("А123ВС77"));
        QCOMPARE(Column(id, "MODEL"), QString("Лада"));
        QCOMPARE(Column(id, "COLOR"), QString("Белый"));
        QCOMPARE(Column(id, "BOOLPRISHEP"), QString("1"));
        QCOMPARE(Column(id, "NUMPRISHEP"), QString("ВХ4455"));
        QCOMPARE(Column(id, "OWNER_FIO"), QString("Петров П.П."));
        QCOMPARE(Column(id, "OWNER_PHONE"), QString("+7 900 000-00-00"));
        QCOMPARE(Column(id, "OWNER_ADDRESS"), QString("ул. Ленина, 1"));
        QCOMPARE(Column(id, "OWNER_DOCUMENT"), QString("Водительское удостоверение 77 01 123456"));
        // BOOLPASSPORT is 0 because the no-passport choice was left as it was, so the document
        // text is stored instead.
        QCOMPARE(Column(id, "BOOLPASSPORT"), QString("0"));
        QCOMPARE(Column(id, "COMMENTS"), QString("Ночует по чётным"));

        // The saved vehicle becomes current. The label joins number, model and colour with single
        // spaces. Check-in is enabled and check-out disabled, since the vehicle stands on no
        // place.
        QCOMPARE(CurrentAuto.Id, id);
        QCOMPARE(FormMain->LabelAutoSelected->text(), QString("А123ВС77 Лада Белый"));
        QVERIFY(FormMain->ActionAutoIn->isEnabled());
        QVERIFY(!FormMain->ActionAutoOut->isEnabled());
    }

    // The stored date 2010-03-15 is shown as 15.03.2010. Passport flag 1 shows the series field
    // and hides the document field.
    void existingVehicleIsShownAndUpdated()
    {
        const int id = InsertAuto("В777ОР77", "Volvo", "Синий");
        CurrentAuto = FModule->GetAutoById(id);
        FormMain->SetNewCurrentAuto(CurrentAuto);
        TModalAnswer answer;
        answer.Do(FillAndPress([](TFormAuto *card) {
            QCOMPARE(card->EditGosnomer->text(), QString("В777ОР77"));
            QCOMPARE(card->EditFIO->text(), QString("Иванов И.И."));
            QVERIFY(card->rdPassport->isChecked());
            QCOMPARE(card->edSerPassport->text(), QString("4510"));
            QVERIFY(card->edSerPassport->isVisible());
            QVERIFY(!card->EditDocument->isVisible());
            QCOMPARE(card->edDataVidan->text(), QString("15.03.2010"));
            QVERIFY(card->chPrishep->isChecked());
            QCOMPARE(card->edNumPrishep->text(), QString("АВ1234"));
            QCOMPARE(card->MemoComment->toPlainText(), QString("Постоянный"));
            Type(card->EditColor, "Чёрный");
            card->chPrishep->setChecked(false);
        }, "btnSave"));
        QVERIFY(TFormAuto::ExecuteCard(id));
        QCOMPARE(Column(id, "COLOR"), QString("Чёрный"));
        QCOMPARE(Column(id, "BOOLPRISHEP"), QString("0"));
        // Unticking the trailer box clears only the flag; the old trailer number stays in the row.
        QCOMPARE(Column(id, "NUMPRISHEP"), QString("АВ1234"));
        QCOMPARE(Column(id, "OWNER_SERNO"), QString("4510"));
        QCOMPARE(Column(id, "DATAVIDAN"), QString("2010-03-15"));
        // A count of 1 shows that the save updated the existing row and did not insert a second
        // one.
        QCOMPARE(AutoCount(), 1);
        // The vehicle saved is current, as it was saved.
        QCOMPARE(CurrentAuto.Id, id);
        QCOMPARE(CurrentAuto.Color, QString("Чёрный"));
    }

    // Seen records every window in order. Index 0 is the card closed with btnClose, 1 its
    // question, 2 the card closed by the window's own close, and 3 its question. Both ways of
    // closing ask Yes/No before dropping the typed text.
    void closeStoresNothing()
    {
        const int id = InsertAuto("В777ОР77", "Volvo", "Синий");
        TModalAnswer answer;
        // What was typed is dropped only after the operator agreed.
        answer.Do(FillAndPress([](TFormAuto *card) { Type(card->EditColor, "Чёрный"); }, "btnClose"));
        answer.Press("Yes");
        answer.Do([](QWidget *modal) {
            Type(Card(modal)->EditGosnomer, "Х001ХХ");
            modal->close();
        });
        answer.Press("Yes");
        // Neither an existing nor a new vehicle counts as saved when the card is closed.
        QVERIFY(!TFormAuto::ExecuteCard(id));
        QVERIFY(!TFormAuto::ExecuteCard(0));
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().at(1).Buttons, (QStringList{"Yes", "No"}));
        QCOMPARE(answer.Seen().at(3).Buttons, (QStringList{"Yes", "No"}));
        QCOMPARE(Column(id, "COLOR"), QString("Синий"));
        QCOMPARE(AutoCount(), 1);
        // Nothing was saved, so no vehicle became current after init cleared it.
        QCOMPARE(CurrentAuto.Id, 0);
    }

    // Only all three fields empty is refused. Any one of number, model or colour is enough, and
    // even a single blank in the number passes the check.
    void threeMainFields_data()
    {
        QTest::addColumn<QString>("gosnomer");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("color");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("all empty") << "" << "" << "" << false;
        QTest::newRow("single blank number") << " " << "" << "" << true;
        QTest::newRow("colour only") << "" << "" << "Зелёный" << true;
        QTest::newRow("model only") << "" << "ГАЗель" << "" << true;
    }
    void threeMainFields()
    {
        QFETCH(QString, gosnomer);
        QFETCH(QString, model);
        QFETCH(QString, color);
        QFETCH(bool, accepted);
        TModalAnswer answer;
        // Capturing by reference works here because the action runs inside ExecuteCard, while this
        // function's fetched values still exist.
        answer.Do(FillAndPress([&](TFormAuto *card) {
            Type(card->EditGosnomer, gosnomer);
            Type(card->EditModel, model);
            Type(card->EditColor, color);
            Type(card->EditFIO, "Сидоров");
        }, "btnSave"));
        if (!accepted) {
            answer.Press("Cancel");
            // The refused card is still open with what was typed.
            answer.Do([](QWidget *modal) {
                QCOMPARE(Card(modal)->EditFIO->text(), QString("Сидоров"));
                QTest::mouseClick(Card(modal)->btnClose, Qt::LeftButton);
            });
        }
        QCOMPARE(TFormAuto::ExecuteCard(0), accepted);
        QCOMPARE(answer.Pending(), 0);
        if (!accepted) {
            // Index 1 is the warning because index 0 is the card that raised it. The warning
            // offers only Cancel, and nothing is stored.
            QCOMPARE(answer.Seen().at(1).Text, NotFilled);
            QCOMPARE(answer.Seen().at(1).Buttons, QStringList({"Cancel"}));
            QCOMPARE(AutoCount(), 0);
            return;
        }
        const int id = LastAutoId();
        // The number is kept in its shown form: a lone blank is no number.
        QCOMPARE(Column(id, "GOSNOMER"), gosnomer.trimmed());
        QCOMPARE(Column(id, "COLOR"), color);
    }

    void documentSwitchKeepsThePassport()
    {
        TModalAnswer answer;
        answer.Do(FillAndPress([](TFormAuto *card) {
            Type(card->EditGosnomer, "Е555КХ99");
            // Choosing the passport shows its fields and hides the document field; choosing no
            // passport reverses this.
            QTest::mouseClick(card->rdPassport, Qt::LeftButton);
            QVERIFY(card->edSerPassport->isVisible());
            QVERIFY(card->edDataVidan->isVisible());
            QVERIFY(!card->EditDocument->isVisible());
            Type(card->edSerPassport, "4510");
            Type(card->edNumPassport, "123456");
            Type(card->edVidanPassport, "ОВД Тверской");
            card->edDataVidan->setDate(QDate(2012, 7, 1));
            QTest::mouseClick(card->rdNoPassport, Qt::LeftButton);
            QVERIFY(!card->edSerPassport->isVisible());
            QVERIFY(!card->edDataVidan->isVisible());
            QVERIFY(card->EditDocument->isVisible());
            Type(card->EditDocument, "Вид на жительство");
        }, "btnSave"));
        QVERIFY(TFormAuto::ExecuteCard(0));
        const int id = LastAutoId();
        QCOMPARE(Column(id, "BOOLPASSPORT"), QString("0"));
        QCOMPARE(Column(id, "OWNER_DOCUMENT"), QString("Вид на жительство"));
        // The passport values typed before switching are still stored, together with the document
        // text, even though BOOLPASSPORT is 0.
        QCOMPARE(Column(id, "OWNER_SERNO"), QString("4510"));
        QCOMPARE(Column(id, "OWNER_NUMPASSPORT"), QString("123456"));
        QCOMPARE(Column(id, "OWNER_VIDANPASSPORT"), QString("ОВД Тверской"));
        QCOMPARE(Column(id, "DATAVIDAN"), QString("2012-07-01"));
    }

    void emptyIssueDateIsStoredAsZero()
    {
        TModalAnswer answer;
        answer.Do(FillAndPress([](TFormAuto *card) {
            Type(card->EditGosnomer, "К100КК");
            QTest::mouseClick(card->rdPassport, Qt::LeftButton);
            card->edDataVidan->setDate(QDate(2015, 1, 20));
            // Delete empties the date again.
            card->edDataVidan->setFocus();
            QTest::keyClick(card->edDataVidan, Qt::Key_Delete);
            QVERIFY(card->edDataVidan->text().trimmed().isEmpty());
        }, "btnSave"));
        QVERIFY(TFormAuto::ExecuteCard(0));
        const int id = LastAutoId();
        // A cleared date reaches the record as the date value 0.0.
        QCOMPARE(FModule->GetAutoById(id).DATAVIDAN, 0.0);

        // The sentinel makes sure the comparison fails if the card never opened.
        QString shownDate = "<not shown>";
        answer.Do([&shownDate](QWidget *modal) {
            shownDate = Card(modal)->edDataVidan->text();
            QTest::mouseClick(Card(modal)->btnClose, Qt::LeftButton);
        });
        // Reopening and closing returns false; the blank date must show as blank and not as some
        // day.
        QVERIFY(!TFormAuto::ExecuteCard(id));
        QCOMPARE(shownDate.trimmed(), QString());
    }

    void tooLongTextsAreCutToTheColumns()
    {
        // 1200 letters is more than any of these columns is expected to hold.
        const QString tooLong(1200, QChar(0x0416)); // "Ж", a two-byte letter in UTF-8
        TModalAnswer answer;
        answer.Do(FillAndPress([&](TFormAuto *card) {
            for (QLineEdit *edit : card->findChildren<QLineEdit *>()) {
                // Skips the line edit inside the date field, so only text fields receive the long
                // text.
                if (card->edDataVidan->isAncestorOf(edit))
                    continue;
                edit->setFocus();
                edit->selectAll();
                edit->insert(tooLong);
            }
            card->MemoComment->setFocus();
            card->MemoComment->insertPlainText(tooLong);
            // The trailer box is ticked so the trailer-number field is enabled and its long text
            // is stored too.
            card->chPrishep->setChecked(true);
        }, "btnSave"));
        QVERIFY(TFormAuto::ExecuteCard(0));
        const int id = LastAutoId();
        QVERIFY(id > 0);
        for (const QString column : {"GOSNOMER", "MODEL", "COLOR", "OWNER_PHONE", "OWNER_FIO", "OWNER_ADDRESS",
                                     "OWNER_DOCUMENT", "OWNER_SERNO", "OWNER_NUMPASSPORT", "OWNER_VIDANPASSPORT",
                                     "NUMPRISHEP", "COMMENTS"}) {
            const int length = ColumnLength(column);
            // A positive length makes sure the expected string below is not empty.
            QVERIFY(length > 0);
            // Each column holds exactly its declared number of letters. A cut by bytes would keep
            // only half as many of these two-byte letters.
            QCOMPARE(Column(id, column), QString(length, QChar(0x0416)));
        }
    }

    void saveAndCheckInFollowsTheCheckInRule()
    {
        // The spy counts how many times the check-in command is triggered, which is what btnSaveIn
        // is expected to do.
        QSignalSpy checkIns(FormMain->ActionAutoIn, &QAction::triggered);
        TModalAnswer answer;
        answer.Do(FillAndPress([](TFormAuto *card) { Type(card->EditGosnomer, "Н001НН"); }, "btnSaveIn"));
        QVERIFY(TFormAuto::ExecuteCard(0));
        // The new vehicle is current before the check-in runs for it.
        QCOMPARE(CurrentAuto.Gosnomer, QString("Н001НН"));
        QCOMPARE(checkIns.size(), 1);

        // A vehicle on a place is saved, but no check-in opens for it.
        const int id = InsertAuto("В777ОР77", "Volvo", "Синий");
        // The place and an open stay (ACTION_TYPE 1 with no OUT_TIME) put the vehicle on place
        // A-01.
        FModule->Connection().ExecuteSql("INSERT INTO PLACES (ID, NAME) VALUES (1, 'A-01')");
        FModule->Connection().ExecuteSql(
            QString("INSERT INTO AUTO_ACTION (ID_AUTO, ACTION_TYPE, ACTION_TYPE2, IN_TIME, ID_PLACE, CREATED_TIME) "
                    "VALUES (%1, 1, 0, CURRENT_TIMESTAMP, 1, CURRENT_TIMESTAMP)").arg(id));
        CurrentAuto = FModule->GetAutoById(id);
        FormMain->SetNewCurrentAuto(CurrentAuto);
        answer.Do(FillAndPress([](TFormAuto *card) { Type(card->EditColor, "Чёрный"); }, "btnSaveIn"));
        QVERIFY(TFormAuto::ExecuteCard(id));
        QCOMPARE(Column(id, "COLOR"), QString("Чёрный"));
        // The count stays at 1: saving the parked vehicle triggered no second check-in.
        QCOMPARE(checkIns.size(), 1);
    }

    // Key 4242 does not exist. One message box with Cancel appears instead of the card, and the
    // call returns false.
    void missingVehicleIsReported()
    {
        TModalAnswer answer;
        answer.Press("Cancel");
        QVERIFY(!TFormAuto::ExecuteCard(4242));
        QCOMPARE(answer.Pending(), 0);
        QCOMPARE(answer.Seen().size(), 1);
        QCOMPARE(answer.Seen().at(0).Text, QString("Транспортное средство не найдено!\nПовторите операцию."));
    }
};

// QTEST_MAIN creates the application object that the widgets need before the test runs.
QTEST_MAIN(TestAutosCard)
#include "test_autos_card.moc"
