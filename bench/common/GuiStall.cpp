#include "bench/common/GuiStall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

TTimed WithStall(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double gap = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 at = clock.nsecsElapsed();
        gap = std::max(gap, double(at - last) / 1e6);
        last = at;
    });
    TTimed timed;
    QEventLoop loop;
    QTimer::singleShot(0, [&] {
        QElapsedTimer own;
        own.start();
        work();
        QCoreApplication::processEvents();
        timed.Ms = double(own.nsecsElapsed()) / 1e6;
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
    });
    tick.start();
    last = clock.nsecsElapsed();
    loop.exec();
    timed.StallMs = gap;
    return timed;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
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
