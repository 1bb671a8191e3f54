#ifndef CUPSPRINTER_H
#define CUPSPRINTER_H

// The print service side of the manager: connections to the CUPS
// scheduler, the selected destination and its state, and a poller that
// reads that state on a worker thread.

#include <QMetaType>
#include <QObject>
#include <QString>

#include <cups/cups.h>

#include <memory>

struct HttpCloser
{
    void operator()(http_t *http) const { httpClose(http); }
};
struct DestFreer
{
    void operator()(cups_dest_t *dest) const { cupsFreeDests(1, dest); }
};
struct DestInfoFreer
{
    void operator()(cups_dinfo_t *info) const { cupsFreeDestInfo(info); }
};
using HttpPtr = std::unique_ptr<http_t, HttpCloser>;
using DestPtr = std::unique_ptr<cups_dest_t, DestFreer>;
using DestInfoPtr = std::unique_ptr<cups_dinfo_t, DestInfoFreer>;

// What the manager knows of its destination.
struct CupsPrinterState
{
    bool serviceReachable = false;
    bool found = false;            // the destination exists
    QString name;
    bool remoteOrNonAdmin = false;
    bool offline = false;
    bool korvatek = false;         // make and model begins with "Korvatek"

    bool sameAs(const CupsPrinterState &other) const
    {
        return serviceReachable == other.serviceReachable && found == other.found
               && name == other.name && remoteOrNonAdmin == other.remoteOrNonAdmin
               && offline == other.offline && korvatek == other.korvatek;
    }
};
Q_DECLARE_METATYPE(CupsPrinterState)

namespace CupsPrinter {

// A connection to the scheduler that libcups is set up for (CUPS_SERVER,
// client.conf, the local socket), or null with the reason in *error.
HttpPtr connectToScheduler(int timeoutMs, QString *error = nullptr);

// The destination called wanted, or the default destination when wanted is
// empty; null when there is none.
DestPtr findDestination(http_t *http, const QString &wanted);

// The state of a destination found on a reachable scheduler.
CupsPrinterState stateOf(const cups_dest_t *dest);

// Connects and reads the destination's state in one go.
CupsPrinterState query(const QString &wanted, int timeoutMs);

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

#endif // CUPSPRINTER_H
