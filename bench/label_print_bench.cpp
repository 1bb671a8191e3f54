/*
 * Draws label pages in memory and times the program's own print objects as they send them, first
 * to a CUPS queue whose device is a listener in this process, then into a spool folder. The first
 * run is made with KV_PRINT_SPOOL unset and the second with it set, each before its Objects is
 * built. The images drawn in the first run are used again in the second and for the job sizes, so
 * that the rows describe the same pages. The listener, LPrint and the scheduler start in that
 * order, as each is given the one before it as its target.
 */
#include "label_print_bench.h"

#include "label_printer_rig.h"
#include "multipageprintwidget.h"
#include "printcontrollerlinux.h"
#include "printimage.h"
#include "printmanager.h"
#include "spoolprintjob.h"
#include "supplyproperties.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>


#include <cstdio>
#include <memory>
#include <vector>

namespace {

using LabelPrinterRig::DeviceListener;

// Differences are taken between this time and the listener's firstByteUs and closedUs, so both
// must come from the same clock.
qint64 nowUs()
{
    return DeviceListener::nowUs();
}

// A label of size dots: bars of 2 and 3 dots and blocks of "text", as a
// shipping label has.
QImage labelPage(const QSize &size, int index)
{
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    for (int x = size.width() / 10, i = 0; x < size.width() * 9 / 10; ++i) {
        // Widths run from 2 to 4 dots: with index 0, i = 0, 1, 2, 3 gives 2, 3, 4, 2. Even i are
        // bars and odd i the gaps between them; index shifts the pattern from page to page.
        const int width = 2 + (i * 7 + index) % 3;
        if (i % 2 == 0)
            painter.fillRect(x, size.height() / 10, width, size.height() / 5, Qt::black);
        x += width;
    }
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), size.height() / 60));
    // The baselines start at two fifths of the height and step by a fortieth: on a page 1800 dots
    // high the first is at 720 and the last at 720 + 855 = 1575.
    for (int row = 0; row < 20; ++row) {
        painter.drawText(size.width() / 12, size.height() * 2 / 5 + row * size.height() / 40,
                         QStringLiteral("Shelf %1 row %2 item %3 of 0042").arg(index).arg(row).arg(row * 13));
    }
    return page;
}

struct Objects
{
    Objects(const QString &supplyPath, bool testMode)
    {
        supply.reset(new SupplyProperties(supplyPath, true));
        controller.reset(new PrintControllerLinux(testMode, nullptr, nullptr));
        controller->setRunningKvipc(supply->runningKvipc());
        widget.reset(new MultiPagePrintWidget(false, testMode));
        manager.reset(new PrintManager(testMode, widget.get(), supply->runningKvipc(), controller.get(), nullptr,
                                       KVPrinting::DocumentViewerModule, nullptr));
        // The supply's state is handed over once, here; nothing in this struct passes on a later
        // change of it.
        manager->setLoadedSupplies(supply->getLoadedSupplySku(), supply->getLoadedRibbonSkus(),
                                   supply->getLoadedRibbons(), supply->getLoadedRibbonMask(),
                                   supply->getMaxPrintSpeed(), supply->getColorHeats(),
                                   supply->getLoadedMaterialType(), supply->getLoadedSupplySize(),
                                   supply->getLidOpen());
    }
    // Sends the images as one job. The first number given with an image counts from 1, the second
    // from 0.
    bool print(const QList<QImage> &images)
    {
        if (!manager->initializeImagePrint(images.size()))
            return false;
        bool all = true;
        for (int i = 0; i < images.size() && all; ++i)
            all = manager->printOneImageFromASet(images.at(i), i + 1, i);
        // A set that was begun is finalized even when one of its pages failed; the result is then
        // still false.
        manager->finalizeMultiImagePrint(images.size());
        return all;
    }
    // Declared in the order of creation, so that destruction runs backwards: the manager goes
    // before the widget and the controller whose raw pointers it was given.
    std::unique_ptr<SupplyProperties> supply;
    std::unique_ptr<PrintControllerLinux> controller;
    std::unique_ptr<MultiPagePrintWidget> widget;
    std::unique_ptr<PrintManager> manager;
};

// Writes the pages as a job of the given raster type, takes the size of the finished file and
// removes it. Failures give -1, which the caller tells from a size by asking for more than 0.
qint64 jobBytes(const QString &folder, const QList<QImage> &pages, const QByteArray &type)
{
    PrintFailure failure;
    std::unique_ptr<SpoolPrintJob> job = SpoolPrintJob::open(folder, &failure);
    if (!job)
        return -1;
    RasterSetup setup;
    setup.type = type;
    job->setRasterSetup(setup);
    // The pixels handed to the job must be of the kind its setup announces, so both follow from
    // type.
    const PrintPixels pixels = type == "black_1" ? PrintPixels::Black1 : PrintPixels::Rgb8;
    for (const QImage &image : pages) {
        PrintLineSource page(image, false, Qt::black, pixels, image.size());
        if (!job->writePage(page, &failure))
            return -1;
    }
    QString name;
    if (!job->finish(&name, &failure))
        return -1;
    const qint64 size = QFileInfo(name).size();
    QFile::remove(name);
    return size;
}

} // namespace

int runLabelPrintBench(int pages)
{
    QTextStream out(stdout);
    const QStringList missing = LabelPrinterRig::missingTools();
    if (!missing.isEmpty()) {
        // Missing tools are no problem of the bench, hence the 0.
        out << "\nLabel printing: skipped, not installed: " << missing.join(QLatin1Char(' ')) << '\n';
        return 0;
    }
    pages = qMax(2, pages);
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/kvbench-XXXXXX"));
    // The printer's device: the rig's listener, on threads of its own, so
    // the times it notes do not wait for the bench's event loop.
    DeviceListener device;
    if (!folder.isValid() || !device.listen()) {
        std::fprintf(stderr, "label print bench: no folder or listener\n");
        return 1;
    }
    // The scheduler's backends run as lp, which must reach its folder.
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                             | QFileDevice::ReadOther | QFileDevice::ExeOther);
    QString error;
    LabelPrinterRig::LPrint lprint(folder.path());
    LabelPrinterRig::Cupsd cupsd(folder.filePath(QStringLiteral("cups")));
    QDir().mkpath(folder.filePath(QStringLiteral("cups")));
    // Each step runs only when the one before it succeeded, and error then holds what stopped the
    // chain. The queue is made from the printer's URI, so the printer has to be there first.
    bool ready = lprint.start(&error)
                 && lprint.addPrinter(QStringLiteral("lab300"), QStringLiteral("zpl_4inch-300dpi-tt"), device, &error);
    ready = ready && cupsd.start(&error)
            && cupsd.addEverywhereQueue(QStringLiteral("labels"), lprint.uri(QStringLiteral("lab300")), &error);
    if (!ready) {
        std::fprintf(stderr, "label print bench: %s\n", qPrintable(error));
        return 1;
    }
    cupsd.use();
    const QString supplyPath = folder.filePath(QStringLiteral("supply.json"));
    QFile supply(supplyPath);
    if (supply.open(QIODevice::WriteOnly)) {
        // 288 by 432 points are 4 by 6 inches, at 300 dpi 1200 by 1800 dots, the size the pages
        // fall back to below.
        supply.write(R"({"sku": "LBL-102x152", "width": 288, "height": 432, "materialType": 1,
            "ribbonSkus": ["RBN-K"], "ribbons": ["Black"], "ribbonMask": 1, "palette": ["#000000"],
            "lidOpen": false, "orientation": 1})");
        supply.close();
    }

    int problems = 0;
    struct Row
    {
        QString measure;
        double value;
        QString unit;
        QString note;
    };
    std::vector<Row> rows;

    // Through the driverless queue.
    qputenv("KV_PRINTER", "labels");
    qunsetenv("KV_PRINT_SPOOL");
    double queueFirstMs = -1;
    double queuePerPageMs = -1;
    QList<QImage> images;
    {
        Objects objects(supplyPath, false);
        // The wait for the page size, at most 30 seconds, lies before the clock starts and is not
        // part of the result.
        const bool read = QTest::qWaitFor([&]() { return objects.manager->getPrintPageSize().isValid(); }, 30000);
        const QSize label = objects.manager->getPrintPageSize();
        // The pages are drawn even when no page size came, because the spool run and the job sizes
        // below need them too.
        for (int i = 0; i < pages; ++i)
            images << labelPage(label.isValid() ? label : QSize(1200, 1800), i);
        // Connections that setting up the queue may have made are counted here, so that the index
        // before names the first one that follows.
        const int before = device.labelConnections().size();
        const qint64 start = nowUs();
        const bool sent = read && objects.print(images);
        const bool arrived = sent && device.waitForLabels(before + 1, 120000);
        if (!arrived) {
            ++problems;
            std::fprintf(stderr, "label print bench: the job did not reach the device (sent: %d)\n", int(sent));
            QFile log(folder.filePath(QStringLiteral("lprint.log")));
            if (log.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "%s\n", log.readAll().right(3000).constData());
        } else {
            const DeviceListener::Connection got = device.labelConnections().at(before);
            queueFirstMs = (got.firstByteUs - start) / 1000.0;
            // Both times start at the same moment: with 4 pages and the connection closed
            // 3,000,000 us after start, the row shows 750 ms per page.
            queuePerPageMs = (got.closedUs - start) / 1000.0 / pages;
            rows.push_back({QStringLiteral("queue: Print to first byte at device"), queueFirstMs,
                            QStringLiteral("ms"), QStringLiteral("%1 bytes of ZPL").arg(got.bytes.size())});
            rows.push_back({QStringLiteral("queue: per page (Print to last byte)"), queuePerPageMs,
                            QStringLiteral("ms"), QStringLiteral("%1 pages, black_1 at 300 dpi").arg(pages)});
        }
    }

    // The same pages into the spool folder.
    const QString spool = folder.filePath(QStringLiteral("spool"));
    QDir().mkpath(spool);
    qputenv("KV_PRINT_SPOOL", QFile::encodeName(spool));
    {
        Objects objects(supplyPath, true);
        const qint64 start = nowUs();
        const bool sent = objects.print(images);
        const qint64 end = nowUs();
        if (!sent) {
            ++problems;
        } else {
            rows.push_back({QStringLiteral("spool: per page (Print to job file)"), (end - start) / 1000.0 / pages,
                            QStringLiteral("ms"), QStringLiteral("%1 pages, srgb_8 at 300 dpi").arg(pages)});
        }
    }
    // Taken back so that nothing that runs later in this process prints by these settings.
    qunsetenv("KV_PRINT_SPOOL");
    qunsetenv("KV_PRINTER");

    // The job's bytes for the same label pages.
    const qint64 oneBit = jobBytes(spool, images, "black_1");
    const qint64 rgb = jobBytes(spool, images, "srgb_8");
    // Asking for sizes above 0 rules out failed jobs and also keeps the division by oneBit sound.
    if (oneBit > 0 && rgb > 0) {
        rows.push_back({QStringLiteral("job bytes black_1"), oneBit / 1024.0, QStringLiteral("KiB"),
                        QStringLiteral("%1 pages").arg(pages)});
        rows.push_back({QStringLiteral("job bytes srgb_8"), rgb / 1024.0, QStringLiteral("KiB"),
                        QStringLiteral("%1x black_1").arg(double(rgb) / oneBit, 0, 'f', 1)});
    } else {
        ++problems;
    }

    out << "\nLabel printing (LPrint 300 dpi behind a driverless CUPS queue)\n";
    // A negative width pads on the right, a positive one on the left.
    for (const Row &row : rows) {
        out << QStringLiteral("%1 | %2 | %3\n")
                   .arg(row.measure, -40)
                   .arg(QStringLiteral("%1 %2").arg(row.value, 0, 'f', 2).arg(row.unit), 14)
                   .arg(row.note);
    }
    // The stream has a buffer of its own beside that of stdout, so it is emptied before other
    // output can follow.
    out.flush();
    cupsd.stop();
    lprint.stop();
    return problems;
}
