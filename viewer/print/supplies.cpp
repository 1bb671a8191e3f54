// The loaded supply handed on to the print controller and the print manager,
// the no-palette state, and the options of the print widget that follow the
// open document.

#include "window/pdf_main_window.h"

#include "multipageprintwidget.h"
#include "printcontroller.h"
#include "printmanager.h"
#include "supplyproperties.h"

#include <poppler-form.h>
#include <poppler-qt5.h>

#include <memory>
#include <vector>

void PdfMainWindow::updatePrintControllerSupplies()
{
    printController->setLoadedPaperSize(supplyProperties->getLoadedSupplySize(), printManager->getPrinterType());

    QList<QColor> palette = supplyProperties->getPrintingPalette();
    const int ribbonMask = supplyProperties->getLoadedRibbonMask();

    const bool hadNoPrintingPalette = noPrintingPalette;
    noPrintingPalette = ribbonMask == 0 || palette.isEmpty();

    const double stripeWidth = supplyProperties->getLoadedStripedSupplyWidth();
    const QColor stripeColor = supplyProperties->getLoadedStripedSupplyColor();
    palette = supplyProperties->getPrintingPalette();
    printController->setLoadedPaletteColors(palette, ribbonMask, noPrintingPalette, stripeWidth, stripeColor);

    const bool lidOpen = supplyProperties->getLidOpen();
    const QString sku = supplyProperties->getLoadedSupplySku();
    const QStringList ribbonSkus = supplyProperties->getLoadedRibbonSkus();
    const QStringList ribbons = supplyProperties->getLoadedRibbons();
    const int maxPrintSpeed = supplyProperties->getMaxPrintSpeed();
    const QList<int> colorHeats = supplyProperties->getColorHeats();
    const int materialType = supplyProperties->getLoadedMaterialType();
    const QSizeF size = supplyProperties->getLoadedSupplySize();
    printManager->setLoadedSupplies(sku, ribbonSkus, ribbons, ribbonMask, maxPrintSpeed, colorHeats,
                                    materialType, size, lidOpen);

    if (printToolsReady && noPrintingPalette != hadNoPrintingPalette)
        updatePrintPreviewImage();

    if (lidOpen)
        printManager->quitPrinting();
}

void PdfMainWindow::updateHaveFormFillOption()
{
    // The scan runs once per document, and not at all for one without a
    // form: on a long document it fetches the fields of every page.
    if (!hasFormFields && document && !formFieldsScanned && document->formType() != Poppler::Document::NoForm) {
        formFieldsScanned = true;
        for (int i = 0; i < document->numPages(); ++i) {
            std::unique_ptr<Poppler::Page> page(document->page(i));
            if (!page)
                continue;
            const QList<Poppler::FormField *> fields = page->formFields();
            // The fields are handed over; they go before their page.
            const std::vector<std::unique_ptr<Poppler::FormField>> owned(fields.begin(), fields.end());
            if (!fields.isEmpty()) {
                hasFormFields = true;
                break;
            }
        }
    }
    printWidget->setFormFillShow(hasFormFields, formFillPrint);
}

void PdfMainWindow::updatePrintWidgetRange()
{
    const int pageCount = document ? document->numPages() : 0;
    if (pageCount <= 1)
        printWidget->setRangeValues(1, 1, false);
    else
        printWidget->setRangeValues(currentPage, pageCount, true);
}
