#pragma once
// The dashboard: the car park's day at a glance. Places free and busy, today's
// revenue and entries beside the same weekday of last week, revenue by day
// over 30 days, vehicles present by hour over 7 days, and the longest stays
// now with their unpaid time. Refreshed when any desk checks a vehicle in or
// out (the stays event), after this desk's commands, on demand, and every
// minute while shown (payments of other desks without a stay post no event).
#include <QPointer>
#include <QWidget>

#include "data/Records.h"

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QChart;
class QChartView;

class TFormDashboard : public QWidget {
    Q_OBJECT
public:
    explicit TFormDashboard(QWidget *parent = nullptr);

    // Reads every figure again; a read error leaves the figures shown.
    void RefreshFigures();
    const TDashboardFigures &Figures() const { return FFigures; }

    QLabel *LabelPlaces;
    QLabel *LabelRevenue;
    QLabel *LabelEntries;
    QLabel *LabelUpdated;
    QPushButton *ButtonRefresh;
    QChartView *ChartRevenue;
    QChartView *ChartPresence;
    QTreeWidget *ListLongestStays;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Several requests in a moment (the event and the command's own refresh)
    // give one read.
    void RequestRefresh();
    void ShowTiles();
    void ShowRevenueChart();
    void ShowPresenceChart();
    void ShowLongestStays();

    TDashboardFigures FFigures;
    TDateTime FReadAt = 0;
    QTimer *FFallbackTimer;
    QTimer *FPendingRefresh;
    bool FShown = false;
};

extern QPointer<TFormDashboard> FormDashboard;
