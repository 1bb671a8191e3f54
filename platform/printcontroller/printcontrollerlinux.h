/*
 * Holds the last reported paper size, printer type, palette and stripe for later readers, while
 * the orientation is read live from the watched KVIPC channel. Setting another channel, a supply
 * state change and the channel's destruction all lead to onSupplyStateChanged(), which works out
 * the 180-degree turn afresh.
 */
#ifndef PRINTCONTROLLERLINUX_H
#define PRINTCONTROLLERLINUX_H

#include "kvprintcontroller_global.h"
#include "printcontroller.h"

#include <QPointer>

class KVPRINTCONTROLLER_EXPORT PrintControllerLinux : public PrintController
{
    Q_OBJECT

public:
    PrintControllerLinux(bool testMode, KVCanvasModel *canvasModel,
                         DatasourceController *datasourceController, QObject *parent = nullptr);
    ~PrintControllerLinux() override;

    void setRunningKvipc(KVIPC *ipc) override;
    void setLoadedPaperSize(QSizeF size, KVPrinting::PrinterType printerType) override;
    void setLoadedPaletteColors(QList<QColor> palette, int ribbonMask, bool noPalette,
                                double stripeWidth, QColor stripeColor) override;

    QSizeF getLoadedSupplySize() const override;
    int getOrientationOption() const override;

    QList<QColor> getLoadedPaletteColors() const override;
    int getLoadedRibbonMask() const override;
    bool getNoPalette() const override;
    double getLoadedStripeWidth() const;
    QColor getLoadedStripeColor() const;
    KVPrinting::PrinterType getLoadedPrinterType() const;

private:
    void onSupplyStateChanged();

    bool testMode;
    QPointer<KVIPC> ipc;
    QSizeF paperSize = QSizeF(0, 0);
    KVPrinting::PrinterType printerType = KVPrinting::UnknownPrinter;
    QList<QColor> palette;
    int ribbonMask = 0;
    bool noPalette = true;
    double stripeWidth = 0.0;
    QColor stripeColor;
    // The turn last announced. The signal is emitted only when the fresh value differs, so going
    // from orientation 3 to 4 stays silent.
    bool orientation180 = false;
};

#endif // PRINTCONTROLLERLINUX_H
