// The preview of the print dialog: what the loaded supply will receive of
// the page, or a placeholder naming the print error while the supply gives
// nothing to print with.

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
    if (noPrintingPalette) {
        if (noPaletteImage.isNull()) {
            noPaletteImage = QImage(1000, 600, QImage::Format_ARGB32_Premultiplied);
            noPaletteImage.fill(whiteRgb);
            QPainter painter(&noPaletteImage);
            painter.setPen(QPen(Qt::red));
            painter.setFont(QFont(uiFontFamily, 48, -1, false));
            const auto error = KVPrintingErrors::ZanthPrintError(4);
            painter.drawText(noPaletteImage.rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                             KVPrintingErrors::getPrintErrorText(error) + KVPrintingErrors::getPrintErrorNumber(error));
            painter.end();
        }
        printDialog->updatePrintPreview(noPaletteImage);
        return;
    }

    const QSize crop = cropPageToSupply();
    const QRect region(0, 0, crop.width(), crop.height());

    QImage image;
    if (hasFormFields && formFillPrint)
        image = createFormsCroppedImage(currentPage - 1, 72, region);
    else if (fitToPage)
        image = printPageImage;
    else
        image = printPageImage.copy(region);

    printDialog->updatePrintPreview(printManager->createImageToPreview(image));
}

void PdfMainWindow::setPageStartSlot(int pageStart)
{
    printPageImage = renderPrintPageImage(pageStart - 1);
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
