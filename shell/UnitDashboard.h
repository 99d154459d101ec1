#pragma once
// The dashboard: the car park's day at a glance. Places free and busy, today's
// revenue and entries beside the same weekday of last week, revenue by day
// over 30 days, vehicles present by hour over 7 days, and the longest stays
// now with their unpaid time. Refreshed after the desk's own commands, on
// demand and, as a fallback for other desks, every minute while shown.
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
    void ShowTiles();
    void ShowRevenueChart();
    void ShowPresenceChart();
    void ShowLongestStays();

    TDashboardFigures FFigures;
    TDateTime FReadAt = 0;
    QTimer *FFallbackTimer;
    bool FShown = false;
};

extern QPointer<TFormDashboard> FormDashboard;
