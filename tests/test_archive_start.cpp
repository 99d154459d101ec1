// The daily copy of a one-desk database starts only after the main window
// shows: when the start returns, the window is on the screen and nothing is
// copied yet; the copy's first progress comes with the window visible, and
// the copy is made while the operator logs in.
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QtTest>

#include "data/UnitData.h"
#include "data/UnitDataArchive.h"
#include "platform/ErrorBox.h"
#include "shell/AppStart.h"
#include "shell/UnitMain.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/OpsKit.h"
#include "tests/support/ShellFixture.h"
#include "tests/support/TestDb.h"

using namespace OpsKit;

class TestArchiveStart : public QObject {
    Q_OBJECT
private slots:
    void copyStartsAfterTheWindowShows()
    {
        TTestDb db;
        const QDir backup(db.ProgramPath() + "backup");
        TModalAnswer answer;
        answer.Do([](QWidget *dialog) {
            Child<QComboBox>(dialog, "EditLogin")->setEditText(AdminLogin);
            Child<QLineEdit>(dialog, "EditPassword")->setText(TDModule::DefaultPassword(AdminLogin));
            ClickLater(dialog, "btnOk");
        });
        // A fresh database's seeded password gives way to the administrator's own.
        answer.Do([](QWidget *dialog) {
            Child<QLineEdit>(dialog, "EditPassword1")->setText(AdminPassword);
            Child<QLineEdit>(dialog, "EditPassword2")->setText(AdminPassword);
            ClickLater(dialog, "ButtonSave");
        });
        answer.Do([](QWidget *dialog) {
            Child<QDoubleSpinBox>(dialog, "EditAmount")->setValue(0);
            ClickLater(dialog, "ButtonSave");
        });
        TApplicationRun run(db.ProgramPath());
        run.Module().ConnectWaitMs = 0;
        // The run's own progress hook stays in place behind the record.
        QList<bool> shownAtProgress;
        const auto progress = DataHooks.ArchiveProgress;
        DataHooks.ArchiveProgress = [&](int percent) {
            shownAtProgress << run.Main().isVisible();
            progress(percent);
        };

        QVERIFY(run.Start());
        QVERIFY(run.Main().isVisible());
        QVERIFY(!run.Module().DailyArchive().Running());
        QVERIFY(shownAtProgress.isEmpty());
        QCOMPARE(backup.entryList({"*.ZIP"}, QDir::Files), QStringList());

        QTRY_VERIFY_WITH_TIMEOUT(backup.entryList({"*.ZIP"}, QDir::Files).size() == 1
                                     && !run.Module().DailyArchive().Running(),
                                 120000);
        QVERIFY(!shownAtProgress.isEmpty());
        QVERIFY(!shownAtProgress.contains(false));
        QTRY_VERIFY_WITH_TIMEOUT(answer.Pending() == 0 && CurrentUser.Id > 0, 20000);
        QVERIFY(!run.Module().DailyArchive().Failed());
        DataHooks.ArchiveProgress = progress;
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestArchiveStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_archive_start.moc"
