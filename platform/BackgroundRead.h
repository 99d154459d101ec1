#pragma once
// A read that runs in a worker thread while the window keeps answering. The
// window starts it with a function that gets a TReadControl: the worker
// counts its rows there (the window shows the count) and stops at the next
// row once the read is cancelled. A newer read cancels the older one; the
// older one's rows are dropped. The reads run on threads of the reader's own,
// which its end cancels, waits for and ends: a closed window leaves no thread.
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

// Raised in the worker at its next row once the read is cancelled.
class TReadCancelled : public std::runtime_error {
public:
    TReadCancelled() : std::runtime_error("Чтение отменено") {}
};

class TReadControl {
public:
    // Any thread. Stops the read at its next row and interrupts what the
    // worker waits on (a statement the engine still executes).
    void Cancel();
    bool IsCancelled() const { return FCancelled.load(std::memory_order_relaxed); }
    // The worker, once per row read: raises TReadCancelled after Cancel.
    void CountRow()
    {
        if (IsCancelled())
            throw TReadCancelled();
        FRows.fetch_add(1, std::memory_order_relaxed);
    }
    qint64 Rows() const { return FRows.load(std::memory_order_relaxed); }
    // The worker: what Cancel calls to interrupt a wait, for as long as the
    // returned guard lives (the guard's end waits for a running interrupt).
    class TInterruptGuard {
    public:
        explicit TInterruptGuard(TReadControl &control) : FControl(control) {}
        ~TInterruptGuard() { FControl.SetInterrupt({}); }
        TInterruptGuard(const TInterruptGuard &) = delete;
        TInterruptGuard &operator=(const TInterruptGuard &) = delete;

    private:
        TReadControl &FControl;
    };
    [[nodiscard]] std::unique_ptr<TInterruptGuard> Interrupt(std::function<void()> interrupt);

private:
    void SetInterrupt(std::function<void()> interrupt);

    std::atomic<bool> FCancelled{false};
    std::atomic<qint64> FRows{0};
    std::mutex FMutex;
    std::function<void()> FInterrupt;
};

using TReadControlPtr = std::shared_ptr<TReadControl>;

// Reads whose work runs in a worker now, over every reader of the process.
int RunningReads();
// Counts one read as running for as long as it lives.
class TRunningRead {
public:
    TRunningRead();
    ~TRunningRead();
    TRunningRead(const TRunningRead &) = delete;
    TRunningRead &operator=(const TRunningRead &) = delete;
};

template <typename T>
class TBackgroundRead {
public:
    using TWork = std::function<T(TReadControl &)>;
    using TArrived = std::function<void(T &&)>;
    using TFailed = std::function<void(std::exception_ptr)>;

    // The callbacks run on the GUI thread, only for the newest read that
    // ended neither cancelled nor after the owner's end; `context` is the
    // window they belong to.
    TBackgroundRead(QObject *context, TArrived arrived, TFailed failed)
        : FContext(context), FArrived(std::move(arrived)), FFailed(std::move(failed)),
          FThreads(std::make_unique<QThreadPool>())
    {
    }
    ~TBackgroundRead()
    {
        Stop();
        FThreads.reset();
    }
    TBackgroundRead(const TBackgroundRead &) = delete;
    TBackgroundRead &operator=(const TBackgroundRead &) = delete;

    // Starts `work` in a worker; an older read still running is cancelled.
    void Start(TWork work)
    {
        Cancel();
        auto control = std::make_shared<TReadControl>();
        auto *watcher = new QFutureWatcher<TOutcome>(FContext);
        FCurrent = control;
        FRunning.append({control, watcher});
        QObject::connect(watcher, &QFutureWatcherBase::finished, FContext, [this, watcher, control] {
            Finished(watcher, control);
        });
        watcher->setFuture(
            QtConcurrent::run(FThreads.get(), [work = std::move(work), control] { return Run(work, *control); }));
    }
    // Cancels the newest read; its rows never arrive.
    void Cancel()
    {
        if (FCurrent)
            FCurrent->Cancel();
        FCurrent.reset();
    }
    // Cancels every read and waits until no worker runs any of them.
    void Stop()
    {
        Cancel();
        for (const TRunning &running : FRunning)
            running.Control->Cancel();
        for (const TRunning &running : FRunning) {
            running.Watcher->disconnect();
            running.Watcher->waitForFinished();
            delete running.Watcher.data();
        }
        FRunning.clear();
        FThreads->waitForDone();
    }
    // True while the newest read runs (not cancelled).
    bool IsReading() const { return FCurrent != nullptr; }
    // True while any worker of this reader runs, a cancelled one too.
    bool HasWorker() const { return FThreads->activeThreadCount() > 0; }
    // The newest read's control (null when none runs): its row count.
    TReadControlPtr Control() const { return FCurrent; }

private:
    struct TOutcome {
        T Value{};
        std::exception_ptr Error;
    };
    struct TRunning {
        TReadControlPtr Control;
        QPointer<QFutureWatcher<TOutcome>> Watcher;
    };

    static TOutcome Run(const TWork &work, TReadControl &control)
    {
        const TRunningRead running;
        TOutcome outcome;
        try {
            outcome.Value = work(control);
        } catch (...) {
            // A cancelled read ends in whatever the interrupt raised.
            if (!control.IsCancelled())
                outcome.Error = std::current_exception();
        }
        return outcome;
    }

    void Finished(QFutureWatcher<TOutcome> *watcher, const TReadControlPtr &control)
    {
        TOutcome outcome = watcher->future().takeResult();
        FRunning.removeIf([watcher](const TRunning &running) { return running.Watcher == watcher; });
        watcher->deleteLater();
        if (control != FCurrent || control->IsCancelled())
            return;
        FCurrent.reset();
        if (outcome.Error)
            FFailed(outcome.Error);
        else
            FArrived(std::move(outcome.Value));
    }

    QObject *FContext;
    TArrived FArrived;
    TFailed FFailed;
    TReadControlPtr FCurrent;
    QList<TRunning> FRunning;
    std::unique_ptr<QThreadPool> FThreads;
};
