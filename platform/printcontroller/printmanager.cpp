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
#include <QFileInfo>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#define PRINT_LOG(level) \
    CuteMessageLogger(loggerInstance(), Logger::level, "printmanager", __LINE__, Q_FUNC_INFO).write()

namespace {

// How long the GUI thread waits for the scheduler while opening a job.
const int jobConnectTimeoutMs = 5000;
// A print service that failed every poll this long is known to be gone
// (a longer wait for it is no use), until a poll reaches it again.
const qint64 unreachableKnownMs = 10000;
// How long the manager's end waits for the poll thread.
const unsigned long pollThreadWaitMs = 1500;

QString defaultSpoolFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Korvatek/spool");
}

// Sizes under half a point are no label.
const double minSupplyPoints = 0.5;

bool isUsableSize(const QSizeF &size)
{
    return size.width() >= minSupplyPoints && size.height() >= minSupplyPoints;
}

// The raster type for a printer that lists types, given whether the
// palette has more than one colour.
QByteArray chooseRasterType(const QStringList &types, bool manyColours)
{
    auto listed = [&types](const char *type) { return types.contains(QLatin1String(type)); };
    if (manyColours && listed("srgb_8"))
        return "srgb_8";
    if (listed("black_1"))
        return "black_1";
    if (listed("sgray_8"))
        return "sgray_8";
    if (listed("srgb_8"))
        return "srgb_8";
    return "black_1";
}

// 300 when listed, else the nearest listed (the higher of two as near).
int chooseResolution(const QList<int> &listed)
{
    const int wanted = 300;
    int best = 0;
    for (int dpi : listed) {
        if (best == 0 || qAbs(dpi - wanted) < qAbs(best - wanted)
            || (qAbs(dpi - wanted) == qAbs(best - wanted) && dpi > best)) {
            best = dpi;
        }
    }
    return best > 0 ? best : wanted;
}

PrintPixels pixelsOf(const QByteArray &type)
{
    if (type == "black_1")
        return PrintPixels::Black1;
    if (type == "sgray_8")
        return PrintPixels::Gray8;
    return PrintPixels::Rgb8;
}

// The loaded supply a label printer's attributes tell: its loaded label
// (none when it reports its media empty), one black colour unless its
// ribbon is out, the lid open when its cover or door is.
KVSupplyState supplyFromPrinter(const PrinterAttributes &attributes, const KVSupplyState &file)
{
    KVSupplyState state;
    state.fileRead = true;
    const bool mediaOut = attributes.hasReason("media-empty") || attributes.hasReason("media-needed");
    if (!mediaOut && attributes.loadedMediaHmm.isValid()) {
        state.sku = attributes.loadedMediaName.isEmpty() ? QStringLiteral("printer-label")
                                                         : attributes.loadedMediaName;
        state.size = QSizeF(attributes.loadedMediaHmm.width() * 72.0 / 2540.0,
                            attributes.loadedMediaHmm.height() * 72.0 / 2540.0);
    }
    state.lidOpen = attributes.hasReason("cover-open") || attributes.hasReason("door-open");
    if (!attributes.hasReason("marker-supply-empty")) {
        const bool colour = attributes.rasterTypes.contains(QLatin1String("srgb_8"));
        if (colour && file.palette.size() > 1) {
            state.palette = file.palette;
            state.ribbonMask = file.ribbonMask;
            state.ribbons = file.ribbons;
        } else {
            state.palette = {QColor(Qt::black)};
            state.ribbonMask = 1;
            state.ribbons = QStringList(QStringLiteral("Black"));
        }
    }
    return state;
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
    QString jobName;
    int jobPageCount = 0;
    PrintPixels jobPixels = PrintPixels::Rgb8;
    QSize jobPageDots;
    // The printer supply's size, orientation and palette last told by
    // printPropertiesChangedSignal.
    bool propertiesTold = false;
    QSizeF toldSize;
    int toldOrientation = 1;
    QList<QColor> toldPalette;
    // The last poll found the print service refusing the connection.
    bool refusedSeen = false;
    // Since when the print service has not been reachable (invalid: it is).
    QElapsedTimer unreachableSince;

    // A destination that lists its own raster types (IPP Everywhere).
    bool labelPrinter() const { return !spool && printer.attributes.rastersReported(); }
    QByteArray rasterType() const;
    int resolution() const;
    QSize labelHmm() const;
    QSize labelDots() const;
    void tellPropertiesIfChanged();
    void onJobEnded(const QString &name, int state, const QStringList &reasons,
                    const QString &message);

    void applyPrinterState(const CupsPrinterState &state);
    SupplyCheck supplyCheck() const;
    QList<QColor> palette() const;
    QColor markColour() const;
    void abandonJob();
    bool refuse(KVPrintingErrors::ZanthPrintError error);
    bool fail(const PrintFailure &failure);
};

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

void PrintManager::Private::onJobEnded(const QString &name, int state, const QStringList &reasons,
                                       const QString &message)
{
    const QString told = message.isEmpty() ? reasons.join(QLatin1Char(',')) : message;
    switch (state) {
    case IPP_JSTATE_COMPLETED:
        PRINT_LOG(Info) << "Print job" << name << "completed at the printer";
        emit q->printJobCompletedSignal(name);
        return;
    case IPP_JSTATE_ABORTED:
    case IPP_JSTATE_CANCELED:
        PRINT_LOG(Warning) << "Print job" << name
                           << (state == IPP_JSTATE_ABORTED ? "aborted:" : "cancelled:") << told;
        emit q->printErrorCodeSignal(KVPrintingErrors::JobRefused, told);
        return;
    default:
        PRINT_LOG(Warning) << "Print job" << name << "not printed (state" << state << "):" << told;
        emit q->printErrorCodeSignal(KVPrintingErrors::CommunicationFailure, told);
        return;
    }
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
    // channel may be gone already.
    d->abandonJob();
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
    const bool direct = !d->spool && CupsPrinter::isDirectUri(d->wantedPrinter);
    if (direct) {
        // The printer itself, as the poll last read it.
        if (!d->printer.serviceReachable) {
            PRINT_LOG(Info) << "Printer not reachable:" << d->printer.problem;
            return d->refuse(KVPrintingErrors::PrintServiceUnavailable);
        }
        QString problem;
        http = CupsPrinter::connectToUri(d->wantedPrinter, jobConnectTimeoutMs, nullptr, &problem);
        if (!http) {
            PRINT_LOG(Info) << problem;
            return d->fail({KVPrintingErrors::CommunicationFailure, problem});
        }
        const QByteArray uri = d->wantedPrinter.toUtf8();
        dest.reset(cupsGetDestWithURI(nullptr, uri.constData()));
        if (!dest)
            return d->refuse(KVPrintingErrors::NoPrinter);
    } else if (!d->spool) {
        QString problem;
        http = CupsPrinter::connectToScheduler(jobConnectTimeoutMs, &problem);
        if (!http) {
            PRINT_LOG(Info) << problem;
            d->applyPrinterState(CupsPrinterState());
            return d->refuse(KVPrintingErrors::PrintServiceUnavailable);
        }
        dest = CupsPrinter::findDestination(http.get(), d->wantedPrinter);
        CupsPrinterState fresh = CupsPrinter::stateOf(dest.get());
        if (dest && fresh.name == d->printer.name) {
            // What the poll read of the queue's printer still holds.
            fresh.printerUri = d->printer.printerUri;
            fresh.deviceUri = d->printer.deviceUri;
            fresh.deviceUnreachable = d->printer.deviceUnreachable;
            fresh.problem = d->printer.problem;
            fresh.attributes = d->printer.attributes;
            const PrinterAttributes &own = fresh.attributes;
            fresh.offline = fresh.offline
                            || (own.answered && (own.printerState == IPP_PSTATE_STOPPED || !own.accepting
                                                 || own.hasReason("offline")));
        }
        d->applyPrinterState(fresh);
        if (!dest)
            return d->refuse(KVPrintingErrors::NoPrinter);
        if (d->printer.offline && !d->labelPrinter())
            return d->refuse(KVPrintingErrors::PrinterOffline);
    }

    const SupplyCheck supply = d->supplyCheck();
    if (supply.lidOpen)
        return d->refuse(KVPrintingErrors::LidOpen);
    if (!supply.loaded)
        return d->refuse(KVPrintingErrors::NoSupplyLoaded);
    // The size the printer's state gives, else the one handed over.
    const bool sizeBad = d->ipc ? !isUsableSize(d->ipc->supplyState().size)
                                : d->suppliesGiven && !isUsableSize(d->supplySize);
    if (sizeBad) {
        PRINT_LOG(Info) << "The loaded supply's size is no label:"
                        << (d->ipc ? d->ipc->supplyState().size : d->supplySize);
        return d->refuse(KVPrintingErrors::NoSupplyLoaded);
    }
    if (!supply.palette)
        return d->refuse(KVPrintingErrors::NoPrintingPalette);
    if (d->labelPrinter()) {
        if (d->printer.deviceUnreachable) {
            return d->fail({KVPrintingErrors::CommunicationFailure,
                            d->printer.problem.isEmpty() ? d->printer.deviceUri : d->printer.problem});
        }
        if (d->printer.offline)
            return d->refuse(KVPrintingErrors::PrinterOffline);
    }

    RasterSetup setup;
    d->jobPixels = PrintPixels::Rgb8;
    d->jobPageDots = QSize();
    CupsJobRequest request;
    request.title = d->jobName;
    if (request.title.isEmpty())
        request.title = QCoreApplication::applicationName();
    if (request.title.isEmpty())
        request.title = QStringLiteral("Print job");
    if (d->labelPrinter()) {
        setup.type = d->rasterType();
        setup.dpi = d->resolution();
        setup.mediaHmm = d->labelHmm();
        d->jobPixels = pixelsOf(setup.type);
        d->jobPageDots = d->labelDots();
        if (!d->jobPageDots.isValid())
            return d->refuse(KVPrintingErrors::NoSupplyLoaded);
        // Through a queue the raster goes on to the printer as it is.
        request.format = direct ? QByteArray("image/pwg-raster") : QByteArray(CUPS_FORMAT_RAW);
        request.options.append(qMakePair(QByteArray("media-col"), QStringLiteral("{media-size={x-dimension=%1 y-dimension=%2}}")
                                                 .arg(setup.mediaHmm.width())
                                                 .arg(setup.mediaHmm.height())
                                                 .toUtf8()));
        request.options.append(qMakePair(QByteArray("print-scaling"), QByteArray("none")));
        if (setup.type != "srgb_8")
            request.options.append(qMakePair(QByteArray("print-color-mode"), QByteArray("monochrome")));
        if (direct)
            request.connectUri = d->wantedPrinter;
    }

    PrintFailure failure;
    if (d->spool) {
        d->job = SpoolPrintJob::open(d->spoolPath, &failure);
    } else {
        d->job = CupsPrintJob::open(std::move(http), std::move(dest), request, &failure);
    }
    if (!d->job)
        return d->fail(failure);
    d->job->setRasterSetup(setup);
    d->jobPageCount = count;
    PRINT_LOG(Info) << "Print job opened for" << count << "pages:" << setup.type.constData()
                    << setup.dpi << "dpi" << d->jobPageDots;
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
    PrintLineSource page(image, d->orientation180, d->markColour(), d->jobPixels, d->jobPageDots);
    PrintFailure failure;
    if (!d->job->writePage(page, &failure)) {
        d->abandonJob();
        return d->fail(failure);
    }
    emit printJobProgressSignal(d->job->pagesWritten(), d->jobPageCount);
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
    if (!job->finish(&name, &failure)) {
        d->fail(failure);
        return;
    }
    PRINT_LOG(Info) << "Print job" << name << "sent with" << job->pagesWritten() << "pages";
    emit printJobSentSignal(d->printer.name, job->pagesWritten());

    // A job with a number at its destination is followed until it ends
    // there.
    auto *cupsJob = dynamic_cast<CupsPrintJob *>(job.get());
    if (!cupsJob || cupsJob->finishedJobId() <= 0 || !d->pollThread || d->printer.printerUri.isEmpty())
        return;
    auto *follower = new CupsJobFollower(cupsJob->connectUri(), d->printer.printerUri,
                                         cupsJob->finishedJobId(), name);
    follower->moveToThread(d->pollThread.get());
    connect(d->pollThread.get(), &QThread::finished, follower, &QObject::deleteLater);
    connect(follower, &CupsJobFollower::jobEnded, this,
            [this](const QString &jobName, int state, const QStringList &reasons,
                   const QString &message) { d->onJobEnded(jobName, state, reasons, message); });
    QMetaObject::invokeMethod(follower, "start", Qt::QueuedConnection);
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
