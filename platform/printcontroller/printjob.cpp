#include "printjob.h"

#include "printimage.h"
#include "pwgencoder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <cups/raster.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <new>
#include <system_error>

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
const int maxThreads = 16;
const int bandsPerThread = 4;
// Lines each band has at least, on its own choice of band count.
const int minBandLines = 32;
// The most times one encoded line may repeat.
const int maxLineRepeats = 256;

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

// The job counter of a spool folder: the number last handed out, in a
// file read and written only under the counter's lock.
class JobCounter
{
public:
    explicit JobCounter(const QString &folder)
        : path(QDir(folder).filePath(QLatin1String(counterName))), lock(path + QStringLiteral(".lock"))
    {
    }

    bool tryLock() { return lock.tryLock(counterLockTimeoutMs); }
    // The number last handed out; -1 without a readable counter.
    int last() const
    {
        QFile counter(path);
        if (!counter.open(QIODevice::ReadOnly))
            return -1;
        return QString::fromLatin1(counter.readAll()).trimmed().toInt();
    }
    bool write(int number, QString *error)
    {
        QSaveFile save(path);
        if (save.open(QIODevice::WriteOnly) && save.write(QByteArray::number(number) + '\n') >= 0
            && save.commit()) {
            return true;
        }
        if (error)
            *error = QStringLiteral("%1: %2").arg(save.fileName(), save.errorString());
        return false;
    }

private:
    QString path;
    CounterLock lock;
};

bool setFailure(PrintFailure *failure, KVPrintingErrors::ZanthPrintError error, const QString &text)
{
    if (failure) {
        failure->error = error;
        failure->text = text;
    }
    return false;
}

// The threads a page is encoded on: $QUIREPANE_PRINT_ENCODE_THREADS when
// set (1: the calling thread alone, for any page size), else the
// machine's core count for a large page, at most 16.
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

// One band's encoded lines.
struct Band
{
    std::vector<uchar> bytes;
    bool failed = false;
};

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

    const int width = page.width();
    const size_t lineBytes = size_t(page.bytesPerLine());
    // The printed line that repeats, and how often so far.
    std::vector<uchar> repeated(lineBytes);
    int repeats = 0;
    std::vector<uchar> encoded(PwgEncoder::maxLineBytes(width));
    auto flush = [&] {
        const size_t length = PwgEncoder::encodeLine(repeated.data(), width, repeats, encoded.data());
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

// Encodes page in bands on threads threads, each band with a line source
// of its own. False when a band failed.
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
    // The page's header, then its bands' lines: the bytes one stream of
    // the page makes.
    std::vector<Band> bands;
    bool encoded = false;
    try {
        encoded = encodeBands(page, encodeThreads(page), &bands);
    } catch (const std::bad_alloc &) {
        encoded = false;
    }
    if (!encoded)
        return setFailure(failure, writeError(), QStringLiteral("The page image cannot be converted."));
    if (!cupsRasterWriteHeader2(raster.get(), &header))
        return broken();
    for (Band &band : bands) {
        if (!band.bytes.empty() && !hold(band.bytes.data(), band.bytes.size()))
            return broken();
        std::vector<uchar>().swap(band.bytes);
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
    std::unique_ptr<SpoolPrintJob> job(new SpoolPrintJob(folder));
    if (!job->file.open()) {
        setFailure(failure, KVPrintingErrors::SpoolWriteFailed,
                   QStringLiteral("%1: %2").arg(folder, job->file.errorString()));
        return nullptr;
    }
    job->open_ = true;
    job->reserveNumber();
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

void SpoolPrintJob::reserveNumber()
{
    const QString where = folder;
    try {
        reservation = std::async(std::launch::async, [where] {
            removeLeftovers(where);
            Reservation taken;
            taken.number = takeJobNumber(where, &taken.problem);
            return taken;
        });
    } catch (const std::system_error &) {
        // No thread for it: the number is taken when the job completes.
        removeLeftovers(where);
    }
}

SpoolPrintJob::Reservation SpoolPrintJob::takeReservation()
{
    if (!reservation.valid())
        return Reservation();
    try {
        return reservation.get();
    } catch (const std::exception &) {
        return Reservation();
    }
}

void SpoolPrintJob::returnJobNumber(const QString &folder, int number)
{
    JobCounter counter(folder);
    // A number taken since stays taken, and so does this one.
    if (counter.tryLock() && counter.last() == number)
        counter.write(number - 1, nullptr);
}

int SpoolPrintJob::takeJobNumber(const QString &folder, QString *error)
{
    JobCounter counter(folder);
    if (!counter.tryLock()) {
        if (error)
            *error = QStringLiteral("Cannot lock the job counter in %1").arg(folder);
        return 0;
    }
    int last = qMax(0, counter.last());
    // A lost counter never makes a number come back that a job still has.
    static const QRegularExpression jobName(QStringLiteral("^job-(\\d+)\\.pwg$"));
    const QStringList entries =
        QDir(folder).entryList({QStringLiteral("job-*.pwg")}, QDir::Files | QDir::Hidden);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch match = jobName.match(entry);
        if (match.hasMatch())
            last = qMax(last, match.captured(1).toInt());
    }
    const int next = last + 1;
    return counter.write(next, error) ? next : 0;
}

bool SpoolPrintJob::finish(QString *name, PrintFailure *failure)
{
    // The job reaches the disk before it gets its name: the printer never
    // finds a job cut short by a power loss.
    bool written = closeStream() && file.flush() && ::fdatasync(file.handle()) == 0;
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
    const Reservation reserved = takeReservation();
    QString problem = reserved.problem;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int number = attempt == 0 && reserved.number > 0 ? reserved.number
                                                               : takeJobNumber(folder, &problem);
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
    const Reservation reserved = takeReservation();
    if (reserved.number > 0)
        returnJobNumber(folder, reserved.number);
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
