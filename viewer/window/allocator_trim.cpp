#include "allocator_trim.h"

#include <atomic>

#include <malloc.h>

namespace {

// glibc's default trim threshold.
const int defaultTrimThreshold = 128 * 1024;

// 0: the process set none.
std::atomic<int> processThreshold{0};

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
