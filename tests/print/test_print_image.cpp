// The page image for print: the part of the page that fits the loaded
// supply, and the forms image, which holds only what the values of a page's
// text fields add to it.

#include "print_test_util.h"

#include "popplersupport.h"
#include "printcontroller.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// Stand-ins in the crop table for the page image's own width and height.
const int pageWidth = -1;
const int pageHeight = -2;

// The pixels of the forms image that are not black: what the values add.
QList<QPoint> marks(const QImage &image)
{
    QList<QPoint> points;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // pixel() looks the colour up in the image's colour table, so a mark is known by its
            // colour and not by the bit that stores it.
            if (qGray(image.pixel(x, y)) != 0)
                points << QPoint(x, y);
        }
    }
    return points;
}

// Pixel rectangles (at the image's size) of the text fields of a fixture
// page, by field name.
QMap<QString, QRect> textFieldRects(const QString &fixture, int pageNumber, const QSize &imageSize)
{
    // The facts give each rectangle as x, y, width and height in fractions of the page. Scaled to
    // the image they are rounded outwards, so that pixels partly covered count as inside: from
    // 10.4 with a width of 20.2 becomes from 10 with a width of 21. Check boxes are skipped, other
    // kinds stay in.
    QMap<QString, QRect> rects;
    for (const QJsonValue &value : TestSupport::fixtureFacts(fixture).value("fields").toArray()) {
        const QJsonObject field = value.toObject();
        if (field.value("page").toInt() != pageNumber || field.value("kind").toString() == QLatin1String("checkbox"))
            continue;
        const QJsonArray r = field.value("rect_normalized").toArray();
        rects.insert(field.value("name").toString(),
                     QRectF(r[0].toDouble() * imageSize.width(), r[1].toDouble() * imageSize.height(),
                            r[2].toDouble() * imageSize.width(), r[3].toDouble() * imageSize.height())
                         .toAlignedRect());
    }
    return rects;
}

} // namespace

// There is no init that shows the window: each test first publishes the supply it needs and then
// calls showWindow, so the window starts with that supply.
class TestPrintImage : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void cropToSupply_data();
    void cropToSupply();
    void formsImage_data();
    void formsImage();
    void formsImageFollowsEdits();

private:
    // Shared by the tests; each one replaces the supply file, while the folder stays until the
    // program ends.
    std::unique_ptr<PrintTest::Printer> printer;
};

void TestPrintImage::initTestCase()
{
    // Names the settings store for default-constructed QSettings objects, so it comes before any
    // window.
    QCoreApplication::setOrganizationName(QStringLiteral("Korvatek"));
    printer.reset(new PrintTest::Printer);
    QVERIFY(printer->isValid());
    TestSupport::quietPoppler();
}

void TestPrintImage::cleanup()
{
    closeWindow();
}

void TestPrintImage::cropToSupply_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("cropWidth");
    QTest::addColumn<int>("cropHeight");

    // Crops are in pixels at 72 dpi, one to a point, so the supply's size can be read off
    // directly.
    QTest::newRow("4x6 label") << 288.0 << 432.0 << 1 << 288 << 432;
    QTest::newRow("turned by 180") << 288.0 << 432.0 << 4 << 288 << 432;
    // Orientations 3 and 6 swap the sides: 288 by 432 crops to 432 by 288. Orientations 1 and 4
    // keep them.
    QTest::newRow("crosswise, 3") << 288.0 << 432.0 << 3 << 432 << 288;
    QTest::newRow("crosswise, 6") << 288.0 << 432.0 << 6 << 432 << 288;
    // Rounding halves to even would give 100 and 50 here.
    QTest::newRow("halves away from zero") << 100.5 << 50.5 << 1 << 101 << 51;
    QTest::newRow("below a half") << 100.49 << 50.49 << 1 << 100 << 50;
    // Each side is limited to the page's own, and in the crosswise row this happens after the
    // swap.
    QTest::newRow("larger than the page") << 2000.0 << 3000.0 << 1 << pageWidth << pageHeight;
    QTest::newRow("larger, crosswise") << 2000.0 << 3000.0 << 3 << pageWidth << pageHeight;
    // A supply width of 0 sets no limit, so the page's full side is kept. Crosswise, that side is
    // the crop's height.
    QTest::newRow("no width") << 0.0 << 200.0 << 1 << pageWidth << 200;
    QTest::newRow("no width, crosswise") << 0.0 << 200.0 << 3 << 200 << pageHeight;
    // A supply height of 0 is not treated like a width of 0: it stays 0, and crosswise it becomes
    // the crop's width.
    QTest::newRow("no height") << 300.0 << 0.0 << 1 << 300 << 0;
    QTest::newRow("no height, crosswise") << 300.0 << 0.0 << 6 << 0 << 300;
}

void TestPrintImage::cropToSupply()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(int, orientation);
    QFETCH(int, cropWidth);
    QFETCH(int, cropHeight);

    QVERIFY(printer->load(PrintTest::supply({{"width", width}, {"height", height}, {"orientation", orientation}})));
    QVERIFY(showWindow());
    QVERIFY(openFixture(QStringLiteral("a4.pdf")));
    QVERIFY(PrintTest::openPrintDialog(*access));
    // The loaded size is reported as published, not swapped, even for the crosswise rows.
    QCOMPARE(access->printController()->getLoadedSupplySize(), QSizeF(width, height));

    const QSize page = access->printPageSize();
    // Checked against a separate rendering first, because the expected crop below is built from
    // this size.
    QCOMPARE(page, TestSupport::freshRendering(TestSupport::fixture("a4.pdf"), 1, 72.0).size());
    const QSize expected(cropWidth == pageWidth ? page.width() : cropWidth,
                         cropHeight == pageHeight ? page.height() : cropHeight);
    QCOMPARE(access->cropPageToSupply(), expected);
}

void TestPrintImage::formsImage_data()
{
    QTest::addColumn<int>("pageNumber");
    QTest::addColumn<bool>("null");
    QTest::addColumn<QString>("markedField"); // empty: black all over

    QTest::newRow("text fields, one filled in") << 1 << false << "name";
    // A page with fields but no text values still gets an image, black all over; only a page
    // without fields, as in the next row, gets a null one.
    QTest::newRow("check box only") << 2 << false << "";
    QTest::newRow("no fields") << 3 << true << "";
}

void TestPrintImage::formsImage()
{
    QFETCH(int, pageNumber);
    QFETCH(bool, null);
    QFETCH(QString, markedField);

    QVERIFY(printer->load(PrintTest::supply()));
    QVERIFY(showWindow());
    QVERIFY(openFixture(QStringLiteral("forms.pdf")));
    QVERIFY(PrintTest::openPrintDialog(*access));
    Poppler::Document *document = access->document();
    const QString nameBefore = TestSupport::fieldText(document, 1, QStringLiteral("name"));
    QCOMPARE(nameBefore, QStringLiteral("Ada"));

    // The page index counts from 0. The same rectangle of -1s stands for the whole page, as the
    // size check below confirms.
    const QImage image = access->createFormsImage(pageNumber - 1, 72, QRect(-1, -1, -1, -1));
    // The image is made from the document open in the viewer, so the values must read the same
    // afterwards: the filled-in one kept, the empty one still empty.
    QCOMPARE(TestSupport::fieldText(document, 1, QStringLiteral("name")), nameBefore);
    QCOMPARE(TestSupport::fieldText(document, 1, QStringLiteral("attachment")), QString());
    QCOMPARE(image.isNull(), null);
    if (null)
        return;

    QCOMPARE(image.format(), QImage::Format_Mono);
    const QString difference =
        PrintTest::pixelDifference(image, PrintTest::referenceFormsImage(TestSupport::fixture("forms.pdf"), pageNumber, 72.0));
    // No tolerance here, so a single differing pixel fails and is reported with its place.
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(image.size(), TestSupport::freshRendering(TestSupport::fixture("forms.pdf"), pageNumber, 72.0).size());
    const QList<QPoint> points = marks(image);
    if (markedField.isEmpty()) {
        QVERIFY(points.isEmpty());
        return;
    }
    // Every mark lies in the filled-in field: the page around it, the empty
    // fields and the file-select field leave none.
    const QRect field = textFieldRects(QStringLiteral("forms.pdf"), pageNumber, image.size()).value(markedField);
    // An unknown field name would give an empty rectangle; failing here tells that apart from a
    // stray mark.
    QVERIFY(!field.isEmpty());
    // The loop below accepts an empty list, so this makes sure the value was drawn at all.
    QVERIFY(points.size() > 20);
    for (const QPoint &point : points)
        QVERIFY2(field.contains(point), qPrintable(QStringLiteral("mark at %1,%2").arg(point.x()).arg(point.y())));
}

// Values typed in the viewer count, values taken away do not, and the file's
// values stay what they were.
void TestPrintImage::formsImageFollowsEdits()
{
    QVERIFY(printer->load(PrintTest::supply()));
    QVERIFY(showWindow());
    QVERIFY(openFixture(QStringLiteral("forms.pdf")));
    QVERIFY(PrintTest::openPrintDialog(*access));
    {
        // The page object belongs to the test, but values set through its fields reach the open
        // document, where the last two checks read them back. The block releases it before the
        // image is made.
        std::unique_ptr<Poppler::Page> page(access->document()->page(0));
        for (const auto &field : TestSupport::formFields(*page)) {
            // Takes away the value that came with the file, so its field must leave no marks.
            if (field->name() == QLatin1String("name"))
                static_cast<Poppler::FormFieldText *>(field.get())->setText(QString());
            // Fills a field, with a line break, so that all the marks must now lie here.
            if (field->name() == QLatin1String("notes"))
                static_cast<Poppler::FormFieldText *>(field.get())->setText(QStringLiteral("typed\nin the viewer"));
        }
    }

    const QImage image = access->createFormsImage(0, 72, QRect(-1, -1, -1, -1));
    const QMap<QString, QRect> rects = textFieldRects(QStringLiteral("forms.pdf"), 1, image.size());
    const QList<QPoint> points = marks(image);
    QVERIFY(points.size() > 20);
    for (const QPoint &point : points)
        QVERIFY2(rects.value("notes").contains(point), qPrintable(QStringLiteral("mark at %1,%2").arg(point.x()).arg(point.y())));
    // Making the image must keep the edits too: the typed text stays, and the removed value does
    // not return from the file.
    QCOMPARE(TestSupport::fieldText(access->document(), 1, QStringLiteral("notes")), QStringLiteral("typed\nin the viewer"));
    QCOMPARE(TestSupport::fieldText(access->document(), 1, QStringLiteral("name")), QString());
}

QTEST_MAIN(TestPrintImage)
#include "test_print_image.moc"
