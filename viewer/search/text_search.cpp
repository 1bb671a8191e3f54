// Whole-document text search.
//
// The pages are searched by a few worker threads, each on a document of its
// own loaded from the file the open document was read from while it is
// unchanged, else from the bytes it was loaded from (poppler's
// objects are never shared between threads), through poppler's core library
// (search_document.h says why). Each worker reads a stretch of neighbouring
// pages, page after page, and one that is done takes the back half of the
// largest stretch left. Every page's hits land in that page's entry; the
// entries are joined in page order, so the list is the one the page-by-page
// loop over the open document gives.
//
// What a worker does not search is searched on the open document, on the
// GUI thread, once the workers are done:
// - pages that carry a text field. Values typed into the open document, and
//   the appearances poppler draws for them, are not in the file, so only the
//   open document gives such a page's result;
// - a page the worker's document does not give;
// - every page when no worker could load its document as the open one was
//   loaded (same page count, not locked).
//
// The window's own search (search_results.cpp) hands in a function that is
// called on the GUI thread with the pages searched so far, every little
// while and after each page searched here; it shows the progress, runs the
// window's events, and ends the search when it answers false. findText
// hands in none: it runs no events and always searches every page.

#include "window/pdf_main_window.h"

#include "document/document_copy.h"
#include "search_document.h"
#include "window/allocator_trim.h"

#include <QByteArray>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QVector>

#include <poppler-qt5.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Upper bound of the worker threads, whatever the machine or the setting.
const int maxSearchThreads = 8;

// How long the GUI thread waits for the workers between two calls of the
// progress function.
const int progressEveryMs = 25;

// The number of threads to search with: QUIREPANE_SEARCH_THREADS when it is a
// positive number (1 searches page by page on the GUI thread alone), else the
// machine's ideal thread count; never more than maxSearchThreads.
int searchThreads()
{
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("QUIREPANE_SEARCH_THREADS", &ok);
    if (ok && wanted >= 1)
        return qMin(wanted, maxSearchThreads);
    return qBound(1, QThread::idealThreadCount(), maxSearchThreads);
}

// A page's hits: searched on the GUI thread, in hits; searched by a
// worker, the stretch [first, first + count) of that worker's found.
struct PageHits
{
    QList<QRectF> hits;
    int worker = -1;
    int first = 0;
    int count = 0;
    bool searched = false;
};

// What a worker keeps of its hits is one block, made on the worker's own
// thread (so in its allocator arena), large enough that glibc's free of it
// trims that arena's top, small enough that it never comes from mmap (below
// glibc's least mmap threshold). Hits kept in many small blocks would stay
// scattered over the arena until the GUI thread frees them, and their frees
// leave the top of the arena, which glibc trims only at a large free,
// resident: some megabytes a worker, for good.
const size_t foundBlockRects = 96 * 1024 / sizeof(QRectF);

// Hands out the pages to the workers. The document is cut into as many
// equal stretches as there are workers; a worker takes the pages of its own
// stretch in order, then the back half of the largest stretch left.
// Neighbouring pages mostly share the object streams poppler keeps a few of
// parsed, so a worker reading a stretch parses each of them about once.
class PageStretches
{
public:
    PageStretches(int pages, int workers)
    {
        for (int i = 0; i < workers; ++i)
            stretches.push_back(Stretch{i * pages / workers, (i + 1) * pages / workers});
    }

    // The next page for worker (from 0), or -1 when every page is taken.
    int take(int worker)
    {
        QMutexLocker locker(&lock);
        Stretch &own = stretches[size_t(worker)];
        if (own.next < own.end)
            return own.next++;
        Stretch *largest = nullptr;
        for (Stretch &other : stretches) {
            if (!largest || other.end - other.next > largest->end - largest->next)
                largest = &other;
        }
        const int left = largest->end - largest->next;
        if (left <= 0)
            return -1;
        const int half = largest->next + left / 2;
        own = Stretch{half, largest->end};
        largest->end = half;
        return own.next++;
    }

private:
    struct Stretch
    {
        int next;
        int end;
    };
    QMutex lock;
    std::vector<Stretch> stretches;
};

// Gives back what the calling thread's allocator arena holds free at its
// top. glibc trims a thread arena's top only when a free of a large block
// (64 KiB and more, once merged) happens in it; the last frees of a
// worker's document are mostly small ones, which malloc_trim later merges
// into the top without trimming it, so some megabytes a worker stayed
// resident after a search. This free is such a large one: it first merges
// the arena's small free blocks, then trims its top down to glibc's pad
// (window/allocator_trim.h lowers the threshold while the search runs).
// The block is below glibc's least mmap threshold, so it comes from the
// arena.
void giveBackThreadArena()
{
    void *volatile block = std::malloc(96 * 1024);
    std::free(block);
}

// One search spread over worker threads. Each worker loads its document and
// searches the pages PageStretches hands it until none is left; a worker
// whose document does not load as the open one did takes no page.
class WorkerSearch
{
public:
    WorkerSearch(const DocumentCopy::Source &source, const QString &text, Poppler::Page::SearchFlags flags,
                 std::vector<PageHits> &perPage)
        : source(source), text(text.toUcs4()), flags(flags), perPage(perPage)
    {
    }

    // What worker (from 0) found, in page order of its pages.
    const std::vector<QRectF> &foundBy(int worker) const { return found[size_t(worker)]; }

    // False when keepGoing ended the search before every worker was done.
    bool run(int workers, const std::function<bool(int)> &keepGoing)
    {
        found.resize(size_t(workers));
        // Made here, while the open document is loaded (search_document.h).
        const SearchDocument::Library library;
        PageStretches stretches(int(perPage.size()), workers);
        // A pool of this search's own (the rule in document/render_worker.h):
        // its wait is for these tasks alone, and its threads, which have held
        // poppler documents, end with it.
        QThreadPool pool;
        pool.setMaxThreadCount(workers);
        for (int i = 0; i < workers; ++i)
            pool.start(QRunnable::create([this, &stretches, i] { searchPages(stretches, i); }));
        if (!keepGoing) {
            pool.waitForDone();
            return true;
        }
        do {
            if (!keepGoing(searched.load())) {
                stop = true;
                pool.waitForDone();
                return false;
            }
        } while (!pool.waitForDone(progressEveryMs));
        return true;
    }

private:
    void searchPages(PageStretches &stretches, int worker)
    {
        searchPagesOnDocument(stretches, worker);
        giveBackThreadArena();
    }

    void searchPagesOnDocument(PageStretches &stretches, int worker)
    {
        const int pages = int(perPage.size());
        const std::unique_ptr<SearchDocument> document = SearchDocument::load(source, pages);
        if (!document)
            return;
        std::vector<QRectF> &own = found[size_t(worker)];
        own.reserve(foundBlockRects);
        const bool hasForm = document->hasForm();
        for (int i = stretches.take(worker); i >= 0 && !stop; i = stretches.take(worker)) {
            if (!document->hasPage(i) || (hasForm && document->carriesTextField(i)))
                continue;
            PageHits &entry = perPage[size_t(i)];
            entry.worker = worker;
            entry.first = int(own.size());
            document->search(i, text, flags, own);
            entry.count = int(own.size()) - entry.first;
            entry.searched = true;
            ++searched;
        }
    }

    const DocumentCopy::Source source;
    const QVector<uint> text;
    const Poppler::Page::SearchFlags flags;
    std::vector<PageHits> &perPage;
    std::vector<std::vector<QRectF>> found;
    std::atomic<int> searched{0};
    std::atomic<bool> stop{false};
};

} // namespace

QList<QPair<int, QRectF> > PdfMainWindow::findText(QString text, SearchFlag flag)
{
    QList<QPair<int, QRectF> > results;
    searchDocument(text, flag, nullptr, results);
    return results;
}

bool PdfMainWindow::searchDocument(const QString &text, SearchFlag flag, const std::function<bool(int)> &keepGoing,
                                   QList<QPair<int, QRectF> > &results)
{
    results.clear();
    if (!document)
        return true;
    // What the workers freed goes back to the system once they have ended
    // and their hits are gone (window/allocator_trim.h): the workers' hits
    // (in search) go before this, and before perPage.
    const AllocatorTrim::Lowered trim;
    const Poppler::Page::SearchFlags flags(static_cast<Poppler::Page::SearchFlag>(flag));
    const int pages = qMax(0, document->numPages());
    std::vector<PageHits> perPage(static_cast<size_t>(pages));

    const int workers = qMin(searchThreads(), pages);
    std::unique_ptr<WorkerSearch> search;
    if (workers > 1 && !documentBytes.isEmpty()) {
        search.reset(new WorkerSearch(copySource(), text, flags, perPage));
        if (!search->run(workers, keepGoing))
            return false;
    }

    int searched = int(std::count_if(perPage.cbegin(), perPage.cend(), [](const PageHits &e) { return e.searched; }));
    for (int i = 0; i < pages; ++i) {
        PageHits &entry = perPage[size_t(i)];
        if (!entry.searched) {
            if (keepGoing && !keepGoing(searched))
                return false;
            // (The events keepGoing ran may have closed the document.)
            if (!document)
                return false;
            const std::unique_ptr<Poppler::Page> page(document->page(i));
            ++searched;
            if (!page)
                continue;
            entry.hits = page->search(text, flags, Poppler::Page::Rotate0);
        }
        if (entry.worker >= 0) {
            const std::vector<QRectF> &found = search->foundBy(entry.worker);
            for (int k = entry.first; k < entry.first + entry.count; ++k)
                results.append(qMakePair(i + 1, found[size_t(k)]));
        }
        for (const QRectF &hit : qAsConst(entry.hits))
            results.append(qMakePair(i + 1, hit));
    }
    return true;
}
