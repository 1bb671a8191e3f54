#include "printmanager_p.h"

#include "cupsprintjob.h"
#include "kvipc.h"
#include "labelprinter.h"
#include "printcontroller.h"
#include "printjobthread.h"
#include "spoolprintjob.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

#include <atomic>

using namespace LabelPrinter;

// A job to the print service as the GUI thread and the job thread share it.
// The connection, the destination and the job are touched on the job
// thread only; what a step found is published under mutex.
struct QueuedCupsJob
{
    // Job thread only.
    HttpPtr http;
    DestPtr dest;
    std::unique_ptr<CupsPrintJob> job;

    QMutex mutex;
    bool probed = false;                      // the destination was looked up
    KVPrintingErrors::ZanthPrintError refusal = KVPrintingErrors::NoError;
    QString problem;
    CupsPrinterState fresh;                   // the queue's state as found
    bool createDone = false;
    bool failed = false;                      // a step failed: nothing more is sent
    PrintFailure failure;
    int pagesDone = 0;
    bool finishDone = false;
    bool finishOk = false;
    QString name;
    int jobId = 0;
    QString connectUri;
    bool cancelDone = false;

    // Set by the GUI thread: the job is given up; what is still queued for
    // it does nothing but cancel it.
    std::atomic<bool> abandoned{false};

    // GUI thread only.
    int pagesPosted = 0;
    int pageCount = 0;
};

namespace {

// How long the job thread waits for the scheduler while opening a job.
const int jobConnectTimeoutMs = 5000;
// The GUI thread gives up on a step once a call into the print service has
// been blocked this long (the service stopped answering).
const int serviceStallMs = 1000;
// And on opening a job after this long in all.
const int openLimitMs = 3000;
// Closing the document is waited for this long; then it is reported when
// it ends.
const int finishWaitMs = 2000;
// A cancel is waited for this long.
const int cancelWaitMs = 1500;
const int finishCheckMs = 50;

// Why a job went wrong while the job thread ran it; false when it did not.
bool failureOf(QueuedCupsJob &queued, PrintFailure *failure)
{
    QMutexLocker lock(&queued.mutex);
    if (!queued.failed)
        return false;
    *failure = queued.failure;
    return true;
}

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

void PrintManager::Private::abandonJob(bool wait)
{
    if (job) {
        job->cancel();
        job.reset();
        PRINT_LOG(Info) << "Print job abandoned";
    }
    if (!cupsJob)
        return;
    std::shared_ptr<QueuedCupsJob> queued = std::move(cupsJob);
    queued->abandoned = true;
    jobThread->post([queued](PrintJobThread::ServiceCalls &calls) {
        calls.begin();
        if (queued->job)
            queued->job->cancel();
        queued->job.reset();
        queued->http.reset();
        queued->dest.reset();
        calls.end();
        QMutexLocker lock(&queued->mutex);
        queued->cancelDone = true;
    });
    PRINT_LOG(Info) << "Print job abandoned";
    if (!wait)
        return;
    // A scheduler that answers has the job cancelled when this returns.
    const bool cancelled = jobThread->waitFor(
        [&queued]() {
            QMutexLocker lock(&queued->mutex);
            return queued->cancelDone;
        },
        serviceStallMs, cancelWaitMs);
    if (!cancelled)
        PRINT_LOG(Warning) << "The print service does not answer: the job is cancelled when it does";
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

bool PrintManager::Private::openCupsJob(int count, const RasterSetup &setup,
                                        const CupsJobRequest &request)
{
    std::shared_ptr<QueuedCupsJob> queued = cupsJob;
    queued->pageCount = count;
    jobThread->post([queued, request, setup](PrintJobThread::ServiceCalls &calls) {
        if (queued->abandoned)
            return;
        PrintFailure failure;
        calls.begin();
        std::unique_ptr<CupsPrintJob> opened =
            CupsPrintJob::open(std::move(queued->http), std::move(queued->dest), request, &failure);
        calls.end();
        if (opened)
            opened->setRasterSetup(setup);
        queued->job = std::move(opened);
        QMutexLocker lock(&queued->mutex);
        queued->createDone = true;
        if (!queued->job) {
            queued->failed = true;
            queued->failure = failure;
        }
    });
    const bool answered = jobThread->waitFor(
        [&queued]() {
            QMutexLocker lock(&queued->mutex);
            return queued->createDone;
        },
        serviceStallMs, openLimitMs);
    if (!answered) {
        PRINT_LOG(Warning) << "The print service does not answer while the job is created";
        abandonJob(false);
        return refuse(KVPrintingErrors::PrintServiceUnavailable);
    }
    PrintFailure failure;
    if (failureOf(*queued, &failure)) {
        cupsJob.reset();
        return fail(failure);
    }
    return true;
}

bool PrintManager::Private::printCupsPage(const QImage &image)
{
    std::shared_ptr<QueuedCupsJob> queued = cupsJob;
    // One page at a time in the job thread's hands: the one before is
    // written first, or the job broke.
    const int posted = queued->pagesPosted;
    const bool answered = jobThread->waitFor(
        [&queued, posted]() {
            QMutexLocker lock(&queued->mutex);
            return queued->failed || queued->pagesDone >= posted;
        },
        serviceStallMs);
    PrintFailure failure;
    if (!answered) {
        abandonJob(false);
        return fail({KVPrintingErrors::CommunicationFailure,
                     QStringLiteral("The print service does not take the job's pages.")});
    }
    if (failureOf(*queued, &failure)) {
        abandonJob(false);
        return fail(failure);
    }
    ++queued->pagesPosted;
    const bool turn = orientation180;
    const QColor mark = markColour();
    const PrintPixels pixels = jobPixels;
    const QSize dots = jobPageDots;
    jobThread->post([queued, image, turn, mark, pixels, dots](PrintJobThread::ServiceCalls &calls) {
        if (queued->abandoned || !queued->job)
            return;
        {
            QMutexLocker lock(&queued->mutex);
            if (queued->failed)
                return;
        }
        queued->job->setServiceCallMark([&calls](bool calling) {
            if (calling)
                calls.begin();
            else
                calls.end();
        });
        PrintLineSource page(image, turn, mark, pixels, dots);
        PrintFailure failure;
        const bool written = queued->job->writePage(page, &failure);
        queued->job->setServiceCallMark(nullptr);
        QMutexLocker lock(&queued->mutex);
        if (written) {
            ++queued->pagesDone;
        } else {
            queued->failed = true;
            queued->failure = failure;
        }
    });
    emit q->printJobProgressSignal(queued->pagesPosted, queued->pageCount);
    return true;
}

void PrintManager::Private::finishCupsJob(int count)
{
    std::shared_ptr<QueuedCupsJob> queued = std::move(cupsJob);
    if (queued->pagesPosted == 0) {
        PRINT_LOG(Info) << "Print job of" << count << "pages without a page is cancelled";
        cupsJob = queued;
        abandonJob();
        return;
    }
    jobThread->post([queued](PrintJobThread::ServiceCalls &calls) {
        if (queued->abandoned || !queued->job)
            return;
        bool failedBefore = false;
        {
            QMutexLocker lock(&queued->mutex);
            failedBefore = queued->failed;
        }
        QString name;
        PrintFailure failure;
        calls.begin();
        bool finished = false;
        if (failedBefore)
            queued->job->cancel();
        else
            finished = queued->job->finish(&name, &failure);
        calls.end();
        const int jobId = finished ? queued->job->finishedJobId() : 0;
        const QString connectUri = queued->job->connectUri();
        queued->job.reset();
        QMutexLocker lock(&queued->mutex);
        queued->finishDone = true;
        queued->finishOk = finished;
        queued->name = name;
        queued->jobId = jobId;
        queued->connectUri = connectUri;
        if (!finished && !failedBefore) {
            queued->failed = true;
            queued->failure = failure;
        }
    });
    finishing.append(queued);
    // The common case is told at once; a slow service when it is done.
    jobThread->waitFor(
        [&queued]() {
            QMutexLocker lock(&queued->mutex);
            return queued->finishDone;
        },
        serviceStallMs, finishWaitMs);
    if (!reportFinished() && !finishCheck->isActive())
        finishCheck->start(finishCheckMs);
}

bool PrintManager::Private::reportFinished()
{
    for (int i = 0; i < finishing.size();) {
        std::shared_ptr<QueuedCupsJob> queued = finishing.at(i);
        bool done = false;
        bool ok = false;
        QString name;
        int jobId = 0;
        QString connectUri;
        PrintFailure failure;
        int pages = 0;
        {
            QMutexLocker lock(&queued->mutex);
            done = queued->finishDone;
            ok = queued->finishOk;
            name = queued->name;
            jobId = queued->jobId;
            connectUri = queued->connectUri;
            failure = queued->failure;
            pages = queued->pagesDone;
        }
        if (!done) {
            ++i;
            continue;
        }
        finishing.removeAt(i);
        if (!ok) {
            fail(failure);
            continue;
        }
        PRINT_LOG(Info) << "Print job" << name << "sent with" << pages << "pages";
        emit q->printJobSentSignal(printer.name, pages);
        followJob(connectUri, jobId, name);
    }
    return finishing.isEmpty();
}

void PrintManager::Private::followJob(const QString &connectUri, int jobId, const QString &name)
{
    // A job with a number at its destination is followed until it ends
    // there.
    if (jobId <= 0 || !pollThread || printer.printerUri.isEmpty())
        return;
    auto *follower = new CupsJobFollower(connectUri, printer.printerUri, jobId, name);
    follower->moveToThread(pollThread.get());
    connect(pollThread.get(), &QThread::finished, follower, &QObject::deleteLater);
    connect(follower, &CupsJobFollower::jobEnded, q,
            [this](const QString &jobName, int state, const QStringList &reasons,
                   const QString &message) { onJobEnded(jobName, state, reasons, message); });
    QMetaObject::invokeMethod(follower, "start", Qt::QueuedConnection);
}

bool PrintManager::initializeImagePrint(int count)
{
    if (count <= 0)
        return false;
    if (d->job || d->cupsJob) {
        PRINT_LOG(Info) << "A new job replaces the open one";
        d->abandonJob();
    }

    const bool direct = !d->spool && CupsPrinter::isDirectUri(d->wantedPrinter);
    if (!d->spool) {
        if (direct && !d->printer.serviceReachable) {
            // The printer itself, as the poll last read it.
            PRINT_LOG(Info) << "Printer not reachable:" << d->printer.problem;
            return d->refuse(KVPrintingErrors::PrintServiceUnavailable);
        }
        if (!d->jobThread) {
            d->jobThread.reset(new PrintJobThread);
            d->finishCheck = new QTimer(this);
            d->finishCheck->setSingleShot(false);
            connect(d->finishCheck, &QTimer::timeout, this, [this]() {
                if (d->reportFinished())
                    d->finishCheck->stop();
            });
        }
        // The destination is looked up on the job thread.
        d->cupsJob = std::make_shared<QueuedCupsJob>();
        std::shared_ptr<QueuedCupsJob> queued = d->cupsJob;
        const QString wanted = d->wantedPrinter;
        d->jobThread->post([queued, wanted, direct](PrintJobThread::ServiceCalls &calls) {
            if (queued->abandoned)
                return;
            QString problem;
            HttpPtr http;
            DestPtr dest;
            CupsPrinterState fresh;
            KVPrintingErrors::ZanthPrintError refusal = KVPrintingErrors::NoError;
            PrintFailure failure;
            calls.begin();
            if (direct) {
                http = CupsPrinter::connectToUri(wanted, jobConnectTimeoutMs, nullptr, &problem);
                const QByteArray uri = wanted.toUtf8();
                if (http)
                    dest.reset(cupsGetDestWithURI(nullptr, uri.constData()));
                if (!http)
                    failure = {KVPrintingErrors::CommunicationFailure, problem};
                else if (!dest)
                    refusal = KVPrintingErrors::NoPrinter;
            } else {
                http = CupsPrinter::connectToScheduler(jobConnectTimeoutMs, &problem);
                if (!http) {
                    refusal = KVPrintingErrors::PrintServiceUnavailable;
                } else {
                    dest = CupsPrinter::findDestination(http.get(), wanted);
                    fresh = CupsPrinter::stateOf(dest.get());
                    if (!dest)
                        refusal = KVPrintingErrors::NoPrinter;
                }
            }
            calls.end();
            queued->http = std::move(http);
            queued->dest = std::move(dest);
            QMutexLocker lock(&queued->mutex);
            queued->probed = true;
            queued->refusal = refusal;
            queued->problem = problem;
            queued->fresh = fresh;
            if (failure.error != KVPrintingErrors::NoError) {
                queued->failed = true;
                queued->failure = failure;
            }
        });
        const bool answered = d->jobThread->waitFor(
            [&queued]() {
                QMutexLocker lock(&queued->mutex);
                return queued->probed;
            },
            serviceStallMs, openLimitMs);
        if (!answered) {
            PRINT_LOG(Warning) << "The print service does not answer";
            d->abandonJob(false);
            return d->refuse(KVPrintingErrors::PrintServiceUnavailable);
        }
        KVPrintingErrors::ZanthPrintError refusal = KVPrintingErrors::NoError;
        CupsPrinterState fresh;
        QString problem;
        {
            QMutexLocker lock(&queued->mutex);
            refusal = queued->refusal;
            fresh = queued->fresh;
            problem = queued->problem;
        }
        PrintFailure failure;
        if (failureOf(*queued, &failure)) {
            d->abandonJob(false);
            PRINT_LOG(Info) << problem;
            return d->fail(failure);
        }
        if (!direct) {
            if (refusal == KVPrintingErrors::PrintServiceUnavailable) {
                PRINT_LOG(Info) << problem;
                d->applyPrinterState(CupsPrinterState());
            } else {
                if (refusal == KVPrintingErrors::NoError && fresh.name == d->printer.name) {
                    // What the poll read of the queue's printer still holds.
                    fresh.printerUri = d->printer.printerUri;
                    fresh.deviceUri = d->printer.deviceUri;
                    fresh.deviceUnreachable = d->printer.deviceUnreachable;
                    fresh.problem = d->printer.problem;
                    fresh.attributes = d->printer.attributes;
                    const PrinterAttributes &own = fresh.attributes;
                    fresh.offline = fresh.offline
                                    || (own.answered
                                        && (own.printerState == IPP_PSTATE_STOPPED || !own.accepting
                                            || own.hasReason("offline")));
                }
                d->applyPrinterState(fresh);
            }
        }
        if (refusal != KVPrintingErrors::NoError) {
            d->abandonJob(false);
            return d->refuse(refusal);
        }
        if (!direct && d->printer.offline && !d->labelPrinter()) {
            d->abandonJob(false);
            return d->refuse(KVPrintingErrors::PrinterOffline);
        }
    }

    // Any refusal from here on drops the looked-up destination.
    auto refuse = [this](KVPrintingErrors::ZanthPrintError error) {
        d->abandonJob(false);
        return d->refuse(error);
    };
    const SupplyCheck supply = d->supplyCheck();
    if (supply.lidOpen)
        return refuse(KVPrintingErrors::LidOpen);
    if (!supply.loaded)
        return refuse(KVPrintingErrors::NoSupplyLoaded);
    // The size the printer's state gives, else the one handed over.
    const bool sizeBad = d->ipc ? !isUsableSize(d->ipc->supplyState().size)
                                : d->suppliesGiven && !isUsableSize(d->supplySize);
    if (sizeBad) {
        PRINT_LOG(Info) << "The loaded supply's size is no label:"
                        << (d->ipc ? d->ipc->supplyState().size : d->supplySize);
        return refuse(KVPrintingErrors::NoSupplyLoaded);
    }
    if (!supply.palette)
        return refuse(KVPrintingErrors::NoPrintingPalette);
    if (d->labelPrinter()) {
        if (d->printer.deviceUnreachable) {
            d->abandonJob(false);
            return d->fail({KVPrintingErrors::CommunicationFailure,
                            d->printer.problem.isEmpty() ? d->printer.deviceUri : d->printer.problem});
        }
        if (d->printer.offline)
            return refuse(KVPrintingErrors::PrinterOffline);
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
            return refuse(KVPrintingErrors::NoSupplyLoaded);
        // Through a queue the raster goes on to the printer as it is.
        request.format = direct ? QByteArray("image/pwg-raster") : QByteArray(CUPS_FORMAT_RAW);
        request.options.append(qMakePair(QByteArray("media-col"),
                                         QStringLiteral("{media-size={x-dimension=%1 y-dimension=%2}}")
                                             .arg(setup.mediaHmm.width())
                                             .arg(setup.mediaHmm.height())
                                             .toUtf8()));
        request.options.append(qMakePair(QByteArray("print-scaling"), QByteArray("none")));
        if (setup.type != "srgb_8")
            request.options.append(qMakePair(QByteArray("print-color-mode"), QByteArray("monochrome")));
        if (direct)
            request.connectUri = d->wantedPrinter;
    }

    d->jobPageCount = count;
    if (d->spool) {
        PrintFailure failure;
        d->job = SpoolPrintJob::open(d->spoolPath, &failure);
        if (!d->job)
            return d->fail(failure);
        d->job->setRasterSetup(setup);
    } else if (!d->openCupsJob(count, setup, request)) {
        return false;
    }
    PRINT_LOG(Info) << "Print job opened for" << count << "pages:" << setup.type.constData()
                    << setup.dpi << "dpi" << d->jobPageDots;
    return true;
}

bool PrintManager::printOneImageFromASet(QImage image, int pageNumber, int indexInJob)
{
    // No job: none was opened, or it was abandoned or broke.
    if (!d->job && !d->cupsJob)
        return false;
    if (image.isNull()) {
        // Nothing to print on this page.
        PRINT_LOG(Debug) << "No image for page" << pageNumber << "at" << indexInJob;
        return true;
    }
    if (d->cupsJob)
        return d->printCupsPage(image);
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
    if (d->cupsJob) {
        d->finishCupsJob(count);
        return;
    }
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
}
