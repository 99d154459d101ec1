/*
 * Fills spreadsheet templates band by band and turns them into saved workbooks. OpenTemplate loads
 * the workbook and takes its first sheet. PasteBand copies the next band of rows to the current
 * line, and the SetValue family, SetSumFormula and the comment calls then work on that band's rows
 * only. OpenWorkSheet and Save cut away the unused rest of the template before moving on or
 * writing. The template sheet, the current line and the band's first and last line are the state
 * every call shares, so calls must keep that order.
 */
#include "reports/A7Rep.h"

#include "platform/PrivateFolder.h"
#include "platform/XlsxWorkbook.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

namespace {

// A band starts within this many rows of the current line; the same number
// of rows, plus one, is what remains of the template when a sheet is done.
constexpr int BandWindow = 300;
// The progress window repaints at most this often, so that painting does
// not cost more than building the report.
constexpr qint64 RepaintMs = 40;
// Finished workbooks are kept this many days for the operator to reopen.
constexpr int KeepReportDays = 7;
const char *const XlsxMimeType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// One function-local static holds the viewer for every TA7Rep, so SetViewer changes it for all
// reports; it starts as ShowInDesktop.
TWorkbookViewer &Viewer()
{
    static TWorkbookViewer viewer = &TA7Rep::ShowInDesktop;
    return viewer;
}

// One clock serves all progress windows and starts on first use; TA7Progress::Line measures its
// repaint interval against it.
QElapsedTimer &Clock()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock;
}

// The label is made without a parent; addWidget hands it to the layout's widget, which then owns
// and deletes it.
QLabel *ProgressLabel(QLayout *layout, const QString &text)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return label;
}

// The result is empty when no soffice program is on the search path; ShowInDesktop and
// HasWorkbookProgram both test for that.
QString OfficeProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

// The desktop's default application for .xlsx files as xdg-mime names it;
// the opener itself reports success even when it finds none.
bool DesktopHasXlsxHandler()
{
    const QString mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (mime.isEmpty())
        return true;  // no way to ask: the opener's own answer decides
    QProcess query;
    query.start(mime, {QStringLiteral("query"), QStringLiteral("default"), QString::fromLatin1(XlsxMimeType)});
    // A query that does not finish within five seconds is killed and given one more second to
    // exit, and the answer is then yes, so the opener is still tried.
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return true;
    }
    // Only an empty reply from xdg-mime, after trimming, counts as no handler.
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

// The file name is kept apart from the message so that FileName() can return it without parsing
// the text.
TNoWorkbookProgram::TNoWorkbookProgram(const QString &fileName)
    : TWorkbookError(QStringLiteral("Книга сохранена в файл\r\n%1\r\nно на этом компьютере нет программы, "
                                    "которая открывает книги .xlsx (например, LibreOffice Calc).")
                         .arg(fileName)),
      FFileName(fileName)
{
}

// ---------------------------------------------------------------- TA7Progress

TA7Progress::TA7Progress(QWidget *owner)
    : F(new QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint))
{
    // The window has no frame and stays on top; with a null owner it is a top-level window of its
    // own. The labels belong to F, so deleting F in the destructor removes them too.
    F->setMinimumSize(150, 90);
    QPalette palette = F->palette();
    palette.setColor(QPalette::Window, Qt::white);
    F->setPalette(palette);
    F->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(F);
    layout->setContentsMargins(15, 15, 15, 15);
    // The window grows with its texts (a long sheet name), so none is cut.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    L1 = ProgressLabel(layout, QStringLiteral("Формирование отчета"));
    L2 = ProgressLabel(layout, QString());
    L3 = ProgressLabel(layout, QString());
    // The window is sized to its texts first, so the centring below uses its real size; without a
    // primary screen it stays where the system puts it.
    F->adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        F->move(screen->availableGeometry().center() - F->rect().center());
    F->show();
}

TA7Progress::~TA7Progress()
{
    delete F;
}

void TA7Progress::Line(int line)
{
    const qint64 now = Clock().elapsed();
    // FLastPaint starts at -1, so the first call always paints. Example: a paint at 0 ms, a call
    // at 25 ms returns at once, and a call at 41 ms paints.
    if (FLastPaint >= 0 && now - FLastPaint < RepaintMs)
        return;
    FLastPaint = now;
    L2->setText(QStringLiteral("Строка: ") + QString::number(line));
    // Events are processed here because the report is built on the calling thread; without this
    // the window would not repaint until the build ends.
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------- TA7Rep

TA7Rep::TA7Rep(QObject *owner) : QObject(owner)
{
}

TA7Rep::~TA7Rep() = default;

TWorkbookViewer TA7Rep::SetViewer(TWorkbookViewer viewer)
{
    // Viewer() returns a reference, so the old function is copied out before the new one is moved
    // in.
    TWorkbookViewer previous = Viewer();
    Viewer() = std::move(viewer);
    return previous;
}

void TA7Rep::ShowInDesktop(const QString &fileName)
{
    // The office program comes first, and the desktop opener is tried only when xdg-mime reports a
    // handler or cannot be asked. A failed start of either ends in TNoWorkbookProgram, which names
    // the file already written.
    const QString office = OfficeProgram();
    bool started = false;
    if (!office.isEmpty())
        started = QProcess::startDetached(office, {QStringLiteral("--calc"), QStringLiteral("-n"), fileName});
    else if (DesktopHasXlsxHandler())
        started = QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
    if (!started)
        throw TNoWorkbookProgram(fileName);
}

bool TA7Rep::HasWorkbookProgram()
{
    // This is the same test as in ShowInDesktop, without starting anything.
    return !OfficeProgram().isEmpty() || DesktopHasXlsxHandler();
}

QString TA7Rep::ReportFolder()
{
    // Unlike RemoveOldReports, this treats a folder that cannot be made as an error, and the
    // message names the generic cache location.
    const QString folder = PrivateFolder(QStringLiteral("workbooks"));
    if (folder.isEmpty())
        throw TWorkbookError(QStringLiteral("Не удалось создать папку для книг в %1: нет доступа на запись")
                                 .arg(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)));
    return folder;
}

int TA7Rep::RemoveOldReports()
{
    // A missing folder returns 0 without error, so a cleanup at start never fails on it.
    const QString folder = PrivateFolder(QStringLiteral("workbooks"));
    return folder.isEmpty() ? 0 : RemoveFilesOlderThan(folder, KeepReportDays);
}

TXlsxSheet &TA7Rep::Sheet() const
{
    // Every call that touches cells goes through here, so after Abort or Save such a call throws
    // TWorkbookError instead of using a null sheet.
    if (!TemplateSheet)
        throw TWorkbookError(QStringLiteral("Шаблон отчета не открыт"));
    return *TemplateSheet;
}

void TA7Rep::UseSheet(TXlsxSheet *sheet, const QString &label)
{
    TemplateSheet = sheet;
    CurrentLine = 1;
    MaxBandColumns = sheet->UsedColumnCount();
    if (Progress)
        Progress->L3->setText(QStringLiteral("Лист: ") + label);
}

void TA7Rep::OpenTemplate(const QString &FileName)
{
    OpenTemplate(FileName, false);
}

void TA7Rep::OpenTemplate(const QString &FileName, bool Visible)
{
    // Any report still open in this object is dropped before the new template is read.
    Abort();
    if (!QFileInfo(FileName).isFile())
        throw TWorkbookError(QStringLiteral("Шаблон отчета не найден: %1").arg(FileName));
    Excel = TXlsxWorkbook::Open(FileName);
    FTemplateName = FileName;
    isVisible = Visible;
    // Only a report built out of sight gets the progress window, and events are processed once so
    // that it appears before the work begins.
    if (!Visible) {
        Progress = std::make_unique<TA7Progress>(nullptr);
        QCoreApplication::processEvents();
    }
    UseSheet(Excel->Sheet(1), QStringLiteral("1"));
}

void TA7Rep::OpenWorkSheet(const QString &Name)
{
    try {
        // The unused template rows, CurrentLine through CurrentLine + BandWindow, are deleted
        // before the sheet is left. A missing sheet name, or any other failure, drops the whole
        // report through Abort and rethrows.
        Sheet().DeleteRows(CurrentLine, CurrentLine + BandWindow);
        TXlsxSheet *next = Name.isEmpty() ? Excel->Sheet(1) : Excel->SheetByName(Name);
        if (!next)
            throw TWorkbookError(QStringLiteral("В шаблоне нет листа «%1»").arg(Name));
        UseSheet(next, Name);
    } catch (...) {
        Abort();
        throw;
    }
}

void TA7Rep::PasteBand(const QString &BandName)
{
    TXlsxSheet &sheet = Sheet();
    // The search looks at column A of rows CurrentLine to CurrentLine + BandWindow - 1; the band
    // is the first run of consecutive rows holding BandName. Example: CurrentLine 1 and the band
    // in rows 5 to 7 give FirstBandLine 5, and row 8 differs, so LastBandLine is 7.
    FirstBandLine = 0;
    LastBandLine = 0;
    int i = CurrentLine;
    while (LastBandLine == 0 && i < CurrentLine + BandWindow) {
        const bool holdsName = sheet.IsText(i, 1) && sheet.Text(i, 1) == BandName;
        if (FirstBandLine == 0 && holdsName)
            FirstBandLine = i;
        if (FirstBandLine != 0 && !holdsName)
            LastBandLine = i - 1;
        ++i;
    }
    // Nothing is pasted when no run was found, or when the run reaches the end of the window
    // without a differing row; both band lines then stay 0.
    if (LastBandLine <= 0)
        return;
    // h is the band's height minus one, which is 2 in the example above. After the copy to
    // CurrentLine, the band lines name the copy, rows 1 to 3, and CurrentLine moves to 4.
    const int h = LastBandLine - FirstBandLine;
    sheet.InsertCopiedRows(FirstBandLine, LastBandLine, CurrentLine);
    FirstBandLine = CurrentLine;
    LastBandLine = CurrentLine + h;
    CurrentLine = LastBandLine + 1;
    // Only reports built out of sight report progress, and the line shown is the next free one.
    if (!isVisible && Progress)
        Progress->Line(CurrentLine);
}

QString TA7Rep::ValueText(const QVariant &value)
{
    // Null gives an empty string, and integers and strings come out without any locale formatting.
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::QString:
        return value.toString();
    default:
        break;
    }
    // Group separators are turned off, so a number never carries thousand marks.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // A whole double below 1e15 in magnitude is written as an integer, so 650.0 gives "650".
        // Any other value uses 15 significant digits with the locale's decimal mark, so 650.5
        // gives 650.5 with that mark.
        if (std::floor(number) == number && std::fabs(number) < 1e15)
            return QString::number(qint64(number));
        return locale.toString(number, 'g', 15);
    }
    case QMetaType::QDate:
        return locale.toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QDateTime: {
        // The long time form without the zone name that Qt adds to it.
        QString timeFormat = locale.timeFormat(QLocale::LongFormat);
        // Both the " t" form and a bare t are removed, and the format is trimmed, so no stray
        // space stays where the zone stood.
        timeFormat.remove(QLatin1String(" t")).remove(QLatin1Char('t'));
        const QDateTime moment = value.toDateTime();
        return locale.toString(moment.date(), QLocale::ShortFormat) + ' '
            + locale.toString(moment.time(), timeFormat.trimmed());
    }
    default:
        return value.toString();
    }
}

QString TA7Rep::InTextValue(const QVariant &value)
{
    // Only doubles and floats differ from ValueText: they are written fixed with two decimals, so
    // 650.5 gives 650.50 with the locale's decimal mark.
    if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float)
        return ValueText(value);
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value.toDouble(), 'f', 2);
}

// A cell that is the variable alone gets the value as a number, shown as its
// format says; an amount inside a text is written with kopecks.
void TA7Rep::SetValue(const QString &VarName, const QVariant &Value)
{
    // Both texts go to the sheet, which picks one per cell, and only the current band's rows are
    // touched.
    Sheet().Replace(FirstBandLine, LastBandLine, VarName, ValueText(Value), InTextValue(Value));
}

void TA7Rep::SetValue(int X, int Y, const QVariant &Value)
{
    // The sheet takes the row first, so Y comes before X; a null value is written as an empty
    // string.
    Sheet().SetValue(Y, X, Value.isNull() ? QVariant(QString()) : Value);
}

void TA7Rep::ExcelFind(const QString &Value, int &aCol, int &aRow, int Where)
{
    Q_UNUSED(Where);  // cell values are the only thing a workbook file lets us look in
    // Only the current band's rows are searched, and the cell comes back in the sheet's
    // row-then-column order. Callers set the column to 0 beforehand and treat 0 or less as not
    // found.
    Sheet().Find(FirstBandLine, LastBandLine, Value, aRow, aCol);
}

void TA7Rep::SetValueF(const QString &VarName, const QVariant &Value)
{
    // Each occurrence that the band holds is replaced once, in reading
    // order: the search goes on after the text just inserted, and a cell
    // found only by a different letter case is passed over. A value that
    // contains the variable therefore cannot be found again, and the loop
    // ends after the last cell of the band.
    TXlsxSheet &sheet = Sheet();
    const QString text = ValueText(Value);
    // offset is where, within the cell last searched from, the next look for VarName starts; it
    // resets whenever Find moves to another cell.
    int fromRow = FirstBandLine, fromCol = 1, offset = 0;
    int col = 0, row = 0;
    while (sheet.Find(FirstBandLine, LastBandLine, VarName, row, col, fromRow, fromCol)) {
        if (row != fromRow || col != fromCol)
            offset = 0;
        // p is 1-based and is 0 when the text after offset no longer holds the variable in the
        // same letter case. Example: in the cell "#A# and #A#" with the value "5", p is 1 and the
        // cell becomes "5 and #A#" with offset 1; the next pass finds the same cell with p 7,
        // giving "5 and 5".
        const int p = sheet.Value(row, col).toString().indexOf(VarName, offset, Qt::CaseSensitive) + 1;
        if (p > 0) {
            sheet.ReplaceCharacters(row, col, p, VarName.size(), text);
            fromRow = row;
            fromCol = col;
            offset = p - 1 + text.size();
        } else {
            // A cell with no case-exact match is passed over by starting the next search one
            // column to its right.
            fromRow = row;
            fromCol = col + 1;
            offset = 0;
        }
    }
}

void TA7Rep::SetValueAsText(const QString &varName, const QString &Value)
{
    TXlsxSheet &sheet = Sheet();
    // Column A is left out because it holds band names; only cells whose whole text equals the
    // variable are replaced, up to MaxBandColumns.
    for (int r = FirstBandLine; r <= LastBandLine; ++r)
        for (int c = 2; c <= MaxBandColumns; ++c)
            if (sheet.IsText(r, c) && sheet.Text(r, c) == varName)
                SetValueAsText(c, r, Value);
}

void TA7Rep::SetValueAsText(int X, int Y, const QString &Value)
{
    // The cell gets the text number format "@" before its value, with the row (Y) passed before
    // the column (X).
    Sheet().SetNumberFormat(Y, X, QStringLiteral("@"));
    Sheet().SetValue(Y, X, Value);
}

QString TA7Rep::GetCellName(int aCol, int aRow)
{
    // Only one- and two-letter columns are named, 1 to 702. Example: column 28 gives 27 / 26 = 1,
    // which is 'A', and 27 % 26 = 1, which is 'B', so "AB"; column 702 gives "ZZ".
    if (aCol < 1 || aCol > 702 || aRow < 1)
        throw TWorkbookError(QStringLiteral("Ячейка вне допустимого диапазона: столбец %1, строка %2")
                                 .arg(aCol).arg(aRow));
    QString name;
    if (aCol <= 26) {
        name = QChar(64 + aCol);
    } else {
        name = QChar(64 + (aCol - 1) / 26);
        name += QChar(65 + (aCol - 1) % 26);
    }
    return name + QString::number(aRow);
}

double TA7Rep::NumberSum(int col, const QList<int> &rows)
{
    // Only cells holding a Double, Int or LongLong add to the sum; text, empty cells and other
    // types add nothing.
    double sum = 0;
    for (int r : rows) {
        const QVariant value = Sheet().Value(r, col);
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int
            || value.typeId() == QMetaType::LongLong)
            sum += value.toDouble();
    }
    return sum;
}

// The formulas carry the sum of the numbers they add as their stored
// result, so that a reader that does not calculate shows it too.
void TA7Rep::SetSumFormula(const QString &VarName, int FirstLine, int LastLine)
{
    int col = 0, row = 0;
    // The formula goes to the cell holding the variable in the current band; without such a cell
    // nothing is written.
    ExcelFind(VarName, col, row, -4163);
    if (col <= 0)
        return;
    // When LastLine is the current line, the cell is emptied instead of getting a formula.
    if (LastLine == CurrentLine) {
        SetValue(col, row, QString());
        return;
    }
    QList<int> rows;
    for (int r = FirstLine; r <= LastLine; ++r)
        rows << r;
    Sheet().SetFormula(row, col, "SUM(" + GetCellName(col, FirstLine) + ":" + GetCellName(col, LastLine) + ")",
                       NumberSum(col, rows));
}

void TA7Rep::SetSumFormula(const QString &VarName, const QString &BandName)
{
    int col = 0, row = 0;
    ExcelFind(VarName, col, row, -4163);
    if (col <= 0)
        return;
    QStringList names;
    QList<int> rows;
    // Only rows built so far, 1 to CurrentLine - 1, are searched, and each copy of the band adds
    // one term. Example: copies at rows 4, 7 and 10 in column 4 give "D4+D7+D10"; with no copy the
    // cell is emptied.
    for (int r = 1; r < CurrentLine; ++r)
        if (Sheet().IsText(r, 1) && Sheet().Text(r, 1) == BandName) {
            names << GetCellName(col, r);
            rows << r;
        }
    if (names.isEmpty())
        SetValue(col, row, QString());
    else
        Sheet().SetFormula(row, col, names.join('+'), NumberSum(col, rows));
}

void TA7Rep::SetComment(const QString &VarName, const QVariant &Value)
{
    int col = 0, row = 0;
    ExcelFind(VarName, col, row, -4163);
    // The comment text comes from ValueText; when the variable is not found, nothing happens.
    if (col > 0)
        Sheet().SetComment(row, col, ValueText(Value));
}

QString TA7Rep::GetComment(const QString &VarName)
{
    int col = 0, row = 0;
    ExcelFind(VarName, col, row, -4163);
    // The comment is read only while the found cell still holds text containing the variable in
    // the same letter case; otherwise the result is empty.
    if (col > 0 && Sheet().IsText(row, col) && Sheet().Text(row, col).contains(VarName, Qt::CaseSensitive))
        return Sheet().Comment(row, col);
    return QString();
}

QString TA7Rep::GetAndClearComment(const QString &VarName)
{
    int col = 0, row = 0;
    ExcelFind(VarName, col, row, -4163);
    // This works as GetComment, but the comment is cleared once read, so a second call returns an
    // empty string.
    if (col > 0 && Sheet().IsText(row, col) && Sheet().Text(row, col).contains(VarName, Qt::CaseSensitive)) {
        const QString note = Sheet().Comment(row, col);
        Sheet().ClearComment(row, col);
        return note;
    }
    return QString();
}

QString TA7Rep::GetAndClearComment(int X, int Y)
{
    // A negative column or a cell that is not text gives an empty string and changes nothing.
    if (X < 0 || !Sheet().IsText(Y, X))
        return QString();
    const QString note = Sheet().Comment(Y, X);
    Sheet().ClearComment(Y, X);
    return note;
}

QString TA7Rep::NewReportFileName() const
{
    const QDir folder(ReportFolder());
    // The name joins the template's base name and the current time to the second; while that file
    // exists, _2, _3 and so on are tried until a name is free.
    const QString stem = QFileInfo(FTemplateName).completeBaseName() + '_'
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    QString name = folder.filePath(stem + QStringLiteral(".xlsx"));
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = folder.filePath(stem + '_' + QString::number(n) + QStringLiteral(".xlsx"));
    return name;
}

QString TA7Rep::Save()
{
    try {
        // The unused template rows go first, then the file is written and made private, and only
        // then is the workbook dropped. A failure drops it too, so after Save the object is never
        // open.
        Sheet().DeleteRows(CurrentLine, CurrentLine + BandWindow);
        const QString fileName = NewReportFileName();
        Excel->SaveAs(fileName);
        MakeFilePrivate(fileName);
        Abort();
        return fileName;
    } catch (...) {
        Abort();
        throw;
    }
}

void TA7Rep::Show()
{
    // The saved name is kept for ShownFile before the viewer runs, so it is there even when the
    // viewer throws TNoWorkbookProgram.
    FShownFile = Save();
    ShowFile(FShownFile);
}

void TA7Rep::ShowFile(const QString &fileName)
{
    Viewer()(fileName);
}

void TA7Rep::Abort()
{
    // The window closes first, and TemplateSheet, which came from Excel, is cleared before Excel
    // itself is released.
    Progress.reset();
    TemplateSheet = nullptr;
    Excel.reset();
}

TA7RepGuard::~TA7RepGuard()
{
    // Abort runs only for a report still open, since a finished Save has already closed it.
    if (FRep.IsOpen())
        FRep.Abort();
}
