// Rendering the current page into the scene, zoom and fit, and the
// conversions between normalized page, page point and scene coordinates.

#include "pdf_main_window.h"

#include "pdf_graphics_view.h"
#include "viewer_log.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QTimer>

#include <poppler-form.h>
#include <poppler-qt5.h>

#include <cmath>
#include <memory>

double PdfMainWindow::scale()
{
    double s = zoomPercent / 100.0;
    if (zoomFit && document && currentPage >= 1 && currentPage <= document->numPages()) {
        std::unique_ptr<Poppler::Page> page(document->page(currentPage - 1));
        if (page) {
            const QSizeF size = page->pageSizeF();
            const double horizontal = view->width() / size.width();
            const double vertical = view->height() / size.height();
            s = std::min(horizontal, vertical) - 0.01;
        }
    }
    // A page without size would give an endless scale.
    if (!(s > 0.0) || !std::isfinite(s))
        return 1.0;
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
    return int(value + (value < 0.0 ? -noise : noise));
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

    showLoadWaitingSplash();
    pageEdit->setText(QString::number(pageNumber));

    std::unique_ptr<Poppler::Page> page(document->page(pageNumber - 1));
    if (!page) {
        PDF_WINDOW_LOG_DEBUG("void PdfMainWindow::showPage(int, double)")
            << "Failed to create page: " << pageNumber - 1;
        hideLoadWaitingSplash();
        return;
    }

    clearScene();
    pageItem = new QGraphicsPixmapItem;
    scene->addItem(pageItem);

    const double s = scale();
    const QSizeF size = page->pageSizeF();
    const int w = int(s * size.width());
    const int h = int(s * size.height());
    scene->setSceneRect(0, 0, w, h);
    pageItem->setPos(0, 0);

    addFormsToScene(page.get());

    QImage image = page->renderToImage(dpi, dpi, -1, -1, -1, -1, Poppler::Page::Rotate0);
    pageItem->setPixmap(QPixmap::fromImage(std::move(image)));

    page.reset();
    hideLoadWaitingSplash();
}

void PdfMainWindow::refreshPage()
{
    showPage(currentPage, resolution());
}

void PdfMainWindow::refreshImage()
{
    if (!pageItem || !document || currentPage < 1 || currentPage > document->numPages())
        return;
    std::unique_ptr<Poppler::Page> page(document->page(currentPage - 1));
    if (!page)
        return;
    const double dpi = resolution();
    QImage image = page->renderToImage(dpi, dpi, -1, -1, -1, -1, Poppler::Page::Rotate0);
    pageItem->setPixmap(QPixmap::fromImage(std::move(image)));
}

void PdfMainWindow::onScaleChanged()
{
    showPage(currentPage, resolution());
    QTimer::singleShot(50, this, SLOT(highlightPageResults()));
}

void PdfMainWindow::onZoomChanged(bool zoomIn)
{
    if (!document)
        return;
    zoomFit = false;
    if (zoomIn) {
        if (zoomPercent <= 299)
            zoomPercent += 20;
    } else if (zoomPercent > 59) {
        zoomPercent -= 20;
    }
    onScaleChanged();
}

void PdfMainWindow::onZoomFitClicked()
{
    if (!document)
        return;
    zoomPercent = 220;
    zoomFit = true;
    onScaleChanged();
}
