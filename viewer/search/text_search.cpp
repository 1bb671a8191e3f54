// Whole-document text search.
//
// The pages are searched by a few worker threads, each on a document of its
// own loaded from the file the open document was read from while it is
// unchanged, else from the bytes it was loaded from (poppler's
// objects are never shared between threads). Every page's hits land in that
// page's entry; the entries are joined in page order, so the list is the one
// the page-by-page loop over the open document gives.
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
#include "window/allocator_trim.h"

#include <QByteArray>
#include <QThread>
#include <QThreadPool>

#include <poppler-form.h>
#include <poppler-qt5.h>

#include <algorithm>
#include <atomic>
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

struct PageHits
{
    QList<QRectF> hits;
    bool searched = false;
};

// Whether the page has a text field of any kind.
bool carriesTextField(Poppler::Page &page)
{
    const QList<Poppler::FormField *> fields = page.formFields();
    const std::vector<std::unique_ptr<Poppler::FormField>> owned(fields.begin(), fields.end());
    for (const auto &field : owned) {
        if (field && field->type() == Poppler::FormField::FormText)
            return true;
    }
    return false;
}

// One search spread over worker threads. Each worker loads its document and
// takes the next page not yet taken until none is left; a worker whose
// document does not load as the open one did takes no page.
class WorkerSearch
{
public:
    WorkerSearch(const DocumentCopy::Source &source, const DocumentCopy::RenderLook &look, const QString &text,
                 Poppler::Page::SearchFlags flags, std::vector<PageHits> &perPage)
        : source(source), look(look), text(text), flags(flags), perPage(perPage)
    {
    }

    // False when keepGoing ended the search before every worker was done.
    bool run(int workers, const std::function<bool(int)> &keepGoing)
    {
        // A pool of this search's own (the rule in document/render_worker.h):
        // its wait is for these tasks alone, and its threads, which have held
        // poppler documents, end with it.
        QThreadPool pool;
        pool.setMaxThreadCount(workers);
        for (int i = 0; i < workers; ++i)
            pool.start(QRunnable::create([this] { searchPages(); }));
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
    void searchPages()
    {
        const int pages = int(perPage.size());
        const std::unique_ptr<Poppler::Document> document = DocumentCopy::copyOf(source, look, pages);
        if (!document)
            return;
        const bool hasForm = document->formType() != Poppler::Document::NoForm;
        for (int i = nextPage++; i < pages && !stop; i = nextPage++) {
            const std::unique_ptr<Poppler::Page> page(document->page(i));
            if (!page || (hasForm && carriesTextField(*page)))
                continue;
            perPage[size_t(i)].hits = page->search(text, flags, Poppler::Page::Rotate0);
            perPage[size_t(i)].searched = true;
            ++searched;
        }
    }

    const DocumentCopy::Source source;
    const DocumentCopy::RenderLook look;
    const QString text;
    const Poppler::Page::SearchFlags flags;
    std::vector<PageHits> &perPage;
    std::atomic<int> nextPage{0};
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
    // and their hits are gone (window/allocator_trim.h): perPage, which
    // they filled, goes before this.
    const AllocatorTrim::Lowered trim;
    const Poppler::Page::SearchFlags flags(static_cast<Poppler::Page::SearchFlag>(flag));
    const int pages = qMax(0, document->numPages());
    std::vector<PageHits> perPage(static_cast<size_t>(pages));

    const int workers = qMin(searchThreads(), pages);
    if (workers > 1 && !documentBytes.isEmpty()) {
        if (!WorkerSearch(copySource(), DocumentCopy::RenderLook::of(*document), text, flags, perPage)
                 .run(workers, keepGoing))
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
        for (const QRectF &hit : qAsConst(entry.hits))
            results.append(qMakePair(i + 1, hit));
    }
    return true;
}
