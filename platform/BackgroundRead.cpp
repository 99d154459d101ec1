/*
 * Keeps the process-wide count of reads running in workers, raised and lowered by TRunningRead's
 * constructor and destructor, and TReadControl's cancel and interrupt steps, whose mutex lets
 * Cancel call the interrupt only while a worker's guard holds it.
 */
#include "platform/BackgroundRead.h"

namespace {
std::atomic<int> Running{0};
}

int RunningReads()
{
    return Running.load();
}

TRunningRead::TRunningRead()
{
    ++Running;
}

TRunningRead::~TRunningRead()
{
    --Running;
}

void TReadControl::Cancel()
{
    // The flag is set before the lock is taken, so a worker that installs its interrupt just after
    // still sees the cancel and throws in Interrupt.
    FCancelled.store(true, std::memory_order_relaxed);
    const std::lock_guard<std::mutex> lock(FMutex);
    if (FInterrupt)
        FInterrupt();
}

std::unique_ptr<TReadControl::TInterruptGuard> TReadControl::Interrupt(std::function<void()> interrupt)
{
    SetInterrupt(std::move(interrupt));
    auto guard = std::make_unique<TInterruptGuard>(*this);
    // Cancelled before the worker could be interrupted: stop at once.
    if (IsCancelled())
        throw TReadCancelled();
    return guard;
}

void TReadControl::SetInterrupt(std::function<void()> interrupt)
{
    const std::lock_guard<std::mutex> lock(FMutex);
    FInterrupt = std::move(interrupt);
}
