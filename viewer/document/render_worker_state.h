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
void work(const std::shared_ptr<RenderWorker::Shared> &shared, const DocumentCopy::Source &source, int pages,
          const DocumentCopy::RenderLook &look);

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

    bool quit = false;
    bool abandoned = false;

    std::thread thread;
};

#endif // RENDER_WORKER_STATE_H
