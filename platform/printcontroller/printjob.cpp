#include "printjob.h"

#include "printimage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>

#include <cups/raster.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <new>
#include <system_error>
#include <thread>

namespace {

const int printDpi = 300;
const char *const pwgFormat = "image/pwg-raster";
const char *const counterName = ".job-counter";
const int counterLockTimeoutMs = 5000;
const int leftoverAgeSeconds = 3600;
// The stream is handed on in pieces of this size.
const size_t heldCapacity = 256 * 1024;

// A page of at least this many printed bytes is encoded in bands on
// several threads; a smaller one gains nothing from it.
const qint64 bandedPageBytes = 1024 * 1024;
const int maxBands = 16;
// Lines each band has at least, on its own choice of band count.
const int minBandLines = 64;
// What a raster stream starts with: its sync word, then the page header.
const size_t syncWordBytes = 4;
const size_t pageHeaderBytes = 1796;

QString cupsErrorText()
{
    return QString::fromUtf8(cupsLastErrorString());
}

// Job files that a run which ended during a job left under their temporary
// name; no job stays open for that long.
void removeLeftovers(const QString &folder)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-leftoverAgeSeconds);
    const QFileInfoList parts = QDir(folder).entryInfoList({QStringLiteral(".job-*.part")},
                                                           QDir::Files | QDir::Hidden);
    for (const QFileInfo &part : parts) {
        if (part.lastModified().toUTC() < before)
            QFile::remove(part.filePath());
    }
}

// The job counter's lock among all processes writing jobs into a folder.
// The system drops it when its holder ends, however that ends, so no lock
// is ever left stale; and taking it writes nothing to the disk.
class CounterLock
{
public:
    explicit CounterLock(const QString &path)
        : fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666))
    {
    }
    ~CounterLock()
    {
        if (fd >= 0)
            ::close(fd);   // releases the lock
    }
    CounterLock(const CounterLock &) = delete;
    CounterLock &operator=(const CounterLock &) = delete;

    bool tryLock(int timeoutMs)
    {
        if (fd < 0)
            return false;
        QElapsedTimer clock;
        clock.start();
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || clock.elapsed() >= timeoutMs)
                return false;
            ::usleep(2000);
        }
        return true;
    }

private:
    int fd;
};

bool setFailure(PrintFailure *failure, KVPrintingErrors::ZanthPrintError error, const QString &text)
{
    if (failure) {
        failure->error = error;
        failure->text = text;
    }
    return false;
}

// The bands a page is encoded in: $QUIREPANE_PRINT_ENCODE_THREADS when
// set (1: one stream on the calling thread, for any page size), else the
// machine's core count for a large page, at most 16.
int bandCount(const PrintLineSource &page)
{
    bool forced = false;
    const int wanted = qEnvironmentVariableIntValue("QUIREPANE_PRINT_ENCODE_THREADS", &forced);
    if (forced && wanted >= 1)
        return std::max(1, std::min({wanted, maxBands, page.height()}));
    if (qint64(page.bytesPerLine()) * page.height() < bandedPageBytes)
        return 1;
    return std::max(1, std::min({QThread::idealThreadCount(), maxBands,
                                 page.height() / minBandLines}));
}

// One band's own raster stream, kept in memory (compressed, so much
// smaller than the band's pixels).
struct BandStream
{
    std::vector<unsigned char> bytes;
    bool failed = false;

    static ssize_t write(void *context, unsigned char *data, size_t length)
    {
        auto *band = static_cast<BandStream *>(context);
        try {
            band->bytes.insert(band->bytes.end(), data, data + length);
        } catch (const std::bad_alloc &) {
            band->failed = true;
            return -1;
        }
        return ssize_t(length);
    }
};

// The first line at or after y that differs from the line before it (a
// run of identical lines starts there whichever line the stream started
// at), or the page's height. y > 0. False when a line cannot be made.
bool firstChangeFrom(PrintLineSource &page, int y, int *found)
{
    const size_t bytes = size_t(page.bytesPerLine());
    const uchar *line = page.line(y - 1);
    if (!line)
        return false;
    std::vector<uchar> before(line, line + bytes);
    for (; y < page.height(); ++y) {
        line = page.line(y);
        if (!line)
            return false;
        if (std::memcmp(line, before.data(), bytes) != 0)
            break;
    }
    *found = y;
    return true;
}

// Encodes the lines [first, end) of page as a stream of their own, whose
// page header is header with the band's height.
void encodeBand(PrintLineSource &page, cups_page_header2_t header, int first, int end,
                BandStream *band)
{
    header.cupsHeight = unsigned(end - first);
    cups_raster_t *raster = cupsRasterOpenIO(&BandStream::write, band, CUPS_RASTER_WRITE_PWG);
    if (!raster) {
        band->failed = true;
        return;
    }
    bool written = cupsRasterWriteHeader2(raster, &header) != 0;
    for (int y = first; written && y < end; ++y) {
        // libcups only reads the line.
        auto *line = const_cast<unsigned char *>(page.line(y));
        written = line && cupsRasterWritePixels(raster, line, header.cupsBytesPerLine)
                              == header.cupsBytesPerLine;
    }
    cupsRasterClose(raster);
    if (!written || band->bytes.size() < syncWordBytes + pageHeaderBytes
        || std::memcmp(band->bytes.data(), "RaS2", syncWordBytes) != 0) {
        band->failed = true;
    }
}

// Encodes page in count bands, each on its own thread (the first on the
// calling one) with its own line source. A band starts at the first line
// from its even share that differs from the line before it, so that its
// runs of identical lines are the ones a single stream makes; a band whose
// start moves past the next one's is empty. False when a band failed.
bool encodeBands(const PrintLineSource &page, const cups_page_header2_t &header, int count,
                 std::vector<BandStream> *bands)
{
    const int height = page.height();
    bands->assign(size_t(count), BandStream());
    std::vector<PrintLineSource> sources(size_t(count), page);
    std::vector<std::promise<int>> starts(static_cast<size_t>(count));
    std::vector<std::future<int>> startOf;
    startOf.reserve(size_t(count));
    for (std::promise<int> &start : starts)
        startOf.push_back(start.get_future());

    auto work = [&](int i) {
        BandStream &band = (*bands)[size_t(i)];
        bool told = false;
        try {
            int first = 0;
            if (i > 0
                && !firstChangeFrom(sources[size_t(i)], int(qint64(height) * i / count), &first)) {
                band.failed = true;
                first = -1;
            }
            starts[size_t(i)].set_value(first);
            told = true;
            const int end = i + 1 < count ? startOf[size_t(i) + 1].get() : height;
            if (band.failed || end < 0) {
                band.failed = true;
                return;
            }
            if (end > first)
                encodeBand(sources[size_t(i)], header, first, end, &band);
        } catch (const std::bad_alloc &) {
            band.failed = true;
            if (!told)
                starts[size_t(i)].set_value(-1);
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(size_t(count));
    int started = 1;
    try {
        for (; started < count; ++started)
            threads.emplace_back(work, started);
    } catch (const std::system_error &) {
        // The bands without a thread fail, and so the ones waiting on them.
        for (int i = started; i < count; ++i) {
            (*bands)[size_t(i)].failed = true;
            starts[size_t(i)].set_value(-1);
        }
    }
    work(0);
    for (std::thread &thread : threads)
        thread.join();
    return std::none_of(bands->begin(), bands->end(),
                        [](const BandStream &band) { return band.failed; });
}

} // namespace

// ---------------------------------------------------------------- PrintJob

PrintJob::~PrintJob() = default;

ssize_t PrintJob::rasterWrite(void *context, unsigned char *data, size_t length)
{
    auto *job = static_cast<PrintJob *>(context);
    return job->hold(data, length) ? ssize_t(length) : -1;
}

bool PrintJob::hold(const unsigned char *data, size_t length)
{
    if (held.empty())
        held.resize(heldCapacity);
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
    heldBytes = 0;
    return writeBytes(held.data(), length);
}

bool PrintJob::openStream(PrintFailure *failure)
{
    heldBytes = 0;
    raster.reset(cupsRasterOpenIO(&PrintJob::rasterWrite, this, CUPS_RASTER_WRITE_PWG));
    if (!raster) {
        const QString reason = writeErrorText();
        return setFailure(failure, writeError(),
                          reason.isEmpty() ? QString::fromUtf8(cupsRasterErrorString()).trimmed()
                                           : reason);
    }
    return true;
}

bool PrintJob::closeStream()
{
    if (!raster)
        return heldBytes == 0;
    raster.reset();
    return handOnHeld();
}

void PrintJob::dropStream()
{
    raster.reset();
    heldBytes = 0;
    std::vector<unsigned char>().swap(held);
}

bool PrintJob::writePage(PrintLineSource &page, PrintFailure *failure)
{
    if (!raster)
        return setFailure(failure, writeError(), QStringLiteral("The job is not open."));
    if (page.isNull())
        return setFailure(failure, writeError(), QStringLiteral("The page image cannot be converted."));
    const int width = page.width();
    const int height = page.height();
    // The media is the page's own size at the print resolution.
    pwg_media_t *media = pwgMediaForSize(qMax(1, qRound(width * 2540.0 / printDpi)),
                                         qMax(1, qRound(height * 2540.0 / printDpi)));
    cups_page_header2_t header;
    if (!cupsRasterInitPWGHeader(&header, media, "srgb_8", printDpi, printDpi, "one-sided",
                                 nullptr)) {
        return setFailure(failure, writeError(),
                          QString::fromUtf8(cupsRasterErrorString()).trimmed());
    }
    header.cupsWidth = unsigned(width);
    header.cupsHeight = unsigned(height);
    header.cupsBytesPerLine = unsigned(page.bytesPerLine());
    header.PageSize[0] = unsigned(qRound(width * 72.0 / printDpi));
    header.PageSize[1] = unsigned(qRound(height * 72.0 / printDpi));
    header.cupsPageSize[0] = float(width * 72.0 / printDpi);
    header.cupsPageSize[1] = float(height * 72.0 / printDpi);
    header.ImagingBoundingBox[0] = 0;
    header.ImagingBoundingBox[1] = 0;
    header.ImagingBoundingBox[2] = header.PageSize[0];
    header.ImagingBoundingBox[3] = header.PageSize[1];

    auto broken = [&]() {
        const QString reason = writeErrorText();
        return setFailure(failure, writeError(),
                          reason.isEmpty() ? QString::fromUtf8(cupsRasterErrorString()).trimmed()
                                           : reason);
    };
    const int bandsWanted = bandCount(page);
    if (bandsWanted > 1) {
        // The bands' streams without their sync word and page header follow
        // the page's own header: the bytes one stream of the whole page
        // makes. Should a band fail, the page goes as one stream instead.
        std::vector<BandStream> bands;
        bool encoded = false;
        try {
            encoded = encodeBands(page, header, bandsWanted, &bands);
        } catch (const std::bad_alloc &) {
            encoded = false;
        }
        if (encoded) {
            if (!cupsRasterWriteHeader2(raster.get(), &header))
                return broken();
            for (BandStream &band : bands) {
                if (band.bytes.empty())
                    continue;
                const size_t skip = syncWordBytes + pageHeaderBytes;
                if (!hold(band.bytes.data() + skip, band.bytes.size() - skip))
                    return broken();
                std::vector<unsigned char>().swap(band.bytes);
            }
            if (!handOnHeld())
                return broken();
            ++pages;
            return true;
        }
    }
    if (!cupsRasterWriteHeader2(raster.get(), &header))
        return broken();
    const unsigned bytesPerLine = header.cupsBytesPerLine;
    for (int y = 0; y < height; ++y) {
        // libcups only reads the line.
        auto *line = const_cast<unsigned char *>(page.line(y));
        if (!line)
            return setFailure(failure, writeError(), QStringLiteral("The page image cannot be converted."));
        if (cupsRasterWritePixels(raster.get(), line, bytesPerLine) != bytesPerLine)
            return broken();
    }
    // The page goes on whole before the next one is made.
    if (!handOnHeld())
        return broken();
    ++pages;
    return true;
}

// ----------------------------------------------------------- SpoolPrintJob

SpoolPrintJob::SpoolPrintJob(const QString &folder)
    : folder(folder), file(QDir(folder).filePath(QStringLiteral(".job-XXXXXX.part")))
{
    file.setAutoRemove(false);
}

SpoolPrintJob::~SpoolPrintJob()
{
    if (open_)
        cancel();
}

std::unique_ptr<SpoolPrintJob> SpoolPrintJob::open(const QString &folder, PrintFailure *failure)
{
    if (!QDir().mkpath(folder)) {
        setFailure(failure, KVPrintingErrors::SpoolWriteFailed,
                   QStringLiteral("Cannot create the spool folder %1").arg(folder));
        return nullptr;
    }
    removeLeftovers(folder);
    std::unique_ptr<SpoolPrintJob> job(new SpoolPrintJob(folder));
    if (!job->file.open()) {
        setFailure(failure, KVPrintingErrors::SpoolWriteFailed,
                   QStringLiteral("%1: %2").arg(folder, job->file.errorString()));
        return nullptr;
    }
    job->open_ = true;
    if (!job->openStream(failure))
        return nullptr;   // the destructor removes the file
    return job;
}

bool SpoolPrintJob::writeBytes(const unsigned char *data, size_t length)
{
    return file.write(reinterpret_cast<const char *>(data), qint64(length)) == qint64(length);
}

KVPrintingErrors::ZanthPrintError SpoolPrintJob::writeError() const
{
    return KVPrintingErrors::SpoolWriteFailed;
}

QString SpoolPrintJob::writeErrorText() const
{
    if (file.error() == QFileDevice::NoError)
        return QString();
    return QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
}

int SpoolPrintJob::takeJobNumber(const QString &folder, QString *error)
{
    const QDir dir(folder);
    CounterLock lock(dir.filePath(QStringLiteral("%1.lock").arg(QLatin1String(counterName))));
    if (!lock.tryLock(counterLockTimeoutMs)) {
        if (error)
            *error = QStringLiteral("Cannot lock the job counter in %1").arg(folder);
        return 0;
    }
    int last = 0;
    QFile counter(dir.filePath(QLatin1String(counterName)));
    if (counter.open(QIODevice::ReadOnly))
        last = qMax(0, QString::fromLatin1(counter.readAll()).trimmed().toInt());
    counter.close();
    // A lost counter never makes a number come back that a job still has.
    static const QRegularExpression jobName(QStringLiteral("^job-(\\d+)\\.pwg$"));
    const QStringList entries =
        dir.entryList({QStringLiteral("job-*.pwg")}, QDir::Files | QDir::Hidden);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch match = jobName.match(entry);
        if (match.hasMatch())
            last = qMax(last, match.captured(1).toInt());
    }
    const int next = last + 1;
    QSaveFile save(counter.fileName());
    if (!save.open(QIODevice::WriteOnly) || save.write(QByteArray::number(next) + '\n') < 0
        || !save.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(save.fileName(), save.errorString());
        return 0;
    }
    return next;
}

bool SpoolPrintJob::finish(QString *name, PrintFailure *failure)
{
    bool written = closeStream() && file.flush() && ::fsync(file.handle()) == 0;
    const QString writeProblem = writeErrorText();
    file.close();
    if (!written) {
        cancel();
        return setFailure(failure, KVPrintingErrors::SpoolWriteFailed,
                          writeProblem.isEmpty() ? QStringLiteral("%1: cannot write the job")
                                                       .arg(file.fileName())
                                                 : writeProblem);
    }
    // The job is read by the printer's own service, which may run as
    // another user.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::ReadOther);
    QString problem;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int number = takeJobNumber(folder, &problem);
        if (number <= 0)
            break;
        const QString target = QDir(folder).filePath(QStringLiteral("job-%1.pwg").arg(number));
        if (QFile::rename(file.fileName(), target)) {
            open_ = false;
            if (name)
                *name = target;
            return true;
        }
        problem = QStringLiteral("Cannot rename %1 to %2").arg(file.fileName(), target);
    }
    cancel();
    return setFailure(failure, KVPrintingErrors::SpoolWriteFailed, problem);
}

void SpoolPrintJob::cancel()
{
    dropStream();
    if (!open_)
        return;
    open_ = false;
    file.close();
    QFile::remove(file.fileName());
}

// ------------------------------------------------------------ CupsPrintJob

CupsPrintJob::~CupsPrintJob()
{
    if (jobId > 0)
        cancel();
}

std::unique_ptr<CupsPrintJob> CupsPrintJob::open(HttpPtr http, DestPtr dest, const QString &title,
                                                 PrintFailure *failure)
{
    std::unique_ptr<CupsPrintJob> job(new CupsPrintJob);
    job->http = std::move(http);
    job->dest = std::move(dest);
    job->info.reset(cupsCopyDestInfo(job->http.get(), job->dest.get()));
    if (!job->info) {
        setFailure(failure, KVPrintingErrors::CommunicationFailure, cupsErrorText());
        return nullptr;
    }
    const QByteArray titleText = title.toUtf8();
    int id = 0;
    const ipp_status_t created = cupsCreateDestJob(job->http.get(), job->dest.get(),
                                                   job->info.get(), &id, titleText.constData(),
                                                   0, nullptr);
    if (created > IPP_STATUS_OK_CONFLICTING || id <= 0) {
        setFailure(failure, KVPrintingErrors::JobRefused, cupsErrorText());
        return nullptr;
    }
    job->jobId = id;
    const http_status_t started =
        cupsStartDestDocument(job->http.get(), job->dest.get(), job->info.get(), id,
                              titleText.constData(), pwgFormat, 0, nullptr, 1);
    if (started != HTTP_STATUS_CONTINUE) {
        setFailure(failure, KVPrintingErrors::CommunicationFailure, cupsErrorText());
        return nullptr;   // the destructor cancels the job
    }
    job->documentOpen = true;
    if (!job->openStream(failure))
        return nullptr;
    return job;
}

bool CupsPrintJob::writeBytes(const unsigned char *data, size_t length)
{
    if (!documentOpen)
        return false;
    const http_status_t status =
        cupsWriteRequestData(http.get(), reinterpret_cast<const char *>(data), length);
    if (status != HTTP_STATUS_CONTINUE) {
        lastError = cupsErrorText();
        if (lastError.isEmpty())
            lastError = QString::fromUtf8(httpStatus(status));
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
    documentOpen = false;
    const ipp_status_t status = cupsFinishDestDocument(http.get(), dest.get(), info.get());
    if (status > IPP_STATUS_OK_CONFLICTING) {
        const QString reason = cupsErrorText();
        cancel();
        return setFailure(failure, KVPrintingErrors::JobRefused, reason);
    }
    if (name)
        *name = QStringLiteral("%1-%2").arg(QString::fromUtf8(dest->name)).arg(jobId);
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
    jobId = 0;
    HttpPtr connection = http ? std::move(http) : CupsPrinter::connectToScheduler(5000);
    if (connection && dest)
        cupsCancelDestJob(connection.get(), dest.get(), id);
}
