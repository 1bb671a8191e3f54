#ifndef KVIPC_H
#define KVIPC_H

// The channel to the printer's published state. The printer writes its
// loaded supply as one JSON object to the supply file: KV_SUPPLY_FILE, else
// Korvatek/printer/supply.json under the generic data location. KVIPC
// watches that file (also when it is replaced by a rename, deleted or
// created later), reads it again on every change (readSupplyBytes() makes
// the supply values of its bytes) and emits
// supplyStateChanged() when what it read differs from before.
//
// A printer that reports its loaded labels itself (an IPP label printer)
// stands in for the file: while its supply is set (setPrinterSupply),
// supplyState() is the printer's, with the file's orientation, and the
// file is still watched for when the printer's supply is cleared.

#include "kvprintcontroller_global.h"
#include "supplyfile.h"

#include <QObject>
#include <QString>

#include <memory>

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
    // What the file says, whatever the printer reports.
    KVSupplyState fileSupplyState() const;
    bool hasPrinterSupply() const;
    // How often the file has been read so far.
    int readCount() const;

public slots:
    // Reads the file now (the watcher calls it on every change).
    void reload();
    void setPrinterSupply(const KVSupplyState &state);
    void clearPrinterSupply();

signals:
    void supplyStateChanged();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

#endif // KVIPC_H
