// Print jobs into the spool folder, read back with the raster reader: what
// each page holds, how jobs are numbered, abandoned and refused, and what
// the preview shows.

#include "print_job_rig.h"
#include "printimage.h"
#include "pwgreader.h"
#include "spoolprintjob.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

using namespace PrintJobRig;

// QSignalSpy stores its arguments as QVariant, and this declaration lets the tests take the enum
// out again with value().
Q_DECLARE_METATYPE(KVPrintingErrors::ZanthPrintError)

namespace {

const int srgbColorSpace = 19;   // CUPS_CSPACE_SRGB

// Sets how many bands a page is encoded in. cleanup() removes it after every test, so a setting
// does not reach the next one.
const char *const encodeThreadsVariable = "QUIREPANE_PRINT_ENCODE_THREADS";

// The same numbers in [0, range) on every run, from seed.
class PseudoRandom
{
public:
    explicit PseudoRandom(quint32 seed) : seed(seed) {}
    // Steps a linear congruential generator, which wraps at 32 bits, and uses the upper 16 bits,
    // since the low bits of such a generator repeat after few steps. range must be above 0. From
    // seed 7 the first step gives 3429651764, whose upper half is 52332, so next(90) returns 42.
    int operator()(int range)
    {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % unsigned(range));
    }

private:
    quint32 seed;
};

// A page of text: rows of words of varying width, blank lines between.
QImage textPage(QImage::Format format)
{
    QImage page(1240, 1754, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    PseudoRandom next(7);
    // A stroke starts at most 7 lines down and is at most 22 high, so a row of text covers 29
    // lines at most. With rows 42 apart, at least 13 blank lines lie between them.
    for (int row = 60; row + 30 < page.height(); row += 42) {
        // A word starts at 1119 at the latest and is at most 109 wide, so its strokes stay within
        // the 1240 pixels.
        for (int x = 80; x < page.width() - 120;) {
            const int word = 20 + next(90);
            for (int stroke = 0; stroke < word; stroke += 4 + next(5))
                painter.fillRect(x + stroke, row + next(8), 2, 22 - next(8), Qt::black);
            x += word + 14;
        }
    }
    // The painter has to let go of the image before it is converted.
    painter.end();
    return page.convertToFormat(format, Qt::ThresholdDither);
}

// Blocks of identical lines of lengths around the 256-line repeat limit,
// each block's lines alike and unlike the next block's.
QImage runsPage()
{
    // The lengths sit next to multiples of 256: 255 to 257, 512 and 513, and 767, one short of
    // three full repeats. Together they make a page of 4465 lines.
    const QList<int> runs{1, 255, 256, 257, 300, 2, 512, 513, 1000, 1, 1, 767, 600};
    int height = 0;
    for (int run : runs)
        height += run;
    QImage page(900, height, QImage::Format_RGB32);
    int y = 0;
    for (int i = 0; i < runs.size(); ++i) {
        for (int line = 0; line < runs.at(i); ++line, ++y) {
            auto *pixels = reinterpret_cast<QRgb *>(page.scanLine(y));
            // Block i has a bar 40 * (i + 1) pixels wide, from 40 to 520, in a colour of its own.
            // Two adjacent blocks therefore never merge into one longer run.
            for (int x = 0; x < page.width(); ++x)
                pixels[x] = x < 40 * (i + 1) ? qRgb(20 * i, 255 - 9 * i, 0) : qRgb(255, 255, 255);
        }
    }
    return page;
}

// Pixels of a few colours at random, in short runs and long stretches
// without any, and lines of one pixel across; some lines repeat.
QImage speckledPage()
{
    QImage page(733, 409, QImage::Format_RGB32);
    PseudoRandom next(11);
    // The last two colours differ by 1 in blue alone, so an encoder that compares pixels loosely
    // would join them.
    const QRgb colours[] = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(200, 30, 30), qRgb(200, 30, 31)};
    for (int y = 0; y < page.height(); ++y) {
        auto *pixels = reinterpret_cast<QRgb *>(page.scanLine(y));
        // About one line in five copies the line above; the first line has none above it.
        if (y > 0 && next(5) == 0) {
            std::memcpy(pixels, page.constScanLine(y - 1), size_t(page.bytesPerLine()));
            continue;
        }
        const int spread = 1 + next(4);   // 1: hardly a pixel like the one before
        for (int x = 0; x < page.width();) {
            const QRgb colour = colours[next(4)];
            // Runs go up to spread * 60 pixels, that is 120 to 240 for spreads 2 to 4, and the
            // loop below cuts them off at the right edge.
            const int run = spread == 1 ? 1 : 1 + next(spread * 60);
            for (int i = 0; i < run && x < page.width(); ++i, ++x)
                pixels[x] = spread == 1 ? colours[(x + y + next(2)) % 4] : colour;
        }
    }
    return page;
}

// Lines of stretches of pixels each unlike the next, of lengths around
// the 128-pixel run limit (one length a line), each stretch followed by
// a few equal pixels; the line ends wherever the pattern gets to.
QImage stretchesPage()
{
    QImage page(1001, 300, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y) {
        auto *pixels = reinterpret_cast<QRgb *>(page.scanLine(y));
        const int stretch = 1 + y % 150 + (y >= 150 ? 100 : 0);
        const int equal = 2 + y % 3;
        for (int x = 0; x < page.width(); ++x) {
            const int at = x % (stretch + equal);
            // Red alternates between 0 and 255, so neighbours within a stretch differ, and the
            // green value changes from line to line, so no line repeats the one above.
            pixels[x] = at < stretch ? qRgb(at % 2 ? 255 : 0, y % 7, 0) : qRgb(40, 90, 160);
        }
    }
    return page;
}

// Lines each unlike the line before in one byte of one pixel, its red,
// green or blue, at every place of the line in turn (first, middle and
// last pixels of each group of pixels compared at once, and the line's
// odd end); after each, a line unlike it only in a pixel's fourth byte,
// which an RGB32 image does not print.
QImage oneByteChangesPage()
{
    const int width = 203;
    QImage page(width, 2 * 3 * width, QImage::Format_RGB32);
    auto *first = reinterpret_cast<QRgb *>(page.scanLine(0));
    for (int x = 0; x < width; ++x)
        first[x] = qRgb(100, 150, 200);
    for (int y = 1; y < page.height(); ++y) {
        std::memcpy(page.scanLine(y), page.constScanLine(y - 1), size_t(page.bytesPerLine()));
        auto *pixels = reinterpret_cast<QRgb *>(page.scanLine(y));
        const int change = y / 2;
        const int x = change % width;
        if (y % 2)
            pixels[x] += 1u << (8 * (change / width));   // blue, green, then red
        else
            pixels[(x * 7) % width] ^= 0x5a000000u;
    }
    return page;
}

// The bytes of a job holding pages in that order, written in folder.
// A label printer's raster type and page size (invalid: the image's) may
// be given.
QByteArray jobBytes(const QString &folder, const QList<QImage> &pages, bool turned,
                    const QColor &markColour, const QByteArray &type = "srgb_8",
                    const QSize &pageSize = QSize())
{
    PrintFailure failure;
    std::unique_ptr<SpoolPrintJob> job = SpoolPrintJob::open(folder, &failure);
    if (!job) {
        qWarning() << "job does not open:" << failure.text;
        return {};
    }
    RasterSetup setup;
    setup.type = type;
    setup.dpi = type == "srgb_8" ? 300 : 203;
    job->setRasterSetup(setup);
    const PrintPixels pixels = type == "black_1"   ? PrintPixels::Black1
                               : type == "sgray_8" ? PrintPixels::Gray8
                                                   : PrintPixels::Rgb8;
    for (const QImage &image : pages) {
        PrintLineSource page(image, turned, markColour, pixels, pageSize);
        if (!job->writePage(page, &failure)) {
            qWarning() << "page not written:" << failure.text;
            return {};
        }
    }
    QString name;
    if (!job->finish(&name, &failure)) {
        qWarning() << "job not finished:" << failure.text;
        return {};
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    file.close();
    file.remove();
    return bytes;
}

} // namespace

class TestPrintJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void jobPagesAsHandedOver_data();
    void jobPagesAsHandedOver();
    void everyImageFormat_data();
    void everyImageFormat();
    void maskPrintsMarksInPaletteColour_data();
    void maskPrintsMarksInPaletteColour();
    void abandonedJobLeavesNothing_data();
    void abandonedJobLeavesNothing();
    void pagesWrittenWhileNextIsMade();
    void jobNumbersNeverComeBack();
    void refusals_data();
    void refusals();
    void spoolFolderPrinter();
    void orientationChangesAskForPreview();
    void supplyChangesAskForPreview_data();
    void supplyChangesAskForPreview();
    void previewShowsWhatPrints_data();
    void previewShowsWhatPrints();
    void linesUnlikeInOneByte_data();
    void linesUnlikeInOneByte();
    void bandedEncodingIsOneStream_data();
    void bandedEncodingIsOneStream();

private:
    QString supplyPath() const { return work->filePath(QStringLiteral("supply.json")); }
    QString spoolPath() const { return work->filePath(QStringLiteral("spool")); }
    // The one job file in the spool folder, decoded.
    QList<PwgPage> onlyJob(QString *name = nullptr);

    std::unique_ptr<QTemporaryDir> work;
};

void TestPrintJobs::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    qRegisterMetaType<KVPrintingErrors::ZanthPrintError>("KVPrintingErrors::ZanthPrintError");
}

void TestPrintJobs::init()
{
    // init() runs before every data row. Only the outer folder is made here; the spool folder
    // inside it is left for the first job to create.
    work.reset(new QTemporaryDir);
    QVERIFY(work->isValid());
    // Set before a test builds its Rig, so the manager finds the spool folder from the start.
    qputenv("KV_PRINT_SPOOL", spoolPath().toLocal8Bit());
}

// Runs after a failed test as well, so neither variables nor files carry over to the next one.
void TestPrintJobs::cleanup()
{
    qunsetenv("KV_PRINT_SPOOL");
    qunsetenv(encodeThreadsVariable);
    work.reset();
}

// Expects exactly one entry and otherwise warns and returns no pages, so a leftover beside the job
// fails the caller's page count. The name is filled in before decoding and is valid even if the
// job does not decode.
QList<PwgPage> TestPrintJobs::onlyJob(QString *name)
{
    const QStringList entries = spoolEntries(spoolPath());
    if (entries.size() != 1) {
        qWarning() << "spool folder holds" << entries;
        return {};
    }
    if (name)
        *name = entries.first();
    QString error;
    const QList<PwgPage> pages = PwgReader::readFile(QDir(spoolPath()).filePath(entries.first()),
                                                     &error);
    if (!error.isEmpty())
        qWarning() << "job does not decode:" << error;
    return pages;
}

void TestPrintJobs::jobPagesAsHandedOver_data()
{
    QTest::addColumn<int>("orientation");   // of the loaded supply
    QTest::addColumn<int>("turnTo");        // -1: leave, else the widget's check
    QTest::addColumn<bool>("turned");

    QTest::newRow("upright") << 1 << -1 << false;
    QTest::newRow("check turned on") << 1 << 1 << true;
    // Supply orientations 3 and 4 mean turned, 1 means upright. The last row shows that the check
    // wins over the supply.
    QTest::newRow("supply orientation 4") << 4 << -1 << true;
    QTest::newRow("orientation 3, check turned off") << 3 << 0 << false;
}

void TestPrintJobs::jobPagesAsHandedOver()
{
    QFETCH(int, orientation);
    QFETCH(int, turnTo);
    QFETCH(bool, turned);

    Rig rig(supplyPath(), supplyJson({{QStringLiteral("orientation"), orientation}}));
    if (turnTo >= 0)
        rig.manager->printOrientation180Changed(turnTo != 0);
    QCOMPARE(rig.manager->isPrintOrientation180(), turned);

    // The spies start after the orientation is set and cover only the printing.
    QSignalSpy errors(rig.manager.get(), &PrintManager::printErrorSignal);
    QSignalSpy codeErrors(rig.manager.get(), &PrintManager::printErrorCodeSignal);
    const QList<QImage> images = threePages();
    QVERIFY(rig.print(images));
    QCOMPARE(errors.count() + codeErrors.count(), 0);

    QString name;
    const QList<PwgPage> pages = onlyJob(&name);
    // The folder is new, so the job gets the first number.
    QCOMPARE(name, QStringLiteral("job-1.pwg"));
    QCOMPARE(pages.size(), images.size());
    for (int i = 0; i < pages.size(); ++i) {
        const PwgPage &page = pages.at(i);
        QCOMPARE(page.xDpi, 300);
        QCOMPARE(page.yDpi, 300);
        QCOMPARE(page.colorSpace, srgbColorSpace);
        QCOMPARE(page.bitsPerColor, 8);
        QCOMPARE(QSize(page.width, page.height), images.at(i).size());
        QVERIFY2(page.image == expectedPage(images.at(i), turned, Qt::black),
                 qPrintable(QStringLiteral("page %1").arg(i + 1)));
    }
}

void TestPrintJobs::everyImageFormat_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<bool>("turned");

    const QList<QPair<const char *, QImage::Format>> formats{
        {"RGB32", QImage::Format_RGB32},
        {"ARGB32", QImage::Format_ARGB32},
        {"ARGB32 premultiplied", QImage::Format_ARGB32_Premultiplied},
        {"RGB888", QImage::Format_RGB888},
        {"mono", QImage::Format_Mono},
        {"mono, least significant bit first", QImage::Format_MonoLSB},
        {"indexed", QImage::Format_Indexed8},
        {"RGB16", QImage::Format_RGB16},
        {"RGBA8888", QImage::Format_RGBA8888},
        {"RGBA64 premultiplied", QImage::Format_RGBA64_Premultiplied},
    };
    // Each format is printed upright and turned, because lines are then read from the other end
    // and, for masks, bits from the other side of a byte.
    for (const auto &format : formats) {
        QTest::newRow(format.first) << format.second << false;
        QTest::addRow("%s, turned", format.first) << format.second << true;
    }
}

void TestPrintJobs::everyImageFormat()
{
    QFETCH(QImage::Format, format);
    QFETCH(bool, turned);

    // Lines of an odd number of pixels (a mask line ends in a partial
    // byte), enough of them for odd formats taken a few lines at a time;
    // colours vary with every pixel, opaque on the left, alpha varying on
    // the right.
    QImage pattern(301, 260, QImage::Format_ARGB32);
    for (int y = 0; y < pattern.height(); ++y)
        for (int x = 0; x < pattern.width(); ++x)
            pattern.setPixel(x, y, qRgba((x * 3) % 256, (y * 5) % 256, (x * y) % 256,
                                         x < 150 ? 255 : (x * 7 + y) % 256));
    const QImage image = pattern.convertToFormat(format, Qt::ThresholdDither);
    // Makes sure that the row really tests the format it names.
    QCOMPARE(image.format(), format);

    // Opaque images print as their colours; images with alpha over white
    // paper; masks as marks in the ribbon colour.
    QImage expected;
    // The expected page is built upright in all three branches and turned once below, hence the
    // false here.
    if (image.depth() == 1) {
        expected = expectedPage(image, false, Qt::black);
    } else if (image.hasAlphaChannel()) {
        // A premultiplied colour lies over white by adding 255 - alpha to each channel: red 100
        // with alpha 128 gives 100 + 127 = 227. qMin() guards against sums that rounding pushes
        // past 255.
        const QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        expected = QImage(image.size(), QImage::Format_RGB888);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = premultiplied.pixel(x, y);
                const int paper = 255 - qAlpha(pixel);
                expected.setPixel(x, y, qRgb(qMin(255, qRed(pixel) + paper), qMin(255, qGreen(pixel) + paper),
                                             qMin(255, qBlue(pixel) + paper)));
            }
        }
    } else {
        expected = image.convertToFormat(QImage::Format_RGB888);
    }
    // Mirroring along both axes is the same as turning by 180 degrees.
    if (turned)
        expected = expected.mirrored(true, true);

    // More than one ribbon colour: the preview shows the page as it prints.
    const QJsonArray palette{QStringLiteral("#000000"), QStringLiteral("#c01020")};
    Rig rig(supplyPath(), supplyJson({{QStringLiteral("palette"), palette}}));
    rig.manager->printOrientation180Changed(turned);
    QVERIFY(rig.print({image}));
    const QList<PwgPage> pages = onlyJob();
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.first().image, expected);
    // The preview must show the page turned as well, not only in the printed colours.
    QCOMPARE(rig.manager->createImageToPreview(image).convertToFormat(QImage::Format_RGB888),
             expected);
}

void TestPrintJobs::maskPrintsMarksInPaletteColour_data()
{
    QTest::addColumn<QString>("ribbon");
    QTest::addColumn<bool>("fromRgb");
    QTest::addColumn<bool>("turned");

    QTest::newRow("red ribbon, threshold mask") << "#c01020" << true << false;
    QTest::newRow("blue ribbon, bit mask") << "#1030d0" << false << false;
    QTest::newRow("black ribbon, turned") << "#000000" << true << true;
}

void TestPrintJobs::maskPrintsMarksInPaletteColour()
{
    QFETCH(QString, ribbon);
    QFETCH(bool, fromRgb);
    QFETCH(bool, turned);

    Rig rig(supplyPath(), supplyJson({{QStringLiteral("palette"), QJsonArray{ribbon}}}));
    rig.manager->printOrientation180Changed(turned);
    const QImage mask = maskImage(fromRgb);
    // Depth 1 is what marks an image as a mask, so the format is checked before the printed result
    // is.
    QCOMPARE(mask.format(), QImage::Format_Mono);
    QVERIFY(rig.print({mask}));

    const QList<PwgPage> pages = onlyJob();
    QCOMPARE(pages.size(), 1);
    const QImage expected = expectedPage(mask, turned, QColor(ribbon));
    QCOMPARE(pages.first().image, expected);
    // Both colours occur: marks and blank label.
    QVERIFY(expected.pixel(turned ? 29 : 0, turned ? 19 : 0) == QColor(ribbon).rgb());
    // Turning moves a pixel of this 30 by 20 mask from (x, y) to (29 - x, 19 - y). The mark at (0,
    // 0) is then found at (29, 19), and the blank at (29, 0) is found at (0, 19).
    QVERIFY(expected.pixel(turned ? 0 : 29, turned ? 19 : 0) == qRgb(255, 255, 255));
}

// Each page is written while the caller makes the next one, and the
// caller draws the next page into the same image at once: the pages arrive
// whole, in order, each as it was when handed over, and the progress tells
// each page as it is handed over.
void TestPrintJobs::pagesWrittenWhileNextIsMade()
{
    Rig rig(supplyPath(), supplyJson());
    QSignalSpy progress(rig.manager.get(), &PrintManager::printJobProgressSignal);
    QSignalSpy sent(rig.manager.get(), &PrintManager::printJobSentSignal);
    QSignalSpy errors(rig.manager.get(), &PrintManager::printErrorSignal);
    QSignalSpy codeErrors(rig.manager.get(), &PrintManager::printErrorCodeSignal);

    // Letter pages at 300 dpi, each told from the others by a stripe of
    // its own and its text at the bottom; encoded on one thread, so that
    // the caller's next drawing comes while the page is still encoded.
    qputenv(encodeThreadsVariable, "1");
    const int count = 6;
    QImage image(2550, 3300, QImage::Format_RGB32);
    auto draw = [&image](int k) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.fillRect(QRect(0, 300 * k, image.width(), 200), QColor(30 * k, 200 - 25 * k, 90));
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 80));
        painter.drawText(QRect(0, 2800, image.width(), 500), Qt::AlignCenter,
                         QStringLiteral("Page %1").arg(k + 1));
    };
    QList<QImage> handed;
    QVERIFY(rig.manager->initializeImagePrint(count));
    for (int k = 0; k < count; ++k) {
        draw(k);
        handed << image.copy();
        QVERIFY(rig.manager->printOneImageFromASet(image, k + 1, k));
        // The caller's image is its own again at once.
        image.fill(Qt::black);
    }
    rig.manager->finalizeMultiImagePrint(count);
    QCOMPARE(errors.count() + codeErrors.count(), 0);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.first().at(1).toInt(), count);
    QCOMPARE(progress.count(), count);
    for (int k = 0; k < count; ++k) {
        QCOMPARE(progress.at(k).at(0).toInt(), k + 1);
        QCOMPARE(progress.at(k).at(1).toInt(), count);
    }

    const QList<PwgPage> pages = onlyJob();
    QCOMPARE(pages.size(), count);
    for (int k = 0; k < count; ++k) {
        QCOMPARE(QSize(pages.at(k).width, pages.at(k).height), image.size());
        QVERIFY2(pages.at(k).image == expectedPage(handed.at(k), false, Qt::black),
                 qPrintable(QStringLiteral("page %1").arg(k + 1)));
    }
}

void TestPrintJobs::abandonedJobLeavesNothing_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("quit after a page") << "quit";
    QTest::newRow("finalised without a page") << "no page";
    QTest::newRow("manager deleted after controller and widget") << "teardown";
}

// Leaves an open job in one of three ways and expects an empty spool folder each time. The second
// half then prints in the same folder, which must work as if the lost job had never been.
void TestPrintJobs::abandonedJobLeavesNothing()
{
    QFETCH(QString, how);

    Rig rig(supplyPath(), supplyJson());
    const QList<QImage> images = threePages();
    QVERIFY(rig.manager->initializeImagePrint(images.size()));
    if (how == QLatin1String("quit")) {
        QVERIFY(rig.manager->printOneImageFromASet(images.at(0), 1, 0));
        rig.manager->quitPrinting();
        QVERIFY(!rig.manager->printOneImageFromASet(images.at(1), 2, 1));
        // The job is already gone, so finalising it must not write a file with the one page that
        // was accepted.
        rig.manager->finalizeMultiImagePrint(images.size());
        rig.manager->quitPrinting();   // idle: nothing to do
    } else if (how == QLatin1String("no page")) {
        rig.manager->finalizeMultiImagePrint(images.size());
    } else {
        QVERIFY(rig.manager->printOneImageFromASet(images.at(0), 1, 0));
        // The controller and the widget go first, so the manager has to drop its open job without
        // them.
        rig.controller.reset();
        rig.widget.reset();
        rig.manager.reset();
    }
    QCOMPARE(spoolEntries(spoolPath()), QStringList());

    // The folder takes the next job as usual, numbered as the first, and
    // clears what a run that died during a job left there long ago.
    QFile leftover(QDir(spoolPath()).filePath(QStringLiteral(".job-crashed.part")));
    // setFileTime() needs an open file, so closing comes after it. Two days back makes the file
    // old enough to count as left over.
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    QVERIFY(leftover.setFileTime(QDateTime::currentDateTime().addDays(-2),
                                 QFileDevice::FileModificationTime));
    leftover.close();
    // Only the teardown case gets here; the new manager uses the same spool folder and the rig's
    // existing ipc object.
    if (!rig.manager) {
        rig.controller.reset(new PrintControllerLinux(true, nullptr, nullptr));
        rig.manager.reset(new PrintManager(true, nullptr, rig.ipc.get(), rig.controller.get(),
                                           nullptr, KVPrinting::DocumentViewerModule, nullptr));
    }
    QVERIFY(rig.print({images.at(2)}));
    QString name;
    QCOMPARE(onlyJob(&name).size(), 1);
    // The abandoned job has not used up a number.
    QCOMPARE(name, QStringLiteral("job-1.pwg"));
}

void TestPrintJobs::jobNumbersNeverComeBack()
{
    const QImage page = threePages().first();
    QStringList names;
    // Two managers print two jobs each into one folder, and every file is removed before the next
    // job. The numbers can then come neither from the files present nor from a count that lives in
    // one manager.
    for (int manager = 0; manager < 2; ++manager) {
        Rig rig(supplyPath(), supplyJson());
        for (int job = 0; job < 2; ++job) {
            QVERIFY(rig.print({page}));
            QString name;
            QCOMPARE(onlyJob(&name).size(), 1);
            names << name;
            QVERIFY(QFile::remove(QDir(spoolPath()).filePath(name)));
        }
    }
    QCOMPARE(names, QStringList({"job-1.pwg", "job-2.pwg", "job-3.pwg", "job-4.pwg"}));
}

void TestPrintJobs::refusals_data()
{
    QTest::addColumn<QByteArray>("supply");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("error");   // -1: refused without a signal

    QTest::newRow("count 0") << supplyJson() << 0 << -1;
    QTest::newRow("negative count") << supplyJson() << -2 << -1;
    QTest::newRow("no supply file") << QByteArray() << 1 << int(KVPrintingErrors::NoSupplyLoaded);
    QTest::newRow("empty SKU") << supplyJson({{QStringLiteral("sku"), QString()}}) << 1
                               << int(KVPrintingErrors::NoSupplyLoaded);
    QTest::newRow("empty palette") << supplyJson({{QStringLiteral("palette"), QJsonArray()}}) << 1
                                   << int(KVPrintingErrors::NoPrintingPalette);
    QTest::newRow("ribbon mask 0") << supplyJson({{QStringLiteral("ribbonMask"), 0}}) << 1
                                   << int(KVPrintingErrors::NoPrintingPalette);
    QTest::newRow("lid open") << supplyJson({{QStringLiteral("lidOpen"), true}}) << 3
                              << int(KVPrintingErrors::LidOpen);
    QTest::newRow("label of no height") << supplyJson({{QStringLiteral("height"), 0}}) << 1
                                        << int(KVPrintingErrors::NoSupplyLoaded);
    QTest::newRow("label of negative width") << supplyJson({{QStringLiteral("width"), -10}}) << 1
                                             << int(KVPrintingErrors::NoSupplyLoaded);
    QTest::newRow("label under half a point") << supplyJson({{QStringLiteral("height"), 0.3}}) << 1
                                              << int(KVPrintingErrors::NoSupplyLoaded);
}

void TestPrintJobs::refusals()
{
    QFETCH(QByteArray, supply);
    QFETCH(int, count);
    QFETCH(int, error);

    Rig rig(supplyPath(), supply);
    QSignalSpy errors(rig.manager.get(), &PrintManager::printErrorSignal);
    QSignalSpy codeErrors(rig.manager.get(), &PrintManager::printErrorCodeSignal);
    QVERIFY(!rig.manager->initializeImagePrint(count));
    // These refusals arrive through printErrorSignal alone, unlike a spool folder that cannot be
    // made, which spoolFolderPrinter() sees in printErrorCodeSignal.
    QCOMPARE(codeErrors.count(), 0);
    QCOMPARE(errors.count(), error < 0 ? 0 : 1);
    if (error >= 0)
        QCOMPARE(errors.first().first().value<KVPrintingErrors::ZanthPrintError>(),
                 KVPrintingErrors::ZanthPrintError(error));
    // No job was opened: pages are turned away, and nothing is written.
    QVERIFY(!rig.manager->printOneImageFromASet(threePages().first(), 1, 0));
    rig.manager->finalizeMultiImagePrint(count);
    QCOMPARE(spoolEntries(spoolPath()), QStringList());

    // The supply put right, the same manager prints.
    if (count > 0) {
        // The file is rewritten under a living manager, which must not hold on to the supply it
        // refused before.
        rig.writeSupply(supplyJson());
        QVERIFY(rig.print({threePages().first()}));
        QCOMPARE(onlyJob().size(), 1);
    }
}

void TestPrintJobs::spoolFolderPrinter()
{
    // A spool folder that cannot be made refuses the job with its reason.
    QFile blocker(work->filePath(QStringLiteral("blocker")));
    // A plain file stands where a folder would be needed, so making the path fails even for root,
    // whom missing permissions would not stop.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("KV_PRINT_SPOOL", QDir(blocker.fileName()).filePath(QStringLiteral("spool")).toLocal8Bit());
    Rig rig(supplyPath(), supplyJson());
    // The printer reports itself as present and online although its folder cannot be made; the
    // failure comes only when a job is opened.
    QVERIFY(rig.manager->isSpoolMode());
    QVERIFY(!rig.manager->isCupsSupportNull());
    QCOMPARE(rig.manager->getCurrentPrinterName(), QStringLiteral("spool"));
    QVERIFY(!rig.manager->getCurrentPrinterIsOffline());
    QVERIFY(!rig.manager->getCurrentPrinterIsRemoteOrNonAdmin());
    QVERIFY(rig.manager->isPrinterTypeKV());
    QCOMPARE(rig.manager->getPrinterType(), KVPrinting::KVLabelPrinter);

    QSignalSpy codeErrors(rig.manager.get(), &PrintManager::printErrorCodeSignal);
    QVERIFY(!rig.manager->initializeImagePrint(1));
    QCOMPARE(codeErrors.count(), 1);
    QCOMPARE(codeErrors.first().at(0).value<KVPrintingErrors::ZanthPrintError>(),
             KVPrintingErrors::SpoolWriteFailed);
    // The second argument carries the reason, and it has to name the path that is in the way.
    QVERIFY(codeErrors.first().at(1).toString().contains(blocker.fileName()));
}

void TestPrintJobs::orientationChangesAskForPreview()
{
    Rig rig(supplyPath(), supplyJson());
    QSignalSpy changes(rig.manager.get(), &PrintManager::printPropertiesChangedSignal);
    QVERIFY(!rig.manager->isPrintOrientation180());
    const QList<bool> steps{true, true, false, false, true};
    // Running totals after each step: only a real change signals. The first true counts 1, the
    // repeated one adds nothing, false makes it 2, and the last true 3.
    const QList<int> counts{1, 1, 2, 2, 3};
    for (int i = 0; i < steps.size(); ++i) {
        rig.manager->printOrientation180Changed(steps.at(i));
        QCOMPARE(rig.manager->isPrintOrientation180(), steps.at(i));
        QCOMPARE(changes.count(), counts.at(i));
    }
}

void TestPrintJobs::supplyChangesAskForPreview_data()
{
    QTest::addColumn<QJsonObject>("change");   // to the supply file
    QTest::addColumn<bool>("asked");

    QTest::newRow("4 x 6 in to 4 x 2 in") << QJsonObject{{"height", 144}} << true;
    QTest::newRow("turned crosswise") << QJsonObject{{"orientation", 3}} << true;
    QTest::newRow("another ribbon colour") << QJsonObject{{"palette", QJsonArray{"#c01020"}}} << true;
    QTest::newRow("ribbon gone") << QJsonObject{{"palette", QJsonArray()}} << true;
    QTest::newRow("the same supply again") << QJsonObject() << false;
    QTest::newRow("another print speed only") << QJsonObject{{"maxPrintSpeed", 4}} << false;
}

void TestPrintJobs::supplyChangesAskForPreview()
{
    QFETCH(QJsonObject, change);
    QFETCH(bool, asked);

    Rig rig(supplyPath(), supplyJson());
    QSignalSpy changes(rig.manager.get(), &PrintManager::printPropertiesChangedSignal);
    // What the viewer does on the supply signals: the palette to the
    // controller, then the supply to the manager.
    rig.writeSupply(supplyJson(change));
    const KVSupplyState state = rig.ipc->supplyState();
    rig.controller->setLoadedPaletteColors(state.palette, state.ribbonMask, !state.hasPrintingPalette(),
                                           state.stripeWidth, state.stripeColor);
    rig.manager->setLoadedSupplies(state.sku, state.ribbonSkus, state.ribbons, state.ribbonMask,
                                   state.maxPrintSpeed, state.colorHeats, state.materialType,
                                   state.size, state.lidOpen);
    QCOMPARE(changes.count(), asked ? 1 : 0);
}

void TestPrintJobs::previewShowsWhatPrints_data()
{
    QTest::addColumn<QJsonArray>("palette");
    QTest::addColumn<QString>("image");   // "colour" or "mask"
    QTest::addColumn<bool>("turned");

    const QJsonArray red{QStringLiteral("#c01020")};
    const QJsonArray three{QStringLiteral("#000000"), QStringLiteral("#c01020"),
                           QStringLiteral("#1030d0")};
    // The number of ribbon colours decides how a colour image is previewed: with one it is reduced
    // to that colour and blank, with three it keeps its own.
    QTest::newRow("one ribbon colour") << red << "colour" << false;
    QTest::newRow("one ribbon colour, turned") << red << "colour" << true;
    QTest::newRow("three ribbon colours") << three << "colour" << false;
    QTest::newRow("mask") << red << "mask" << false;
    QTest::newRow("mask, turned") << three << "mask" << true;
}

void TestPrintJobs::previewShowsWhatPrints()
{
    QFETCH(QJsonArray, palette);
    QFETCH(QString, image);
    QFETCH(bool, turned);

    Rig rig(supplyPath(), supplyJson({{QStringLiteral("palette"), palette}}));
    rig.manager->printOrientation180Changed(turned);
    // A null image gives a null preview.
    QVERIFY(rig.manager->createImageToPreview(QImage()).isNull());

    const QColor first(palette.first().toString());
    const QImage source = image == QLatin1String("mask") ? maskImage(true) : threePages().first();
    QImage expected = expectedPage(source, turned, first);
    // Masks are left out because expectedPage() has already put their marks in the ribbon colour.
    // In a colour image a pixel counts as dark when qGray() is under 128: #c01020 gives (11 * 192
    // + 16 * 16 + 5 * 32) / 32 = 79 and takes the ribbon colour.
    if (palette.size() == 1 && source.depth() != 1) {
        // One ribbon: dark pixels in its colour, the rest blank label.
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                expected.setPixel(x, y, qGray(expected.pixel(x, y)) < 128 ? first.rgb()
                                                                          : qRgb(255, 255, 255));
    }
    const QImage preview = rig.manager->createImageToPreview(source);
    QCOMPARE(preview.convertToFormat(QImage::Format_RGB888), expected);
}

void TestPrintJobs::linesUnlikeInOneByte_data()
{
    QTest::addColumn<bool>("turned");
    QTest::addColumn<QByteArray>("threads");

    QTest::newRow("upright, one stream") << false << QByteArray("1");
    QTest::newRow("turned, one stream") << true << QByteArray("1");
    QTest::newRow("upright, bands") << false << QByteArray("5");
}

void TestPrintJobs::linesUnlikeInOneByte()
{
    QFETCH(bool, turned);
    QFETCH(QByteArray, threads);

    // Each line prints its own colours: a line that differs from the one
    // before in a single colour byte is never taken for a repeat of it,
    // and one that differs in the fourth bytes alone prints alike.
    const QImage image = oneByteChangesPage();
    QImage expected(image.size(), QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = reinterpret_cast<const QRgb *>(image.constScanLine(y))[x];
            expected.setPixel(x, y, qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)));
        }
    }
    if (turned)
        expected = expected.mirrored(true, true);
    qputenv(encodeThreadsVariable, threads);
    const QByteArray bytes = jobBytes(spoolPath(), {image}, turned, QColor());
    QString error;
    const QList<PwgPage> pages = PwgReader::read(bytes, &error);
    QCOMPARE(error, QString());
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.first().image, expected);
}

void TestPrintJobs::bandedEncodingIsOneStream_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("turned");
    QTest::addColumn<QColor>("markColour");
    QTest::addColumn<QByteArray>("type");      // default srgb_8
    QTest::addColumn<QSize>("pageSize");       // default: the image's

    QImage blank(1000, 1200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QImage tiny(3, 2, QImage::Format_ARGB32);
    tiny.fill(qRgba(10, 200, 30, 128));
    tiny.setPixel(1, 1, qRgb(0, 0, 0));
    const QColor red(0xc0, 0x10, 0x20);

    QTest::newRow("text") << textPage(QImage::Format_RGB32) << false << QColor() << QByteArray("srgb_8") << QSize();
    QTest::newRow("text, turned") << textPage(QImage::Format_RGB32) << true << QColor() << QByteArray("srgb_8") << QSize();
    QTest::newRow("text mask") << textPage(QImage::Format_Mono) << false << red << QByteArray("srgb_8") << QSize();
    QTest::newRow("text mask, turned") << textPage(QImage::Format_Mono) << true << red << QByteArray("srgb_8") << QSize();
    QTest::newRow("text, odd format") << textPage(QImage::Format_RGB16) << true << QColor() << QByteArray("srgb_8") << QSize();
    QTest::newRow("runs around the repeat limit") << runsPage() << false << QColor() << QByteArray("srgb_8") << QSize();
    QTest::newRow("runs around the repeat limit, turned") << runsPage() << true << QColor() << QByteArray("srgb_8") << QSize();
    QTest::newRow("blank") << blank << false << QColor() << QByteArray("srgb_8") << QSize();
    QTest::newRow("stretches around the run limit") << stretchesPage() << false << QColor() << QByteArray("srgb_8") << QSize();
    QTest::newRow("speckled") << speckledPage() << false << QColor() << QByteArray("srgb_8") << QSize();
    QTest::newRow("speckled, turned") << speckledPage() << true << QColor() << QByteArray("srgb_8") << QSize();
    QTest::newRow("tiny") << tiny << false << QColor() << QByteArray("srgb_8") << QSize();

    // A label printer's pages: one bit (1 black) or grey, of the label's
    // size whatever the image's.
    auto label = [](const char *name, const QImage &image, bool turned, const char *type,
                    const QSize &size) {
        QTest::newRow(name) << image << turned << QColor() << QByteArray(type) << size;
    };
    label("text, black_1", textPage(QImage::Format_RGB32), false, "black_1", QSize());
    label("text mask, black_1, turned", textPage(QImage::Format_Mono), true, "black_1", QSize());
    label("speckled, black_1", speckledPage(), false, "black_1", QSize());
    label("speckled, sgray_8, turned", speckledPage(), true, "sgray_8", QSize());
    label("text on a larger label, black_1, turned", textPage(QImage::Format_RGB32), true, "black_1",
          textPage(QImage::Format_RGB32).size() + QSize(13, 40));
    label("text cut to a smaller label, sgray_8, turned", textPage(QImage::Format_RGB32), true,
          "sgray_8", textPage(QImage::Format_RGB32).size() - QSize(21, 50));
}

void TestPrintJobs::bandedEncodingIsOneStream()
{
    QFETCH(QImage, image);
    QFETCH(bool, turned);
    QFETCH(QColor, markColour);
    QFETCH(QByteArray, type);
    QFETCH(QSize, pageSize);
    const QSize printed = pageSize.isValid() ? pageSize : image.size();

    // The page twice with a small page between: each page's stream follows
    // the one before whole.
    QImage between(5, 4, QImage::Format_RGB32);
    between.fill(qRgb(90, 60, 30));
    const QList<QImage> pages{image, between, image};

    qputenv(encodeThreadsVariable, "1");
    const QByteArray oneStream = jobBytes(spoolPath(), pages, turned, markColour, type, pageSize);
    QVERIFY(!oneStream.isEmpty());
    QString error;
    const QList<PwgPage> decoded = PwgReader::read(oneStream, &error);
    QCOMPARE(error, QString());
    QCOMPARE(decoded.size(), pages.size());
    QCOMPARE(QSize(decoded.last().width, decoded.last().height), printed);
    QCOMPARE(decoded.last().bitsPerPixel, type == "black_1" ? 1 : type == "sgray_8" ? 8 : 24);
    // The encoding is libcups's own, run for run.
    const QByteArray libcups = PwgReader::rewrittenByLibcups(oneStream, &error);
    QCOMPARE(error, QString());
    QVERIFY2(libcups == oneStream, qPrintable(QStringLiteral("libcups writes %1 bytes, the job has %2")
                                                  .arg(libcups.size())
                                                  .arg(oneStream.size())));

    // Thread counts whose bands' even shares fall inside runs, on run
    // starts and next to them; and the machine's own choice.
    for (const QByteArray &bands : {QByteArray("2"), QByteArray("3"), QByteArray("5"),
                                    QByteArray("7"), QByteArray("8"), QByteArray()}) {
        if (bands.isEmpty())
            qunsetenv(encodeThreadsVariable);
        else
            qputenv(encodeThreadsVariable, bands);
        const QByteArray banded = jobBytes(spoolPath(), pages, turned, markColour, type, pageSize);
        QVERIFY2(banded == oneStream,
                 qPrintable(QStringLiteral("%1 bands: %2 bytes, one stream %3")
                                .arg(bands.isEmpty() ? QStringLiteral("default")
                                                     : QString::fromLatin1(bands))
                                .arg(banded.size())
                                .arg(oneStream.size())));
    }
}

QTEST_MAIN(TestPrintJobs)
#include "test_print_jobs.moc"
