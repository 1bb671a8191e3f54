#include "cupsprinter.h"

#include "cupsapi.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <grp.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

// Goes through the loaded table like the other libcups calls; an open connection comes from that
// table, so it is filled by then.
void HttpCloser::operator()(http_t *http) const
{
    CupsApi::use().httpClose(http);
}

void DestFreer::operator()(cups_dest_t *dest) const
{
    // A single destination is freed as an array of one, together with its options.
    CupsApi::use().cupsFreeDests(1, dest);
}

void DestInfoFreer::operator()(cups_dinfo_t *info) const
{
    CupsApi::use().cupsFreeDestInfo(info);
}

namespace {

const int retryIntervalMs = 1000;
const int pollIntervalMs = 3000;
const int pollTimeoutMs = 2000;
// How long a connection refused or not is waited for when telling a
// refusing print service from a slow one.
const int refusalProbeMs = 500;
// A failure to reach the print service is remembered this long.
const qint64 failureMemoryMs = 5000;

// since stays invalid until the first failure, which failedRecently() takes as no failure.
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

} // namespace

namespace CupsPrinter {

void rememberFailure()
{
    FailureMemory &memory = failureMemory();
    QMutexLocker lock(&memory.mutex);
    // Each failure starts the time again: failures at 0 s and 4 s keep failedRecently() true until
    // 9 s.
    memory.since.start();
}

} // namespace CupsPrinter

namespace {

// Whether the user may administer printers: root or a member of the
// scheduler's usual administration group.
bool userIsPrinterAdmin()
{
    if (geteuid() == 0)
        return true;
    const group *admin = getgrnam("lpadmin");
    if (!admin)
        return false;
    // Copied at once, because getgrnam() returns a static record that a later lookup may
    // overwrite.
    const gid_t adminGid = admin->gr_gid;
    // Asked separately, since getgroups() need not list the effective group.
    if (getegid() == adminGid)
        return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // If the list has grown since it was counted, this returns -1, the loop does not run and the
    // answer is no.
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
    // cupsServer() gives a socket path or a host name. A name other than the loopback forms below
    // counts as remote, even if it is this machine's own.
    const QString server = QString::fromUtf8(CupsApi::use().cupsServer());
    return !(server.startsWith(QLatin1Char('/')) || server == QLatin1String("localhost")
             || server.startsWith(QLatin1String("127.")) || server == QLatin1String("::1")
             || server == QLatin1String("[::1]"));
}

// An option the destination lacks gives an empty string, so callers need no null check.
QString option(const cups_dest_t *dest, const char *name)
{
    return QString::fromUtf8(CupsApi::use().cupsGetOption(name, dest->num_options, dest->options));
}

} // namespace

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

QString libraryMissing()
{
    return QStringLiteral("The print service library cannot be loaded: ") + CupsApi::loadError();
}

HttpPtr connectToScheduler(int timeoutMs, QString *error)
{
    if (!CupsApi::load()) {
        if (error)
            *error = libraryMissing();
        return nullptr;
    }
    // Cleared so that the value query() reads after a failed connection is not left over from an
    // earlier call.
    errno = 0;
    HttpPtr http(CupsApi::use().httpConnect2(CupsApi::use().cupsServer(), CupsApi::use().ippPort(), nullptr, AF_UNSPEC, CupsApi::use().cupsEncryption(), 1,
                              timeoutMs, nullptr));
    if (!http && error) {
        *error = QStringLiteral("%1: %2").arg(QString::fromUtf8(CupsApi::use().cupsServer()),
                                              QString::fromUtf8(CupsApi::use().cupsLastErrorString()));
    }
    // The limit is in seconds and at least one: 2000 ms gives 2.0, 500 ms gives 1.0. The timeout
    // given to httpConnect2() covers only the connecting.
    if (http) {
        // A request that gets no answer gives up instead of hanging.
        CupsApi::use().httpSetTimeout(http.get(), qMax(1.0, timeoutMs / 1000.0), nullptr, nullptr);
    }
    return http;
}

DestPtr findDestination(http_t *http, const QString &wanted)
{
    const QByteArray name = wanted.toUtf8();
    // A null name asks for the default destination. name keeps the UTF-8 bytes alive during the
    // call.
    return DestPtr(CupsApi::use().cupsGetNamedDest(http, wanted.isEmpty() ? nullptr : name.constData(), nullptr));
}

CupsPrinterState stateOf(const cups_dest_t *dest)
{
    CupsPrinterState state;
    // Assumes that the scheduler was asked; query() takes this back when the missing destination
    // turns out to be a service error.
    state.serviceReachable = true;
    if (!dest)
        return state;
    state.found = true;
    state.name = QString::fromUtf8(dest->name);

    bool typeOk = false;
    // The type is a bit mask written as a decimal number; when it is missing or unreadable the
    // queue counts as local.
    const unsigned type = option(dest, "printer-type").toUInt(&typeOk);
    const bool remoteQueue = typeOk && (type & CUPS_PRINTER_REMOTE);
    state.remoteOrNonAdmin = remoteQueue || schedulerIsRemote() || !userIsPrinterAdmin();

    const QString reasons = option(dest, "printer-state-reasons");
    // State 5 is "stopped" in IPP. Missing options match none of these tests, so a printer that
    // reports nothing counts as online.
    state.offline = option(dest, "printer-state") == QLatin1String("5")
                    || option(dest, "printer-is-accepting-jobs") == QLatin1String("false")
                    || reasons.split(QLatin1Char(',')).contains(QLatin1String("offline-report"));
    state.korvatek = option(dest, "printer-make-and-model").startsWith(QLatin1String("Korvatek"));
    return state;
}

namespace {

struct AddressesFreer
{
    void operator()(addrinfo *list) const { ::freeaddrinfo(list); }
};

// Whether every address of host refuses a TCP connection to port: nothing
// listens there. libcups does not tell this from other failures (the
// connection's error is gone once it has closed its sockets), so it is
// asked again here, briefly.
bool tcpRefused(const QByteArray &host, int port)
{
    // An IPv6 address may come in brackets, which getaddrinfo() does not take: "[::1]" becomes
    // "::1".
    QByteArray name = host;
    if (name.startsWith('[') && name.endsWith(']'))
        name = name.mid(1, name.size() - 2);
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // Without a usable host, port or lookup nothing is known about a refusal, so the answer is no.
    if (name.isEmpty() || port <= 0
        || ::getaddrinfo(name.constData(), QByteArray::number(port).constData(), &hints, &found) != 0) {
        return false;
    }
    std::unique_ptr<addrinfo, AddressesFreer> addresses(found);
    bool refused = false;
    for (const addrinfo *address = addresses.get(); address; address = address->ai_next) {
        // Non-blocking, so that connect() returns at once and poll() below limits the wait.
        const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                address->ai_protocol);
        if (fd < 0)
            return false;
        int error = 0;
        if (::connect(fd, address->ai_addr, address->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                pollfd ready = {fd, POLLOUT, 0};
                // Stands if poll() runs out of time, so a silent address is not a refusal.
                // Otherwise SO_ERROR gives the outcome: 0 when connected, ECONNREFUSED when
                // refused.
                error = ETIMEDOUT;
                if (::poll(&ready, 1, refusalProbeMs) == 1) {
                    socklen_t length = sizeof error;
                    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                        error = errno;
                }
            }
        }
        ::close(fd);
        // One address that connects, times out or fails in another way settles it.
        if (error != ECONNREFUSED)
            return false;
        refused = true;
    }
    return refused;
}

// Whether a failed connection to the scheduler was refused outright: its
// socket file is missing, or nothing listens there. A slow scheduler is
// not refused.
bool refusedOutright(int connectErrno)
{
    const char *server = CupsApi::use().cupsServer();
    if (server && server[0] == '/') {
        struct stat info;
        if (::stat(server, &info) != 0)
            return true;
        // The socket file is there now, but ENOENT still counts: it may have been missing when the
        // connection was tried.
        return connectErrno == ECONNREFUSED || connectErrno == ENOENT;
    }
    return connectErrno == ECONNREFUSED || tcpRefused(QByteArray(server ? server : ""), CupsApi::use().ippPort());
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
        const QUrl url(uri);
        // A URI that names no port is probed on 631, the IPP port.
        state.refused = errno == ECONNREFUSED
                        || tcpRefused(url.host(QUrl::FullyEncoded).toUtf8(), url.port(631));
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
    // No queue or scheduler is involved here, so only the user's own rights count.
    state.remoteOrNonAdmin = !userIsPrinterAdmin();
    state.offline = attributes.printerState == IPP_PSTATE_STOPPED || !attributes.accepting
                    || attributes.hasReason("offline");
    state.korvatek = attributes.makeAndModel.startsWith(QLatin1String("Korvatek"));
    return state;
}

} // namespace

// The system can accept a connection while the scheduler itself hangs, so only a completed request
// shows that it works.
bool schedulerAnswers(http_t *http)
{
    const CupsApi::Functions &cups = CupsApi::use();
    ipp_t *request = cups.ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    static const char *const wanted[] = {"printer-name"};
    cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr,
                       wanted);
    // Any answer, a "not found" too, is an answer.
    ipp_t *response = cups.cupsDoRequest(http, request, "/");
    if (!response)
        return false;
    // Only the response is freed here; cupsDoRequest() has already freed the request.
    cups.ippDelete(response);
    return true;
}

CupsPrinterState query(const QString &wanted, int timeoutMs)
{
    if (!CupsApi::load()) {
        // Without libcups no print service can be reached: as definite a
        // no as a refused connection.
        CupsPrinterState state;
        state.direct = isDirectUri(wanted);
        state.refused = true;
        state.problem = libraryMissing();
        rememberFailure();
        return state;
    }
    if (isDirectUri(wanted))
        return queryDirect(wanted, timeoutMs);
    errno = 0;
    HttpPtr http = connectToScheduler(timeoutMs);
    if (!http) {
        CupsPrinterState state;
        // errno is read right after the failed connection; another call in between could change
        // it.
        state.refused = refusedOutright(errno);
        rememberFailure();
        return state;
    }
    if (!schedulerAnswers(http.get())) {
        // Connected, but no answer in time: a slow scheduler, not a refusal.
        CupsPrinterState state;
        state.problem = QString::fromUtf8(CupsApi::use().cupsLastErrorString());
        rememberFailure();
        return state;
    }
    DestPtr dest = findDestination(http.get(), wanted);
    CupsPrinterState state = stateOf(dest.get());
    if (!dest) {
        // No destination is also what a scheduler that stopped answering
        // gives; tell the two apart.
        const ipp_status_t status = CupsApi::use().cupsLastError();
        // Read before a further request replaces the status. Any other status, such as "not
        // found", leaves the service reachable with no such printer.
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
    // The result is not checked: name and offline state already come from the destination's
    // options.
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
        // The scheduler did answer, so the service stays reachable, no failure is remembered and
        // the queue's attributes are kept.
        state.deviceUnreachable = true;
        return state;
    }
    // Types and resolutions are taken over together, so that both come from the same source.
    if (!own.rastersReported() && queue.rastersReported()) {
        own.rasterTypes = queue.rasterTypes;
        own.resolutions = queue.resolutions;
    }
    // Adds the queue's reasons without duplicates: "a" from the device and "a", "b" from the queue
    // give "a", "b". This comes before the offline test below, which then sees both.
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
    // Made here rather than in the constructor, so that the timer belongs to the thread start()
    // runs in. poll() uses it, so it must exist before the first poll.
    timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &CupsPrinterPoller::poll);
    poll();
}

void CupsPrinterPoller::poll()
{
    // Blocks this thread until the query ends, which can take longer than one timeout as several
    // steps may each wait.
    const CupsPrinterState state = CupsPrinter::query(wanted, pollTimeoutMs);
    emit stateRead(state);
    // Started only after the query, so polls never overlap: the next comes 3 s after a reachable
    // service's answer, or 1 s after a failure. An unreachable device behind a working scheduler
    // keeps the 3 s.
    timer->start(state.serviceReachable ? pollIntervalMs : retryIntervalMs);
}
