// Print jobs of real documents from the corpus: a page range of a text
// document, and a real form printed with its values only.

#include "print_test_util.h"

#include "popplersupport.h"

namespace {

// The supply loaded in initTestCase is 288 by 432 points. At 300 dpi that is 288 * 300 / 72 = 1200
// by 432 * 300 / 72 = 1800 pixels.
const QSize labelPixels(1200, 1800);

} // namespace

// The window is new for each test or data row, while the printer state lasts for the whole
// program, so init has to empty what the row before may have left in it.
class TestPrintCorpus : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void textRange_data();
    void textRange();
    void formValues();
    void formsImages_data();
    void formsImages();

private:
    QList<PwgPage> printRange(const QString &file, int first, int last, bool fit, bool formFill);

    // Kept until the program ends, since its destruction removes the temporary folder with the
    // supply, the spool and the settings.
    std::unique_ptr<PrintTest::Printer> printer;
};

void TestPrintCorpus::initTestCase()
{
    // clearOptions uses a default-constructed QSettings, which finds its store by this name, so
    // the name is set before the first init.
    QCoreApplication::setOrganizationName(QStringLiteral("Korvatek"));
    printer.reset(new PrintTest::Printer);
    QVERIFY(printer->isValid());
    QVERIFY(printer->load(PrintTest::supply()));
    TestSupport::quietPoppler();
}

void TestPrintCorpus::init()
{
    // Cleared before the window is shown, so that options stored by one row cannot decide how the
    // next row's dialog starts.
    PrintTest::Printer::clearOptions();
    // printRange accepts exactly one job in the spool folder; a job left over would make it return
    // nothing.
    printer->clearJobs();
    QVERIFY(showWindow());
}

void TestPrintCorpus::cleanup()
{
    closeWindow();
}

// Prints pages first to last through the dialog and reads the job back. The steps form one chain
// that stops at the first failure and returns an empty list, which the callers notice by the page
// count. The range is reached by last - first taps, two for pages 2 to 4, which counts on the
// dialog opening with the viewer's current page as its last page.
QList<PwgPage> TestPrintCorpus::printRange(const QString &file, int first, int last, bool fit, bool formFill)
{
    window->openFileByPath(file);
    window->setCurrentPageNumber(first);
    if (!access->document() || !PrintTest::openPrintDialog(*access) || !PrintTest::setCheck("fitToPageCheck", fit)
        || (formFill && !PrintTest::setCheck("formFillCheck", true)) || !PrintTest::tap("lastPageUp", last - first)
        || !PrintTest::tap("printButton") || printer->jobs().size() != 1)
        return {};
    QString error;
    // A read error is only logged; the callers' checks of page count and content decide the test.
    const QList<PwgPage> pages = printer->readJob(printer->jobs().first(), &error);
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return pages;
}

void TestPrintCorpus::textRange_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");

    // Embedded fonts; a book keeping its pages and fonts in object streams.
    QTest::newRow("paper") << "text/tracemonkey-14p.pdf" << 2 << 4;
    QTest::newRow("book") << "text/sicp-894p.pdf" << 20 << 23;
}

void TestPrintCorpus::textRange()
{
    QFETCH(QString, name);
    QFETCH(int, first);
    QFETCH(int, last);
    const QString file = TestSupport::corpusFile(name);
    const QList<PwgPage> pages = printRange(file, first, last, false, false);
    QCOMPARE(pages.size(), last - first + 1);
    for (int i = 0; i < pages.size(); ++i) {
        // Without fitting, the job carries the top left 1200 by 1800 pixels unscaled, so the match
        // can be exact. Comparing QImages also compares their formats, hence the conversion to the
        // job's RGB.
        const QImage expected = PrintTest::asJobPixels(
            TestSupport::freshRendering(file, first + i, 300.0).copy(QRect(QPoint(0, 0), labelPixels)));
        QCOMPARE(pages.at(i).image.size(), labelPixels);
        QVERIFY2(pages.at(i).image == expected, qPrintable(QStringLiteral("pixels of page %1").arg(first + i)));
    }
}

void TestPrintCorpus::formValues()
{
    // Text fields with values on pages 1 and 3, none on page 2.
    const QString file = TestSupport::corpusFile(QStringLiteral("forms/qpdf-form-filled-3p.pdf"));
    const QList<PwgPage> pages = printRange(file, 1, 3, true, true);
    // Page 2 has nothing to print and is left out, so the job's second page is page 3 of the file.
    QCOMPARE(pages.size(), 2);
    const int pageNumbers[] = {1, 3};
    for (int i = 0; i < 2; ++i) {
        const QImage image = pages.at(i).image;
        TestSupport::LoadedPage loaded = TestSupport::loadPage(file, pageNumbers[i]);
        QVERIFY(loaded.page);
        QRect values;
        for (const auto &field : TestSupport::formFields(*loaded.page)) {
            if (field->type() == Poppler::FormField::FormText) {
                // Poppler gives field rectangles as fractions of the page, so they scale with any
                // image of the whole page: an x of 0.25 is pixel 300 of 1200. The union is one
                // rectangle around all the text fields, two pixels wider on each side.
                const QRectF r = field->rect();
                values |= QRectF(r.x() * image.width(), r.y() * image.height(), r.width() * image.width(),
                                 r.height() * image.height())
                              .toAlignedRect()
                              .adjusted(-2, -2, 2, 2);
            }
        }
        int dark = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) >= 128)
                    continue;
                ++dark;
                QVERIFY2(values.contains(x, y), qPrintable(QStringLiteral("page %1: dark at %2,%3")
                                                                .arg(pageNumbers[i]).arg(x).arg(y)));
            }
        }
        // The loop only judges dark pixels, so a blank page would pass without this.
        QVERIFY(dark > 0);
    }
}

void TestPrintCorpus::formsImages_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("pageNumber");
    QTest::newRow("every field kind") << "forms/pdfcpu-form-english.pdf" << 1;
    QTest::newRow("file-select field") << "forms/okular-formsamples-fileselect.pdf" << 1;
    QTest::newRow("rotated fields") << "forms/pdfbox-fields-rotated.pdf" << 1;
    QTest::newRow("rotated page") << "forms/pdfbox-fields-rotated.pdf" << 2;
    QTest::newRow("pre-filled") << "forms/libreoffice-form.pdf" << 1;
}

// The forms image of real forms equals the difference of two whole
// renderings.
void TestPrintCorpus::formsImages()
{
    QFETCH(QString, file);
    QFETCH(int, pageNumber);
    const QString path = TestSupport::corpusFile(file);
    for (double dpi : {72.0, 150.0}) {
        // Fresh from the file each time: giving the values back makes poppler
        // draw their fields anew, in its own way.
        window->openFileByPath(path);
        QVERIFY(access->document());
        QVERIFY(PrintTest::openPrintDialog(*access));
        // This call counts pages from 0, referenceFormsImage from 1.
        const QImage image = access->createFormsImage(pageNumber - 1, int(dpi), QRect(-1, -1, -1, -1));
        // poppler draws some rotated glyphs a pixel apart when it renders a
        // part of the page rather than the whole.
        const QString difference =
            PrintTest::pixelDifference(image, PrintTest::referenceFormsImage(path, pageNumber, dpi), 10000);
        // The tolerance lets one pixel in 10,000 differ: of 612 by 792 pixels, 48 may differ and
        // 49 fail.
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("%1 dpi: %2").arg(dpi).arg(difference)));
    }
}

QUIREPANE_CORPUS_TEST_MAIN(TestPrintCorpus)
#include "test_print_corpus.moc"
