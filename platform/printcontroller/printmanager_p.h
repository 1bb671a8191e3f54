#ifndef PRINTMANAGER_P_H
#define PRINTMANAGER_P_H

// The print manager's own state, shared by its printer side
// (printmanager.cpp: the destination, its state and its supply) and its
// job side (printmanager_job.cpp: opening, writing, finishing and
// following jobs).

#include "printmanager.h"

#include "cupsprinter.h"
#include "cupsprintjob.h"
#include "kvlogger.h"
#include "printimage.h"
#include "printjob.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>

class PrintController;
class PrintJobThread;
struct SpoolPages;
class PrintWidgetInterface;
class KVIPC;
class QTimer;

// A job to the print service as the GUI thread and the job thread share it.
// The connection, the destination and the job are touched on the job
// thread only; what a step found is published under mutex.
struct QueuedCupsJob
{
    // Job thread only.
    HttpPtr http;
    DestPtr dest;
    std::unique_ptr<CupsPrintJob> job;

    QMutex mutex;
    bool probed = false;                      // the destination was looked up
    KVPrintingErrors::ZanthPrintError refusal = KVPrintingErrors::NoError;
    QString problem;
    CupsPrinterState fresh;                   // the queue's state as found
    bool createDone = false;
    bool failed = false;                      // a step failed: nothing more is sent
    PrintFailure failure;
    int pagesDone = 0;
    bool finishDone = false;
    bool finishOk = false;
    QString name;
    int jobId = 0;
    QString connectUri;
    bool cancelDone = false;

    // Set by the GUI thread: the job is given up; what is still queued for
    // it does nothing but cancel it.
    std::atomic<bool> abandoned{false};

    // GUI thread only.
    int pagesPosted = 0;
    int pageCount = 0;
};

#define PRINT_LOG(level) \
    CuteMessageLogger(loggerInstance(), Logger::level, "printmanager", __LINE__, Q_FUNC_INFO).write()

// What the loaded supply allows, from the printer's published state when
// there is a channel to it, else from what was handed over.
struct SupplyCheck
{
    bool lidOpen = false;
    bool loaded = false;
    bool palette = false;
};

struct PrintManager::Private
{
    PrintManager *q = nullptr;
    bool testMode = false;
    QPointer<PrintWidgetInterface> widget;
    QPointer<KVIPC> ipc;
    QPointer<PrintController> controller;
    KVPrinting::KVModuleTypes moduleType = KVPrinting::DocumentViewerModule;

    bool spool = false;
    QString spoolPath;
    QString wantedPrinter;          // empty: the default destination
    CupsPrinterState printer;       // as last read
    std::unique_ptr<QThread> pollThread;

    // From setLoadedSupplies.
    bool suppliesGiven = false;
    QString sku;
    QStringList ribbonSkus;
    QStringList ribbons;
    int ribbonMask = 0;
    int maxPrintSpeed = 0;
    QList<int> colorHeats;
    int materialType = 0;
    QSizeF supplySize;
    bool lidOpen = false;

    bool orientation180 = false;

    // A spool job (no print service involved): each page is written on
    // the spool writer's thread while the GUI thread makes the next one;
    // spoolPages is the page being written (printmanager_job.cpp).
    std::unique_ptr<PrintJob> job;
    std::shared_ptr<SpoolPages> spoolPages;
    // A job to the print service: run on the job thread.
    std::shared_ptr<QueuedCupsJob> cupsJob;
    std::unique_ptr<PrintJobThread> jobThread;
    // Jobs whose last step (closing the document) is still running.
    QList<std::shared_ptr<QueuedCupsJob>> finishing;
    QTimer *finishCheck = nullptr;
    QString jobName;
    int jobPageCount = 0;
    PrintPixels jobPixels = PrintPixels::Rgb8;
    QSize jobPageDots;
    // The printer supply's size, orientation and palette last told by
    // printPropertiesChangedSignal.
    bool propertiesTold = false;
    QSizeF toldSize;
    int toldOrientation = 1;
    QList<QColor> toldPalette;
    // The last poll found the print service refusing the connection.
    bool refusedSeen = false;
    // Since when the print service has not been reachable (invalid: it is).
    QElapsedTimer unreachableSince;

    // A destination that lists its own raster types (IPP Everywhere).
    bool labelPrinter() const { return !spool && printer.attributes.rastersReported(); }
    QByteArray rasterType() const;
    int resolution() const;
    QSize labelHmm() const;
    QSize labelDots() const;
    void tellPropertiesIfChanged();
    void onJobEnded(const QString &name, int state, const QStringList &reasons,
                    const QString &message);

    void applyPrinterState(const CupsPrinterState &state);
    SupplyCheck supplyCheck() const;
    QList<QColor> palette() const;
    QColor markColour() const;
    void abandonJob(bool wait = true);
    // Waits until the spool job's page being written is done; false with
    // *failure set when it failed (the job then broke).
    bool waitForSpoolPage(PrintFailure *failure);
    // Looks the destination up on the job thread; false after a refusal.
    bool probeCupsDestination(bool direct);
    bool openCupsJob(int count, const RasterSetup &setup, const CupsJobRequest &request);
    bool printCupsPage(const QImage &image);
    void finishCupsJob(int count);
    // Reports the finishing jobs whose last step ran; true when none is left.
    bool reportFinished();
    void followJob(const QString &connectUri, int jobId, const QString &name);
    bool refuse(KVPrintingErrors::ZanthPrintError error);
    bool fail(const PrintFailure &failure);
};

#endif // PRINTMANAGER_P_H
