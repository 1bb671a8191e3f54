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

#include "kvprintcontroller_global.h"
#include "kvprinting.h"
#include "kvprintingerrors.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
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
    QString getCurrentPrinterName() const;
    bool getCurrentPrinterIsRemoteOrNonAdmin() const;
    bool getCurrentPrinterIsOffline() const;
    bool isPrinterTypeKV() const;
    KVPrinting::PrinterType getPrinterType() const;

    void setLoadedSupplies(QString sku, QStringList ribbonSkus, QStringList ribbons, int ribbonMask,
                           int maxPrintSpeed, QList<int> colorHeats, int materialType, QSizeF size,
                           bool lidOpen);

    // What a job would print of the image.
    QImage createImageToPreview(QImage image) const;

    // False: no job (a count of 0 or less, or a refusal with a print error).
    bool initializeImagePrint(int count);
    // False: stop sending pages.
    bool printOneImageFromASet(QImage image, int pageNumber, int indexInJob);
    void finalizeMultiImagePrint(int count);

    bool isPrintOrientation180() const;
    // The dots per inch (x, y) the job's pages are drawn at.
    QSize getPrintResolution() const;
    // The job is one bit a pixel: pages are drawn without text and vector
    // antialiasing.
    bool isPrintOneBit() const;
    // The next job's name (the document's file name), set before
    // initializeImagePrint.
    void setJobName(const QString &name);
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
    // A job was handed over whole.
    void printJobSentSignal(QString printerName, int pages);
    void printJobProgressSignal(int pagesSent, int pageCount);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

#endif // PRINTMANAGER_H
