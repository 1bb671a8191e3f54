#ifndef KVIPC_H
#define KVIPC_H

// The channel to the printer's published state. The printer writes its
// loaded supply as one JSON object to the supply file: KV_SUPPLY_FILE, else
// Korvatek/printer/supply.json under the generic data location. KVIPC
// watches that file (also when it is replaced by a rename, deleted or
// created later), reads it again on every change and emits
// supplyStateChanged() when what it read differs from before.

#include "kvprintcontroller_global.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

// What the supply file says. A member that is missing, of the wrong type or
// out of range keeps its "nothing loaded" value below.
struct KVPRINTCONTROLLER_EXPORT KVSupplyState
{
    bool fileRead = false;        // the file exists and holds a JSON object
    QString sku;
    bool custom = false;
    QSizeF size = QSizeF(0, 0);   // points (1/72 inch)
    int materialType = 0;
    QStringList ribbonSkus;
    QStringList ribbons;
    int ribbonMask = 0;
    QList<QColor> palette;
    double stripeWidth = 0.0;
    QColor stripeColor;
    int maxPrintSpeed = 0;
    QList<int> colorHeats;
    bool lidOpen = false;
    int orientation = 1;          // 1 to 8

    // A supply is loaded when the file was read and names a SKU.
    bool supplyLoaded() const { return fileRead && !sku.isEmpty(); }
    // Something to print with: a non-empty palette and a non-zero mask.
    bool hasPrintingPalette() const { return !palette.isEmpty() && ribbonMask != 0; }

    bool operator==(const KVSupplyState &other) const;
    bool operator!=(const KVSupplyState &other) const { return !(*this == other); }
};

class KVPRINTCONTROLLER_EXPORT KVIPC : public QObject
{
    Q_OBJECT

public:
    // An empty path takes the default supply file.
    explicit KVIPC(const QString &supplyFile = QString(), QObject *parent = nullptr);
    ~KVIPC() override;

    static QString defaultSupplyFilePath();
    QString supplyFilePath() const;
    KVSupplyState supplyState() const;
    // How often the file has been read so far.
    int readCount() const;

public slots:
    // Reads the file now (the watcher calls it on every change).
    void reload();

signals:
    void supplyStateChanged();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

#endif // KVIPC_H
