#ifndef SUPPLYPROPERTIES_H
#define SUPPLYPROPERTIES_H

// The supply loaded in the printer (label stock and ribbons), as the
// printer's published state says, and the printer it is loaded in.

#include "kvsupplyproperties_global.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>

class KVIPC;

class KVSUPPLYPROPERTIES_EXPORT SupplyProperties : public QObject
{
    Q_OBJECT

public:
    // supplyFile: the printer's state file, empty for the default one.
    // watch: follow changes of the file (else it is read once).
    SupplyProperties(const QString &supplyFile, bool watch, QObject *parent = nullptr);
    ~SupplyProperties() override;

    // The channel to the printer's state; owned by this object.
    KVIPC *runningKvipc() const;

    QSizeF getLoadedSupplySize() const;
    QList<QColor> getPrintingPalette() const;
    int getLoadedRibbonMask() const;
    double getLoadedStripedSupplyWidth() const;
    QColor getLoadedStripedSupplyColor() const;
    bool getLidOpen() const;
    QString getLoadedSupplySku() const;
    QStringList getLoadedRibbonSkus() const;
    QStringList getLoadedRibbons() const;
    int getMaxPrintSpeed() const;
    QList<int> getColorHeats() const;
    int getLoadedMaterialType() const;
    bool getLoadedSupplyCustom() const;

    QString getCurrentPrinterName() const;
    bool getCurrentPrinterIsRemoteOrNonAdmin() const;
    bool getCurrentPrinterIsOffline() const;
    bool getCurrentPrinterIsKV() const;

public slots:
    void setCurrentPrinter(QString printerName, bool remoteOrNonAdmin, bool offline,
                           bool printerTypeKV);

signals:
    void supplyTypeLoadedChanged();
    void ribbonsLoadedChanged();
    void supplyTypeCustomChanged();

private:
    struct Private;
    Private *d;
};

#endif // SUPPLYPROPERTIES_H
