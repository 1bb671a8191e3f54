#ifndef KVIPC_H
#define KVIPC_H

// The channel to the printer's published state. The printer writes its
// loaded supply as one JSON object to the supply file: KV_SUPPLY_FILE, else
// Korvatek/printer/supply.json under the generic data location. KVIPC
// watches that file (also when it is replaced by a rename, deleted or
// created later), reads it again on every change (readSupplyBytes() makes
// the supply values of its bytes) and emits
// supplyStateChanged() when what it read differs from before.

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
