#include "kvipc.h"

#include "kvlogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Watcher events of one change (a rename brings one for the folder and one
// for the file, a writer may write in pieces) are read as one.
constexpr int settleMs = 20;

// What one read of the supply file gave.
struct ReadResult
{
    KVSupplyState state;
    bool exists = false;
    QByteArray content;
    QString problem;         // the file as a whole could not be taken
    QStringList faults;      // members that could not be taken
};

// The file is opened once and everything is learnt from that descriptor: a
// look at the path before opening it could see a regular file, and the open
// then find a FIFO renamed into its place, which blocks without a writer.
// The open does not block (O_NONBLOCK) and takes no terminal; what it opened
// must be a regular file, and only then is it read, blocking as usual.
ReadResult readSupplyFile(const QString &path)
{
    ReadResult result;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return result;
        result.exists = true;
        result.problem = QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
        return result;
    }
    result.exists = true;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        result.problem = QStringLiteral("is not a file");
        return result;
    }
    if (status.st_size > maxSupplyFileSize) {
        ::close(fd);
        result.problem = QStringLiteral("is too large (%1 bytes)").arg(qint64(status.st_size));
        return result;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

    // Up to one byte past the limit, so that a file grown meanwhile shows.
    const qint64 limit = maxSupplyFileSize + 1;
    QByteArray content(int(qMin(limit, qint64(status.st_size) + 4096)), Qt::Uninitialized);
    qint64 got = 0;
    while (got < limit) {
        if (got == content.size())
            content.resize(int(qMin(limit, qint64(content.size()) * 2)));
        const ssize_t n = ::read(fd, content.data() + got, size_t(content.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            result.problem = QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
            return result;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    content.truncate(int(got));
    result.content = content;

    SupplyFileReading reading = readSupplyBytes(result.content);
    result.state = reading.state;
    if (reading.state.fileRead)
        result.faults = reading.faults;
    else
        result.problem = reading.faults.value(0);
    return result;
}

} // namespace

struct KVIPC::Private
{
    QString path;
    KVSupplyState state;
    bool printerSupplySet = false;
    KVSupplyState printerSupply;
    QFileSystemWatcher watcher;
    QTimer settle;
    int reads = 0;

    // What the last read saw, so that repeated events for one content
    // neither log its faults again nor count as a change.
    bool readBefore = false;
    // These three describe the file as last seen, not the accepted state: broken JSON changes
    // lastContent and lastProblem while the state may simply stay at its defaults.
    bool lastExists = false;
    QByteArray lastContent;
    QString lastProblem;

    void updateWatches();
};

// Watches the file when it exists and its folder, or, while the folder does
// not exist yet, the nearest folder above it that does; so the file's
// creation (also of its folders), its replacement by a rename and its
// deletion are all seen. Creates nothing.
void KVIPC::Private::updateWatches()
{
    QStringList wanted;
    const QFileInfo file(path);
    if (file.exists())
        wanted.append(path);
    QString folder = file.absolutePath();
    // Climbs until a folder exists: for /a/b/c/supply.json with only /a present it goes from
    // /a/b/c over /a/b to /a. When b appears, the event on /a leads to another reload(), which
    // moves the watch down to /a/b. The root is its own parent, so the comparison below ends the
    // loop there.
    while (!QFileInfo(folder).isDir()) {
        const QString above = QFileInfo(folder).path();
        if (above == folder)
            break;
        folder = above;
    }
    // Tested again because the loop can also end at a root that is not an existing directory.
    if (QFileInfo(folder).isDir())
        wanted.append(folder);

    // Removal comes before adding: the file's path has to leave the watcher first, or it would
    // still be in the remaining list below and not be watched anew.
    QStringList stale;
    const QStringList watched = watcher.files() + watcher.directories();
    for (const QString &p : watched) {
        // The file is watched anew each time: after a rename over it the old
        // watch follows the replaced file, not the one now at the path.
        if (!wanted.contains(p) || p == path)
            stale.append(p);
    }
    if (!stale.isEmpty())
        watcher.removePaths(stale);
    QStringList toAdd;
    // Asked for again instead of computed from the earlier list, so that it shows what the watcher
    // really holds after the removal.
    const QStringList remaining = watcher.files() + watcher.directories();
    for (const QString &p : qAsConst(wanted)) {
        if (!remaining.contains(p))
            toAdd.append(p);
    }
    if (!toAdd.isEmpty())
        watcher.addPaths(toAdd);
}

KVIPC::KVIPC(const QString &supplyFile, QObject *parent) : QObject(parent), d(new Private)
{
    const QString chosen = supplyFile.isEmpty() ? defaultSupplyFilePath() : supplyFile;
    // Made absolute and cleaned once, so that a later change of the working directory does not
    // move the file, and the plain string comparisons in updateWatches() work on one fixed
    // spelling of the path.
    d->path = QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());

    // With the 20 ms interval, events at 0, 10 and 19 ms lead to a single read at about 20 ms; an
    // event after that read starts the timer afresh.
    d->settle.setSingleShot(true);
    d->settle.setInterval(settleMs);
    connect(&d->settle, &QTimer::timeout, this, &KVIPC::reload);
    // Not restarted by later events: a folder that keeps changing must not
    // hold the read back.
    auto changed = [this](const QString &) {
        if (!d->settle.isActive())
            d->settle.start();
    };
    connect(&d->watcher, &QFileSystemWatcher::fileChanged, this, changed);
    connect(&d->watcher, &QFileSystemWatcher::directoryChanged, this, changed);

    // The first read happens inside the constructor, before anyone can have connected to
    // supplyStateChanged(). Callers get the initial state from supplyState(), not from the signal.
    reload();
}

KVIPC::~KVIPC() = default;

QString KVIPC::defaultSupplyFilePath()
{
    const QString fromEnv = qEnvironmentVariable("KV_SUPPLY_FILE");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Korvatek/printer/supply.json");
}

QString KVIPC::supplyFilePath() const
{
    return d->path;
}

KVSupplyState KVIPC::supplyState() const
{
    if (!d->printerSupplySet)
        return d->state;
    KVSupplyState state = d->printerSupply;
    if (d->state.fileRead)
        state.orientation = d->state.orientation;
    return state;
}

KVSupplyState KVIPC::fileSupplyState() const
{
    return d->state;
}

bool KVIPC::hasPrinterSupply() const
{
    return d->printerSupplySet;
}

void KVIPC::setPrinterSupply(const KVSupplyState &state)
{
    const KVSupplyState before = supplyState();
    d->printerSupplySet = true;
    d->printerSupply = state;
    if (supplyState() != before)
        emit supplyStateChanged();
}

void KVIPC::clearPrinterSupply()
{
    if (!d->printerSupplySet)
        return;
    const KVSupplyState before = supplyState();
    d->printerSupplySet = false;
    if (supplyState() != before)
        emit supplyStateChanged();
}

int KVIPC::readCount() const
{
    return d->reads;
}

void KVIPC::reload()
{
    d->settle.stop();
    // Watch first, then read: a change after this read is always seen.
    d->updateWatches();
    const ReadResult result = readSupplyFile(d->path);
    ++d->reads;

    const bool sameAsBefore = d->readBefore && result.exists == d->lastExists
                              && result.content == d->lastContent
                              && result.problem == d->lastProblem;
    d->readBefore = true;
    d->lastExists = result.exists;
    d->lastContent = result.content;
    d->lastProblem = result.problem;

    if (!sameAsBefore) {
        const QString file = QDir::toNativeSeparators(d->path);
        if (!result.exists) {
            CuteMessageLogger(loggerInstance(), Logger::Info, "kvipc", __LINE__, Q_FUNC_INFO)
                    .write()
                    .noquote()
                << QStringLiteral("Supply file \"%1\" is missing: nothing loaded").arg(file);
        } else if (!result.problem.isEmpty()) {
            CuteMessageLogger(loggerInstance(), Logger::Warning, "kvipc", __LINE__, Q_FUNC_INFO)
                    .write()
                    .noquote()
                << QStringLiteral("Supply file \"%1\" %2: nothing loaded")
                       .arg(file, result.problem);
        } else if (!result.faults.isEmpty()) {
            CuteMessageLogger(loggerInstance(), Logger::Warning, "kvipc", __LINE__, Q_FUNC_INFO)
                    .write()
                    .noquote()
                << QStringLiteral("Supply file \"%1\": members not loaded: %2")
                       .arg(file, result.faults.join(QStringLiteral("; ")));
        }
    }

    if (result.state == d->state)
        return;
    const KVSupplyState before = supplyState();
    d->state = result.state;
    if (supplyState() != before)
        emit supplyStateChanged();
}
