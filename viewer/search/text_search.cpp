// Whole-document text search.
//
// The pages are searched by a few worker threads, each on a document of its
// own loaded from the bytes the open document was loaded from (poppler's
// objects are never shared between threads). Every page's hits land in that
// page's entry; the entries are joined in page order, so the list is the one
// the page-by-page loop over the open document gives.
//
// What a worker does not search is searched on the open document, on the
// GUI thread, once the workers are done (until then it only waits: no event
// loop runs before every page is searched):
// - pages that carry a text field. Values typed into the open document, and
//   the appearances poppler draws for them, are not in the file, so only the
//   open document gives such a page's result;
// - a page the worker's document does not give;
// - every page when no worker could load its document as the open one was
//   loaded (same page count, not locked).

#include "window/pdf_main_window.h"

#include "document/document_copy.h"

#include <QByteArray>
#include <QThread>
#include <QThreadPool>

#include <poppler-form.h>
#include <poppler-qt5.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// Upper bound of the worker threads, whatever the machine or the setting.
const int maxSearchThreads = 8;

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
    WorkerSearch(const QByteArray &bytes, const DocumentCopy::RenderLook &look, const QString &text,
                 Poppler::Page::SearchFlags flags, std::vector<PageHits> &perPage)
        : bytes(bytes), look(look), text(text), flags(flags), perPage(perPage)
    {
    }

    void run(int workers)
    {
        // A pool of this search's own (the rule in document/render_worker.h):
        // its wait is for these tasks alone, and its threads, which have held
        // poppler documents, end with it.
        QThreadPool pool;
        pool.setMaxThreadCount(workers);
        for (int i = 0; i < workers; ++i)
            pool.start(QRunnable::create([this] { searchPages(); }));
        pool.waitForDone();
    }

private:
    void searchPages()
    {
        const int pages = int(perPage.size());
        const std::unique_ptr<Poppler::Document> document = DocumentCopy::copyOf(bytes, look, pages);
        if (!document)
            return;
        const bool hasForm = document->formType() != Poppler::Document::NoForm;
        for (int i = nextPage++; i < pages; i = nextPage++) {
            const std::unique_ptr<Poppler::Page> page(document->page(i));
            if (!page || (hasForm && carriesTextField(*page)))
                continue;
            perPage[size_t(i)].hits = page->search(text, flags, Poppler::Page::Rotate0);
            perPage[size_t(i)].searched = true;
        }
    }

    const QByteArray bytes;
    const DocumentCopy::RenderLook look;
    const QString text;
    const Poppler::Page::SearchFlags flags;
    std::vector<PageHits> &perPage;
    std::atomic<int> nextPage{0};
};

} // namespace

QList<QPair<int, QRectF> > PdfMainWindow::findText(QString text, SearchFlag flag)
{
    QList<QPair<int, QRectF> > results;
    if (!document)
        return results;
    const Poppler::Page::SearchFlags flags(static_cast<Poppler::Page::SearchFlag>(flag));
    const int pages = qMax(0, document->numPages());
    std::vector<PageHits> perPage(static_cast<size_t>(pages));

    const int workers = qMin(searchThreads(), pages);
    if (workers > 1 && !documentBytes.isEmpty())
        WorkerSearch(documentBytes, DocumentCopy::RenderLook::of(*document), text, flags, perPage).run(workers);

    for (int i = 0; i < pages; ++i) {
        PageHits &entry = perPage[size_t(i)];
        if (!entry.searched) {
            const std::unique_ptr<Poppler::Page> page(document->page(i));
            if (!page)
                continue;
            entry.hits = page->search(text, flags, Poppler::Page::Rotate0);
        }
        for (const QRectF &hit : qAsConst(entry.hits))
            results.append(qMakePair(i + 1, hit));
    }
    return results;
}
