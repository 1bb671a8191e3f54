#include "allocator_trim.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <malloc.h>

namespace {

// glibc's default trim threshold.
const int defaultTrimThreshold = 128 * 1024;

// A block above glibc's size for handing a freed block to the trim of its
// arena (64 KiB) and below the process's mmap threshold, so that it is
// carved from the arena's heap and its free joins the heap's top.
const size_t trimmingBlockBytes = 1024 * 1024;

// The most arenas of ended threads visited at once.
const int maxVisitors = 16;

// 0: the process set none.
std::atomic<int> processThreshold{0};
// The Lowered objects alive.
std::atomic<int> lowered{0};

// Trims the calling thread's arena under the threshold in force: the first
// block's request gathers what was freed in the arena into its top, the
// second's free gives the top back down to glibc's top pad.
void trimOwnArena()
{
    for (int round = 0; round < 2; ++round) {
        void *block = std::malloc(trimmingBlockBytes);
        if (!block)
            return;
        // Written to, so that the pair is not left out.
        static_cast<volatile char *>(block)[0] = 0;
        std::free(block);
    }
}

// Arenas of ended threads wait, untrimmed, for the next thread that needs
// one (malloc_trim releases the free blocks inside a thread arena's heap,
// not the top that everything freed there has joined). Threads started all
// at once take one such arena each, trim it, and end, which hands it back.
void trimEndedThreadArenas()
{
    const int visitors = std::min(std::max(1, QThread::idealThreadCount()), maxVisitors);
    std::mutex mutex;
    std::condition_variable allThere;
    int there = 0;
    int expected = visitors;
    std::vector<std::thread> threads;
    threads.reserve(size_t(visitors));
    for (int i = 0; i < visitors; ++i) {
        try {
            threads.emplace_back([&] {
                // The first allocation takes the thread's arena; the
                // threads wait for each other so that no two share one.
                trimOwnArena();
                std::unique_lock<std::mutex> lock(mutex);
                ++there;
                allThere.notify_all();
                allThere.wait(lock, [&] { return there >= expected; });
                lock.unlock();
                trimOwnArena();
            });
        } catch (const std::system_error &) {
            const std::lock_guard<std::mutex> lock(mutex);
            expected = i;
            allThere.notify_all();
            break;
        }
    }
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace

void AllocatorTrim::setProcessThreshold(int bytes)
{
    processThreshold = bytes > 0 ? bytes : 0;
}

AllocatorTrim::Lowered::Lowered()
{
    if (lowered++ == 0 && processThreshold > defaultTrimThreshold)
        mallopt(M_TRIM_THRESHOLD, defaultTrimThreshold);
}

AllocatorTrim::Lowered::~Lowered()
{
    const int own = processThreshold;
    if (--lowered == 0 && own > defaultTrimThreshold) {
        trimEndedThreadArenas();
        mallopt(M_TRIM_THRESHOLD, own);
    }
    malloc_trim(0);
}
