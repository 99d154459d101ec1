// The notice of a camera's event: each case of what a plate means at the
// desk shows its candidates as buttons, and nothing is asked of the desk
// until the operator presses one.
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "data/UnitData.h"
#include "shell/UnitGateNotice.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestDb.h"

using namespace StoreRows;

namespace {

TCameraEvent Event(TGateRole ARole, const QString &APlate)
{
    TCameraEvent event;
    event.CameraId = QStringLiteral("cam-1");
    event.Role = ARole;
    event.PlateText = APlate;
    event.Plate = ReadPlate(APlate);
    return event;
}

QStringList Choices(const TFormGateNotice &AForm)
{
    QStringList captions;
    for (const QPushButton *button : AForm.findChildren<QPushButton *>())
        captions << button->text();
    captions.sort();
    return captions;
}

} // namespace

class TestGateNotice : public QObject {
    Q_OBJECT
private slots:
    void candidatesShownNothingDoneAlone_data()
    {
        QTest::addColumn<bool>("exit");
        QTest::addColumn<QString>("plate");
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QString>("meaning");
        QTest::newRow("exit exact") << true << QStringLiteral("A123BC77") << QStringList{QStringLiteral("Выезд: А123ВС77")}
                                    << QStringLiteral("на стоянке");
        QTest::newRow("exit misread") << true << QStringLiteral("Е777ОО77")
                                      << QStringList{QStringLiteral("Это О777ОО77? Выезд")} << QStringLiteral("с ошибкой");
        QTest::newRow("exit ambiguous") << true << QStringLiteral("А123ВО77")
                                        << QStringList{QStringLiteral("Это А123ВС77? Выезд"),
                                                       QStringLiteral("Это А123ВТ77? Выезд")}
                                        << QStringLiteral("с ошибкой");
        QTest::newRow("exit unknown") << true << QStringLiteral("К001КК99") << QStringList() << QStringLiteral("нет");
        QTest::newRow("entry registered") << false << QStringLiteral("м555мм750")
                                          << QStringList{QStringLiteral("Въезд: М555ММ750")}
                                          << QStringLiteral("зарегистрированное");
        QTest::newRow("entry new") << false << QStringLiteral("Х999ХХ99") << QStringList()
                                   << QStringLiteral("не зарегистрировано");
    }

    void candidatesShownNothingDoneAlone()
    {
        QFETCH(bool, exit);
        QFETCH(QString, plate);
        QFETCH(QStringList, choices);
        QFETCH(QString, meaning);
        TTestDb db;
        db.OpenDataModule();
        for (const QString &inside : {QStringLiteral("А123ВС77"), QStringLiteral("А123ВТ77"), QStringLiteral("О777ОО77")}) {
            TAuto car;
            car.Id = AddAuto(inside);
            TPayment none;
            QVERIFY(DModule->StartVisit(&car, nullptr, &none, 0));
        }
        const int away = AddAuto(QStringLiteral("М555ММ750"));

        TFormGateNotice form;
        QSignalSpy in(&form, &TFormGateNotice::CheckInRequested);
        QSignalSpy out(&form, &TFormGateNotice::CheckOutRequested);
        form.ShowEvent(Event(exit ? TGateRole::Exit : TGateRole::Entry, plate));
        QCOMPARE(Choices(form), choices);
        QVERIFY2(form.LabelMeaning->text().contains(meaning), qPrintable(form.LabelMeaning->text()));
        QVERIFY(form.LabelPlate->text().startsWith(plate));
        QCOMPARE(in.size() + out.size(), 0);

        if (choices.isEmpty())
            return;
        form.findChildren<QPushButton *>().constFirst()->click();
        QCOMPARE((exit ? out : in).size(), 1);
        QCOMPARE((exit ? in : out).size(), 0);
        const int autoId = (exit ? out : in).at(0).at(0).toInt();
        if (!exit)
            QCOMPARE(autoId, away);
        else
            QVERIFY(Scalar(QStringLiteral("SELECT OPEN_ACTION_ID FROM AUTO WHERE ID = %1").arg(autoId)).toInt() > 0);
    }

    void nextEventReplacesTheChoices()
    {
        TTestDb db;
        db.OpenDataModule();
        AddAuto(QStringLiteral("М555ММ750"));
        TFormGateNotice form;
        form.ShowEvent(Event(TGateRole::Entry, QStringLiteral("М555ММ750")));
        form.ShowEvent(Event(TGateRole::Entry, QStringLiteral("М555ММ750")));
        QCOMPARE(Choices(form).size(), 1);
        form.ShowEvent(Event(TGateRole::Entry, QStringLiteral("Х999ХХ99")));
        QCOMPARE(Choices(form).size(), 0);
    }
};

QTEST_MAIN(TestGateNotice)
#include "test_gate_notice.moc"
