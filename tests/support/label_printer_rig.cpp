/*
 * Runs an lprint server and a CUPS scheduler as child processes under a caller's folder, and
 * stands in for the label printer on a loopback TCP port. The device listener must be listening
 * before its URI is handed to a printer or raw queue, and each server must be started before
 * printers or queues are added to it. Bytes sent to the device are collected by background threads
 * and can be read back once their connection has ended. The calling thread mostly waits in
 * QTest::qWaitFor, which keeps Qt events running. Failures come back as false, with a text in the
 * optional error string.
 */
#include "label_printer_rig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cups/cups.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace LabelPrinterRig {

namespace {

// Bounds the start of either server and the adding of an lprint printer; the driverless CUPS queue
// gets twice this for each of its two waits.
const int startTimeoutMs = 30000;

// Asks with SIGTERM first and waits up to 10 s, so a server can end its own children and files;
// only then SIGKILL, with 5 s more to collect the process. Does nothing for a process that never
// started or has already ended.
void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Taken before the wait, because QProcess reports 0 once the process is gone. The checks for a
    // positive pid matter: kill() with 0 would signal the whole process group, the test itself
    // included.
    const pid_t pid = pid_t(process.processId());
    if (pid > 0)
        ::kill(pid, SIGTERM);
    if (!process.waitForFinished(10000)) {
        if (pid > 0)
            ::kill(pid, SIGKILL);
        process.waitForFinished(5000);
    }
}

// Listening on port 0 lets the kernel choose the number. The probe closes as it goes out of scope,
// which leaves the port for the server that is started next. Returns 0 when listening fails.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

// Looks in PATH first, then in the sbin directories, which an ordinary user's PATH often leaves
// out although cupsd and lpadmin may be installed there. The result is empty when neither search
// finds the tool.
QString findTool(const QString &name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty()) {
        path = QStandardPaths::findExecutable(
            name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/local/sbin")});
    }
    return path;
}

// An empty list means that all the tools named here were found, by the same search that later
// starts them.
QStringList missingTools()
{
    QStringList missing;
    for (const char *tool : {"lprint", "ipptool", "cupsd", "lpadmin", "lpstat"}) {
        if (findTool(QLatin1String(tool)).isEmpty())
            missing << QLatin1String(tool);
    }
    return missing;
}

// Blocks without running the event loop, so it suits tools that need nothing from Qt objects of
// the calling thread. The tool's stderr is merged into its output, and so reaches the error text.
bool runTool(const QString &tool, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(findTool(tool), arguments);
    // Also false when the tool could not be started at all, for example because findTool() gave an
    // empty path; stopProcess() then has nothing to do.
    if (!process.waitForFinished(30000)) {
        stopProcess(process);
        if (error)
            *error = tool + QStringLiteral(" did not finish");
        return false;
    }
    const QString output = QString::fromLocal8Bit(process.readAll());
    // The exit code means something only after a normal exit, so a crash is tested for first. The
    // three-argument arg() below fills all places in one pass, so a percent sign in the arguments
    // or output is not taken for a place.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("%1 %2 failed: %3").arg(tool, arguments.join(QLatin1Char(' ')), output);
        return false;
    }
    return true;
}

DeviceListener::DeviceListener() = default;

DeviceListener::~DeviceListener()
{
    // The order matters: the flag ends the loops, the join waits for run(), which itself joins the
    // serving threads, and only then is the socket closed that run() polls. After a failed
    // listen() there is no thread to join, but the socket may still be open.
    stopping = true;
    if (acceptor.joinable())
        acceptor.join();
    if (listener >= 0)
        ::close(listener);
}

// Steady clock, so differences between two stamps hold even if the system time is set; the values
// are no time of day.
qint64 DeviceListener::nowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The zeroed address asks for port 0, and getsockname() reads back the port the kernel gave. The
// thread starts last, when listener and serverPort are set.
bool DeviceListener::listen()
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
        || ::listen(listener, 16) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        return false;
    }
    serverPort = ntohs(address.sin_port);
    acceptor = std::thread([this]() { run(); });
    return true;
}

QString DeviceListener::deviceUri() const
{
    return QStringLiteral("socket://127.0.0.1:%1").arg(serverPort);
}

void DeviceListener::run()
{
    std::vector<std::thread> serving;
    while (!stopping) {
        // The 50 ms limit is what lets the loop notice stopping while nobody connects.
        pollfd wait {listener, POLLIN, 0};
        if (::poll(&wait, 1, 50) <= 0)
            continue;
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        // One thread per connection, so a client that holds its connection open does not keep
        // others from being served.
        if (connection >= 0)
            serving.emplace_back([this, connection]() { serve(connection); });
    }
    for (std::thread &thread : serving)
        thread.join();
}

// Reads one connection to its end and files it in closed only then, so a connection still open is
// not yet visible to labels() or connections().
void DeviceListener::serve(int connection)
{
    Connection got;
    QByteArray tail;
    char buffer[65536];
    for (;;) {
        pollfd wait {connection, POLLIN, 0};
        const int ready = ::poll(&wait, 1, 100);
        // A quiet connection ends here only when the listener is stopping; bytes that are already
        // waiting are still read first.
        if (ready <= 0) {
            if (stopping)
                break;
            continue;
        }
        const ssize_t count = ::read(connection, buffer, sizeof(buffer));
        if (count <= 0)
            break;
        // Stamped at the first bytes rather than at the accept, so time a client spends connected
        // but silent is not counted.
        if (got.bytes.isEmpty())
            got.firstByteUs = nowUs();
        got.bytes.append(buffer, int(count));
        // The new bytes with the end of the ones before: a status query
        // cut between two reads is still seen.
        const QByteArray fresh = tail + QByteArray(buffer, int(count));
        tail = fresh.right(8);
        if (!answering)
            continue;
        if (fresh.contains("~HQES")) {
            // Read once, so that the summary digit and the mask agree. With errors at 5 the line
            // ends in "1 00000000 00000005"; with 0 it ends in "0 00000000 00000000".
            const unsigned flags = errors;
            const QByteArray status = QByteArray("\x02\r\n  PRINTER STATUS\r\n   ERRORS:         ")
                                      + (flags ? "1" : "0") + " 00000000 "
                                      + QByteArray::number(flags, 16).rightJustified(8, '0')
                                      + "\r\n   WARNINGS:       0 00000000 00000000\r\n\x03\r\n";
            [[maybe_unused]] const ssize_t written = ::write(connection, status.constData(), size_t(status.size()));
        }
        // The reply's literal is split after \x02 because a hex escape takes in every hex digit
        // that follows, and the "030" would become part of it.
        if (fresh.contains("~HS\n")) {
            // No label length: the driver keeps the loaded media it has.
            static const char host[] = "\x02" "030,0,0,0000,000,0,0,0,000,0,0,0\x03\r\n";
            // One less than the array size, so the literal's closing NUL is not sent.
            [[maybe_unused]] const ssize_t written = ::write(connection, host, sizeof(host) - 1);
        }
    }
    got.closedUs = nowUs();
    ::close(connection);
    std::lock_guard<std::mutex> lock(mutex);
    closed.append(got);
}

// Takes no lock of its own: labelConnections() locks the mutex, and a std::mutex must not be
// locked twice by one thread.
QList<QByteArray> DeviceListener::labels() const
{
    QList<QByteArray> found;
    for (const Connection &connection : labelConnections())
        found.append(connection.bytes);
    return found;
}

// A connection counts as a label when its bytes contain "~DG", which leaves out those that only
// asked for status. The order is that in which connections ended, not that in which they were
// opened. Copies are returned, so the caller needs no lock.
QList<DeviceListener::Connection> DeviceListener::labelConnections() const
{
    std::lock_guard<std::mutex> lock(mutex);
    QList<Connection> found;
    for (const Connection &connection : closed) {
        if (connection.bytes.contains("~DG"))
            found.append(connection);
    }
    return found;
}

QList<QByteArray> DeviceListener::connections() const
{
    std::lock_guard<std::mutex> lock(mutex);
    QList<QByteArray> found;
    for (const Connection &connection : closed)
        found.append(connection.bytes);
    return found;
}

// Counts ended connections only, so a label whose sender keeps the connection open is not counted
// yet. More labels than asked for also satisfy it.
bool DeviceListener::waitForLabels(int count, int timeoutMs)
{
    return QTest::qWaitFor([&]() { return labels().size() >= count; }, timeoutMs);
}

LPrint::LPrint(const QString &folder) : folder(folder) {}

LPrint::~LPrint()
{
    stop();
}

bool LPrint::start(QString *error)
{
    // HOME and TMPDIR point into the test folder, so the server does not pick up or change the
    // user's own lprint settings. addPrinter() builds the same path and must stay in step with
    // this one.
    const QString home = QDir(folder).filePath(QStringLiteral("lprint-home"));
    QDir().mkpath(home);
    serverPort = freePort();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("TMPDIR"), home);
    server.setProcessEnvironment(environment);
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.setStandardOutputFile(QDir(folder).filePath(QStringLiteral("lprint.out")));
    server.start(findTool(QStringLiteral("lprint")),
                 {QStringLiteral("server"), QStringLiteral("-o"),
                  QStringLiteral("server-port=%1").arg(serverPort), QStringLiteral("-o"),
                  QStringLiteral("listen-hostname=localhost"), QStringLiteral("-o"),
                  QStringLiteral("log-file=%1").arg(QDir(folder).filePath(QStringLiteral("lprint.log"))),
                  QStringLiteral("-o"), QStringLiteral("log-level=debug")});
    if (!server.waitForStarted()) {
        if (error)
            *error = server.errorString();
        return false;
    }
    // A server that has died also ends the wait, instead of using up the whole timeout; the state
    // check after it tells that case from a real answer.
    const bool answers = QTest::qWaitFor(
        [&]() {
            if (server.state() != QProcess::Running)
                return true;
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, serverPort);
            return probe.waitForConnected(200);
        },
        startTimeoutMs);
    if (!answers || server.state() != QProcess::Running) {
        if (error)
            *error = QStringLiteral("lprint server did not start");
        return false;
    }
    return true;
}

void LPrint::stop()
{
    stopProcess(server);
}

// Needs a started server and a listening device, since both port numbers go into the arguments.
bool LPrint::addPrinter(const QString &name, const QString &driver, const DeviceListener &device,
                        QString *error)
{
    const QString home = QDir(folder).filePath(QStringLiteral("lprint-home"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("TMPDIR"), home);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(findTool(QStringLiteral("lprint")),
                  {QStringLiteral("add"), QStringLiteral("-u"),
                   QStringLiteral("ipp://localhost:%1").arg(serverPort), QStringLiteral("-d"), name,
                   QStringLiteral("-m"), driver, QStringLiteral("-v"), device.deviceUri()});
    // The device's status queries are answered while the tool runs.
    const bool finished = QTest::qWaitFor([&]() { return process.state() == QProcess::NotRunning; },
                                          startTimeoutMs);
    if (!finished) {
        stopProcess(process);
        if (error)
            *error = QStringLiteral("lprint add did not finish");
        return false;
    }
    if (process.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

QString LPrint::uri(const QString &name) const
{
    return QStringLiteral("ipp://localhost:%1/ipp/print/%2").arg(serverPort).arg(name);
}

// The request file is written once per folder and reused, because the values that change come in
// from outside: ipptool fills $media from the -d argument and $uri from the URI. A status other
// than successful-ok makes ipptool exit with an error, which is reported here.
bool LPrint::setMediaReady(const QString &name, const QString &media, QString *error)
{
    const QString test = QDir(folder).filePath(QStringLiteral("set-media-ready.test"));
    if (!QFile::exists(test)) {
        writeFile(test, "{\n  OPERATION Set-Printer-Attributes\n  GROUP operation-attributes-tag\n"
                        "  ATTR charset attributes-charset utf-8\n"
                        "  ATTR naturalLanguage attributes-natural-language en\n"
                        "  ATTR uri printer-uri $uri\n  GROUP printer-attributes-tag\n"
                        "  ATTR keyword media-ready $media\n  STATUS successful-ok\n}\n");
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(findTool(QStringLiteral("ipptool")),
                  {QStringLiteral("-T"), QStringLiteral("10"), QStringLiteral("-d"),
                   QStringLiteral("media=%1").arg(media), uri(name), test});
    const bool finished = QTest::qWaitFor([&]() { return process.state() == QProcess::NotRunning; }, 30000);
    if (!finished || process.exitCode() != 0) {
        if (!finished)
            stopProcess(process);
        if (error)
            *error = QStringLiteral("Set-Printer-Attributes failed: ") + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

Cupsd::Cupsd(const QString &folder) : folder(folder) {}

Cupsd::~Cupsd()
{
    stop();
}

bool Cupsd::start(QString *error)
{
    const QDir dir(folder);
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    // The scheduler drops root for lp, which must reach its files; its
    // filters write their temporary files as lp.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                      | QFileDevice::ReadOther | QFileDevice::ExeOther);
    for (const char *sub : {"spool", "cache", "state", "log", "tmp"}) {
        if (!dir.mkpath(QLatin1String(sub)))
            return fail(QStringLiteral("cannot make %1").arg(QLatin1String(sub)));
    }
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("tmp"))).constData(), 01777);
    // Everything reaches this scheduler through a socket file, so no TCP port is needed. Unix
    // socket paths are limited to about a hundred bytes, so the folder's path must be short.
    socket = dir.filePath(QStringLiteral("cups.sock"));
    const QString config = dir.filePath(QStringLiteral("cupsd.conf"));
    const QString files = dir.filePath(QStringLiteral("cups-files.conf"));
    // With abort-job a job that fails is dropped, so it neither stops the queue nor is tried again
    // ahead of the next one.
    writeFile(config, QStringLiteral("Listen %1\nLogLevel debug\nBrowsing Off\nWebInterface No\n"
                                     "DefaultAuthType None\nErrorPolicy abort-job\n"
                                     "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                     "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                     "  </Limit>\n</Policy>\n")
                          .arg(socket)
                          .toUtf8());
    QString filesText = QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                                       "StateDir %1/state\nTempDir %1/tmp\nAccessLog %1/log/access_log\n"
                                       "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\n"
                                       "Printcap %1/printcap\n")
                            .arg(folder);
    // Only root can switch to another user, so the account lines are left out for an ordinary
    // user.
    if (geteuid() == 0)
        filesText += QStringLiteral("User lp\nGroup lp\nSystemGroup root\n");
    writeFile(files, filesText.toUtf8());

    scheduler.setProcessChannelMode(QProcess::MergedChannels);
    // With -f the scheduler stays in the foreground and remains this QProcess's child, which the
    // state checks and stop() rely on.
    scheduler.start(findTool(QStringLiteral("cupsd")),
                    {QStringLiteral("-f"), QStringLiteral("-c"), config, QStringLiteral("-s"), files});
    if (!scheduler.waitForStarted())
        return fail(scheduler.errorString());
    const QByteArray path = QFile::encodeName(socket);
    const bool answers = QTest::qWaitFor(
        [&]() {
            if (scheduler.state() != QProcess::Running)
                return true;
            // A host name that starts with a slash is taken by libcups as a socket path, and the
            // port is then unused. Each try is limited to 1000 ms.
            http_t *http = httpConnect2(path.constData(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER,
                                        1, 1000, nullptr);
            if (http)
                httpClose(http);
            return http != nullptr;
        },
        startTimeoutMs);
    if (!answers || scheduler.state() != QProcess::Running)
        return fail(QStringLiteral("cupsd did not start: ") + QString::fromLocal8Bit(scheduler.readAll()));
    return true;
}

void Cupsd::stop()
{
    stopProcess(scheduler);
}

// Call after start(), which sets the socket path. The variable applies to the whole process and to
// children started later, and it must be set before libcups is told to look again.
void Cupsd::use() const
{
    qputenv("CUPS_SERVER", QFile::encodeName(socket));
    // libcups keeps the server it found per thread; make it look again.
    cupsSetServer(nullptr);
}

// No -m is given, so the queue has no driver and jobs go to the device unfiltered. The -E must
// stay behind -p: there it enables the queue and accepts jobs, while in front it would ask for
// encryption.
bool Cupsd::addRawQueue(const QString &queue, const QString &deviceUri, QString *error)
{
    return runTool(QStringLiteral("lpadmin"),
                   {QStringLiteral("-h"), socket, QStringLiteral("-p"), queue, QStringLiteral("-E"),
                    QStringLiteral("-v"), deviceUri},
                   error);
}

bool Cupsd::addEverywhereQueue(const QString &queue, const QString &printerUri, QString *error)
{
    // lpadmin asks the printer for its attributes; the printer's status
    // queries to its device must be answered meanwhile, so events run.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(findTool(QStringLiteral("lpadmin")),
                  {QStringLiteral("-h"), socket, QStringLiteral("-p"), queue, QStringLiteral("-E"),
                   QStringLiteral("-v"), printerUri, QStringLiteral("-m"), QStringLiteral("everywhere")});
    const bool finished = QTest::qWaitFor([&]() { return process.state() == QProcess::NotRunning; },
                                          startTimeoutMs * 2);
    if (!finished || process.exitCode() != 0) {
        if (!finished)
            stopProcess(process);
        if (error)
            *error = QStringLiteral("lpadmin -m everywhere failed: ") + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    // The PPD is made as the queue is added; the queue is ready once it
    // is there and the queue reports its raster types.
    const QString ppd = QDir(folder).filePath(QStringLiteral("ppd/%1.ppd").arg(queue));
    const bool ready = QTest::qWaitFor([&]() { return QFile::exists(ppd); }, startTimeoutMs * 2);
    if (!ready) {
        if (error)
            *error = QStringLiteral("the queue's PPD was not made");
        return false;
    }
    return true;
}

} // namespace LabelPrinterRig
