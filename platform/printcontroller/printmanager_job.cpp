/*
 * Runs a print job from opening to end, either as a file in the spool folder or as a job to the
 * print service. A caller opens it with initializeImagePrint, hands pages to printOneImageFromASet
 * one by one and closes it with finalizeMultiImagePrint. Service jobs branch off to helpers that
 * use the job thread, while spool pages are written on a one-thread pool. The GUI thread and that
 * pool meet in spoolPages, so a spool page's failure comes out at a later page or at the end.
 */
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
#include <QThreadPool>
#include <QTimer>
#include <QWaitCondition>

#include <new>

using namespace LabelPrinter;

// A spool job's page being written on the spool writer's thread. The job
// object is the writer's while the page is not done: the GUI thread
// touches it again only after waitForSpoolPage.
struct SpoolPages
{
    QMutex mutex;
    QWaitCondition doneChanged;
    // Set last, whether the page succeeded or not; written and failure mean nothing before it.
    bool done = false;
    bool written = false;
    PrintFailure failure;
};

namespace {

// The thread the spool jobs' pages are written on (one page at a time: a
// page is handed over once the one before is written), kept between jobs.
QThreadPool &spoolWriter()
{
    static QThreadPool pool;
    // A local static's initialiser runs once even with several callers, so the limits are in place
    // before the first task starts.
    static const bool made = [] {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
        return true;
    }();
    Q_UNUSED(made);
    return pool;
}

} // namespace

bool PrintManager::Private::waitForSpoolPage(PrintFailure *failure)
{
    if (!spoolPages)
        return true;
    // Moving the pointer out leaves spoolPages empty, so a second call returns true at once and a
    // failure is handed out once. The local copy outlives the lock below and keeps its mutex
    // alive.
    const std::shared_ptr<SpoolPages> pages = std::move(spoolPages);
    QMutexLocker lock(&pages->mutex);
    // The loop covers a page that was done before the wait began as well as a spurious wake-up.
    while (!pages->done)
        pages->doneChanged.wait(&pages->mutex);
    if (pages->written)
        return true;
    *failure = pages->failure;
    return false;
}

void PrintManager::Private::onJobEnded(const QString &name, int state, const QStringList &reasons,
                                       const QString &message)
{
    // The message wins over the reasons: with no message, the reasons "a" and "b" are told as
    // "a,b".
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

// Gives an error code without text; the constant false lets a caller tell the error and return in
// one statement.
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
    // Returns without a signal and leaves a job that is already open as it was.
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
        // The thread and the timer are made for the first service job and then reused. The timer
        // keeps firing until reportFinished has no finishing job left.
        if (!d->jobThread) {
            d->jobThread.reset(new PrintJobThread);
            d->finishCheck = new QTimer(this);
            d->finishCheck->setSingleShot(false);
            connect(d->finishCheck, &QTimer::timeout, this, [this]() {
                if (d->reportFinished())
                    d->finishCheck->stop();
            });
        }
        if (!d->probeCupsDestination(direct))
            return false;
    }

    // Any refusal from here on drops the looked-up destination.
    auto refuse = [this](KVPrintingErrors::ZanthPrintError error) {
        d->abandonJob(false);
        return d->refuse(error);
    };
    // The first obstacle found is the one told: with the lid open and no supply loaded, the caller
    // hears LidOpen.
    const SupplyCheck supply = d->supplyCheck();
    if (supply.lidOpen)
        return refuse(KVPrintingErrors::LidOpen);
    if (!supply.loaded)
        return refuse(KVPrintingErrors::NoSupplyLoaded);
    // The size the printer's state gives, else the one handed over.
    const bool sizeBad = d->ipc ? !isUsableSize(d->ipc->supplyState().size)
                                : d->suppliesGiven && !isUsableSize(d->supplySize);
    // With neither a channel to the printer nor supplies handed over, the size is unknown and not
    // a reason to refuse.
    if (sizeBad) {
        PRINT_LOG(Info) << "The loaded supply's size is no label:"
                        << (d->ipc ? d->ipc->supplyState().size : d->supplySize);
        return refuse(KVPrintingErrors::NoSupplyLoaded);
    }
    if (!supply.palette)
        return refuse(KVPrintingErrors::NoPrintingPalette);
    if (d->labelPrinter()) {
        if (d->printer.deviceUnreachable) {
            // The lambda above tells a code alone; this case also has a text, so it drops the
            // destination itself and goes through fail.
            d->abandonJob(false);
            return d->fail({KVPrintingErrors::CommunicationFailure,
                            d->printer.problem.isEmpty() ? d->printer.deviceUri : d->printer.problem});
        }
        if (d->printer.offline)
            return refuse(KVPrintingErrors::PrinterOffline);
    }

    RasterSetup setup;
    // Reset for each job, as a spool job skips the label branch below and would otherwise keep the
    // last label job's pixel format and page size.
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
        // IPP counts these dimensions in hundredths of a millimetre: a mediaHmm of 5000 by 2500
        // asks for a label of 50 by 25 mm.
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
    // A skipped page still returns true so that the caller goes on, but it is not counted: with
    // the second of three images null, progress runs 1 of 3, then 2 of 3.
    if (image.isNull()) {
        // Nothing to print on this page.
        PRINT_LOG(Debug) << "No image for page" << pageNumber << "at" << indexInJob;
        return true;
    }
    if (d->cupsJob)
        return d->printCupsPage(image);
    // The page before is written first; a failure of it ends the job here.
    PrintFailure failure;
    if (!d->waitForSpoolPage(&failure)) {
        d->abandonJob();
        return d->fail(failure);
    }
    // Read before the task starts, because the job then belongs to the writer. After two written
    // pages this one is number 3.
    const int handed = d->job->pagesWritten() + 1;
    auto pages = std::make_shared<SpoolPages>();
    d->spoolPages = pages;
    // The task gets a plain pointer that owns nothing, so d->job must stay alive until
    // waitForSpoolPage has returned.
    PrintJob *job = d->job.get();
    // These settings are copied here so that the writer does not read the manager's state while
    // the GUI thread may change it.
    const bool turn = d->orientation180;
    const QColor mark = d->markColour();
    const PrintPixels pixels = d->jobPixels;
    const QSize dots = d->jobPageDots;
    // The page is encoded and written while the caller makes the next one;
    // its image goes when it is written, so that at most two pages' images
    // are alive.
    spoolWriter().start([pages, job, image, turn, mark, pixels, dots]() mutable {
        PrintFailure failed;
        bool written = false;
        try {
            PrintLineSource page(image, turn, mark, pixels, dots);
            written = job->writePage(page, &failed);
        } catch (const std::bad_alloc &) {
            // Running out of memory becomes an ordinary page failure, so done is still set below
            // and the waiting thread is released.
            written = false;
            failed = {KVPrintingErrors::SpoolWriteFailed, QStringLiteral("The page image cannot be converted.")};
        }
        // The line source is gone with the try block, so this can free the pixels before the
        // waiter is told the page is done.
        image = QImage();
        QMutexLocker lock(&pages->mutex);
        pages->written = written;
        pages->failure = failed;
        pages->done = true;
        pages->doneChanged.wakeAll();
    });
    // Tells that the page was handed over, not that it was written.
    emit printJobProgressSignal(handed, d->jobPageCount);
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
    PrintFailure written;
    // No further page follows to wait for the last one, so its failure is picked up here, before
    // pagesWritten is read.
    if (!d->waitForSpoolPage(&written)) {
        d->abandonJob();
        d->fail(written);
        return;
    }
    // Reached when the images were all null; the job is dropped without a signal.
    if (d->job->pagesWritten() == 0) {
        PRINT_LOG(Info) << "Print job of" << count << "pages without a page is cancelled";
        d->abandonJob();
        return;
    }
    // Taken out of d first, so a slot called by the signals below finds no open spool job, and the
    // object is freed on either return.
    std::unique_ptr<PrintJob> job = std::move(d->job);
    QString name;
    PrintFailure failure;
    // On failure the spool job removes its own partial file, so abandonJob is not needed.
    if (!job->finish(&name, &failure)) {
        d->fail(failure);
        return;
    }
    PRINT_LOG(Info) << "Print job" << name << "sent with" << job->pagesWritten() << "pages";
    // Gives the pages really written, which is less than count when null images were skipped.
    emit printJobSentSignal(d->printer.name, job->pagesWritten());
}
