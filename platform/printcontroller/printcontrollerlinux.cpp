#include "printcontrollerlinux.h"

#include "kvipc.h"

namespace {

bool isOrientation180(int orientation)
{
    return orientation == 3 || orientation == 4;
}

} // namespace

PrintControllerLinux::PrintControllerLinux(bool testMode, KVCanvasModel *canvasModel,
                                           DatasourceController *datasourceController,
                                           QObject *parent)
    : PrintController(parent), testMode(testMode)
{
    // The document viewer has neither a canvas nor data sources.
    Q_UNUSED(canvasModel);
    Q_UNUSED(datasourceController);
}

// The channel is only watched through a guarded pointer and the connections
// end with either object, so this may run before or after the channel goes.
PrintControllerLinux::~PrintControllerLinux() = default;

void PrintControllerLinux::setRunningKvipc(KVIPC *newIpc)
{
    if (ipc == newIpc)
        return;
    if (ipc)
        disconnect(ipc, nullptr, this, nullptr);
    ipc = newIpc;
    if (ipc) {
        connect(ipc, &KVIPC::supplyStateChanged, this, &PrintControllerLinux::onSupplyStateChanged);
        // Once the channel is gone there is no orientation: back to 1.
        connect(ipc, &QObject::destroyed, this, &PrintControllerLinux::onSupplyStateChanged);
    }
    onSupplyStateChanged();
}

void PrintControllerLinux::setLoadedPaperSize(QSizeF size, KVPrinting::PrinterType type)
{
    paperSize = size;
    printerType = type;
}

void PrintControllerLinux::setLoadedPaletteColors(QList<QColor> colors, int mask, bool none,
                                                  double width, QColor color)
{
    palette = colors;
    ribbonMask = mask;
    noPalette = none;
    stripeWidth = width;
    stripeColor = color;
}

QSizeF PrintControllerLinux::getLoadedSupplySize() const
{
    // A printer that reports its loaded labels is the source; else what
    // was handed over from the supply file.
    if (ipc && ipc->hasPrinterSupply())
        return ipc->supplyState().size;
    return paperSize;
}

int PrintControllerLinux::getOrientationOption() const
{
    return ipc ? ipc->supplyState().orientation : 1;
}

QList<QColor> PrintControllerLinux::getLoadedPaletteColors() const
{
    if (ipc && ipc->hasPrinterSupply())
        return ipc->supplyState().palette;
    return palette;
}

int PrintControllerLinux::getLoadedRibbonMask() const
{
    if (ipc && ipc->hasPrinterSupply())
        return ipc->supplyState().ribbonMask;
    return ribbonMask;
}

bool PrintControllerLinux::getNoPalette() const
{
    if (ipc && ipc->hasPrinterSupply())
        return !ipc->supplyState().hasPrintingPalette();
    return noPalette;
}

double PrintControllerLinux::getLoadedStripeWidth() const
{
    return stripeWidth;
}

QColor PrintControllerLinux::getLoadedStripeColor() const
{
    return stripeColor;
}

KVPrinting::PrinterType PrintControllerLinux::getLoadedPrinterType() const
{
    return printerType;
}

void PrintControllerLinux::onSupplyStateChanged()
{
    const bool now = isOrientation180(getOrientationOption());
    if (now == orientation180)
        return;
    orientation180 = now;
    emit orientation180ChangedSignal(orientation180);
}
