// Stop signals during a print job, through the program's own signal
// handling (the window closes): between pages, and while a page renders
// that would take a minute. The job is abandoned (nothing in the spool) and
// the window does not wait for the rendering.

#include "print_test_util.h"

#include "document/page_render.h"
#include "document/render_worker.h"
#include "termination.h"

#include <QTimer>

#include <csignal>
#include <functional>

class TestPrintStop : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stopBetweenPages();
    void stopWhilePageRenders();

private:
    // Taps Print, calls onStatus with each new status line the dialog shows
    // while the job runs; the status lines seen.
    QStringList printWatching(const std::function<void(const QString &)> &onStatus);

    std::unique_ptr<PrintTest::Printer> printer;
};

void TestPrintStop::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Korvatek"));
    installTerminationHandlers();
    printer.reset(new PrintTest::Printer);
    QVERIFY(printer->isValid());
    QVERIFY(printer->load(PrintTest::supply()));
    TestSupport::quietPoppler();
}

void TestPrintStop::init()
{
    printer->clearJobs();
    QVERIFY(showWindow());
    closeOnTerminationSignals(window.get());
}

void TestPrintStop::cleanup()
{
    closeWindow();
    PageRender::setTimeLimit(0);
}

QStringList TestPrintStop::printWatching(const std::function<void(const QString &)> &onStatus)
{
    QStringList seen;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] {
        if (!access->printJobRunning())
            return;
        const QString status = access->printDialog()->printStatus();
        if (!status.isEmpty() && !seen.contains(status)) {
            seen << status;
            onStatus(status);
        }
    });
    timer.start(0);
    PrintTest::tap("printButton");
    return seen;
}

void TestPrintStop::stopBetweenPages()
{
    QVERIFY(openFixture(QStringLiteral("text-5p.pdf")));
    QVERIFY(PrintTest::openPrintDialog(*access));
    QVERIFY(PrintTest::tap("lastPageUp", 4));
    const QStringList seen = printWatching([](const QString &status) {
        if (status == QLatin1String("Page 2 of 5"))
            ::raise(SIGTERM);
    });

    QVERIFY(seen.contains("Page 2 of 5"));
    QVERIFY2(!seen.contains("Page 4 of 5"), qPrintable(seen.join(", ")));
    QVERIFY(!window->isVisible());
    QVERIFY(QDir(printer->spoolFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot).filter(".pwg").isEmpty());
    QVERIFY(PrintTest::errorBoxes().isEmpty());
}

// Page 2 takes about a minute and the time limit is longer still: only the
// stop can end the wait for it.
void TestPrintStop::stopWhilePageRenders()
{
    QVERIFY(openFixture(QStringLiteral("unstoppable-last-2p.pdf")));
    QVERIFY(PrintTest::openPrintDialog(*access));
    QVERIFY(PrintTest::tap("lastPageUp", 1));
    PageRender::setTimeLimit(300000);
    const int leftBefore = RenderWorker::abandonedRunning();
    printWatching([this](const QString &status) {
        if (status == QLatin1String("Page 2 of 2"))
            QTimer::singleShot(300, [] { ::raise(SIGTERM); });
    });

    QVERIFY(!window->isVisible());
    // The rendering still runs, left behind.
    QCOMPARE(RenderWorker::abandonedRunning(), leftBefore + 1);
    QVERIFY(QDir(printer->spoolFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot).filter(".pwg").isEmpty());
    QVERIFY(PrintTest::errorBoxes().isEmpty());
}

QTEST_MAIN(TestPrintStop)
#include "test_print_stop.moc"
