#include "printjobthread.h"

#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

namespace {

// How long the owner's end waits for the thread to finish its last step.
const int endWaitMs = 500;
// The GUI thread looks again this often while it waits.
const int waitSliceMs = 10;

qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

struct PrintJobThread::State
{
    QMutex mutex;
    QWaitCondition wake;       // work posted, or the end asked for
    QWaitCondition progress;   // a step ran, or the thread ended
    std::deque<std::function<void(PrintJobThread::ServiceCalls &)>> queue;
    bool ending = false;
    bool ended = false;
    // Since when a call into the print service runs (-1: none).
    std::atomic<qint64> callSince{-1};

    void run()
    {
        for (;;) {
            std::function<void(PrintJobThread::ServiceCalls &)> work;
            {
                QMutexLocker lock(&mutex);
                while (queue.empty() && !ending)
                    wake.wait(&mutex);
                if (queue.empty()) {
                    ended = true;
                    progress.wakeAll();
                    return;
                }
                work = std::move(queue.front());
                queue.pop_front();
            }
            PrintJobThread::ServiceCalls calls(this);
            work(calls);
            callSince.store(-1);
            QMutexLocker lock(&mutex);
            progress.wakeAll();
        }
    }
};

PrintJobThread::PrintJobThread() : state(std::make_shared<State>())
{
    // The thread holds the state too: it may outlive this object.
    std::shared_ptr<State> shared = state;
    std::thread([shared]() { shared->run(); }).detach();
}

PrintJobThread::~PrintJobThread()
{
    QMutexLocker lock(&state->mutex);
    state->ending = true;
    state->wake.wakeAll();
    const qint64 until = nowMs() + endWaitMs;
    while (!state->ended) {
        const qint64 left = until - nowMs();
        if (left <= 0)
            break;   // left to end by itself
        state->progress.wait(&state->mutex, static_cast<unsigned long>(left));
    }
}

void PrintJobThread::post(std::function<void(ServiceCalls &)> work)
{
    QMutexLocker lock(&state->mutex);
    state->queue.push_back(std::move(work));
    state->wake.wakeAll();
}

void PrintJobThread::ServiceCalls::begin()
{
    state->callSince.store(nowMs());
}

void PrintJobThread::ServiceCalls::end()
{
    state->callSince.store(-1);
}

bool PrintJobThread::waitFor(const std::function<bool()> &done, int stallMs, int limitMs)
{
    const qint64 start = nowMs();
    QMutexLocker lock(&state->mutex);
    for (;;) {
        if (done())
            return true;
        const qint64 now = nowMs();
        // Blocked this long while this wait ran (a call left from a step
        // given up on before gets its time again).
        const qint64 since = state->callSince.load();
        if (since >= 0 && now - std::max(since, start) >= stallMs)
            return false;
        if (limitMs >= 0 && now - start >= limitMs)
            return false;
        state->progress.wait(&state->mutex, waitSliceMs);
    }
}
