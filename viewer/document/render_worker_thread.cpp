// The render worker's thread: its copy of the document, the renderings
// asked for and those ahead.

#include "render_worker_state.h"

#include "job_document.h"

#include <poppler-form.h>
#include <poppler-qt5.h>

#include <vector>

namespace RenderWorkerState {

namespace {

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

double pixelsOf(const QImage &image)
{
    return double(image.width()) * image.height();
}

// Keeps image among the prefetched ones, the oldest going first beyond
// their number or the pixel budget.
void keepPrefetched(RenderWorker::Shared &shared, AheadImage ahead)
{
    const double pixels = pixelsOf(ahead.image);
    if (ahead.image.isNull() || pixels > PageRender::pixelBudget)
        return;
    const auto held = [&shared] {
        double sum = 0.0;
        for (const AheadImage &kept : shared.prefetched)
            sum += pixelsOf(kept.image);
        return sum;
    };
    while (!shared.prefetched.empty()
           && (int(shared.prefetched.size()) >= RenderWorker::maxPrefetched
               || held() + pixels > PageRender::pixelBudget))
        shared.prefetched.erase(shared.prefetched.begin());
    shared.prefetched.push_back(std::move(ahead));
}

} // namespace

void work(const std::shared_ptr<RenderWorker::Shared> &shared, const DocumentCopy::Source &source, int pages,
          const DocumentCopy::RenderLook &look, const std::function<double(const QSizeF &)> &firstPageResolution)
{
    const bool early = bool(firstPageResolution);
    std::unique_ptr<Poppler::Document> copy;
    {
        // The open document's load says it all (or says why it fails).
        std::unique_ptr<DocumentCopy::LeaveOutMessages> leftOut;
        if (early)
            leftOut.reset(new DocumentCopy::LeaveOutMessages);
        copy = DocumentCopy::copyOf(source, look, early ? -1 : pages);
    }
    const bool usable = copy != nullptr;
    // poppler reads the page tree at the first page fetched (some
    // milliseconds on a long book): here, while the window is still laying
    // out the page, rather than when its rendering is asked for.
    QSizeF firstPageSize;
    if (usable && copy->numPages() > 0) {
        const std::unique_ptr<Poppler::Page> first(copy->page(0));
        if (first)
            firstPageSize = first->pageSizeF();
    }
    DocumentCopy::RenderLook copyLook = look;
    // What a print job's document is loaded from: for an early copy, the
    // open document's source once confirmed.
    DocumentCopy::Source jobSource = source;
    int jobPages = pages;
    bool jobSourceKnown = !early;

    std::unique_lock<std::mutex> lock(shared->mutex);
    if (early) {
        shared->copyPages = usable ? copy->numPages() : -1;
        if (shared->confirmed && shared->copyPages != shared->confirmedPages)
            shared->differs = true;
        // The first page, unless it is known already that it will not be
        // shown or something else is asked.
        const double dpi = firstPageSize.isEmpty() ? 0.0 : firstPageResolution(firstPageSize);
        if (!shared->differs && dpi > 0.0 && !shared->requested && shared->toPrefetch.empty()
            && shared->prefetched.empty()) {
            AheadImage first;
            first.pageIndex = 0;
            first.xres = first.yres = dpi;
            first.look = look;
            first.limitMs = shared->firstPageLimitMs;
            first.keepStopped = true;
            shared->toPrefetch.push_back(std::move(first));
        }
    }
    // A print job's document, and whether it failed to load for this job.
    std::unique_ptr<JobDocument> jobDocument;
    bool jobDocumentFailed = false;

    for (;;) {
        shared->wake.wait(lock, [&shared] {
            return shared->requested || shared->quit || !shared->toPrefetch.empty()
                || (shared->holdsJobDocument && !shared->printJob);
        });
        if (shared->quit)
            break;
        if (!shared->printJob) {
            jobDocumentFailed = false;
            if (jobDocument) {
                lock.unlock();
                jobDocument.reset();
                lock.lock();
                shared->holdsJobDocument = false;
            }
            if (!shared->requested && shared->toPrefetch.empty())
                continue;
        }
        const bool forJob = shared->printJob;
        const bool ahead = !shared->requested;
        // An early copy draws only its first page ahead until it is known
        // to be of the open document, and nothing once it is known not to.
        const bool copyUsable = usable && (!early || (!shared->differs && (shared->confirmed || ahead)));
        if (!jobSourceKnown && shared->confirmed) {
            jobSource = shared->confirmedSource;
            jobPages = shared->confirmedPages;
            jobSourceKnown = true;
        }
        AheadImage job;
        QRect region(-1, -1, -1, -1);
        int limitMs = shared->limitMs;
        if (ahead) {
            job = std::move(shared->toPrefetch.front());
            shared->toPrefetch.erase(shared->toPrefetch.begin());
            shared->prefetching = job;
            shared->cancelPrefetch = false;
            limitMs = job.limitMs;
        } else {
            shared->requested = false;
            job.pageIndex = shared->pageIndex;
            job.xres = shared->xres;
            job.yres = shared->yres;
            job.values = shared->values;
            job.look = shared->look;
            region = shared->region;
        }
        lock.unlock();

        QImage image;
        bool stopped = false;
        if (copyUsable) {
            if (job.look != copyLook) {
                job.look.applyTo(*copy);
                copyLook = job.look;
            }
            std::unique_ptr<Poppler::Page> page(job.pageIndex >= 0 && job.pageIndex < copy->numPages()
                                                    ? copy->page(job.pageIndex)
                                                    : nullptr);
            // A job's page of a document with no form goes to the job's
            // document, loaded once for the job.
            const bool throughJob = page && !ahead && forJob && job.values.isEmpty()
                                    && copy->formType() == Poppler::Document::NoForm
                                    && JobDocument::drawsLike(job.look);
            if (throughJob && !jobDocument && !jobDocumentFailed) {
                jobDocument = JobDocument::load(jobSource, jobPages);
                jobDocumentFailed = !jobDocument;
            }
            if (throughJob && jobDocument) {
                image = PageRender::renderQuietlyThrough(
                    page->pageSizeF(), job.xres, job.yres, region, limitMs, &stopped, nullptr,
                    [&](const PageRender::RenderChecks &checks) {
                        return jobDocument->render(job.pageIndex, job.xres, job.yres, region, job.look, checks);
                    });
            } else if (page) {
                applyValues(*page, job.values);
                image = PageRender::renderQuietly(*page, job.xres, job.yres, region, limitMs, &stopped,
                                                  ahead ? &shared->cancelPrefetch : nullptr);
            }
        }

        lock.lock();
        shared->holdsJobDocument = jobDocument != nullptr;
        if (shared->abandoned)
            break;
        if (ahead) {
            // A page stopped at the time limit is drawn again when shown,
            // so that its record is written then, unless it is to be kept
            // (it is handed over as stopped, and the record written then);
            // a cancelled one is gone.
            const bool cancelled = shared->cancelPrefetch;
            shared->prefetching = AheadImage();
            shared->cancelPrefetch = false;
            if (!cancelled && copyUsable && !shared->differs && (!stopped || job.keepStopped)) {
                job.stopped = stopped;
                job.image = std::move(image);
                keepPrefetched(*shared, std::move(job));
            }
            shared->finished.notify_all();
            continue;
        }
        shared->image = std::move(image);
        shared->stopped = stopped;
        shared->unusable = !copyUsable;
        shared->done = true;
        shared->finished.notify_all();
    }
    const bool abandoned = shared->abandoned;
    shared->prefetching = AheadImage();
    shared->finished.notify_all();
    lock.unlock();
    jobDocument.reset();
    copy.reset();
    if (abandoned) {
        std::lock_guard<std::mutex> count(abandonedMutex());
        --abandonedCount();
        abandonedEnded().notify_all();
    }
}

} // namespace RenderWorkerState
