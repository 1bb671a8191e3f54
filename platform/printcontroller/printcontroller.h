#ifndef PRINTCONTROLLER_H
#define PRINTCONTROLLER_H

// What the print manager and the application learn about the loaded supply
// and how it is to be printed.

#include "kvprintcontroller_global.h"
#include "kvprinting.h"
#include "kvprintingerrors.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>

class KVIPC;

class KVPRINTCONTROLLER_EXPORT PrintController : public QObject
{
    Q_OBJECT

public:
    explicit PrintController(QObject *parent = nullptr) : QObject(parent) {}
    ~PrintController() override = default;

    virtual void setRunningKvipc(KVIPC *ipc) = 0;
    virtual void setLoadedPaperSize(QSizeF size, KVPrinting::PrinterType printerType) = 0;
    virtual void setLoadedPaletteColors(QList<QColor> palette, int ribbonMask, bool noPalette,
                                        double stripeWidth, QColor stripeColor) = 0;

    // Points (1/72 inch).
    virtual QSizeF getLoadedSupplySize() const = 0;
    // The supply's orientation, 1 to 8: 3 and 6 take the supply crosswise,
    // 3 and 4 print turned by 180 degrees.
    virtual int getOrientationOption() const = 0;

    virtual QList<QColor> getLoadedPaletteColors() const = 0;
    virtual int getLoadedRibbonMask() const = 0;
    virtual bool getNoPalette() const = 0;

signals:
    void orientation180ChangedSignal(bool orientation180);
    void printErrorSignal(KVPrintingErrors::ZanthPrintError error);
    void printErrorCodeSignal(KVPrintingErrors::ZanthPrintError error, QString errorCode);
};

#endif // PRINTCONTROLLER_H
