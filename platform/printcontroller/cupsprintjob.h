#ifndef CUPSPRINTJOB_H
#define CUPSPRINTJOB_H

#include "cupsprinter.h"
#include "printjob.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

// What a job is created with.
struct CupsJobRequest
{
    QString title;
    // The document's format: PWG raster, or the scheduler's raw format for
    // a PWG raster that a queue hands to its IPP printer unfiltered.
    QByteArray format = "image/pwg-raster";
    // Job attributes (media-col, print-scaling, print-color-mode).
    QList<QPair<QByteArray, QByteArray>> options;
    // The URI whose host takes the job (empty: the scheduler).
    QString connectUri;
};

// A job on a CUPS destination (or an IPP printer used directly), its one
// document streamed as it is written.
class CupsPrintJob : public PrintJob
{
public:
    ~CupsPrintJob() override;

    // Creates the job on the destination dest found through http (taken
    // over by the job).
    static std::unique_ptr<CupsPrintJob> open(HttpPtr http, DestPtr dest,
                                              const CupsJobRequest &request, PrintFailure *failure);

    // The job's number at its destination (0 once ended or cancelled) and
    // where to ask for it.
    int finishedJobId() const { return finishedId; }
    QString connectUri() const { return request.connectUri; }
    // Called with true before and false after each write to the print
    // service (a write may block while the service does not read).
    void setServiceCallMark(std::function<void(bool)> mark) { serviceCallMark = std::move(mark); }

    bool finish(QString *name, PrintFailure *failure) override;
    void cancel() override;

protected:
    bool writeBytes(const unsigned char *data, size_t length) override;
    KVPrintingErrors::ZanthPrintError writeError() const override;
    QString writeErrorText() const override;

private:
    CupsPrintJob() = default;

    HttpPtr http;
    DestPtr dest;
    DestInfoPtr info;
    int jobId = 0;
    int finishedId = 0;
    CupsJobRequest request;
    std::function<void(bool)> serviceCallMark;
    bool documentOpen = false;
    QString lastError;
};

#endif // CUPSPRINTJOB_H
