#ifndef ALLOCATOR_TRIM_H
#define ALLOCATOR_TRIM_H

// The allocator's trim threshold of the process, as the library needs to
// know it.
//
// glibc gives the heap of a thread's own arena back to the system only when
// a free leaves more than the trim threshold unused at its top; malloc_trim
// does not shrink those heaps. A process that keeps page images mapped with
// a high threshold (the quirepane program) therefore keeps everything the
// search's worker threads freed, some ten megabytes a worker. The search
// lowers the threshold while its workers run and end, and sets the
// process's own value again afterwards; the process tells it that value.

#include "quirepane_export.h"

namespace AllocatorTrim {

// The threshold the process has set with mallopt(M_TRIM_THRESHOLD, bytes).
// Without it the library leaves the threshold alone.
QUIREPANE_EXPORT void setProcessThreshold(int bytes);

// For its lifetime the threshold is glibc's default; at its end the
// process's own again, and the freed memory of every arena is given back.
class QUIREPANE_EXPORT Lowered
{
public:
    Lowered();
    ~Lowered();
    Lowered(const Lowered &) = delete;
    Lowered &operator=(const Lowered &) = delete;
};

} // namespace AllocatorTrim

#endif // ALLOCATOR_TRIM_H
