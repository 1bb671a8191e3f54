// The allocator settings of the viewer's process.
//
// A page image for print is large (a Letter page at 300 dpi is 34 MB).
// glibc hands a block of that size straight to mmap and returns it on free,
// so every page's fresh image is faulted in page by page by the kernel,
// which costs more than half of the rendering. With the mmap threshold above
// the size of a page image and the trim threshold above that, such blocks
// are taken from the heap and stay mapped for the next page.
//
// The process decides this, not the viewer library: it changes every
// allocation of the process.
//
// The number of allocator arenas is left as glibc sets it (eight a core):
// the search's workers allocate hard at the same time, and sharing a few
// arenas makes them wait for each other (a whole-document search took 2.5
// times as long with 4 arenas). The search gives its workers' arenas back
// instead (viewer/window/allocator_trim.h).

#include "allocator_settings.h"

#include "allocator_trim.h"

#include <QtGlobal>

#include <malloc.h>

namespace {

// Page images up to this size come from the heap: a 300-dpi page of up to
// about 24 by 24 inches (4 bytes a pixel), well above any label supply.
const int mmapThresholdBytes = 64 * 1024 * 1024;
// Freed heap memory up to this much is kept for the next page image.
const int trimThresholdBytes = 128 * 1024 * 1024;

} // namespace

void applyPageImageAllocatorSettings()
{
    // (For measuring what the settings gain.)
    if (qEnvironmentVariableIntValue("QUIREPANE_MALLOC_DEFAULTS") == 1)
        return;
    mallopt(M_MMAP_THRESHOLD, mmapThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, trimThresholdBytes);
    // The search lowers it for a while to give its threads' memory back.
    AllocatorTrim::setProcessThreshold(trimThresholdBytes);
}
