// The preview of the print dialog: the start page made as the job makes
// it, at the resolution that fills the preview area; or a placeholder
// naming the print error while the supply gives nothing to print with.

#include "window/pdf_main_window.h"

#include "kvprintingerrors.h"
#include "multipageprintdialog.h"
#include "print_constants.h"
#include "printmanager.h"

#include <QFont>
#include <QPainter>
#include <QPen>

void PdfMainWindow::updatePrintPreviewImage()
{
    if (!printDialog || !printManager)
        return;
    // The job's pages are fixed when it starts; the preview follows once
    // it is over.
    if (printJobRunning) {
        printPreviewStale = true;
        return;
    }
    printPreviewStale = false;

    const KVPrintingErrors::ZanthPrintError error = supplyError();
    if (error != KVPrintingErrors::NoError) {
        if (noPaletteImage.isNull() || placeholderError != error) {
            noPaletteImage = QImage(1000, 600, QImage::Format_ARGB32_Premultiplied);
            noPaletteImage.fill(whiteRgb);
            QPainter painter(&noPaletteImage);
            painter.setPen(QPen(Qt::red));
            painter.setFont(QFont(uiFontFamily, 48, -1, false));
            painter.drawText(noPaletteImage.rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                             KVPrintingErrors::getPrintErrorText(error) + KVPrintingErrors::getPrintErrorNumber(error));
            painter.end();
            placeholderError = error;
        }
        printDialog->updatePrintPreview(noPaletteImage);
        return;
    }

    const PrintLayout layout = currentPrintLayout();
    const QImage image = renderPrintPage(printStartPage - 1, previewDpi(layout), layout);
    printDialog->updatePrintPreview(printManager->createImageToPreview(image));
}

void PdfMainWindow::setPageStartSlot(int pageStart)
{
    printStartPage = pageStart;
    printPageSize = printPageSizeOf(pageStart - 1);
    updatePrintPreviewImage();
}

void PdfMainWindow::setFitToPageSlot(int fitToPageSelected)
{
    fitToPage = fitToPageSelected != 0;
    updatePrintPreviewImage();
}

void PdfMainWindow::setFormFillPrintSlot(int formFillPrintSelected)
{
    formFillPrint = formFillPrintSelected != 0;
    updatePrintPreviewImage();
}

void PdfMainWindow::updatePrintOrientationSlot(int orientation180)
{
    printManager->printOrientation180Changed(orientation180 != 0);
}
