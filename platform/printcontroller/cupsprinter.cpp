/*
 * Reads the state of one CUPS destination and reports it repeatedly. CupsPrinter::query() opens a
 * fresh connection, looks up the destination and turns its options into a CupsPrinterState, whose
 * serviceReachable and found flags tell a silent scheduler from an absent printer.
 * CupsPrinterPoller runs that query, emits the result and sets its timer for the next round,
 * sooner while the scheduler is unreachable. start() has to come before poll(), since it creates
 * the timer that poll() arms.
 */
#include "cupsprinter.h"

#include <QTimer>

#include <grp.h>
#include <unistd.h>

#include <vector>

namespace {

const int retryIntervalMs = 1000;
const int pollIntervalMs = 3000;
const int pollTimeoutMs = 2000;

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
    // With a size of 0, getgroups() only returns how many supplementary groups there are, which
    // sizes the vector for the second call. If that second call fails it returns -1 and the loop
    // below does not run.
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

namespace CupsPrinter {

HttpPtr connectToScheduler(int timeoutMs, QString *error)
{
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
    // One of the three conditions is enough to set the flag. A missing or non-numeric printer-type
    // leaves remoteQueue false, so the other two decide.
    state.remoteOrNonAdmin = remoteQueue || schedulerIsRemote() || !userIsPrinterAdmin();

    // A comma-separated list of keywords; it is split below so that only a whole entry matches,
    // not a longer keyword that contains the same text.
    const QString reasons = option(dest, "printer-state-reasons");
    state.offline = option(dest, "printer-state") == QLatin1String("5")
                    || option(dest, "printer-is-accepting-jobs") == QLatin1String("false")
                    || reasons.split(QLatin1Char(',')).contains(QLatin1String("offline-report"));
    state.korvatek = option(dest, "printer-make-and-model").startsWith(QLatin1String("Korvatek"));
    return state;
}

CupsPrinterState query(const QString &wanted, int timeoutMs)
{
    HttpPtr http = connectToScheduler(timeoutMs);
    if (!http)
        return CupsPrinterState();
    DestPtr dest = findDestination(http.get(), wanted);
    CupsPrinterState state = stateOf(dest.get());
    if (!dest) {
        // No destination is also what a scheduler that stopped answering
        // gives; tell the two apart.
        const ipp_status_t status = cupsLastError();
        if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL)
            state.serviceReachable = false;
    }
    return state;
}

} // namespace CupsPrinter

CupsPrinterPoller::CupsPrinterPoller(const QString &wanted) : wanted(wanted) {}

void CupsPrinterPoller::start()
{
    // Created here and not in the constructor, so that the timer belongs to the thread start()
    // runs in, even when the poller was moved there after construction.
    timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &CupsPrinterPoller::poll);
    poll();
}

void CupsPrinterPoller::poll()
{
    const CupsPrinterState state = CupsPrinter::query(wanted, pollTimeoutMs);
    emit stateRead(state);
    // Armed only after the query has returned, so a slow scheduler delays the next read instead of
    // letting reads pile up. The pause counts from the end of this one: 3000 ms after an answer,
    // 1000 ms without one.
    timer->start(state.serviceReachable ? pollIntervalMs : retryIntervalMs);
}
