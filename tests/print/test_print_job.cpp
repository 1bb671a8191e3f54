// Print jobs from the dialog: the requested pages rendered at 300 dpi, cut
// or fitted to the supply, turned when asked, form values only when asked;
// refused jobs make nothing, and print errors close the dialog and show one
// box.

#include "print_test_util.h"

#include "kvmessagebox.h"
#include "popplersupport.h"
#include "printcontroller.h"
#include "document/page_render.h"
#include "kvipc.h"
#include "printmanager.h"

#include <QStatusBar>
#include <QTimer>
#include <QTranslator>

#include <functional>

#include <QJsonArray>

namespace {

// The 4 by 6 inch label at 300 dpi.
const QSize labelPixels(1200, 1800);

// Smoothing leaves grey edges around glyphs; from the middle grey of 128 upwards a pixel counts as
// blank.
bool isDark(QRgb pixel)
{
    return qGray(pixel) < 128;
}

// A fixture page at 300 dpi as the job should carry it, drawn by poppler
// with the hints given.
QImage expectedPage(const QString &fixture, int pageNumber, bool fit, bool turned,
                    Poppler::Document::RenderHints hints = Poppler::Document::RenderHints())
{
    const TestSupport::LoadedPage loaded = TestSupport::loadPage(TestSupport::fixture(fixture), pageNumber);
    if (!loaded.page)
        return QImage();
    loaded.document->setRenderHint(Poppler::Document::TextAntialiasing, hints.testFlag(Poppler::Document::TextAntialiasing));
    loaded.document->setRenderHint(Poppler::Document::Antialiasing, hints.testFlag(Poppler::Document::Antialiasing));
    QImage page = loaded.page->renderToImage(300.0, 300.0).convertToFormat(QImage::Format_RGB32);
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
    void hugePageFitWithinMemoryBudget();
    void refusedJob_data();
    void refusedJob();
    void errorWithCodeClosesDialog();
    void progressThenSentMessage();
    void germanProgress();
    void doubleTapPrintsOnce();
    void lidOpenedDuringJob();
    void labelChangedDuringJob();
    void undrawnPageEndsJob_data();
    void undrawnPageEndsJob();

private:
    // Opens a fixture at a viewer page and then the dialog; false when either does not open.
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
    // refusedJob leaves its own supply behind, so the usual label is published again before the
    // window is shown.
    QVERIFY(printer->load(PrintTest::supply()));
    QVERIFY(showWindow());
}

void TestPrintJob::cleanup()
{
    closeWindow();
    // Error boxes are top-level widgets and are counted across the whole program; one left open
    // would spoil the count of the next test.
    PrintTest::closeErrorBoxes();
}

bool TestPrintJob::openDialogOn(const QString &fixture, int viewerPage)
{
    if (!openFixture(fixture))
        return false;
    // Has to precede the dialog, whose range starts at the viewer's page; the tap counts below
    // build on that.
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
    QTest::addColumn<bool>("smooth"); // the document drawn with antialiasing

    QTest::newRow("pages 2 to 4") << "text-5p.pdf" << 2 << 4 << false << false << false;
    QTest::newRow("fit to page") << "mixed-3p.pdf" << 1 << 3 << true << false << false;
    QTest::newRow("turned by 180") << "text-5p.pdf" << 4 << 5 << false << true << false;
    // Pixels partly covered once drawn: each is laid over the paper.
    QTest::newRow("translucent marks") << "translucent-2p.pdf" << 1 << 2 << false << false << false;
    // Text of many fonts, sizes, turns, clips and render modes, its glyphs
    // drawn one after another by one device for the whole job: one-bit
    // glyphs, and antialiased ones at quarter-pixel positions.
    QTest::newRow("glyphs") << "glyphs-4p.pdf" << 1 << 4 << false << false << false;
    QTest::newRow("glyphs, smooth") << "glyphs-4p.pdf" << 1 << 4 << false << false << true;
}

void TestPrintJob::pagesArrive()
{
    QFETCH(QString, fixture);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(bool, fit);
    QFETCH(bool, turned);
    QFETCH(bool, smooth);

    Poppler::Document::RenderHints hints;
    if (smooth)
        hints = Poppler::Document::TextAntialiasing | Poppler::Document::Antialiasing;
    QVERIFY(openDialogOn(fixture, first));
    access->document()->setRenderHint(Poppler::Document::TextAntialiasing, smooth);
    access->document()->setRenderHint(Poppler::Document::Antialiasing, smooth);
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
        const QImage expected = expectedPage(fixture, first + i, fit, turned, hints);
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

    // Page 3 has no fields and is left out. Page 2 has just a check box and is still sent, as a
    // blank label.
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
    // Page 1 provides the size for the other sent page too. Unfitted pages fill the label; fitted
    // ones take the largest size of the same proportions within it.
    const QSize size = fit ? pagePixels.scaled(labelPixels, Qt::KeepAspectRatio) : labelPixels;
    // The scale from page pixels at 300 dpi to job pixels. Unfitted it is 1200 / 1200 = 1; a page
    // 2400 pixels wide that is fitted to 1200 gives 0.5.
    const double factor = double(size.width()) / (fit ? pagePixels.width() : labelPixels.width());
    // The filled-in "name" field, in the job's pixels.
    const QJsonArray r = TestSupport::fixtureFacts("forms.pdf").value("fields").toArray().first().toObject()
                             .value("rect_normalized").toArray();
    // Takes the first field in the fixture facts, which must be "name". Its fractions become page
    // pixels and then job pixels: a left edge at 0.25 of 2400 pixels with factor 0.5 lands at 300.
    // The cut starts at the top left corner, so it needs no offset. Two pixels of slack allow for
    // rounding and smoothing.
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
        // Works in both directions: page 1 must show its value, and page 2, without text values,
        // must stay blank.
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
    // The square page is limited by the label's shorter side, so both sides become 1200. Only the
    // size is compared, because a 300 dpi reference would itself be 10,000 * 300 / 72 = 41,667
    // pixels a side.
    QCOMPARE(QSize(pages.first().width, pages.first().height), QSize(1200, 1200));
}

namespace {

// A line of /proc/self/status in bytes ("VmHWM", "VmRSS"); -1 when absent.
qint64 statusBytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(key) + ':'))
            return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// Starts a new peak of the resident set here.
bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

// The 10,000-point page fitted to the label: at its peak the job holds one
// rendering within the memory budget and the label-sized page, never a
// second image of the budget's size (a copy to scale, a kept preview).
void TestPrintJob::hugePageFitWithinMemoryBudget()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("The sanitizer's allocator keeps memory of its own");
#endif
    QVERIFY(openFixture(QStringLiteral("huge-page.pdf")));
    if (!resetPeakMemory())
        QSKIP("The peak of the resident set cannot be reset here");
    const qint64 before = statusBytes("VmRSS");
    // The dialog's preview and the job, one after the other.
    QVERIFY(PrintTest::openPrintDialog(*access));
    QVERIFY(PrintTest::setCheck("fitToPageCheck", true));
    QVERIFY(PrintTest::tap("printButton"));
    const qint64 peak = statusBytes("VmHWM");
    QCOMPARE(printer->jobs().size(), 1);
    const qint64 allowed = qint64(PageRender::memoryBudget) + qint64(labelPixels.width()) * labelPixels.width() * 4
                           + 48 * 1024 * 1024;
    QVERIFY2(peak - before <= allowed, qPrintable(QStringLiteral("%1 MB over %2 MB at the start, %3 MB allowed")
                                                      .arg((peak - before) >> 20).arg(before >> 20)
                                                      .arg(allowed >> 20)));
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
    // init() has already shown a window with the usual supply; a new one is opened so that it
    // starts with the state under test.
    closeWindow();
    QVERIFY(showWindow());
    QVERIFY(openDialogOn(QStringLiteral("text-5p.pdf"), 2));
    // Emits the print widget's signal directly with 4 as the first and 2 as the last page, in
    // place of a tap on the button. Within one thread the connected slots have run when
    // invokeMethod returns.
    if (reversed)
        QMetaObject::invokeMethod(access->printWidget(), "widgetPrintSignal", Q_ARG(int, 4), Q_ARG(int, 2),
                                  Q_ARG(QString, QStringLiteral("4-2")));
    else
        QVERIFY(PrintTest::tap("printButton"));

    QVERIFY(printer->jobs().isEmpty());
    // Wider than the pattern of jobs(): it also catches files with another prefix or with
    // something after .pwg, such as a job left half written.
    QVERIFY(QDir(printer->spoolFolder()).entryList({"*.pwg*"}, QDir::Files).isEmpty());
    const QList<QWidget *> boxes = PrintTest::errorBoxes();
    // An error closes the dialog and shows one box; a refusal without an error leaves the dialog
    // open and shows none.
    QCOMPARE(bool(PrintTest::shownDialog()), error == 0);
    QCOMPARE(boxes.size(), error == 0 ? 0 : 1);
    if (error) {
        const auto value = KVPrintingErrors::ZanthPrintError(error);
        // Looks for the error's text within the box, which may say more around it. The count above
        // guarantees that there is a first box.
        QVERIFY(qobject_cast<KVMessageBox *>(boxes.first())->text().contains(KVPrintingErrors::getPrintErrorText(value)));
    }
}

void TestPrintJob::errorWithCodeClosesDialog()
{
    QVERIFY(openDialogOn(QStringLiteral("text-5p.pdf"), 1));
    const QString code = QStringLiteral("client-error-document-format-not-supported");
    // Nothing is printed here: the controller's signal is emitted by hand to follow just the way
    // from a reported error to the closed dialog and its box.
    QMetaObject::invokeMethod(access->printController(), "printErrorCodeSignal",
                              Q_ARG(KVPrintingErrors::ZanthPrintError, KVPrintingErrors::JobRefused),
                              Q_ARG(QString, code));
    QVERIFY(!PrintTest::shownDialog());
    const QList<QWidget *> boxes = PrintTest::errorBoxes();
    QCOMPARE(boxes.size(), 1);
    // The code has to reach the operator unchanged, as part of the box's text.
    QVERIFY(qobject_cast<KVMessageBox *>(boxes.first())->text().contains(code));
}

// Watches the dialog while a job runs (its events run between pages): what
// its status line said, and whether Print was ever on meanwhile.
struct JobWatch
{
    QStringList statuses;
    bool printOnDuringJob = false;
    QTimer timer;

    JobWatch(PdfMainWindowTestAccess &access, const std::function<void(const QString &)> &onStatus = {})
    {
        QObject::connect(&timer, &QTimer::timeout, [this, &access, onStatus] {
            if (!access.printJobRunning())
                return;
            const QString status = access.printDialog()->printStatus();
            if (!status.isEmpty() && !statuses.contains(status)) {
                statuses << status;
                if (onStatus)
                    onStatus(status);
            }
            printOnDuringJob |= PrintTest::control("printButton")->isEnabled();
        });
        timer.start(0);
    }
};

void TestPrintJob::progressThenSentMessage()
{
    QVERIFY(openDialogOn(QStringLiteral("text-5p.pdf"), 1));
    QVERIFY(PrintTest::tap("lastPageUp", 4));
    JobWatch watch(*access);
    QVERIFY(PrintTest::tap("printButton"));
    watch.timer.stop();

    QCOMPARE(printer->jobs().size(), 1);
    QCOMPARE(watch.statuses, QStringList({"Page 1 of 5", "Page 2 of 5", "Page 3 of 5", "Page 4 of 5",
                                          "Page 5 of 5"}));
    QVERIFY(!watch.printOnDuringJob);
    // Then what became of the job, in the dialog and the status bar, for a
    // few seconds; Print comes back.
    const QString sent = QStringLiteral("5 labels sent to spool");
    QCOMPARE(access->printDialog()->printStatus(), sent);
    QCOMPARE(window->findChild<QStatusBar *>()->currentMessage(), sent);
    QTRY_VERIFY(PrintTest::control("printButton")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(access->printDialog()->printStatus().isEmpty(), 10000);
    QVERIFY(PrintTest::errorBoxes().isEmpty());
}

void TestPrintJob::germanProgress()
{
    QTranslator german;
    QVERIFY(german.load(QStringLiteral(QUIREPANE_BINARY_DIR "/translations/vantorel_de_DE.qm")));
    QCoreApplication::installTranslator(&german);
    QVERIFY(openDialogOn(QStringLiteral("text-5p.pdf"), 1));
    QVERIFY(PrintTest::tap("lastPageUp", 1));
    JobWatch watch(*access);
    QVERIFY(PrintTest::tap("printButton"));
    watch.timer.stop();
    const QString sent = access->printDialog()->printStatus();
    QCoreApplication::removeTranslator(&german);

    QCOMPARE(watch.statuses, QStringList({"Seite 1 von 2", "Seite 2 von 2"}));
    QCOMPARE(sent, QStringLiteral("2 Etiketten an spool gesendet"));
}

void TestPrintJob::doubleTapPrintsOnce()
{
    QVERIFY(openDialogOn(QStringLiteral("text-5p.pdf"), 1));
    QAbstractButton *print = PrintTest::control("printButton");
    print->click();
    QTest::qWait(200);
    print->click();
    QCOMPARE(printer->jobs().size(), 1);
    QString error;
    QCOMPARE(printer->readJob(printer->jobs().first(), &error).size(), 1);
}

// The lid opened while page 2 of 5 is made: no job is left, and one box
// says why.
void TestPrintJob::lidOpenedDuringJob()
{
    QVERIFY(openDialogOn(QStringLiteral("text-5p.pdf"), 1));
    QVERIFY(PrintTest::tap("lastPageUp", 4));
    JobWatch watch(*access, [this](const QString &status) {
        if (status == QLatin1String("Page 2 of 5")) {
            QVERIFY(printer->load(PrintTest::supply({{"lidOpen", true}})));
            access->ipc()->reload();
        }
    });
    QVERIFY(PrintTest::tap("printButton"));
    watch.timer.stop();

    QVERIFY(watch.statuses.contains("Page 2 of 5"));
    QVERIFY(!watch.statuses.contains("Page 4 of 5"));
    QVERIFY(QDir(printer->spoolFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot).filter(".pwg").isEmpty());
    const QList<QWidget *> boxes = PrintTest::errorBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(qobject_cast<KVMessageBox *>(boxes.first())
                ->text()
                .contains(KVPrintingErrors::getPrintErrorText(KVPrintingErrors::LidOpen)));
}

// Another label loaded while page 2 of 3 is made: the job's pages keep the
// size they started with, and the preview follows once the job is over.
void TestPrintJob::labelChangedDuringJob()
{
    QVERIFY(openDialogOn(QStringLiteral("text-5p.pdf"), 1));
    QVERIFY(PrintTest::tap("lastPageUp", 2));
    const QImage before = access->printDialog()->previewImage();
    JobWatch watch(*access, [this](const QString &status) {
        if (status == QLatin1String("Page 2 of 3")) {
            QVERIFY(printer->load(PrintTest::supply({{"width", 288}, {"height", 144}})));
            access->ipc()->reload();
        }
    });
    QVERIFY(PrintTest::tap("printButton"));
    watch.timer.stop();

    QVERIFY(watch.statuses.contains("Page 3 of 3"));
    QCOMPARE(printer->jobs().size(), 1);
    QString error;
    const QList<PwgPage> pages = printer->readJob(printer->jobs().first(), &error);
    QCOMPARE(pages.size(), 3);
    for (const PwgPage &page : pages)
        QCOMPARE(QSize(page.width, page.height), labelPixels);
    // 4 by 6 inches before, 4 by 2 now.
    QVERIFY(before.height() > before.width());
    const QImage after = access->printDialog()->previewImage();
    QVERIFY(after.width() > after.height());
}

void TestPrintJob::undrawnPageEndsJob_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("stopped at the time limit") << "slow-2p.pdf";
    QTest::newRow("one endless operator") << "unstoppable-2p.pdf";
}

// Page 1 of 2 cannot be drawn in time: nothing is printed, and one box
// names the page.
void TestPrintJob::undrawnPageEndsJob()
{
    QFETCH(QString, fixture);
    PageRender::setTimeLimit(300);
    QVERIFY(openDialogOn(fixture, 1));
    QVERIFY(PrintTest::tap("lastPageUp", 1));
    QVERIFY(PrintTest::tap("printButton"));
    PageRender::setTimeLimit(0);

    QVERIFY(QDir(printer->spoolFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot).filter(".pwg").isEmpty());
    const QList<QWidget *> boxes = PrintTest::errorBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(qobject_cast<KVMessageBox *>(boxes.first())->text().contains("Page 1 could not be drawn"));
    QVERIFY(!PrintTest::shownDialog());
}

QTEST_MAIN(TestPrintJob)
#include "test_print_job.moc"
