// The gate's log of barrier openings and the open stays a camera's plate is
// matched against: stored, refused, read back, and made by the start-up in
// an older database.
#include <QtTest>

#include "data/UnitData.h"
#include "devices/Plates.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

using namespace StoreRows;

namespace {

int AdminId()
{
    return Scalar("SELECT ID FROM USERS WHERE LOGIN = 'admin'").toInt();
}

// Builds a manual opening at the entry gate by the admin user with the given reason; Automatic,
// the camera fields and OpenedTime keep their defaults, and the refusal cases then override Gate
// and UserId.
TGateOpening ByHand(const QString &AReason)
{
    TGateOpening opening;
    opening.Gate = QStringLiteral("Въезд");
    opening.UserId = AdminId();
    opening.Reason = AReason;
    return opening;
}

} // namespace

// Each slot builds its own TTestDb, so no rows pass from one case to the next; raw checks go
// through Scalar while the module is open, or through isql after CloseDataModule.
class TestStoreGate : public QObject {
    Q_OBJECT
private slots:
    // One automatic opening tied to a stay and one manual opening with a failure text are stored,
    // read back field by field, filtered, and then checked in the raw GATE_LOG columns.
    void openingsStoredAndReadBack()
    {
        TTestDb db;
        db.OpenDataModule();
        TAuto car;
        car.Id = AddAuto("А123ВС77");
        TPayment none;
        // StartVisit creates the only AUTO_ACTION row, so the unfiltered SELECT at the next line
        // picks that stay's id.
        QVERIFY(DModule->StartVisit(&car, nullptr, &none, 0));
        const int stay = Scalar("SELECT ID FROM AUTO_ACTION").toInt();

        TGateOpening automatic;
        automatic.OpenedTime = At(2026, 12, 13, 9, 15, 43);
        automatic.Gate = QStringLiteral("Въезд");
        automatic.Automatic = true;
        automatic.Camera = QStringLiteral("gate-hik");
        automatic.Plate = QStringLiteral("A123BC77");
        // The event time is one second before the opening time, and both must come back unchanged
        // and not merged.
        automatic.EventTime = At(2026, 12, 13, 9, 15, 42);
        automatic.ActionId = stay;
        // AddGateOpening answers the new row's id; the refusal cases show that it answers 0 and
        // writes nothing when it refuses.
        QVERIFY(DModule->AddGateOpening(automatic) > 0);
        TGateOpening manual = ByHand(QStringLiteral("Скорая помощь"));
        manual.OpenedTime = At(2026, 12, 13, 10, 0);
        manual.Failure = QStringLiteral("Контроллер шлагбаума не ответил.");
        QVERIFY(DModule->AddGateOpening(manual) > 0);

        // An empty filter lists every opening. The automatic one comes first; it was both added
        // first and opened earlier, at 9:15 against 10:00.
        const TGateOpeningList openings = DModule->GetGateOpeningList(QString());
        QCOMPARE(openings.size(), 2);
        QVERIFY(openings[0].Automatic);
        QCOMPARE(openings[0].Camera, automatic.Camera);
        QCOMPARE(openings[0].Plate, automatic.Plate);
        QCOMPARE(openings[0].EventTime, automatic.EventTime);
        QCOMPARE(openings[0].OpenedTime, automatic.OpenedTime);
        QCOMPARE(openings[0].ActionId, stay);
        // UserId was never set on the automatic opening; it reads back as 0, and the isql check
        // below shows that it is stored as NULL.
        QCOMPARE(openings[0].UserId, 0);
        QVERIFY(openings[0].Failure.isEmpty());
        QVERIFY(!openings[1].Automatic);
        QCOMPARE(openings[1].Reason, manual.Reason);
        QCOMPARE(openings[1].UserId, AdminId());
        // UserName is not set on the stored opening, so the list fills it in from the operator's
        // user row.
        QVERIFY(!openings[1].UserName.isEmpty());
        QCOMPARE(openings[1].Failure, manual.Failure);
        // The filter is raw SQL that is appended after the list's own conditions, so it starts
        // with AND and names the GATE_LOG table.
        QCOMPARE(DModule->GetGateOpeningList(" AND GATE_LOG.AUTOMATIC = 0").size(), 1);

        db.CloseDataModule();
        // The automatic row keeps REASON and USER_ID as NULL, so an empty reason and a zero user
        // are not written as values.
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM GATE_LOG WHERE AUTOMATIC = 1 AND REASON IS NULL "
                              "AND USER_ID IS NULL AND CAMERA = 'gate-hik';"),
                 QStringLiteral("1"));
        QCOMPARE(db.IsqlValue("SELECT REASON FROM GATE_LOG WHERE AUTOMATIC = 0;"), QStringLiteral("Скорая помощь"));
    }

    // Each row breaks exactly one rule. A manual opening needs a reason that is not blank and an
    // operator, and every opening needs a gate name that is not blank. Strings made only of spaces
    // count as missing.
    void refusals_data()
    {
        QTest::addColumn<QString>("gate");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("withUser");
        QTest::newRow("by hand without a reason") << "Въезд" << "" << true;
        QTest::newRow("by hand, reason of blanks") << "Въезд" << "   " << true;
        QTest::newRow("by hand without an operator") << "Въезд" << "Проверка" << false;
        QTest::newRow("no gate") << " " << "Проверка" << true;
    }
    void refusals()
    {
        QFETCH(QString, gate);
        QFETCH(QString, reason);
        QFETCH(bool, withUser);
        TTestDb db;
        db.OpenDataModule();
        TGateOpening opening = ByHand(reason);
        opening.Gate = gate;
        // UserId 0 stands for "no operator"; this is the same value that an automatic opening
        // carries.
        if (!withUser)
            opening.UserId = 0;
        QCOMPARE(DModule->AddGateOpening(opening), 0);
        // A refusal leaves GATE_LOG empty, so nothing is written in part before the check.
        QCOMPARE(Scalar("SELECT COUNT(*) FROM GATE_LOG"), QStringLiteral("0"));
    }

    // What a camera sent is cut to the columns rather than losing the row.
    void cameraTextsCutToTheirColumns()
    {
        TTestDb db;
        db.OpenDataModule();
        TGateOpening opening;
        opening.Gate = QStringLiteral("Выезд");
        opening.Automatic = true;
        // Both strings are 300 characters long, well past the column widths checked below: 100 for
        // the camera and 50 for the plate.
        opening.Camera = QString(300, QChar(u'к'));
        opening.Plate = QString(300, QChar(u'Х'));
        // The opening is stored (id > 0) even though the texts are too long; only their tails are
        // dropped.
        QVERIFY(DModule->AddGateOpening(opening) > 0);
        const TGateOpening stored = DModule->GetGateOpeningList(QString()).first();
        QCOMPARE(stored.Camera, opening.Camera.left(100));
        QCOMPARE(stored.Plate, opening.Plate.left(50));
    }

    // Only open stays, each with the key a camera's read is matched by.
    void openStayKeys()
    {
        TTestDb db;
        db.OpenDataModule();
        TPayment none;
        TAuto inside;
        // The plate is entered in lower-case Latin with spaces. The key below is the same plate
        // with the spaces removed, in upper-case Cyrillic.
        inside.Id = AddAuto("a 123 bc 77");
        QVERIFY(DModule->StartVisit(&inside, nullptr, &none, 0));
        TAuto left;
        left.Id = AddAuto("К456МН177");
        QVERIFY(DModule->StartVisit(&left, nullptr, &none, 0));
        // The stay is closed again, so this vehicle must not appear among the keys.
        QVERIFY(DModule->StopVisit(&left, QString()));
        TAuto never;
        // This vehicle never had a stay, so it is left out too.
        never.Id = AddAuto("Х777ХХ99");

        const TOpenStayKeyList keys = DModule->GetOpenStayKeys();
        QCOMPARE(keys.size(), 1);
        QCOMPARE(keys[0].AutoId, inside.Id);
        // Stored in the shown form: upper case, Cyrillic letters.
        QCOMPARE(keys[0].Gosnomer, QStringLiteral("А 123 ВС 77"));
        QCOMPARE(keys[0].NumberKey, QStringLiteral("А123ВС77"));
        QCOMPARE(keys[0].ActionId,
                 Scalar(QStringLiteral("SELECT ID FROM AUTO_ACTION WHERE ID_AUTO = %1").arg(inside.Id)).toInt());
        // A camera's misread of the plate finds the stay as a suggestion.
        const TPlateMatch match = MatchPlate(ReadPlate("A123BO77").Key, {keys[0].NumberKey});
        // The read "A123BO77" differs from the stay's plate in one letter (O for C). MatchPlate
        // reports it as a misread rather than as no match.
        QCOMPARE(int(match.Kind), int(TPlateMatchKind::Misread));
    }

    void olderDatabaseGetsTheGateLogAtStart()
    {
        TTestDb db;
        // Brings the database back to a schema without the gate log by dropping the table and its
        // generator. The system-table count then confirms the table is gone before the module
        // starts.
        db.Isql("DROP TABLE GATE_LOG; DROP GENERATOR GEN_GATE_LOG_ID; COMMIT;");
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'GATE_LOG';"),
                 QStringLiteral("0"));
        db.OpenDataModule();
        // The first start must have created the table and its generator, otherwise this insert
        // would fail.
        QVERIFY(DModule->AddGateOpening(ByHand(QStringLiteral("Проверка"))) > 0);
        db.CloseDataModule();
        db.OpenDataModule(); // a second start leaves the table as it is
        // The row from the first start is still there, so the second start did not drop and
        // recreate the table.
        QCOMPARE(DModule->GetGateOpeningList(QString()).size(), 1);
        db.CloseDataModule();
        // The start also creates the index IX_GATE_LOG_OPENED; the count of 1 shows it exists
        // once.
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_GATE_LOG_OPENED';"),
                 QStringLiteral("1"));
    }

    // The gate settings text starts out empty. It is saved whole, it is replaced by the next save,
    // and a text that is too long is refused without touching what is stored.
    void gateSettingsStoredWholeAndRefusedWhenTooLong()
    {
        TTestDb db;
        db.OpenDataModule();
        QCOMPARE(DModule->GetGateSettingsText(), QString());
        // A text well past OPTIONS.VAL, Cyrillic among it.
        const QString first = QStringLiteral("{\"камера\": \"%1\"}").arg(QString(3000, QChar(u'ж')));
        QVERIFY(DModule->SetGateSettingsText(first));
        QCOMPARE(DModule->GetGateSettingsText(), first);
        const QString second = QStringLiteral("{}");
        QVERIFY(DModule->SetGateSettingsText(second));
        // 8001 characters is refused. The text stored before it, "{}", must still read back.
        QVERIFY(!DModule->SetGateSettingsText(QString(8001, QChar(u'x'))));
        QCOMPARE(DModule->GetGateSettingsText(), second);
        db.CloseDataModule();
        // Two successful saves leave a single row, so each save replaces the row rather than
        // adding another.
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM GATE_SETTINGS;"), QStringLiteral("1"));
    }

    // Every event is kept, the ones that matched nothing too; what came of it
    // later is written onto it, and the period reads exactly its days.
    void eventsStoredWhateverCameOfThem()
    {
        TTestDb db;
        db.OpenDataModule();
        TAuto car;
        car.Id = AddAuto("А123ВС77");
        TPayment none;
        QVERIFY(DModule->StartVisit(&car, nullptr, &none, 0));
        const int stay = Scalar("SELECT ID FROM AUTO_ACTION").toInt();

        // This event matched nothing: it has no gates, no outcome and no stay. It was received at
        // 23:59:59 on the 12th, one second before the day that is queried.
        TGateEvent unknown;
        unknown.ReceivedTime = At(2026, 12, 12, 23, 59, 59);
        unknown.Camera = QStringLiteral("cam-in");
        unknown.Plate = QStringLiteral("x999xx99");
        unknown.PlateKey = QStringLiteral("Х999ХХ99");
        TGateEvent misread;
        misread.ReceivedTime = At(2026, 12, 13, 8, 0);
        misread.EventTime = At(2026, 12, 13, 7, 59, 58);
        misread.Camera = QStringLiteral("cam-out");
        misread.Gates = QStringLiteral("Выезд");
        misread.Exit = true;
        misread.Plate = QStringLiteral("А123ВО77");
        misread.PlateKey = misread.Plate;
        misread.Outcome = TGateEventOutcome::Suggestion;
        misread.Picture = QStringLiteral("20261213-080000-000-abcdef12.jpg");
        // A copy of the unknown event at 00:00 on the 14th, the first moment after the queried
        // day. Together with the first event, it checks both ends of the range.
        TGateEvent tomorrow = unknown;
        tomorrow.ReceivedTime = At(2026, 12, 14, 0, 0);
        int ids[3] = {};
        int i = 0;
        for (const TGateEvent &event : {unknown, misread, tomorrow}) {
            // AddGateEvent answers the new id; the three ids are kept for the outcome update, the
            // link and the raw check.
            ids[i] = DModule->AddGateEvent(event);
            QVERIFY(ids[i++] > 0);
        }
        // The suggestion becomes Opened and is tied to the stay; the vehicle is not passed here.
        QVERIFY(DModule->SetGateEventOutcome(ids[1], TGateEventOutcome::Opened, stay));
        // An id past the last one stored matches no row, so SetGateEventOutcome answers false.
        QVERIFY(!DModule->SetGateEventOutcome(ids[2] + 100, TGateEventOutcome::Opened, stay));
        TGateOpening opening;
        opening.Gate = QStringLiteral("Выезд");
        opening.Automatic = true;
        // EventId ties the opening to the event; the raw check at the end shows it stored in
        // GATE_LOG.ID_GATE_EVENT.
        opening.EventId = ids[1];
        QVERIFY(DModule->AddGateOpening(opening) > 0);

        // A range from the 13th to the 13th covers that whole day. Only the misread event falls in
        // it: 23:59:59 on the 12th and 00:00 on the 14th are both outside.
        const TGateEventList day = DModule->GetGateEventList({QDate(2026, 12, 13), QDate(2026, 12, 13)});
        QCOMPARE(day.size(), 1);
        QCOMPARE(day[0].Id, ids[1]);
        QCOMPARE(int(day[0].Outcome), int(TGateEventOutcome::Opened));
        QCOMPARE(day[0].ActionId, stay);
        // AutoId was never set on the event; the list gets it through the stay.
        QCOMPARE(day[0].AutoId, car.Id); // the vehicle of the stay picked
        QCOMPARE(day[0].Gosnomer, QStringLiteral("А123ВС77"));
        QCOMPARE(day[0].StayOutTime, 0.0); // still inside
        QCOMPARE(day[0].EventTime, misread.EventTime);
        QCOMPARE(day[0].Picture, misread.Picture);
        QVERIFY(day[0].Exit);
        // An empty range means no date bound, so all three events come back.
        QCOMPARE(DModule->GetGateEventList({}).size(), 3);
        QCOMPARE(DModule->GetGateOpeningList(QString()).first().EventId, ids[1]);

        db.CloseDataModule();
        // The unmatched event stores outcome 0 and not-exit, and no vehicle or stay (shown as 0
        // through COALESCE). Its plate key is kept as given.
        QCOMPARE(db.IsqlValue(QStringLiteral("SELECT OUTCOME || '|' || IS_EXIT || '|' || COALESCE(ID_AUTO, 0) || '|' || "
                                             "COALESCE(ID_AUTO_ACTION, 0) || '|' || PLATE_KEY FROM GATE_EVENTS "
                                             "WHERE ID = %1;").arg(ids[0])),
                 QStringLiteral("0|0|0|0|Х999ХХ99"));
        QCOMPARE(db.IsqlValue(QStringLiteral("SELECT ID_GATE_EVENT FROM GATE_LOG;")), QString::number(ids[1]));
    }

    // A database of the previous version: the events' table, and the column
    // that ties an opening to its event, come with the start-up.
    void olderDatabaseGetsTheEventsAtStart()
    {
        TTestDb db;
        // Takes the schema back to before events: the index, the events table and its generator go
        // first, then GATE_LOG's link column, with a commit after each group.
        db.Isql("DROP INDEX IX_GATE_LOG_EVENT; DROP TABLE GATE_EVENTS; DROP GENERATOR GEN_GATE_EVENTS_ID; COMMIT; "
                "ALTER TABLE GATE_LOG DROP ID_GATE_EVENT; COMMIT;");
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'GATE_EVENTS';"),
                 QStringLiteral("0"));
        db.OpenDataModule();
        TGateEvent event;
        event.Camera = QStringLiteral("cam-in");
        event.Plate = QStringLiteral("А123ВС77");
        const int id = DModule->AddGateEvent(event);
        QVERIFY(id > 0);
        TGateOpening opening = ByHand(QStringLiteral("Проверка"));
        opening.EventId = id;
        QVERIFY(DModule->AddGateOpening(opening) > 0);
        db.CloseDataModule();
        // The start recreates the events table and the link column together with both indexes, one
        // on the events table and one on the log.
        QCOMPARE(db.IsqlValue("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME "
                              "IN ('IX_GATE_EVENTS_RECEIVED', 'IX_GATE_LOG_EVENT');"),
                 QStringLiteral("2"));
        // The opening written after the start keeps its link to the event in the recreated column.
        QCOMPARE(db.IsqlValue("SELECT ID_GATE_EVENT FROM GATE_LOG;"), QString::number(id));
    }

    void olderDatabaseGetsTheGateSettingsTableAtStart()
    {
        TTestDb db;
        // With only the settings table dropped, the start must recreate it; the round trip below
        // then reads back the exact text that was saved.
        db.Isql("DROP TABLE GATE_SETTINGS; COMMIT;");
        db.OpenDataModule();
        QVERIFY(DModule->SetGateSettingsText(QStringLiteral("{\"gates\": []}")));
        QCOMPARE(DModule->GetGateSettingsText(), QStringLiteral("{\"gates\": []}"));
    }
};

QTEST_MAIN(TestStoreGate)
#include "test_store_gate.moc"
