// The workbook layer on real files: what it writes is read back by openpyxl
// and by the layer itself; what other writers produce is read by the layer.
#include "platform/XlsxWorkbook.h"
#include "support/OpenpyxlReader.h"
#include "tests/support/TestPaths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

// Each test builds a workbook with the layer or has a script write one, saves it into FDir, and
// checks the result two ways: through the JSON that ReadWithOpenpyxl returns, and through the
// layer's own accessors. The private helpers build the shared sample sheet, damage good files, and
// read the process's peak memory.
class TestXlsxWorkbook : public QObject {
    Q_OBJECT

private:
    // One folder for the whole run. Every test writes here, so names such as good.xlsx or
    // replace.xlsx are overwritten from one test or data row to the next.
    QTemporaryDir FDir;
    QString Path(const QString &name) const { return FDir.filePath(name); }

    // A sheet with merged cells, a styled row, a formula below and a name.
    std::unique_ptr<TXlsxWorkbook> SampleBook()
    {
        // The sheet name "Лист 1" matters: the formula and the print area below refer to it by its
        // quoted name. Sheet(1) is the first sheet, and on a one-sheet book Sheet(2) throws.
        auto book = TXlsxWorkbook::Create(QStringLiteral("Лист 1"));
        TXlsxSheet &s = *book->Sheet(1);
        TXlsxStyle bold;
        bold.Font.Bold = true;
        bold.Border = true;
        // AddStyle returns the index that SetStyle takes. Openpyxl later reports this style's
        // border as "thin".
        const int style = book->AddStyle(bold);
        s.SetText(1, 2, QStringLiteral("Заголовок"));
        // Cells are (row, column), and a range is {first row, first column, last row, last
        // column}. So this merges B1:D1, as roundTripThroughOpenpyxl expects.
        s.MergeCells({1, 2, 1, 4});
        // Column C gets 20, 30 and 40 in rows 2 to 4, with row heights 22, 23 and 24. The height
        // of row 3 is read back as 23.
        for (int r = 2; r <= 4; ++r) {
            s.SetNumber(r, 3, r * 10);
            s.SetStyle(r, 3, style);
            s.SetRowHeight(r, 20 + r);
        }
        // {3, 4, 4, 5} is D3:E4. It overlaps the styled column's rows, so row shifts must move it
        // too.
        s.MergeCells({3, 4, 4, 5});
        // The formula has a relative range, a row-absolute reference and a reference to its own
        // sheet by quoted name. Every row shift must rewrite all three.
        s.SetFormula(6, 3, QStringLiteral("=SUM(C2:C4)+C$2+'Лист 1'!C4"));
        s.SetComment(4, 2, QStringLiteral("заметка"));
        // The last argument binds the name to sheet 1. Inserting or deleting rows moves its last
        // row too: to $E$8 after two rows go in, to $E$4 after two are deleted.
        book->SetDefinedName(QStringLiteral("_xlnm.Print_Area"), QStringLiteral("'Лист 1'!$B$1:$E$6"), 1);
        return book;
    }

    // Makes a damaged copy of a good workbook with Python's own zipfile, so the
    // bytes come from a writer independent of the layer under test.
    void MakeBroken(const QString &kind, const QString &good, const QString &target)
    {
        // kind picks the damage. truncated keeps the first two thirds of the bytes, notzip repeats
        // an HTML text, and empty writes nothing. bomb writes a single sheet part of 600 MiB of
        // spaces, which compresses very small. lying overwrites a declared size field in every
        // local and central ZIP header with a value near 4 GB. nosheet copies every entry except
        // the worksheet parts.
        static const char *script = R"(
import sys, zipfile, struct
kind, good, target = sys.argv[1:4]
data = open(good, 'rb').read()
if kind == 'truncated':
    open(target, 'wb').write(data[:len(data) * 2 // 3])
elif kind == 'notzip':
    open(target, 'wb').write(b'<html>not a workbook</html>' * 40)
elif kind == 'empty':
    open(target, 'wb').write(b'')
elif kind == 'bomb':
    with zipfile.ZipFile(target, 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as f:
            block = b' ' * (1 << 20)
            for _ in range(600):
                f.write(block)
elif kind == 'lying':
    out = bytearray(data)
    for sig, at in ((b'PK\x03\x04', 22), (b'PK\x01\x02', 24)):
        pos = out.find(sig)
        while pos >= 0:
            struct.pack_into('<I', out, pos + at, 0xFFFFFFF0)
            pos = out.find(sig, pos + 4)
    open(target, 'wb').write(out)
elif kind == 'nosheet':
    with zipfile.ZipFile(good) as src, zipfile.ZipFile(target, 'w', zipfile.ZIP_DEFLATED) as z:
        for item in src.infolist():
            if not item.filename.startswith('xl/worksheets/sheet'):
                z.writestr(item, src.read(item))
)";
        QProcess python;
        // python3 is looked up on PATH, and the script is passed with -c followed by its three
        // arguments. The two-minute limit leaves room to deflate the 600 MiB part. A non-zero exit
        // reports the script's stderr.
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), kind, good, target});
        QVERIFY(python.waitForFinished(120000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    }

    // ru_maxrss is the highest resident size the process has reached, in kilobytes on Linux.
    // Because it is a high-water mark, the difference between two readings shows only growth above
    // the earlier peak, never memory freed in between.
    static long PeakKb()
    {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        // Under the Russian default, Replace reads "12,5" as a number but leaves "12.5" as text,
        // and it parses dd.mm.yyyy dates. The replace data rows depend on this.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }

    void referencesMoveWithInsertedAndDeletedRows_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QString>("expected");
        // Example: inserting 2 rows at row 3 moves A5 to A7 and leaves A1 above the insert, so
        // SUM(A1:A5) becomes SUM(A1:A7).
        QTest::newRow("range grows") << "SUM(A1:A5)" << 3 << 2 << false << "SUM(A1:A7)";
        QTest::newRow("below moves") << "A5*$B$6" << 5 << 1 << false << "A6*$B$7";
        QTest::newRow("above stays") << "A2+B3" << 4 << 10 << false << "A2+B3";
        // The quoted "A5" and names that look like cells (LOG10, TOTAL2) are not references, so
        // only the bare A5 moves.
        QTest::newRow("text and function names") << "\"A5\"&LOG10(A5)&TOTAL2" << 1 << 1 << false
                                                 << "\"A5\"&LOG10(A6)&TOTAL2";
        QTest::newRow("other sheet untouched") << "Other!A5+'Лист 1'!A5+A5" << 1 << 1 << false
                                               << "Other!A5+'Лист 1'!A6+A6";
        QTest::newRow("whole rows and columns") << "SUM(5:9)+SUM(C:D)" << 6 << 1 << false << "SUM(5:10)+SUM(C:D)";
        // Removing 2 rows from row 5 deletes rows 5 and 6. A5 becomes #REF! and A9 moves up to A7.
        QTest::newRow("deleted cell") << "A5+A9" << 5 << 2 << true << "#REF!+A7";
        QTest::newRow("range shrinks") << "SUM(A3:A8)" << 4 << 3 << true << "SUM(A3:A5)";
        // Deleting rows 2 to 4 cuts the start of A3:A8. The range keeps its start at row 2, and
        // its end moves from 8 to 8−3=5.
        QTest::newRow("range start deleted") << "SUM(A3:A8)" << 2 << 3 << true << "SUM(A2:A5)";
        QTest::newRow("range wholly deleted") << "SUM(A3:A4)" << 3 << 2 << true << "SUM(#REF!)";
    }
    void referencesMoveWithInsertedAndDeletedRows()
    {
        QFETCH(QString, formula);
        QFETCH(int, at);
        QFETCH(int, count);
        QFETCH(bool, remove);
        QFETCH(QString, expected);
        const TXlsxRowShift shift{at, count, remove};
        // XlsxRewriteFormula passes each reference's sheet name (empty when unqualified) and its
        // area to this callback. A reference to another sheet short-circuits to true before
        // XlsxShiftArea can touch it, which is why Other!A5 stays. Unqualified and "Лист 1"
        // references are shifted in place.
        const QString result = XlsxRewriteFormula(formula, [&](const QString &sheet, TXlsxArea &area) {
            return (!sheet.isEmpty() && !XlsxSameSheet(sheet, QStringLiteral("Лист 1")))
                || XlsxShiftArea(area, shift);
        });
        QCOMPARE(result, expected);
    }

    void roundTripThroughOpenpyxl()
    {
        auto book = SampleBook();
        TXlsxSheet &s = *book->Sheet(1);
        // Leading and trailing spaces and a CR LF line break must survive both openpyxl and the
        // layer's own reading.
        s.SetText(7, 2, QStringLiteral("  пробелы  "));
        s.SetText(8, 2, QStringLiteral("строка 1\r\nстрока 2"));
        book->SaveAs(Path("round.xlsx"));

        const QJsonObject seen = ReadWithOpenpyxl(Path("round.xlsx"));
        const QJsonObject sheet = seen["sheets"].toArray()[0].toObject();
        QCOMPARE(sheet["name"].toString(), QStringLiteral("Лист 1"));
        QCOMPARE(OpenpyxlCell(seen, "B1")["value"].toString(), QStringLiteral("Заголовок"));
        QCOMPARE(OpenpyxlCell(seen, "C3")["value"].toDouble(), 30.0);
        QVERIFY(OpenpyxlCell(seen, "C3")["bold"].toBool());
        QCOMPARE(OpenpyxlCell(seen, "C3")["border"].toString(), QStringLiteral("thin"));
        QCOMPARE(OpenpyxlCell(seen, "C6")["value"].toString(), QStringLiteral("=SUM(C2:C4)+C$2+'Лист 1'!C4"));
        QCOMPARE(OpenpyxlCell(seen, "B4")["comment"].toString(), QStringLiteral("заметка"));
        QCOMPARE(OpenpyxlCell(seen, "B7")["value"].toString(), QStringLiteral("  пробелы  "));
        QCOMPARE(OpenpyxlCell(seen, "B8")["value"].toString(), QStringLiteral("строка 1\r\nстрока 2"));
        QCOMPARE(sheet["merged"].toArray(), QJsonArray({"B1:D1", "D3:E4"}));
        // Row heights are keyed by row number as text. Row 3 got 20 + 3 = 23.
        QCOMPARE(sheet["heights"].toObject()["3"].toDouble(), 23.0);

        // Reading back with the layer itself checks that the print area comes back with its
        // sheet-1 scope.
        auto again = TXlsxWorkbook::Open(Path("round.xlsx"));
        TXlsxSheet &t = *again->Sheet(1);
        QCOMPARE(t.Text(8, 2), QStringLiteral("строка 1\r\nстрока 2"));
        QCOMPARE(t.Comment(4, 2), QStringLiteral("заметка"));
        QCOMPARE(t.MergedRanges().size(), 2);
        QCOMPARE(t.RowHeight(4), 24.0);
        QCOMPARE(again->DefinedName("_xlnm.Print_Area", 1), QStringLiteral("'Лист 1'!$B$1:$E$6"));
    }

    void insertedCopyMovesEverythingBelow()
    {
        auto book = SampleBook();
        TXlsxSheet &s = *book->Sheet(1);
        // Rows 2 and below move down by two. Traced: C2 = 30 (copy of row 3), C3 = 40 (copy of row
        // 4), C4 = 20 (old row 2). The formula moves from C6 to C8 with every reference shifted by
        // 2.
        s.InsertCopiedRows(3, 4, 2);  // rows 3-4 copied in before row 2
        book->SaveAs(Path("copy.xlsx"));
        const QJsonObject seen = ReadWithOpenpyxl(Path("copy.xlsx"));
        const QJsonObject sheet = seen["sheets"].toArray()[0].toObject();
        QCOMPARE(OpenpyxlCell(seen, "C2")["value"].toDouble(), 30.0);
        QCOMPARE(OpenpyxlCell(seen, "C3")["value"].toDouble(), 40.0);
        QCOMPARE(OpenpyxlCell(seen, "C4")["value"].toDouble(), 20.0);
        QCOMPARE(OpenpyxlCell(seen, "C8")["value"].toString(), QStringLiteral("=SUM(C4:C6)+C$4+'Лист 1'!C6"));
        // The comment is copied with row 4 into row 3, and the original comment moves from B4 to
        // B6.
        QCOMPARE(OpenpyxlCell(seen, "B3")["comment"].toString(), QStringLiteral("заметка"));
        QCOMPARE(OpenpyxlCell(seen, "B6")["comment"].toString(), QStringLiteral("заметка"));
        // B1:D1 lies above the insert and stays. The copy of D3:E4 lands at D2:E3, and the
        // original moves to D5:E6.
        QCOMPARE(sheet["merged"].toArray(), QJsonArray({"B1:D1", "D2:E3", "D5:E6"}));
        const QJsonObject heights = sheet["heights"].toObject();
        QCOMPARE(heights["2"].toDouble(), 23.0);
        QCOMPARE(heights["3"].toDouble(), 24.0);
        QCOMPARE(heights["4"].toDouble(), 22.0);
        QCOMPARE(sheet["print_area"].toString(), QStringLiteral("$B$1:$E$8"));
    }

    void deletedRowsPullEverythingUp()
    {
        auto book = SampleBook();
        TXlsxSheet &s = *book->Sheet(1);
        // The arguments are the first and last row: rows 2 and 3 go. Row 4 becomes row 2 and the
        // formula moves from row 6 to row 4. C$2 pointed into the deleted rows, so it becomes
        // #REF!.
        s.DeleteRows(2, 3);
        QCOMPARE(s.Formula(4, 3), QStringLiteral("=SUM(C2:C2)+#REF!+'Лист 1'!C2"));
        QCOMPARE(s.Value(2, 3).toDouble(), 40.0);
        QCOMPARE(s.Comment(2, 2), QStringLiteral("заметка"));
        QList<TXlsxRange> merges = s.MergedRanges();
        QCOMPARE(merges.size(), 2);
        // D3:E4 loses row 3, and its row 4 becomes row 2, leaving D2:E2.
        QCOMPARE(merges[1], (TXlsxRange{2, 4, 2, 5}));
        QCOMPARE(book->DefinedName("_xlnm.Print_Area", 1), QStringLiteral("'Лист 1'!$B$1:$E$4"));
    }

    void replaceEntersTheNewTextAnew_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("with");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("format");
        // When the new text fills the whole cell, it is entered as if typed. A comma fraction
        // becomes a number, a valid date gets a date format, and a leading "=" makes a formula.
        QTest::newRow("fraction") << "#V#" << "12,5" << "number" << "12.5" << "General";
        QTest::newRow("whole number") << "#V#" << "150" << "number" << "150" << "General";
        QTest::newRow("negative") << "#V#" << "-3" << "number" << "-3" << "General";
        QTest::newRow("dot is no separator here") << "#V#" << "12.5" << "text" << "12.5" << "General";
        QTest::newRow("date") << "#V#" << "05.03.2021" << "date" << "2021-03-05T00:00:00" << "dd.mm.yyyy";
        QTest::newRow("date and time") << "#V#" << "05.03.2021 14:30" << "date" << "2021-03-05T14:30:00"
                                       << "dd.mm.yyyy hh:mm";
        // Inside a longer text, the replacement stays text. An impossible date such as 31.02.2021
        // and a plate number also stay text.
        QTest::newRow("inside a longer text") << "Итого: #V# руб." << "100" << "text" << "Итого: 100 руб."
                                              << "General";
        QTest::newRow("letter case ignored") << "#v#" << "7" << "number" << "7" << "General";
        QTest::newRow("formula") << "#V#" << "=1+2" << "formula" << "=1+2" << "General";
        QTest::newRow("not a date") << "#V#" << "31.02.2021" << "text" << "31.02.2021" << "General";
        QTest::newRow("plate number") << "#V#" << "А123ВС77" << "text" << "А123ВС77" << "General";
    }
    void replaceEntersTheNewTextAnew()
    {
        QFETCH(QString, cell);
        QFETCH(QString, with);
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(QString, format);
        auto book = TXlsxWorkbook::Create(QStringLiteral("S"));
        TXlsxSheet &s = *book->Sheet(1);
        s.SetText(1, 2, cell);
        // The first two arguments are a row range from 1 to 1, and the result is the count of
        // cells changed. The placeholder matches regardless of letter case.
        QCOMPARE(s.Replace(1, 1, QStringLiteral("#V#"), with), 1);
        book->SaveAs(Path("replace.xlsx"));
        const QJsonObject c = OpenpyxlCell(ReadWithOpenpyxl(Path("replace.xlsx")), "B1");
        QCOMPARE(c["type"].toString(), type);
        // toVariant().toString() lets numbers and ISO date texts be compared as strings.
        QCOMPARE(c["value"].toVariant().toString(), value);
        QCOMPARE(c["format"].toString(), format);
    }

    void textFormatKeepsDigitsAsText()
    {
        auto book = TXlsxWorkbook::Create(QStringLiteral("S"));
        TXlsxSheet &s = *book->Sheet(1);
        s.SetText(1, 1, QStringLiteral("#V#"));
        // The "@" text format keeps "007" as text after Replace. A2 has no such format, so the
        // same digits in A2 become the number 7.
        s.SetNumberFormat(1, 1, QStringLiteral("@"));
        s.Replace(1, 1, QStringLiteral("#V#"), QStringLiteral("007"));
        s.SetValue(2, 1, QStringLiteral("007"));
        book->SaveAs(Path("text.xlsx"));
        const QJsonObject seen = ReadWithOpenpyxl(Path("text.xlsx"));
        QCOMPARE(OpenpyxlCell(seen, "A1")["value"].toString(), QStringLiteral("007"));
        QCOMPARE(OpenpyxlCell(seen, "A1")["format"].toString(), QStringLiteral("@"));
        QCOMPARE(OpenpyxlCell(seen, "A2")["value"].toDouble(), 7.0);
    }

    void replacingCharactersKeepsRichTextRuns()
    {
        auto book = TXlsxWorkbook::Create(QStringLiteral("S"));
        TXlsxSheet &s = *book->Sheet(1);
        TXlsxFont bold;
        bold.Bold = true;
        TXlsxFont italic;
        italic.Italic = true;
        s.SetRichText(1, 1, {{QStringLiteral("Сумма: "), bold, true}, {QStringLiteral("#S# руб."), italic, true}});
        // 1-based position 8 is the "#" just after the 7 characters of "Сумма: ", and length 3
        // covers "#S#". The replacement takes the formatting of the run it lands in: italic, not
        // bold.
        s.ReplaceCharacters(1, 1, 8, 3, QStringLiteral("150"));
        book->SaveAs(Path("rich.xlsx"));
        const QJsonArray runs =
            ReadWithOpenpyxl(Path("rich.xlsx"))["sheets"].toArray()[0].toObject()["runs"].toObject()["A1"].toArray();
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs[0].toObject()["text"].toString(), QStringLiteral("Сумма: "));
        QVERIFY(runs[0].toObject()["bold"].toBool());
        QCOMPARE(runs[1].toObject()["text"].toString(), QStringLiteral("150 руб."));
        QVERIFY(runs[1].toObject()["italic"].toBool());
        QVERIFY(!runs[1].toObject()["bold"].toBool());
    }

    void commentsAddReadRemove()
    {
        auto book = TXlsxWorkbook::Create(QStringLiteral("S"));
        TXlsxSheet &s = *book->Sheet(1);
        s.SetText(2, 2, QStringLiteral("x"));
        s.SetComment(2, 2, QStringLiteral("первая"));
        s.SetComment(3, 3, QStringLiteral("вторая"));
        // Once cleared, asking for the comment throws rather than returning an empty text. C3
        // never had a value, so openpyxl lists nothing for it.
        s.ClearComment(3, 3);
        QVERIFY(!s.HasComment(3, 3));
        QVERIFY_THROWS_EXCEPTION(TWorkbookError, s.Comment(3, 3));
        book->SaveAs(Path("notes.xlsx"));
        const QJsonObject seen = ReadWithOpenpyxl(Path("notes.xlsx"));
        QCOMPARE(OpenpyxlCell(seen, "B2")["comment"].toString(), QStringLiteral("первая"));
        QVERIFY(OpenpyxlCell(seen, "C3").isEmpty());
    }

    void readsWhatOtherWritersWrite()
    {
        const QString script = TestSourceDir() + "/support/write_foreign_workbook.py";
        QProcess python;
        // Unlike MakeBroken, this call uses a fixed interpreter path. The script writes a sheet
        // named "data" with a text cell, a formula and a comment.
        python.start(QStringLiteral("/usr/bin/python3"), {script, Path("other.xlsx")});
        QVERIFY(python.waitForFinished(60000));
        QCOMPARE(python.exitCode(), 0);
        auto book = TXlsxWorkbook::Open(Path("other.xlsx"));
        TXlsxSheet &s = *book->SheetByName(QStringLiteral("data"));
        QCOMPARE(s.Text(1, 1), QStringLiteral("встроенный"));
        QCOMPARE(s.Formula(2, 3), QStringLiteral("=B2*10"));
        QCOMPARE(s.Comment(1, 1), QStringLiteral("from openpyxl"));
        // Inserting one row at row 1 moves the text to A2 and the formula to C3, rewriting B2 as
        // B3. The comment moves too.
        s.InsertRows(1, 1);
        book->SaveAs(Path("other-out.xlsx"));
        const QJsonObject seen = ReadWithOpenpyxl(Path("other-out.xlsx"));
        QCOMPARE(OpenpyxlCell(seen, "A2")["value"].toString(), QStringLiteral("встроенный"));
        QCOMPARE(OpenpyxlCell(seen, "C3")["value"].toString(), QStringLiteral("=B3*10"));
        QCOMPARE(OpenpyxlCell(seen, "A2")["comment"].toString(), QStringLiteral("from openpyxl"));
    }

    void sourceFileIsNeverWritten()
    {
        SampleBook()->SaveAs(Path("source.xlsx"));
        QFile file(Path("source.xlsx"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The SHA-256 taken before opening proves that neither the refused save nor the save to
        // another path changed a byte of the source.
        const QByteArray before = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
        file.close();
        auto book = TXlsxWorkbook::Open(Path("source.xlsx"));
        book->Sheet(1)->SetText(1, 1, QStringLiteral("changed"));
        // Saving over the file the workbook was opened from is refused with TWorkbookError.
        QVERIFY_THROWS_EXCEPTION(TWorkbookError, book->SaveAs(Path("source.xlsx")));
        book->SaveAs(Path("other-copy.xlsx"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256), before);
    }

    void errorsCarryClearMessages()
    {
        try {
            TXlsxWorkbook::Open(Path("missing.xlsx"));
            QFAIL("a missing file opened");
        } catch (const TWorkbookError &e) {
            // Messages are in Russian and name the file involved.
            QVERIFY(e.Message().contains(QStringLiteral("не найден")));
            QVERIFY(e.Message().contains(QStringLiteral("missing.xlsx")));
        }
        QFile junk(Path("junk.xlsx"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a workbook");
        junk.close();
        QVERIFY_THROWS_EXCEPTION(TWorkbookError, TXlsxWorkbook::Open(Path("junk.xlsx")));
        auto book = TXlsxWorkbook::Create(QStringLiteral("S"));
        try {
            // Row 0 is outside the 1-based range. The message quotes the range as first:last.
            book->Sheet(1)->Replace(0, 0, QStringLiteral("#A#"), QString());
            QFAIL("an invalid row range was accepted");
        } catch (const TWorkbookError &e) {
            QCOMPARE(e.Message(), QStringLiteral("Недопустимый диапазон строк: 0:0"));
        }
        QVERIFY_THROWS_EXCEPTION(TWorkbookError, book->Sheet(2));
    }

    void brokenTemplatesAreRefusedInRussian_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("truncated") << "truncated" << QStringLiteral("это не архив ZIP");
        QTest::newRow("not a zip") << "notzip" << QStringLiteral("это не архив ZIP");
        QTest::newRow("empty file") << "empty" << QStringLiteral("это не архив ZIP");
        QTest::newRow("600 MB part") << "bomb" << QStringLiteral("после распаковки больше 64 МБ");
        // An empty reason means the file must open, and its header text must still read back.
        QTest::newRow("lying sizes open as they are") << "lying" << QString();
        QTest::newRow("missing sheet") << "nosheet" << QStringLiteral("нет листа Лист 1");
    }

    // Each damaged template is refused with a Russian reason that names the
    // file, and reading it never holds much more than one part's limit; sizes
    // the archive declares falsely (4 GB) are not believed, so that one opens.
    void brokenTemplatesAreRefusedInRussian()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        SampleBook()->SaveAs(Path("good.xlsx"));
        const QString target = Path(QStringLiteral("broken-%1.xlsx").arg(kind));
        // The good file is rewritten for every data row, so each kind is damaged from a fresh
        // sample book.
        MakeBroken(kind, Path("good.xlsx"), target);
        const long peakBefore = PeakKb();
        try {
            auto book = TXlsxWorkbook::Open(target);
            QVERIFY2(reason.isEmpty(), "a broken template opened");
            QCOMPARE(book->Sheet(1)->Text(1, 2), QStringLiteral("Заголовок"));
        } catch (const TWorkbookError &e) {
            QVERIFY2(!reason.isEmpty() && e.Message().contains(reason), qPrintable(e.Message()));
            QVERIFY2(e.Message().contains(target), qPrintable(e.Message()));
            // English words such as "archive" or "zip" may not appear as whole words, so the
            // message must be wholly Russian apart from the path.
            QVERIFY2(!e.Message().contains(QRegularExpression(QStringLiteral("\\b(archive|file|error|zip)\\b"))),
                     qPrintable(e.Message()));
        }
        // The budget is 160 MB of growth above the earlier peak. Reading the 600 MiB part must
        // stop near the 64 MB limit rather than inflating all of it.
        QVERIFY2(PeakKb() - peakBefore < 160 * 1024,
                 qPrintable(QStringLiteral("peak grew by %1 kB").arg(PeakKb() - peakBefore)));
    }
};

// The tests need no windows, so the runner starts a QCoreApplication-based main.
QTEST_GUILESS_MAIN(TestXlsxWorkbook)
#include "test_xlsx_workbook.moc"
