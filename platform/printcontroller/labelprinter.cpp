#include "labelprinter.h"

#include <QColor>

namespace LabelPrinter {

namespace {

const double minSupplyPoints = 0.5;

} // namespace

bool isUsableSize(const QSizeF &size)
{
    return size.width() >= minSupplyPoints && size.height() >= minSupplyPoints;
}

// The raster type for a printer that lists types, given whether the
// palette has more than one colour.
QByteArray chooseRasterType(const QStringList &types, bool manyColours)
{
    auto listed = [&types](const char *type) { return types.contains(QLatin1String(type)); };
    if (manyColours && listed("srgb_8"))
        return "srgb_8";
    if (listed("black_1"))
        return "black_1";
    if (listed("sgray_8"))
        return "sgray_8";
    if (listed("srgb_8"))
        return "srgb_8";
    return "black_1";
}

// 300 when listed, else the nearest listed (the higher of two as near).
int chooseResolution(const QList<int> &listed)
{
    const int wanted = 300;
    int best = 0;
    for (int dpi : listed) {
        if (best == 0 || qAbs(dpi - wanted) < qAbs(best - wanted)
            || (qAbs(dpi - wanted) == qAbs(best - wanted) && dpi > best)) {
            best = dpi;
        }
    }
    return best > 0 ? best : wanted;
}

PrintPixels pixelsOf(const QByteArray &type)
{
    if (type == "black_1")
        return PrintPixels::Black1;
    if (type == "sgray_8")
        return PrintPixels::Gray8;
    return PrintPixels::Rgb8;
}

// The loaded supply a label printer's attributes tell: its loaded label
// (none when it reports its media empty), one black colour unless its
// ribbon is out, the lid open when its cover or door is.
KVSupplyState supplyFromPrinter(const PrinterAttributes &attributes, const KVSupplyState &file)
{
    KVSupplyState state;
    state.fileRead = true;
    const bool mediaOut = attributes.hasReason("media-empty") || attributes.hasReason("media-needed");
    if (!mediaOut && attributes.loadedMediaHmm.isValid()) {
        state.sku = attributes.loadedMediaName.isEmpty() ? QStringLiteral("printer-label")
                                                         : attributes.loadedMediaName;
        state.size = QSizeF(attributes.loadedMediaHmm.width() * 72.0 / 2540.0,
                            attributes.loadedMediaHmm.height() * 72.0 / 2540.0);
    }
    state.lidOpen = attributes.hasReason("cover-open") || attributes.hasReason("door-open");
    if (!attributes.hasReason("marker-supply-empty")) {
        const bool colour = attributes.rasterTypes.contains(QLatin1String("srgb_8"));
        if (colour && file.palette.size() > 1) {
            state.palette = file.palette;
            state.ribbonMask = file.ribbonMask;
            state.ribbons = file.ribbons;
        } else {
            state.palette = {QColor(Qt::black)};
            state.ribbonMask = 1;
            state.ribbons = QStringList(QStringLiteral("Black"));
        }
    }
    return state;
}

} // namespace LabelPrinter
