/*
 * Creates a job at a print destination through libcups, streams one document into it, and ends it
 * by finishing or cancelling. open creates the job, starts the document and opens the stream, in
 * that order; writeBytes then passes data on for as long as documentOpen holds. A jobId above 0
 * means a job exists that must still be finished or cancelled. finish and cancel both set it to 0,
 * which keeps the destructor from cancelling a job that has already ended.
 */
#include "cupsprintjob.h"

#include "cupsapi.h"

namespace {

QString cupsErrorText()
{
    return QString::fromUtf8(CupsApi::use().cupsLastErrorString());
}

} // namespace

CupsPrintJob::~CupsPrintJob()
{
    if (jobId > 0)
        cancel();
}

std::unique_ptr<CupsPrintJob> CupsPrintJob::open(HttpPtr http, DestPtr dest,
                                                 const CupsJobRequest &request,
                                                 PrintFailure *failure)
{
    std::unique_ptr<CupsPrintJob> job(new CupsPrintJob);
    job->http = std::move(http);
    job->dest = std::move(dest);
    job->request = request;
    job->info.reset(CupsApi::use().cupsCopyDestInfo(job->http.get(), job->dest.get()));
    if (!job->info) {
        setFailure(failure, KVPrintingErrors::CommunicationFailure, cupsErrorText());
        return nullptr;
    }
    const QByteArray titleText = request.title.toUtf8();
    int optionCount = 0;
    cups_option_t *options = nullptr;
    for (const auto &option : request.options)
        optionCount = CupsApi::use().cupsAddOption(option.first.constData(), option.second.constData(), optionCount,
                                    &options);
    int id = 0;
    const ipp_status_t created = CupsApi::use().cupsCreateDestJob(job->http.get(), job->dest.get(),
                                                   job->info.get(), &id, titleText.constData(),
                                                   optionCount, options);
    CupsApi::use().cupsFreeOptions(optionCount, options);
    // Codes up to IPP_STATUS_OK_CONFLICTING are successes in which some options may have been
    // ignored or replaced, so such a job goes on.
    if (created > IPP_STATUS_OK_CONFLICTING || id <= 0) {
        setFailure(failure, KVPrintingErrors::JobRefused, cupsErrorText());
        return nullptr;
    }
    // From here on an early return destroys a job that has a number, so it is also cancelled at
    // the destination.
    job->jobId = id;
    const http_status_t started =
        CupsApi::use().cupsStartDestDocument(job->http.get(), job->dest.get(), job->info.get(), id,
                              titleText.constData(), request.format.constData(), 0, nullptr, 1);
    if (started != HTTP_STATUS_CONTINUE) {
        setFailure(failure, KVPrintingErrors::CommunicationFailure, cupsErrorText());
        return nullptr;   // the destructor cancels the job
    }
    // Set before openStream, because writeBytes refuses all data while it is false.
    job->documentOpen = true;
    if (!job->openStream(failure))
        return nullptr;
    return job;
}

bool CupsPrintJob::writeBytes(const unsigned char *data, size_t length)
{
    if (!documentOpen)
        return false;
    if (serviceCallMark)
        serviceCallMark(true);
    const http_status_t status =
        CupsApi::use().cupsWriteRequestData(http.get(), reinterpret_cast<const char *>(data), length);
    if (serviceCallMark)
        serviceCallMark(false);
    if (status != HTTP_STATUS_CONTINUE) {
        lastError = cupsErrorText();
        if (lastError.isEmpty())
            lastError = QString::fromUtf8(CupsApi::use().httpStatus(status));
        return false;
    }
    return true;
}

KVPrintingErrors::ZanthPrintError CupsPrintJob::writeError() const
{
    return KVPrintingErrors::CommunicationFailure;
}

QString CupsPrintJob::writeErrorText() const
{
    return lastError;
}

bool CupsPrintJob::finish(QString *name, PrintFailure *failure)
{
    if (!closeStream() || !documentOpen) {
        cancel();
        return setFailure(failure, KVPrintingErrors::CommunicationFailure, lastError);
    }
    // Cleared before the call so that cancel, if the service refuses the document, keeps this
    // connection and cancels over it.
    documentOpen = false;
    const ipp_status_t status = CupsApi::use().cupsFinishDestDocument(http.get(), dest.get(), info.get());
    if (status > IPP_STATUS_OK_CONFLICTING) {
        // Read before cancel, whose own requests can replace libcups's last error text.
        const QString reason = cupsErrorText();
        cancel();
        return setFailure(failure, KVPrintingErrors::JobRefused, reason);
    }
    if (name)
        *name = QStringLiteral("%1-%2").arg(QString::fromUtf8(dest->name)).arg(jobId);
    finishedId = jobId;
    jobId = 0;
    return true;
}

void CupsPrintJob::cancel()
{
    dropStream();
    if (documentOpen) {
        // The document request is cut off; the job is cancelled on a fresh
        // connection.
        documentOpen = false;
        http.reset();
    }
    if (jobId <= 0)
        return;
    const int id = jobId;
    // Cleared before the request is sent, so a second call, such as the destructor's, returns
    // above.
    jobId = 0;
    // The existing connection is used unless it was dropped above. A new one goes to the host that
    // took the job, since the number means nothing elsewhere.
    HttpPtr connection = http ? std::move(http)
                         : request.connectUri.isEmpty()
                             ? CupsPrinter::connectToScheduler(5000)
                             : CupsPrinter::connectToUri(request.connectUri, 5000, nullptr);
    if (connection && dest)
        CupsApi::use().cupsCancelDestJob(connection.get(), dest.get(), id);
}
