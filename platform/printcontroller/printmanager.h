#ifndef PRINTMANAGER_H
#define PRINTMANAGER_H

// Print jobs. A job is one PWG raster stream (image/pwg-raster, 300 dpi,
// sRGB 8 bits per colour), one raster page per image handed over. It goes
// to the spool folder (test mode, or KV_PRINT_SPOOL set: that folder, else
// Korvatek/spool under the generic data location) as job-<n>.pwg, or to a
// CUPS destination (KV_PRINTER, else the default destination).
//
// A job: initializeImagePrint(count), then printOneImageFromASet for each
// page, then finalizeMultiImagePrint(count); quitPrinting() abandons it.
// A page handed over is encoded and written off the GUI thread while the
// caller makes the next one (the next hand-over waits for it: one page at
// a time); a page that could not be written ends the job at the next
// hand-over or at finalizeMultiImagePrint.
//
// A label printer that speaks IPP Everywhere (a CUPS queue made with
// "-m everywhere", or an ipp:// / ipps:// URI in KV_PRINTER) gets what it
// prints instead: its own raster type (black_1 for one colour), one of its
// resolutions, and pages of its loaded label's size in dots, which it
// reports itself (media-col-ready / media-ready) and which then stands in
// for the supply file. Through a queue such a raster goes to the printer
// unfiltered (the scheduler's raw format; the queue's filters would turn
// it into another raster through PDF). A raw queue reports none of this
// and gets today's job: 300 dpi sRGB, each page the image's own size.
// After the last page a CUPS or IPP job is followed for up to a minute on
// the poll thread; an aborted, cancelled or stopped job comes as a print
// error.
//
// No call into the print service runs on the GUI thread: the destination
// is polled on a thread of its own, and a job's steps (lookup, creation,
// pages, closing, cancelling) run on the job thread (printjobthread.h).
// The GUI thread waits for a step only while it makes progress: after a
// second of a blocked call the job ends with an error box, and the job
// thread is left to finish on its own.

#include "kvprintcontroller_global.h"
#include "kvprinting.h"
#include "kvprintingerrors.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

class KVIPC;
class PrintController;
class PrintWidgetInterface;
class QWidget;

class KVPRINTCONTROLLER_EXPORT PrintManager : public QObject
{
    Q_OBJECT

public:
    PrintManager(bool testMode, PrintWidgetInterface *printWidget, KVIPC *ipc,
                 PrintController *controller, KVCanvasModel *canvasModel,
                 const KVPrinting::KVModuleTypes &moduleType, QWidget *parent);
    ~PrintManager() override;

    // True while the print service cannot be reached (never in spool mode).
    bool isCupsSupportNull() const;
    // True when the print service is known not to be there now, so no wait
    // for it helps: the scheduler (or the printer used directly) refused the
    // connection (its socket is missing, nothing listens), or every poll
    // failed for the last 10 s (a retry then answers at once). A scheduler
    // that is only slow is not definite before that.
    bool isCupsSupportDefinitelyNull() const;
    QString getCurrentPrinterName() const;
    // Whether the destination's printer answered the last poll: false for
    // a queue whose IPP printer does not answer, or a printer by its URI
    // that does not; true for queues of other devices and in spool mode.
    bool isPrinterAnswering() const;
    bool getCurrentPrinterIsRemoteOrNonAdmin() const;
    bool getCurrentPrinterIsOffline() const;
    bool isPrinterTypeKV() const;
    KVPrinting::PrinterType getPrinterType() const;

    void setLoadedSupplies(QString sku, QStringList ribbonSkus, QStringList ribbons, int ribbonMask,
                           int maxPrintSpeed, QList<int> colorHeats, int materialType, QSizeF size,
                           bool lidOpen);

    // What a job would print of the image.
    QImage createImageToPreview(QImage image) const;

    // The dots per inch a job's pages are drawn at: 300 x 300 in spool mode
    // and for raw queues; for an IPP Everywhere label printer one it lists
    // (300 when listed, else the nearest).
    QSize getPrintResolution() const;
    // The job is one bit a pixel (black_1): pages are best drawn without
    // antialiasing; each line is thresholded at 50 % grey.
    bool isPrintOneBit() const;
    // The raster type a job gets now: srgb_8, sgray_8 or black_1.
    QByteArray getPrintRasterType() const;
    // The raster page of a job on a label printer: the loaded label's size
    // in dots at getPrintResolution(); invalid when each page is its
    // image's own size (spool mode, raw queues).
    QSize getPrintPageSize() const;
    // The job's name (the document's file name), used from the next
    // initializeImagePrint on.
    void setJobName(const QString &name);

    // False: no job (a count of 0 or less, or a refusal with a print error).
    bool initializeImagePrint(int count);
    // False: stop sending pages.
    bool printOneImageFromASet(QImage image, int pageNumber, int indexInJob);
    void finalizeMultiImagePrint(int count);

    bool isPrintOrientation180() const;
    // Spool mode and its folder (empty with CUPS).
    bool isSpoolMode() const;
    QString spoolFolder() const;

public slots:
    void printOrientation180Changed(bool orientation180);
    void quitPrinting();

signals:
    void selectedPrinterChanged(QString printerName, bool remoteOrNonAdmin, bool offline,
                                bool printerTypeKV);
    void printPropertiesChangedSignal();
    void printErrorSignal(KVPrintingErrors::ZanthPrintError error);
    void printErrorCodeSignal(KVPrintingErrors::ZanthPrintError error, QString errorCode);
    // The job was handed over whole (spool: its file is named; CUPS: its
    // document is closed).
    void printJobSentSignal(QString printerName, int pages);
    // After each page handed over.
    void printJobProgressSignal(int pagesSent, int pageCount);
    // The destination reports the job printed (CUPS and IPP jobs only).
    void printJobCompletedSignal(QString jobName);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

#endif // PRINTMANAGER_H
