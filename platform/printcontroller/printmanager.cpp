#include "printmanager.h"

#include "cupsprinter.h"
#include "cupsprintjob.h"
#include "kvipc.h"
#include "kvlogger.h"
#include "printcontroller.h"
#include "printimage.h"
#include "spoolprintjob.h"
#include "printwidgetinterface.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#define PRINT_LOG(level) \
    CuteMessageLogger(loggerInstance(), Logger::level, "printmanager", __LINE__, Q_FUNC_INFO).write()

namespace {

// How long the GUI thread waits for the scheduler while opening a job.
const int jobConnectTimeoutMs = 5000;

QString defaultSpoolFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Korvatek/spool");
}

// What the loaded supply allows, from the printer's published state when
// there is a channel to it, else from what was handed over.
struct SupplyCheck
{
    bool lidOpen = false;
    bool loaded = false;
    bool palette = false;
};

} // namespace

struct PrintManager::Private
{
    PrintManager *q = nullptr;
    bool testMode = false;
    QPointer<PrintWidgetInterface> widget;
    QPointer<KVIPC> ipc;
    QPointer<PrintController> controller;
    KVPrinting::KVModuleTypes moduleType = KVPrinting::DocumentViewerModule;

    bool spool = false;
    QString spoolPath;
    QString wantedPrinter;          // empty: the default destination
    CupsPrinterState printer;       // as last read
    std::unique_ptr<QThread> pollThread;

    // From setLoadedSupplies.
    bool suppliesGiven = false;
    QString sku;
    QStringList ribbonSkus;
    QStringList ribbons;
    int ribbonMask = 0;
    int maxPrintSpeed = 0;
    QList<int> colorHeats;
    int materialType = 0;
    QSizeF supplySize;
    bool lidOpen = false;

    bool orientation180 = false;

    std::unique_ptr<PrintJob> job;

    void applyPrinterState(const CupsPrinterState &state);
    SupplyCheck supplyCheck() const;
    QList<QColor> palette() const;
    QColor markColour() const;
    void abandonJob();
    bool refuse(KVPrintingErrors::ZanthPrintError error);
    bool fail(const PrintFailure &failure);
};

void PrintManager::Private::applyPrinterState(const CupsPrinterState &state)
{
    const bool changed = state.name != printer.name
                         || state.remoteOrNonAdmin != printer.remoteOrNonAdmin
                         || state.offline != printer.offline || state.korvatek != printer.korvatek;
    if (state.serviceReachable != printer.serviceReachable) {
        PRINT_LOG(Info) << (state.serviceReachable ? "Print service reachable"
                                                   : "Print service not reachable");
    }
    printer = state;
    if (changed) {
        emit q->selectedPrinterChanged(printer.name, printer.remoteOrNonAdmin, printer.offline,
                                       printer.korvatek);
    }
}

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
    if (controller) {
        const QList<QColor> colours = controller->getLoadedPaletteColors();
        if (!colours.isEmpty())
            return colours;
    }
    if (ipc)
        return ipc->supplyState().palette;
    return {};
}

QColor PrintManager::Private::markColour() const
{
    const QList<QColor> colours = palette();
    if (!colours.isEmpty() && colours.first().isValid())
        return colours.first();
    return QColor(Qt::black);
}

void PrintManager::Private::abandonJob()
{
    if (!job)
        return;
    job->cancel();
    job.reset();
    PRINT_LOG(Info) << "Print job abandoned";
}

bool PrintManager::Private::refuse(KVPrintingErrors::ZanthPrintError error)
{
    PRINT_LOG(Info) << "Print job refused:" << error;
    emit q->printErrorSignal(error);
    return false;
}

bool PrintManager::Private::fail(const PrintFailure &failure)
{
    PRINT_LOG(Warning) << "Print job failed:" << failure.error << failure.text;
    emit q->printErrorCodeSignal(failure.error, failure.text);
    return false;
}

PrintManager::PrintManager(bool testMode, PrintWidgetInterface *printWidget, KVIPC *ipc,
                           PrintController *controller, KVCanvasModel *canvasModel,
                           const KVPrinting::KVModuleTypes &moduleType, QWidget *parent)
    : QObject(parent), d(new Private)
{
    // The document viewer has no canvas.
    Q_UNUSED(canvasModel);
    qRegisterMetaType<CupsPrinterState>("CupsPrinterState");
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
    // channel may be gone already.
    d->abandonJob();
    if (d->pollThread) {
        d->pollThread->quit();
        d->pollThread->wait();
    }
}

bool PrintManager::isCupsSupportNull() const
{
    return !d->printer.serviceReachable;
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
}

QImage PrintManager::createImageToPreview(QImage image) const
{
    if (image.isNull())
        return QImage();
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

bool PrintManager::initializeImagePrint(int count)
{
    if (count <= 0)
        return false;
    if (d->job) {
        PRINT_LOG(Info) << "A new job replaces the open one";
        d->abandonJob();
    }

    HttpPtr http;
    DestPtr dest;
    if (!d->spool) {
        QString problem;
        http = CupsPrinter::connectToScheduler(jobConnectTimeoutMs, &problem);
        if (!http) {
            PRINT_LOG(Info) << problem;
            d->applyPrinterState(CupsPrinterState());
            return d->refuse(KVPrintingErrors::PrintServiceUnavailable);
        }
        dest = CupsPrinter::findDestination(http.get(), d->wantedPrinter);
        d->applyPrinterState(CupsPrinter::stateOf(dest.get()));
        if (!dest)
            return d->refuse(KVPrintingErrors::NoPrinter);
        if (d->printer.offline)
            return d->refuse(KVPrintingErrors::PrinterOffline);
    }

    const SupplyCheck supply = d->supplyCheck();
    if (supply.lidOpen)
        return d->refuse(KVPrintingErrors::LidOpen);
    if (!supply.loaded)
        return d->refuse(KVPrintingErrors::NoSupplyLoaded);
    if (!supply.palette)
        return d->refuse(KVPrintingErrors::NoPrintingPalette);

    PrintFailure failure;
    if (d->spool) {
        d->job = SpoolPrintJob::open(d->spoolPath, &failure);
    } else {
        QString title = QCoreApplication::applicationName();
        if (title.isEmpty())
            title = QStringLiteral("Print job");
        d->job = CupsPrintJob::open(std::move(http), std::move(dest), title, &failure);
    }
    if (!d->job)
        return d->fail(failure);
    PRINT_LOG(Info) << "Print job opened for" << count << "pages";
    return true;
}

bool PrintManager::printOneImageFromASet(QImage image, int pageNumber, int indexInJob)
{
    // No job: none was opened, or it was abandoned or broke.
    if (!d->job)
        return false;
    if (image.isNull()) {
        // Nothing to print on this page.
        PRINT_LOG(Debug) << "No image for page" << pageNumber << "at" << indexInJob;
        return true;
    }
    PrintLineSource page(image, d->orientation180, d->markColour());
    PrintFailure failure;
    if (!d->job->writePage(page, &failure)) {
        d->abandonJob();
        return d->fail(failure);
    }
    return true;
}

void PrintManager::finalizeMultiImagePrint(int count)
{
    if (!d->job)
        return;
    if (d->job->pagesWritten() == 0) {
        PRINT_LOG(Info) << "Print job of" << count << "pages without a page is cancelled";
        d->abandonJob();
        return;
    }
    std::unique_ptr<PrintJob> job = std::move(d->job);
    QString name;
    PrintFailure failure;
    if (job->finish(&name, &failure)) {
        PRINT_LOG(Info) << "Print job" << name << "sent with" << job->pagesWritten() << "pages";
    } else {
        d->fail(failure);
    }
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
    if (d->orientation180 == orientation180)
        return;
    d->orientation180 = orientation180;
    emit printPropertiesChangedSignal();
}

void PrintManager::quitPrinting()
{
    d->abandonJob();
}
