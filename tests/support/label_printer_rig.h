#ifndef LABEL_PRINTER_RIG_H
#define LABEL_PRINTER_RIG_H

// Real label printers for tests, all in one temporary folder and each
// stopped by its process id:
// - DeviceListener: a loopback listener standing in for a printer's device
//   (what LPrint's ZPL driver writes to socket://127.0.0.1:PORT), on
//   threads of its own; it keeps every connection's bytes and times and
//   answers the driver's status queries (~HQES) with the error flags the
//   test sets.
// - LPrint: the label printer application, with HOME and TMPDIR in the
//   folder, serving on a loopback port without DNS-SD; printers are added
//   with a driver (zpl_4inch-300dpi-tt, zpl_4inch-203dpi-tt) and a device
//   listener, and their loaded labels changed as an operator would
//   (Set-Printer-Attributes of media-ready, through ipptool).
// - Cupsd: a private CUPS scheduler on a socket file in the folder, with
//   raw queues and driverless ("-m everywhere") queues.
// Missing tools are reported by LabelPrinterRig::missingTools().

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace LabelPrinterRig {

// ZPL error flags a device reports.
enum DeviceError : unsigned {
    MediaOut = 0x1,
    RibbonOut = 0x2,
    HeadOpen = 0x4,
    Paused = 0x10000
};

// The tools the rig needs that are not installed (empty: all are).
QStringList missingTools();
QString findTool(const QString &name);
// Runs a tool to its end (30 s at most); false with its output in *error.
bool runTool(const QString &tool, const QStringList &arguments, QString *error = nullptr);

class DeviceListener
{
public:
    DeviceListener();
    ~DeviceListener();
    bool listen();
    quint16 port() const { return serverPort; }
    QString deviceUri() const;
    void setErrors(unsigned flags) { errors = flags; }
    // Off: status queries go unanswered, so the printer's driver waits
    // (about 10 s) before each label, as with a device gone quiet.
    void setAnswering(bool answer) { answering = answer; }

    // A closed connection: its bytes, when its first byte came and when it
    // closed (microseconds of a steady clock, see nowUs()).
    struct Connection
    {
        QByteArray bytes;
        qint64 firstByteUs = 0;
        qint64 closedUs = 0;
    };
    // The closed connections that carried a label graphic (~DG), in order.
    QList<QByteArray> labels() const;
    QList<Connection> labelConnections() const;
    // Every closed connection's bytes, in order.
    QList<QByteArray> connections() const;
    // Waits (events running) until count labels arrived; false at the limit.
    bool waitForLabels(int count, int timeoutMs);
    static qint64 nowUs();

private:
    void run();
    void serve(int connection);

    // The device runs on threads of its own (one accepting, one for each
    // connection), so it answers the driver while the test's thread waits.
    int listener = -1;
    quint16 serverPort = 0;
    std::atomic<bool> stopping{false};
    std::atomic<unsigned> errors{0};
    std::atomic<bool> answering{true};
    std::thread acceptor;
    mutable std::mutex mutex;
    QList<Connection> closed;
};

class LPrint
{
public:
    explicit LPrint(const QString &folder);
    ~LPrint();
    bool start(QString *error);
    void stop();
    bool addPrinter(const QString &name, const QString &driver, const DeviceListener &device,
                    QString *error);
    QString uri(const QString &name) const;
    // The loaded labels, by their PWG media name (e.g. oe_4x2-label_4x2in).
    bool setMediaReady(const QString &name, const QString &media, QString *error);
    quint16 port() const { return serverPort; }
    qint64 pid() const { return server.processId(); }

private:
    QString folder;
    quint16 serverPort = 0;
    QProcess server;
};

class Cupsd
{
public:
    explicit Cupsd(const QString &folder);
    ~Cupsd();
    bool start(QString *error);
    void stop();
    QString socketPath() const { return socket; }
    // Points libcups of this process at the scheduler.
    void use() const;
    bool addRawQueue(const QString &queue, const QString &deviceUri, QString *error);
    // A driverless queue for an IPP Everywhere printer; returns once the
    // scheduler made its PPD and the queue takes jobs.
    bool addEverywhereQueue(const QString &queue, const QString &printerUri, QString *error);
    qint64 pid() const { return scheduler.processId(); }

private:
    QString folder;
    QString socket;
    QProcess scheduler;
};

} // namespace LabelPrinterRig

#endif // LABEL_PRINTER_RIG_H
