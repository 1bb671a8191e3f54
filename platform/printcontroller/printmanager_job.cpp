#include "printmanager_p.h"

#include "cupsprintjob.h"
#include "kvipc.h"
#include "labelprinter.h"
#include "printcontroller.h"
#include "spoolprintjob.h"

#include <QCoreApplication>

using namespace LabelPrinter;

namespace {

// How long the GUI thread waits for the scheduler while opening a job.
const int jobConnectTimeoutMs = 5000;

} // namespace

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
