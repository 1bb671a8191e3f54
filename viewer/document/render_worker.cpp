// The render worker's owner side: requests, renderings ahead, and the
// renderings left running in the process.

#include "render_worker_state.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <stdlib.h>

namespace RenderWorkerState {

// The left renderings still running, and their end.
std::mutex &abandonedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::condition_variable &abandonedEnded()
{
    static std::condition_variable ended;
    return ended;
}

int &abandonedCount()
{
    static int count = 0;
    return count;
}

} // namespace RenderWorkerState

using namespace RenderWorkerState;

namespace {

// How often a rendering's owner is asked whether it still wants it.
constexpr std::chrono::milliseconds stillWantedTurn(40);

// At the process's end, a left rendering may still be inside poppler,
// whose globals the end destroys under it: the process then ends at once
// instead, with its status, before any of them goes (this handler is
// registered after them, so it runs first).
void endWhileRenderingsRun(int status, void *)
{
    bool running = false;
    {
        std::lock_guard<std::mutex> lock(abandonedMutex());
        running = abandonedCount() > 0;
    }
    if (!running)
        return;
    std::fflush(nullptr);
    std::_Exit(status);
}

void guardTheEnd()
{
    // The static's initializer runs once, so the handler is registered a single time however many
    // renderings are left.
    static const bool guarded = ::on_exit(endWhileRenderingsRun, nullptr) == 0;
    Q_UNUSED(guarded);
}

// How long a rendering asked for waits for a prefetch of another page to
// notice that it was cancelled, before its thread is left to it.
const int cancelWaitMs = 100;

bool isWholePage(const QRect &region)
{
    return !(region.width() > 0 && region.height() > 0);
}

} // namespace

RenderWorker::RenderWorker(const DocumentCopy::Source &source, const Poppler::Document &like)
    : source(source)
    , pages(like.numPages())
    , look(DocumentCopy::RenderLook::of(like))
{
    start();
}

RenderWorker::RenderWorker(const DocumentCopy::FileIdentity &file, const DocumentCopy::RenderLook &look,
                           const std::function<double(const QSizeF &)> &firstPageResolution)
    : pages(-1)
    , look(look)
{
    source.file = file;
    start(firstPageResolution ? firstPageResolution : [](const QSizeF &) { return 0.0; });
}

void RenderWorker::start(const std::function<double(const QSizeF &)> &firstPageResolution)
{
    shared = std::make_shared<Shared>();
    shared->early = bool(firstPageResolution);
    shared->firstPageLimitMs = PageRender::timeLimit();
    try {
        shared->thread = std::thread([state = shared, source = source, pages = pages, look = look,
                                      firstPageResolution] { work(state, source, pages, look, firstPageResolution); });
    } catch (const std::system_error &) {
        // No thread: every rendering reports the worker unusable.
    }
}

bool RenderWorker::confirm(const DocumentCopy::Source &source, const Poppler::Document &document)
{
    const DocumentCopy::RenderLook documentLook = DocumentCopy::RenderLook::of(document);
    this->source = source;
    pages = document.numPages();
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (!shared->early || !shared->thread.joinable())
        return false;
    shared->confirmed = true;
    shared->confirmedPages = pages;
    shared->confirmedSource = source;
    // Once the copy has loaded it is checked here; before, by the thread
    // when it has.
    if (documentLook != look || (shared->copyPages != -2 && shared->copyPages != pages))
        shared->differs = true;
    look = documentLook;
    if (shared->differs) {
        shared->toPrefetch.clear();
        shared->prefetched.clear();
        shared->cancelPrefetch = true;
    }
    return !shared->differs;
}

bool RenderWorker::replaceDifferingCopy()
{
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (!shared->early || !shared->differs || !shared->confirmed)
            return false;
    }
    stop();
    start();
    return true;
}

void RenderWorker::leave(std::unique_lock<std::mutex> &lock)
{
    // Left to end on its own; it counts itself out when it does.
    shared->abandoned = true;
    shared->cancelPrefetch = true;
    shared->prefetched.clear();
    shared->toPrefetch.clear();
    guardTheEnd();
    {
        std::lock_guard<std::mutex> count(abandonedMutex());
        ++abandonedCount();
    }
    lock.unlock();
    shared->thread.detach();
}

RenderWorker::~RenderWorker()
{
    stop();
}

void RenderWorker::stop()
{
    if (!shared->thread.joinable())
        return;
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->quit = true;
    shared->cancelPrefetch = true;
    shared->toPrefetch.clear();
    shared->wake.notify_one();
    // A prefetch stops at poppler's next question; one that does not ask
    // is not waited for.
    if (!shared->finished.wait_for(lock, std::chrono::milliseconds(cancelWaitMs),
                                   [this] { return shared->prefetching.pageIndex < 0; })) {
        leave(lock);
        return;
    }
    lock.unlock();
    shared->thread.join();
}

QImage RenderWorker::render(int pageIndex, double xres, double yres, const QRect &region,
                            const FieldValues &values, const DocumentCopy::RenderLook &look, bool *stopped,
                            bool *abandoned, bool *unusable, const std::function<bool()> &stillWanted)
{
    replaceDifferingCopy();
    QImage image = renderOnce(pageIndex, xres, yres, region, values, look, stopped, abandoned, unusable,
                              stillWanted);
    // The early copy was found to differ only as it took this rendering.
    if (*unusable && replaceDifferingCopy())
        image = renderOnce(pageIndex, xres, yres, region, values, look, stopped, abandoned, unusable,
                           stillWanted);
    return image;
}

QImage RenderWorker::renderOnce(int pageIndex, double xres, double yres, const QRect &region,
                                const FieldValues &values, const DocumentCopy::RenderLook &look, bool *stopped,
                                bool *abandoned, bool *unusable, const std::function<bool()> &stillWanted)
{
    *stopped = false;
    *abandoned = false;
    *unusable = false;
    if (!shared->thread.joinable()) {
        *unusable = true;
        return QImage();
    }
    const int limitMs = PageRender::timeLimit();
    const auto wait = std::chrono::milliseconds(limitMs + waitBeyondLimitMs(limitMs));
    std::unique_lock<std::mutex> lock(shared->mutex);
    // Waits at most wait for done; the owner is asked in between whether
    // it still wants the rendering. False: not done (then or any more).
    const auto waitUntil = [&](const std::function<bool()> &done) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        if (!stillWanted)
            return shared->finished.wait_until(lock, deadline, done);
        for (;;) {
            const auto turn = std::min(deadline, std::chrono::steady_clock::now() + stillWantedTurn);
            if (shared->finished.wait_until(lock, turn, done))
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            lock.unlock();
            const bool wanted = stillWanted();
            lock.lock();
            if (!wanted)
                return done();
        }
    };
    // Nothing more ahead until the window has settled on this page.
    shared->toPrefetch.clear();
    // An early copy hands nothing over before it is known to be of the
    // open document.
    if (isWholePage(region) && (!shared->early || (shared->confirmed && !shared->differs))) {
        // The page being drawn ahead just so is waited for.
        if (shared->prefetching.isFor(pageIndex, xres, yres, values, look)
            && !waitUntil([this] { return shared->prefetching.pageIndex < 0; })) {
            leave(lock);
            *abandoned = true;
            return QImage();
        }
        for (auto ahead = shared->prefetched.begin(); ahead != shared->prefetched.end(); ++ahead) {
            if (ahead->isFor(pageIndex, xres, yres, values, look)) {
                *stopped = ahead->stopped;
                QImage image = std::move(ahead->image);
                shared->prefetched.erase(ahead);
                return image;
            }
        }
    }
    if (shared->prefetching.pageIndex >= 0) {
        // Another page drawn ahead gives way.
        shared->cancelPrefetch = true;
        if (!shared->finished.wait_for(lock, std::chrono::milliseconds(cancelWaitMs),
                                       [this] { return shared->prefetching.pageIndex < 0; })) {
            // poppler does not ask: that thread is left to it, and the
            // rendering goes to a new one with its own copy.
            leave(lock);
            start();
            lock = std::unique_lock<std::mutex>(shared->mutex);
            if (!shared->thread.joinable()) {
                *unusable = true;
                return QImage();
            }
        }
    }
    shared->pageIndex = pageIndex;
    shared->xres = xres;
    shared->yres = yres;
    shared->region = region;
    shared->limitMs = limitMs;
    shared->values = values;
    shared->look = look;
    shared->done = false;
    shared->requested = true;
    shared->wake.notify_one();
    if (!waitUntil([this] { return shared->done; })) {
        leave(lock);
        *abandoned = true;
        return QImage();
    }
    shared->done = false;
    *stopped = shared->stopped;
    *unusable = shared->unusable;
    return std::move(shared->image);
}

void RenderWorker::setPrintJob(bool running)
{
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->printJob == running)
        return;
    shared->printJob = running;
    shared->wake.notify_one();
}

void RenderWorker::prefetch(const QList<Ahead> &pages, const DocumentCopy::RenderLook &look)
{
    replaceDifferingCopy();
    if (!shared->thread.joinable())
        return;
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->toPrefetch.clear();
    // Images of other resolutions, values or looks are of no more use.
    std::vector<AheadImage> kept;
    for (const Ahead &page : pages) {
        for (AheadImage &ahead : shared->prefetched) {
            if (!ahead.image.isNull() && ahead.isFor(page.pageIndex, page.xres, page.yres, page.values, look))
                kept.push_back(std::move(ahead));
        }
    }
    shared->prefetched = std::move(kept);
    for (const Ahead &page : pages) {
        if (int(shared->toPrefetch.size()) >= maxPrefetched)
            break;
        const bool have = std::any_of(shared->prefetched.cbegin(), shared->prefetched.cend(),
                                      [&](const AheadImage &ahead) { return ahead.pageIndex == page.pageIndex; });
        if (have || page.pageIndex < 0 || page.pageIndex >= this->pages
            || shared->prefetching.isFor(page.pageIndex, page.xres, page.yres, page.values, look))
            continue;
        AheadImage next;
        next.pageIndex = page.pageIndex;
        next.xres = page.xres;
        next.yres = page.yres;
        next.values = page.values;
        next.look = look;
        next.limitMs = PageRender::timeLimit();
        next.keepStopped = page.keepStopped;
        shared->toPrefetch.push_back(std::move(next));
    }
    if (!shared->toPrefetch.empty())
        shared->wake.notify_one();
}

void RenderWorker::dropPrefetched()
{
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->toPrefetch.clear();
    shared->prefetched.clear();
    if (shared->prefetching.pageIndex >= 0)
        shared->cancelPrefetch = true;
}

QList<int> RenderWorker::prefetchedPages() const
{
    std::lock_guard<std::mutex> lock(shared->mutex);
    QList<int> pages;
    for (const AheadImage &ahead : shared->prefetched)
        pages.append(ahead.pageIndex);
    return pages;
}

bool RenderWorker::waitForPrefetch(int ms)
{
    std::unique_lock<std::mutex> lock(shared->mutex);
    return shared->finished.wait_for(lock, std::chrono::milliseconds(std::max(0, ms)), [this] {
        return shared->abandoned || (shared->toPrefetch.empty() && shared->prefetching.pageIndex < 0);
    });
}

int RenderWorker::abandonedRunning()
{
    std::lock_guard<std::mutex> lock(abandonedMutex());
    return abandonedCount();
}

bool RenderWorker::waitForAbandoned(int ms)
{
    std::unique_lock<std::mutex> lock(abandonedMutex());
    return abandonedEnded().wait_for(lock, std::chrono::milliseconds(std::max(0, ms)),
                                     [] { return abandonedCount() == 0; });
}

// A limit of 10000 gives 1000 + 1000 = 2000; a limit of 500 gives 200 + 1000 = 1200, as the floor
// of 200 holds for limits below 2000.
int RenderWorker::waitBeyondLimitMs(int limitMs)
{
    // The grace poppler has to hand over what it drew, and a second more.
    return std::max(200, limitMs / 10) + 1000;
}
