#ifndef CUPSPRINTER_H
#define CUPSPRINTER_H

// The print service side of the manager: connections to the CUPS
// scheduler, the selected destination and its state, and a poller that
// reads that state on a worker thread.

#include <QElapsedTimer>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include "kvprintcontroller_global.h"

// libcups's types; its functions are reached through cupsapi.h.
#include <cups/cups.h>

#include <memory>

struct HttpCloser
{
    void operator()(http_t *http) const;
};
struct DestFreer
{
    void operator()(cups_dest_t *dest) const;
};
struct DestInfoFreer
{
    void operator()(cups_dinfo_t *info) const;
};
using HttpPtr = std::unique_ptr<http_t, HttpCloser>;
using DestPtr = std::unique_ptr<cups_dest_t, DestFreer>;
using DestInfoPtr = std::unique_ptr<cups_dinfo_t, DestInfoFreer>;

// What a destination that speaks IPP reports of itself: an IPP Everywhere
// printer (through its CUPS queue or its own URI) reports its raster types
// and resolutions; a raw queue reports none of them.
struct PrinterAttributes
{
    bool answered = false;            // the attributes were read
    QStringList rasterTypes;          // pwg-raster-document-type-supported
    QList<int> resolutions;           // dots per inch, as listed
    QSize loadedMediaHmm;             // hundredths of a millimetre; invalid: none reported
    QString loadedMediaName;          // media-ready, or media-col-ready's media-size-name
    int printerState = 0;             // 3 idle, 4 processing, 5 stopped; 0 unknown
    QStringList stateReasons;         // without "none" and the -report/-warning/-error suffixes
    bool accepting = true;
    QString printerName;
    QString makeAndModel;
    QStringList markerNames;
    QStringList markerTypes;
    QList<int> markerLevels;

    // The destination takes PWG raster of its own kinds.
    bool rastersReported() const { return !rasterTypes.isEmpty(); }
    bool hasReason(const char *reason) const { return stateReasons.contains(QLatin1String(reason)); }

    bool operator==(const PrinterAttributes &other) const;
    bool operator!=(const PrinterAttributes &other) const { return !(*this == other); }
};
Q_DECLARE_METATYPE(PrinterAttributes)

// What the manager knows of its destination.
struct CupsPrinterState
{
    bool serviceReachable = false;
    bool found = false;            // the destination exists
    QString name;
    bool remoteOrNonAdmin = false;
    bool offline = false;
    bool korvatek = false;         // make and model begins with "Korvatek"

    // The scheduler (or, used directly, the printer) refused the
    // connection: a definite no, not a slow answer.
    bool refused = false;
    // An ipp:// or ipps:// URI used directly, without a scheduler.
    bool direct = false;
    // The URI jobs go to: the queue's printer-uri-supported, or the URI
    // used directly.
    QString printerUri;
    // The queue's device (empty for a direct URI).
    QString deviceUri;
    // The queue's device is an IPP printer that did not answer.
    bool deviceUnreachable = false;
    QString problem;
    // The printer's own attributes: its device's when the queue's device is
    // an IPP printer that answered, else the queue's.
    PrinterAttributes attributes;

    bool sameAs(const CupsPrinterState &other) const
    {
        return serviceReachable == other.serviceReachable && found == other.found
               && name == other.name && remoteOrNonAdmin == other.remoteOrNonAdmin
               && offline == other.offline && korvatek == other.korvatek;
    }
};
Q_DECLARE_METATYPE(CupsPrinterState)

namespace CupsPrinter {

// Why no print service can be reached when libcups cannot be loaded.
QString libraryMissing();

// A connection to the scheduler that libcups is set up for (CUPS_SERVER,
// client.conf, the local socket), or null with the reason in *error.
HttpPtr connectToScheduler(int timeoutMs, QString *error = nullptr);

// Whether the scheduler on http answers a request in time. Ask before
// findDestination: libcups reports a lookup that got no answer as a
// missing destination, and for a named one then looks through every
// destination it can find, with waits of its own beyond the connection's
// timeout (two minutes against a scheduler that never answers).
bool schedulerAnswers(http_t *http);

// The destination called wanted, or the default destination when wanted is
// empty; null when there is none.
DestPtr findDestination(http_t *http, const QString &wanted);

// The state of a destination found on a reachable scheduler.
CupsPrinterState stateOf(const cups_dest_t *dest);

// Connects and reads the destination's state in one go. wanted may be an
// ipp:// or ipps:// URI, read directly.
CupsPrinterState query(const QString &wanted, int timeoutMs);

// Whether wanted names a printer by its IPP URI rather than a queue.
bool isDirectUri(const QString &wanted);

// A connection to the host of an ipp:// or ipps:// URI; *resource gets
// the URI's resource.
HttpPtr connectToUri(const QString &uri, int timeoutMs, QString *resource, QString *error = nullptr);

// The attributes of the printer at printerUri (resource on http).
bool readAttributes(http_t *http, const QString &printerUri, const QString &resource,
                    PrinterAttributes *attributes, QString *error = nullptr);

// Whether a failure to reach the print service was seen in this process
// within the last few seconds (a retry then answers at once).
bool failedRecently();
void rememberFailure();

// Whether a media size a printer reports (hundredths of a millimetre) can
// be a label: above 0 and at most 2 m either way. Others are not taken.
KVPRINTCONTROLLER_EXPORT bool isLabelSize(const QSize &hmm);

// The resource part of a URI ("/" when it has none).
QString resourceOf(const QString &uri);

// A job's state as the destination reports it.
struct JobState
{
    int state = 0;          // ipp_jstate_t; 0 unknown
    QStringList reasons;
    QString message;
};
bool readJobState(http_t *http, const QString &printerUri, const QString &resource, int jobId,
                  JobState *state, QString *error = nullptr);


} // namespace CupsPrinter

// Reads the destination's state on the thread it lives in: every second
// while the scheduler cannot be reached, every few seconds after that.
class CupsPrinterPoller : public QObject
{
    Q_OBJECT

public:
    explicit CupsPrinterPoller(const QString &wanted);

public slots:
    void start();

signals:
    void stateRead(CupsPrinterState state);

private:
    void poll();

    QString wanted;
    class QTimer *timer = nullptr;
};

// Follows a job after its last page until it ends at the destination, or
// for at most a minute, on the thread it lives in. Reports once.
class CupsJobFollower : public QObject
{
    Q_OBJECT

public:
    // connectUri: the URI whose host is asked (empty: the scheduler).
    CupsJobFollower(const QString &connectUri, const QString &printerUri, int jobId,
                    const QString &jobName);

public slots:
    void start();

signals:
    // state: ipp_jstate_t as last read (0 when never read).
    void jobEnded(QString jobName, int state, QStringList reasons, QString message);

private:
    void poll();

    QString connectUri;
    QString printerUri;
    int jobId = 0;
    QString jobName;
    class QTimer *timer = nullptr;
    QElapsedTimer followed;
    CupsPrinter::JobState last;
};

#endif // CUPSPRINTER_H
