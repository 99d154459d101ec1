// Every command has its own drawn 24x24 icon in the resources.
#include <QImage>
#include <QtTest>

#include "shell/CommandIcons.h"

// Checks each command's icon four ways: its name is listed, CommandIcon returns a non-null icon,
// its resource PNG is 24x24 with enough opaque pixels, and its pixels differ from every icon
// checked before it.
class TestIcons : public QObject {
    Q_OBJECT
private slots:
    void everyCommandHasAnIcon()
    {
        const QStringList commands = {
            "ActionAutoIn", "ActionAutoOut", "ActionPaymentNew", "ActionAutoList", "ActionAutoNew",
            "ActionPaymentsList", "ActionPlacesList", "ActionPlaceNew", "ActionPlaceBoard", "ActionServicesList",
            "ActionServiceNew", "ActionUserList", "ActionUserNew", "ActionOptions", "ActionReportAuto",
            "ActionReportSumma", "ActionReportService", "ActionAbout", "ActionUserLogin",
            "ActionChangeUser", "ActionFileExit", "EditCopy1", "EditCut1", "EditPaste1", "EditDelete1",
            "EditUndo1", "WindowCascade1", "WindowTileHorizontal1", "WindowTileVertical1",
            "WindowArrange1", "WindowMinimizeAll1", "WindowClose1", "ButtonDelete", "ButtonPrintCheck",
            "ButtonExportExcel", "ActionAutoFind", "ActionReceiptOptions", "ActionCashIn", "ActionCashOut",
            "ActionActionLog", "ActionGateOpen", "ActionAutoDuplicates", "ActionPlaceRun"};
        // Holds the raw pixel bytes of each icon already checked, so two commands drawn the same
        // way fail the test.
        QSet<QByteArray> seen;
        for (const QString &name : commands) {
            QVERIFY2(CommandIconNames().contains(name), qPrintable(name));
            const QIcon icon = CommandIcon(name);
            QVERIFY2(!icon.isNull(), qPrintable(name));
            // Reads the PNG straight from the resource path rather than through CommandIcon, so
            // the drawn file itself is checked. Converting to ARGB32 makes qAlpha meaningful and
            // gives every icon the same byte layout for comparison.
            const QImage image = QImage(":/icons/" + name + ".png").convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(image.size(), QSize(24, 24));
            int drawn = 0;
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 24; ++x)
                    drawn += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
            // A pixel counts when its alpha is above 128; more than 60 of the 576 pixels must
            // count.
            QVERIFY2(drawn > 60, qPrintable(name));   // no blank or nearly blank icon
            const QByteArray bits(reinterpret_cast<const char *>(image.constBits()), int(image.sizeInBytes()));
            QVERIFY2(!seen.contains(bits), qPrintable(name + " looks like another icon"));
            seen.insert(bits);
        }
        // A name that is not a command gives a null icon.
        QVERIFY(CommandIcon("NoSuchCommand").isNull());
    }
};

QTEST_MAIN(TestIcons)
#include "test_icons.moc"
