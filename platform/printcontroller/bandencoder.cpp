#include "bandencoder.h"

#include "printimage.h"
#include "pwgencoder.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <new>

namespace BandEncoder {

namespace {

// A page of at least this many printed bytes is encoded in bands on
// several threads; a smaller one gains nothing from it.
const qint64 bandedPageBytes = 1024 * 1024;
const int maxThreads = 16;
const int bandsPerThread = 4;
// Lines each band has at least, on its own choice of band count.
const int minBandLines = 32;
// The most times one encoded line may repeat.
const int maxLineRepeats = 256;

// The bands of a page for threads threads: several bands a thread, so
// that the threads that draw the quick bands (blank paper) take more of
// them; each at least minBandLines lines unless the count was set.
int bandCount(const PrintLineSource &page, int threads)
{
    if (threads <= 1)
        return 1;
    const int lineLimit = qEnvironmentVariableIsSet("QUIREPANE_PRINT_ENCODE_THREADS")
        ? page.height()
        : page.height() / minBandLines;
    return std::max(1, std::min(threads * bandsPerThread, lineLimit));
}

// The pool of the encoder's threads, kept between pages and jobs.
QThreadPool &encoderPool()
{
    static QThreadPool pool;
    static const bool made = [] {
        pool.setMaxThreadCount(maxThreads);
        pool.setExpiryTimeout(-1);
        return true;
    }();
    Q_UNUSED(made);
    return pool;
}

// Runs work(i) for each i in [0, count) on the calling thread and on at
// most helpers threads of the pool, each taking the next i as it is free;
// returns when all have run. work must not throw.
void runShared(int count, int helpers, const std::function<void(int)> &work)
{
    std::atomic<int> next{0};
    auto drain = [&next, count, &work] {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            work(i);
    };
    QSemaphore finished;
    int started = 0;
    for (; started < std::min(helpers, count - 1); ++started) {
        // A helper that cannot start now is not waited for: the calling
        // thread does its share.
        if (!encoderPool().tryStart([&drain, &finished] {
                drain();
                finished.release();
            })) {
            break;
        }
    }
    drain();
    finished.acquire(started);
}

// Whether printed lines y - 1 and y are alike (y > 0); false with *failed
// set when a line cannot be made.
bool printsAsLineBefore(PrintLineSource &page, int y, std::vector<uchar> *before, bool *failed)
{
    if (page.sameSourceAsLineBefore(y))
        return true;
    if (page.differentSourceFromLineBefore(y))
        return false;
    const size_t bytes = size_t(page.bytesPerLine());
    const uchar *line = page.line(y - 1);
    if (!line) {
        *failed = true;
        return false;
    }
    before->assign(line, line + bytes);
    line = page.line(y);
    if (!line) {
        *failed = true;
        return false;
    }
    return std::memcmp(line, before->data(), bytes) == 0;
}

// Encodes band b of count bands of page into band->bytes.
//
// A band starts at the first line from its even share of the page on
// that prints unlike the line before it, and ends where the next band
// starts: at the first such line from the next share on, which it finds
// itself. A single stream starts a run of repeated lines at such a line
// whatever came before, so the bands' streams join into its bytes. A
// band whose share holds no such line is empty.
void encodeBand(PrintLineSource &page, int b, int count, Band *band)
{
    const int height = page.height();
    const int share = int(qint64(height) * b / count);
    const int nextShare = b + 1 < count ? int(qint64(height) * (b + 1) / count) : height;
    std::vector<uchar> before;
    int first = share;
    if (b > 0) {
        bool failed = false;
        while (first < nextShare && printsAsLineBefore(page, first, &before, &failed))
            ++first;
        if (failed) {
            band->failed = true;
            return;
        }
        if (first >= nextShare)
            return;
    }

    const int units = page.lineUnits();
    const int unitBytes = page.unitBytes();
    const size_t lineBytes = size_t(page.bytesPerLine());
    // The printed line that repeats, and how often so far.
    std::vector<uchar> repeated(lineBytes);
    int repeats = 0;
    std::vector<uchar> encoded(PwgEncoder::maxLineBytes(units, unitBytes));
    auto flush = [&] {
        const size_t length =
            PwgEncoder::encodeLine(repeated.data(), units, repeats, encoded.data(), unitBytes);
        band->bytes.insert(band->bytes.end(), encoded.data(), encoded.data() + length);
        repeats = 0;
    };
    for (int y = first; y < height; ++y) {
        // From the second line on, repeated holds how line y - 1 prints.
        const uchar *line = nullptr;
        bool same = false;
        if (y > first) {
            same = page.sameSourceAsLineBefore(y);
            if (!same && !page.differentSourceFromLineBefore(y)) {
                if (!(line = page.line(y))) {
                    band->failed = true;
                    return;
                }
                same = std::memcmp(line, repeated.data(), lineBytes) == 0;
            }
        }
        if (same) {
            ++repeats;
        } else {
            if (y >= nextShare)
                break;   // the next band's first line
            if (repeats > 0)
                flush();
            if (!line && !(line = page.line(y))) {
                band->failed = true;
                return;
            }
            std::memcpy(repeated.data(), line, lineBytes);
            repeats = 1;
        }
        if (repeats == maxLineRepeats)
            flush();
    }
    if (repeats > 0)
        flush();
}

} // namespace

int encodeThreads(const PrintLineSource &page)
{
    bool forced = false;
    const int wanted = qEnvironmentVariableIntValue("QUIREPANE_PRINT_ENCODE_THREADS", &forced);
    if (forced && wanted >= 1)
        return std::min(wanted, maxThreads);
    if (qint64(page.bytesPerLine()) * page.height() < bandedPageBytes)
        return 1;
    return std::max(1, std::min(QThread::idealThreadCount(), maxThreads));
}

bool encodeBands(const PrintLineSource &page, int threads, std::vector<Band> *bands)
{
    const int count = bandCount(page, threads);
    bands->assign(size_t(count), Band());
    runShared(count, threads - 1, [&](int b) {
        Band &band = (*bands)[size_t(b)];
        try {
            PrintLineSource source(page);
            encodeBand(source, b, count, &band);
        } catch (const std::bad_alloc &) {
            band.failed = true;
        }
    });
    return std::none_of(bands->begin(), bands->end(), [](const Band &band) { return band.failed; });
}

} // namespace BandEncoder
