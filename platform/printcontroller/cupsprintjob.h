#ifndef CUPSPRINTJOB_H
#define CUPSPRINTJOB_H

#include "cupsprinter.h"
#include "printjob.h"

#include <QString>

#include <memory>

// A job on a CUPS destination, its one document streamed as it is written.
class CupsPrintJob : public PrintJob
{
public:
    ~CupsPrintJob() override;

    // Creates the job on the destination dest found through http (taken
    // over by the job).
    static std::unique_ptr<CupsPrintJob> open(HttpPtr http, DestPtr dest, const QString &title,
                                              PrintFailure *failure);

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
    bool documentOpen = false;
    QString lastError;
};

#endif // CUPSPRINTJOB_H
