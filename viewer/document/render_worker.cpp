#include "render_worker.h"

#include "document_copy.h"
#include "page_render.h"

#include <poppler-form.h>
#include <poppler-qt5.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <stdlib.h>

namespace {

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

int abandonedCount = 0;   // under abandonedMutex()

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
        running = abandonedCount > 0;
    }
    if (!running)
        return;
    std::fflush(nullptr);
    std::_Exit(status);
}

void guardTheEnd()
{
    static const bool guarded = ::on_exit(endWhileRenderingsRun, nullptr) == 0;
    Q_UNUSED(guarded);
}

// Gives the text fields of page the values (by field id) where they hold
// others.
void applyValues(Poppler::Page &page, const RenderWorker::FieldValues &values)
{
    if (values.isEmpty())
        return;
    const QList<Poppler::FormField *> handed = page.formFields();
    const std::vector<std::unique_ptr<Poppler::FormField>> fields(handed.begin(), handed.end());
    for (const std::unique_ptr<Poppler::FormField> &field : fields) {
        const auto value = values.constFind(field->id());
        if (value == values.constEnd() || field->type() != Poppler::FormField::FormText)
            continue;
        auto *text = static_cast<Poppler::FormFieldText *>(field.get());
        if (text->text() != value.value())
            text->setText(value.value());
    }
}

} // namespace

struct RenderWorker::Shared
{
    std::mutex mutex;
    std::condition_variable wake;       // a request, or the end
    std::condition_variable finished;   // a result

    bool requested = false;
    int pageIndex = 0;
    double xres = 72.0;
    double yres = 72.0;
    QRect region;
    int limitMs = PageRender::timeLimitMs;
    FieldValues values;

    bool done = false;
    QImage image;
    bool stopped = false;
    bool unusable = false;

    bool quit = false;
    bool abandoned = false;

    std::thread thread;
};

namespace {

void work(const std::shared_ptr<RenderWorker::Shared> &shared, const QByteArray &bytes, int pages,
          const DocumentCopy::RenderLook &look);

} // namespace

RenderWorker::RenderWorker(const QByteArray &bytes, const Poppler::Document &like)
    : shared(std::make_shared<Shared>())
{
    const int pages = like.numPages();
    const DocumentCopy::RenderLook look = DocumentCopy::RenderLook::of(like);
    try {
        shared->thread = std::thread([state = shared, bytes, pages, look] { work(state, bytes, pages, look); });
    } catch (const std::system_error &) {
        // No thread: every rendering reports the worker unusable.
    }
}

RenderWorker::~RenderWorker()
{
    if (!shared->thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->quit = true;
    }
    shared->wake.notify_one();
    shared->thread.join();
}

QImage RenderWorker::render(int pageIndex, double xres, double yres, const QRect &region,
                            const FieldValues &values, bool *stopped, bool *abandoned, bool *unusable,
                            const std::function<bool()> &stillWanted)
{
    *stopped = false;
    *abandoned = false;
    *unusable = false;
    if (!shared->thread.joinable()) {
        *unusable = true;
        return QImage();
    }
    const int limitMs = PageRender::timeLimit();
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->pageIndex = pageIndex;
    shared->xres = xres;
    shared->yres = yres;
    shared->region = region;
    shared->limitMs = limitMs;
    shared->values = values;
    shared->done = false;
    shared->requested = true;
    shared->wake.notify_one();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs + waitBeyondLimitMs(limitMs));
    const auto finished = [this] { return shared->done; };
    bool ended = false;
    if (!stillWanted) {
        ended = shared->finished.wait_until(lock, deadline, finished);
    } else {
        for (;;) {
            const auto turn = std::min(deadline, std::chrono::steady_clock::now() + stillWantedTurn);
            ended = shared->finished.wait_until(lock, turn, finished);
            if (ended || std::chrono::steady_clock::now() >= deadline)
                break;
            lock.unlock();
            const bool wanted = stillWanted();
            lock.lock();
            if (!wanted) {
                ended = shared->done;
                break;
            }
        }
    }
    if (!ended) {
        // Left to end on its own; it counts itself out when it does.
        shared->abandoned = true;
        guardTheEnd();
        {
            std::lock_guard<std::mutex> count(abandonedMutex());
            ++abandonedCount;
        }
        lock.unlock();
        shared->thread.detach();
        *abandoned = true;
        return QImage();
    }
    shared->done = false;
    *stopped = shared->stopped;
    *unusable = shared->unusable;
    return std::move(shared->image);
}

int RenderWorker::abandonedRunning()
{
    std::lock_guard<std::mutex> lock(abandonedMutex());
    return abandonedCount;
}

bool RenderWorker::waitForAbandoned(int ms)
{
    std::unique_lock<std::mutex> lock(abandonedMutex());
    return abandonedEnded().wait_for(lock, std::chrono::milliseconds(std::max(0, ms)),
                                     [] { return abandonedCount == 0; });
}

int RenderWorker::waitBeyondLimitMs(int limitMs)
{
    // The grace poppler has to hand over what it drew, and a second more.
    return std::max(200, limitMs / 10) + 1000;
}

namespace {

void work(const std::shared_ptr<RenderWorker::Shared> &shared, const QByteArray &bytes, int pages,
          const DocumentCopy::RenderLook &look)
{
    std::unique_ptr<Poppler::Document> copy = DocumentCopy::copyOf(bytes, look, pages);
    const bool usable = copy != nullptr;

    std::unique_lock<std::mutex> lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&shared] { return shared->requested || shared->quit; });
        if (shared->quit)
            break;
        shared->requested = false;
        const int pageIndex = shared->pageIndex;
        const double xres = shared->xres;
        const double yres = shared->yres;
        const QRect region = shared->region;
        const int limitMs = shared->limitMs;
        const RenderWorker::FieldValues values = shared->values;
        lock.unlock();

        QImage image;
        bool stopped = false;
        if (usable) {
            std::unique_ptr<Poppler::Page> page(pageIndex >= 0 && pageIndex < copy->numPages()
                                                    ? copy->page(pageIndex)
                                                    : nullptr);
            if (page) {
                applyValues(*page, values);
                image = PageRender::renderQuietly(*page, xres, yres, region, limitMs, &stopped);
            }
        }

        lock.lock();
        if (shared->abandoned)
            break;
        shared->image = std::move(image);
        shared->stopped = stopped;
        shared->unusable = !usable;
        shared->done = true;
        shared->finished.notify_one();
    }
    const bool abandoned = shared->abandoned;
    lock.unlock();
    copy.reset();
    if (abandoned) {
        std::lock_guard<std::mutex> count(abandonedMutex());
        --abandonedCount;
        abandonedEnded().notify_all();
    }
}

} // namespace
