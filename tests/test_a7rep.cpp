// The template engine on real template files built here; every finished
// report is read back with openpyxl.
#include "platform/XlsxWorkbook.h"
#include "reports/A7Rep.h"
#include "support/OpenpyxlReader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Tests the report engine on small workbooks built in the test, each read back with openpyxl. In
// every template, column A names the band of each row. Build writes a template from a lambda into
// the test's temporary folder. A report then opens it, pastes bands at its current line and sets
// variables in the band pasted last. Show writes the result and hands it to the viewer, which
// initTestCase replaces with one that only records file names. Finish joins Show with the
// read-back, so every check sees the file as a separate reader does.
QByteArray FileHash(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

void Band(TXlsxSheet &sheet, int row, const QString &name)
{
    // Column 1 (A) holds the band name that PasteBand looks for.
    sheet.SetText(row, 1, name);
}

// Every text of the progress window shown whole, inside the window.
void VerifyLabelsWhole(const TA7Progress *progress)
{
    // For each of the three labels, its preferred width must fit its actual width, so no text is
    // cut, and its geometry must lie inside the window's rectangle.
    for (const QLabel *label : {progress->L1, progress->L2, progress->L3}) {
        QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->text()));
        QVERIFY2(progress->F->rect().contains(label->geometry()), qPrintable(label->text()));
    }
}

}  // namespace

class TestA7Rep : public QObject {
    Q_OBJECT

private:
    // Holds the templates, and the cache folder where finished reports land.
    QTemporaryDir FDir;
    // Names of the files the recording viewer received, in order.
    QStringList FShown;
    // The viewer in place before the test, restored in cleanupTestCase.
    TWorkbookViewer FDesktopViewer;

    // fill gets the whole workbook, for styles and extra sheets, and its first sheet. The file is
    // saved under name in FDir.
    QString Build(const QString &name, const std::function<void(TXlsxWorkbook &, TXlsxSheet &)> &fill)
    {
        auto book = TXlsxWorkbook::Create(QStringLiteral("Отчет"));
        fill(*book, *book->Sheet(1));
        const QString path = FDir.filePath(name);
        book->SaveAs(path);
        return path;
    }

    // Title (two rows, merged title, a label-variable-unit cell), Range
    // (one row with a bordered cell and a merged pair), Summa, a formula
    // below the bands and a row beyond the 301 rows of template.
    QString ReportTemplate()
    {
        return Build(QStringLiteral("report.xlsx"), [](TXlsxWorkbook &book, TXlsxSheet &s) {
            TXlsxStyle boxed;
            boxed.Border = true;
            // AddStyle returns the index that SetStyle takes. Here it gives C3 a thin border,
            // which each Range copy must carry along.
            const int style = book.AddStyle(boxed);
            Band(s, 1, "Title");
            s.SetText(1, 2, QStringLiteral("Отчет #dt#"));
            s.MergeCells({1, 2, 1, 4});
            s.SetRowHeight(1, 30);
            Band(s, 2, "Title");
            s.SetText(2, 2, QStringLiteral("Итого: #SUM# руб."));
            Band(s, 3, "Range");
            s.SetText(3, 2, QStringLiteral("#NUM#"));
            s.SetText(3, 3, QStringLiteral("#SUMMA#"));
            s.SetStyle(3, 3, style);
            s.SetText(3, 4, QStringLiteral("#TEXT#"));
            s.MergeCells({3, 4, 3, 5});
            s.SetRowHeight(3, 18);
            Band(s, 4, "Summa");
            s.SetText(4, 2, QStringLiteral("Всего"));
            s.SetText(4, 3, QStringLiteral("#TOTAL#"));
            // C5 refers to C3, so pastes above it show whether the reference shifts with its row.
            s.SetFormula(5, 3, QStringLiteral("=C3*2"));
            // Row 302 lies past the 301 template rows, so the tests can see where rows beyond that
            // area end up.
            s.SetText(302, 2, QStringLiteral("Хвост"));
        });
    }

    QJsonObject Finish(TA7Rep &rep)
    {
        rep.Show();
        return ReadWithOpenpyxl(rep.ShownFile());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        // Finished reports land in the operator's cache folder: this test's own.
        qputenv("XDG_CACHE_HOME", FDir.filePath("cache").toLocal8Bit());
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // SetViewer returns the previous viewer, kept for cleanup. The new one only records the
        // file name, so no desktop program opens.
        FDesktopViewer = TA7Rep::SetViewer([this](const QString &fileName) { FShown << fileName; });
    }

    void cleanupTestCase()
    {
        TA7Rep::SetViewer(FDesktopViewer);
    }

    void bandsArePastedAtTheCurrentLine()
    {
        TA7Rep rep;
        rep.OpenTemplate(ReportTemplate());
        // Title covers template rows 1 and 2 and lands there, leaving the current line at 3. Each
        // Range paste then lands one row lower (3, 4, 5), so the current line ends at 6.
        rep.PasteBand("Title");
        QCOMPARE(rep.GetFirstBandLine(), 1);
        QCOMPARE(rep.GetLastBandLine(), 2);
        QCOMPARE(rep.GetCurrentLine(), 3);
        for (int copy = 0; copy < 3; ++copy) {
            rep.PasteBand("Range");
            QCOMPARE(rep.GetFirstBandLine(), 3 + copy);
            QCOMPARE(rep.GetLastBandLine(), 3 + copy);
        }
        QCOMPARE(rep.GetCurrentLine(), 6);
        // The formula below the bands moved with them and follows its row.
        QCOMPARE(rep.GetTemplateSheet()->Formula(10, 3), QStringLiteral("=C8*2"));

        const QJsonObject seen = Finish(rep);
        const QJsonObject sheet = seen["sheets"].toArray()[0].toObject();
        const QStringList bands = {"Title", "Title", "Range", "Range", "Range"};
        for (int r = 0; r < bands.size(); ++r)
            QCOMPARE(OpenpyxlCell(seen, "A" + QString::number(r + 1))["value"].toString(), bands[r]);
        // Rows 6 to 306 are gone: template row 302 is now row 6.
        QCOMPARE(OpenpyxlCell(seen, "B6")["value"].toString(), QStringLiteral("Хвост"));
        // A max_row of 6 shows that only the pasted rows and the tail are left.
        QCOMPARE(sheet["max_row"].toInt(), 6);
        // The title merge B1:D1 stays once, and each Range copy brings its own D:E merge on its
        // row.
        QCOMPARE(sheet["merged"].toArray(), QJsonArray({"B1:D1", "D3:E3", "D4:E4", "D5:E5"}));
        // Row heights travel with pasted rows: 30 for the first title row, 18 for the last Range
        // copy in row 5.
        QCOMPARE(sheet["heights"].toObject()["1"].toDouble(), 30.0);
        QCOMPARE(sheet["heights"].toObject()["5"].toDouble(), 18.0);
        QCOMPARE(OpenpyxlCell(seen, "C5")["border"].toString(), QStringLiteral("thin"));
    }

    void twoPastesOfOneBandAreIndependent()
    {
        TA7Rep rep;
        rep.OpenTemplate(ReportTemplate());
        rep.PasteBand("Title");
        rep.PasteBand("Range");
        // Values go only into the band pasted last. Row 3 got 1 before the second paste, so the
        // later #TEXT# value leaves row 3's placeholder as it was.
        rep.SetValue("#NUM#", 1);
        rep.PasteBand("Range");
        rep.SetValue("#NUM#", 2);
        rep.SetValue("#TEXT#", QStringLiteral("второй"));
        const QJsonObject seen = Finish(rep);
        QCOMPARE(OpenpyxlCell(seen, "B3")["value"].toDouble(), 1.0);
        QCOMPARE(OpenpyxlCell(seen, "B4")["value"].toDouble(), 2.0);
        QCOMPARE(OpenpyxlCell(seen, "D3")["value"].toString(), QStringLiteral("#TEXT#"));
        QCOMPARE(OpenpyxlCell(seen, "D4")["value"].toString(), QStringLiteral("второй"));
    }

    void bandSearchWindow_data()
    {
        // Each case gives the first row of a Far band and its row count; an Other band stands at
        // row 1 and on the row right after Far. The expectations show where the search stops. A
        // band at 299 with Other at 300 is found. Rows 299 to 300 with Other at 301 are not found,
        // and neither is a band starting at 301. The last case shows that a band may end right
        // where the next one starts.
        QTest::addColumn<int>("firstRow");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("pasted");
        QTest::newRow("ends inside the window") << 299 << 1 << true;
        QTest::newRow("runs to the window's end") << 299 << 2 << false;
        QTest::newRow("starts past the window") << 301 << 1 << false;
        QTest::newRow("ends where another band starts") << 2 << 2 << true;
    }
    void bandSearchWindow()
    {
        QFETCH(int, firstRow);
        QFETCH(int, rows);
        QFETCH(bool, pasted);
        const QString path = Build(QStringLiteral("window.xlsx"), [&](TXlsxWorkbook &, TXlsxSheet &s) {
            Band(s, 1, "Other");
            for (int r = firstRow; r < firstRow + rows; ++r) {
                Band(s, r, "Far");
                s.SetText(r, 2, QStringLiteral("#V#"));
            }
            Band(s, firstRow + rows, "Other");
        });
        TA7Rep rep;
        // With true, no progress window is shown (progressWindow checks this).
        rep.OpenTemplate(path, true);
        rep.PasteBand("Far");
        if (pasted) {
            QCOMPARE(rep.GetFirstBandLine(), 1);
            QCOMPARE(rep.GetLastBandLine(), rows);
            QCOMPARE(rep.GetCurrentLine(), rows + 1);
            rep.SetValue("#V#", 5);
            QCOMPARE(rep.GetTemplateSheet()->Value(1, 2).toDouble(), 5.0);
        } else {
            QCOMPARE(rep.GetLastBandLine(), 0);
            QCOMPARE(rep.GetCurrentLine(), 1);
            QVERIFY_THROWS_EXCEPTION(TWorkbookError, rep.SetValue("#V#", 5));
        }
    }

    void setValueWritesInTheLocale()
    {
        const QString path = Build(QStringLiteral("values.xlsx"), [](TXlsxWorkbook &, TXlsxSheet &s) {
            Band(s, 1, "Range");
            s.SetText(1, 2, QStringLiteral("#V#"));
            s.SetText(1, 3, QStringLiteral("#X#"));
            s.SetText(1, 4, QStringLiteral("Цена: #X#"));
            s.SetText(1, 5, QStringLiteral("Итого: #SUM# руб."));
            s.SetText(1, 6, QStringLiteral("#D#"));
            s.SetText(1, 7, QStringLiteral("Ожидалось: #E# руб., в кассе: #C# руб."));
        });
        TA7Rep rep;
        rep.OpenTemplate(path);
        rep.PasteBand("Range");
        // The Russian locale set in initTestCase gives the decimal comma. A null QVariant leaves
        // the cell empty. A number alone in its cell stays a number. A whole number inside text is
        // written without decimals (100). A date alone becomes a date cell.
        rep.SetValue("#V#", QVariant());
        rep.SetValue("#X#", 12.5);
        rep.SetValue("#SUM#", 100);
        rep.SetValue("#D#", QDateTime(QDate(2021, 12, 31), QTime(23, 59, 0)));
        rep.SetValue("#E#", 650.5);
        rep.SetValue("#C#", 651.0);
        const QJsonObject seen = Finish(rep);
        QVERIFY(OpenpyxlCell(seen, "B1").isEmpty());
        QCOMPARE(OpenpyxlCell(seen, "C1")["type"].toString(), QStringLiteral("number"));
        QCOMPARE(OpenpyxlCell(seen, "C1")["value"].toDouble(), 12.5);
        // An amount inside a text keeps its kopecks; a whole number stays whole.
        QCOMPARE(OpenpyxlCell(seen, "D1")["value"].toString(), QStringLiteral("Цена: 12,50"));
        QCOMPARE(OpenpyxlCell(seen, "G1")["value"].toString(),
                 QStringLiteral("Ожидалось: 650,50 руб., в кассе: 651,00 руб."));
        QCOMPARE(OpenpyxlCell(seen, "E1")["type"].toString(), QStringLiteral("text"));
        QCOMPARE(OpenpyxlCell(seen, "E1")["value"].toString(), QStringLiteral("Итого: 100 руб."));
        QCOMPARE(OpenpyxlCell(seen, "F1")["type"].toString(), QStringLiteral("date"));
        QCOMPARE(OpenpyxlCell(seen, "F1")["value"].toString(), QStringLiteral("2021-12-31T23:59:00"));
    }

    void getCellName_data()
    {
        // Columns count from 1, and 26 letters fill the first place: 27 is AA, 53 is BA, and 702 =
        // 26 + 26 × 26 is ZZ, the last two-letter name.
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("name");
        QTest::newRow("A5") << 1 << 5 << "A5";
        QTest::newRow("Z1") << 26 << 1 << "Z1";
        QTest::newRow("AA1") << 27 << 1 << "AA1";
        QTest::newRow("AB3") << 28 << 3 << "AB3";
        QTest::newRow("AZ1") << 52 << 1 << "AZ1";
        QTest::newRow("BA1") << 53 << 1 << "BA1";
        QTest::newRow("ZZ1") << 702 << 1 << "ZZ1";
    }
    void getCellName()
    {
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(QString, name);
        QCOMPARE(TA7Rep::GetCellName(col, row), name);
    }
    void getCellNameOutsideItsRange()
    {
        // 703 would need a third letter and 0 lies before A; both throw.
        QVERIFY_THROWS_EXCEPTION(TWorkbookError, TA7Rep::GetCellName(703, 1));
        QVERIFY_THROWS_EXCEPTION(TWorkbookError, TA7Rep::GetCellName(0, 1));
    }

    void sumFormulas()
    {
        TA7Rep rep;
        rep.OpenTemplate(ReportTemplate());
        rep.PasteBand("Title");
        // Eight Range rows fill C3 to C10 with 100.25 × n for n = 1 to 8. Each later Summa paste
        // puts #TOTAL# on the next row: 11, 12, 13, then 14.
        for (int n = 0; n < 8; ++n) {
            rep.PasteBand("Range");
            rep.SetValue("#SUMMA#", 100.25 * (n + 1));
        }
        rep.PasteBand("Summa");
        rep.SetSumFormula("#TOTAL#", 5, 9);
        rep.PasteBand("Summa");
        // The current line here is 13, so the range 3 to 13 takes in row 12, the cell's own row.
        // That cell ends up empty.
        rep.SetSumFormula("#TOTAL#", 3, rep.GetCurrentLine());
        rep.PasteBand("Summa");
        // Summing by band name adds each Range row one by one. The result is 100.25 × (1 + … + 8)
        // = 100.25 × 36 = 3609. A band name that was never pasted leaves C14 empty.
        rep.SetSumFormula("#TOTAL#", QStringLiteral("Range"));
        rep.PasteBand("Summa");
        rep.SetSumFormula("#TOTAL#", QStringLiteral("Нет такой"));
        const QJsonObject seen = Finish(rep);
        QCOMPARE(OpenpyxlCell(seen, "C11")["value"].toString(), QStringLiteral("=SUM(C5:C9)"));
        // Stored with their results, for readers that do not calculate:
        // rows 5 to 9 hold 300.75 to 701.75, rows 3 to 10 all eight amounts.
        QCOMPARE(OpenpyxlCell(seen, "C11")["cached"].toDouble(), 2506.25);
        QVERIFY(OpenpyxlCell(seen, "C12").isEmpty());
        QCOMPARE(OpenpyxlCell(seen, "C13")["value"].toString(),
                 QStringLiteral("=C3+C4+C5+C6+C7+C8+C9+C10"));
        QCOMPARE(OpenpyxlCell(seen, "C13")["cached"].toDouble(), 3609.0);
        QVERIFY(OpenpyxlCell(seen, "C14").isEmpty());
    }

    void setValueFKeepsFormattingAndEnds()
    {
        const QString path = Build(QStringLiteral("rich.xlsx"), [](TXlsxWorkbook &, TXlsxSheet &s) {
            TXlsxFont bold;
            bold.Bold = true;
            TXlsxFont italic;
            italic.Italic = true;
            Band(s, 1, "Title");
            // Two runs, bold and italic. Each run keeps its font after the replacement.
            s.SetRichText(1, 2, {{QStringLiteral("Сумма: "), bold, true}, {QStringLiteral("#V# и #V#"), italic, true}});
            s.SetText(1, 3, QStringLiteral("#v# то #V#"));
        });
        TA7Rep rep;
        rep.OpenTemplate(path);
        rep.PasteBand("Title");
        // Every #V# in both cells is replaced. The lower-case #v# stays, so matching is
        // case-sensitive. The #V# inside the inserted value is not replaced again.
        rep.SetValueF("#V#", QStringLiteral("<#V#>"));  // the value holds the variable itself
        const QJsonObject seen = Finish(rep);
        QCOMPARE(OpenpyxlCell(seen, "B1")["value"].toString(), QStringLiteral("Сумма: <#V#> и <#V#>"));
        QCOMPARE(OpenpyxlCell(seen, "C1")["value"].toString(), QStringLiteral("#v# то <#V#>"));
        const QJsonArray runs = seen["sheets"].toArray()[0].toObject()["runs"].toObject()["B1"].toArray();
        QCOMPARE(runs.size(), 2);
        QVERIFY(runs[0].toObject()["bold"].toBool());
        QCOMPARE(runs[1].toObject()["text"].toString(), QStringLiteral("<#V#> и <#V#>"));
        QVERIFY(runs[1].toObject()["italic"].toBool());
    }

    void setValueAsTextKeepsText()
    {
        const QString path = Build(QStringLiteral("astext.xlsx"), [](TXlsxWorkbook &, TXlsxSheet &s) {
            Band(s, 1, "Range");
            s.SetText(1, 2, QStringLiteral("#CODE#"));
            s.SetText(1, 3, QStringLiteral("#NUM#"));
            s.SetText(1, 4, QStringLiteral("код #CODE#"));
        });
        TA7Rep rep;
        rep.OpenTemplate(path);
        rep.PasteBand("Range");
        // SetValueAsText keeps 007 as text with the @ format, while SetValue turns the same string
        // into the number 7. The variable form fills only the cell holding just the variable, so
        // D1 keeps its placeholder. The (5, 1) form writes column 5 of row 1, E1, directly.
        rep.SetValueAsText("#CODE#", QStringLiteral("007"));
        rep.SetValue("#NUM#", QStringLiteral("007"));
        rep.SetValueAsText(5, 1, QStringLiteral("01.02.2021"));
        const QJsonObject seen = Finish(rep);
        QCOMPARE(OpenpyxlCell(seen, "B1")["value"].toString(), QStringLiteral("007"));
        QCOMPARE(OpenpyxlCell(seen, "B1")["format"].toString(), QStringLiteral("@"));
        QCOMPARE(OpenpyxlCell(seen, "C1")["value"].toDouble(), 7.0);
        QCOMPARE(OpenpyxlCell(seen, "D1")["value"].toString(), QStringLiteral("код #CODE#"));
        QCOMPARE(OpenpyxlCell(seen, "E1")["value"].toString(), QStringLiteral("01.02.2021"));
    }

    void comments()
    {
        TA7Rep rep;
        rep.OpenTemplate(ReportTemplate());
        rep.PasteBand("Title");
        // A variable that is not found gives an empty string rather than an error.
        QCOMPARE(rep.GetComment("#nothing#"), QString());
        rep.SetComment("#dt#", QStringLiteral("примечание"));
        QCOMPARE(rep.GetComment("#dt#"), QStringLiteral("примечание"));
        QCOMPARE(rep.GetAndClearComment("#dt#"), QStringLiteral("примечание"));
        // Once GetAndClearComment has taken the comment, asking by the same variable throws.
        QVERIFY_THROWS_EXCEPTION(TWorkbookError, rep.GetComment("#dt#"));
        rep.SetComment("#SUM#", 42);
        // The number 42 comes back as the text "42". (2, 2) is column B of row 2, where #SUM#
        // stands.
        QCOMPARE(rep.GetAndClearComment(2, 2), QStringLiteral("42"));
        rep.SetComment("#SUM#", QStringLiteral("остается"));
        const QJsonObject seen = Finish(rep);
        QVERIFY(OpenpyxlCell(seen, "B1")["comment"].isNull());
        QCOMPARE(OpenpyxlCell(seen, "B2")["comment"].toString(), QStringLiteral("остается"));
    }

    void secondSheet()
    {
        const QString path = Build(QStringLiteral("sheets.xlsx"), [](TXlsxWorkbook &book, TXlsxSheet &s) {
            Band(s, 1, "Title");
            s.SetText(1, 2, QStringLiteral("первый #V#"));
            TXlsxSheet &second = *book.AddSheet(QStringLiteral("Второй"));
            Band(second, 1, "Title");
            second.SetText(1, 2, QStringLiteral("второй #V#"));
        });
        TA7Rep rep;
        rep.OpenTemplate(path);
        rep.PasteBand("Title");
        rep.SetValue("#V#", 1);
        // OpenWorkSheet moves to the named sheet, starts its current line again at 1 and shows
        // that sheet's name in L3. Each sheet keeps only its own pasted row.
        rep.OpenWorkSheet(QStringLiteral("Второй"));
        QCOMPARE(rep.GetProgress()->L3->text(), QStringLiteral("Лист: Второй"));
        QCOMPARE(rep.GetCurrentLine(), 1);
        rep.PasteBand("Title");
        rep.SetValue("#V#", 2);
        const QJsonObject seen = Finish(rep);
        QCOMPARE(OpenpyxlCell(seen, "B1", 0)["value"].toString(), QStringLiteral("первый 1"));
        QCOMPARE(OpenpyxlCell(seen, "B1", 1)["value"].toString(), QStringLiteral("второй 2"));
        QCOMPARE(seen["sheets"].toArray()[0].toObject()["max_row"].toInt(), 1);
        QCOMPARE(seen["sheets"].toArray()[1].toObject()["max_row"].toInt(), 1);

        rep.OpenTemplate(path);
        // A missing sheet throws and closes the whole report, progress window included.
        QVERIFY_THROWS_EXCEPTION(TWorkbookError, rep.OpenWorkSheet(QStringLiteral("Нет")));
        QVERIFY(!rep.IsOpen());
        QVERIFY(!rep.GetProgress());
    }

    void showLeavesTheTemplateAlone()
    {
        const QString path = ReportTemplate();
        const QByteArray before = FileHash(path);
        FShown.clear();
        TA7Rep rep;
        rep.OpenTemplate(path);
        rep.PasteBand("Title");
        rep.SetValue("#dt#", QStringLiteral("01.02.2021"));
        rep.Show();
        // Show works on a copy: the template's hash is unchanged. The viewer got exactly one file,
        // named report_ and placed in the cache folder under XDG_CACHE_HOME. Afterwards the report
        // is closed.
        QCOMPARE(FileHash(path), before);
        QCOMPARE(FShown, QStringList{rep.ShownFile()});
        const QFileInfo shown(rep.ShownFile());
        QVERIFY(shown.isFile());
        QVERIFY(shown.fileName().startsWith(QStringLiteral("report_")));
        QCOMPARE(shown.absolutePath(), FDir.filePath("cache/Tollvane/workbooks"));
        // Owner only: the folder rwx------, the file rw-------.
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFileInfo(shown.absolutePath()).permissions() & others, QFile::Permissions());
        QCOMPARE(shown.permissions() & others, QFile::Permissions());
        QVERIFY(shown.permissions() & QFile::WriteOwner);
        QVERIFY(!rep.IsOpen());
        QVERIFY(!rep.GetProgress());
    }

    void progressWindow()
    {
        TA7Rep rep;
        rep.OpenTemplate(ReportTemplate());
        // The window opens with OpenTemplate. L2 shows the current line and L3 the sheet.
        TA7Progress *progress = rep.GetProgress();
        QVERIFY(progress);
        QVERIFY(progress->F->isVisible());
        QVERIFY(progress->F->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(progress->F->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(progress->L1->text(), QStringLiteral("Формирование отчета"));
        QCOMPARE(progress->L3->text(), QStringLiteral("Лист: 1"));
        VerifyLabelsWhole(progress);
        rep.PasteBand("Title");
        QCOMPARE(progress->L2->text(), QStringLiteral("Строка: 3"));
        // The window grows with a long sheet name.
        progress->L3->setText(QStringLiteral("Лист: Выручка по операторам за месяц"));
        // Lets the window resize to the new text before the labels are measured again.
        QCoreApplication::processEvents();
        VerifyLabelsWhole(progress);
        rep.Show();
        QVERIFY(!rep.GetProgress());

        // Opened with true, no window is shown; Abort ends that run.
        rep.OpenTemplate(ReportTemplate(), true);
        QVERIFY(!rep.GetProgress());
        rep.Abort();
    }

    void errorsEndTheRun()
    {
        TA7Rep rep;
        try {
            // The error message names the missing file, and no window is left open.
            rep.OpenTemplate(FDir.filePath("нет.xlsx"));
            QFAIL("a missing template opened");
        } catch (const TWorkbookError &e) {
            QVERIFY(e.Message().contains(QStringLiteral("нет.xlsx")));
        }
        QVERIFY(!rep.GetProgress());

        // A template without a "Title" band fails at the first value; the
        // guard around the export closes the window and drops the workbook.
        try {
            TA7RepGuard guard(rep);
            rep.OpenTemplate(ReportTemplate());
            // An unknown band pastes nothing, yet the window stays open; the failure comes only
            // with SetValue.
            rep.PasteBand("Нет такой");
            QVERIFY(rep.GetProgress());
            rep.SetValue("#dt#", 1);
            QFAIL("a value was set without a band");
        } catch (const TWorkbookError &e) {
            QVERIFY(e.Message().contains(QStringLiteral("Недопустимый диапазон строк")));
        }
        QVERIFY(!rep.IsOpen());
        QVERIFY(!rep.GetProgress());
    }
};

QTEST_MAIN(TestA7Rep)
#include "test_a7rep.moc"
