#ifndef PRINTJOB_H
#define PRINTJOB_H

// One open print job: a PWG raster stream written page by page into a
// destination (SpoolPrintJob: a file in the spool folder; CupsPrintJob: a
// job on a CUPS queue).

#include "bandencoder.h"
#include "kvprintingerrors.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cups/raster.h>

#include <memory>
#include <vector>

class PrintLineSource;

// How a job's pages are rastered: the PWG raster type (srgb_8, sgray_8 or
// black_1: the line source's pixels must match), the resolution, and the
// media the header names (hundredths of a millimetre; invalid: the page's
// own size at the resolution).
struct RasterSetup
{
    QByteArray type = "srgb_8";
    int dpi = 300;
    QSize mediaHmm;
};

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
    void setRasterSetup(const RasterSetup &setup) { raster_setup = setup; }
    const RasterSetup &rasterSetup() const { return raster_setup; }
    int pagesWritten() const { return pages; }

    // Completes the job with the pages written; false with *failure set.
    // name receives what the job became (its file, or its queue and id).
    virtual bool finish(QString *name, PrintFailure *failure) = 0;
    // Abandons the job: nothing of it is printed or left behind.
    virtual void cancel() = 0;

protected:
    // Sets *failure (when given) to error and text; returns false.
    static bool setFailure(PrintFailure *failure, KVPrintingErrors::ZanthPrintError error,
                           const QString &text);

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
        void operator()(cups_raster_t *raster) const;
    };
    std::unique_ptr<cups_raster_t, RasterCloser> raster;
    std::vector<unsigned char> held;
    // The encoded bands of the page being written; their memory is kept
    // for the next page.
    std::vector<BandEncoder::Band> bands;
    size_t heldBytes = 0;
    int pages = 0;
    RasterSetup raster_setup;
};

#endif // PRINTJOB_H
