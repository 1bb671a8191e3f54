// The print service library (libcups) is loaded only when a print service
// is used: not at the start, not for the print dialog of a spool
// destination. A print service that cannot be used because the library is
// missing gets the print-service-unavailable box, never a crash.
//
// This program must not link libcups itself (no PWG reading here), so that
// what is mapped is the print controller's doing alone.

#include "print_test_util.h"

#include "kvmessagebox.h"
#include "printmanager.h"

#include <QSignalSpy>

namespace {

// Whether a libcups is mapped into this process.
bool cupsMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return true;
    return maps.readAll().contains("/libcups.so");
}

bool showsServiceUnavailableBox()
{
    const QList<QWidget *> boxes = PrintTest::errorBoxes();
    if (boxes.size() != 1)
        return false;
    auto *box = qobject_cast<KVMessageBox *>(boxes.first());
    const auto error = KVPrintingErrors::PrintServiceUnavailable;
    return box && box->text().contains(KVPrintingErrors::getPrintErrorText(error)
                                       + KVPrintingErrors::getPrintErrorNumber(error));
}

} // namespace

class TestPrintServiceLibrary : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // In this order: each leaves libcups as loaded as it found it or more.
    void spoolDialogLeavesLibraryUnloaded();
    void missingLibraryIsServiceUnavailable_data();
    void missingLibraryIsServiceUnavailable();
    void queueLoadsLibrary();

private:
    std::unique_ptr<PrintTest::Printer> printer;
    QTemporaryDir folder;
};

void TestPrintServiceLibrary::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Korvatek"));
    QVERIFY(folder.isValid());
    printer.reset(new PrintTest::Printer(false));
    QVERIFY(printer->isValid());
    QVERIFY(printer->load(PrintTest::supply()));
    // No scheduler at all: one that is asked finds its socket missing.
    qputenv("CUPS_SERVER", folder.filePath(QStringLiteral("missing/cups.sock")).toUtf8());
    QVERIFY2(!cupsMapped(), "libcups is mapped before any window exists: something links it");
}

void TestPrintServiceLibrary::init()
{
    qunsetenv("KV_PRINT_SPOOL");
    qunsetenv("KV_PRINTER");
    qunsetenv("QUIREPANE_CUPS_LIBRARY");
}

void TestPrintServiceLibrary::cleanup()
{
    closeWindow();
    PrintTest::closeErrorBoxes();
}

// A spool destination: the window, a document and the print dialog, with
// its print manager and preview, and no libcups.
void TestPrintServiceLibrary::spoolDialogLeavesLibraryUnloaded()
{
    QDir().mkpath(printer->spoolFolder());
    qputenv("KV_PRINT_SPOOL", printer->spoolFolder().toUtf8());
    QVERIFY(showWindow(UntilActive, false));
    QVERIFY(openFixture(QStringLiteral("text-5p.pdf")));
    QVERIFY(!cupsMapped());

    QVERIFY(PrintTest::openPrintDialog(*access));
    QVERIFY(access->printManager()->isSpoolMode());
    QVERIFY(PrintTest::errorBoxes().isEmpty());
    QTest::qWait(200);
    QVERIFY(!cupsMapped());
}

void TestPrintServiceLibrary::missingLibraryIsServiceUnavailable_data()
{
    QTest::addColumn<QString>("destination");   // KV_PRINTER
    QTest::newRow("queue") << "kvqueue";
    QTest::newRow("printer URI") << "ipp://127.0.0.1:1/ipp/print";
}

// libcups missing: the request gets the print-service-unavailable box and
// no dialog; a job asked of the manager all the same is refused with it.
void TestPrintServiceLibrary::missingLibraryIsServiceUnavailable()
{
    QFETCH(QString, destination);
    qputenv("KV_PRINTER", destination.toUtf8());
    qputenv("QUIREPANE_CUPS_LIBRARY", "libquirepane-absent-cups.so.2");
    QVERIFY(showWindow(UntilActive, false));
    QVERIFY(openFixture(QStringLiteral("text-5p.pdf")));

    QVERIFY(!PrintTest::openPrintDialog(*access));
    QVERIFY(!access->printToolsReady());
    QVERIFY(access->printManager()->isCupsSupportDefinitelyNull());
    QVERIFY(showsServiceUnavailableBox());
    PrintTest::closeErrorBoxes();

    PrintManager manager(false, nullptr, nullptr, nullptr, nullptr, KVPrinting::DocumentViewerModule,
                         nullptr);
    QSignalSpy errors(&manager, &PrintManager::printErrorSignal);
    QVERIFY(!manager.initializeImagePrint(1));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().value<KVPrintingErrors::ZanthPrintError>(),
             KVPrintingErrors::PrintServiceUnavailable);
    QVERIFY(!cupsMapped());
}

// A queue is read through libcups: it is loaded then (here the scheduler is
// missing, so the request gets the same box).
void TestPrintServiceLibrary::queueLoadsLibrary()
{
    qputenv("KV_PRINTER", "kvqueue");
    QVERIFY(showWindow(UntilActive, false));
    QVERIFY(openFixture(QStringLiteral("text-5p.pdf")));
    QVERIFY(!cupsMapped());

    QVERIFY(!PrintTest::openPrintDialog(*access));
    QVERIFY(showsServiceUnavailableBox());
    // The box may come from the failure remembered from the rows before;
    // the queue's poll loads the library on its own thread all the same.
    QTRY_VERIFY_WITH_TIMEOUT(cupsMapped(), 10000);
}

QTEST_MAIN(TestPrintServiceLibrary)
#include "test_print_service_library.moc"
