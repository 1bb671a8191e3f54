// The preview of the print dialog: the supply-sized part of the start page,
// the whole page when fitting, the forms image of the page shown in the
// viewer when printing form values only, and a fixed placeholder while the
// supply gives nothing to print with.

#include "print_test_util.h"

#include "popplersupport.h"
#include "printmanager.h"

#include <QJsonArray>

namespace {

// Holds the print dialog's preview against images built beside it: a fresh rendering or a forms
// image put through the print manager's createImageToPreview, or the placeholder that the access
// object returns. One printer serves the whole run, while init and cleanup give each data row its
// own window and cleared options. A test loads a supply, opens a fixture and the dialog, sets the
// options and then reads the preview. Rendered previews are compared by pixels in one common
// format, the placeholder by cache key.
QImage comparable(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Samples every second pixel of every second row, so a red mark has to be larger than a single
// pixel to be found for sure. The limits accept shades near pure red, and a null image gives false
// because the loops never run.
bool hasRed(const QImage &image)
{
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60)
                return true;
        }
    }
    return false;
}

} // namespace

class TestPrintPreview : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void placeholderWithoutPalette();
    void previewFollowsOptions_data();
    void previewFollowsOptions();

private:
    QImage shownPreview() const { return PrintTest::shownDialog()->previewImage(); }

    std::unique_ptr<PrintTest::Printer> printer;
};

void TestPrintPreview::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Korvatek"));
    printer.reset(new PrintTest::Printer);
    QVERIFY(printer->isValid());
    TestSupport::quietPoppler();
}

void TestPrintPreview::init()
{
    // Clearing comes before the window is shown, so options stored by an earlier row cannot reach
    // the new one.
    PrintTest::Printer::clearOptions();
    QVERIFY(showWindow());
}

void TestPrintPreview::cleanup()
{
    closeWindow();
}

void TestPrintPreview::placeholderWithoutPalette()
{
    QVERIFY(printer->load(PrintTest::supply({{"palette", QJsonArray()}})));
    QVERIFY(openFixture(QStringLiteral("text-5p.pdf")));
    QVERIFY(PrintTest::openPrintDialog(*access));
    QVERIFY(access->noPrintingPalette());

    const QImage placeholder = access->noPaletteImage();
    QCOMPARE(placeholder.size(), QSize(1000, 600));
    QCOMPARE(placeholder.format(), QImage::Format_ARGB32_Premultiplied);
    // qRgb gives full alpha, so this asks for an opaque white corner, not just a white one.
    QCOMPARE(placeholder.pixel(0, 0), qRgb(255, 255, 255));
    QVERIFY(hasRed(placeholder));
    // Equal cache keys mean both images share the same data; an equal picture painted again would
    // have another key and fail here.
    QCOMPARE(shownPreview().cacheKey(), placeholder.cacheKey());

    // No option and no start page changes it, and it is made only once,
    // also when the palette comes back and goes again.
    QVERIFY(PrintTest::setCheck("fitToPageCheck", true));
    QVERIFY(PrintTest::tap("firstPageUp"));
    QCOMPARE(shownPreview().cacheKey(), placeholder.cacheKey());
    QVERIFY(printer->load(PrintTest::supply()));
    QTRY_VERIFY(!access->noPrintingPalette());
    QVERIFY(shownPreview().cacheKey() != placeholder.cacheKey());
    // A ribbon mask of 0 leads to the same state as the empty palette did, and the key taken at
    // the start must still match.
    QVERIFY(printer->load(PrintTest::supply({{"ribbonMask", 0}})));
    QTRY_VERIFY(access->noPrintingPalette());
    QCOMPARE(shownPreview().cacheKey(), placeholder.cacheKey());
}

void TestPrintPreview::previewFollowsOptions_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("viewerPage");
    QTest::addColumn<int>("startSteps");  // taps on the first page's step up
    QTest::addColumn<bool>("fit");
    QTest::addColumn<bool>("formFill");
    QTest::addColumn<int>("expectedPage");
    QTest::addColumn<QString>("expected"); // region, whole or forms

    QTest::newRow("supply-sized region") << "text-5p.pdf" << 1 << 0 << false << false << 1 << "region";
    // The start page begins at the viewer's page: page 2 and one tap up give page 3.
    QTest::newRow("region of the start page") << "text-5p.pdf" << 2 << 1 << false << false << 3 << "region";
    QTest::newRow("fit to page") << "text-5p.pdf" << 1 << 1 << true << false << 2 << "whole";
    // The one tap moves the start page to 2, yet page 1 is expected, because the forms image
    // follows the viewer.
    QTest::newRow("form fill, viewer's page") << "forms.pdf" << 1 << 1 << false << true << 1 << "forms";
    QTest::newRow("form fill, fitting") << "forms.pdf" << 1 << 0 << true << true << 1 << "forms";
    // Without fields the form-fill check is hidden, so the test leaves it alone and the normal
    // region is expected.
    QTest::newRow("form fill, no fields") << "text-5p.pdf" << 1 << 0 << false << true << 1 << "region";
}

void TestPrintPreview::previewFollowsOptions()
{
    QFETCH(QString, fixture);
    QFETCH(int, viewerPage);
    QFETCH(int, startSteps);
    QFETCH(bool, fit);
    QFETCH(bool, formFill);
    QFETCH(int, expectedPage);
    QFETCH(QString, expected);

    // A 4 by 2 inch label.
    QVERIFY(printer->load(PrintTest::supply({{"width", 288}, {"height", 144}})));
    QVERIFY(openFixture(fixture));
    window->setCurrentPageNumber(viewerPage);
    QVERIFY(PrintTest::openPrintDialog(*access));
    QVERIFY(PrintTest::setCheck("fitToPageCheck", fit));
    if (PrintTest::control<QCheckBox>("formFillCheck")->isVisible())
        QVERIFY(PrintTest::setCheck("formFillCheck", formFill));
    QVERIFY(PrintTest::tap("firstPageUp", startSteps));

    // 288 by 144 units at 72 to the inch are the label's 4 by 2 inches, so one pixel stands for
    // one unit.
    const QRect region(0, 0, 288, 144);
    QImage source;
    if (expected == QLatin1String("forms")) {
        source = access->createFormsImage(expectedPage - 1, 72, region);
        QVERIFY(!source.isNull());
    } else {
        source = TestSupport::freshRendering(TestSupport::fixture(fixture), expectedPage, 72.0);
        if (expected == QLatin1String("region"))
            source = source.copy(region);
    }
    const QImage preview = shownPreview();
    QCOMPARE(preview.size(), source.size());
    // The expected image takes the same createImageToPreview step as the dialog's, so a difference
    // points to the choice of page, region or source.
    QCOMPARE(comparable(preview), comparable(access->printManager()->createImageToPreview(source)));
}

QTEST_MAIN(TestPrintPreview)
#include "test_print_preview.moc"
