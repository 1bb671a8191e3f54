#include "cupsprinter.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

const int retryIntervalMs = 1000;
const int pollIntervalMs = 3000;
const int pollTimeoutMs = 2000;
// A failure to reach the print service is remembered this long.
const qint64 failureMemoryMs = 5000;
// A finished job is followed this long at most, read this often.
const qint64 followLimitMs = 60000;
const int followIntervalMs = 1000;

struct FailureMemory
{
    QMutex mutex;
    QElapsedTimer since;
};

FailureMemory &failureMemory()
{
    static FailureMemory memory;
    return memory;
}

void rememberFailure()
{
    FailureMemory &memory = failureMemory();
    QMutexLocker lock(&memory.mutex);
    memory.since.start();
}

struct IppFreer
{
    void operator()(ipp_t *ipp) const { ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppFreer>;

QString ippText(ipp_attribute_t *attribute, int index = 0)
{
    return QString::fromUtf8(ippGetString(attribute, index, nullptr));
}

QStringList ippTexts(ipp_attribute_t *attribute)
{
    QStringList texts;
    for (int i = 0; attribute && i < ippGetCount(attribute); ++i)
        texts.append(ippText(attribute, i));
    return texts;
}

// A keyword's state reason without its severity suffix.
QString plainReason(QString reason)
{
    for (const char *suffix : {"-report", "-warning", "-error"}) {
        if (reason.endsWith(QLatin1String(suffix))) {
            reason.chop(int(qstrlen(suffix)));
            break;
        }
    }
    return reason;
}

// The size in hundredths of a millimetre of a media-size collection.
QSize mediaSizeOf(ipp_t *mediaSize)
{
    if (!mediaSize)
        return QSize();
    ipp_attribute_t *x = ippFindAttribute(mediaSize, "x-dimension", IPP_TAG_INTEGER);
    ipp_attribute_t *y = ippFindAttribute(mediaSize, "y-dimension", IPP_TAG_INTEGER);
    if (!x || !y)
        return QSize();
    const QSize size(ippGetInteger(x, 0), ippGetInteger(y, 0));
    return size.width() > 0 && size.height() > 0 ? size : QSize();
}

// Whether the user may administer printers: root or a member of the
// scheduler's usual administration group.
bool userIsPrinterAdmin()
{
    if (geteuid() == 0)
        return true;
    const group *admin = getgrnam("lpadmin");
    if (!admin)
        return false;
    const gid_t adminGid = admin->gr_gid;
    if (getegid() == adminGid)
        return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[size_t(i)] == adminGid)
            return true;
    }
    return false;
}

// The scheduler runs on another host.
bool schedulerIsRemote()
{
    const QString server = QString::fromUtf8(cupsServer());
    return !(server.startsWith(QLatin1Char('/')) || server == QLatin1String("localhost")
             || server.startsWith(QLatin1String("127.")) || server == QLatin1String("::1")
             || server == QLatin1String("[::1]"));
}

QString option(const cups_dest_t *dest, const char *name)
{
    return QString::fromUtf8(cupsGetOption(name, dest->num_options, dest->options));
}

} // namespace

bool PrinterAttributes::operator==(const PrinterAttributes &o) const
{
    return answered == o.answered && rasterTypes == o.rasterTypes && resolutions == o.resolutions
           && loadedMediaHmm == o.loadedMediaHmm && loadedMediaName == o.loadedMediaName
           && printerState == o.printerState && stateReasons == o.stateReasons
           && accepting == o.accepting && printerName == o.printerName
           && makeAndModel == o.makeAndModel && markerNames == o.markerNames
           && markerTypes == o.markerTypes && markerLevels == o.markerLevels;
}

namespace CupsPrinter {

bool failedRecently()
{
    FailureMemory &memory = failureMemory();
    QMutexLocker lock(&memory.mutex);
    return memory.since.isValid() && memory.since.elapsed() < failureMemoryMs;
}

bool isDirectUri(const QString &wanted)
{
    return wanted.startsWith(QLatin1String("ipp://")) || wanted.startsWith(QLatin1String("ipps://"));
}

HttpPtr connectToUri(const QString &uri, int timeoutMs, QString *resource, QString *error)
{
    char scheme[32];
    char userpass[256];
    char host[256];
    char path[1024];
    int port = 0;
    const QByteArray text = uri.toUtf8();
    if (httpSeparateURI(HTTP_URI_CODING_ALL, text.constData(), scheme, sizeof(scheme), userpass,
                        sizeof(userpass), host, sizeof(host), &port, path, sizeof(path))
        < HTTP_URI_STATUS_OK) {
        if (error)
            *error = QStringLiteral("%1: not a printer URI").arg(uri);
        return nullptr;
    }
    const bool secure = qstrcmp(scheme, "ipps") == 0;
    HttpPtr http(httpConnect2(host, port, nullptr, AF_UNSPEC,
                              secure ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED, 1,
                              timeoutMs, nullptr));
    if (!http) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(uri, QString::fromLocal8Bit(strerror(errno)));
        return nullptr;
    }
    httpSetTimeout(http.get(), qMax(1.0, timeoutMs / 1000.0), nullptr, nullptr);
    if (resource)
        *resource = QString::fromUtf8(path);
    return http;
}

bool readAttributes(http_t *http, const QString &printerUri, const QString &resource,
                    PrinterAttributes *attributes, QString *error)
{
    static const char *const wanted[] = {
        "pwg-raster-document-type-supported", "pwg-raster-document-resolution-supported",
        "printer-resolution-supported", "media-col-ready", "media-ready", "printer-state",
        "printer-state-reasons", "printer-is-accepting-jobs", "printer-name",
        "printer-make-and-model", "marker-names", "marker-types", "marker-levels"};
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    const QByteArray uri = printerUri.toUtf8();
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(sizeof(wanted) / sizeof(wanted[0])), nullptr, wanted);
    const QByteArray path = resource.toUtf8();
    IppPtr response(cupsDoRequest(http, request, path.isEmpty() ? "/" : path.constData()));
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(printerUri, QString::fromUtf8(cupsLastErrorString()));
        return false;
    }
    ipp_t *r = response.get();
    PrinterAttributes read;
    read.answered = true;
    read.rasterTypes = ippTexts(ippFindAttribute(r, "pwg-raster-document-type-supported", IPP_TAG_KEYWORD));
    ipp_attribute_t *resolutions =
        ippFindAttribute(r, "pwg-raster-document-resolution-supported", IPP_TAG_RESOLUTION);
    if (!resolutions)
        resolutions = ippFindAttribute(r, "printer-resolution-supported", IPP_TAG_RESOLUTION);
    for (int i = 0; resolutions && i < ippGetCount(resolutions); ++i) {
        int y = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        int x = ippGetResolution(resolutions, i, &y, &units);
        if (units == IPP_RES_PER_CM)
            x = qRound(x * 2.54);
        if (x > 0 && !read.resolutions.contains(x))
            read.resolutions.append(x);
    }
    if (ipp_attribute_t *ready = ippFindAttribute(r, "media-col-ready", IPP_TAG_BEGIN_COLLECTION)) {
        ipp_t *col = ippGetCollection(ready, 0);
        ipp_attribute_t *size = ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION);
        read.loadedMediaHmm = mediaSizeOf(size ? ippGetCollection(size, 0) : nullptr);
        read.loadedMediaName = ippText(ippFindAttribute(col, "media-size-name", IPP_TAG_ZERO));
    }
    if (ipp_attribute_t *ready = ippFindAttribute(r, "media-ready", IPP_TAG_ZERO)) {
        const QString name = ippText(ready);
        if (!read.loadedMediaHmm.isValid()) {
            const QByteArray key = name.toUtf8();
            if (pwg_media_t *media = pwgMediaForPWG(key.constData())) {
                if (media->width > 0 && media->length > 0)
                    read.loadedMediaHmm = QSize(media->width, media->length);
            }
        }
        if (read.loadedMediaName.isEmpty())
            read.loadedMediaName = name;
    }
    if (ipp_attribute_t *state = ippFindAttribute(r, "printer-state", IPP_TAG_ENUM))
        read.printerState = ippGetInteger(state, 0);
    for (const QString &reason : ippTexts(ippFindAttribute(r, "printer-state-reasons", IPP_TAG_KEYWORD))) {
        if (reason != QLatin1String("none"))
            read.stateReasons.append(plainReason(reason));
    }
    if (ipp_attribute_t *accepting = ippFindAttribute(r, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        read.accepting = ippGetBoolean(accepting, 0);
    read.printerName = ippText(ippFindAttribute(r, "printer-name", IPP_TAG_NAME));
    read.makeAndModel = ippText(ippFindAttribute(r, "printer-make-and-model", IPP_TAG_TEXT));
    read.markerNames = ippTexts(ippFindAttribute(r, "marker-names", IPP_TAG_NAME));
    read.markerTypes = ippTexts(ippFindAttribute(r, "marker-types", IPP_TAG_KEYWORD));
    if (ipp_attribute_t *levels = ippFindAttribute(r, "marker-levels", IPP_TAG_INTEGER)) {
        for (int i = 0; i < ippGetCount(levels); ++i)
            read.markerLevels.append(ippGetInteger(levels, i));
    }
    *attributes = read;
    return true;
}

bool readJobState(http_t *http, const QString &printerUri, const QString &resource, int jobId,
                  JobState *state, QString *error)
{
    static const char *const wanted[] = {"job-state", "job-state-reasons", "job-state-message",
                                         "job-printer-state-message"};
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = printerUri.toUtf8();
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(sizeof(wanted) / sizeof(wanted[0])), nullptr, wanted);
    const QByteArray path = resource.toUtf8();
    IppPtr response(cupsDoRequest(http, request, path.isEmpty() ? "/" : path.constData()));
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING) {
        if (error)
            *error = QString::fromUtf8(cupsLastErrorString());
        return false;
    }
    JobState read;
    if (ipp_attribute_t *s = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM))
        read.state = ippGetInteger(s, 0);
    read.reasons = ippTexts(ippFindAttribute(response.get(), "job-state-reasons", IPP_TAG_KEYWORD));
    read.message = ippText(ippFindAttribute(response.get(), "job-state-message", IPP_TAG_TEXT));
    const QString printerMessage =
        ippText(ippFindAttribute(response.get(), "job-printer-state-message", IPP_TAG_TEXT));
    if (read.message.isEmpty())
        read.message = printerMessage;
    else if (!printerMessage.isEmpty() && printerMessage != read.message)
        read.message += QStringLiteral(" (") + printerMessage + QLatin1Char(')');
    *state = read;
    return true;
}

HttpPtr connectToScheduler(int timeoutMs, QString *error)
{
    errno = 0;
    HttpPtr http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              timeoutMs, nullptr));
    if (!http && error) {
        *error = QStringLiteral("%1: %2").arg(QString::fromUtf8(cupsServer()),
                                              QString::fromUtf8(cupsLastErrorString()));
    }
    if (http) {
        // A request that gets no answer gives up instead of hanging.
        httpSetTimeout(http.get(), qMax(1.0, timeoutMs / 1000.0), nullptr, nullptr);
    }
    return http;
}

DestPtr findDestination(http_t *http, const QString &wanted)
{
    const QByteArray name = wanted.toUtf8();
    return DestPtr(cupsGetNamedDest(http, wanted.isEmpty() ? nullptr : name.constData(), nullptr));
}

CupsPrinterState stateOf(const cups_dest_t *dest)
{
    CupsPrinterState state;
    state.serviceReachable = true;
    if (!dest)
        return state;
    state.found = true;
    state.name = QString::fromUtf8(dest->name);

    bool typeOk = false;
    const unsigned type = option(dest, "printer-type").toUInt(&typeOk);
    const bool remoteQueue = typeOk && (type & CUPS_PRINTER_REMOTE);
    state.remoteOrNonAdmin = remoteQueue || schedulerIsRemote() || !userIsPrinterAdmin();

    const QString reasons = option(dest, "printer-state-reasons");
    state.offline = option(dest, "printer-state") == QLatin1String("5")
                    || option(dest, "printer-is-accepting-jobs") == QLatin1String("false")
                    || reasons.split(QLatin1Char(',')).contains(QLatin1String("offline-report"));
    state.korvatek = option(dest, "printer-make-and-model").startsWith(QLatin1String("Korvatek"));
    return state;
}

namespace {

// Whether a failed connection to the scheduler was refused outright: its
// socket file is missing, or nothing listens there. A slow scheduler is
// not refused.
bool refusedOutright(int connectErrno)
{
    const char *server = cupsServer();
    if (server && server[0] == '/') {
        struct stat info;
        if (::stat(server, &info) != 0)
            return true;
    }
    return connectErrno == ECONNREFUSED || connectErrno == ENOENT;
}

QString resourceOf(const QString &uri)
{
    const QUrl url(uri);
    const QString path = url.path(QUrl::FullyEncoded);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

// An ipp:// or ipps:// URI in KV_PRINTER: the printer is asked itself.
CupsPrinterState queryDirect(const QString &uri, int timeoutMs)
{
    CupsPrinterState state;
    state.direct = true;
    state.printerUri = uri;
    QString resource;
    errno = 0;
    HttpPtr http = connectToUri(uri, timeoutMs, &resource, &state.problem);
    if (!http) {
        state.refused = errno == ECONNREFUSED;
        rememberFailure();
        return state;
    }
    PrinterAttributes attributes;
    if (!readAttributes(http.get(), uri, resource, &attributes, &state.problem)) {
        rememberFailure();
        return state;
    }
    state.serviceReachable = true;
    state.found = true;
    state.attributes = attributes;
    state.name = attributes.printerName.isEmpty() ? uri : attributes.printerName;
    state.remoteOrNonAdmin = !userIsPrinterAdmin();
    state.offline = attributes.printerState == IPP_PSTATE_STOPPED || !attributes.accepting
                    || attributes.hasReason("offline");
    state.korvatek = attributes.makeAndModel.startsWith(QLatin1String("Korvatek"));
    return state;
}

} // namespace

CupsPrinterState query(const QString &wanted, int timeoutMs)
{
    if (isDirectUri(wanted))
        return queryDirect(wanted, timeoutMs);
    errno = 0;
    HttpPtr http = connectToScheduler(timeoutMs);
    if (!http) {
        CupsPrinterState state;
        state.refused = refusedOutright(errno);
        rememberFailure();
        return state;
    }
    DestPtr dest = findDestination(http.get(), wanted);
    CupsPrinterState state = stateOf(dest.get());
    if (!dest) {
        // No destination is also what a scheduler that stopped answering
        // gives; tell the two apart.
        const ipp_status_t status = cupsLastError();
        if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL) {
            state.serviceReachable = false;
            rememberFailure();
        }
        return state;
    }

    state.printerUri = option(dest.get(), "printer-uri-supported");
    if (state.printerUri.isEmpty())
        state.printerUri = QStringLiteral("ipp://localhost/printers/") + state.name;
    state.deviceUri = option(dest.get(), "device-uri");
    PrinterAttributes queue;
    readAttributes(http.get(), state.printerUri, resourceOf(state.printerUri), &queue);
    state.attributes = queue;
    if (!isDirectUri(state.deviceUri))
        return state;

    // The queue's printer is an IPP printer: it alone knows its loaded
    // labels and its state; the queue tells what it was set up with.
    QString resource;
    HttpPtr device = connectToUri(state.deviceUri, timeoutMs, &resource, &state.problem);
    PrinterAttributes own;
    if (!device || !readAttributes(device.get(), state.deviceUri, resource, &own, &state.problem)) {
        state.deviceUnreachable = true;
        return state;
    }
    if (!own.rastersReported() && queue.rastersReported()) {
        own.rasterTypes = queue.rasterTypes;
        own.resolutions = queue.resolutions;
    }
    for (const QString &reason : qAsConst(queue.stateReasons)) {
        if (!own.stateReasons.contains(reason))
            own.stateReasons.append(reason);
    }
    own.accepting = own.accepting && queue.accepting;
    state.attributes = own;
    state.offline = state.offline || own.printerState == IPP_PSTATE_STOPPED || !own.accepting
                    || own.hasReason("offline");
    return state;
}

} // namespace CupsPrinter

CupsPrinterPoller::CupsPrinterPoller(const QString &wanted) : wanted(wanted) {}

void CupsPrinterPoller::start()
{
    timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &CupsPrinterPoller::poll);
    poll();
}

void CupsPrinterPoller::poll()
{
    const CupsPrinterState state = CupsPrinter::query(wanted, pollTimeoutMs);
    emit stateRead(state);
    timer->start(state.serviceReachable ? pollIntervalMs : retryIntervalMs);
}

CupsJobFollower::CupsJobFollower(const QString &connectUri, const QString &printerUri, int jobId,
                                 const QString &jobName)
    : connectUri(connectUri), printerUri(printerUri), jobId(jobId), jobName(jobName)
{
}

void CupsJobFollower::start()
{
    timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &CupsJobFollower::poll);
    followed.start();
    poll();
}

void CupsJobFollower::poll()
{
    QString resource;
    HttpPtr http;
    if (connectUri.isEmpty()) {
        http = CupsPrinter::connectToScheduler(pollTimeoutMs);
        resource = CupsPrinter::resourceOf(printerUri);
    } else {
        http = CupsPrinter::connectToUri(connectUri, pollTimeoutMs, &resource);
    }
    CupsPrinter::JobState state;
    if (http && CupsPrinter::readJobState(http.get(), printerUri, resource, jobId, &state))
        last = state;
    const bool ended = last.state >= IPP_JSTATE_CANCELED;
    if (ended || followed.elapsed() >= followLimitMs) {
        emit jobEnded(jobName, last.state, last.reasons, last.message);
        deleteLater();
        return;
    }
    timer->start(followIntervalMs);
}
