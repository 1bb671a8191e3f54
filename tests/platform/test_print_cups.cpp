// Print jobs through a real CUPS scheduler that the test starts on a socket
// file of its own, with a raw queue whose "printer" is a listener inside
// the test: what the printer receives, and what the manager reads of the
// queue.

#include "print_job_rig.h"
#include "pwgreader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <cups/cups.h>

#include <csignal>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

using namespace PrintJobRig;

// Lets a QVariant hold the enum, which is how QSignalSpy keeps signal arguments and how value()
// gets them back. The registration by name in initTestCase() belongs with it.
Q_DECLARE_METATYPE(KVPrintingErrors::ZanthPrintError)

namespace {

const char queueName[] = "kvtest";
// Milliseconds; the upper bound for each wait on the scheduler or the printer, not a fixed delay.
const int jobTimeoutMs = 30000;

// Looks in PATH first and then in the sbin folders, which an ordinary user's PATH often lacks. The
// result is empty if the tool is in neither, and initTestCase() turns that into a skip.
QString findTool(const QString &name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty()) {
        path = QStandardPaths::findExecutable(
            name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                   QStringLiteral("/usr/local/sbin")});
    }
    return path;
}

// The bytes of each connection the scheduler's socket backend makes.
class PrinterListener : public QObject
{
public:
    // Port 0 lets the system pick a free port, so port() has a usable value only after this call.
    bool listen() { return server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return server.serverPort(); }

    // The connections are made in the constructor, before listen() can be called, so no printer
    // connection goes unnoticed. Data is gathered per socket in open and moves to jobs only when
    // the other side disconnects; a longer jobs list therefore means a complete transfer.
    PrinterListener()
    {
        connect(&server, &QTcpServer::newConnection, this, [this]() {
            // Takes every pending connection, as several may be waiting by the time the signal is
            // handled.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                // A job arrives in pieces of any size, so each read is appended to what the socket
                // has delivered so far.
                connect(socket, &QTcpSocket::readyRead, this,
                        [this, socket]() { open[socket] += socket->readAll(); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
                    // take() removes the socket's entry before the socket goes away, and the last
                    // readAll() adds bytes that came in with the disconnect. A connection that
                    // sent nothing adds an empty entry.
                    jobs.append(open.take(socket) + socket->readAll());
                    // The socket is still emitting its signal here, so it may only be deleted
                    // later, from the event loop.
                    socket->deleteLater();
                });
            }
        });
    }

    QList<QByteArray> jobs;   // complete connections, in order

private:
    QTcpServer server;
    QHash<QTcpSocket *, QByteArray> open;
};

} // namespace

// Sends jobs from a Rig's manager through libcups and a private cupsd to the PrinterListener,
// where PwgReader decodes them. One scheduler and one queue serve all tests; init() puts the
// environment back before each, because some tests point it elsewhere. Sockets and processes are
// handled in the test's own thread, so waiting has to run the event loop.
class TestPrintCups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void printerStateFromScheduler();
    void jobReachesPrinter_data();
    void jobReachesPrinter();
    void abandonedJobIsCancelled();
    void stoppedQueueIsOffline();
    void missingPrinterRefused();
    void unreachableScheduler();
    // Last: it stops the scheduler.
    void schedulerLostDuringJob();

private:
    bool runTool(const QString &tool, const QStringList &arguments);
    void useScheduler(const QString &socket);
    QString supplyPath() const { return folder->filePath(QStringLiteral("supply.json")); }
    // Prints images through the queue and returns what the printer got.
    QList<PwgPage> printAndReceive(Rig &rig, const QList<QImage> &images);

    // Stays null until all the tools are found; init() takes a null pointer as the sign that there
    // is no scheduler.
    std::unique_ptr<QTemporaryDir> folder;
    QString socketPath;
    QProcess scheduler;
    PrinterListener listener;
};

// Runs a command line tool to its end and returns true only for a normal exit with code 0. Both
// output channels are merged, so the warning on failure carries the tool's error text. A tool that
// takes over 30 seconds is killed and waited for, leaving no process behind.
bool TestPrintCups::runTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(findTool(tool), arguments);
    if (!process.waitForFinished(30000)) {
        qWarning() << tool << "did not finish";
        process.kill();
        process.waitForFinished();
        return false;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << tool << arguments << "failed:" << process.readAll();
        return false;
    }
    return true;
}

void TestPrintCups::useScheduler(const QString &socket)
{
    // libcups accepts a socket file's path here in place of a host name.
    qputenv("CUPS_SERVER", socket.toLocal8Bit());
    // libcups keeps the server it found per thread; make it look again.
    cupsSetServer(nullptr);
}

void TestPrintCups::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    qRegisterMetaType<KVPrintingErrors::ZanthPrintError>("KVPrintingErrors::ZanthPrintError");
    // The tools are checked before anything is created, so a skip leaves the folder null and the
    // scheduler not started.
    for (const char *tool : {"cupsd", "lpadmin", "cupsdisable", "cupsenable"}) {
        if (findTool(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }

    // A short path: the socket's name must fit a socket address.
    folder.reset(new QTemporaryDir(QDir::tempPath() + QStringLiteral("/kvcups-XXXXXX")));
    QVERIFY(folder->isValid());
    const QDir dir(folder->path());
    const bool root = geteuid() == 0;
    // The scheduler drops root for lp, which must reach its files.
    QVERIFY(QFile::setPermissions(folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                      | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                      | QFileDevice::ExeOther));
    // cups-files.conf below names these folders, which keeps the spool, state and logs of this
    // scheduler inside the temporary folder.
    for (const char *sub : {"spool", "cache", "state", "log", "tmp"})
        QVERIFY(dir.mkpath(QLatin1String(sub)));
    socketPath = dir.filePath(QStringLiteral("cups.sock"));

    QFile config(dir.filePath(QStringLiteral("cupsd.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The scheduler listens on the socket file alone, with no network port. Access is open and
    // needs no password, so lpadmin and the queue commands run unattended. With abort-job a
    // failing job is dropped and does not stop the queue for the tests that follow.
    config.write(QStringLiteral("Listen %1\n"
                                "LogLevel debug\n"
                                "Browsing Off\n"
                                "WebInterface No\n"
                                "DefaultAuthType None\n"
                                "ErrorPolicy abort-job\n"
                                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                "  </Limit>\n</Policy>\n")
                     .arg(socketPath)
                     .toUtf8());
    config.close();
    QFile files(dir.filePath(QStringLiteral("cups-files.conf")));
    QVERIFY(files.open(QIODevice::WriteOnly));
    // A single arg() call fills in every %1, so all the paths get the same folder.
    QString filesText = QStringLiteral("ServerRoot %1\n"
                                       "RequestRoot %1/spool\n"
                                       "CacheDir %1/cache\n"
                                       "StateDir %1/state\n"
                                       "TempDir %1/tmp\n"
                                       "AccessLog %1/log/access_log\n"
                                       "ErrorLog %1/log/error_log\n"
                                       "PageLog %1/log/page_log\n"
                                       "Printcap %1/printcap\n")
                            .arg(folder->path());
    // Only root can switch to another account, so these lines are left out for an ordinary user.
    if (root)
        filesText += QStringLiteral("User lp\nGroup lp\nSystemGroup root\n");
    files.write(filesText.toUtf8());
    // Closing flushes both files to disk before the scheduler is started on them.
    files.close();

    scheduler.setProcessChannelMode(QProcess::MergedChannels);
    // With -f the scheduler stays in the foreground and remains this very child process. state(),
    // processId() and waitForFinished() depend on that; a scheduler that detached itself would
    // look finished at once.
    scheduler.start(findTool(QStringLiteral("cupsd")),
                    {QStringLiteral("-f"), QStringLiteral("-c"), config.fileName(),
                     QStringLiteral("-s"), files.fileName()});
    QVERIFY2(scheduler.waitForStarted(), qPrintable(scheduler.errorString()));
    useScheduler(socketPath);
    // Also true when the process has ended, so a scheduler that fails to start ends the wait at
    // once instead of after 30 seconds. The check after the wait tells the two cases apart and
    // shows the scheduler's output.
    auto answers = [this]() {
        if (scheduler.state() != QProcess::Running)
            return true;
        http_t *http = httpConnect2(socketPath.toLocal8Bit().constData(), 0, nullptr, AF_UNSPEC,
                                    HTTP_ENCRYPTION_NEVER, 1, 1000, nullptr);
        if (http)
            httpClose(http);
        return http != nullptr;
    };
    QVERIFY(QTest::qWaitFor(answers, jobTimeoutMs));
    QVERIFY2(scheduler.state() == QProcess::Running, scheduler.readAll().constData());

    // The listener must be listening first, because its port goes into the queue's address.
    QVERIFY(listener.listen());
    // No driver is named, so the queue is raw and passes the job's bytes on unchanged. The -E has
    // to follow -p: there it enables the queue and lets it accept jobs, while before -p it would
    // ask for encryption.
    QVERIFY(runTool(QStringLiteral("lpadmin"),
                    {QStringLiteral("-h"), socketPath, QStringLiteral("-p"),
                     QLatin1String(queueName), QStringLiteral("-E"), QStringLiteral("-v"),
                     QStringLiteral("socket://127.0.0.1:%1").arg(listener.port())}));
}

void TestPrintCups::init()
{
    if (!folder)
        QSKIP("no scheduler");
    // With this variable set the jobs would go to a spool folder and not to the scheduler.
    qunsetenv("KV_PRINT_SPOOL");
    qputenv("KV_PRINTER", queueName);
    useScheduler(socketPath);
}

void TestPrintCups::cleanupTestCase()
{
    qunsetenv("CUPS_SERVER");
    qunsetenv("KV_PRINTER");
    // processId() is 0 once the process has ended, and kill() with 0 would signal the test's own
    // process group. The last test normally stops the scheduler itself, so this return is the
    // usual way out.
    if (scheduler.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(scheduler.processId()), SIGTERM);
    if (!scheduler.waitForFinished(20000)) {
        ::kill(pid_t(scheduler.processId()), SIGKILL);
        scheduler.waitForFinished();
    }
}

// Remembers how many jobs the printer had, prints, and runs the event loop until one more is
// complete. That one, at index before, is decoded. A refused job or a timeout gives an empty list
// after a warning, so callers compare the page count first.
QList<PwgPage> TestPrintCups::printAndReceive(Rig &rig, const QList<QImage> &images)
{
    QSignalSpy codeErrors(rig.manager.get(), &PrintManager::printErrorCodeSignal);
    const int before = listener.jobs.size();
    if (!rig.print(images)) {
        qWarning() << "job not taken" << codeErrors;
        return {};
    }
    if (!QTest::qWaitFor([&]() { return listener.jobs.size() > before; }, jobTimeoutMs)) {
        qWarning() << "the printer received nothing";
        return {};
    }
    QString error;
    const QList<PwgPage> pages = PwgReader::read(listener.jobs.at(before), &error);
    if (!error.isEmpty())
        qWarning() << "what the printer received does not decode:" << error;
    return pages;
}

void TestPrintCups::printerStateFromScheduler()
{
    Rig rig(supplyPath(), supplyJson(), false);
    QVERIFY(!rig.manager->isSpoolMode());
    // The spy is in place before the event loop runs, so it sees the first report of the printer's
    // state, and the count of 1 below shows that it is reported once.
    QSignalSpy selected(rig.manager.get(), &PrintManager::selectedPrinterChanged);
    // Until the scheduler has answered this stays true, so the printer's properties are read only
    // afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.manager->isCupsSupportNull(), jobTimeoutMs);
    QCOMPARE(rig.manager->getCurrentPrinterName(), QString::fromLatin1(queueName));
    QVERIFY(!rig.manager->getCurrentPrinterIsOffline());
    // A raw queue is not one of the device's printers.
    QVERIFY(!rig.manager->isPrinterTypeKV());
    QCOMPARE(rig.manager->getPrinterType(), KVPrinting::OtherPrinter);
    // Only root is sure to be an administrator here. For other users the value is left open, and
    // the signal's second argument is merely compared with the getter.
    if (geteuid() == 0)
        QVERIFY(!rig.manager->getCurrentPrinterIsRemoteOrNonAdmin());

    QCOMPARE(selected.count(), 1);
    const QList<QVariant> first = selected.first();
    QCOMPARE(first.at(0).toString(), QString::fromLatin1(queueName));
    QCOMPARE(first.at(1).toBool(), rig.manager->getCurrentPrinterIsRemoteOrNonAdmin());
    QCOMPARE(first.at(2).toBool(), false);
    QCOMPARE(first.at(3).toBool(), false);
}

void TestPrintCups::jobReachesPrinter_data()
{
    QTest::addColumn<bool>("turned");
    QTest::addColumn<bool>("withMask");

    QTest::newRow("three pages") << false << false;
    QTest::newRow("turned, with a form-fill page") << true << true;
}

void TestPrintCups::jobReachesPrinter()
{
    QFETCH(bool, turned);
    QFETCH(bool, withMask);

    Rig rig(supplyPath(), supplyJson({{QStringLiteral("palette"), QJsonArray{"#c01020"}}}),
            false);
    rig.manager->printOrientation180Changed(turned);
    QList<QImage> images = threePages();
    // The mask goes second, between colour pages, so the job changes page kind and back again.
    if (withMask)
        images.insert(1, maskImage(true));

    const QList<PwgPage> pages = printAndReceive(rig, images);
    // Sizes are compared first, as the loop uses one index for both lists.
    QCOMPARE(pages.size(), images.size());
    for (int i = 0; i < pages.size(); ++i) {
        const PwgPage &page = pages.at(i);
        QCOMPARE(page.xDpi, 300);
        QCOMPARE(page.yDpi, 300);
        QCOMPARE(page.bitsPerColor, 8);
        QCOMPARE(QSize(page.width, page.height), images.at(i).size());
        QVERIFY2(page.image == expectedPage(images.at(i), turned, QColor("#c01020")),
                 qPrintable(QStringLiteral("page %1").arg(i + 1)));
    }
}

void TestPrintCups::abandonedJobIsCancelled()
{
    Rig rig(supplyPath(), supplyJson(), false);
    const QList<QImage> images = threePages();
    QVERIFY(rig.manager->initializeImagePrint(images.size()));
    // The two numbers are the page counted from one and from zero.
    QVERIFY(rig.manager->printOneImageFromASet(images.at(0), 1, 0));
    rig.manager->quitPrinting();
    // After quitPrinting() a further page is refused, and finalising must not bring the job back.
    QVERIFY(!rig.manager->printOneImageFromASet(images.at(1), 2, 1));
    rig.manager->finalizeMultiImagePrint(images.size());

    // The scheduler keeps the job as cancelled.
    http_t *http = httpConnect2(socketPath.toLocal8Bit().constData(), 0, nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    QVERIFY(http);
    cups_job_t *jobs = nullptr;
    // The 0 asks for the jobs of all users, and CUPS_WHICHJOBS_ALL is needed because a cancelled
    // job is no longer among the active ones.
    const int count = cupsGetJobs2(http, &jobs, queueName, 0, CUPS_WHICHJOBS_ALL);
    // Jobs of earlier tests are in the list too, so the highest id is looked for whatever the
    // order. With no jobs, or a failed query, newest stays -1 and the check below reports it.
    int newest = -1;
    for (int i = 0; i < count; ++i) {
        if (newest < 0 || jobs[i].id > jobs[newest].id)
            newest = i;
    }
    // The state is copied before the list is freed. The checks come after both clean-up calls
    // because a failing check returns from the function.
    const ipp_jstate_t state = newest >= 0 ? jobs[newest].state : IPP_JSTATE_PENDING;
    cupsFreeJobs(count, jobs);
    httpClose(http);
    QVERIFY(newest >= 0);
    QCOMPARE(int(state), int(IPP_JSTATE_CANCELED));

    // The next job is the next thing the printer receives.
    const QList<PwgPage> pages = printAndReceive(rig, {images.at(2)});
    // printAndReceive() takes the first new connection, so a page of the cancelled job arriving at
    // the printer would show up here instead.
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.first().image, expectedPage(images.at(2), false, Qt::black));
}

void TestPrintCups::stoppedQueueIsOffline()
{
    Rig rig(supplyPath(), supplyJson(), false);
    // The manager must have seen the queue working before it is stopped; the spies start after
    // that and record only the change.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.manager->isCupsSupportNull(), jobTimeoutMs);
    QSignalSpy selected(rig.manager.get(), &PrintManager::selectedPrinterChanged);
    QSignalSpy errors(rig.manager.get(), &PrintManager::printErrorSignal);
    QVERIFY(runTool(QStringLiteral("cupsdisable"),
                    {QStringLiteral("-h"), socketPath, QLatin1String(queueName)}));

    // The result is kept and checked only after cupsenable has run. A check that failed in between
    // would return and leave the queue stopped for the later tests.
    const bool taken = rig.manager->initializeImagePrint(1);
    if (taken)
        rig.manager->quitPrinting();
    QVERIFY(runTool(QStringLiteral("cupsenable"),
                    {QStringLiteral("-h"), socketPath, QLatin1String(queueName)}));
    QVERIFY(!taken);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().value<KVPrintingErrors::ZanthPrintError>(),
             KVPrintingErrors::PrinterOffline);
    QVERIFY(selected.count() >= 1);
    QCOMPARE(selected.first().at(2).toBool(), true);

    // Enabled again, the poll sees it back.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.manager->getCurrentPrinterIsOffline(), jobTimeoutMs);
    QCOMPARE(selected.last().at(2).toBool(), false);
}

void TestPrintCups::missingPrinterRefused()
{
    qputenv("KV_PRINTER", "kvnosuchqueue");
    Rig rig(supplyPath(), supplyJson(), false);
    // The scheduler does answer, it just has no such queue. That sets this case apart from
    // unreachableScheduler(), where the same call stays true and the error is a different one.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.manager->isCupsSupportNull(), jobTimeoutMs);
    QCOMPARE(rig.manager->getPrinterType(), KVPrinting::UnknownPrinter);
    QCOMPARE(rig.manager->getCurrentPrinterName(), QString());
    QSignalSpy errors(rig.manager.get(), &PrintManager::printErrorSignal);
    QVERIFY(!rig.manager->initializeImagePrint(1));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().value<KVPrintingErrors::ZanthPrintError>(),
             KVPrintingErrors::NoPrinter);
}

void TestPrintCups::unreachableScheduler()
{
    // Nothing listens on this name. init() switches back to the real socket before the next test.
    useScheduler(QDir(folder->path()).filePath(QStringLiteral("nowhere.sock")));
    Rig rig(supplyPath(), supplyJson(), false);
    QSignalSpy errors(rig.manager.get(), &PrintManager::printErrorSignal);
    QVERIFY(rig.manager->isCupsSupportNull());
    QVERIFY(!rig.manager->initializeImagePrint(1));
    // The attempt to print must not make the service look present.
    QVERIFY(rig.manager->isCupsSupportNull());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().value<KVPrintingErrors::ZanthPrintError>(),
             KVPrintingErrors::PrintServiceUnavailable);
}

void TestPrintCups::schedulerLostDuringJob()
{
    Rig rig(supplyPath(), supplyJson(), false);
    QSignalSpy codeErrors(rig.manager.get(), &PrintManager::printErrorCodeSignal);
    // Neighbouring pixels differ, and so do neighbouring lines, so run-length encoding finds
    // nothing to shorten. Each page is 600 * 600 * 3 = 1,080,000 bytes of colour, enough to fill
    // buffers soon.
    QImage page(600, 600, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            page.setPixel(x, y, qRgb(x % 256, y % 256, (x ^ y) % 256));
    const int pages = 20;
    QVERIFY(rig.manager->initializeImagePrint(pages));
    // The first page goes out while the scheduler still runs, so the loss falls inside an open
    // job.
    QVERIFY(rig.manager->printOneImageFromASet(page, 1, 0));

    ::kill(pid_t(scheduler.processId()), SIGTERM);
    QVERIFY(scheduler.waitForFinished(jobTimeoutMs));
    // The stream breaks within a few pages (what is buffered still goes).
    int sent = 1;
    // Stops at the first refused page; if page 4 is refused, sent stays 3.
    while (sent < pages && rig.manager->printOneImageFromASet(page, sent + 1, sent))
        ++sent;
    QVERIFY2(sent < pages, "every page was taken by a scheduler that is gone");
    QCOMPARE(codeErrors.count(), 1);
    QCOMPARE(codeErrors.first().at(0).value<KVPrintingErrors::ZanthPrintError>(),
             KVPrintingErrors::CommunicationFailure);
    QVERIFY(!codeErrors.first().at(1).toString().isEmpty());
    // Once the job has failed, another page and the finalising call are turned away quietly: the
    // error count is still 1 at the end.
    QVERIFY(!rig.manager->printOneImageFromASet(page, sent + 2, sent + 1));
    rig.manager->finalizeMultiImagePrint(pages);
    QCOMPARE(codeErrors.count(), 1);
}

QTEST_MAIN(TestPrintCups)
#include "test_print_cups.moc"
