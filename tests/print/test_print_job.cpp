// Print jobs from the dialog: the requested pages rendered at 300 dpi, cut
// or fitted to the supply, turned when asked, form values only when asked;
// refused jobs make nothing, and print errors close the dialog and show one
// box.

#include "print_test_util.h"

#include "kvmessagebox.h"
#include "popplersupport.h"
#include "printcontroller.h"
#include "printmanager.h"

#include <QJsonArray>

namespace {

// The 4 by 6 inch label at 300 dpi.
const QSize labelPixels(1200, 1800);

bool isDark(QRgb pixel)
{
    return qGray(pixel) < 128;
}

// A fixture page at 300 dpi as the job should carry it.
QImage expectedPage(const QString &fixture, int pageNumber, bool fit, bool turned)
{
    QImage page = TestSupport::freshRendering(TestSupport::fixture(fixture), pageNumber, 300.0);
    if (fit)
        page = page.scaled(labelPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    else
        page = page.copy(QRect(QPoint(0, 0), labelPixels));
    if (turned)
        page = page.mirrored(true, true);
    return PrintTest::asJobPixels(page);
}

} // namespace

class TestPrintJob : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pagesArrive_data();
    void pagesArrive();
    void formValuesOnly_data();
    void formValuesOnly();
    void pageBeyondPixelBudget();
    void refusedJob_data();
    void refusedJob();
    void errorWithCodeClosesDialog();

private:
    bool openDialogOn(const QString &fixture, int viewerPage);

    std::unique_ptr<PrintTest::Printer> printer;
};

void TestPrintJob::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Korvatek"));
    printer.reset(new PrintTest::Printer);
    QVERIFY(printer->isValid());
    TestSupport::quietPoppler();
}

void TestPrintJob::init()
{
    PrintTest::Printer::clearOptions();
    printer->clearJobs();
    QVERIFY(printer->load(PrintTest::supply()));
    QVERIFY(showWindow());
}

void TestPrintJob::cleanup()
{
    closeWindow();
    PrintTest::closeErrorBoxes();
}

bool TestPrintJob::openDialogOn(const QString &fixture, int viewerPage)
{
    if (!openFixture(fixture))
        return false;
    window->setCurrentPageNumber(viewerPage);
    return PrintTest::openPrintDialog(*access);
}

void TestPrintJob::pagesArrive_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("fit");
    QTest::addColumn<bool>("turned");

    QTest::newRow("pages 2 to 4") << "text-5p.pdf" << 2 << 4 << false << false;
    QTest::newRow("fit to page") << "mixed-3p.pdf" << 1 << 3 << true << false;
    QTest::newRow("turned by 180") << "text-5p.pdf" << 4 << 5 << false << true;
}

void TestPrintJob::pagesArrive()
{
    QFETCH(QString, fixture);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(bool, fit);
    QFETCH(bool, turned);

    QVERIFY(openDialogOn(fixture, first));
    QVERIFY(PrintTest::setCheck("fitToPageCheck", fit));
    QVERIFY(PrintTest::setCheck("orientation180Check", turned));
    QVERIFY(PrintTest::tap("lastPageUp", last - first));
    QVERIFY(PrintTest::tap("printButton"));

    const QStringList jobs = printer->jobs();
    QCOMPARE(jobs.size(), 1);
    QString error;
    const QList<PwgPage> pages = printer->readJob(jobs.first(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(pages.size(), last - first + 1);
    for (int i = 0; i < pages.size(); ++i) {
        const PwgPage &page = pages.at(i);
        QCOMPARE(page.xDpi, 300);
        QCOMPARE(page.yDpi, 300);
        const QImage expected = expectedPage(fixture, first + i, fit, turned);
        QCOMPARE(QSize(page.width, page.height), expected.size());
        QVERIFY2(page.image == expected, qPrintable(QStringLiteral("pixels of page %1").arg(first + i)));
    }
    // The dialog stays for the next job.
    QVERIFY(PrintTest::shownDialog());
    QVERIFY(PrintTest::errorBoxes().isEmpty());
}

void TestPrintJob::formValuesOnly_data()
{
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("fit");
    QTest::addColumn<QList<int>>("sentPages"); // pages with fields only

    QTest::newRow("pages 1 to 3") << 3 << false << QList<int>{1, 2};
    QTest::newRow("fit to page") << 1 << true << QList<int>{1};
}

void TestPrintJob::formValuesOnly()
{
    QFETCH(int, last);
    QFETCH(bool, fit);
    QFETCH(QList<int>, sentPages);

    QVERIFY(openDialogOn(QStringLiteral("forms.pdf"), 1));
    QVERIFY(PrintTest::setCheck("formFillCheck", true));
    QVERIFY(PrintTest::setCheck("fitToPageCheck", fit));
    QVERIFY(PrintTest::tap("lastPageUp", last - 1));
    QVERIFY(PrintTest::tap("printButton"));

    const QStringList jobs = printer->jobs();
    QCOMPARE(jobs.size(), 1);
    QString error;
    const QList<PwgPage> pages = printer->readJob(jobs.first(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(pages.size(), sentPages.size());

    const QSize pagePixels = TestSupport::freshRendering(TestSupport::fixture("forms.pdf"), 1, 300.0).size();
    const QSize size = fit ? pagePixels.scaled(labelPixels, Qt::KeepAspectRatio) : labelPixels;
    const double factor = double(size.width()) / (fit ? pagePixels.width() : labelPixels.width());
    // The filled-in "name" field, in the job's pixels.
    const QJsonArray r = TestSupport::fixtureFacts("forms.pdf").value("fields").toArray().first().toObject()
                             .value("rect_normalized").toArray();
    const QRect field = QRectF(r[0].toDouble() * pagePixels.width() * factor,
                               r[1].toDouble() * pagePixels.height() * factor,
                               r[2].toDouble() * pagePixels.width() * factor,
                               r[3].toDouble() * pagePixels.height() * factor)
                            .toAlignedRect()
                            .adjusted(-2, -2, 2, 2);

    for (int i = 0; i < pages.size(); ++i) {
        const QImage image = pages.at(i).image;
        QCOMPARE(image.size(), size);
        // A blank label but for the value, in the ribbon's colour.
        int dark = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (!isDark(image.pixel(x, y)))
                    continue;
                ++dark;
                QVERIFY2(field.contains(x, y), qPrintable(QStringLiteral("page %1: dark at %2,%3")
                                                               .arg(sentPages.at(i)).arg(x).arg(y)));
            }
        }
        QCOMPARE(dark > 0, sentPages.at(i) == 1);
    }
}

// A page of 10,000 by 10,000 points would be 1.7 billion pixels at 300 dpi:
// it is rendered within the pixel budget and still fitted to the label.
void TestPrintJob::pageBeyondPixelBudget()
{
    QVERIFY(openDialogOn(QStringLiteral("huge-page.pdf"), 1));
    QVERIFY(PrintTest::setCheck("fitToPageCheck", true));
    QVERIFY(PrintTest::tap("printButton"));
    const QStringList jobs = printer->jobs();
    QCOMPARE(jobs.size(), 1);
    QString error;
    const QList<PwgPage> pages = printer->readJob(jobs.first(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(pages.size(), 1);
    QCOMPARE(QSize(pages.first().width, pages.first().height), QSize(1200, 1200));
}

void TestPrintJob::refusedJob_data()
{
    QTest::addColumn<QJsonObject>("state");
    QTest::addColumn<bool>("reversed"); // the range ends before it starts
    QTest::addColumn<int>("error");     // 0: nothing printed, without a box

    QTest::newRow("lid open") << PrintTest::supply({{"lidOpen", true}}) << false
                              << int(KVPrintingErrors::LidOpen);
    QTest::newRow("no palette") << PrintTest::supply({{"palette", QJsonArray()}}) << false
                                << int(KVPrintingErrors::NoPrintingPalette);
    QTest::newRow("no supply") << PrintTest::supply({{"sku", ""}}) << false << int(KVPrintingErrors::NoSupplyLoaded);
    QTest::newRow("reversed range") << PrintTest::supply() << true << 0;
    // A label too small to print on is no label: the box says so.
    QTest::newRow("label of no height") << PrintTest::supply({{"height", 0}}) << false
                                        << int(KVPrintingErrors::NoSupplyLoaded);
    QTest::newRow("label of negative width") << PrintTest::supply({{"width", -288}}) << false
                                             << int(KVPrintingErrors::NoSupplyLoaded);
    QTest::newRow("label under half a point") << PrintTest::supply({{"width", 0.4}}) << false
                                              << int(KVPrintingErrors::NoSupplyLoaded);
}

void TestPrintJob::refusedJob()
{
    QFETCH(QJsonObject, state);
    QFETCH(bool, reversed);
    QFETCH(int, error);

    QVERIFY(printer->load(state));
    closeWindow();
    QVERIFY(showWindow());
    QVERIFY(openDialogOn(QStringLiteral("text-5p.pdf"), 2));
    if (reversed)
        QMetaObject::invokeMethod(access->printWidget(), "widgetPrintSignal", Q_ARG(int, 4), Q_ARG(int, 2),
                                  Q_ARG(QString, QStringLiteral("4-2")));
    else
        QVERIFY(PrintTest::tap("printButton"));

    QVERIFY(printer->jobs().isEmpty());
    QVERIFY(QDir(printer->spoolFolder()).entryList({"*.pwg*"}, QDir::Files).isEmpty());
    const QList<QWidget *> boxes = PrintTest::errorBoxes();
    QCOMPARE(bool(PrintTest::shownDialog()), error == 0);
    QCOMPARE(boxes.size(), error == 0 ? 0 : 1);
    if (error) {
        const auto value = KVPrintingErrors::ZanthPrintError(error);
        QVERIFY(qobject_cast<KVMessageBox *>(boxes.first())->text().contains(KVPrintingErrors::getPrintErrorText(value)));
    }
}

void TestPrintJob::errorWithCodeClosesDialog()
{
    QVERIFY(openDialogOn(QStringLiteral("text-5p.pdf"), 1));
    const QString code = QStringLiteral("client-error-document-format-not-supported");
    QMetaObject::invokeMethod(access->printController(), "printErrorCodeSignal",
                              Q_ARG(KVPrintingErrors::ZanthPrintError, KVPrintingErrors::JobRefused),
                              Q_ARG(QString, code));
    QVERIFY(!PrintTest::shownDialog());
    const QList<QWidget *> boxes = PrintTest::errorBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(qobject_cast<KVMessageBox *>(boxes.first())->text().contains(code));
}

QTEST_MAIN(TestPrintJob)
#include "test_print_job.moc"
