#include "bandencoder.h"

#include "printimage.h"
#include "pwgencoder.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

namespace BandEncoder {

namespace {

// A page gets one more thread for each this many printed bytes: a thread
// encodes a few megabytes in about a millisecond, and each further thread
// costs processor time of its own (its hand-over, its band's start, the
// memory traffic of its share) that only pays on a large page.
const qint64 bytesPerThread = 8 * 1024 * 1024;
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

// Runs drain on the calling thread and on at most helpers threads of the
// pool at once; returns when all have run. drain must not throw.
void runShared(int helpers, const std::function<void()> &drain)
{
    QSemaphore finished;
    int started = 0;
    for (; started < helpers; ++started) {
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

// The buffers one thread encodes its bands with, kept from band to band.
struct Scratch
{
    // The printed line a run of repeated lines repeats, where the source
    // cannot tell lines apart.
    std::vector<uchar> repeated;
    // Line y - 1 while a band looks for its first line.
    std::vector<uchar> before;
};

// Whether printed lines y - 1 and y are alike (y > 0); false with *failed
// set when a line cannot be made.
bool printsAsLineBefore(PrintLineSource &page, int y, std::vector<uchar> *before, bool *failed)
{
    switch (page.matchLineBefore(y)) {
    case PrintLineSource::LineMatch::Same:
        return true;
    case PrintLineSource::LineMatch::Different:
        return false;
    case PrintLineSource::LineMatch::Unknown:
        break;
    }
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
//
// Each line unlike the one before is encoded as soon as it is made, with
// a repeat count of one that grows in place while the lines after it
// print alike; a line repeated more often than a count holds is written
// again from its encoded bytes.
void encodeBand(PrintLineSource &page, int b, int count, Band *band, Scratch *scratch)
{
    const int height = page.height();
    const int share = int(qint64(height) * b / count);
    const int nextShare = b + 1 < count ? int(qint64(height) * (b + 1) / count) : height;
    int first = share;
    if (b > 0) {
        bool failed = false;
        while (first < nextShare && printsAsLineBefore(page, first, &scratch->before, &failed))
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
    const size_t maxEncoded = PwgEncoder::maxLineBytes(units, unitBytes);
    // Without the source's answer, lines are compared as printed.
    const bool keepLine = !page.linesToldBySource();
    if (keepLine)
        scratch->repeated.resize(lineBytes);
    // The encoded line that repeats: where it starts in the band's bytes,
    // its length and how often it repeats so far.
    size_t encodedAt = 0;
    size_t encodedLength = 0;
    int repeats = 0;
    for (int y = first; y < height; ++y) {
        const uchar *line = nullptr;
        bool same = false;
        if (y > first) {
            switch (page.matchLineBefore(y)) {
            case PrintLineSource::LineMatch::Same:
                same = true;
                break;
            case PrintLineSource::LineMatch::Different:
                break;
            case PrintLineSource::LineMatch::Unknown:
                if (!(line = page.line(y))) {
                    band->failed = true;
                    return;
                }
                same = std::memcmp(line, scratch->repeated.data(), lineBytes) == 0;
                break;
            }
        }
        if (same) {
            if (repeats < maxLineRepeats) {
                ++repeats;
                continue;
            }
            band->bytes.data()[encodedAt] = uchar(repeats - 1);
            uchar *again = band->bytes.room(encodedLength);
            if (!again) {
                band->failed = true;
                return;
            }
            // room() may have moved the bytes: the copy is made after it.
            std::memcpy(again, band->bytes.data() + encodedAt, encodedLength);
            encodedAt = band->bytes.size();
            band->bytes.commit(encodedLength);
            repeats = 1;
            continue;
        }
        if (y >= nextShare)
            break;   // the next band's first line
        if (repeats > 0)
            band->bytes.data()[encodedAt] = uchar(repeats - 1);
        if (!line && !(line = page.line(y))) {
            band->failed = true;
            return;
        }
        if (keepLine)
            std::memcpy(scratch->repeated.data(), line, lineBytes);
        uchar *out = band->bytes.room(maxEncoded);
        if (!out) {
            band->failed = true;
            return;
        }
        encodedAt = band->bytes.size();
        encodedLength = PwgEncoder::encodeLine(line, units, 1, out, unitBytes);
        band->bytes.commit(encodedLength);
        repeats = 1;
    }
    if (repeats > 0)
        band->bytes.data()[encodedAt] = uchar(repeats - 1);
}

} // namespace

void Bytes::Free::operator()(uchar *bytes) const
{
    std::free(bytes);
}

void Bytes::release()
{
    block.reset();
    used = 0;
    capacity = 0;
}

uchar *Bytes::room(size_t length)
{
    if (capacity - used < length) {
        const size_t wanted = std::max({used + length, 2 * capacity, size_t(64 * 1024)});
        auto *grown = static_cast<uchar *>(std::realloc(block.get(), wanted));
        if (!grown)
            return nullptr;
        block.release();
        block.reset(grown);
        capacity = wanted;
    }
    return block.get() + used;
}

int encodeThreads(const PrintLineSource &page)
{
    bool forced = false;
    const int wanted = qEnvironmentVariableIntValue("QUIREPANE_PRINT_ENCODE_THREADS", &forced);
    if (forced && wanted >= 1)
        return std::min(wanted, maxThreads);
    const qint64 wantedThreads = 1 + qint64(page.bytesPerLine()) * page.height() / bytesPerThread;
    return int(std::max<qint64>(1, std::min<qint64>({wantedThreads, QThread::idealThreadCount(), maxThreads})));
}

bool encodeBands(const PrintLineSource &page, int threads, std::vector<Band> *bands)
{
    const int count = bandCount(page, threads);
    // The bands' buffers are kept from page to page.
    if (bands->size() != size_t(count))
        bands->resize(size_t(count));
    for (Band &band : *bands) {
        band.bytes.clear();
        band.failed = false;
    }
    std::atomic<int> next{0};
    // Each thread takes the next band as it is free, with a line source and
    // buffers of its own for all it takes.
    runShared(std::min(threads, count) - 1, [&] {
        int b = next.fetch_add(1);
        if (b >= count)
            return;
        try {
            PrintLineSource source(page);
            Scratch scratch;
            for (; b < count; b = next.fetch_add(1)) {
                Band &band = (*bands)[size_t(b)];
                try {
                    encodeBand(source, b, count, &band, &scratch);
                } catch (const std::bad_alloc &) {
                    band.failed = true;
                }
            }
        } catch (const std::bad_alloc &) {
            // No line source: the bands not taken yet fail.
            for (; b < count; b = next.fetch_add(1))
                (*bands)[size_t(b)].failed = true;
        }
    });
    return std::none_of(bands->begin(), bands->end(), [](const Band &band) { return band.failed; });
}

} // namespace BandEncoder
