#ifndef PRINTJOB_H
#define PRINTJOB_H

// One open print job: a PWG raster stream written page by page into a
// destination (a file in the spool folder or a job on a CUPS queue).

#include "cupsprinter.h"
#include "kvprintingerrors.h"

#include <QString>
#include <QTemporaryFile>

#include <cups/raster.h>

#include <future>
#include <memory>
#include <vector>

class PrintLineSource;

// Why a job could not go on.
struct PrintFailure
{
    KVPrintingErrors::ZanthPrintError error = KVPrintingErrors::NoError;
    QString text;
};

class PrintJob
{
public:
    virtual ~PrintJob();

    // Writes one raster page; false with *failure set when the stream broke.
    // A large page is encoded in bands on several threads, joined into the
    // bytes one stream of the page makes.
    bool writePage(PrintLineSource &page, PrintFailure *failure);
    int pagesWritten() const { return pages; }

    // Completes the job with the pages written; false with *failure set.
    // name receives what the job became (its file, or its queue and id).
    virtual bool finish(QString *name, PrintFailure *failure) = 0;
    // Abandons the job: nothing of it is printed or left behind.
    virtual void cancel() = 0;

protected:
    // Starts the raster stream; call when the destination takes bytes.
    bool openStream(PrintFailure *failure);
    // Ends the stream and hands on what is still held back; false when the
    // destination failed.
    bool closeStream();
    // Ends the stream, dropping what is held back.
    void dropStream();
    // Hands bytes of the stream on; false when the destination failed.
    virtual bool writeBytes(const unsigned char *data, size_t length) = 0;
    virtual KVPrintingErrors::ZanthPrintError writeError() const = 0;
    virtual QString writeErrorText() const = 0;

private:
    static ssize_t rasterWrite(void *context, unsigned char *data, size_t length);
    // The stream goes to writeBytes in large pieces, not in the many small
    // ones (one per line or run of lines) that the raster writer makes.
    bool hold(const unsigned char *data, size_t length);
    bool handOnHeld();

    struct RasterCloser
    {
        void operator()(cups_raster_t *raster) const { cupsRasterClose(raster); }
    };
    std::unique_ptr<cups_raster_t, RasterCloser> raster;
    std::vector<unsigned char> held;
    size_t heldBytes = 0;
    int pages = 0;
};

// A job file in the spool folder: written under a temporary name and
// renamed to job-<n>.pwg when complete, n one more than the last number
// ever used in that folder.
class SpoolPrintJob : public PrintJob
{
public:
    ~SpoolPrintJob() override;

    static std::unique_ptr<SpoolPrintJob> open(const QString &folder, PrintFailure *failure);

    bool finish(QString *name, PrintFailure *failure) override;
    void cancel() override;

    // The number the next completed job in folder gets (reserved: it is
    // not handed out again); 0 when the counter cannot be kept.
    static int takeJobNumber(const QString &folder, QString *error);
    // Hands number back when it is still the last one taken in folder.
    static void returnJobNumber(const QString &folder, int number);

protected:
    bool writeBytes(const unsigned char *data, size_t length) override;
    KVPrintingErrors::ZanthPrintError writeError() const override;
    QString writeErrorText() const override;

private:
    explicit SpoolPrintJob(const QString &folder);

    // A job number taken while the job is made.
    struct Reservation
    {
        int number = 0;
        QString problem;
    };
    // Takes the job's number (and clears old leftovers) on a thread of its
    // own, so that the counter's trip to the disk overlaps the job.
    void reserveNumber();
    Reservation takeReservation();

    QString folder;
    QTemporaryFile file;
    bool open_ = false;
    std::future<Reservation> reservation;
};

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

#endif // PRINTJOB_H
