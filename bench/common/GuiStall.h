#pragma once
// What the operator feels of a piece of work: its time, and the longest the
// GUI thread stayed away from its event loop meanwhile.
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <vector>

struct TTimed {
    double Ms = 0;
    double StallMs = 0;
};

// A 10 ms timer on the GUI thread between Start and Stop; the largest gap
// between its ticks is the longest the thread stayed away from its event
// loop (nested event loops, such as a modal dialog's, let it tick).
class TGuiStallWatch {
public:
    TGuiStallWatch();
    void Start();
    // Stops the ticks; the longest gap in milliseconds.
    double Stop();

private:
    void Tick();

    QTimer FTick;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    double FLongestMs = 0;
};

// Runs the work from the event loop while a 10 ms timer ticks; work that
// waits in nested event loops lets the timer tick whenever the GUI thread is
// free, so the largest gap between ticks is the longest stall. Events the
// work left pending are handled within its time.
TTimed WithStall(const std::function<void()> &work);
// The median time of `runs` runs, and the longest stall of them all.
TTimed MedianWithStall(int runs, const std::function<void()> &work);
// The median time of `runs` runs, without the event loop.
double MedianMs(int runs, const std::function<void()> &work);
double Median(std::vector<double> values);
