// One print page as the print manager is handed it, at any resolution: the
// job's pages at the job's resolution and the dialog's preview at its own
// are made by the same steps, so the preview shows what the job prints.

#include "window/pdf_main_window.h"

#include "document/page_render.h"
#include "multipageprintdialog.h"
#include "printmanager.h"

#include <QPainter>

#include <poppler-qt5.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// Spool jobs and raw queues take pages at this resolution.
const double standardPrintDpi = 300.0;

// A scaled forms image is a colour image; the print manager takes only a
// one-bit image for a mask of the values, so it is made one bit again.
QImage scaledToPrintSize(QImage image, const QSize &printSize, bool mask)
{
    // Scaling works on premultiplied pixels: the image is converted where it
    // is, so that a page rendered at the pixel budget is not held twice.
    if (image.format() == QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    QImage scaled = image.scaled(printSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (mask)
        scaled = scaled.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    return scaled;
}

// The image on blank paper of labelDots: at its top-left corner, or in the
// middle. A mask stays a mask (its darkest colour is blank paper).
QImage onLabel(const QImage &image, const QSize &labelDots, bool centred)
{
    if (image.size() == labelDots || labelDots.isEmpty())
        return image;
    const QPoint at = centred ? QPoint((labelDots.width() - image.width()) / 2,
                                       (labelDots.height() - image.height()) / 2)
                              : QPoint(0, 0);
    if (image.depth() != 1) {
        QImage label(labelDots, QImage::Format_RGB32);
        label.fill(Qt::white);
        QPainter painter(&label);
        painter.drawImage(at, image);
        return label;
    }
    const QImage mask = image.convertToFormat(QImage::Format_Mono);
    QImage label(labelDots, QImage::Format_Mono);
    label.setColorTable(mask.colorTable());
    const QVector<QRgb> colours = mask.colorTable();
    const int paper = colours.size() > 1 && qGray(colours.at(1)) < qGray(colours.at(0)) ? 1 : 0;
    label.fill(paper);
    const QRect inside = QRect(at, mask.size()) & label.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            label.setPixel(x, y, uint(mask.pixelIndex(x - at.x(), y - at.y())));
    }
    return label;
}

} // namespace

PdfMainWindow::PrintLayout PdfMainWindow::currentPrintLayout()
{
    PrintLayout layout;
    layout.crop = cropPageToSupply();
    layout.fit = fitToPage;
    layout.formsOnly = hasFormFields && formFillPrint;
    // A label printer's raster page is the loaded label's size in dots;
    // spool jobs and raw queues take the part of the page that fits, as it
    // is.
    const QSize labelDots = printManager->getPrintPageSize();
    if (labelDots.isValid() && !labelDots.isEmpty())
        layout.label = QSizeF(labelDots) * (72.0 / printDpi());
    return layout;
}

double PdfMainWindow::printDpi() const
{
    const int dpi = printManager ? printManager->getPrintResolution().width() : 0;
    return dpi > 0 ? double(dpi) : standardPrintDpi;
}

double PdfMainWindow::previewDpi(const PrintLayout &layout)
{
    // What the job prints: the label, the part of the page that fits it,
    // or the whole page scaled into that part.
    QSizeF shown = layout.label.isEmpty() ? QSizeF(layout.crop) : layout.label;
    if (layout.fit && layout.label.isEmpty() && !printPageSize.isEmpty())
        shown = QSizeF(printPageSize).scaled(shown, Qt::KeepAspectRatio);
    const QSize area = printDialog ? printDialog->previewArea() : QSize();
    double dpi = 72.0;
    if (shown.width() > 0 && shown.height() > 0 && area.width() > 0 && area.height() > 0)
        dpi = 72.0 * std::min(area.width() / shown.width(), area.height() / shown.height());
    return std::floor(std::max(72.0, std::min(dpi, printDpi())));
}

QImage PdfMainWindow::renderPrintPage(int pageIndex, double dpi, const PrintLayout &layout, bool *incomplete)
{
    if (incomplete)
        *incomplete = false;
    const QSize &crop = layout.crop;
    const QSize printSize(PageRender::roundedToInt(crop.width() * (dpi / 72.0)),
                          PageRender::roundedToInt(crop.height() * (dpi / 72.0)));
    // A supply of no width or height leaves nothing to print of a page (an
    // empty region would stand for the whole page to the renderer).
    if (printSize.isEmpty() || !document || pageIndex < 0 || pageIndex >= document->numPages())
        return QImage();
    const QRect printRegion = layout.fit ? QRect(-1, -1, -1, -1) : QRect(QPoint(0, 0), printSize);

    QImage image;
    bool belowPrintDpi = false;
    {
        std::unique_ptr<Poppler::Page> page(document->page(pageIndex));
        if (!page)
            return QImage();
        // A region too large for the pixel budget is rendered at the
        // resolution the budget allows and scaled to the print size.
        const QSizeF regionPoints = layout.fit ? page->pageSizeF() : QSizeF(crop);
        double renderDpi = PageRender::resolutionWithinBudget(regionPoints, dpi);
        QRect region = printRegion;
        if (renderDpi < dpi) {
            renderDpi = std::floor(renderDpi);
            belowPrintDpi = true;
            if (!layout.fit) {
                const double factor = renderDpi / dpi;
                region = QRect(0, 0, PageRender::roundedToInt(printSize.width() * factor),
                               PageRender::roundedToInt(printSize.height() * factor));
            }
        }
        if (layout.formsOnly) {
            page.reset();
            image = createFormsCroppedImage(pageIndex, int(renderDpi), region, incomplete);
        } else {
            image = renderDocumentPage(*page, renderDpi, renderDpi, region, incomplete);
        }
    }
    if (image.isNull())
        return image;
    if (layout.fit || belowPrintDpi)
        image = scaledToPrintSize(std::move(image), printSize, layout.formsOnly);
    if (!layout.label.isEmpty()) {
        const QSize labelDots(PageRender::roundedToInt(layout.label.width() * (dpi / 72.0)),
                              PageRender::roundedToInt(layout.label.height() * (dpi / 72.0)));
        image = onLabel(image, labelDots, layout.fit);
    }
    return image;
}
