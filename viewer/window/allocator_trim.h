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

// For its lifetime a heap of a thread's own arena stays mapped when a free
// leaves it empty. glibc unmaps such a heap at once, so in a process that
// takes page images from the heap (the quirepane program), a print job's
// next page image, or the full-page mask Splash makes for each soft-masked
// image, often came from a freshly mapped heap that the kernel faulted in
// page by page: on a page of many soft-masked images that was most of its
// time. At its end glibc's default again, and the freed memory of every
// arena is given back. Only in a process that set its own threshold; it
// may be nested.
class QUIREPANE_EXPORT HeapsKept
{
public:
    HeapsKept();
    ~HeapsKept();
    HeapsKept(const HeapsKept &) = delete;
    HeapsKept &operator=(const HeapsKept &) = delete;

private:
    bool kept = false;
};

} // namespace AllocatorTrim

#endif // ALLOCATOR_TRIM_H
