// Files and pages made to hang or exhaust the device: paths that are no
// regular files, pages that render for a very long time (in many drawing
// operators, or in one), pages too large for one image, page boxes of
// absurd size.

#include "document/page_render.h"
#include "fifo_swap_environment.h"
#include "document/render_worker.h"
#include "pdf_main_window.h"
#include "pdf_main_window_test_access.h"
#include "shown_window.h"
#include "testsupport.h"

#include "dragscrollbutton.h"
#include "kvfiledialog.h"
#include "navigationbar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char loadFunction[] = "void PdfMainWindow::openFileByPath(const QString&)";
const char loadMessage[] = "Failed to create document or document is locked";
const char renderFunction[] = "QImage PageRender::render(Poppler::Page&, double, double, const QRect&)";

// Makes path the kind of entry named: "fifo", "folder", "device link" (a
// symbolic link to /dev/zero) or "file link" (one to a real PDF).
bool makeEntry(const QString &kind, const QString &path)
{
    QFile::remove(path);
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(name.constData(), 0600) == 0;
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(path);
    if (kind == QLatin1String("device link"))
        return QFile::link(QStringLiteral("/dev/zero"), path);
    if (kind == QLatin1String("file link"))
        return QFile::link(TestSupport::fixture(QStringLiteral("text-5p.pdf")), path);
    return false;
}

QPushButton *barControl(PdfMainWindow *window, const char *objectName)
{
    auto *bar = window->findChild<NavigationBar *>(QStringLiteral("navigationFrame"));
    return bar ? bar->findChild<QPushButton *>(QLatin1String(objectName)) : nullptr;
}

} // namespace

class TestHostilePages : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void onlyRegularFilesOpen_data();
    void onlyRegularFilesOpen();
    void fifoSwappedInBeforeOpen();
    void renderingStopsAtTimeLimit();
    void unstoppableRenderingIsLeft();
    void programEndsWhileLeftRenderingRuns_data();
    void programEndsWhileLeftRenderingRuns();
    void pageImageWithinPixelBudget_data();
    void pageImageWithinPixelBudget();
    void absurdPageBoxes();
    void popplerMessagesBounded();
};

void TestHostilePages::init()
{
    QVERIFY(showWindow(UntilExposed));
}

void TestHostilePages::cleanup()
{
    PageRender::setTimeLimit(0);
    closeWindow();
}

void TestHostilePages::onlyRegularFilesOpen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("fromDialog");
    QTest::addColumn<bool>("opens");

    QTest::newRow("FIFO") << "fifo" << false << false;
    QTest::newRow("folder") << "folder" << false << false;
    QTest::newRow("/dev/zero through a link") << "device link" << false << false;
    QTest::newRow("link to a PDF") << "file link" << false << true;
    // The dialog lists regular files only; these become something else
    // between the listing and the tap on Open.
    QTest::newRow("FIFO from the open dialog") << "fifo" << true << false;
    QTest::newRow("/dev/zero link from the open dialog") << "device link" << true << false;
}

void TestHostilePages::onlyRegularFilesOpen()
{
    QFETCH(QString, kind);
    QFETCH(bool, fromDialog);
    QFETCH(bool, opens);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("x.pdf"));
    window->openFileByPath(TestSupport::fixture(QStringLiteral("a4.pdf")));
    QVERIFY(access->document());

    TestSupport::LogCapture log;
    if (fromDialog) {
        QVERIFY(QFile::copy(TestSupport::fixture(QStringLiteral("a4.pdf")), path));
        bool answered = false;
        TestSupport::onNextModal(
            [&](QWidget *modal) {
                auto *dialog = qobject_cast<KVFileDialog *>(modal);
                if (!dialog)
                    return;
                dialog->setDirectory(folder.path());
                answered = TestSupport::tapFileDialogRow(dialog, QStringLiteral("x.pdf")) && makeEntry(kind, path)
                    && TestSupport::tapChild<QPushButton>(dialog, QStringLiteral("kvFileDialogAcceptButton"));
                if (!answered)
                    dialog->reject();
            },
            30000);
        QVERIFY(QMetaObject::invokeMethod(window.get(), "onOpenFileClicked"));
        QVERIFY(answered);
    } else {
        QVERIFY(makeEntry(kind, path));
        window->openFileByPath(path);
    }

    QCOMPARE(access->document() != nullptr, opens);
    QCOMPARE(access->filePath(), opens ? path : QString());
    QCOMPARE(log.count(QLatin1String(loadFunction), QLatin1String(loadMessage)), opens ? 0 : 1);
    QCOMPARE(log.records.size(), opens ? 0 : 1);
    if (!opens) {
        QVERIFY(!access->pageItem());
        QCOMPARE(window->findChild<QStatusBar *>()->currentMessage(), QString());
    }
}

void TestHostilePages::fifoSwappedInBeforeOpen()
{
    // A regular file when looked at, a FIFO with no writer by the time it
    // is opened: the open must neither wait for a writer nor load it.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("x.pdf"));
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    QVERIFY(QFile::copy(TestSupport::fixture(QStringLiteral("a4.pdf")), path));
    QVERIFY(makeEntry(QStringLiteral("fifo"), fifo));

    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.setProcessEnvironment(fifoSwapEnvironment(QStringLiteral(FIFO_SWAP), fifo, path));
    probe.start(QStringLiteral(OPEN_RACE_PROBE), {path});
    if (!probe.waitForFinished(10000)) {
        probe.kill();
        probe.waitForFinished(5000);
        QFAIL("opening a FIFO put in the file's place hung");
    }
    const QString output = QString::fromLocal8Bit(probe.readAll());
    // The swap did happen: the path is the FIFO now.
    QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
    QVERIFY2(output.contains(QLatin1String("document loaded: 0")), qPrintable(output));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
}

void TestHostilePages::renderingStopsAtTimeLimit()
{
    // The page takes tens of seconds; the limit is cut short for the test.
    PageRender::setTimeLimit(300);
    TestSupport::LogCapture log;
    window->openFileByPath(TestSupport::fixture(QStringLiteral("slow-2p.pdf")));
    QVERIFY(access->document());

    QCOMPARE(log.count(QLatin1String(renderFunction), QStringLiteral("Rendering stopped at the time limit")), 1);
    QCOMPARE(log.records.size(), 1);
    // The page shows, as far as it was drawn, at the size of the scene (up
    // to the rounding of its sides).
    QVERIFY(access->pageItem());
    const QImage image = TestSupport::shownImage(*access);
    QVERIFY(!image.isNull());
    const QRectF scene = access->scene()->sceneRect();
    QVERIFY(std::abs(scene.width() - image.width()) <= 1 && std::abs(scene.height() - image.height()) <= 1);

    // The window goes on as usual.
    QTest::mouseClick(access->nextPageButton(), Qt::LeftButton);
    QCOMPARE(access->currentPage(), 2);
    QVERIFY(!TestSupport::shownImage(*access).isNull());
    QCOMPARE(log.records.size(), 1);
}

void TestHostilePages::unstoppableRenderingIsLeft()
{
    // One drawing operator that runs for seconds: poppler is never asked
    // whether to stop while it runs.
    PageRender::setTimeLimit(500);
    TestSupport::LogCapture log;
    window->openFileByPath(TestSupport::fixture(QStringLiteral("unstoppable-2p.pdf")));
    QVERIFY(access->document());
    // The window did not wait for the rendering's end: it still runs.
    QCOMPARE(RenderWorker::abandonedRunning(), 1);
    QCOMPARE(log.count(QLatin1String(renderFunction), QStringLiteral("Rendering stopped at the time limit")), 1);
    QCOMPARE(log.records.size(), 1);
    // The page shows as blank paper of the scene's size.
    QVERIFY(access->pageItem());
    const QImage image = TestSupport::shownImage(*access).convertToFormat(QImage::Format_RGB32);
    const QRectF scene = access->scene()->sceneRect();
    QVERIFY(std::abs(scene.width() - image.width()) <= 1 && std::abs(scene.height() - image.height()) <= 1);
    QImage white(image.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    QCOMPARE(image, white);

    // The window goes on as usual, with a new worker: the next page shows
    // its text.
    QTest::mouseClick(access->nextPageButton(), Qt::LeftButton);
    QCOMPARE(access->currentPage(), 2);
    QVERIFY2(TestSupport::hasDarkPixel(TestSupport::shownImage(*access)), "the second page shows no text");
    QCOMPARE(RenderWorker::abandonedRunning(), 1);

    // The left rendering ends on its own, without another record.
    QVERIFY(RenderWorker::waitForAbandoned(120000));
    QCOMPARE(RenderWorker::abandonedRunning(), 0);
    QCOMPARE(log.records.size(), 1);
}

void TestHostilePages::programEndsWhileLeftRenderingRuns_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");

    const QString file = TestSupport::fixture(QStringLiteral("unstoppable-long-2p.pdf"));
    QTest::newRow("one left") << QStringList{file} << QStringList{"left renderings: 1"};
    // Beyond two left renderings a page shows blank without a rendering.
    QTest::newRow("as many as may run")
        << QStringList{QStringLiteral("--cap"), file}
        << QStringList{"second page blank at first: 0", "second page blank at last: 1", "left renderings: 2"};
}

void TestHostilePages::programEndsWhileLeftRenderingRuns()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);

    // Each rendering of page 1 takes a minute; the program's end neither
    // waits for them nor breaks under them (poppler's globals go at the end).
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(RENDER_EXIT_PROBE), arguments);
    QVERIFY2(probe.waitForFinished(30000), "the program waited for the renderings it left");
    const QString output = QString::fromLocal8Bit(probe.readAll());
    for (const QString &line : expected)
        QVERIFY2(output.contains(line), qPrintable(output));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 3);
}

void TestHostilePages::pageImageWithinPixelBudget_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("zoom"); // "in" steps to 240 %, "fit", or "" stays at 220 %
    QTest::addColumn<double>("expectedScale");
    QTest::addColumn<QString>("word");

    const double budgetScale = std::sqrt(PageRender::pixelBudget / (10000.0 * 10000.0));
    QTest::newRow("10,000 points at 220 %") << "huge-page.pdf" << "" << budgetScale << "enormous";
    QTest::newRow("10,000 points at 240 %") << "huge-page.pdf" << "in" << budgetScale << "corner";
    QTest::newRow("10,000 points fitted") << "huge-page.pdf" << "fit" << 462.0 / 10000.0 - 0.01 << "enormous";
    QTest::newRow("A4 at 240 %") << "a4.pdf" << "in" << 2.4 << "portrait";
}

void TestHostilePages::pageImageWithinPixelBudget()
{
    QFETCH(QString, file);
    QFETCH(QString, zoom);
    QFETCH(double, expectedScale);
    QFETCH(QString, word);

    window->openFileByPath(TestSupport::fixture(file));
    QVERIFY(access->document());
    if (!zoom.isEmpty()) {
        QPushButton *control = barControl(window.get(), zoom == QLatin1String("fit") ? "navigationZoomFitButton"
                                                                                       : "navigationZoomInButton");
        QVERIFY(control);
        QTest::mouseClick(control, Qt::LeftButton);
    }

    QVERIFY(std::abs(access->scale() - expectedScale) < 1e-9);
    QCOMPARE(access->resolution(), access->scale() * 72.0);
    const QImage image = TestSupport::shownImage(*access);
    QVERIFY(!image.isNull());
    QVERIFY(double(image.width()) * image.height() <= PageRender::pixelBudget);
    const QRectF scene = access->scene()->sceneRect();
    QVERIFY(std::abs(scene.width() - image.width()) <= 1 && std::abs(scene.height() - image.height()) <= 1);

    // A word found on the page lies on the image where it is drawn.
    access->searchEdit()->setText(word);
    QTest::mouseClick(access->searchButton(), Qt::LeftButton);
    QCOMPARE(access->searchResults().size(), 1);
    const QRect hit = access->toSceneRectangle(access->searchResults().first().second).toAlignedRect();
    QVERIFY(image.rect().contains(hit));
    const QImage shown = TestSupport::shownImage(*access);
    int inked = 0;
    for (int y = hit.top(); y <= hit.bottom(); ++y) {
        for (int x = hit.left(); x <= hit.right(); ++x)
            inked += qGray(shown.pixel(x, y)) < 128;
    }
    QVERIFY2(inked > hit.width() * hit.height() / 20, qPrintable(QString::number(inked)));
}

void TestHostilePages::absurdPageBoxes()
{
    window->openFileByPath(TestSupport::fixture(QStringLiteral("odd-boxes.pdf")));
    QVERIFY(access->document());
    for (int page = 1; page <= access->document()->numPages(); ++page) {
        window->setCurrentPageNumber(page);
        for (const char *control : {"navigationZoomInButton", "navigationZoomFitButton"}) {
            QTest::mouseClick(barControl(window.get(), control), Qt::LeftButton);
            const double s = access->scale();
            QVERIFY2(s > 0.0 && std::isfinite(s), qPrintable(QString::number(page)));
            const QImage image = TestSupport::shownImage(*access);
            QVERIFY(double(image.width()) * image.height() <= PageRender::pixelBudget * 1.01);
        }
        // Hits and a selection over the whole view convert through the
        // same scale.
        access->searchEdit()->setText(QStringLiteral("odd"));
        QTest::mouseClick(access->searchButton(), Qt::LeftButton);
        QMetaObject::invokeMethod(access->view(), "selectedRect", Q_ARG(QRect, QRect(0, 0, 1024, 462)));
    }
    // Still a usable window: an ordinary document shows as ever.
    window->openFileByPath(TestSupport::fixture(QStringLiteral("a4.pdf")));
    QVERIFY(!TestSupport::shownImage(*access).isNull());
}

// poppler's reports go into the device log at Debug, a bounded number per
// document, the count starting afresh with every document.
void TestHostilePages::popplerMessagesBounded()
{
    TestSupport::LogCapture log(true);
    const auto popplerRecords = [&log] {
        int n = 0;
        for (const LogRecord &record : qAsConst(log.records)) {
            if (record.file == QLatin1String("poppler")) {
                ++n;
                if (record.level != Logger::Debug)
                    return -1;
            }
        }
        return n;
    };
    for (int round = 1; round <= 2; ++round) {
        window->openFileByPath(TestSupport::fixture(QStringLiteral("noisy.pdf")));
        QVERIFY(access->document());
        window->setCurrentPageNumber(1);
        QTest::mouseClick(barControl(window.get(), "navigationZoomInButton"), Qt::LeftButton);
        // 200 reports and one saying that the rest are left out.
        QCOMPARE(popplerRecords(), 201 * round);
        QVERIFY(log.records.last().message.startsWith(QLatin1String("Further messages of poppler")));
    }
    QCOMPARE(log.count(QStringLiteral("void logPopplerMessage(const QString&, const QVariant&)"),
                       QStringLiteral("Error (")),
             400);
}

QTEST_MAIN(TestHostilePages)
#include "test_hostile_pages.moc"
