// The report windows on the generated car park (bench_generate), offscreen at
// 1366x768: each from its "Фильтр" to its rows in the table, and the revenue
// report's export ("В Excel") to its finished workbook, each with the longest
// stall of the GUI thread and beside its floor from the same run.
//
//   bench_reports [--db PATH] [--runs N] [--export all|month|none] [--windows no|entries]
//
// Stall: a 10 ms timer ticks while the work runs from the event loop; the
// largest gap between two ticks. Floors: the report's rows read on this
// thread into plain records by its data module reader (the revenue report:
// its GROUP BY of days; the presence report: its one statement) or, for the
// entries report, by one plain statement joining its stays, vehicles and
// places in the engine, and beside it by the plain statements of a join in
// memory (its stays by one statement, meanwhile every vehicle's number and
// place's name on a second connection, joined by id); for the export, the same payments read the same way
// and their cells written by the template engine on this thread, with no
// window.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <vector>

#include "bench/common/BenchArgs.h"
#include "bench/common/GuiStall.h"
#include "data/TemplatePath.h"
#include "data/UnitData.h"
#include "platform/BackgroundRead.h"
#include "platform/TDateTime.h"
#include "reports/A7Rep.h"
#include "reports/ReportTexts.h"
#include "reports/UnitReportAuto.h"
#include "reports/UnitReportService.h"
#include "reports/UnitReportShift.h"
#include "reports/UnitReportSumma.h"

namespace {

void Line(const QString &name, qint64 rows, const TTimed &window, double floorMs, const char *goal)
{
    std::printf("%-46s %9lld %9.1f %9.1f %7.2f %9.1f   %s\n", qPrintable(name), rows, window.Ms, floorMs,
                floorMs > 0 ? window.Ms / floorMs : 0, window.StallMs, goal);
    std::fflush(stdout);
}

// Runs the event loop until the window's signal; polling instead would take
// the GUI thread a thousand times a second from the worker on two cores.
template <typename TSignal>
void WaitFor(const TReportFrame &form, TSignal signal, const std::function<bool()> &running)
{
    QEventLoop wait;
    QObject::connect(&form, signal, &wait, &QEventLoop::quit);
    if (running())
        wait.exec();
}

void WaitForRows(const TReportFrame &form)
{
    WaitFor(form, &TReportFrame::RowsShown, [&form] { return form.IsReading(); });
}

// A reader's rows on this thread, as the floor.
template <typename TList>
qint64 FloorRows(const std::function<TList(TReadControl &)> &read)
{
    TReadControl control;
    return qint64(read(control).size());
}

// The entries report's floor: its rows and columns (the stay, its place's
// name, its vehicle's number, entry, exit, paid amount and minutes) by one
// plain statement joining them in the engine, unsorted, into compact records.
QString EntriesWhere(const QDate &from, const QDate &to)
{
    QString where;
    if (from.isValid())
        where += " AND S.IN_TIME >= :from_";
    if (to.isValid())
        where += " AND S.IN_TIME < :after_ AND S.OUT_TIME < :after_";
    return where;
}

void BindEntriesDays(TDbQuery &query, const QDate &from, const QDate &to)
{
    if (from.isValid())
        query.Bind("from_", from);
    if (to.isValid())
        query.Bind("after_", to.addDays(1));
}

// The columns both floors read of a stay.
TStayRow FloorStayRow(const TDbQuery &query)
{
    TStayRow row;
    row.Id = query.AsInt("ID");
    row.InTime = query.AsDateTime("IN_TIME");
    row.OutTime = query.AsDateTime("OUT_TIME");
    row.PaidKopecks = query.AsInt64("PAID_KOPECKS");
    row.MinutesPaied = query.AsInt("MINUTES_PAIED");
    return row;
}

qint64 EntriesFloor(const QDate &from, const QDate &to)
{
    const QString where = EntriesWhere(from, to);
    TDbQuery query(DModule->Connection(),
                   "SELECT S.ID, P.NAME, A.GOSNOMER, S.IN_TIME, S.OUT_TIME, S.PAID_KOPECKS, S.MINUTES_PAIED\n"
                   "FROM AUTO_ACTION S JOIN AUTO A ON A.ID = S.ID_AUTO JOIN PLACES P ON P.ID = S.ID_PLACE\n"
                   "WHERE S.ACTION_TYPE = 1"
                       + where);
    BindEntriesDays(query, from, to);
    query.Open();
    TStayRowList rows;
    while (query.Next()) {
        TStayRow row = FloorStayRow(query);
        row.PlaceName = query.AsString("NAME");
        row.Gosnomer = query.AsString("GOSNOMER");
        rows.push_back(std::move(row));
    }
    return qint64(rows.size());
}

// Every vehicle's number and place's name, by id, on a connection of its own.
struct TEntriesTexts {
    QHash<int, QString> Numbers;
    QHash<int, QString> Places;
};

TEntriesTexts ReadEntriesTexts()
{
    TDbConnection connection;
    connection.Open(DModule->DatabaseFileName, DModule->ConnectionUser(), DModule->ConnectionPassword());
    TEntriesTexts texts;
    TDbQuery numbers(connection, "SELECT ID, GOSNOMER FROM AUTO");
    numbers.Open();
    while (numbers.Next())
        texts.Numbers.insert(numbers.AsInt("ID"), numbers.AsString("GOSNOMER"));
    TDbQuery places(connection, "SELECT ID, NAME FROM PLACES");
    places.Open();
    while (places.Next())
        texts.Places.insert(places.AsInt("ID"), places.AsString("NAME"));
    return texts;
}

// The entries report's floor of a join in memory: the same stays and
// columns by one plain statement without the join, meanwhile the texts on a
// second connection, joined by id into compact records, unsorted.
qint64 EntriesInMemoryFloor(const QDate &from, const QDate &to)
{
    auto texts = std::async(std::launch::async, &ReadEntriesTexts);
    TDbQuery query(DModule->Connection(),
                   "SELECT S.ID, S.ID_AUTO, S.ID_PLACE, S.IN_TIME, S.OUT_TIME, S.PAID_KOPECKS, S.MINUTES_PAIED\n"
                   "FROM AUTO_ACTION S WHERE S.ACTION_TYPE = 1"
                       + EntriesWhere(from, to));
    BindEntriesDays(query, from, to);
    query.Open();
    TStayRowList rows;
    while (query.Next()) {
        TStayRow row = FloorStayRow(query);
        row.AutoId = query.AsInt("ID_AUTO");
        row.PlaceId = query.AsInt("ID_PLACE");
        rows.push_back(std::move(row));
    }
    const TEntriesTexts joined = texts.get();
    qint64 listed = 0;
    for (TStayRow &row : rows) {
        const auto number = joined.Numbers.constFind(row.AutoId);
        const auto place = joined.Places.constFind(row.PlaceId);
        if (number == joined.Numbers.cend() || place == joined.Places.cend())
            continue;
        row.Gosnomer = *number;
        row.PlaceName = *place;
        ++listed;
    }
    return listed;
}

template <typename TForm>
void Filtered(TForm &form)
{
    form.ButtonFilterClick();
    WaitForRows(form);
}

using TFloorRead = std::function<qint64(const QDate &, const QDate &)>;

// "Фильтр" on the period (invalid days: all data) in a window opened once;
// a second floor, when given, is printed on a line of its own beside the
// same window figure.
template <typename TForm>
void PeriodLines(const char *name, int runs, const QDate &from, const QDate &to,
                 const std::function<void(TForm &, const QDate &, const QDate &)> &setPeriod,
                 const TFloorRead &floorRead, const TFloorRead &secondFloor = {}, const char *secondName = "")
{
    TForm form;
    form.resize(1366, 700);
    form.show();
    WaitForRows(form);
    for (const bool month : {true, false}) {
        const QDate a = month ? from : QDate(), b = month ? to : QDate();
        qint64 rows = 0;
        const double floorMs = MedianMs(runs, [&] { rows = floorRead(a, b); });
        setPeriod(form, a, b);
        const TTimed shown = MedianWithStall(runs, [&] { Filtered(form); });
        const char *goal = month ? "< 300 ms, stall < 100 ms" : "< 2 s, stall < 100 ms";
        Line(QString("%1, %2").arg(name, month ? "one month" : "all data"), rows, shown, floorMs, goal);
        if (!secondFloor)
            continue;
        const double secondMs = MedianMs(runs, [&] { rows = secondFloor(a, b); });
        Line(QString("  the same beside %1").arg(secondName), rows, shown, secondMs, goal);
    }
}

void SetDays(TDateField *start, TDateField *stop, const QDate &a, const QDate &b)
{
    a.isValid() ? start->SetDay(a) : start->Clear();
    b.isValid() ? stop->SetDay(b) : stop->Clear();
}

// The export's floor: the same payments read the same way, their bands
// written by the template engine on this thread, no window.
qint64 ExportFloor(const TPaymentFilter &filter)
{
    TReadControl control;
    const TPaymentList payments = DModule->PaymentListReader(filter)(control);
    TA7Rep rep;
    rep.OpenTemplate(TemplateFilePath(QStringLiteral("ШаблонОтчет_о_выручке.xlsx")), true);
    rep.PasteBand(QStringLiteral("Title"));
    rep.SetValue(QStringLiteral("#dt#"), TitleDateText(QDate::currentDate()));
    rep.SetValue(QStringLiteral("#dtstart#"), QStringLiteral("с начала использования"));
    rep.SetValue(QStringLiteral("#dtend#"), QStringLiteral("по текущее время"));
    qint64 kopecks = 0;
    int n = 0;
    for (const TPayment &payment : payments) {
        rep.PasteBand(QStringLiteral("Range"));
        rep.SetValue(QStringLiteral("#NUM#"), ++n);
        rep.SetValue(QStringLiteral("#ID_PAYMENT#"), payment.Id);
        rep.SetValue(QStringLiteral("#DATE#"), FormatDateTime(QStringLiteral("DD.MM.YYYY HH:NN"), payment.PayTime));
        rep.SetValue(QStringLiteral("#SUMMA#"), int(std::nearbyint(payment.Summa)));
        rep.SetValue(QStringLiteral("#GOSNOMER#"),
                     QStringLiteral("(%1) %2").arg(payment.AutoId).arg(payment.Gosnomer.left(20)));
        rep.SetValue(QStringLiteral("#COMMENT#"), payment.Comments.left(20));
        kopecks += std::llround(payment.Summa * 100);
    }
    rep.PasteBand(QStringLiteral("Summa"));
    rep.SetValue(QStringLiteral("#SUM#"), double(kopecks) / 100.0);
    QFile::remove(rep.Save());
    return payments.size();
}

void ExportLine(const char *name, int runs, const QDate &from, const QDate &to)
{
    TPaymentFilter filter;
    filter.From = from;
    filter.To = to;
    qint64 rows = 0;
    const double floorMs = MedianMs(runs, [&] { rows = ExportFloor(filter); });
    TFormReportSumma form;
    form.resize(1366, 700);
    form.show();
    WaitForRows(form);
    SetDays(form.EditDateStartFilter, form.EditDateStopFilter, from, to);
    Filtered(form);
    const TTimed exported = MedianWithStall(runs, [&form] {
        form.BtnPrintClick();
        WaitFor(form, &TReportFrame::ExportEnded, [&form] { return form.IsExporting(); });
        QFile::remove(form.ExportedFile());
    });
    Line(QString("revenue export, %1").arg(name), rows, exported, floorMs, "<= 1.3x floor, stall < 100 ms");
}

void EntriesLines(int runs, const QDate &from, const QDate &to)
{
    PeriodLines<TFormReportAuto>(
        "entries report (stays)", runs, from, to,
        [](TFormReportAuto &form, const QDate &a, const QDate &b) {
            SetDays(form.EditDateStartFilter, form.EditDateEndFilter, a, b);
        },
        &EntriesFloor, &EntriesInMemoryFloor, "a join in memory");
}

// "Фильтр" in every report window on the month and on all data.
void WindowLines(int runs, const QDate &from, const QDate &to)
{
    PeriodLines<TFormReportSumma>(
        "revenue report (days)", runs, from, to,
        [](TFormReportSumma &form, const QDate &a, const QDate &b) {
            SetDays(form.EditDateStartFilter, form.EditDateStopFilter, a, b);
        },
        [](const QDate &a, const QDate &b) {
            TPaymentFilter filter;
            filter.From = a;
            filter.To = b;
            return FloorRows(DModule->RevenueByDayReader(filter));
        });
    EntriesLines(runs, from, to);
    {
        TFormReportService form;
        form.show();
        WaitForRows(form);
        qint64 rows = 0;
        const double floorMs =
            MedianMs(runs, [&] { rows = FloorRows(DModule->PresentRowsReader(form.Moment())); });
        Line("vehicles present now", rows, MedianWithStall(runs, [&form] { Filtered(form); }), floorMs,
             "< 300 ms, stall < 100 ms");
    }
    PeriodLines<TFormReportShift>(
        "shift report", runs, from, to,
        [](TFormReportShift &form, const QDate &a, const QDate &b) {
            SetDays(form.EditDateStartFilter, form.EditDateStopFilter, a, b);
        },
        [](const QDate &a, const QDate &b) {
            QString filter;
            if (a.isValid())
                filter += FromDayCondition(QStringLiteral("SHIFTS.OPENED_TIME"), a);
            if (b.isValid())
                filter += ToDayCondition(QStringLiteral("SHIFTS.OPENED_TIME"), b);
            return qint64(DModule->GetShiftList(filter).size());
        });
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TBenchArgs args = ReadBenchArgs(app.arguments(), 3);
    const QString exports = BenchArgValue(app.arguments(), "--export", "all");
    const QString windows = BenchArgValue(app.arguments(), "--windows", "yes");
    TDModule module;
    if (!OpenBenchModule(module, args.Database))
        return 1;
    module.UpgradeAutoColumns();
    module.UpgradeSchemaObjects();
    module.UpgradeNumberKeys();
    CurrentUser.Id = 1;
    CurrentUser.Role = 1;
    // The workbooks are shown nowhere: each is removed once timed.
    TA7Rep::SetViewer([](const QString &) {});
    const QString templates = QDir(QStringLiteral(TOLLVANE_SOURCE_DIR "/Templates")).absolutePath();
    ConfigData.ProgramPath = QDir(templates).absoluteFilePath("..") + '/';

    TDbQuery newest(module.Connection(), "SELECT MAX(CREATED_TIME) AS NEWEST FROM PAYMENTS");
    newest.Open();
    newest.Next();
    const QDate to = DateTimeToQt(newest.AsDateTime("NEWEST")).date();
    const QDate from = to.addMonths(-1).addDays(1);
    std::printf("%s, median of %d runs, longest stall of all; month %s .. %s\n", qPrintable(args.Database), args.Runs,
                qPrintable(from.toString("dd.MM.yyyy")), qPrintable(to.toString("dd.MM.yyyy")));
    std::printf("%-46s %9s %9s %9s %7s %9s   %s\n", "work", "rows", "ms", "floor ms", "x floor", "stall ms", "goal");

    if (windows == "entries")
        EntriesLines(args.Runs, from, to);
    else if (windows != "no")
        WindowLines(args.Runs, from, to);
    if (exports == "month" || exports == "all")
        ExportLine("one month", args.Runs, from, to);
    if (exports == "all")
        ExportLine("all data", 1, QDate(), QDate());
    return 0;
}
