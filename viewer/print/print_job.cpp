// The print job: the requested pages rendered at 300 dpi, cut or scaled to
// the loaded supply and handed one by one to the print manager; and the
// print errors, which close the dialog and go to the print status library.

#include "window/pdf_main_window.h"

#include "document/page_render.h"
#include "multipageprintdialog.h"
#include "printmanager.h"
#include "printmessagehelper.h"

#include <poppler-qt5.h>

#include <cmath>
#include <memory>

namespace {

const double printDpi = 300.0;

// A scaled forms image is a colour image; the print manager takes only a
// one-bit image for a mask of the values, so it is made one bit again.
QImage scaledToPrintSize(const QImage &image, const QSize &printSize, bool mask)
{
    QImage scaled = image.scaled(printSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (mask)
        scaled = scaled.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    return scaled;
}

} // namespace

void PdfMainWindow::printSlot(int pageStart, int pageEnd, const QString &pageList)
{
    Q_UNUSED(pageList);
    const int count = pageEnd - pageStart + 1;
    if (!printManager->initializeImagePrint(count))
        return;

    const QSize crop = cropPageToSupply();
    const QSize printSize(PageRender::roundedToInt(crop.width() * (printDpi / 72.0)),
                          PageRender::roundedToInt(crop.height() * (printDpi / 72.0)));
    const QRect printRegion = fitToPage ? QRect(-1, -1, -1, -1) : QRect(QPoint(0, 0), printSize);
    const bool formsOnly = hasFormFields && formFillPrint;
    // A supply of no width or height leaves nothing to print of a page (an
    // empty region would stand for the whole page to the renderer).
    const bool nothingToPrint = printSize.isEmpty();

    for (int i = pageStart - 1; i <= pageEnd - 1; ++i) {
        QImage image;
        bool belowPrintDpi = false;
        {
            std::unique_ptr<Poppler::Page> page(document && i >= 0 && i < document->numPages() ? document->page(i)
                                                                                                 : nullptr);
            if (page && !nothingToPrint) {
                // A region too large for the pixel budget is rendered at the
                // resolution the budget allows and scaled to the print size.
                const QSizeF regionPoints = fitToPage ? page->pageSizeF() : QSizeF(crop);
                double dpi = PageRender::resolutionWithinBudget(regionPoints, printDpi);
                QRect region = printRegion;
                if (dpi < printDpi) {
                    dpi = std::floor(dpi);
                    belowPrintDpi = true;
                    if (!fitToPage) {
                        const double factor = dpi / printDpi;
                        region = QRect(0, 0, PageRender::roundedToInt(printSize.width() * factor),
                                       PageRender::roundedToInt(printSize.height() * factor));
                    }
                }
                if (formsOnly) {
                    page.reset();
                    image = createFormsCroppedImage(i, int(dpi), region);
                } else {
                    image = renderDocumentPage(*page, dpi, dpi, region);
                }
            }
        }
        if (image.isNull())
            continue;
        if (fitToPage || belowPrintDpi)
            image = scaledToPrintSize(image, printSize, formsOnly);

        const bool accepted = printManager->printOneImageFromASet(image, i + 1, i - pageStart + 1);
        image = QImage();
        if (!accepted)
            break;
    }

    printManager->finalizeMultiImagePrint(count);
}

void PdfMainWindow::printErrorSlot(const KVPrintingErrors::ZanthPrintError &error)
{
    printDialog->close();
    PrintMessageHelper::printError(error);
}

void PdfMainWindow::printErrorCodeSlot(const KVPrintingErrors::ZanthPrintError &error, const QString &errorCode)
{
    printDialog->close();
    PrintMessageHelper::printErrorCode(error, errorCode);
}
