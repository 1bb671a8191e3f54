#ifndef SUPPLYFILE_H
#define SUPPLYFILE_H

// The supply file's content: one JSON object the printer writes, naming its
// loaded supply. readSupplyBytes() makes the supply values of the file's
// bytes; it reads nothing from the disk.

#include "kvprintcontroller_global.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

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

// What one read of a supply file's bytes gave. When state.fileRead is false
// the bytes hold no supply object at all, and faults holds the one reason
// (too large, not JSON, not an object); else faults names the members that
// could not be taken, each left at its "nothing loaded" value.
struct SupplyFileReading
{
    KVSupplyState state;
    QStringList faults;
};

// A supply file is a few hundred bytes; anything far larger is not one.
constexpr qint64 maxSupplyFileSize = 1024 * 1024;

KVPRINTCONTROLLER_EXPORT SupplyFileReading readSupplyBytes(const QByteArray &bytes);

#endif // SUPPLYFILE_H
