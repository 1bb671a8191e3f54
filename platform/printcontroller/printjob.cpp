/*
 * Turns pages into one PWG raster stream and passes its bytes to a destination that a subclass
 * supplies through writeBytes. openStream has to succeed before writePage is called for each page;
 * closeStream then ends the stream and sends the remainder, while dropStream throws it away. Two
 * sources fill the same held buffer: the CUPS raster writer, through the rasterWrite callback, and
 * the encoded bands, which writePage adds directly. Their order in that buffer is the order of the
 * stream.
 */
#include "printjob.h"

#include "bandencoder.h"
#include "printimage.h"

#include "cupsapi.h"

#include <cstring>
#include <new>

namespace {

// The stream is handed on in pieces of this size.
const size_t heldCapacity = 256 * 1024;

} // namespace

PrintJob::~PrintJob() = default;

void PrintJob::RasterCloser::operator()(cups_raster_t *raster) const
{
    CupsApi::use().cupsRasterClose(raster);
}

bool PrintJob::setFailure(PrintFailure *failure, KVPrintingErrors::ZanthPrintError error,
                          const QString &text)
{
    if (failure) {
        failure->error = error;
        failure->text = text;
    }
    return false;
}

// Callback for the raster writer: context is the job given to cupsRasterOpenIO, and -1 reports a
// failed destination to the writer.
ssize_t PrintJob::rasterWrite(void *context, unsigned char *data, size_t length)
{
    auto *job = static_cast<PrintJob *>(context);
    return job->hold(data, length) ? ssize_t(length) : -1;
}

bool PrintJob::hold(const unsigned char *data, size_t length)
{
    if (held.empty())
        held.resize(heldCapacity);
    // With 200 KiB held, 100 KiB more sends the 200 on and starts the buffer afresh; 300 KiB more
    // sends the 200 on and then goes straight to writeBytes, since it could never fit. Held bytes
    // leave first, so the order is kept.
    if (heldBytes + length > held.size()) {
        if (!handOnHeld())
            return false;
        if (length >= held.size())
            return writeBytes(data, length);
    }
    std::memcpy(held.data() + heldBytes, data, length);
    heldBytes += length;
    return true;
}

bool PrintJob::handOnHeld()
{
    if (heldBytes == 0)
        return true;
    const size_t length = heldBytes;
    // Reset before the write, so a piece that failed is not sent again by a later call.
    heldBytes = 0;
    return writeBytes(held.data(), length);
}

bool PrintJob::openStream(PrintFailure *failure)
{
    heldBytes = 0;
    if (!CupsApi::load()) {
        return setFailure(failure, writeError(),
                          QStringLiteral("The raster writer cannot be loaded: ") + CupsApi::loadError());
    }
    // The writer keeps this pointer, so the job must stay at its address while the stream is open.
    raster.reset(CupsApi::use().cupsRasterOpenIO(&PrintJob::rasterWrite, this, CUPS_RASTER_WRITE_PWG));
    if (!raster) {
        const QString reason = writeErrorText();
        return setFailure(failure, writeError(),
                          reason.isEmpty() ? QString::fromUtf8(CupsApi::use().cupsRasterErrorString()).trimmed()
                                           : reason);
    }
    return true;
}

bool PrintJob::closeStream()
{
    if (!raster)
        return heldBytes == 0;
    // Closed before the last hand-on, so that whatever the writer still puts out goes along.
    raster.reset();
    return handOnHeld();
}

void PrintJob::dropStream()
{
    raster.reset();
    heldBytes = 0;
    // Swapping with an empty vector gives the memory back, which clear() would not; hold()
    // allocates the buffer again when needed.
    std::vector<unsigned char>().swap(held);
    std::vector<BandEncoder::Band>().swap(bands);
}

bool PrintJob::writePage(PrintLineSource &page, PrintFailure *failure)
{
    if (!raster)
        return setFailure(failure, writeError(), QStringLiteral("The job is not open."));
    if (page.isNull())
        return setFailure(failure, writeError(), QStringLiteral("The page image cannot be converted."));
    const int width = page.width();
    const int height = page.height();
    // At least 1, as the sizes below divide by it.
    const int dpi = qMax(1, raster_setup.dpi);
    // The media is the label's when given, else the page's own size at the
    // print resolution.
    const QSize mediaHmm = raster_setup.mediaHmm.isValid()
                               ? raster_setup.mediaHmm
                               : QSize(qMax(1, qRound(width * 2540.0 / dpi)),
                                       qMax(1, qRound(height * 2540.0 / dpi)));
    // Hundredths of a millimetre, 2540 to the inch: 1200 pixels at 300 dpi give 10160.
    pwg_media_t *media = CupsApi::use().pwgMediaForSize(mediaHmm.width(), mediaHmm.height());
    cups_page_header2_t header;
    if (!CupsApi::use().cupsRasterInitPWGHeader(&header, media, raster_setup.type.constData(), dpi, dpi,
                                 "one-sided", nullptr)) {
        return setFailure(failure, writeError(),
                          QString::fromUtf8(CupsApi::use().cupsRasterErrorString()).trimmed());
    }
    // The sizes set from the media are replaced by the page's own, so the header agrees with the
    // encoded lines even when the label's media differs. In points, 1200 pixels at 300 dpi are
    // 288.
    header.cupsWidth = unsigned(width);
    header.cupsHeight = unsigned(height);
    header.cupsBytesPerLine = unsigned(page.bytesPerLine());
    header.PageSize[0] = unsigned(qRound(width * 72.0 / dpi));
    header.PageSize[1] = unsigned(qRound(height * 72.0 / dpi));
    header.cupsPageSize[0] = float(width * 72.0 / dpi);
    header.cupsPageSize[1] = float(height * 72.0 / dpi);
    header.ImagingBoundingBox[0] = 0;
    header.ImagingBoundingBox[1] = 0;
    header.ImagingBoundingBox[2] = header.PageSize[0];
    header.ImagingBoundingBox[3] = header.PageSize[1];

    auto broken = [&]() {
        const QString reason = writeErrorText();
        return setFailure(failure, writeError(),
                          reason.isEmpty() ? QString::fromUtf8(CupsApi::use().cupsRasterErrorString()).trimmed()
                                           : reason);
    };
    // The page's header, then its bands' lines: the bytes one stream of
    // the page makes.
    bool encoded = false;
    // Encoding comes before the header is written, so a page that cannot be made, for lack of
    // memory too, adds nothing to the stream.
    try {
        encoded = BandEncoder::encodeBands(page, BandEncoder::encodeThreads(page), &bands);
    } catch (const std::bad_alloc &) {
        encoded = false;
    }
    if (!encoded)
        return setFailure(failure, writeError(), QStringLiteral("The page image cannot be converted."));
    if (!CupsApi::use().cupsRasterWriteHeader2(raster.get(), &header))
        return broken();
    for (BandEncoder::Band &band : bands) {
        if (!band.bytes.empty() && !hold(band.bytes.data(), band.bytes.size()))
            return broken();
        // Keeps the capacity for the next page.
        band.bytes.clear();
    }
    // The page goes on whole before the next one is made.
    if (!handOnHeld())
        return broken();
    // Counts only pages whose bytes writeBytes accepted in full.
    ++pages;
    return true;
}
