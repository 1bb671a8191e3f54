// The wait for print support when the print tools are made: with the print
// service out of reach it ends at its limit with one error box and no
// dialog, or at once when the window closes; a request meanwhile does
// nothing, and the next request waits again.

#include "print_test_util.h"

#include "kvmessagebox.h"
#include "printmanager.h"

#include <QTimer>

class TestPrintWait : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void limitShowsOneBox();
    void closingEndsTheWait();

private:
    void requestPrint() { QMetaObject::invokeMethod(window.get(), "onPrintClicked"); }

    std::unique_ptr<PrintTest::Printer> printer;
    QTemporaryDir nowhere;
};

void TestPrintWait::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Korvatek"));
    // No test mode, no spool folder, and a print service socket that does
    // not exist: print support never comes.
    printer.reset(new PrintTest::Printer(false));
    QVERIFY(printer->isValid());
    QVERIFY(nowhere.isValid());
    qputenv("CUPS_SERVER", nowhere.filePath(QStringLiteral("missing/cups.sock")).toUtf8());
    QVERIFY(printer->load(PrintTest::supply()));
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

void TestPrintWait::limitShowsOneBox()
{
    // A second request while the first one waits; meanwhile a box says so
    // and takes the input.
    bool secondRequestSeenWaiting = false;
    bool waitBoxShown = false;
    QTimer::singleShot(100, window.get(), [&] {
        secondRequestSeenWaiting = access->printManager() && !access->printToolsReady();
        QWidget *box = QApplication::activeModalWidget();
        waitBoxShown = box && box->isVisible() && box->objectName() == QLatin1String("printWaitBox");
        requestPrint();
    });
    requestPrint();

    QVERIFY(secondRequestSeenWaiting);
    QVERIFY(waitBoxShown);
    QVERIFY(!window->findChild<QWidget *>(QStringLiteral("printWaitBox"))->isVisible());
    QVERIFY(access->printManager()->isCupsSupportNull());
    QVERIFY(!access->printToolsReady());
    QVERIFY(!PrintTest::shownDialog());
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
    QTimer::singleShot(200, window.get(), [&] { window->close(); });
    requestPrint();

    QVERIFY(!window->isVisible());
    QVERIFY(!access->printToolsReady());
    QVERIFY(PrintTest::errorBoxes().isEmpty());
    QVERIFY(!PrintTest::shownDialog());
}

QTEST_MAIN(TestPrintWait)
#include "test_print_wait.moc"
