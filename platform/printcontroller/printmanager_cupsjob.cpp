/*
 * Carries one job to a CUPS queue or to a printer's own URI. Each step is posted to the job thread
 * with a shared QueuedCupsJob, and the GUI thread waits a bounded time for that step's flag. The
 * order is probeCupsDestination, openCupsJob, printCupsPage for each page, then finishCupsJob,
 * whose record goes through reportFinished to followJob; abandonJob can cut in between. The
 * connection, destination and job object are used only inside posted steps, so they need no lock;
 * flags and results cross threads under the record's mutex. Posted steps capture the record and
 * not the manager, so a blocked one can end later.
 */
#include "printmanager_p.h"

// The job side's steps on the job thread: looking up the destination,
// creating the job, handing over its pages, closing and cancelling it, and
// telling what came of each when it ran.

#include "cupsapi.h"
#include "cupsprintjob.h"
#include "printjobthread.h"

#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

#include <atomic>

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
// Interval of the finishCheck timer, started when a job is still closing after the wait above.
const int finishCheckMs = 50;

// Why a job went wrong while the job thread ran it; false when it did not.
bool failureOf(QueuedCupsJob &queued, PrintFailure *failure)
{
    // The failure is copied out under the lock because the job thread may be writing it. When the
    // result is false, *failure is left as it was.
    QMutexLocker lock(&queued.mutex);
    if (!queued.failed)
        return false;
    *failure = queued.failure;
    return true;
}

} // namespace

// Ends whichever job is open, spool or CUPS, and does nothing when there is none. With wait false
// the cancel is only queued; callers use that when the service has just stalled or when the
// manager is being destroyed.
void PrintManager::Private::abandonJob(bool wait)
{
    if (job) {
        PrintFailure unused;
        // The page in hand has to be done with before its job is cancelled and deleted. Its
        // failure is dropped, as the job goes away anyway.
        waitForSpoolPage(&unused);
        job->cancel();
        job.reset();
        PRINT_LOG(Info) << "Print job abandoned";
    }
    if (!cupsJob)
        return;
    // Moving the record out leaves cupsJob null, so a second call finds nothing to abandon.
    std::shared_ptr<QueuedCupsJob> queued = std::move(cupsJob);
    // Set before the cancel is posted: steps still queued ahead of it see the flag and return
    // without calling the service.
    queued->abandoned = true;
    jobThread->post([queued](PrintJobThread::ServiceCalls &calls) {
        calls.begin();
        // There is no job object yet when only the lookup has run. The connection and destination
        // are then still held here and are released on the job thread, like everything else that
        // belongs to the service.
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

// Looks up the destination and refreshes the printer state before a job is created. On success
// cupsJob holds the connection and destination for openCupsJob; on each failing path the record is
// abandoned first, so no half-opened job stays behind.
bool PrintManager::Private::probeCupsDestination(bool direct)
{
    // The destination is looked up on the job thread.
    cupsJob = std::make_shared<QueuedCupsJob>();
    std::shared_ptr<QueuedCupsJob> queued = cupsJob;
    const QString wanted = wantedPrinter;
    jobThread->post([queued, wanted, direct](PrintJobThread::ServiceCalls &calls) {
        // Reached when the GUI thread gave up while an earlier step still held the job thread.
        // Nobody waits for this lookup any more.
        if (queued->abandoned)
            return;
        QString problem;
        HttpPtr http;
        DestPtr dest;
        CupsPrinterState fresh;
        // Two ways to say no: a refusal carries only an error code, while a failure also carries
        // text. Only a failed connection to a printer's own URI is told as a failure.
        KVPrintingErrors::ZanthPrintError refusal = KVPrintingErrors::NoError;
        PrintFailure failure;
        calls.begin();
        if (!CupsApi::load()) {
            problem = CupsPrinter::libraryMissing();
            refusal = KVPrintingErrors::PrintServiceUnavailable;
        } else if (direct) {
            http = CupsPrinter::connectToUri(wanted, jobConnectTimeoutMs, nullptr, &problem);
            const QByteArray uri = wanted.toUtf8();
            if (http)
                dest.reset(CupsApi::use().cupsGetDestWithURI(nullptr, uri.constData()));
            if (!http)
                failure = {KVPrintingErrors::CommunicationFailure, problem};
            else if (!dest)
                refusal = KVPrintingErrors::NoPrinter;
        } else {
            http = CupsPrinter::connectToScheduler(jobConnectTimeoutMs, &problem);
            // An open connection does not yet prove that the scheduler responds, so it is asked
            // once. Dropping the connection here lets the check below treat both cases alike.
            if (http && !CupsPrinter::schedulerAnswers(http.get())) {
                problem = QStringLiteral("The print service does not answer");
                http.reset();
            }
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
        // Handed over before probed is set. The later steps run on this same thread, so they find
        // both in place.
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
    const bool answered = jobThread->waitFor(
        [&queued]() {
            QMutexLocker lock(&queued->mutex);
            return queued->probed;
        },
        serviceStallMs, openLimitMs);
    if (!answered) {
        PRINT_LOG(Warning) << "The print service does not answer";
        // The cancel is not waited for, since it queues behind the very step that is stuck.
        abandonJob(false);
        return refuse(KVPrintingErrors::PrintServiceUnavailable);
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
    // Checked before the refusal: a failed direct connection leaves refusal at NoError and would
    // otherwise pass for a success.
    if (failureOf(*queued, &failure)) {
        abandonJob(false);
        PRINT_LOG(Info) << problem;
        return fail(failure);
    }
    if (!direct) {
        if (refusal == KVPrintingErrors::PrintServiceUnavailable) {
            PRINT_LOG(Info) << problem;
            applyPrinterState(CupsPrinterState());
        } else {
            // applyPrinterState replaces the whole state, so without this copy the printer's
            // attributes would be lost, and with them the raster type and label size. It is done
            // only for the same queue name, because the default destination may have changed since
            // the last poll.
            if (refusal == KVPrintingErrors::NoError && fresh.name == printer.name) {
                // What the poll read of the queue's printer still holds.
                fresh.printerUri = printer.printerUri;
                fresh.deviceUri = printer.deviceUri;
                fresh.deviceUnreachable = printer.deviceUnreachable;
                fresh.problem = printer.problem;
                fresh.attributes = printer.attributes;
                const PrinterAttributes &own = fresh.attributes;
                // Evaluated after the attributes are copied, since own refers to them. A queue
                // that looks fine to the scheduler still counts as offline when its printer last
                // answered that it is stopped or not accepting jobs.
                fresh.offline = fresh.offline
                                || (own.answered
                                    && (own.printerState == IPP_PSTATE_STOPPED || !own.accepting
                                        || own.hasReason("offline")));
            }
            applyPrinterState(fresh);
        }
    }
    if (refusal != KVPrintingErrors::NoError) {
        abandonJob(false);
        return refuse(refusal);
    }
    // An offline label printer is let through here; only other queues are refused.
    if (!direct && printer.offline && !labelPrinter()) {
        abandonJob(false);
        return refuse(KVPrintingErrors::PrinterOffline);
    }
    return true;
}

// Creates the job on the destination that probeCupsDestination left in cupsJob, so that call must
// have succeeded first. The connection and destination move into the job and are gone from the
// record afterwards, whether or not the opening succeeds.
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
        // The setup is in place before the job is stored, and so before any page step can use it.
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
        // Nothing was created, so there is nothing to cancel and the record is just dropped.
        cupsJob.reset();
        return fail(failure);
    }
    return true;
}

// Queues one page after the page before it is written, so a page's failure shows at the next call
// or at the finish. For the second of three pages, posted is 1: the wait ends once pagesDone is 1,
// pagesPosted becomes 2 and the progress signal says 2 of 3. The first page finds 0 >= 0 and does
// not wait.
bool PrintManager::Private::printCupsPage(const QImage &image)
{
    std::shared_ptr<QueuedCupsJob> queued = cupsJob;
    // One page at a time in the job thread's hands: the one before is
    // written first, or the job broke.
    const int posted = queued->pagesPosted;
    // No overall limit is passed here, unlike in the other steps: a large page may take long as
    // long as no single service call stalls.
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
    // Copied on the GUI thread, so a change of orientation or ribbon colour during the write does
    // not reach this page.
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
        // Only the calls into the service are marked, so the time spent encoding lines does not
        // count as a stall.
        queued->job->setServiceCallMark([&calls](bool calling) {
            if (calling)
                calls.begin();
            else
                calls.end();
        });
        PrintLineSource page(image, turn, mark, pixels, dots);
        PrintFailure failure;
        const bool written = queued->job->writePage(page, &failure);
        // The mark refers to calls, which belongs to this step, so it must not outlive it.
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

// Closes the document after the last page. The record leaves cupsJob at once and moves to
// finishing, so a slow close does not occupy the place of the next job.
void PrintManager::Private::finishCupsJob(int count)
{
    std::shared_ptr<QueuedCupsJob> queued = std::move(cupsJob);
    if (queued->pagesPosted == 0) {
        PRINT_LOG(Info) << "Print job of" << count << "pages without a page is cancelled";
        // Put back because abandonJob works on cupsJob.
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
            // Page steps run in order on this thread, so the last page's outcome is known by now.
            // If a page failed, the job is cancelled instead of being closed as if it were whole.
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
        // Number and URI are read before the job object is released below.
        const int jobId = finished ? queued->job->finishedJobId() : 0;
        const QString connectUri = queued->job->connectUri();
        queued->job.reset();
        QMutexLocker lock(&queued->mutex);
        queued->finishDone = true;
        queued->finishOk = finished;
        queued->name = name;
        queued->jobId = jobId;
        queued->connectUri = connectUri;
        // An earlier page's failure is kept, so the first cause is the one reported.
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
    // The result of the wait is not needed: reportFinished looks at finishDone itself and returns
    // false while a job is still closing.
    if (!reportFinished() && !finishCheck->isActive())
        finishCheck->start(finishCheckMs);
}

// Tells the outcome of each closed job once and returns true when none is left. With one pending
// job followed by two done ones, i moves to 1, both done entries are removed at index 1, and the
// pending one stays.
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
        // Removed before anything is emitted, so a slot that leads back here does not report the
        // job twice. The lock is released by then too.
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
    // The follower has no parent, which moveToThread requires. It is deleted when the poll thread
    // finishes.
    follower->moveToThread(pollThread.get());
    connect(pollThread.get(), &QThread::finished, follower, &QObject::deleteLater);
    // With q as the context object the lambda runs on the manager's thread and is disconnected
    // when the manager is destroyed, which keeps the captured this valid.
    connect(follower, &CupsJobFollower::jobEnded, q,
            [this](const QString &jobName, int state, const QStringList &reasons,
                   const QString &message) { onJobEnded(jobName, state, reasons, message); });
    // Queued, so that start runs on the poll thread and its calls do not block the GUI.
    QMetaObject::invokeMethod(follower, "start", Qt::QueuedConnection);
}

