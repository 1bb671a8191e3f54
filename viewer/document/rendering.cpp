// Rendering the current page into the scene, zoom and fit, and the
// conversions between normalized page, page point and scene coordinates.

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

double PdfMainWindow::scale()
{
    return scaleOf(currentPage);
}

double PdfMainWindow::scaleOf(int pageNumber)
{
    double s = zoomPercent / 100.0;
    QSizeF size;
    if (document && pageNumber >= 1 && pageNumber <= document->numPages()) {
        std::unique_ptr<Poppler::Page> page(document->page(pageNumber - 1));
        if (page)
            size = page->pageSizeF();
    }
    if (zoomFit && !size.isEmpty()) {
        const double horizontal = view->width() / size.width();
        const double vertical = view->height() / size.height();
        s = std::min(horizontal, vertical) - 0.01;
    }
    // A page without size would give an endless scale.
    if (!(s > 0.0) || !std::isfinite(s))
        s = 1.0;
    // A page too large for one image at this scale gets the largest scale
    // whose image stays within the pixel budget; the scene, its fields, hits
    // and selection all follow it, as they all convert through here.
    if (!size.isEmpty()) {
        const double withinBudget = PageRender::resolutionWithinBudget(size, s * 72.0) / 72.0;
        // (A page of endless area has no such scale; showPage draws nothing
        // for it.)
        if (withinBudget < s && withinBudget > 0.0)
            s = withinBudget;
    }
    return s;
}

double PdfMainWindow::resolution()
{
    return scale() * 72.0;
}

QRectF PdfMainWindow::toSceneRectangle(const QRectF &rect)
{
    const double s = scale();
    return QRectF(rect.x() * s, rect.y() * s, rect.width() * s, rect.height() * s);
}

QRectF PdfMainWindow::toPopplerRectangle(const QRectF &rect)
{
    const double s = scale();
    return QRectF(rect.x() / s, rect.y() / s, rect.width() / s, rect.height() / s);
}

namespace {

// Whole points, truncated toward zero. poppler's normalized rectangles carry
// rounding noise (160 points can come back as 159.99999999999997), which
// must not cost a whole point.
int wholePoints(double value)
{
    const double noise = 1e-6;
    return PageRender::truncatedToInt(value + (value < 0.0 ? -noise : noise));
}

// The allocator may keep the memory of a freed page image for the next one
// (the quirepane program sets it so). A larger next image does not fit into
// it and would be allocated beside it, so that zooming in held two page
// images at once: the memory goes back to the system first. (Images made on
// the render worker come from its thread's own arena, which grows the freed
// image in place instead; this reaches the window's own renderings.)
// This stays in the library: it is the window's bound of one page image at
// a time, whatever settings the process chose, and with glibc's defaults
// it finds little to give back and costs little.
void releaseFreedImage(const QSize &freed, const QSize &next)
{
    if (freed.isEmpty() || double(next.width()) * next.height() <= double(freed.width()) * freed.height())
        return;
    malloc_trim(0);
}

} // namespace

QRectF PdfMainWindow::denormalize(const QRectF &rect, const QSizeF &size)
{
    return QRectF(wholePoints(size.width() * rect.x()), wholePoints(size.height() * rect.y()),
                  wholePoints(size.width() * rect.width()),
                  wholePoints(size.height() * rect.height()))
        .normalized();
}

void PdfMainWindow::clearScene()
{
    // The page buttons take no focus, so a field may still be in the middle
    // of an edit. Taking its focus away writes the value into the document
    // (an ordinary focus loss) before the item goes; the page is not drawn
    // again for it, as it is about to be replaced.
    if (scene && formItems.contains(scene->focusItem())) {
        QGraphicsItem *edited = scene->focusItem();
        if (QGraphicsObject *object = edited->toGraphicsObject())
            disconnect(object, nullptr, this, nullptr);
        scene->setFocusItem(nullptr, Qt::OtherFocusReason);
    }

    formItems.clear();
    if (scene)
        scene->clear();
    pageItem = nullptr;
    pageItemPage = 0;
    pageFields.clear();
}

QImage PdfMainWindow::takePageImage()
{
    QImage image = pageItem->pixmap().toImage();
    pageItem->setPixmap(QPixmap());
    return image;
}

void PdfMainWindow::showPage(int pageNumber, double dpi)
{
    if (pageNumber < 1 || !document || pageNumber > document->numPages())
        return;

    const quint64 shownBefore = pagesShown;
    showLoadWaitingSplash();
    // A tap among the events just run may have shown another page (a step
    // to the next hit); that page, and the state it set, is the newer one,
    // so this older request gives way to it.
    if (pagesShown != shownBefore) {
        hideLoadWaitingSplash();
        return;
    }
    pageEdit->setText(QString::number(pageNumber));

    std::unique_ptr<Poppler::Page> page(document->page(pageNumber - 1));
    if (!page) {
        PDF_WINDOW_LOG_DEBUG("void PdfMainWindow::showPage(int, double)")
            << "Failed to create page: " << pageNumber - 1;
        hideLoadWaitingSplash();
        return;
    }
    ++pagesShown;

    const QSize shownSize = pageItem ? pageItem->pixmap().size() : QSize();
    clearScene();
    pageItem = new QGraphicsPixmapItem;
    pageItemPage = pageNumber;
    scene->addItem(pageItem);

    const double s = scale();
    const QSizeF size = page->pageSizeF();
    const bool drawn = PageRender::fitsPixelBudget(size, dpi);
    // A page that is not drawn gets no expanse of scene either (it could
    // reach past any integer coordinate of the view).
    const int w = drawn ? PageRender::truncatedToInt(s * size.width()) : 0;
    const int h = drawn ? PageRender::truncatedToInt(s * size.height()) : 0;
    releaseFreedImage(shownSize, QSize(w, h));
    scene->setSceneRect(0, 0, w, h);
    pageItem->setPos(0, 0);

    addFormsToScene(page.get());
    // The values a page's fields hold when it is first shown are the file's.
    if (!fieldsEdited && !fileValues.contains(pageNumber - 1))
        fileValues.insert(pageNumber - 1, shownFieldValues());

    if (drawn) {
        QImage image = renderDocumentPage(*page, dpi, dpi);
        pageItem->setPixmap(QPixmap::fromImage(std::move(image)));
    }

    page.reset();
    hideLoadWaitingSplash();
    schedulePrefetch();
}

void PdfMainWindow::refreshPage()
{
    showPage(currentPage, resolution());
}

void PdfMainWindow::refreshImage()
{
    if (!pageItem || pageItemPage != currentPage || !document || currentPage < 1
        || currentPage > document->numPages())
        return;
    std::unique_ptr<Poppler::Page> page(document->page(currentPage - 1));
    if (!page)
        return;
    const double dpi = resolution();
    // The shown image goes before the new one is rendered, so that one page
    // image is alive at a time.
    const QSize shownSize = pageItem->pixmap().size();
    pageItem->setPixmap(QPixmap());
    const QRectF sceneRect = scene->sceneRect();
    releaseFreedImage(shownSize, QSize(PageRender::truncatedToInt(sceneRect.width()),
                                       PageRender::truncatedToInt(sceneRect.height())));
    if (!PageRender::fitsPixelBudget(page->pageSizeF(), dpi))
        return;
    QImage image = renderDocumentPage(*page, dpi, dpi);
    pageItem->setPixmap(QPixmap::fromImage(std::move(image)));
    schedulePrefetch();
}

void PdfMainWindow::onScaleChanged()
{
    // Pages rendered ahead at the former scale are of no more use.
    dropPrefetched();
    showPage(currentPage, resolution());
    QTimer::singleShot(ViewerConstants::highlightDelayMs, this, SLOT(highlightPageResults()));
}

void PdfMainWindow::onZoomChanged(bool zoomIn)
{
    if (!document)
        return;
    zoomFit = false;
    if (zoomIn) {
        if (zoomPercent < ViewerConstants::maximumZoomPercent)
            zoomPercent += ViewerConstants::zoomStepPercent;
    } else if (zoomPercent - ViewerConstants::zoomStepPercent >= ViewerConstants::minimumZoomPercent) {
        zoomPercent -= ViewerConstants::zoomStepPercent;
    }
    onScaleChanged();
}

void PdfMainWindow::onZoomFitClicked()
{
    if (!document)
        return;
    zoomPercent = ViewerConstants::defaultZoomPercent;
    zoomFit = true;
    onScaleChanged();
}
