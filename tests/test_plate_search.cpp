// Registration numbers found whatever the case, the Latin or Cyrillic
// look-alike letters, the blanks and dashes: the key, the trigger that keeps
// it, the data module's lists, the vehicles list window and the card's hint.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "data/PlateIndex.h"
#include "data/UnitData.h"
#include "platform/DataGrid.h"
#include "reports/ReportTexts.h"
#include "shell/UnitAutoForm.h"
#include "shell/UnitAutos.h"
#include "shell/UnitMain.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/ShellFixture.h"
#include "tests/support/StoreRows.h"

using namespace StoreRows;

namespace {

// Collects each vehicle's stored number, in list order.
QStringList Numbers(const TAutoList &list)
{
    QStringList numbers;
    for (const TAuto &vehicle : list)
        numbers << vehicle.Gosnomer;
    return numbers;
}

// The car park of the search cases.
void SeedNumbers()
{
    // Numbers in mixed spellings: lower case, blanks, dashes, a region suffix. "ОР1990" contains
    // "ОР199", so contains-searches for the shorter one find both.
    for (const char *number : {"ОР199", "ор 200", "А123ВС 77", "X-777-XX", "Д001ДД", "ОР1990"})
        AddAuto(QString::fromUtf8(number));
}

} // namespace

class TestPlateSearch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // Each row pairs a spelling with its key. The key is upper case, Latin look-alikes become
    // Cyrillic, and blanks, dashes, tabs and no-break spaces are dropped. For example "a-123-bc
    // 77" becomes "А123ВС77".
    void keyOfANumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("key");
        QTest::newRow("cyrillic lower case") << "ор199" << "ОР199";
        QTest::newRow("latin look-alikes") << "OP199" << "ОР199";
        QTest::newRow("blanks") << "О Р 199" << "ОР199";
        QTest::newRow("dashes and region") << "a-123-bc 77" << "А123ВС77";
        QTest::newRow("long dashes, tab, no-break space") << "А\u2013123\u2014ВС\t77\u00A0" << "А123ВС77";
        // Twelve Latin letters, each with a Cyrillic look-alike, mapped in order.
        QTest::newRow("all twelve latin") << "abekmhopctyx" << "АВЕКМНОРСТУХ";
        QTest::newRow("other cyrillic letters kept") << "д001жж" << "Д001ЖЖ";
        // A letter with no look-alike is only upper-cased.
        QTest::newRow("other latin letters kept") << "z9q" << "Z9Q";
        QTest::newRow("empty") << "" << "";
    }
    void keyOfANumber()
    {
        QFETCH(QString, number);
        QFETCH(QString, key);
        // PlateKey is the pure function; the next case checks the database side against the same
        // rows.
        QCOMPARE(PlateKey(number), key);
    }

    // The trigger keeps the same key for rows written by any statement.
    void storedKeyIsTheSameKey_data() { keyOfANumber_data(); }
    void storedKeyIsTheSameKey()
    {
        QFETCH(QString, number);
        QFETCH(QString, key);
        TTestDb db;
        db.OpenDataModule();
        TAuto vehicle;
        vehicle.Gosnomer = "Т000ТТ";
        // Added through the data module, so this path stores the key too. "Т000ТТ" has nothing to
        // strip, so its key is the number itself.
        vehicle.Id = DModule->AddAuto(&vehicle);
        QCOMPARE(Scalar(QString("SELECT NUMBER_KEY FROM AUTO WHERE ID = %1").arg(vehicle.Id)), QString("Т000ТТ"));
        // Inserted directly through StoreRows, so only the trigger can fill the key.
        const int raw = AddAuto(number);
        QCOMPARE(Scalar(QString("SELECT NUMBER_KEY FROM AUTO WHERE ID = %1").arg(raw)), key);
        // One vehicle not deleted per number: the second row gives the number up.
        DModule->Connection().ExecuteSql(QString("UPDATE AUTO SET IS_DELETED = 1 WHERE ID = %1").arg(raw));
        vehicle.Gosnomer = number;
        // An update through the data module must recompute the key from the new number.
        QVERIFY(DModule->UpdateAuto(&vehicle));
        QCOMPARE(Scalar(QString("SELECT NUMBER_KEY FROM AUTO WHERE ID = %1").arg(vehicle.Id)), key);
    }

    void lookAlikeMatchingOnTheLists_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("cyrillic lower case") << "ор199" << QStringList{"ОР199", "ОР1990"};
        QTest::newRow("latin upper case") << "OP199" << QStringList{"ОР199", "ОР1990"};
        QTest::newRow("blanks") << "О Р 199" << QStringList{"ОР199", "ОР1990"};
        // The desk stores a number in its shown form: upper case, Cyrillic letters.
        QTest::newRow("stored with blanks") << "op200" << QStringList{"ОР 200"};
        // Blanks in the typed text and dashes in the stored number both vanish from the keys, so
        // "Х777" is found inside.
        QTest::newRow("stored with dashes, typed with blanks") << "x 777" << QStringList{"Х-777-ХХ"};
        QTest::newRow("middle of the number") << "123 bc" << QStringList{"А123ВС 77"};
        QTest::newRow("letter without look-alike") << "д001" << QStringList{"Д001ДД"};
        QTest::newRow("no match") << "ОР201" << QStringList{};
        // "%" is matched as a character, not a wildcard, so it finds nothing.
        QTest::newRow("percent is literal") << "ОР%" << QStringList{};
    }
    void lookAlikeMatchingOnTheLists()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        TTestDb db;
        db.OpenDataModule();
        SeedNumbers();
        // One place holds every stay.
        const int place = AddPlace("1");
        // One stay with one payment for every vehicle, for the stays and payments lists.
        const QStringList all = Numbers(DModule->GetAutoList(QString()));
        StoreRows::OpenShift();
        // Each vehicle gets a 100 payment and a closed stay linked to it, so the payments and
        // stays lists carry one row per vehicle.
        for (const TAuto &vehicle : DModule->GetAutoList(QString())) {
            TPayment payment;
            payment.AutoId = vehicle.Id;
            payment.Summa = 100;
            payment.Id = DModule->AddPayment(&payment);
            AddStay(vehicle.Id, place, MinutesAgo(600), 2, MinutesAgo(500), 0, payment.Id);
        }
        QCOMPARE(all.size(), 6);
        // PlateKeyContains gives a bare condition. The auto and payment lists take it behind " AND
        // ".
        const QString condition = " AND " + PlateKeyContains(typed);
        QStringList autos = Numbers(DModule->GetAutoList(condition));
        autos.sort();
        QCOMPARE(autos, found);
        QStringList payments;
        for (const TPayment &payment : DModule->GetPaymentList(condition))
            payments << payment.Gosnomer;
        payments.sort();
        QCOMPARE(payments, found);
        // The reports' number filter, as the entries report appends it.
        QStringList stays;
        // NumberContainsCondition is passed as it is, without an added " AND ".
        for (const TVisit &visit : DModule->GetAllAutoVisitList(NumberContainsCondition(typed)))
            stays << visit.Gosnomer;
        stays.sort();
        QCOMPARE(stays, found);
    }

    void onlyBlanksAndDashesFilterNothing()
    {
        // Text of only blanks and dashes reduces to an empty key. Both builders then return
        // nothing, so callers must not append " AND " on its own (see how the index case handles
        // it).
        QVERIFY(PlateKeyContains(" - ").isEmpty());
        QVERIFY(NumberContainsCondition("--").isEmpty());
    }

    void vehiclesListFindsTheNumberAndKeepsTheOtherFields_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("ор199") << "ор199" << QStringList{"ОР199", "ОР1990"};
        QTest::newRow("OP199") << "OP199" << QStringList{"ОР199", "ОР1990"};
        QTest::newRow("О Р 199") << "О Р 199" << QStringList{"ОР199", "ОР1990"};
        // The comment field still filters, on "постоянный клиент".
        QTest::newRow("comment as before") << "постоянный" << QStringList{"Д001ДД"};
        // The upper-case spelling finds no comment, because comments keep the database's own
        // comparison, unlike numbers.
        QTest::newRow("comment still as the database compares") << "ПОСТОЯННЫЙ" << QStringList{};
        // An apostrophe must yield no rows and no error window.
        QTest::newRow("apostrophe") << "О'" << QStringList{};
    }
    void vehiclesListFindsTheNumberAndKeepsTheOtherFields()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        TShellFixture shell;
        SeedNumbers();
        // Gives one vehicle a comment for the comment filter rows.
        Exec("UPDATE AUTO SET COMMENTS = 'постоянный клиент' WHERE GOSNOMER = 'Д001ДД'");
        // The list window is created by hand and deleted at the end, so each data row starts
        // fresh.
        FormAutos = new TFormAutos;
        FormAutos->show();
        QVERIFY(QTest::qWaitForWindowExposed(FormAutos));
        TModalAnswer answer; // an error box would be an unexpected modal window
        FormAutos->EditStringFilter->setText(typed);
        QTest::mouseClick(FormAutos->ButtonFilter, Qt::LeftButton);
        // The filter read finishes later than the click, so this waits until the window stops
        // reading.
        QTRY_VERIFY(!FormAutos->IsReading());
        QStringList shown;
        // Collects the number as the grid displays it, only for the rows it shows.
        const int field = FormAutos->Table->FieldIndex("GOSNOMER");
        for (int row : FormAutos->Grid->ShownRows())
            shown << FormAutos->Table->DisplayText(row, field);
        shown.sort();
        // Any error box would have been recorded by the answer object.
        QVERIFY(answer.Seen().isEmpty());
        QCOMPARE(shown, found);
        delete FormAutos;
    }

    // The index answers exactly as the database's LIKE on the stored key,
    // whichever spelling is stored or typed.
    void indexFindsWhatTheLikeQueryFinds_data()
    {
        QTest::addColumn<QString>("typed");
        // Typed texts covering look-alikes, blanks, dashes, wildcard characters, single letters,
        // and text that is only separators.
        for (const char *typed : {"ор199", "OP199", "О Р 199", "op 19", "199", "99", "9", "о", "O", "x-7", "х 777",
                                  "77", "777", "7777", "а123вс", "A123BC77", "123 bc", "3в", "д001", "Д001ДД",
                                  "ОР201", "ОР%", "_", "%", "E", "е", "М-М", "мм", "ммм", "abekmhopctyx",
                                  "z9q", "Z9", "  -", "1990", "0ОР"})
            QTest::newRow(typed) << QString::fromUtf8(typed);
    }
    void indexFindsWhatTheLikeQueryFinds()
    {
        QFETCH(QString, typed);
        TTestDb db;
        db.OpenDataModule();
        SeedNumbers();
        // More stored spellings, including "%" and "_", so the index must treat them literally as
        // LIKE on the key does.
        for (const char *number : {"ор 1990", "OP-199", "x777xx", "Х 777 ХХ 777", "777777", "м-ммм", "ABEKMHOPCTYX",
                                   "Z9Q-50", "z9q", "Е000ЕЕ", "e 0", "100%", "A_1", "ОРОРОР", "Д0-01"})
            AddAuto(QString::fromUtf8(number));
        // A vehicle with no number at all.
        AddAuto(QString());
        const int gone = AddAuto("ОР199 СНЯТ");
        // Deleted, so it stays out of the list that builds the index and must never be found.
        Exec(QString("UPDATE AUTO SET IS_DELETED = 1 WHERE ID = %1").arg(gone));
        const int renamed = AddAuto("Т000ТТ");
        TPlateIndex index;
        for (const TAuto &vehicle : DModule->GetAutoList(QString()))
            index.Put(vehicle.Id, vehicle.Gosnomer);
        // Written after the index was built, as events bring them.
        Exec(QString("UPDATE AUTO SET GOSNOMER = 'op-1999' WHERE ID = %1").arg(renamed));
        index.Put(renamed, "op-1999");
        // Added after the build, as an event would bring it.
        const int late = AddAuto("о р 19 9");
        index.Put(late, "о р 19 9");

        const QString condition = PlateKeyContains(typed);
        QList<int> expected;
        // An empty condition lists every vehicle, which is what the index must return for a key
        // with no letters.
        for (const TAuto &vehicle : DModule->GetAutoList(condition.isEmpty() ? QString() : " AND " + condition))
            expected << vehicle.Id;
        // Sorted, so Find must return ids in ascending order.
        std::sort(expected.begin(), expected.end());
        QCOMPARE(index.Find(typed), expected);
        QVERIFY(!index.Find(typed).contains(gone));
    }

    // Typing alone narrows the rows, from the index, and a vehicle another
    // desk checks in is found with the next letter.
    void vehiclesListRowsFollowTyping()
    {
        TShellFixture shell;
        shell.Login(ManagerLogin, ManagerPassword);
        SeedNumbers();
        // A place for the check-in the other connection writes.
        const int place = AddPlace("1");
        FormAutos = new TFormAutos;
        FormAutos->show();
        QVERIFY(QTest::qWaitForWindowExposed(FormAutos));
        // The first full read. After it, typing should be served without the database.
        FormAutos->RefreshTable();
        QTRY_VERIFY(!FormAutos->IsReading());
        auto shown = [] {
            QStringList numbers;
            const int field = FormAutos->Table->FieldIndex("GOSNOMER");
            for (int row : FormAutos->Grid->ShownRows())
                numbers << FormAutos->Table->DisplayText(row, field);
            numbers.sort();
            return numbers;
        };
        QCOMPARE(shown().size(), 6);
        // The count of statements before typing. It must not change while the filter narrows.
        const qint64 before = TDbQuery::ExecutedCount();
        // Typing alone narrows the rows, with no button pressed.
        QTest::keyClicks(FormAutos->EditStringFilter, "op1");
        QCOMPARE(shown(), (QStringList{"ОР199", "ОР1990"}));
        QTest::keyClicks(FormAutos->EditStringFilter, "990");
        QCOMPARE(shown(), QStringList{"ОР1990"});
        QCOMPARE(TDbQuery::ExecutedCount(), before);
        {
            TDbConnection other;
            other.Open(shell.Db.DatabaseFile(), "SYSDBA", "gravelpit");
            // A new vehicle plus a check-in for it, both from the other connection. MAX(ID) picks
            // the vehicle just inserted.
            other.ExecuteSql("INSERT INTO AUTO (GOSNOMER) VALUES ('ор-19900')");
            other.ExecuteSql(QString("INSERT INTO AUTO_ACTION (ID_AUTO, ACTION_TYPE, ID_PLACE, IN_TIME, CREATED_TIME) "
                                     "SELECT MAX(ID), 1, %1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP FROM AUTO")
                                 .arg(place));
        }
        // Each attempt deletes the last letter and types "0" again, re-applying "op1990" until the
        // event has put the new vehicle into the index. The new vehicle shows its raw stored
        // spelling.
        QTRY_VERIFY_WITH_TIMEOUT((QTest::keyClick(FormAutos->EditStringFilter, Qt::Key_Backspace),
                                  QTest::keyClicks(FormAutos->EditStringFilter, "0"),
                                  shown() == QStringList({"ОР1990", "ор-19900"})),
                                 5000);
        // Clearing the filter shows all seven vehicles.
        FormAutos->EditStringFilter->selectAll();
        QTest::keyClick(FormAutos->EditStringFilter, Qt::Key_Backspace);
        QCOMPARE(shown().size(), 7);
        delete FormAutos;
    }

    void cardWarnsOfTheSameNumberAndRefusesIt()
    {
        TShellFixture shell;
        shell.Login(ManagerLogin, ManagerPassword);
        // The number the card must warn about.
        AddAuto("ОР199");
        TModalAnswer answer;
        bool warned = false;
        bool quietForOthers = false;
        // The first modal is the card. "op-199" shows the warning naming ОР199, "op-198" hides it,
        // and "o p 199" is then saved.
        answer.Do([&](QWidget *modal) {
            auto *card = qobject_cast<TFormAuto *>(modal);
            card->EditGosnomer->setText("op-199");
            warned = card->LabelSameNumber->isVisible()
                     && card->LabelSameNumber->text().contains("ОР199");
            card->EditGosnomer->setText("op-198");
            quietForOthers = !card->LabelSameNumber->isVisible();
            card->EditGosnomer->setText("o p 199");
            card->EditModel->setText("Лада");
            // Queued, so the click runs after this callback returns, inside the card's own event
            // loop.
            QMetaObject::invokeMethod(card->btnSave, &QPushButton::click, Qt::QueuedConnection);
        });
        // Answers "No" to the question raised by saving the same number.
        answer.Press("No");
        // Refused, the card is still open with what was typed.
        QString keptNumber;
        // The card is still open with the typed text. This answer records that text and closes the
        // card.
        answer.Do([&](QWidget *modal) {
            auto *card = qobject_cast<TFormAuto *>(modal);
            keptNumber = card ? card->EditGosnomer->text() : QString("<not the card>");
            modal->close();
        });
        answer.Press("Yes");
        // ExecuteCard reports that nothing was saved.
        QVERIFY(!TFormAuto::ExecuteCard(0));
        QVERIFY(warned);
        QVERIFY(quietForOthers);
        QCOMPARE(keptNumber, QString("o p 199"));
        // Only the seeded vehicle holds the key.
        QCOMPARE(Scalar("SELECT COUNT(*) FROM AUTO WHERE NUMBER_KEY = 'ОР199'"), QString("1"));
    }

    void startUpGivesAnOlderDatabaseTheKey()
    {
        TTestDb db;
        // Removes the trigger, both indexes and the key column to get the older schema. It then
        // adds a lower-case number and a row with no number.
        db.Isql("DROP TRIGGER AUTO_NUMBER_KEY; DROP INDEX UX_AUTO_NUMBER_KEY; DROP INDEX IX_AUTO_NUMBER_KEY; "
                "ALTER TABLE AUTO DROP NUMBER_KEY; COMMIT;"
                "INSERT INTO AUTO (GOSNOMER) VALUES ('op 199'); INSERT INTO AUTO (GOSNOMER) VALUES (NULL); COMMIT;");
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'NUMBER_KEY';"),
                 QString("0"));
        // Opening the data module must add the column, indexes and trigger back, and fill the
        // keys.
        db.OpenDataModule();
        // The number typed long ago is shown in the one form the desk keeps.
        QCOMPARE(Numbers(DModule->GetAutoList(" AND " + PlateKeyContains("ОР1"))), QStringList{"ОР 199"});
        // Closed before the isql checks read the schema.
        db.CloseDataModule();
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_AUTO_NUMBER_KEY';"),
                 QString("1"));
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'UX_AUTO_NUMBER_KEY';"),
                 QString("1"));
        QCOMPARE(db.IsqlValue("SELECT NUMBER_KEY FROM AUTO WHERE GOSNOMER = 'ОР 199';"), QString("ОР199"));
        // Rows written afterwards get their key from the trigger.
        db.Isql("INSERT INTO AUTO (GOSNOMER) VALUES ('x-1'); COMMIT;");
        // The restored trigger keys rows written after start-up: "x-1" gets "Х1".
        QCOMPARE(db.IsqlValue("SELECT NUMBER_KEY FROM AUTO WHERE GOSNOMER = 'x-1';"), QString("Х1"));
    }
};

// QTEST_MAIN supplies main() and runs every private slot.
QTEST_MAIN(TestPlateSearch)
#include "test_plate_search.moc"
