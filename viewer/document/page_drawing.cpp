// Drawing a page image: on the render worker (or this thread), with the
// text field values the worker must give its copy, and the neighbours of
// the shown page drawn ahead of time.

#include "window/pdf_main_window.h"

#include "document_copy.h"
#include "page_render.h"
#include "render_worker.h"
#include "search/pdf_graphics_view.h"
#include "window/viewer_constants.h"
#include "window/viewer_log.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QCoreApplication>
#include <QTimer>

#include <poppler-form.h>
#include <poppler-qt5.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <malloc.h>

namespace {

void takeValue(RenderWorker::FieldValues &values, const Poppler::FormField &field)
{
    if (field.type() == Poppler::FormField::FormText)
        values.insert(field.id(), static_cast<const Poppler::FormFieldText &>(field).text());
}

} // namespace

RenderWorker::FieldValues PdfMainWindow::shownFieldValues() const
{
    RenderWorker::FieldValues values;
    for (const std::unique_ptr<Poppler::FormField> &field : pageFields)
        takeValue(values, *field);
    return values;
}

RenderWorker::FieldValues PdfMainWindow::fieldValuesOf(Poppler::Page &page)
{
    // A copy shows the values of the file until one is edited: none are
    // given to it before, beyond those of the shown page that are no
    // longer the file's.
    const bool shown = pageItem && page.index() == currentPage - 1;
    if (shown) {
        RenderWorker::FieldValues values = shownFieldValues();
        if (!fieldsEdited && values == fileValues.value(page.index()))
            values.clear();
        return values;
    }
    RenderWorker::FieldValues values;
    if (!fieldsEdited)
        return values;
    const QList<Poppler::FormField *> handed = page.formFields();
    const std::vector<std::unique_ptr<Poppler::FormField>> fields(handed.begin(), handed.end());
    for (const std::unique_ptr<Poppler::FormField> &field : fields)
        takeValue(values, *field);
    return values;
}

bool PdfMainWindow::rendersOnWorker() const
{
    return documentFile && (documentFile->isValid() || !documentBytes.isEmpty()) && !renderWorkerFailed;
}

void PdfMainWindow::startRenderWorker()
{
    if (!renderWorker && document && rendersOnWorker())
        renderWorker.reset(new RenderWorker(copySource(), *document));
}

DocumentCopy::Source PdfMainWindow::copySource() const
{
    DocumentCopy::Source source;
    if (documentFile)
        source.file = *documentFile;
    source.bytes = documentBytes;
    return source;
}

QImage PdfMainWindow::renderDocumentPage(Poppler::Page &page, double xres, double yres, const QRect &region,
                                        bool *incomplete)
{
    bool unfinished = false;
    QImage image = renderDocumentPageOnce(page, xres, yres, region, &unfinished);
    if (incomplete)
        *incomplete = unfinished;
    return image;
}

QImage PdfMainWindow::renderDocumentPageOnce(Poppler::Page &page, double xres, double yres, const QRect &region,
                                            bool *incomplete)
{
    const int limitMs = PageRender::timeLimit();
    // A rendering asked for while another waits for the worker (by an event
    // run during a print job's wait) is made here.
    if (!rendersOnWorker() || renderWaiting) {
        QImage image = PageRender::renderQuietly(page, xres, yres, region, limitMs, incomplete);
        if (*incomplete)
            PageRender::logStopped(limitMs);
        return image;
    }
    // Renderings left running take a core each until poppler is done with
    // them: beyond a few, pages stay blank until one has ended.
    if (RenderWorker::abandonedRunning() >= ViewerConstants::maximumAbandonedRenderings) {
        PDF_WINDOW_LOG_DEBUG("QImage PdfMainWindow::renderDocumentPage(Poppler::Page&, double, double, const QRect&)")
            << "Rendering skipped while" << RenderWorker::abandonedRunning()
            << "renderings past the time limit are still running";
        *incomplete = true;
        return PageRender::blankPaper(page.pageSizeF(), xres, yres, region);
    }
    startRenderWorker();
    // The copy draws the values the page holds now.
    const RenderWorker::FieldValues values = fieldValuesOf(page);
    // A print job keeps the window painting and hears a stop signal while
    // a page renders; input waits for the job's next turn between pages.
    std::function<bool()> stillWanted;
    if (printJobRunning) {
        stillWanted = [this] {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return !windowClosing;
        };
    }
    bool stopped = false;
    bool abandoned = false;
    bool unusable = false;
    renderWaiting = true;
    renderWorker->setPrintJob(printJobRunning);
    QImage image = renderWorker->render(page.index(), xres, yres, region, values,
                                        DocumentCopy::RenderLook::of(*document), &stopped, &abandoned,
                                        &unusable, stillWanted);
    renderWaiting = false;
    if (unusable) {
        renderWorker.reset();
        renderWorkerFailed = true;
        image = PageRender::renderQuietly(page, xres, yres, region, limitMs, incomplete);
        if (*incomplete)
            PageRender::logStopped(limitMs);
        return image;
    }
    if (abandoned) {
        renderWorker.reset();
        PageRender::logStopped(limitMs);
        *incomplete = true;
        return PageRender::blankPaper(page.pageSizeF(), xres, yres, region);
    }
    if (stopped)
        PageRender::logStopped(limitMs);
    *incomplete = stopped;
    return image;
}

void PdfMainWindow::schedulePrefetch()
{
    // Once the page has settled: its search hits are painted first.
    prefetchTimer->start((searchResults.isEmpty() ? ViewerConstants::highlightDelayMs
                                                  : ViewerConstants::lastHitHighlightDelayMs)
                         + ViewerConstants::prefetchAfterHighlightMs);
}

void PdfMainWindow::prefetchNeighbours()
{
    if (!renderWorker || !document || !pageItem || pageItem->pixmap().isNull()
        || RenderWorker::abandonedRunning() > 0)
        return;
    // The next page, then the previous one, each at the resolution it would
    // be shown at.
    QList<RenderWorker::Ahead> pages;
    for (const int number : {currentPage + 1, currentPage - 1}) {
        if (number < 1 || number > document->numPages())
            continue;
        std::unique_ptr<Poppler::Page> page(document->page(number - 1));
        const double dpi = scaleOf(number) * 72.0;
        if (!page || !PageRender::fitsPixelBudget(page->pageSizeF(), dpi))
            continue;
        RenderWorker::Ahead ahead;
        ahead.pageIndex = number - 1;
        ahead.xres = dpi;
        ahead.yres = dpi;
        ahead.values = fieldValuesOf(*page);
        pages.append(ahead);
    }
    renderWorker->prefetch(pages, DocumentCopy::RenderLook::of(*document));
}

void PdfMainWindow::dropPrefetched()
{
    prefetchTimer->stop();
    if (renderWorker)
        renderWorker->dropPrefetched();
}

void PdfMainWindow::onFieldEdited()
{
    fieldsEdited = true;
    // A field may show on other pages too.
    dropPrefetched();
    refreshImage();
}
