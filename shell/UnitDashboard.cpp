/*
 * Builds a window of three figure tiles, two charts and a list of the longest current stays, all
 * drawn from one TDashboardFigures read from DModule. RefreshFigures reads the figures and the
 * time of reading, then each Show method redraws its part from FFigures and FReadAt, so the Show
 * methods must run after a read. Requests from the stays subscription, the main window's vehicles
 * list and the one-minute timer all go through RequestRefresh, which starts a short single-shot
 * timer that reads only while the window is visible. The first show reads at once and starts the
 * one-minute timer.
 */
#include "shell/UnitDashboard.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "data/UnitData.h"
#include "operations/PaidTime.h"
#include "platform/ErrorBox.h"
#include "shell/UnitMain.h"

// A QPointer, so it reads null once the form, deleted on close, is gone.
QPointer<TFormDashboard> FormDashboard;

namespace {

// Interval of the repeating timer started on first show; it calls RequestRefresh, so its reads are
// coalesced and skipped while hidden like any other request.
constexpr int FallbackRefreshMs = 60 * 1000;
// RequestRefresh never restarts a running timer, so the read comes 100 ms after the first request
// of a burst, not after the last one.
constexpr int CoalesceMs = 100;
// TDateTime values here count in days, so an hour is 1/24: six hours before LastHour is LastHour -
// 6 / 24 = LastHour - 0.25.
constexpr double HoursPerDay = 24;
// Order must match the header labels set on ListLongestStays.
enum TStayColumn { ColNumber, ColPlace, ColIn, ColDuration, ColUnpaid };

// Locale-formatted with exactly two decimals, then the rouble suffix.
QString Money(double amount)
{
    return QLocale().toString(amount, 'f', 2) + QStringLiteral(" руб.");
}

// A framed label with a font 1.2 times the default; the object name lets the tile be found by
// name.
QLabel *Tile(QWidget *parent, const char *name)
{
    auto *tile = new QLabel(parent);
    tile->setObjectName(QString::fromLatin1(name));
    tile->setFrameShape(QFrame::StyledPanel);
    tile->setMargin(8);
    QFont font = tile->font();
    font.setPointSizeF(font.pointSizeF() * 1.2);
    tile->setFont(font);
    return tile;
}

// The view takes the chart it is given; the legend is hidden because each chart holds one series.
QChartView *ChartView(QWidget *parent, const char *name, const QString &title)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->legend()->hide();
    auto *view = new QChartView(chart, parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(220);
    return view;
}

// Thirty dates do not fit under thirty bars: the axis names stretches of
// five days, each under its bars, by the date of its first day.
constexpr int DaysPerLabel = 5;

QCategoryAxis *DayAxis(const QDate &firstDay, int days)
{
    auto *axis = new QCategoryAxis;
    axis->setRange(-0.5, days - 0.5);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    for (int first = 0; first < days; first += DaysPerLabel)
        axis->append(firstDay.addDays(first).toString(QStringLiteral("dd.MM")),
                     std::min(first + DaysPerLabel, days) - 0.5);
    return axis;
}

// Counts and amounts are whole: the axis runs over a whole number of steps
// of a whole size, at most ten, so no tick falls between two numbers and no
// label repeats ("0, 0, 1, 1").
void WholeNumberAxis(QValueAxis *axis, double top)
{
    constexpr int MostSteps = 10;
    // Worked example: top 2345.67 gives highest 2346, step (2346 + 9) / 10 = 235, steps (2346 +
    // 234) / 235 = 10, so the range is 0..2350 with 11 ticks. Top 3 gives step 1, range 0..3, 4
    // ticks; top 0 or below still gives 0..1.
    const int highest = std::max(1, int(std::ceil(top)));
    const int step = (highest + MostSteps - 1) / MostSteps;
    const int steps = (highest + step - 1) / step;
    axis->setLabelFormat(QStringLiteral("%d"));
    axis->setRange(0, steps * step);
    axis->setTickCount(steps + 1);
}

// Axis labels a size smaller than the text, so that a label a bar or a day
// stays whole on a 1366 px screen.
void SmallLabels(QAbstractAxis *axis)
{
    QFont font = axis->labelsFont();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    axis->setLabelsFont(font);
}

// Removes the chart's series and axes before new ones are added.
void ClearChart(QChart *chart)
{
    // removeAllSeries deletes the series, but removeAxis only detaches an axis, so each axis is
    // deleted here; otherwise every refresh would keep the old axes alive.
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
}

} // namespace

TFormDashboard::TFormDashboard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormDashboard"));
    setWindowTitle(QStringLiteral("Панель"));
    // Closing destroys the form, which also nulls FormDashboard.
    setAttribute(Qt::WA_DeleteOnClose);

    LabelPlaces = Tile(this, "LabelPlaces");
    LabelRevenue = Tile(this, "LabelRevenue");
    LabelEntries = Tile(this, "LabelEntries");
    LabelUpdated = new QLabel(this);
    LabelUpdated->setObjectName(QStringLiteral("LabelUpdated"));
    ButtonRefresh = new QPushButton(QStringLiteral("Обновить"), this);
    ButtonRefresh->setObjectName(QStringLiteral("ButtonRefresh"));
    ButtonRefresh->setToolTip(QStringLiteral("Прочитать показатели заново"));
    // The button reads at once instead of going through the coalescing timer.
    connect(ButtonRefresh, &QPushButton::clicked, this, [this] { GuardedCall([this] { RefreshFigures(); }); });

    ChartRevenue = ChartView(this, "ChartRevenue", QStringLiteral("Выручка по дням за 30 дней, руб."));
    ChartPresence = ChartView(this, "ChartPresence", QStringLiteral("ТС на стоянке по часам за 7 дней"));

    ListLongestStays = new QTreeWidget(this);
    ListLongestStays->setObjectName(QStringLiteral("ListLongestStays"));
    ListLongestStays->setRootIsDecorated(false);
    ListLongestStays->setHeaderLabels({QStringLiteral("Госномер"), QStringLiteral("Место"),
                                       QStringLiteral("Въезд"), QStringLiteral("На стоянке"),
                                       QStringLiteral("Не оплачено")});
    ListLongestStays->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    auto *tiles = new QHBoxLayout;
    tiles->addWidget(LabelPlaces, 1);
    tiles->addWidget(LabelRevenue, 2);
    tiles->addWidget(LabelEntries, 2);
    auto *charts = new QHBoxLayout;
    charts->addWidget(ChartRevenue, 1);
    charts->addWidget(ChartPresence, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(LabelUpdated, 1);
    bottom->addWidget(ButtonRefresh);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(tiles);
    layout->addLayout(charts, 3);
    layout->addWidget(new QLabel(QStringLiteral("Самые долгие стоянки сейчас:"), this));
    layout->addWidget(ListLongestStays, 2);
    layout->addLayout(bottom);

    FPendingRefresh = new QTimer(this);
    FPendingRefresh->setSingleShot(true);
    FPendingRefresh->setInterval(CoalesceMs);
    connect(FPendingRefresh, &QTimer::timeout, this, [this] {
        // Requests that arrive while hidden are dropped; the next request or timer tick after
        // showing brings the figures up to date.
        if (isVisible())
            GuardedCall([this] { RefreshFigures(); });
    });
    FFallbackTimer = new QTimer(this);
    FFallbackTimer->setInterval(FallbackRefreshMs);
    connect(FFallbackTimer, &QTimer::timeout, this, &TFormDashboard::RequestRefresh);
    // Stays events from any desk ask for a refresh rather than reading at once, so they merge with
    // the desk's own refresh below.
    DModule->SubscribeStays(this, [this] { RequestRefresh(); });
    // Check-in, check-out and payments refresh the vehicles list; the
    // dashboard's figures change with the same commands.
    FormMain->RegisterOpenList(TListKind::Autos, this, [this] { RequestRefresh(); });
}

void TFormDashboard::RequestRefresh()
{
    if (!FPendingRefresh->isActive())
        FPendingRefresh->start();
}

// Only the first show reads and starts the timer; FShown keeps later shows from reading again or
// restarting it.
void TFormDashboard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (FShown)
        return;
    FShown = true;
    GuardedCall([this] { RefreshFigures(); });
    FFallbackTimer->start();
}

void TFormDashboard::RefreshFigures()
{
    // One moment serves the read, the stamp below and the stay durations, so every figure matches
    // the "Обновлено" time.
    const TDateTime now = Now();
    FFigures = DModule->GetDashboardFigures(now);
    FReadAt = now;
    ShowTiles();
    ShowRevenueChart();
    ShowPresenceChart();
    ShowLongestStays();
    LabelUpdated->setText(QStringLiteral("Обновлено: ") + DateTimeText(now));
}

void TFormDashboard::ShowTiles()
{
    const TDashboardFigures &f = FFigures;
    LabelPlaces->setText(QStringLiteral("Места\nсвободно: %1\nзанято: %2").arg(f.PlacesFree).arg(f.PlacesBusy));
    LabelRevenue->setText(QStringLiteral("Выручка сегодня: %1\nв этот день прошлой недели\nк этому часу: %2")
                              .arg(Money(f.RevenueToday), Money(f.RevenueWeekAgo)));
    LabelEntries->setText(QStringLiteral("Въездов сегодня: %1\nв этот день прошлой недели\nк этому часу: %2")
                              .arg(f.EntriesToday)
                              .arg(f.EntriesWeekAgo));
}

void TFormDashboard::ShowRevenueChart()
{
    QChart *chart = ChartRevenue->chart();
    ClearChart(chart);
    auto *set = new QBarSet(QStringLiteral("Выручка"));
    for (double revenue : FFigures.RevenueByDay)
        *set << revenue;
    // Bars run oldest to newest, ending on the day of reading: with 30 values read on 30 May the
    // first bar is dated 30 May minus 29 days, 1 May.
    const int count = int(FFigures.RevenueByDay.size());
    auto *series = new QBarSeries;
    series->append(set);
    chart->addSeries(series);
    QCategoryAxis *axisX = DayAxis(DateToQt(FReadAt).addDays(1 - count), count);
    SmallLabels(axisX);
    auto *axisY = new QValueAxis;
    // An empty list gives top 0, which WholeNumberAxis turns into 0..1.
    const double top = FFigures.RevenueByDay.isEmpty()
                           ? 0
                           : *std::max_element(FFigures.RevenueByDay.begin(), FFigures.RevenueByDay.end());
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisX);
    series->attachAxis(axisY);
    // Called after attachAxis so the whole-number range is the one that stays on the axis.
    WholeNumberAxis(axisY, top);
}

void TFormDashboard::ShowPresenceChart()
{
    QChart *chart = ChartPresence->chart();
    ClearChart(chart);
    auto *series = new QLineSeries;
    const int count = int(FFigures.PresentByHour.size());
    // Starting at 1 keeps an empty or all-zero series on a 0..1 axis.
    int top = 1;
    for (int i = 0; i < count; ++i) {
        // The last point falls on LastHour and each earlier one an hour before it; with 168 values
        // the first lies 167 hours back.
        const TDateTime mark = FFigures.LastHour - (count - 1 - i) / HoursPerDay;
        series->append(double(DateTimeToQt(mark).toMSecsSinceEpoch()), FFigures.PresentByHour[i]);
        top = std::max(top, FFigures.PresentByHour[i]);
    }
    chart->addSeries(series);
    // One tick at each midnight: every date is named once.
    auto *axisX = new QDateTimeAxis;
    axisX->setFormat(QStringLiteral("dd.MM"));
    SmallLabels(axisX);
    auto *axisY = new QValueAxis;
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisX);
    series->attachAxis(axisY);
    // Set after the series is attached, which fits the axes to its points.
    WholeNumberAxis(axisY, top);
    // Without points the date axis keeps its defaults.
    if (count > 0) {
        const QDate firstDay = DateTimeToQt(FFigures.LastHour - (count - 1) / HoursPerDay).date();
        const QDate lastDay = DateTimeToQt(FFigures.LastHour).date();
        // From midnight of the first day to the midnight after the last, with one tick per
        // midnight: first day 1 May and last 7 May give daysTo 6 and 8 ticks, 1 to 8 May.
        axisX->setRange(firstDay.startOfDay(), lastDay.addDays(1).startOfDay());
        axisX->setTickCount(int(firstDay.daysTo(lastDay)) + 2);
    }
}

void TFormDashboard::ShowLongestStays()
{
    // clear deletes the old items.
    ListLongestStays->clear();
    for (const TVisit &stay : FFigures.LongestStays) {
        // Measured up to the time of reading, not the current time, so durations agree with the
        // rest of the figures.
        const int minutes = GetStayMinutes(stay.InTime, FReadAt);
        // Clamped at zero when more is paid than stayed: 190 minutes stayed and 120 paid leave 70
        // unpaid, shown in red; 100 stayed and 120 paid show "нет".
        const int unpaid = std::max(0, minutes - stay.MinutesPaied);
        auto *item = new QTreeWidgetItem(ListLongestStays);
        item->setText(ColNumber, stay.Gosnomer);
        item->setText(ColPlace, stay.PlaceName);
        item->setText(ColIn, DateTimeText(stay.InTime));
        item->setText(ColDuration, GetDurationStr(minutes));
        item->setText(ColUnpaid, unpaid > 0 ? GetDurationStr(unpaid) : QStringLiteral("нет"));
        if (unpaid > 0)
            item->setForeground(ColUnpaid, Qt::red);
    }
}
