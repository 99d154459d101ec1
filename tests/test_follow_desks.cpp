// Another desk's check-in, check-out and payment reach this desk's vehicles,
// payments and places lists and its status bar through the database event,
// within two seconds, with no action of this desk.
#include <QLabel>
#include <QStatusBar>
#include <QtTest>

#include "data/UnitData.h"
#include "operations/UnitPayments.h"
#include "platform/DataGrid.h"
#include "shell/UnitAutos.h"
#include "shell/UnitMain.h"
#include "shell/UnitPlaces.h"
#include "tests/support/ShellFixture.h"
#include "tests/support/StoreRows.h"

using namespace StoreRows;

namespace {

constexpr int FollowMs = 2000;

// Another desk: its own attachment, a commit for each statement.
void OtherDesk(const QString &ADatabase, const QStringList &AStatements)
{
    TDbConnection other;
    other.Open(ADatabase, "SYSDBA", "gravelpit");
    for (const QString &sql : AStatements)
        other.ExecuteSql(sql);
}

QString CheckIn(int AAutoId, int APlaceId)
{
    return QString("INSERT INTO AUTO_ACTION (ID_AUTO, ACTION_TYPE, ID_PLACE, IN_TIME, CREATED_TIME) "
                   "VALUES (%1, 1, %2, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)")
        .arg(AAutoId)
        .arg(APlaceId);
}

QString PlaceCounts()
{
    return FormMain->statusBar()->findChild<QLabel *>(QStringLiteral("StatusPlaces"))->text();
}

} // namespace

class TestFollowDesks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void listsAndCountsFollowAnotherDesk()
    {
        TShellFixture shell;
        const int first = AddPlace("A1");
        AddPlace("A2");
        const int parked = AddAuto("К555ММ");
        shell.Login(ManagerLogin, ManagerPassword);
        FormMain->show();
        FormMain->ActionAutoList->trigger();
        FormMain->ActionPlacesList->trigger();
        FormMain->ActionPaymentsList->trigger();
        QVERIFY(FormAutos && FormPlaces && FormPayments);
        QCOMPARE(PlaceCounts(), QString("Свободно: 2, занято: 0"));
        QTRY_COMPARE(FormAutos->Grid->ShownRowCount(), 1);
        const int payments = FormPayments->findChild<TDataGrid *>()->ShownRowCount();

        // A vehicle this desk has never seen is checked in elsewhere.
        const int newcomer = AddAuto("Т001ТТ");
        OtherDesk(shell.Db.DatabaseFile(), {CheckIn(newcomer, first)});
        QTRY_COMPARE_WITH_TIMEOUT(PlaceCounts(), QString("Свободно: 1, занято: 1"), FollowMs);
        QTRY_COMPARE_WITH_TIMEOUT(FormAutos->Grid->ShownRowCount(), 2, FollowMs);

        // Its check-out frees the place again.
        OtherDesk(shell.Db.DatabaseFile(), {"UPDATE AUTO_ACTION SET ACTION_TYPE2 = 2, OUT_TIME = CURRENT_TIMESTAMP"});
        QTRY_COMPARE_WITH_TIMEOUT(PlaceCounts(), QString("Свободно: 2, занято: 0"), FollowMs);

        // A payment without a stay reaches the payments list.
        OtherDesk(shell.Db.DatabaseFile(),
                  {QString("INSERT INTO PAYMENTS (ID_AUTO, SUMMA, CREATED_TIME) VALUES (%1, 100, CURRENT_TIMESTAMP)")
                       .arg(parked)});
        QTRY_COMPARE_WITH_TIMEOUT(FormPayments->findChild<TDataGrid *>()->ShownRowCount(), payments + 1, FollowMs);
    }

    // A burst of other desks' changes refreshes the lists about once a
    // second, not once a change: measured against the statements of one
    // refresh in the same run.
    void burstsAreCoalesced()
    {
        TShellFixture shell;
        const int place = AddPlace("A1");
        QList<int> cars;
        for (int i = 0; i < 11; ++i)
            cars << AddAuto(QString("А%1").arg(100 + i));
        shell.Login(ManagerLogin, ManagerPassword);
        FormMain->show();
        FormMain->ActionPlacesList->trigger();
        QVERIFY(FormPlaces);
        QTest::qWait(1500);
        qint64 before = TDbQuery::ExecutedCount();
        OtherDesk(shell.Db.DatabaseFile(), {CheckIn(cars[0], place)});
        QTRY_COMPARE_WITH_TIMEOUT(PlaceCounts(), QString("Свободно: 0, занято: 1"), FollowMs);
        QTest::qWait(1500);
        // The other desk's statements run in this process and count too.
        const qint64 oneRefresh = TDbQuery::ExecutedCount() - before - 1;
        QVERIFY(oneRefresh > 0);

        QStringList burst;
        for (int i = 1; i < cars.size(); ++i)
            burst << QString("UPDATE AUTO_ACTION SET ACTION_TYPE2 = 2, OUT_TIME = CURRENT_TIMESTAMP "
                             "WHERE ACTION_TYPE2 <> 2") << CheckIn(cars[i], place);
        before = TDbQuery::ExecutedCount();
        OtherDesk(shell.Db.DatabaseFile(), burst);
        QTest::qWait(2500);
        const qint64 burstStatements = TDbQuery::ExecutedCount() - before - burst.size();
        // Twenty commits in well under a second: two refreshes, three at most.
        QVERIFY2(burstStatements <= 3 * oneRefresh,
                 qPrintable(QString("%1 statements, one refresh %2").arg(burstStatements).arg(oneRefresh)));
    }
};

QTEST_MAIN(TestFollowDesks)
#include "test_follow_desks.moc"
