// The wait for print support against a scheduler on the loopback: one that
// takes connections and never answers is waited for up to the wait's bound
// (the box saying so stays up meanwhile), one that refuses them ends the
// wait at once; both end in the print-service-unavailable box.

#include "print_test_util.h"

#include "kvmessagebox.h"
#include "printmanager.h"

#include <QElapsedTimer>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// When the wait is looked at: after the first polls of a silent scheduler
// have failed (each gives up after 2 s), well before the wait's 10 s bound.
const int lookAtMs = 4000;
// A failure to reach the print service is remembered this long in a
// process (a request then gets its answer at once).
const int failureMemoryMs = 5000;

// A TCP socket on the loopback bound to a free port; listening (a
// scheduler that takes connections into its backlog and never reads them)
// or not (a port that refuses them). Its port in *port.
int loopbackSocket(bool listening, quint16 *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0
        || (listening && ::listen(fd, 128) != 0)) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

} // namespace

class TestPrintSlowService : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void waitFollowsTheScheduler_data();
    void waitFollowsTheScheduler();

private:
    std::unique_ptr<PrintTest::Printer> printer;
};

void TestPrintSlowService::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Korvatek"));
    // No test mode, no spool folder: jobs would go to the scheduler.
    printer.reset(new PrintTest::Printer(false));
    QVERIFY(printer->isValid());
    QVERIFY(printer->load(PrintTest::supply()));
    qunsetenv("KV_PRINTER");
}

void TestPrintSlowService::cleanup()
{
    closeWindow();
    PrintTest::closeErrorBoxes();
}

void TestPrintSlowService::waitFollowsTheScheduler_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("waited");   // still waiting, its box up, at lookAtMs
    QTest::newRow("refusing") << false << false;
    QTest::newRow("silent") << true << true;
}

void TestPrintSlowService::waitFollowsTheScheduler()
{
    QFETCH(bool, listening);
    QFETCH(bool, waited);
    // The failure an earlier row left is remembered for a while: a request
    // meanwhile would not wait at all.
    if (QTest::currentDataTag() != QLatin1String("refusing"))
        QTest::qWait(failureMemoryMs + 1000);

    quint16 port = 0;
    const int scheduler = loopbackSocket(listening, &port);
    QVERIFY(scheduler >= 0);
    qputenv("CUPS_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(port));
    QVERIFY(showWindow(UntilActive, false));
    QVERIFY(openFixture(QStringLiteral("text-5p.pdf")));

    bool lookedAtWhileWaiting = false;
    bool waitBoxUp = false;
    bool errorBoxMeanwhile = true;
    QTimer look;
    look.setSingleShot(true);
    connect(&look, &QTimer::timeout, window.get(), [&] {
        lookedAtWhileWaiting = access->printManager() && !access->printToolsReady();
        QWidget *box = window->findChild<QWidget *>(QStringLiteral("printWaitBox"));
        waitBoxUp = box && box->isVisible();
        errorBoxMeanwhile = !PrintTest::errorBoxes().isEmpty();
    });
    look.start(lookAtMs);
    QElapsedTimer requested;
    requested.start();
    const bool opened = PrintTest::openPrintDialog(*access);
    const qint64 waitedMs = requested.elapsed();
    look.stop();
    ::close(scheduler);

    QVERIFY(!opened);
    QCOMPARE(lookedAtWhileWaiting, waited);
    if (waited) {
        QVERIFY(waitBoxUp);
        QVERIFY(!errorBoxMeanwhile);
        // Not ended by the first failed polls.
        QVERIFY2(waitedMs >= lookAtMs, qPrintable(QString::number(waitedMs)));
    }
    QVERIFY(!window->findChild<QWidget *>(QStringLiteral("printWaitBox"))
            || !window->findChild<QWidget *>(QStringLiteral("printWaitBox"))->isVisible());
    QVERIFY(access->printManager()->isCupsSupportNull());
    const QList<QWidget *> boxes = PrintTest::errorBoxes();
    QCOMPARE(boxes.size(), 1);
    auto *box = qobject_cast<KVMessageBox *>(boxes.first());
    QVERIFY(box);
    const auto error = KVPrintingErrors::PrintServiceUnavailable;
    QVERIFY(box->text().contains(KVPrintingErrors::getPrintErrorText(error)
                                 + KVPrintingErrors::getPrintErrorNumber(error)));
    QVERIFY(!PrintTest::shownDialog());
}

QTEST_MAIN(TestPrintSlowService)
#include "test_print_slow_service.moc"
