#ifndef LABELPRINTER_H
#define LABELPRINTER_H

// What a label printer's own attributes choose for a job: its raster type
// and resolution, and the loaded supply it reports.

#include "cupsprinter.h"
#include "kvprintcontroller_global.h"
#include "printimage.h"
#include "supplyfile.h"

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QStringList>

namespace LabelPrinter {

// Sizes under half a point, zero or negative, are no label.
KVPRINTCONTROLLER_EXPORT bool isUsableSize(const QSizeF &size);

// The raster type for a printer that lists types, given whether the
// palette has more than one colour: srgb_8 only for colours and when
// listed, else black_1, else sgray_8.
KVPRINTCONTROLLER_EXPORT QByteArray chooseRasterType(const QStringList &types, bool manyColours);

// 300 when listed, else the nearest listed (the higher of two as near);
// 300 when none is listed.
KVPRINTCONTROLLER_EXPORT int chooseResolution(const QList<int> &listed);

KVPRINTCONTROLLER_EXPORT PrintPixels pixelsOf(const QByteArray &type);

// The loaded supply a label printer's attributes tell: its loaded label
// (none when it reports its media empty or needed), one black colour
// unless its ribbon is out (marker-supply-empty), the lid open when its
// cover or door is. A colour printer keeps the supply file's colours.
KVPRINTCONTROLLER_EXPORT KVSupplyState supplyFromPrinter(const PrinterAttributes &attributes,
                                                         const KVSupplyState &file);

} // namespace LabelPrinter

#endif // LABELPRINTER_H
