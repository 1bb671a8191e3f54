/*
 * Speaks IPP to a CUPS scheduler or directly to a printer and turns the answers into
 * PrinterAttributes and JobState. connectToUri opens a connection, ask sends one request and drops
 * unsuccessful answers, and readAttributes and readJobState copy their fields out before the
 * response is freed, leaving defaults where an attribute is absent. CupsJobFollower repeats the
 * job reading on a new connection each time and keeps the last good one until the job ends or its
 * time is up.
 */
#include "cupsprinter.h"

#include "cupsapi.h"

#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstring>

namespace {

const int requestTimeoutMs = 2000;
// A finished job is followed this long at most, read this often.
const qint64 followLimitMs = 60000;
// Counted from the end of one reading to the start of the next, so slow answers stretch the
// rhythm.
const int followIntervalMs = 1000;

struct IppFreer
{
    void operator()(ipp_t *ipp) const { CupsApi::use().ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppFreer>;

// A missing attribute gives an empty string: ippGetString returns null for it and fromUtf8 accepts
// null. Callers can therefore pass the result of ippFindAttribute unchecked.
QString ippText(ipp_attribute_t *attribute, int index = 0)
{
    return QString::fromUtf8(CupsApi::use().ippGetString(attribute, index, nullptr));
}

QStringList ippTexts(ipp_attribute_t *attribute)
{
    QStringList texts;
    for (int i = 0; attribute && i < CupsApi::use().ippGetCount(attribute); ++i)
        texts.append(ippText(attribute, i));
    return texts;
}

// A keyword's state reason without its severity suffix.
QString plainReason(QString reason)
{
    // At most one suffix is removed: "media-empty-warning" becomes "media-empty", which is the
    // form that hasReason compares with. A reason without a suffix stays as it is.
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
    // Only plain integers match. A size given as a range, as for custom media, is not found and
    // yields the invalid QSize, which callers read as no size reported.
    ipp_attribute_t *x = CupsApi::use().ippFindAttribute(mediaSize, "x-dimension", IPP_TAG_INTEGER);
    ipp_attribute_t *y = CupsApi::use().ippFindAttribute(mediaSize, "y-dimension", IPP_TAG_INTEGER);
    if (!x || !y)
        return QSize();
    const QSize size(CupsApi::use().ippGetInteger(x, 0), CupsApi::use().ippGetInteger(y, 0));
    return CupsPrinter::isLabelSize(size) ? size : QSize();
}

} // namespace

// Every field takes part, and lists must also agree in order. A field added to the struct has to
// be added here too, or a change in it goes unnoticed.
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

bool isLabelSize(const QSize &hmm)
{
    // Two metres either way is far beyond any label or roll a printer holds
    // as one page; such a size is a printer's fault, not a label.
    const int maxHmm = 200000;
    // Both limits are checked on both sides: a 4 by 6 inch label is 10160 by 15240 and passes,
    // 200000 still passes, while 200001 or 0 on either side fails.
    return hmm.width() > 0 && hmm.height() > 0 && hmm.width() <= maxHmm && hmm.height() <= maxHmm;
}

QString resourceOf(const QString &uri)
{
    const QUrl url(uri);
    const QString path = url.path(QUrl::FullyEncoded);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

HttpPtr connectToUri(const QString &uri, int timeoutMs, QString *resource, QString *error)
{
    if (!CupsApi::load()) {
        if (error)
            *error = libraryMissing();
        return nullptr;
    }
    char scheme[32];
    char userpass[256];
    char host[256];
    char path[1024];
    int port = 0;
    const QByteArray text = uri.toUtf8();
    // Statuses below HTTP_URI_STATUS_OK are errors, including a part too long for its buffer.
    // Those above it are only warnings, such as a missing resource, and are let through.
    if (CupsApi::use().httpSeparateURI(HTTP_URI_CODING_ALL, text.constData(), scheme, sizeof(scheme), userpass,
                        sizeof(userpass), host, sizeof(host), &port, path, sizeof(path))
        < HTTP_URI_STATUS_OK) {
        if (error)
            *error = QStringLiteral("%1: not a printer URI").arg(uri);
        return nullptr;
    }
    // An ipps URI is encrypted from the start; with any other scheme encryption is used only if
    // the server asks for it.
    const bool secure = qstrcmp(scheme, "ipps") == 0;
    HttpPtr http(CupsApi::use().httpConnect2(host, port, nullptr, AF_UNSPEC,
                              secure ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED, 1,
                              timeoutMs, nullptr));
    if (!http) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(uri, QString::fromLocal8Bit(strerror(errno)));
        return nullptr;
    }
    // The timeout given to httpConnect2 covers connecting only; this one covers the waits for
    // answers afterwards. It is at least one second: 500 ms becomes 1.0 and 2000 ms becomes 2.0.
    CupsApi::use().httpSetTimeout(http.get(), qMax(1.0, timeoutMs / 1000.0), nullptr, nullptr);
    if (resource)
        *resource = QString::fromUtf8(path);
    return http;
}

// Asks the printer at printerUri (reached through http at resource) for
// the wanted attributes of itself, or of job jobId when it is above 0; null
// when it gives no successful answer.
static IppPtr ask(http_t *http, ipp_op_t operation, const QString &printerUri, const QString &resource,
                  int jobId, const char *const *wanted, int wantedCount)
{
    ipp_t *request = CupsApi::use().ippNewRequest(operation);
    const QByteArray uri = printerUri.toUtf8();
    // The target comes first among the attributes added here, with job-id right after it, as IPP
    // expects printer-uri and job-id ahead of the other operation attributes.
    CupsApi::use().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    if (jobId > 0)
        CupsApi::use().ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    CupsApi::use().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 CupsApi::use().cupsUser());
    CupsApi::use().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", wantedCount,
                  nullptr, wanted);
    const QByteArray path = resource.toUtf8();
    // cupsDoRequest frees the request whatever the outcome, so it must not be deleted here; only
    // the response is owned.
    IppPtr response(CupsApi::use().cupsDoRequest(http, request, path.isEmpty() ? "/" : path.constData()));
    if (!response || CupsApi::use().ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING)
        return nullptr;
    return response;
}

bool readAttributes(http_t *http, const QString &printerUri, const QString &resource,
                    PrinterAttributes *attributes, QString *error)
{
    static const char *const wanted[] = {
        "pwg-raster-document-type-supported", "pwg-raster-document-resolution-supported",
        "printer-resolution-supported", "media-col-ready", "media-ready", "printer-state",
        "printer-state-reasons", "printer-is-accepting-jobs", "printer-name",
        "printer-make-and-model", "marker-names", "marker-types", "marker-levels"};
    IppPtr response = ask(http, IPP_OP_GET_PRINTER_ATTRIBUTES, printerUri, resource, 0, wanted,
                          int(sizeof(wanted) / sizeof(wanted[0])));
    if (!response) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(printerUri, QString::fromUtf8(CupsApi::use().cupsLastErrorString()));
        return false;
    }
    ipp_t *r = response.get();
    // Filled separately and copied out at the end, so the caller's attributes stay untouched on
    // failure and no values from an earlier reading survive a success.
    PrinterAttributes read;
    read.answered = true;
    read.rasterTypes = ippTexts(CupsApi::use().ippFindAttribute(r, "pwg-raster-document-type-supported", IPP_TAG_KEYWORD));
    ipp_attribute_t *resolutions =
        CupsApi::use().ippFindAttribute(r, "pwg-raster-document-resolution-supported", IPP_TAG_RESOLUTION);
    // The general resolutions stand in only when the printer lists none for PWG raster.
    if (!resolutions)
        resolutions = CupsApi::use().ippFindAttribute(r, "printer-resolution-supported", IPP_TAG_RESOLUTION);
    for (int i = 0; resolutions && i < CupsApi::use().ippGetCount(resolutions); ++i) {
        int y = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        int x = CupsApi::use().ippGetResolution(resolutions, i, &y, &units);
        // Values per centimetre are converted and rounded: 118 becomes 299.72 and is stored as
        // 300. Only the x value is kept, and repeats are dropped, so 300x300 and 300x600 leave a
        // single 300.
        if (units == IPP_RES_PER_CM)
            x = qRound(x * 2.54);
        if (x > 0 && !read.resolutions.contains(x))
            read.resolutions.append(x);
    }
    if (ipp_attribute_t *ready = CupsApi::use().ippFindAttribute(r, "media-col-ready", IPP_TAG_BEGIN_COLLECTION)) {
        // Only the first ready medium is looked at, even when the printer lists several.
        ipp_t *col = CupsApi::use().ippGetCollection(ready, 0);
        ipp_attribute_t *size = CupsApi::use().ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION);
        read.loadedMediaHmm = mediaSizeOf(size ? CupsApi::use().ippGetCollection(size, 0) : nullptr);
        // IPP_TAG_ZERO matches a value of any type, since media names may arrive as keywords or as
        // names.
        read.loadedMediaName = ippText(CupsApi::use().ippFindAttribute(col, "media-size-name", IPP_TAG_ZERO));
    }
    if (ipp_attribute_t *ready = CupsApi::use().ippFindAttribute(r, "media-ready", IPP_TAG_ZERO)) {
        const QString name = ippText(ready);
        // media-ready only fills gaps: a size or name taken from media-col-ready above wins.
        if (!read.loadedMediaHmm.isValid()) {
            const QByteArray key = name.toUtf8();
            // PWG names carry their dimensions, so "oe_4x6-label_4x6in" yields 10160 by 15240 in
            // the same hundredths of a millimetre.
            if (pwg_media_t *media = CupsApi::use().pwgMediaForPWG(key.constData())) {
                if (isLabelSize(QSize(media->width, media->length)))
                    read.loadedMediaHmm = QSize(media->width, media->length);
            }
        }
        if (read.loadedMediaName.isEmpty())
            read.loadedMediaName = name;
    }
    if (ipp_attribute_t *state = CupsApi::use().ippFindAttribute(r, "printer-state", IPP_TAG_ENUM))
        read.printerState = CupsApi::use().ippGetInteger(state, 0);
    for (const QString &reason : ippTexts(CupsApi::use().ippFindAttribute(r, "printer-state-reasons", IPP_TAG_KEYWORD))) {
        // "none" is dropped so that an empty list means there is nothing to report.
        if (reason != QLatin1String("none"))
            read.stateReasons.append(plainReason(reason));
    }
    // A printer that does not say is taken as accepting, the field's default.
    if (ipp_attribute_t *accepting = CupsApi::use().ippFindAttribute(r, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        read.accepting = CupsApi::use().ippGetBoolean(accepting, 0);
    read.printerName = ippText(CupsApi::use().ippFindAttribute(r, "printer-name", IPP_TAG_NAME));
    read.makeAndModel = ippText(CupsApi::use().ippFindAttribute(r, "printer-make-and-model", IPP_TAG_TEXT));
    read.markerNames = ippTexts(CupsApi::use().ippFindAttribute(r, "marker-names", IPP_TAG_NAME));
    read.markerTypes = ippTexts(CupsApi::use().ippFindAttribute(r, "marker-types", IPP_TAG_KEYWORD));
    // The three marker lists are filled independently and may differ in length, so check each
    // index against the list it is used on.
    if (ipp_attribute_t *levels = CupsApi::use().ippFindAttribute(r, "marker-levels", IPP_TAG_INTEGER)) {
        for (int i = 0; i < CupsApi::use().ippGetCount(levels); ++i)
            read.markerLevels.append(CupsApi::use().ippGetInteger(levels, i));
    }
    *attributes = read;
    return true;
}

bool readJobState(http_t *http, const QString &printerUri, const QString &resource, int jobId,
                  JobState *state, QString *error)
{
    static const char *const wanted[] = {"job-state", "job-state-reasons", "job-state-message",
                                         "job-printer-state-message"};
    IppPtr response = ask(http, IPP_OP_GET_JOB_ATTRIBUTES, printerUri, resource, jobId, wanted,
                          int(sizeof(wanted) / sizeof(wanted[0])));
    if (!response) {
        if (error)
            *error = QString::fromUtf8(CupsApi::use().cupsLastErrorString());
        return false;
    }
    JobState read;
    // Without job-state the state stays 0, which the follower does not take as an end.
    if (ipp_attribute_t *s = CupsApi::use().ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM))
        read.state = CupsApi::use().ippGetInteger(s, 0);
    read.reasons = ippTexts(CupsApi::use().ippFindAttribute(response.get(), "job-state-reasons", IPP_TAG_KEYWORD));
    read.message = ippText(CupsApi::use().ippFindAttribute(response.get(), "job-state-message", IPP_TAG_TEXT));
    const QString printerMessage =
        ippText(CupsApi::use().ippFindAttribute(response.get(), "job-printer-state-message", IPP_TAG_TEXT));
    // Both messages are kept when they differ: "Stopped" and "Out of paper" become "Stopped (Out
    // of paper)". Equal ones appear once, and a lone one stands by itself.
    if (read.message.isEmpty())
        read.message = printerMessage;
    else if (!printerMessage.isEmpty() && printerMessage != read.message)
        read.message += QStringLiteral(" (") + printerMessage + QLatin1Char(')');
    *state = read;
    return true;
}

} // namespace CupsPrinter

CupsJobFollower::CupsJobFollower(const QString &connectUri, const QString &printerUri, int jobId,
                                 const QString &jobName)
    : connectUri(connectUri), printerUri(printerUri), jobId(jobId), jobName(jobName)
{
}

void CupsJobFollower::start()
{
    // The timer is made and started here rather than in the constructor, so start must run in the
    // thread the object lives in; a QTimer cannot be started from another one.
    timer = new QTimer(this);
    // Single shot, and started again only at the end of poll, so readings never pile up behind a
    // slow printer.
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
        http = CupsPrinter::connectToScheduler(requestTimeoutMs);
        // The scheduler connection carries no resource, so it is taken from the job's printer URI;
        // a direct connection gets it from connectUri instead.
        resource = CupsPrinter::resourceOf(printerUri);
    } else {
        http = CupsPrinter::connectToUri(connectUri, requestTimeoutMs, &resource);
    }
    CupsPrinter::JobState state;
    // A failed connection or reading leaves last alone, so one missed answer costs a single
    // interval and the final report still carries the latest known state.
    if (http && CupsPrinter::readJobState(http.get(), printerUri, resource, jobId, &state))
        last = state;
    // Cancelled, aborted and completed are the highest job states, 7 to 9. Pending, held,
    // processing and stopped, 3 to 6, keep the follower going.
    const bool ended = last.state >= IPP_JSTATE_CANCELED;
    if (ended || followed.elapsed() >= followLimitMs) {
        emit jobEnded(jobName, last.state, last.reasons, last.message);
        // The object deletes itself after its single report, so it must be created with new and
        // not be deleted or used by its creator afterwards.
        deleteLater();
        return;
    }
    timer->start(followIntervalMs);
}
