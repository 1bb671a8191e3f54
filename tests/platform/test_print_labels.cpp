// Label printers set up the standard way: LPrint's ZPL printers (300 and
// 203 dpi), each writing to a listener of the test as its device, reached
// through driverless CUPS queues of a private scheduler and by their own
// IPP URIs. What the manager reads of them, what reaches the device, and
// that a raw queue keeps today's job.

#include "label_printer_rig.h"
#include "print_job_rig.h"
#include "pwgreader.h"
#include "supplyproperties.h"
#include "zpl_decode.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cups/cups.h>

#include <csignal>
#include <memory>
#include <sys/types.h>

using namespace LabelPrinterRig;
using PrintJobRig::supplyJson;

// Lets the tests take the error code back out of a QVariant with value<>(), which is how a
// QSignalSpy hands over signal arguments.
Q_DECLARE_METATYPE(KVPrintingErrors::ZanthPrintError)

namespace {

// An upper limit, not a delay: the waits below poll and go on as soon as their condition holds.
const int waitMs = 30000;
// The label the printers start with: 4 x 6 in.
const QSizeF fourBySix(288, 432);
const char barcodeText[] = "QP-4711";
// Code 128 (set B) of barcodeText with its check character and stop, as
// bar (capital) and space (small) widths in modules: A = 1 to D = 4.
const char barcodeModules[] = "BaAbAdBaAcCaCaCaBaAbBaCbAaCaDaAcCaBaBcAbAbCaBcAaBcCaAaB";

// The viewer's objects around a print manager: the supply properties own
// the channel the manager and the controller read.
struct Viewer
{
    // The order matters: the controller and the manager both take the channel from supply, and the
    // manager also takes raw pointers to the widget and the controller, so it is built last.
    explicit Viewer(const QString &supplyPath)
    {
        supply.reset(new SupplyProperties(supplyPath, true));
        controller.reset(new PrintControllerLinux(false, nullptr, nullptr));
        controller->setRunningKvipc(supply->runningKvipc());
        widget.reset(new MultiPagePrintWidget(false, false));
        manager.reset(new PrintManager(false, widget.get(), supply->runningKvipc(), controller.get(),
                                       nullptr, KVPrinting::DocumentViewerModule, nullptr));
        handOver();
    }
    // What the viewer hands on when the supply signals come.
    void handOver()
    {
        controller->setLoadedPaperSize(supply->getLoadedSupplySize(), manager->getPrinterType());
        // The third argument is true when there is no printing palette.
        controller->setLoadedPaletteColors(supply->getPrintingPalette(), supply->getLoadedRibbonMask(),
                                           supply->getPrintingPalette().isEmpty(), 0, QColor());
        manager->setLoadedSupplies(supply->getLoadedSupplySku(), supply->getLoadedRibbonSkus(),
                                   supply->getLoadedRibbons(), supply->getLoadedRibbonMask(),
                                   supply->getMaxPrintSpeed(), supply->getColorHeats(),
                                   supply->getLoadedMaterialType(), supply->getLoadedSupplySize(),
                                   supply->getLidOpen());
    }
    // Returns false when the job or one of its pages is refused. The first refused page ends the
    // loop, but a job once begun is still finalized, with the full count. Page numbers start at 1
    // and indexes at 0: two images go as (1, 0) and (2, 1).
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

    // Members are destroyed in reverse order, so the manager goes first, while the widget,
    // controller and supply it points to still exist. Keep supply first and manager last.
    std::unique_ptr<SupplyProperties> supply;
    std::unique_ptr<PrintControllerLinux> controller;
    std::unique_ptr<MultiPagePrintWidget> widget;
    std::unique_ptr<PrintManager> manager;
};

// A label of size dots with the Code 128 bar code at modules of module
// dots, in its upper half with a quiet zone around it, and a frame.
QImage barcodeLabel(const QSize &size, int module)
{
    QImage label(size, QImage::Format_RGB32);
    label.fill(Qt::white);
    QPainter painter(&label);
    // The left quiet zone is 20 modules. On a 1200 x 1800 label with 3-dot modules the bars start
    // at x = 60 and cover rows 225 to 674.
    int x = 20 * module;
    const int top = size.height() / 8;
    const int height = size.height() / 4;
    for (const char *c = barcodeModules; *c; ++c) {
        const bool bar = *c >= 'A' && *c <= 'Z';
        // The letter's place in the alphabet is the width: 'C' gives a bar of 3 modules, 'b' a
        // space of 2. A space draws nothing and only moves x on over the white ground.
        const int width = (bar ? *c - 'A' : *c - 'a') + 1;
        if (bar)
            painter.fillRect(x, top, width * module, height, Qt::black);
        x += width * module;
    }
    // A strip across the full width in the last 8 rows, 1792 to 1799 of a label 1800 high.
    painter.fillRect(0, size.height() - 8, size.width(), 8, Qt::black);
    return label;
}

// What zbarimg reads in an image, or empty.
QString scan(const QImage &image, const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("scan.png"));
    if (!image.save(path))
        return QString();
    QProcess zbar;
    // With --raw the tool prints the bare data without the symbology's name in front; the line end
    // is trimmed below.
    zbar.start(findTool(QStringLiteral("zbarimg")), {QStringLiteral("-q"), QStringLiteral("--raw"), path});
    if (!zbar.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

// The attribute lines of the last Create-Job request in LPrint's log.
QByteArray lastCreateJob(const QString &logPath)
{
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return QByteArray();
    const QList<QByteArray> lines = log.readAll().split('\n');
    QByteArray client;
    for (const QByteArray &line : lines) {
        const int at = line.indexOf("] Create-Job request:");
        // Cuts out the tag with both brackets. In "I [Client 7] Create-Job request:" the closing
        // bracket is at 11 and the opening one at 2, so 10 characters are taken: "[Client 7]".
        // Later matches overwrite earlier ones, which leaves the last.
        if (at > 0)
            client = line.mid(line.lastIndexOf('[', at), at - line.lastIndexOf('[', at) + 1);
    }
    QByteArray request;
    for (const QByteArray &line : lines) {
        if (!client.isEmpty() && line.contains(client + " Create-Job request:"))
            request += line + '\n';
    }
    return request;
}

} // namespace

// The servers and devices are started once in initTestCase and shared by the tests, so a test that
// changes a printer, stops a process or points the environment elsewhere has to put it back. A
// failed check returns from the test function at once; that is why several tests store a result,
// undo their change and only then check.
class TestPrintLabels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void printerAttributesRead_data();
    void printerAttributesRead();
    void labelReachesPrinter_data();
    void labelReachesPrinter();
    void loadedLabelChangeFollowed();
    void stateReasonsRefuse_data();
    void stateReasonsRefuse();
    void jobCancelledAtQueueIsReported();
    void rawQueueKeepsTodaysBytes();
    void refusedSchedulerIsDefinite();
    void printerNotAnsweringRefuses_data();
    void printerNotAnsweringRefuses();
    void frozenSchedulerHoldsNothingUp();

private:
    QString supplyPath() const { return folder->filePath(QStringLiteral("supply.json")); }
    void setDestination(const QString &destination);

    // Declared before the servers that work inside it, so the folder is removed after their
    // objects are gone. It stays null when initTestCase skips, which init() uses as its sign.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<LPrint> lprint;
    std::unique_ptr<Cupsd> cupsd;
    // One listener for each LPrint printer, so labels are counted per printer. They pile up over
    // the whole run, and tests index from the count they saw before printing.
    DeviceListener device300;
    DeviceListener device203;
    // Shared by the queues "rawlabels" and "held" and by the raw queue of the frozen scheduler.
    DeviceListener rawDevice;
};

// Each step needs the one before: the listeners must be open before printers are given them as
// devices, and LPrint must serve its printers before the driverless queues are made from their
// URIs.
void TestPrintLabels::initTestCase()
{
    // Qt's standard locations now lead to test folders, so the user's own settings and data are
    // left alone.
    QStandardPaths::setTestModeEnabled(true);
    // Registered under the qualified name so that a QSignalSpy can record arguments of this type.
    qRegisterMetaType<KVPrintingErrors::ZanthPrintError>("KVPrintingErrors::ZanthPrintError");
    QStringList missing = missingTools();
    if (findTool(QStringLiteral("zbarimg")).isEmpty())
        missing << QStringLiteral("zbarimg");
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("not installed: ") + missing.join(QLatin1Char(' '))));

    // A short path: the scheduler's socket name must fit a socket address.
    folder.reset(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/kvlabel-XXXXXX")));
    QVERIFY(folder->isValid());
    QVERIFY(device300.listen());
    QVERIFY(device203.listen());
    QVERIFY(rawDevice.listen());
    QString error;
    lprint.reset(new LPrint(folder->path()));
    QVERIFY2(lprint->start(&error), qPrintable(error));
    QVERIFY2(lprint->addPrinter(QStringLiteral("lab300"), QStringLiteral("zpl_4inch-300dpi-tt"), device300, &error),
             qPrintable(error));
    QVERIFY2(lprint->addPrinter(QStringLiteral("lab203"), QStringLiteral("zpl_4inch-203dpi-tt"), device203, &error),
             qPrintable(error));
    cupsd.reset(new Cupsd(folder->path()));
    QVERIFY2(cupsd->start(&error), qPrintable(error));
    QVERIFY2(cupsd->addEverywhereQueue(QStringLiteral("labels"), lprint->uri(QStringLiteral("lab300")), &error),
             qPrintable(error));
    QVERIFY2(cupsd->addEverywhereQueue(QStringLiteral("labels203"), lprint->uri(QStringLiteral("lab203")), &error),
             qPrintable(error));
    QVERIFY2(cupsd->addRawQueue(QStringLiteral("rawlabels"), rawDevice.deviceUri(), &error), qPrintable(error));
    // This queue holds each job indefinitely, so a job sent to it stays there until it is
    // cancelled. Nothing of it reaches rawDevice in the meantime.
    QVERIFY2(cupsd->addRawQueue(QStringLiteral("held"), rawDevice.deviceUri(), &error), qPrintable(error));
    QVERIFY2(runTool(QStringLiteral("lpadmin"), {QStringLiteral("-h"), cupsd->socketPath(), QStringLiteral("-p"),
                                                 QStringLiteral("held"), QStringLiteral("-o"),
                                                 QStringLiteral("job-hold-until-default=indefinite")},
                     &error),
             qPrintable(error));
}

// Runs before each test and each data row, and undoes what an earlier one may have left: the spool
// variable if a check failed before it was unset, and a CUPS server pointing at another socket.
void TestPrintLabels::init()
{
    if (!folder)
        QSKIP("no printers");
    qunsetenv("KV_PRINT_SPOOL");
    cupsd->use();
    // No supply file: the printer's labels are the only ones.
    QFile::remove(supplyPath());
}

// Either server may be missing here when the set-up was skipped or failed. The scheduler is
// stopped before LPrint, the printer behind two of its queues.
void TestPrintLabels::cleanupTestCase()
{
    qunsetenv("CUPS_SERVER");
    qunsetenv("KV_PRINTER");
    if (cupsd)
        cupsd->stop();
    if (lprint)
        lprint->stop();
}

// The manager finds its printer through KV_PRINTER, so this has to be called before the Viewer or
// Rig is made. "lab300" and "lab203" are turned into LPrint's URIs; other names are passed on as
// queue names.
void TestPrintLabels::setDestination(const QString &destination)
{
    const bool lprintPrinter = destination == QLatin1String("lab300") || destination == QLatin1String("lab203");
    qputenv("KV_PRINTER", lprintPrinter ? lprint->uri(destination).toUtf8() : destination.toUtf8());
}

void TestPrintLabels::printerAttributesRead_data()
{
    QTest::addColumn<QString>("destination");   // a queue, or lprint's printer by its URI
    QTest::addColumn<int>("dpi");

    QTest::newRow("queue of a 300 dpi printer") << "labels" << 300;
    QTest::newRow("queue of a 203 dpi printer") << "labels203" << 203;
    QTest::newRow("203 dpi printer by its URI") << "lab203" << 203;
}

void TestPrintLabels::printerAttributesRead()
{
    QFETCH(QString, destination);
    QFETCH(int, dpi);
    setDestination(destination);
    Viewer viewer(supplyPath());
    // The attributes are read in the background, so nothing below holds until the loaded size has
    // arrived.
    QTRY_VERIFY_WITH_TIMEOUT(viewer.supply->getLoadedSupplySize() == fourBySix, waitMs);
    viewer.handOver();
    QCOMPARE(viewer.manager->getPrintResolution(), QSize(dpi, dpi));
    QVERIFY(viewer.manager->isPrintOneBit());
    QCOMPARE(viewer.manager->getPrintRasterType(), QByteArray("black_1"));
    QCOMPARE(viewer.controller->getLoadedSupplySize(), fourBySix);
    QCOMPARE(viewer.controller->getLoadedPaletteColors(), QList<QColor>{QColor(Qt::black)});
    // Inches times dpi: 1200 x 1800 dots at 300 dpi, 812 x 1218 at 203 dpi.
    QCOMPARE(viewer.manager->getPrintPageSize(), QSize(4 * dpi, 6 * dpi));
    QVERIFY(!viewer.supply->getLoadedSupplySku().isEmpty());

    // The preview is the one-bit print: dark below half grey, else white.
    QImage greys(256, 1, QImage::Format_RGB32);
    for (int x = 0; x < 256; ++x)
        greys.setPixel(x, 0, qRgb(x, x, x));
    const QImage preview = viewer.manager->createImageToPreview(greys);
    QCOMPARE(preview.size(), greys.size());
    for (int x = 0; x < 256; ++x)
        QCOMPARE(qGray(preview.pixel(x, 0)), x < 128 ? 0 : 255);
}

void TestPrintLabels::labelReachesPrinter_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<double>("moduleMm");

    QTest::newRow("300 dpi queue, 0.25 mm modules") << "labels" << 300 << 0.25;
    QTest::newRow("203 dpi queue, 0.25 mm modules") << "labels203" << 203 << 0.25;
    QTest::newRow("203 dpi by URI, 0.33 mm modules") << "lab203" << 203 << 0.33;
}

void TestPrintLabels::labelReachesPrinter()
{
    QFETCH(QString, destination);
    QFETCH(int, dpi);
    QFETCH(double, moduleMm);
    setDestination(destination);
    // Both 203 dpi rows end at the same device, whether they go through the queue or straight to
    // the URI.
    DeviceListener &device = dpi == 300 ? device300 : device203;
    Viewer viewer(supplyPath());
    // The page size in dots needs both the resolution and the loaded label, so waiting for it
    // covers both.
    QTRY_VERIFY_WITH_TIMEOUT(viewer.manager->getPrintPageSize() == QSize(4 * dpi, 6 * dpi), waitMs);
    viewer.handOver();
    viewer.manager->setJobName(QStringLiteral("shelf-labels.pdf"));
    QSignalSpy sent(viewer.manager.get(), &PrintManager::printJobSentSignal);
    QSignalSpy completed(viewer.manager.get(), &PrintManager::printJobCompletedSignal);
    QSignalSpy errors(viewer.manager.get(), &PrintManager::printErrorCodeSignal);

    // Bars must be whole dots wide. 0.25 mm gives 2.95, so 3 dots, at 300 dpi and 2.00, so 2 dots,
    // at 203 dpi; 0.33 mm at 203 dpi gives 2.64, so 3 dots.
    const int module = qRound(moduleMm * dpi / 25.4);
    const QSize label = viewer.manager->getPrintPageSize();
    // Labels of earlier rows are still in the list, so this count is also the index of the label
    // about to come.
    const int before = device.labels().size();
    QVERIFY(viewer.print({barcodeLabel(label, module)}));
    // Checked without waiting: the sent signal must have come by the time print() returns.
    // Completion comes later, once the job has been followed to its end.
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.first().at(1).toInt(), 1);
    QVERIFY(device.waitForLabels(before + 1, waitMs));
    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, waitMs);
    QCOMPARE(errors.count(), 0);

    // One graphic of the label's size in dots, the bar code readable in it.
    QString error;
    const QList<ZplGraphic> graphics = ZplDecode::graphics(device.labels().at(before), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(graphics.size(), 1);
    QCOMPARE(graphics.first().rows, label.height());
    // Rows are padded to whole bytes: 1200 dots take 150 bytes, 812 dots take 102, the last one
    // half used.
    QCOMPARE(graphics.first().bytesPerRow, (label.width() + 7) / 8);
    QCOMPARE(ZplDecode::printWidth(device.labels().at(before)), label.width());
    QCOMPARE(scan(graphics.first().image, folder->path()), QString::fromLatin1(barcodeText));

    // The job came to the printer with the document's name, the label's
    // media and one colour (the scheduler passes no print-scaling on).
    const QByteArray created = lastCreateJob(folder->filePath(QStringLiteral("lprint.log")));
    QVERIFY2(created.contains("job-name nameWithoutLanguage shelf-labels.pdf"), created.constData());
    // IPP gives media sizes in hundredths of a millimetre: 4 in x 2540 = 10160 and 6 in x 2540 =
    // 15240.
    QVERIFY2(created.contains("media-size={x-dimension=10160 y-dimension=15240}"), created.constData());
    QVERIFY2(created.contains("print-color-mode keyword monochrome"), created.constData());
    // Matches "lab203" but not "labels203", so print-scaling is asked for only where the manager
    // speaks to the printer itself.
    if (destination.startsWith(QLatin1String("lab2")))
        QVERIFY2(created.contains("print-scaling keyword none"), created.constData());
}

void TestPrintLabels::loadedLabelChangeFollowed()
{
    setDestination(QStringLiteral("labels"));
    Viewer viewer(supplyPath());
    QTRY_VERIFY_WITH_TIMEOUT(viewer.supply->getLoadedSupplySize() == fourBySix, waitMs);
    viewer.handOver();
    // The spies are made after the first read, so they count only what the change of label causes.
    QSignalSpy supplyChanged(viewer.supply.get(), &SupplyProperties::supplyTypeLoadedChanged);
    QSignalSpy propertiesChanged(viewer.manager.get(), &PrintManager::printPropertiesChangedSignal);

    QString error;
    QVERIFY2(lprint->setMediaReady(QStringLiteral("lab300"), QStringLiteral("oe_4x2-label_4x2in"), &error),
             qPrintable(error));
    // Within the poll's few seconds.
    QTRY_VERIFY_WITH_TIMEOUT(supplyChanged.count() >= 1, 5000);
    // The 4 x 2 in label is 288 x 144 points, and 1200 x 600 dots at 300 dpi. handOver() is not
    // called again after the change, so the controller and the manager must have followed by
    // themselves.
    QCOMPARE(viewer.supply->getLoadedSupplySize(), QSizeF(288, 144));
    QCOMPARE(viewer.controller->getLoadedSupplySize(), QSizeF(288, 144));
    QVERIFY(propertiesChanged.count() >= 1);
    QCOMPARE(viewer.manager->getPrintPageSize(), QSize(1200, 600));

    // The printer is shared and other tests wait for the 4 x 6 label, so it is loaded again.
    QVERIFY2(lprint->setMediaReady(QStringLiteral("lab300"), QStringLiteral("na_index-4x6_4x6in"), &error),
             qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(viewer.supply->getLoadedSupplySize(), fourBySix, 5000);
}

void TestPrintLabels::stateReasonsRefuse_data()
{
    QTest::addColumn<unsigned>("deviceErrors");
    QTest::addColumn<int>("error");

    QTest::newRow("labels out") << unsigned(MediaOut) << int(KVPrintingErrors::NoSupplyLoaded);
    QTest::newRow("ribbon out") << unsigned(RibbonOut) << int(KVPrintingErrors::NoPrintingPalette);
    QTest::newRow("paused") << unsigned(Paused) << int(KVPrintingErrors::PrinterOffline);
}

void TestPrintLabels::stateReasonsRefuse()
{
    QFETCH(unsigned, deviceErrors);
    QFETCH(int, error);
    setDestination(QStringLiteral("labels"));
    Viewer viewer(supplyPath());
    QTRY_VERIFY_WITH_TIMEOUT(viewer.supply->getLoadedSupplySize() == fourBySix, waitMs);

    device300.setErrors(deviceErrors);
    // Tells whether the fault of this row is visible yet: missing labels and ribbon show in the
    // supply state, a pause only as the manager's offline flag. It is used again at the end to see
    // the fault go.
    auto showsFault = [&]() {
        const KVSupplyState state = viewer.supply->runningKvipc()->supplyState();
        switch (error) {
        case KVPrintingErrors::NoSupplyLoaded:
            return !state.supplyLoaded();
        case KVPrintingErrors::NoPrintingPalette:
            return !state.hasPrintingPalette();
        default:
            return viewer.manager->getCurrentPrinterIsOffline();
        }
    };
    // Kept and checked only after the errors are cleared. A check failing here would leave the
    // shared printer with its fault for the tests that follow.
    const bool shown = QTest::qWaitFor(showsFault, waitMs);
    viewer.handOver();
    QSignalSpy errors(viewer.manager.get(), &PrintManager::printErrorSignal);
    const bool taken = viewer.manager->initializeImagePrint(1);
    // A job that was taken against expectation is closed, so the clean-up below does not run with
    // it still open.
    if (taken)
        viewer.manager->quitPrinting();
    device300.setErrors(0);
    QVERIFY(shown);
    QVERIFY(!taken);
    // Exactly one box: neither a silent refusal nor a second message for the same fault.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(int(errors.first().first().value<KVPrintingErrors::ZanthPrintError>()), error);

    // Put right at the printer, printing is taken again.
    QTRY_VERIFY_WITH_TIMEOUT(!showsFault(), waitMs);
}

void TestPrintLabels::jobCancelledAtQueueIsReported()
{
    // The queue holds every new job; its operator cancels the held job.
    setDestination(QStringLiteral("held"));
    PrintJobRig::Rig rig(supplyPath(), supplyJson(), false);
    // The scheduler is asked in the background; until it has answered, the manager counts as
    // without CUPS.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.manager->isCupsSupportNull(), waitMs);
    QSignalSpy sent(rig.manager.get(), &PrintManager::printJobSentSignal);
    QSignalSpy completed(rig.manager.get(), &PrintManager::printJobCompletedSignal);
    QSignalSpy errors(rig.manager.get(), &PrintManager::printErrorCodeSignal);
    QVERIFY(rig.print({PrintJobRig::threePages().first()}));
    QCOMPARE(sent.count(), 1);
    // A held job alone is no error, so the one awaited below must come from the cancelling.
    QCOMPARE(errors.count(), 0);
    QString error;
    // With -a all jobs of the queue are cancelled, so the job's number need not be known.
    QVERIFY2(runTool(QStringLiteral("cancel"), {QStringLiteral("-h"), cupsd->socketPath(),
                                                QStringLiteral("-a"), QStringLiteral("held")},
                     &error),
             qPrintable(error));
    // Sent is not printed: the operator is told.
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, waitMs);
    QCOMPARE(errors.first().at(0).value<KVPrintingErrors::ZanthPrintError>(), KVPrintingErrors::JobRefused);
    QCOMPARE(completed.count(), 0);
}

void TestPrintLabels::rawQueueKeepsTodaysBytes()
{
    // The same pages into the spool folder and through the raw queue: the
    // raw queue's printer gets exactly the spool job's bytes.
    const QList<QImage> images = PrintJobRig::threePages();
    const QString spool = folder->filePath(QStringLiteral("spool-out"));
    QVERIFY(QDir().mkpath(spool));
    // Set before the first Rig is made and unset before the second, so that one writes to the
    // folder and the other to the queue.
    qputenv("KV_PRINT_SPOOL", QFile::encodeName(spool));
    QByteArray spooled;
    {
        PrintJobRig::Rig rig(supplyPath(), supplyJson(), true);
        QVERIFY(rig.print(images));
        const QStringList jobs = PrintJobRig::spoolEntries(spool);
        QCOMPARE(jobs.size(), 1);
        QFile job(QDir(spool).filePath(jobs.first()));
        QVERIFY(job.open(QIODevice::ReadOnly));
        spooled = job.readAll();
    }
    qunsetenv("KV_PRINT_SPOOL");

    setDestination(QStringLiteral("rawlabels"));
    PrintJobRig::Rig rig(supplyPath(), supplyJson(), false);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.manager->isCupsSupportNull(), waitMs);
    // A raw queue brings no printer attributes, so the manager stays at 300 dpi, not one-bit, with
    // no page size of its own.
    QCOMPARE(rig.manager->getPrintResolution(), QSize(300, 300));
    QVERIFY(!rig.manager->isPrintOneBit());
    QCOMPARE(rig.manager->getPrintPageSize(), QSize());
    QSignalSpy completed(rig.manager.get(), &PrintManager::printJobCompletedSignal);
    const int before = rawDevice.connections().size();
    QVERIFY(rig.print(images));
    QTRY_VERIFY_WITH_TIMEOUT(rawDevice.connections().size() > before, waitMs);
    // The sync word of PWG Raster. It also rules out that the comparison below passes on two empty
    // jobs.
    QVERIFY(spooled.startsWith("RaS2"));
    QVERIFY(rawDevice.connections().at(before) == spooled);
    // Followed like any job through the scheduler.
    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, waitMs);
}

void TestPrintLabels::refusedSchedulerIsDefinite()
{
    // Nothing at the socket: a definite no, told before any wait.
    qputenv("CUPS_SERVER", QFile::encodeName(folder->filePath(QStringLiteral("nowhere.sock"))));
    // Makes libcups drop the server it has remembered, so the changed variable is read again.
    cupsSetServer(nullptr);
    setDestination(QStringLiteral("labels"));
    PrintJobRig::Rig rig(supplyPath(), supplyJson(), false);
    // Two answers are told apart: isCupsSupportNull() also holds while no reply has come yet, the
    // definite form only once the scheduler is known to be out of reach.
    QTRY_VERIFY_WITH_TIMEOUT(rig.manager->isCupsSupportDefinitelyNull(), waitMs);
    QVERIFY(rig.manager->isCupsSupportNull());
}

void TestPrintLabels::printerNotAnsweringRefuses_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("withCode");   // printErrorCodeSignal, else printErrorSignal

    // In this row the scheduler still runs and only the printer behind it is silent; in the next
    // one the manager's own peer is silent. Hence the different codes and signals.
    QTest::newRow("the queue's printer") << "labels" << int(KVPrintingErrors::CommunicationFailure) << true;
    QTest::newRow("the printer by its URI") << "lab300" << int(KVPrintingErrors::PrintServiceUnavailable) << false;
}

void TestPrintLabels::printerNotAnsweringRefuses()
{
    QFETCH(QString, destination);
    QFETCH(int, error);
    QFETCH(bool, withCode);
    setDestination(destination);
    Viewer viewer(supplyPath());
    QTRY_VERIFY_WITH_TIMEOUT(viewer.manager->getPrintPageSize().isValid(), waitMs);
    viewer.handOver();
    QSignalSpy errors(viewer.manager.get(), &PrintManager::printErrorSignal);
    QSignalSpy codeErrors(viewer.manager.get(), &PrintManager::printErrorCodeSignal);

    // LPrint stops answering (stopped by its process id); the poll finds
    // it so within its timeout, and Print is refused with the box.
    const pid_t pid = pid_t(lprint->pid());
    // A stopped process keeps its sockets, so connections are not refused but simply get no reply,
    // and only a timeout can reveal it.
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    // The result is stored instead of checked on the spot, because LPrint has to be continued
    // before any check may end the test.
    const bool found = QTest::qWaitFor([&]() { return !viewer.manager->isPrinterAnswering(); }, waitMs);
    const bool taken = viewer.manager->initializeImagePrint(1);
    ::kill(pid, SIGCONT);
    if (taken)
        viewer.manager->quitPrinting();
    QVERIFY(found);
    QVERIFY(!taken);
    if (withCode) {
        // The code signal may come more than once, so the last one is compared; the plain signal
        // below must come exactly once.
        QVERIFY(codeErrors.count() >= 1);
        QCOMPARE(int(codeErrors.last().at(0).value<KVPrintingErrors::ZanthPrintError>()), error);
    } else {
        QCOMPARE(errors.count(), 1);
        QCOMPARE(int(errors.first().first().value<KVPrintingErrors::ZanthPrintError>()), error);
    }
    // Answering again, the printer takes jobs.
    QTRY_VERIFY_WITH_TIMEOUT(viewer.manager->isPrinterAnswering(), waitMs);
    QVERIFY(viewer.manager->getPrintPageSize().isValid());
}

void TestPrintLabels::frozenSchedulerHoldsNothingUp()
{
    // A scheduler of its own, stopped (SIGSTOP) before a job and during one:
    // every call returns while it is still stopped, with the error box, and
    // the manager goes without waiting for it.
    const QString schedulerFolder = folder->filePath(QStringLiteral("frozen"));
    QVERIFY(QDir().mkpath(schedulerFolder));
    // Separate from the shared scheduler, whose queues and jobs are not touched by the stops.
    Cupsd frozen(schedulerFolder);
    QString error;
    QVERIFY2(frozen.start(&error), qPrintable(error));
    QVERIFY2(frozen.addRawQueue(QStringLiteral("raw"), rawDevice.deviceUri(), &error), qPrintable(error));
    frozen.use();
    setDestination(QStringLiteral("raw"));
    const pid_t pid = pid_t(frozen.pid());
    QImage noise(900, 900, QImage::Format_RGB32);
    // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same noise in each run.
    // The shift drops the low 8 bits and leaves 24 for red, green and blue. Noise hardly
    // compresses, so the pages soon amount to more than a stopped reader lets through.
    quint32 seed = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            noise.setPixel(x, y, seed >> 8);
        }
    }

    // Held by a plain pointer so that it can be deleted while the scheduler is still stopped; a
    // local object would last until after SIGCONT.
    auto *rig = new PrintJobRig::Rig(supplyPath(), supplyJson(), false);
    QTRY_VERIFY_WITH_TIMEOUT(!rig->manager->isCupsSupportNull(), waitMs);
    QSignalSpy errors(rig->manager.get(), &PrintManager::printErrorSignal);
    QSignalSpy codeErrors(rig->manager.get(), &PrintManager::printErrorCodeSignal);

    // Stopped before the job: refused while still stopped.
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    const bool taken = rig->manager->initializeImagePrint(3);
    // Signal 0 sends nothing and only tells that the process exists. It shows that the refusal did
    // not come from a scheduler that had died.
    const bool stillStopped = ::kill(pid, 0) == 0;
    ::kill(pid, SIGCONT);
    QVERIFY(!taken);
    QVERIFY(stillStopped);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().value<KVPrintingErrors::ZanthPrintError>(),
             KVPrintingErrors::PrintServiceUnavailable);

    // Stopped during a job: the pages stop being taken, the job ends with
    // the error box, and the manager goes, all while it is stopped.
    QTRY_VERIFY_WITH_TIMEOUT(!rig->manager->isCupsSupportNull(), waitMs);
    const int pages = 40;
    QVERIFY2(rig->manager->initializeImagePrint(pages),
             qPrintable(QStringLiteral("refused: %1 %2").arg(errors.count()).arg(codeErrors.count())));
    // The first page goes out while the scheduler runs, so the stop hits a job under way.
    QVERIFY(rig->manager->printOneImageFromASet(noise, 1, 0));
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    int sent = 1;
    // sent counts the pages taken and is also the next index: with 1 taken, page 2 goes at index
    // 1. The loop ends at the first refusal; if none comes, sent reaches 40 and the check below
    // fails.
    while (sent < pages && rig->manager->printOneImageFromASet(noise, sent + 1, sent))
        ++sent;
    rig->manager->finalizeMultiImagePrint(pages);
    // Part of what is tested: the manager's destructor must return although the scheduler cannot
    // reply. The spies outlive it and keep their counts.
    delete rig;
    ::kill(pid, SIGCONT);
    QVERIFY2(sent < pages, "every page was taken by a stopped scheduler");
    QCOMPARE(codeErrors.count(), 1);
    QCOMPARE(codeErrors.first().at(0).value<KVPrintingErrors::ZanthPrintError>(),
             KVPrintingErrors::CommunicationFailure);
    frozen.stop();
    // Back to the shared scheduler, since frozen goes out of scope here.
    cupsd->use();
}

// Provides main() with the application object that the print widget needs.
QTEST_MAIN(TestPrintLabels)
#include "test_print_labels.moc"
