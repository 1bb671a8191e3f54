#ifndef PRINT_JOB_RIG_H
#define PRINT_JOB_RIG_H

// The print manager with the objects the viewer builds around it: the
// printer's supply file and the channel that reads it, the print
// controller and the print options widget. Page images for jobs and what
// the printer must receive for them.

#include "kvipc.h"
#include "multipageprintwidget.h"
#include "printcontrollerlinux.h"
#include "printmanager.h"
#include "pwgreader.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <memory>

namespace PrintJobRig {

// The supply file of a loaded black ribbon with members replaced.
inline QByteArray supplyJson(const QJsonObject &changes = QJsonObject())
{
    QJsonObject supply = QJsonDocument::fromJson(R"({"sku": "LBL-102x152", "custom": false,
        "width": 288, "height": 432, "materialType": 1, "ribbonSkus": ["RBN-K"],
        "ribbons": ["Black"], "ribbonMask": 1, "palette": ["#000000"], "stripeWidth": 0,
        "stripeColor": "#000000", "maxPrintSpeed": 6, "colorHeats": [50], "lidOpen": false,
        "orientation": 1})").object();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        supply.insert(it.key(), it.value());
    return QJsonDocument(supply).toJson();
}

struct Rig
{
    // Writes the supply file (none when supply is empty) and builds the
    // objects as the viewer does.
    Rig(const QString &supplyPath, const QByteArray &supply, bool testMode = true)
        : supplyFile(supplyPath)
    {
        writeSupply(supply);
        ipc.reset(new KVIPC(supplyFile));
        controller.reset(new PrintControllerLinux(testMode, nullptr, nullptr));
        controller->setRunningKvipc(ipc.get());
        const KVSupplyState state = ipc->supplyState();
        controller->setLoadedPaletteColors(state.palette, state.ribbonMask,
                                           !state.hasPrintingPalette(), state.stripeWidth,
                                           state.stripeColor);
        widget.reset(new MultiPagePrintWidget(false, testMode));
        manager.reset(new PrintManager(testMode, widget.get(), ipc.get(), controller.get(),
                                       nullptr, KVPrinting::DocumentViewerModule, nullptr));
        manager->setLoadedSupplies(state.sku, state.ribbonSkus, state.ribbons, state.ribbonMask,
                                   state.maxPrintSpeed, state.colorHeats, state.materialType,
                                   state.size, state.lidOpen);
    }

    void writeSupply(const QByteArray &supply)
    {
        if (supply.isEmpty()) {
            QFile::remove(supplyFile);
        } else {
            QFile file(supplyFile);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(supply);
        }
        if (ipc)
            ipc->reload();
    }

    // Sends the images as one job; false when a step was refused.
    bool print(const QList<QImage> &images)
    {
        if (!manager->initializeImagePrint(images.size()))
            return false;
        bool all = true;
        for (int i = 0; i < images.size() && all; ++i)
            all = manager->printOneImageFromASet(images.at(i), i + 1, i);
        manager->finalizeMultiImagePrint(images.size());
        return all;
    }

    QString supplyFile;
    // Destroyed in the viewer's order: controller, widget, manager, channel.
    std::unique_ptr<KVIPC> ipc;
    std::unique_ptr<PrintManager> manager;
    std::unique_ptr<MultiPagePrintWidget> widget;
    std::unique_ptr<PrintControllerLinux> controller;
};

// Three pages of different sizes and formats, each with a pattern that
// tells every pixel and both directions apart.
inline QList<QImage> threePages()
{
    QImage first(37, 23, QImage::Format_RGB32);
    QImage second(20, 41, QImage::Format_RGB888);
    QImage third(64, 16, QImage::Format_ARGB32);
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            first.setPixel(x, y, qRgb(x * 6, y * 11, (x * y) % 256));
    for (int y = 0; y < second.height(); ++y)
        for (int x = 0; x < second.width(); ++x)
            second.setPixel(x, y, qRgb(255 - y * 5, x * 12, 128));
    for (int y = 0; y < third.height(); ++y)
        for (int x = 0; x < third.width(); ++x)
            third.setPixel(x, y, qRgba((x * 4) % 256, 200, y * 15, 255));
    return {first, second, third};
}

// A one-bit form-fill image: marks (white pixels) on a diagonal band and a
// corner block. fromRgb makes it the way the viewer does (a threshold
// conversion, whose colour table starts with white); otherwise it is built
// bit by bit with Qt's own table (0 black, 1 white).
inline QImage maskImage(bool fromRgb)
{
    const int width = 30;
    const int height = 20;
    auto isMark = [](int x, int y) { return qAbs(x - y) < 3 || (x < 5 && y > 15); };
    if (fromRgb) {
        QImage rgb(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                rgb.setPixel(x, y, isMark(x, y) ? qRgb(250, 240, 230) : qRgb(0, 0, 0));
        return rgb.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    }
    QImage mono(width, height, QImage::Format_Mono);
    mono.fill(0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mono.setPixel(x, y, isMark(x, y) ? 1 : 0);
    return mono;
}

// What the printer must get for an image: its pixels in RGB 8 bits, turned
// by 180 degrees when asked; a one-bit mask as marks in the mark colour on
// white.
inline QImage expectedPage(const QImage &image, bool turned, const QColor &markColour)
{
    QImage page(image.size(), QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            QRgb printed = qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel));
            if (image.depth() == 1)
                printed = pixel == qRgb(255, 255, 255) ? markColour.rgb() : qRgb(255, 255, 255);
            const int px = turned ? image.width() - 1 - x : x;
            const int py = turned ? image.height() - 1 - y : y;
            page.setPixel(px, py, printed);
        }
    }
    return page;
}

// Every file in the spool folder but the job counter and its lock.
inline QStringList spoolEntries(const QString &folder)
{
    QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    entries.removeAll(QStringLiteral(".job-counter"));
    entries.removeAll(QStringLiteral(".job-counter.lock"));
    return entries;
}

} // namespace PrintJobRig

#endif // PRINT_JOB_RIG_H
