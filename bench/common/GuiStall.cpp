/*
 * Measures work by wall time and by the longest gap between ticks of a 10 ms GUI-thread timer.
 * WithStall runs the work inside its own event loop, so the watch's timer keeps ticking, and the
 * median helpers repeat either measurement.
 */
#include "bench/common/GuiStall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

TGuiStallWatch::TGuiStallWatch()
{
    FTick.setInterval(10);
    QObject::connect(&FTick, &QTimer::timeout, [this] { Tick(); });
}

void TGuiStallWatch::Start()
{
    FClock.start();
    FLast = 0;
    FLongestMs = 0;
    FTick.start();
}

double TGuiStallWatch::Stop()
{
    // A last tick closes the gap since the previous tick, so a stall at the very end still counts.
    Tick();
    FTick.stop();
    return FLongestMs;
}

void TGuiStallWatch::Tick()
{
    const qint64 at = FClock.nsecsElapsed();
    FLongestMs = std::max(FLongestMs, double(at - FLast) / 1e6);
    FLast = at;
}

TTimed WithStall(const std::function<void()> &work)
{
    TGuiStallWatch watch;
    TTimed timed;
    QEventLoop loop;
    // The zero-delay timer starts the work only once loop.exec is running, so the watch's ticks
    // can be delivered around it.
    QTimer::singleShot(0, [&] {
        QElapsedTimer own;
        own.start();
        work();
        QCoreApplication::processEvents();
        timed.Ms = double(own.nsecsElapsed()) / 1e6;
        // The loop lives 30 ms past the work, so ticks follow it and close the gap it opened.
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
    });
    watch.Start();
    loop.exec();
    timed.StallMs = watch.Stop();
    return timed;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // An even count takes the upper middle: {1, 2, 3, 4} gives 3. An empty list gives 0.
    return values.empty() ? 0 : values[values.size() / 2];
}

TTimed MedianWithStall(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    double stall = 0;
    for (int i = 0; i < runs; ++i) {
        const TTimed t = WithStall(work);
        times.push_back(t.Ms);
        stall = std::max(stall, t.StallMs);
    }
    return {Median(times), stall};
}

double MedianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return Median(times);
}
