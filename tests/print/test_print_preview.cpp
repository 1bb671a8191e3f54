// The preview of the print dialog: what the job prints of the start page,
// in every combination of fit, form values only and 180 degrees, at the
// preview's own sharpness; it follows every change of the supply, and a
// placeholder names the print error while the supply gives nothing to
// print with (the same error Print gives).

#include "print_test_util.h"

#include "kvmessagebox.h"
#include "popplersupport.h"
#include "printmanager.h"

#include <QFile>
#include <QJsonArray>

namespace {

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

// The mean difference of grey (0 to 255) between two images of the same
// size, seen at a quarter of it (so that the antialiasing of edges at two
// resolutions does not count).
double meanGreyDifference(const QImage &a, const QImage &b)
{
    const QSize small(qMax(1, a.width() / 4), qMax(1, a.height() / 4));
    const QImage x = a.convertToFormat(QImage::Format_RGB32).scaled(small, Qt::IgnoreAspectRatio,
                                                                    Qt::SmoothTransformation);
    const QImage y = b.convertToFormat(QImage::Format_RGB32).scaled(small, Qt::IgnoreAspectRatio,
                                                                    Qt::SmoothTransformation);
    double sum = 0;
    for (int row = 0; row < small.height(); ++row) {
        for (int column = 0; column < small.width(); ++column)
            sum += qAbs(qGray(x.pixel(column, row)) - qGray(y.pixel(column, row)));
    }
    return sum / (double(small.width()) * small.height());
}

// The preview fills the preview area in one direction, up to the whole
// dots per inch its resolution is rounded down to.
bool fillsArea(const QImage &preview, const QSize &area)
{
    return preview.width() * 100 >= area.width() * 97 || preview.height() * 100 >= area.height() * 97;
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
    void placeholderNamesTheError_data();
    void placeholderNamesTheError();
    void previewIsThePrint_data();
    void previewIsThePrint();
    void previewFollowsSupply();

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

// One state, one message: the placeholder names the error Print gives.
void TestPrintPreview::placeholderNamesTheError_data()
{
    QTest::addColumn<QString>("state"); // none: no supply file
    QTest::addColumn<int>("error");

    QTest::newRow("no supply file") << "none" << int(KVPrintingErrors::NoSupplyLoaded);
    QTest::newRow("no label") << "no sku" << int(KVPrintingErrors::NoSupplyLoaded);
    QTest::newRow("lid open") << "lid" << int(KVPrintingErrors::LidOpen);
    QTest::newRow("no palette") << "no palette" << int(KVPrintingErrors::NoPrintingPalette);
}

void TestPrintPreview::placeholderNamesTheError()
{
    QFETCH(QString, state);
    QFETCH(int, error);

    QFile::remove(printer->supplyFile());
    if (state == QLatin1String("no sku"))
        QVERIFY(printer->load(PrintTest::supply({{"sku", ""}})));
    else if (state == QLatin1String("lid"))
        QVERIFY(printer->load(PrintTest::supply({{"lidOpen", true}})));
    else if (state == QLatin1String("no palette"))
        QVERIFY(printer->load(PrintTest::supply({{"palette", QJsonArray()}})));
    QVERIFY(openFixture(QStringLiteral("text-5p.pdf")));
    QVERIFY(PrintTest::openPrintDialog(*access));
    QCOMPARE(int(access->placeholderError()), error);
    QCOMPARE(shownPreview().cacheKey(), access->noPaletteImage().cacheKey());

    QVERIFY(PrintTest::tap("printButton"));
    const QList<QWidget *> boxes = PrintTest::errorBoxes();
    QCOMPARE(boxes.size(), 1);
    const auto value = KVPrintingErrors::ZanthPrintError(error);
    QVERIFY(qobject_cast<KVMessageBox *>(boxes.first())->text().contains(KVPrintingErrors::getPrintErrorNumber(value)));
    PrintTest::closeErrorBoxes();
    QVERIFY(printer->load(PrintTest::supply()));
}

void TestPrintPreview::previewIsThePrint_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("startSteps"); // taps on the first page's step up
    QTest::addColumn<bool>("fit");
    QTest::addColumn<bool>("formFill");
    QTest::addColumn<bool>("turned");

    QTest::newRow("supply-sized region") << "text-5p.pdf" << 0 << false << false << false;
    QTest::newRow("region of the start page") << "text-5p.pdf" << 2 << false << false << false;
    QTest::newRow("region, turned") << "text-5p.pdf" << 0 << false << false << true;
    QTest::newRow("fit to page") << "mixed-3p.pdf" << 1 << true << false << false;
    QTest::newRow("fit to page, turned") << "mixed-3p.pdf" << 0 << true << false << true;
    QTest::newRow("form fill") << "forms.pdf" << 0 << false << true << false;
    QTest::newRow("form fill, fitting") << "forms.pdf" << 0 << true << true << false;
    QTest::newRow("form fill, fitting, turned") << "forms.pdf" << 0 << true << true << true;
    QTest::newRow("form fill, turned") << "forms.pdf" << 0 << false << true << true;
}

// The preview against the job's page, as the printer receives it, scaled
// to the preview's size.
void TestPrintPreview::previewIsThePrint()
{
    QFETCH(QString, fixture);
    QFETCH(int, startSteps);
    QFETCH(bool, fit);
    QFETCH(bool, formFill);
    QFETCH(bool, turned);

    printer->clearJobs();
    // A 4 by 2 inch label.
    QVERIFY(printer->load(PrintTest::supply({{"width", 288}, {"height", 144}})));
    QVERIFY(openFixture(fixture));
    QVERIFY(PrintTest::openPrintDialog(*access));
    QVERIFY(PrintTest::setCheck("fitToPageCheck", fit));
    if (PrintTest::control<QCheckBox>("formFillCheck")->isVisible())
        QVERIFY(PrintTest::setCheck("formFillCheck", formFill));
    QVERIFY(PrintTest::setCheck("orientation180Check", turned));
    QVERIFY(PrintTest::tap("firstPageUp", startSteps));
    const QImage preview = shownPreview();
    QVERIFY(!preview.isNull());
    QVERIFY2(fillsArea(preview, access->printDialog()->previewArea()),
             qPrintable(QStringLiteral("preview of %1x%2").arg(preview.width()).arg(preview.height())));

    QVERIFY(PrintTest::tap("printButton"));
    const QStringList jobs = printer->jobs();
    QCOMPARE(jobs.size(), 1);
    QString error;
    const QList<PwgPage> pages = printer->readJob(jobs.first(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!pages.isEmpty());
    const QImage printed = pages.first().image;
    // Of the same shape, up to the rounding of a side.
    const QSize expected = printed.size().scaled(preview.size(), Qt::KeepAspectRatio);
    QVERIFY2(qAbs(expected.width() - preview.width()) <= 1 && qAbs(expected.height() - preview.height()) <= 1,
             qPrintable(QStringLiteral("preview %1x%2, print %3x%4").arg(preview.width()).arg(preview.height())
                            .arg(printed.width()).arg(printed.height())));
    const QImage printedSmall = printed.scaled(preview.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double difference = meanGreyDifference(preview, printedSmall);
    QVERIFY2(difference < 4.0, qPrintable(QStringLiteral("mean grey difference %1").arg(difference)));
}

// A change of the label with the dialog open shows in the preview, at the
// preview's sharpness.
void TestPrintPreview::previewFollowsSupply()
{
    QVERIFY(printer->load(PrintTest::supply()));
    QVERIFY(openFixture(QStringLiteral("text-5p.pdf")));
    QVERIFY(PrintTest::openPrintDialog(*access));
    const QSize area = access->printDialog()->previewArea();
    QImage preview = shownPreview();
    // 4 by 6 inches, upright.
    QVERIFY(preview.height() > preview.width());
    QVERIFY2(fillsArea(preview, area), qPrintable(QStringLiteral("preview of %1x%2 in %3x%4").arg(preview.width())
                                                      .arg(preview.height()).arg(area.width()).arg(area.height())));

    // 4 by 2 inches: twice as wide as high.
    QVERIFY(printer->load(PrintTest::supply({{"width", 288}, {"height", 144}})));
    QTRY_VERIFY(shownPreview().width() > shownPreview().height());
    preview = shownPreview();
    QVERIFY(qAbs(preview.width() - 2 * preview.height()) <= 2);
    QVERIFY2(fillsArea(preview, area), qPrintable(QStringLiteral("preview of %1x%2 in %3x%4").arg(preview.width())
                                                      .arg(preview.height()).arg(area.width()).arg(area.height())));

    // The lid opened: the placeholder names it; closed again: the label.
    QVERIFY(printer->load(PrintTest::supply({{"width", 288}, {"height", 144}, {"lidOpen", true}})));
    QTRY_COMPARE(shownPreview().cacheKey(), access->noPaletteImage().cacheKey());
    QCOMPARE(access->placeholderError(), KVPrintingErrors::LidOpen);
    QVERIFY(printer->load(PrintTest::supply({{"width", 288}, {"height", 144}})));
    QTRY_VERIFY(shownPreview().cacheKey() != access->noPaletteImage().cacheKey());
    QCOMPARE(shownPreview().size(), preview.size());
}

QTEST_MAIN(TestPrintPreview)
#include "test_print_preview.moc"
