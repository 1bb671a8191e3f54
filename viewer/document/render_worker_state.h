#ifndef RENDER_WORKER_STATE_H
#define RENDER_WORKER_STATE_H

// What the render worker's owner (render_worker.cpp) and its thread
// (render_worker_thread.cpp) share. Private to the render worker.

#include "render_worker.h"

#include "document_copy.h"
#include "page_render.h"

#include <QImage>
#include <QRect>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace RenderWorkerState {

// The left renderings still running (under abandonedMutex()), and their end.
std::mutex &abandonedMutex();
std::condition_variable &abandonedEnded();
int &abandonedCount();

// A whole page image (or one to come) at a resolution, values and look.
struct AheadImage
{
    int pageIndex = -1;
    double xres = 0.0;
    double yres = 0.0;
    RenderWorker::FieldValues values;
    DocumentCopy::RenderLook look;
    int limitMs = PageRender::timeLimitMs;
    bool keepStopped = false;
    bool stopped = false;
    QImage image;

    bool isFor(int page, double x, double y, const RenderWorker::FieldValues &v,
               const DocumentCopy::RenderLook &l) const
    {
        return pageIndex == page && xres == x && yres == y && values == v && look == l;
    }
};

// The worker thread's loop: it loads its copy of the document from source
// and renders what is asked, until told to quit or left.
// A worker started early (Shared::early) loads its copy with any number of
// pages, and draws its first page ahead at firstPageResolution(its size)
// when given.
void work(const std::shared_ptr<RenderWorker::Shared> &shared, const DocumentCopy::Source &source, int pages,
          const DocumentCopy::RenderLook &look, const std::function<double(const QSizeF &)> &firstPageResolution);

} // namespace RenderWorkerState

struct RenderWorker::Shared
{
    std::mutex mutex;
    std::condition_variable wake;       // a request, a prefetch, or the end
    std::condition_variable finished;   // a result, or a prefetch's end

    bool requested = false;
    int pageIndex = 0;
    double xres = 72.0;
    double yres = 72.0;
    QRect region;
    int limitMs = PageRender::timeLimitMs;
    FieldValues values;
    DocumentCopy::RenderLook look;

    bool done = false;
    QImage image;
    bool stopped = false;
    bool unusable = false;

    // The pages to render ahead, the one being rendered ahead (pageIndex
    // -1 when none), and the images rendered ahead, oldest first.
    std::vector<RenderWorkerState::AheadImage> toPrefetch;
    RenderWorkerState::AheadImage prefetching;
    std::atomic<bool> cancelPrefetch{false};
    std::vector<RenderWorkerState::AheadImage> prefetched;

    // A print job runs (the owner's word), and the thread holds the job's
    // document (the thread's).
    bool printJob = false;
    bool holdsJobDocument = false;

    // A worker started before the open document was loaded: its copy's
    // number of pages once loaded (the thread's word; -1: no copy, -2: not
    // loaded yet), the open document once the owner has confirmed it, and
    // whether the copy was found to differ from it (by either side, the
    // second to know): then nothing it draws is handed over.
    bool early = false;
    int copyPages = -2;
    bool confirmed = false;
    int confirmedPages = -1;
    DocumentCopy::Source confirmedSource;
    bool differs = false;
    // The time limit of the first page drawn ahead by an early worker.
    int firstPageLimitMs = PageRender::timeLimitMs;

    bool quit = false;
    bool abandoned = false;

    std::thread thread;
};

#endif // RENDER_WORKER_STATE_H
