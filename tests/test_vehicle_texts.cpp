// The vehicles' texts a desk keeps in memory follow what other desks commit,
// whenever their transactions began: a change is seen by the first snapshot
// that sees it committed, and never lost because its writer began before an
// earlier read and committed after it.
#include <QtTest>

#include "data/UnitData.h"
#include "data/VehicleTexts.h"
#include "tests/support/TestDb.h"

namespace {

// Another desk's connection to the test's database.
void OpenDesk(TDbConnection &connection, const TTestDb &db)
{
    connection.Open(db.DatabaseFile(), DModule->ConnectionUser(), DModule->ConnectionPassword());
}

int AddVehicle(TDbConnection &connection, const QString &AGosnomer, const QString &AModel, const QString &AColor)
{
    TDbTransaction transaction(connection);
    TDbQuery insert(connection,
                    "INSERT INTO AUTO (GOSNOMER, MODEL, COLOR) VALUES (:gosnomer_, :model_, :color_) RETURNING ID",
                    &transaction);
    insert.Bind("gosnomer_", AGosnomer).Bind("model_", AModel).Bind("color_", AColor).Execute();
    const int id = insert.AsInt("ID");
    transaction.Commit();
    return id;
}

void Write(TDbConnection &connection, TDbTransaction &transaction, const QString &sql)
{
    TDbQuery(connection, sql, &transaction).Execute();
}

QString Gosnomer(const TVehicleTexts &texts, int id)
{
    const auto vehicle = texts.Of(id);
    return vehicle ? vehicle->Gosnomer : QStringLiteral("<нет>");
}

} // namespace

class TTestVehicleTexts : public QObject {
    Q_OBJECT
private slots:
    void followsWhatOtherDesksCommit()
    {
        TTestDb db;
        db.OpenDataModule();
        TDbConnection reader, writer, late;
        OpenDesk(reader, db);
        OpenDesk(writer, db);
        OpenDesk(late, db);
        const int first = AddVehicle(writer, "А111АА77", "Лада Веста", "белый");
        const int second = AddVehicle(writer, "В222ВВ77", "Kia Rio", "белый");

        // Begun before the first read, committed after it.
        auto early = std::make_unique<TDbTransaction>(writer);
        Write(writer, *early, QString("UPDATE AUTO SET GOSNOMER = 'Е333ЕЕ77' WHERE ID = %1").arg(first));
        TVehicleTexts texts;
        texts.Snapshot(reader);
        QCOMPARE(Gosnomer(texts, first), QStringLiteral("А111АА77"));
        QCOMPARE(texts.Of(second)->Model, QStringLiteral("Kia Rio"));
        QVERIFY(!texts.Of(second + 1));

        // Begun after the first read, still open at the second.
        TDbTransaction pending(late);
        Write(late, pending, QString("UPDATE AUTO SET COLOR = 'чёрный' WHERE ID = %1").arg(second));
        early->Commit();
        texts.Snapshot(reader);
        QCOMPARE(Gosnomer(texts, first), QStringLiteral("Е333ЕЕ77"));
        QCOMPARE(texts.Of(second)->Color, QStringLiteral("белый"));

        pending.Commit();
        const int third = AddVehicle(writer, "К444КК77", "Лада Веста", "серый");
        texts.Snapshot(reader);
        QCOMPARE(texts.Of(second)->Color, QStringLiteral("чёрный"));
        QCOMPARE(Gosnomer(texts, third), QStringLiteral("К444КК77"));
        // A vehicle's other columns leave its texts' writer as it was.
        DModule->Connection().ExecuteSql(QString("UPDATE AUTO SET COMMENTS = 'x' WHERE ID = %1").arg(third));
        TDbQuery writer3(DModule->Connection(), QString("SELECT TEXTS_TX FROM AUTO WHERE ID = %1").arg(third));
        writer3.Open();
        QVERIFY(writer3.Next());
        const qint64 textsWriter = writer3.AsInt64("TEXTS_TX");
        writer3.Close();
        DModule->Connection().ExecuteSql(QString("UPDATE AUTO SET MODEL = 'Лада Гранта' WHERE ID = %1").arg(third));
        TDbQuery again(DModule->Connection(), QString("SELECT TEXTS_TX FROM AUTO WHERE ID = %1").arg(third));
        again.Open();
        QVERIFY(again.Next());
        QVERIFY(again.AsInt64("TEXTS_TX") > textsWriter);
    }

    // A rolled-back change is never shown; the snapshot the texts give is
    // the one they were brought up to (what it reads agrees with them).
    void aRolledBackChangeIsNotShown()
    {
        TTestDb db;
        db.OpenDataModule();
        TDbConnection reader, writer;
        OpenDesk(reader, db);
        OpenDesk(writer, db);
        const int id = AddVehicle(writer, "М555ММ77", "VW Polo", "синий");
        TVehicleTexts texts;
        {
            TDbTransaction undone(writer);
            Write(writer, undone, QString("UPDATE AUTO SET GOSNOMER = 'Н666НН77' WHERE ID = %1").arg(id));
            texts.Snapshot(reader);
            undone.Rollback();
        }
        const auto snapshot = texts.Snapshot(reader);
        QCOMPARE(Gosnomer(texts, id), QStringLiteral("М555ММ77"));
        TDbQuery seen(reader, QString("SELECT GOSNOMER FROM AUTO WHERE ID = %1").arg(id), snapshot.get());
        seen.Open();
        QVERIFY(seen.Next());
        QCOMPARE(seen.AsString("GOSNOMER"), Gosnomer(texts, id));
    }
};

QTEST_GUILESS_MAIN(TTestVehicleTexts)
#include "test_vehicle_texts.moc"
