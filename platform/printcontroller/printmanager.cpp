#include "printmanager_p.h"

#include "cupsprinter.h"
#include "kvipc.h"
#include "labelprinter.h"
#include "printcontroller.h"
#include "printjobthread.h"
#include "printwidgetinterface.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace LabelPrinter;

namespace {

// A print service that failed every poll this long is known to be gone
// (a longer wait for it is no use), until a poll reaches it again.
const qint64 unreachableKnownMs = 10000;
// How long the manager's end waits for the poll thread.
const unsigned long pollThreadWaitMs = 1000;

QString defaultSpoolFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Korvatek/spool");
}
} // namespace

QByteArray PrintManager::Private::rasterType() const
{
    if (!labelPrinter())
        return "srgb_8";
    return chooseRasterType(printer.attributes.rasterTypes, palette().size() > 1);
}

int PrintManager::Private::resolution() const
{
    return labelPrinter() ? chooseResolution(printer.attributes.resolutions) : 300;
}

QSize PrintManager::Private::labelHmm() const
{
    if (ipc && ipc->hasPrinterSupply() && printer.attributes.loadedMediaHmm.isValid())
        return printer.attributes.loadedMediaHmm;
    QSizeF points = ipc ? ipc->supplyState().size : supplySize;
    if (!isUsableSize(points) && suppliesGiven)
        points = supplySize;
    if (!isUsableSize(points))
        return QSize();
    return QSize(qRound(points.width() * 2540.0 / 72.0), qRound(points.height() * 2540.0 / 72.0));
}

QSize PrintManager::Private::labelDots() const
{
    if (!labelPrinter())
        return QSize();
    const QSize hmm = labelHmm();
    if (!hmm.isValid())
        return QSize();
    const int dpi = resolution();
    return QSize(qMax(1, qRound(hmm.width() * dpi / 2540.0)),
                 qMax(1, qRound(hmm.height() * dpi / 2540.0)));
}

void PrintManager::Private::tellPropertiesIfChanged()
{
    const QSizeF size = ipc && ipc->hasPrinterSupply() ? ipc->supplyState().size : supplySize;
    const int orientation = controller ? controller->getOrientationOption()
                                       : (ipc ? ipc->supplyState().orientation : 1);
    const QList<QColor> colours = palette();
    if (propertiesTold && size == toldSize && orientation == toldOrientation
        && colours == toldPalette) {
        return;
    }
    propertiesTold = true;
    toldSize = size;
    toldOrientation = orientation;
    toldPalette = colours;
    emit q->printPropertiesChangedSignal();
}

void PrintManager::Private::applyPrinterState(const CupsPrinterState &state)
{
    const bool changed = state.name != printer.name
                         || state.remoteOrNonAdmin != printer.remoteOrNonAdmin
                         || state.offline != printer.offline || state.korvatek != printer.korvatek;
    if (state.serviceReachable != printer.serviceReachable) {
        PRINT_LOG(Info) << (state.serviceReachable ? "Print service reachable"
                                                   : "Print service not reachable");
    }
    refusedSeen = state.refused;
    if (state.serviceReachable)
        unreachableSince.invalidate();
    else if (!unreachableSince.isValid())
        unreachableSince.start();
    const bool attributesChanged = state.attributes != printer.attributes;
    printer = state;
    if (attributesChanged && printer.attributes.answered) {
        PRINT_LOG(Debug) << "Printer" << printer.name << "raster types"
                         << printer.attributes.rasterTypes << "resolutions"
                         << printer.attributes.resolutions << "loaded"
                         << printer.attributes.loadedMediaName << printer.attributes.loadedMediaHmm
                         << "reasons" << printer.attributes.stateReasons;
    }
    if (ipc) {
        // A label printer that reports its loaded labels is their source;
        // a printer that does not answer now keeps what it said last.
        if (labelPrinter() && (printer.attributes.loadedMediaHmm.isValid()
                               || printer.attributes.hasReason("media-empty")
                               || printer.attributes.hasReason("media-needed"))) {
            ipc->setPrinterSupply(supplyFromPrinter(printer.attributes, ipc->fileSupplyState()));
        } else if (!printer.deviceUnreachable) {
            ipc->clearPrinterSupply();
        }
    }
    if (changed) {
        emit q->selectedPrinterChanged(printer.name, printer.remoteOrNonAdmin, printer.offline,
                                       printer.korvatek);
    }
    if (attributesChanged)
        tellPropertiesIfChanged();
}

// With a channel its state decides alone and the handed-over supplies are ignored. Without one,
// sku and lid count only after setLoadedSupplies() has run, and the palette needs both colours and
// a non-zero ribbon mask from the controller.
SupplyCheck PrintManager::Private::supplyCheck() const
{
    SupplyCheck check;
    if (ipc) {
        const KVSupplyState state = ipc->supplyState();
        check.lidOpen = state.lidOpen;
        check.loaded = state.supplyLoaded();
        check.palette = state.hasPrintingPalette();
        return check;
    }
    check.lidOpen = suppliesGiven && lidOpen;
    check.loaded = suppliesGiven && !sku.isEmpty();
    check.palette = controller && !controller->getLoadedPaletteColors().isEmpty()
                    && controller->getLoadedRibbonMask() != 0;
    return check;
}

QList<QColor> PrintManager::Private::palette() const
{
    if (ipc && ipc->hasPrinterSupply())
        return ipc->supplyState().palette;
    if (controller) {
        const QList<QColor> colours = controller->getLoadedPaletteColors();
        if (!colours.isEmpty())
            return colours;
    }
    if (ipc)
        return ipc->supplyState().palette;
    return {};
}

// Uses the first palette colour, or black when the palette is empty or that colour is invalid, so
// there is always a valid colour to draw with.
QColor PrintManager::Private::markColour() const
{
    const QList<QColor> colours = palette();
    if (!colours.isEmpty() && colours.first().isValid())
        return colours.first();
    return QColor(Qt::black);
}

PrintManager::PrintManager(bool testMode, PrintWidgetInterface *printWidget, KVIPC *ipc,
                           PrintController *controller, KVCanvasModel *canvasModel,
                           const KVPrinting::KVModuleTypes &moduleType, QWidget *parent)
    : QObject(parent), d(new Private)
{
    // The document viewer has no canvas.
    Q_UNUSED(canvasModel);
    qRegisterMetaType<CupsPrinterState>("CupsPrinterState");
    qRegisterMetaType<PrinterAttributes>("PrinterAttributes");
    qRegisterMetaType<KVPrintingErrors::ZanthPrintError>("KVPrintingErrors::ZanthPrintError");

    d->q = this;
    d->testMode = testMode;
    d->widget = printWidget;
    d->ipc = ipc;
    d->controller = controller;
    d->moduleType = moduleType;
    if (controller) {
        const int orientation = controller->getOrientationOption();
        d->orientation180 = orientation == 3 || orientation == 4;
    }

    d->spool = testMode || qEnvironmentVariableIsSet("KV_PRINT_SPOOL");
    if (d->spool) {
        const QString folder = qEnvironmentVariable("KV_PRINT_SPOOL");
        d->spoolPath = QDir::cleanPath(
            QFileInfo(folder.isEmpty() ? defaultSpoolFolder() : folder).absoluteFilePath());
        d->printer.serviceReachable = true;
        d->printer.found = true;
        d->printer.name = QDir(d->spoolPath).dirName();
        d->printer.korvatek = true;
        return;
    }

    d->wantedPrinter = qEnvironmentVariable("KV_PRINTER");
    // Another manager of this run found the service gone a moment ago.
    d->refusedSeen = CupsPrinter::failedRecently();
    // One thread of its own, not the thread pool as for other work off the
    // GUI thread: libcups's calls to the scheduler block (up to their
    // timeout when it hangs), so the poller's calls run one after the other
    // on its own event loop, never hold a pool thread and never pile up.
    d->pollThread.reset(new QThread);
    d->pollThread->setObjectName(QStringLiteral("PrinterPoll"));
    auto *poller = new CupsPrinterPoller(d->wantedPrinter);
    poller->moveToThread(d->pollThread.get());
    connect(d->pollThread.get(), &QThread::started, poller, &CupsPrinterPoller::start);
    connect(d->pollThread.get(), &QThread::finished, poller, &QObject::deleteLater);
    connect(poller, &CupsPrinterPoller::stateRead, this,
            [this](const CupsPrinterState &state) { d->applyPrinterState(state); });
    d->pollThread->start();
}

PrintManager::~PrintManager()
{
    // Nothing but own state here: the controller, the widget and the
    // channel may be gone already. An open job is cancelled on the job
    // thread, not waited for: the thread is given a moment at its end.
    d->abandonJob(false);
    if (d->pollThread) {
        d->pollThread->quit();
        // A poll held up by a print service that stopped answering is not
        // waited for beyond its bound: the thread is left to end by itself
        // (its objects report to no one now).
        if (!d->pollThread->wait(pollThreadWaitMs)) {
            PRINT_LOG(Warning) << "Printer poll left running";
            QThread *left = d->pollThread.release();
            QObject::connect(left, &QThread::finished, left, &QObject::deleteLater);
        }
    }
}

bool PrintManager::isCupsSupportNull() const
{
    return !d->printer.serviceReachable;
}

bool PrintManager::isCupsSupportDefinitelyNull() const
{
    if (d->spool || d->printer.serviceReachable)
        return false;
    return d->refusedSeen
           || (d->unreachableSince.isValid() && d->unreachableSince.elapsed() >= unreachableKnownMs);
}

QSize PrintManager::getPrintResolution() const
{
    const int dpi = d->resolution();
    return QSize(dpi, dpi);
}

bool PrintManager::isPrintOneBit() const
{
    return d->rasterType() == "black_1";
}

QByteArray PrintManager::getPrintRasterType() const
{
    return d->rasterType();
}

QSize PrintManager::getPrintPageSize() const
{
    return d->labelDots();
}

void PrintManager::setJobName(const QString &name)
{
    d->jobName = name;
}

bool PrintManager::isPrinterAnswering() const
{
    if (d->spool)
        return true;
    if (d->printer.direct)
        return d->printer.serviceReachable;
    return !d->printer.deviceUnreachable;
}

QString PrintManager::getCurrentPrinterName() const
{
    return d->printer.name;
}

bool PrintManager::getCurrentPrinterIsRemoteOrNonAdmin() const
{
    return d->printer.remoteOrNonAdmin;
}

bool PrintManager::getCurrentPrinterIsOffline() const
{
    return d->printer.offline;
}

bool PrintManager::isPrinterTypeKV() const
{
    return d->printer.korvatek;
}

KVPrinting::PrinterType PrintManager::getPrinterType() const
{
    if (!d->printer.found)
        return KVPrinting::UnknownPrinter;
    return d->printer.korvatek ? KVPrinting::KVLabelPrinter : KVPrinting::OtherPrinter;
}

void PrintManager::setLoadedSupplies(QString sku, QStringList ribbonSkus, QStringList ribbons,
                                     int ribbonMask, int maxPrintSpeed, QList<int> colorHeats,
                                     int materialType, QSizeF size, bool lidOpen)
{
    d->suppliesGiven = true;
    d->sku = sku;
    d->ribbonSkus = ribbonSkus;
    d->ribbons = ribbons;
    d->ribbonMask = ribbonMask;
    d->maxPrintSpeed = maxPrintSpeed;
    d->colorHeats = colorHeats;
    d->materialType = materialType;
    d->supplySize = size;
    d->lidOpen = lidOpen;
    d->tellPropertiesIfChanged();
}

QImage PrintManager::createImageToPreview(QImage image) const
{
    if (image.isNull())
        return QImage();
    // A label printer's grey or one-bit job: its own pixels, made as the
    // job makes them.
    const QByteArray type = d->rasterType();
    if (type != "srgb_8")
        return PrintLineSource(image, d->orientation180, d->markColour(), pixelsOf(type)).toImage();
    const bool mask = image.depth() == 1;
    QImage preview = PrintLineSource(image, d->orientation180, d->markColour()).toImage();
    const QList<QColor> colours = d->palette();
    if (mask || colours.size() != 1 || !colours.first().isValid() || preview.isNull())
        return preview;
    // One ribbon colour: a pixel is either printed in it or left white.
    const QColor colour = colours.first();
    const uchar ink[3] = {uchar(colour.red()), uchar(colour.green()), uchar(colour.blue())};
    for (int y = 0; y < preview.height(); ++y) {
        uchar *pixel = preview.scanLine(y);
        for (int x = 0; x < preview.width(); ++x, pixel += 3) {
            const bool dark = qGray(pixel[0], pixel[1], pixel[2]) < 128;
            for (int c = 0; c < 3; ++c)
                pixel[c] = dark ? ink[c] : 255;
        }
    }
    return preview;
}

bool PrintManager::isPrintOrientation180() const
{
    return d->orientation180;
}

bool PrintManager::isSpoolMode() const
{
    return d->spool;
}

QString PrintManager::spoolFolder() const
{
    return d->spoolPath;
}

void PrintManager::printOrientation180Changed(bool orientation180)
{
    // An unchanged value emits nothing, so a view that echoes the setting back causes no signal
    // loop.
    if (d->orientation180 == orientation180)
        return;
    d->orientation180 = orientation180;
    emit printPropertiesChangedSignal();
}

// Does nothing without an open job, and emits no error signal when it drops one.
void PrintManager::quitPrinting()
{
    d->abandonJob();
}
