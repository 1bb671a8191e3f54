// What a label printer's attributes choose for a job, and how a page
// becomes a label printer's pixels: one bit by a fixed threshold or grey,
// on a page of the label's size with the image at its top-left corner
// before the turn.

#include "labelprinter.h"
#include "printimage.h"

#include <QTest>

// Checks the label printer's choices and its page raster against expected values worked out in the
// tests. Each method ending in _data fills a table whose columns the slot of the same base name
// fetches by name and type, so a renamed column must change in both. labelPagePixels() goes
// further than a table: it predicts each dot from the source image through printedValue() and
// compares it with what PrintLineSource delivers, then looks at the raw line bytes. The metatype
// declaration lets PrintPixels travel through a table column.
Q_DECLARE_METATYPE(PrintPixels)

namespace {

// Takes the values row by row from the top left; once the list runs out, the remaining pixels are
// white (255). With red, green and blue alike, qGray() gives back exactly the value put in, so a
// listed 127 or 128 reaches the threshold unchanged.
QImage grey(int width, int height, std::initializer_list<int> values)
{
    QImage image(width, height, QImage::Format_RGB32);
    auto value = values.begin();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int v = value != values.end() ? *value++ : 255;
            image.setPixel(x, y, qRgb(v, v, v));
        }
    }
    return image;
}

// How a pixel prints, told apart from the code: one bit is black below
// 128 grey, else white; grey is qGray; a mask's set bit (white in Qt's own
// table) is a black mark.
int printedValue(const QImage &image, int x, int y, PrintPixels pixels)
{
    const QRgb pixel = image.pixel(x, y);
    int value = qGray(pixel);
    // A mask is judged by its colour, not its bit: a set bit reads as white through the default
    // table and becomes 0 (black), a clear bit becomes 255. This has to come before the threshold,
    // which then leaves both values as they are.
    if (image.depth() == 1)
        value = pixel == qRgb(255, 255, 255) ? 0 : 255;
    if (pixels == PrintPixels::Black1)
        return value < 128 ? 0 : 255;
    return value;
}

} // namespace

class TestLabelChoices : public QObject
{
    Q_OBJECT

private slots:
    void rasterType_data();
    void rasterType();
    void resolution_data();
    void resolution();
    void labelSizes();
    void supplyFromStateReasons_data();
    void supplyFromStateReasons();
    void labelPagePixels_data();
    void labelPagePixels();
};

void TestLabelChoices::rasterType_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<bool>("manyColours");
    QTest::addColumn<QByteArray>("chosen");

    // Both one-colour and many-colour jobs expect black_1 from this list, since it offers no
    // colour type to satisfy the second.
    const QStringList label{"black_1", "black_8", "sgray_8"};
    QTest::newRow("label printer, one colour") << label << false << QByteArray("black_1");
    QTest::newRow("label printer, colours asked") << label << true << QByteArray("black_1");
    QTest::newRow("grey only") << QStringList{"sgray_8"} << false << QByteArray("sgray_8");
    QTest::newRow("colour printer, one colour") << QStringList{"sgray_8", "srgb_8"} << false
                                                << QByteArray("sgray_8");
    QTest::newRow("colour printer, colours") << QStringList{"black_1", "srgb_8"} << true
                                             << QByteArray("srgb_8");
    QTest::newRow("colour only, one colour") << QStringList{"srgb_8"} << false << QByteArray("srgb_8");
}

void TestLabelChoices::rasterType()
{
    QFETCH(QStringList, listed);
    QFETCH(bool, manyColours);
    QFETCH(QByteArray, chosen);
    QCOMPARE(LabelPrinter::chooseRasterType(listed, manyColours), chosen);
}

void TestLabelChoices::resolution_data()
{
    QTest::addColumn<QList<int>>("listed");
    QTest::addColumn<int>("chosen");

    QTest::newRow("300 listed") << QList<int>{203, 300, 600} << 300;
    QTest::newRow("203 only") << QList<int>{203} << 203;
    // 203 is 97 away from 300 and 600 is 300 away, so the lower value wins.
    QTest::newRow("nearest below") << QList<int>{203, 600} << 203;
    // Both values are 150 away from 300; the tie goes to 450.
    QTest::newRow("as near both ways: the higher") << QList<int>{150, 450} << 450;
    // An empty list still has to give a usable resolution, not zero.
    QTest::newRow("none listed") << QList<int>{} << 300;
}

void TestLabelChoices::resolution()
{
    QFETCH(QList<int>, listed);
    QFETCH(int, chosen);
    QCOMPARE(LabelPrinter::chooseResolution(listed), chosen);
}

void TestLabelChoices::labelSizes()
{
    // A printer's media size is taken only when it can be a label.
    QVERIFY(CupsPrinter::isLabelSize(QSize(10160, 15240)));
    // Sizes are in hundredths of a millimetre: 100584 is 1005.84 mm, which at 25.4 mm to the inch
    // is 39.6 in. Long rolls must stay below whatever upper limit is applied.
    QVERIFY(CupsPrinter::isLabelSize(QSize(10160, 100584)));   // a 39.6 in roll
    QVERIFY(CupsPrinter::isLabelSize(QSize(1, 1)));
    // One side of zero or less is enough to refuse the size, even when the other side is a normal
    // label's.
    QVERIFY(!CupsPrinter::isLabelSize(QSize(0, 15240)));
    QVERIFY(!CupsPrinter::isLabelSize(QSize(10160, -5)));
    QVERIFY(!CupsPrinter::isLabelSize(QSize(10160, 200001)));
    // The largest int on both sides must be refused without arithmetic on the sizes overflowing
    // first.
    QVERIFY(!CupsPrinter::isLabelSize(QSize(2147483647, 2147483647)));
}

// Three independent results are expected per reason: missing media clears loaded, an open cover or
// door sets lidOpen while the supply still counts as loaded, and an empty marker supply takes away
// the palette alone.
void TestLabelChoices::supplyFromStateReasons_data()
{
    QTest::addColumn<QStringList>("reasons");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("lidOpen");
    QTest::addColumn<bool>("palette");

    QTest::newRow("none") << QStringList{} << true << false << true;
    QTest::newRow("media-empty") << QStringList{"media-empty"} << false << false << true;
    QTest::newRow("media-needed") << QStringList{"media-needed"} << false << false << true;
    QTest::newRow("cover-open") << QStringList{"cover-open"} << true << true << true;
    QTest::newRow("door-open") << QStringList{"door-open"} << true << true << true;
    QTest::newRow("marker-supply-empty") << QStringList{"marker-supply-empty"} << true << false << false;
    QTest::newRow("media-low is no fault") << QStringList{"media-low"} << true << false << true;
}

void TestLabelChoices::supplyFromStateReasons()
{
    QFETCH(QStringList, reasons);
    QFETCH(bool, loaded);
    QFETCH(bool, lidOpen);
    QFETCH(bool, palette);

    PrinterAttributes attributes;
    attributes.answered = true;
    attributes.rasterTypes = QStringList{"black_1", "sgray_8"};
    // 10160 x 5080 hundredths of a millimetre is 4 x 2 in; at 72 points to the inch the state must
    // hold 288 x 144.
    attributes.loadedMediaHmm = QSize(10160, 5080);
    attributes.loadedMediaName = QStringLiteral("oe_4x2-label_4x2in");
    attributes.stateReasons = reasons;
    const KVSupplyState state = LabelPrinter::supplyFromPrinter(attributes, KVSupplyState());
    QCOMPARE(state.supplyLoaded(), loaded);
    QCOMPARE(state.lidOpen, lidOpen);
    QCOMPARE(state.hasPrintingPalette(), palette);
    // Size and SKU are compared just for the rows that expect a loaded supply; the media-empty and
    // media-needed rows make no demand on them.
    if (loaded) {
        // Hundredths of a millimetre to points: 4 x 2 in.
        QVERIFY(qAbs(state.size.width() - 288) < 1e-9);
        QVERIFY(qAbs(state.size.height() - 144) < 1e-9);
        QCOMPARE(state.sku, QStringLiteral("oe_4x2-label_4x2in"));
    }
    if (palette)
        QCOMPARE(state.palette, QList<QColor>{QColor(Qt::black)});
}

void TestLabelChoices::labelPagePixels_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("turned");
    QTest::addColumn<PrintPixels>("pixels");
    QTest::addColumn<QSize>("pageSize");

    // Around the threshold, and every bit position of two bytes.
    const QImage threshold = grey(11, 2, {0, 127, 128, 255, 60, 200, 126, 129, 0, 0, 255,
                                          255, 0, 255, 0, 255, 0, 255, 0, 127, 128, 30});
    QImage mask(9, 3, QImage::Format_Mono);
    // A new QImage has undefined contents, so the bits are cleared before single ones are set. The
    // loop then marks columns 0, 2, 4, 6 and 8 in rows 0, 2, 1, 0 and 2; column 8 falls in the
    // second byte of its line.
    mask.fill(0);
    for (int x = 0; x < 9; x += 2)
        mask.setPixel(x, x % 3, 1);
    const QImage ramp = grey(6, 2, {0, 50, 100, 150, 200, 250, 17, 34, 51, 68, 85, 102});

    QTest::newRow("threshold") << threshold << false << PrintPixels::Black1 << QSize();
    QTest::newRow("threshold, turned") << threshold << true << PrintPixels::Black1 << QSize();
    QTest::newRow("mask marks black") << mask << false << PrintPixels::Black1 << QSize();
    QTest::newRow("on a larger label") << threshold << false << PrintPixels::Black1 << QSize(19, 5);
    QTest::newRow("on a larger label, turned") << threshold << true << PrintPixels::Black1 << QSize(19, 5);
    // A 7 x 1 label keeps columns 0 to 6 of row 0 of the image; the cut is made before the turn,
    // so the printed line starts with column 6.
    QTest::newRow("cut to a smaller label, turned") << threshold << true << PrintPixels::Black1 << QSize(7, 1);
    QTest::newRow("grey") << ramp << false << PrintPixels::Gray8 << QSize();
    QTest::newRow("grey on a larger label, turned") << ramp << true << PrintPixels::Gray8 << QSize(9, 4);
}

void TestLabelChoices::labelPagePixels()
{
    QFETCH(QImage, image);
    QFETCH(bool, turned);
    QFETCH(PrintPixels, pixels);
    QFETCH(QSize, pageSize);
    // A default QSize is invalid, which the tables use to mean a page of the image's own size.
    const QSize page = pageSize.isValid() ? pageSize : image.size();

    PrintLineSource source(image, turned, QColor("#c01020"), pixels, pageSize);
    QCOMPARE(QSize(source.width(), source.height()), page);
    // One-bit lines round up to whole bytes: 11 dots take (11 + 7) / 8 = 2 bytes and 19 dots take
    // 3. Grey takes one byte a dot.
    QCOMPARE(source.bytesPerLine(), pixels == PrintPixels::Black1 ? (page.width() + 7) / 8 : page.width());
    const QImage printed = source.toImage();
    QCOMPARE(printed.size(), page);
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            // Unturned, the label shows the image at its top-left corner.
            const int ux = turned ? page.width() - 1 - x : x;
            // Turning back is done over the page, not the image. On a 19-dot page with an 11-dot
            // image, printed dot 18 maps to column 0 and dot 8 to column 10, while dot 7 maps to
            // 11, outside the image, and must be white.
            const int uy = turned ? page.height() - 1 - y : y;
            const bool inside = ux < image.width() && uy < image.height();
            const int expected = inside ? printedValue(image, ux, uy, pixels) : 255;
            QVERIFY2(qGray(printed.pixel(x, y)) == expected,
                     qPrintable(QStringLiteral("dot %1,%2 prints %3, not %4")
                                    .arg(x).arg(y).arg(qGray(printed.pixel(x, y))).arg(expected)));
        }
    }
    // One bit: a set bit is black, the bits past the width are clear.
    if (pixels == PrintPixels::Black1) {
        for (int y = 0; y < page.height(); ++y) {
            // Reads the packed bytes themselves, because the padding lies outside the image that
            // toImage() returns. The leftmost dot is the high bit: for a width of 11 the first
            // padding bit is 0x80 >> 3 in byte 1.
            const uchar *line = source.line(y);
            for (int x = page.width(); x < source.bytesPerLine() * 8; ++x)
                QVERIFY(!(line[x >> 3] & (0x80 >> (x & 7))));
        }
    }
}

QTEST_MAIN(TestLabelChoices)
#include "test_label_choices.moc"
