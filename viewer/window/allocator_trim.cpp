#include "allocator_trim.h"

#include <atomic>

#include <malloc.h>

namespace {

// glibc's default trim threshold.
const int defaultTrimThreshold = 128 * 1024;

// 0: the process set none.
std::atomic<int> processThreshold{0};

// glibc's default top pad, and one that keeps emptied heaps: glibc unmaps
// an emptied heap of a thread's arena only when the heap before it can
// spare the pad, and shrinks one only by what lies beyond the pad, which a
// pad of a heap's whole size never allows.
const int defaultTopPad = 128 * 1024;
const int heapKeepingTopPad = 64 * 1024 * 1024;

std::atomic<int> heapsKeptCount{0};

} // namespace

void AllocatorTrim::setProcessThreshold(int bytes)
{
    processThreshold = bytes > 0 ? bytes : 0;
}

AllocatorTrim::Lowered::Lowered()
{
    if (processThreshold > defaultTrimThreshold)
        mallopt(M_TRIM_THRESHOLD, defaultTrimThreshold);
}

AllocatorTrim::Lowered::~Lowered()
{
    const int own = processThreshold;
    if (own > defaultTrimThreshold)
        mallopt(M_TRIM_THRESHOLD, own);
    malloc_trim(0);
}

AllocatorTrim::HeapsKept::HeapsKept()
{
    if (processThreshold <= defaultTrimThreshold)
        return;
    kept = true;
    if (heapsKeptCount++ == 0)
        mallopt(M_TOP_PAD, heapKeepingTopPad);
}

AllocatorTrim::HeapsKept::~HeapsKept()
{
    if (!kept || --heapsKeptCount > 0)
        return;
    mallopt(M_TOP_PAD, defaultTopPad);
    malloc_trim(0);
}
