#ifndef RENDER_WORKER_H
#define RENDER_WORKER_H

// Work off the GUI thread, the viewer's rule:
// - Work that ends runs on a QThreadPool (or QtConcurrent over one), and the
//   one who started it waits for it or is told of its end.
// - A poppler call that may hang past any limit runs on one long-lived
//   std::thread of its own, which can be left behind (detached) with what
//   it holds: the render worker below, and nothing else.
// - A poppler document, and every page and field object fetched from it,
//   is touched by one thread alone, and poppler objects never cross
//   threads; only bytes (QByteArray), plain values (DocumentCopy::Source,
//   DocumentCopy::RenderLook, field values by id) and finished QImages do:
//   - the GUI thread: the open document (PdfMainWindow::document) and the
//     forms image's blank copy (print/page_image.cpp);
//   - the render thread: its own copy, made and dropped on that thread,
//     and the pages it renders ahead (handed over as finished images);
//   - each search worker (search/text_search.cpp): its own copy, made and
//     dropped inside its task, while the GUI thread waits for the pool
//     (running its events for the search's progress, the operator's input
//     dropped);
//   - the print engine's encoding threads: no document, only page images.
// Every copy is made by DocumentCopy::copyOf (document/document_copy.h).
// The device libraries below the viewer touch no poppler document.

// The window's page renderings run on a thread of their own, in a copy of
// the open document (loaded from its file while that is unchanged, else
// from its bytes), while the GUI thread waits. Most renderings that run
// long stop at the time limit between the page's drawing operators; but one
// operator (an image claiming a hundred thousand pixels square) can take
// minutes, and poppler cannot be stopped inside it. Such a rendering is left
// to end on its own: the window gets blank paper, and the next rendering
// gets a new worker with a new copy. Before each rendering the copy's page
// is given the text field values the open document's page holds (none while
// nothing was edited), so it draws what the open document would.
//
// While the window is idle the worker renders the pages it is likely to
// show next (prefetch), and keeps at most two such images within the pixel
// budget. A rendering asked for while one of them is being drawn waits for
// that drawing only when it is the same page; any other prefetch is
// cancelled at poppler's next question (or, when poppler does not ask, the
// worker's thread is left to it and a new one takes over).

#include "document_copy.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace Poppler {
class Document;
}

class RenderWorker
{
public:
    // The text fields' values of a page, by field id.
    using FieldValues = QHash<int, QString>;

    // A whole page to render ahead, at xres by yres dpi, with the values its
    // fields are to show.
    struct Ahead
    {
        int pageIndex = -1;
        double xres = 72.0;
        double yres = 72.0;
        FieldValues values;
        // Kept even when stopped at the time limit, and handed over as
        // stopped: a page that is to be shown anyway is not drawn twice.
        bool keepStopped = false;
    };

    // A worker for copies of the document from source, rendering as like
    // does (back end, paper colour, hints) unless told otherwise.
    RenderWorker(const DocumentCopy::Source &source, const Poppler::Document &like);
    // A worker started before the open document is loaded from file: its
    // thread loads a copy from the file at once (while it is still the one
    // identified; nothing of poppler's says it meanwhile) and draws its
    // first page ahead as look says, at firstPageResolution(page size) dpi
    // (none at 0), kept when stopped. Nothing it draws is handed over, and
    // nothing is asked of it, until confirm.
    RenderWorker(const DocumentCopy::FileIdentity &file, const DocumentCopy::RenderLook &look,
                 const std::function<double(const QSizeF &)> &firstPageResolution);
    ~RenderWorker();
    RenderWorker(const RenderWorker &) = delete;
    RenderWorker &operator=(const RenderWorker &) = delete;

    // Page pageIndex rendered as PageRender::render renders it, its text
    // fields set to values first, as look says. A prefetched image of the
    // same page, resolution, values and look is handed over at once.
    // *stopped: it was stopped at the time limit. *abandoned: it was still
    // running well past it and is left to end; the image is null then and
    // the worker takes no more renderings. *unusable: the copy did not load
    // as the document (the image is null). stillWanted, when given, is
    // asked every few tens of milliseconds while the rendering runs, without
    // the worker's lock held: false leaves the rendering at once as one left
    // well past the time limit is.
    QImage render(int pageIndex, double xres, double yres, const QRect &region, const FieldValues &values,
                  const DocumentCopy::RenderLook &look, bool *stopped, bool *abandoned, bool *unusable,
                  const std::function<bool()> &stillWanted = std::function<bool()>());

    // The open document, loaded (from source, as the file the worker was
    // started for) while the worker's copy loaded. False when the copy is
    // known not to be of it (another number of pages, another look, or no
    // copy): the worker is to be dropped. A copy found to differ later, once
    // it has loaded, is dropped with all it drew at the next rendering or
    // prefetch asked for, and a copy made as the first constructor makes it
    // takes over.
    bool confirm(const DocumentCopy::Source &source, const Poppler::Document &document);

    // Renders the pages listed (at most maxPrefetched), in order, as look
    // says, when no rendering is asked for; they replace any earlier list
    // not yet rendered, and the images of other pages, resolutions, values
    // or looks are dropped. Pages already prefetched alike are not drawn
    // again.
    void prefetch(const QList<Ahead> &pages, const DocumentCopy::RenderLook &look);
    // Whether a print job runs: meanwhile the renderings asked for of a
    // document with no form are drawn through a JobDocument
    // (job_document.h), loaded at the job's first page and dropped at its
    // end, with the same pixels.
    void setPrintJob(bool running);

    // Drops the prefetched images and those still to come.
    void dropPrefetched();
    // The pages prefetched now, and whether a prefetch is still to come or
    // running; waitForPrefetch waits at most ms for none to be.
    QList<int> prefetchedPages() const;
    bool waitForPrefetch(int ms);

    // How many images the prefetch keeps at most.
    static constexpr int maxPrefetched = 2;

    // Left renderings still running in the process.
    static int abandonedRunning();
    // Waits until none runs, at most ms; false when some still run.
    static bool waitForAbandoned(int ms);
    // How long past the time limit a rendering is waited for.
    static int waitBeyondLimitMs(int limitMs);

    // What the worker's thread and its owner share (render_worker_state.h).
    struct Shared;

private:
    void start(const std::function<double(const QSizeF &)> &firstPageResolution = {});
    // Ends the thread: it is joined, or left when a prefetch does not stop.
    void stop();
    // A copy started before the open document and found to differ from it
    // is replaced by one made from source; true when it was.
    bool replaceDifferingCopy();
    QImage renderOnce(int pageIndex, double xres, double yres, const QRect &region, const FieldValues &values,
                      const DocumentCopy::RenderLook &look, bool *stopped, bool *abandoned, bool *unusable,
                      const std::function<bool()> &stillWanted);
    // Leaves the thread to end on its own, counted among the left renderings.
    void leave(std::unique_lock<std::mutex> &lock);

    DocumentCopy::Source source;
    int pages;
    DocumentCopy::RenderLook look;
    std::shared_ptr<Shared> shared;
};

#endif // RENDER_WORKER_H
