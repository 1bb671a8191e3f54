// The wait for print support when the print tools are made: a box shows it
// at once and takes the input; a request meanwhile does nothing, and the
// wait ends at once when the window closes. A print service known not to
// be there is not waited for: one error box and no dialog, and the same at
// once on the next request.

#include "print_test_util.h"

#include "kvmessagebox.h"
#include "printmanager.h"

#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

int listenSilently(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address.sun_path)
        return -1;
    memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

class TestPrintWait : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void waitShowsBusyBox();
    void closingEndsTheWait();
    // Last: the failure it leaves is remembered for a few seconds.
    void refusedServiceShowsOneBox();

private:
    void requestPrint() { QMetaObject::invokeMethod(window.get(), "onPrintClicked"); }

    std::unique_ptr<PrintTest::Printer> printer;
    QTemporaryDir nowhere;
    // A socket that takes connections and never accepts them.
    int silentScheduler = -1;
    QString silentSocket;
};

void TestPrintWait::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Korvatek"));
    // No test mode, no spool folder, and a print service that takes the
    // connection but never answers (a refused one is known at once not to
    // be there): print support never comes.
    printer.reset(new PrintTest::Printer(false));
    QVERIFY(printer->isValid());
    QVERIFY(nowhere.isValid());
    silentSocket = nowhere.filePath(QStringLiteral("cups.sock"));
    silentScheduler = listenSilently(silentSocket);
    QVERIFY(silentScheduler >= 0);
    qputenv("CUPS_SERVER", silentSocket.toUtf8());
    QVERIFY(printer->load(PrintTest::supply()));
}

void TestPrintWait::cleanupTestCase()
{
    if (silentScheduler >= 0)
        ::close(silentScheduler);
}

void TestPrintWait::init()
{
    QVERIFY(showWindow(UntilActive, false));
    QVERIFY(openFixture(QStringLiteral("text-5p.pdf")));
}

void TestPrintWait::cleanup()
{
    closeWindow();
    PrintTest::closeErrorBoxes();
}

// A print service that takes the connection but does not answer is
// waited for, with a box that says so and takes the input; a request
// meanwhile does nothing.
void TestPrintWait::waitShowsBusyBox()
{
    qputenv("CUPS_SERVER", silentSocket.toUtf8());
    bool secondRequestSeenWaiting = false;
    bool waitBoxShown = false;
    QTimer::singleShot(100, window.get(), [&] {
        secondRequestSeenWaiting = access->printManager() && !access->printToolsReady();
        QWidget *box = QApplication::activeModalWidget();
        waitBoxShown = box && box->isVisible() && box->objectName() == QLatin1String("printWaitBox");
        requestPrint();
        window->close();
    });
    requestPrint();

    QVERIFY(secondRequestSeenWaiting);
    QVERIFY(waitBoxShown);
    QVERIFY(!window->findChild<QWidget *>(QStringLiteral("printWaitBox"))->isVisible());
    QVERIFY(!access->printToolsReady());
    QVERIFY(PrintTest::errorBoxes().isEmpty());
    QVERIFY(!PrintTest::shownDialog());
}

// A print service known not to be there (its socket is missing) is not
// waited for: one box, no dialog; and the same at once on the next request.
void TestPrintWait::refusedServiceShowsOneBox()
{
    qputenv("CUPS_SERVER", nowhere.filePath(QStringLiteral("missing/cups.sock")).toUtf8());
    requestPrint();

    QVERIFY(access->printManager()->isCupsSupportNull());
    QVERIFY(!access->printToolsReady());
    QVERIFY(!PrintTest::shownDialog());
    QVERIFY(!window->findChild<QWidget *>(QStringLiteral("printWaitBox"))
             || !window->findChild<QWidget *>(QStringLiteral("printWaitBox"))->isVisible());
    const QList<QWidget *> boxes = PrintTest::errorBoxes();
    QCOMPARE(boxes.size(), 1);
    auto *box = qobject_cast<KVMessageBox *>(boxes.first());
    QVERIFY(box);
    const auto error = KVPrintingErrors::PrintServiceUnavailable;
    QVERIFY(box->text().contains(KVPrintingErrors::getPrintErrorText(error)
                                 + KVPrintingErrors::getPrintErrorNumber(error)));
    PrintTest::closeErrorBoxes();

    // The next request, a moment later, gets the same answer at once (no
    // wait, so no events run meanwhile), with the tools it already has.
    PrintManager *manager = access->printManager();
    bool eventsRan = false;
    QTimer::singleShot(0, window.get(), [&] { eventsRan = true; });
    requestPrint();
    QVERIFY(!eventsRan);
    QCOMPARE(access->printManager(), manager);
    QCOMPARE(PrintTest::errorBoxes().size(), 1);
    QVERIFY(!PrintTest::shownDialog());
}

void TestPrintWait::closingEndsTheWait()
{
    qputenv("CUPS_SERVER", silentSocket.toUtf8());
    QTimer::singleShot(200, window.get(), [&] { window->close(); });
    requestPrint();

    QVERIFY(!window->isVisible());
    QVERIFY(!access->printToolsReady());
    QVERIFY(PrintTest::errorBoxes().isEmpty());
    QVERIFY(!PrintTest::shownDialog());
}

QTEST_MAIN(TestPrintWait)
#include "test_print_wait.moc"
