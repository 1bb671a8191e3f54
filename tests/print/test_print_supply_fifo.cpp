// The print dialog open while a FIFO takes the supply file's place, over and
// over, as the file is read again and again: the GUI thread goes on, the
// dialog shows no supply while there is none, and the supply put back is
// shown again. The window runs in a child process of the test, which ends
// it if it has not finished in time: a read that blocks would freeze the
// GUI thread for good.

#include "print_test_util.h"

#include "kvipc.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char childOption[] = "--print-fifo-child";

bool renameOver(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The child: 0 when the window came through.
int fifoChild()
{
    auto fail = [](const char *what) {
        std::fprintf(stderr, "print fifo child: %s\n", what);
        return 1;
    };
    QCoreApplication::setOrganizationName(QStringLiteral("Korvatek"));
    PrintTest::Printer printer;
    if (!printer.isValid() || !printer.load(PrintTest::supply()))
        return fail("no printer state");
    TestSupport::ShownWindow shown;
    if (!shown.showWindow() || !shown.openFixture(QStringLiteral("text-5p.pdf")))
        return fail("no window with the document");
    if (!PrintTest::openPrintDialog(*shown.access) || !shown.access->ipc())
        return fail("the print dialog did not open");
    if (shown.access->noPrintingPalette())
        return fail("the loaded supply was not taken");

    const QString path = printer.supplyFile();
    const QString folder = QFileInfo(path).path();
    QByteArray valid;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail("cannot read the supply file");
        valid = file.readAll();
    }
    std::atomic<bool> swapping{true};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        const QString fifo = folder + QStringLiteral("/pipe");
        const QString regular = folder + QStringLiteral("/regular.json");
        while (swapping) {
            ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
            renameOver(fifo, path);
            QFile file(regular);
            if (file.open(QIODevice::WriteOnly))
                file.write(valid);
            file.close();
            renameOver(regular, path);
            ++swaps;
        }
    });
    QElapsedTimer clock;
    clock.start();
    int reads = 0;
    // For a second and a half, or until there have been many of both.
    while (clock.elapsed() < 1500 && (reads < 5000 || swaps < 1000)) {
        shown.access->ipc()->reload();
        QCoreApplication::processEvents();
        ++reads;
    }
    swapping = false;
    swapper.join();

    // A FIFO left in the file's place: no supply, and the window answers.
    const QString fifo = folder + QStringLiteral("/pipe");
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    if (!renameOver(fifo, path))
        return fail("cannot rename the FIFO over the supply file");
    if (!QTest::qWaitFor([&] { return shown.access->supplyProperties()
                                      && shown.access->ipc()->supplyState().fileRead == false; },
                         5000))
        return fail("the FIFO was taken for a supply file");
    // The supply put back is shown again.
    if (!printer.load(PrintTest::supply()))
        return fail("cannot put the supply back");
    if (!QTest::qWaitFor([&] { return shown.access->ipc()->supplyState().supplyLoaded()
                                      && !shown.access->noPrintingPalette(); },
                         5000))
        return fail("the supply put back was not shown");
    std::printf("print fifo child: %d reads during %d swaps\n", reads, swaps.load());
    shown.closeWindow();
    return 0;
}

} // namespace

class TestPrintSupplyFifo : public QObject
{
    Q_OBJECT

private slots:
    void dialogOpenWhileFifoSwappedIn();
};

void TestPrintSupplyFifo::dialogOpenWhileFifoSwappedIn()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(childOption)});
    QVERIFY(child.waitForStarted());
    if (!child.waitForFinished(20000)) {
        child.kill();
        child.waitForFinished();
        QFAIL("the GUI thread froze on the supply file");
    }
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, child.readAllStandardOutput().constData());
}

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], childOption) == 0)
        return fifoChild();
    TestPrintSupplyFifo test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_print_supply_fifo.moc"
