/*
 * Hands out rising job numbers for a spool folder from a small text file that processes share
 * under an flock lock. Taking a number locks, reads the counter, raises it to the highest number
 * among the folder's job files and records the next one before returning it, so a number that
 * could not be recorded is not given out. Returning a number takes the same lock and steps the
 * counter back by one. The lock is a separate file, so replacing the counter by a rename does not
 * disturb it, and it ends with the JobCounter object.
 */
#include "jobcounter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

const char *const counterName = ".job-counter";
const int counterLockTimeoutMs = 5000;

// Returns false so that a failing caller can report and leave in one statement; errno must still
// be that of the failed call.
bool systemError(QString *error, const QString &path)
{
    if (error)
        *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    size_t left = size_t(bytes.size());
    // One write may take just part of the bytes, so the rest is offered again.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= size_t(written);
    }
    return true;
}

// Makes a rename in folder last through a power loss.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// ------------------------------------------------------------- CounterLock

CounterLock::CounterLock(const QString &path)
    : fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666))
{
}

CounterLock::~CounterLock()
{
    if (fd >= 0)
        ::close(fd);
}

bool CounterLock::tryLock(int timeoutMs)
{
    if (fd < 0)
        return false;
    QElapsedTimer clock;
    clock.start();
    // Polls, since flock has no timeout of its own: a lock held elsewhere or a signal leads to
    // another try, other errors end at once. A timeout of 0 still makes one attempt.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || clock.elapsed() >= timeoutMs)
            return false;
        ::usleep(2000);
    }
    return true;
}

// -------------------------------------------------------------- JobCounter

JobCounter::JobCounter(const QString &folder)
    : path(QDir(folder).filePath(QLatin1String(counterName))), lock(path + QStringLiteral(".lock"))
{
}

bool JobCounter::tryLock()
{
    return lock.tryLock(counterLockTimeoutMs);
}

qint64 JobCounter::last() const
{
    QFile counter(path);
    if (!counter.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 number = counter.read(64).trimmed().toLongLong(&ok);
    return ok && number >= 0 ? number : -1;
}

bool JobCounter::write(qint64 number, QString *error)
{
    // The new number goes into a file of its own beside the counter, which
    // reaches the disk before it replaces the counter: the counter is never
    // cut short or left empty, and keeps its number when the disk fails.
    const QByteArray target = QFile::encodeName(path);
    // mkostemp fills in the X's in place. The name stays in the counter's folder because a rename
    // cannot cross file systems.
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return systemError(error, path);
    const QByteArray text = QByteArray::number(number) + '\n';
    const bool written = writeAll(fd, text) && ::fdatasync(fd) == 0;
    const int writeErrno = errno;
    // The close stands first so that the descriptor is released even after a failed write, and the
    // rename is reached only with the data on the disk.
    if (::close(fd) != 0 || !written || ::rename(temporary.constData(), target.constData()) != 0) {
        const int failed = written ? errno : writeErrno;
        ::unlink(temporary.constData());
        errno = failed;
        return systemError(error, path);
    }
    syncFolder(QFileInfo(path).absolutePath());
    return true;
}

void JobCounter::returnJobNumber(const QString &folder, qint64 number)
{
    JobCounter counter(folder);
    // A number taken since stays taken, and so does this one.
    if (counter.tryLock() && counter.last() == number)
        counter.write(number - 1, nullptr);
}

qint64 JobCounter::takeJobNumber(const QString &folder, QString *error)
{
    JobCounter counter(folder);
    if (!counter.tryLock()) {
        if (error)
            *error = QStringLiteral("Cannot lock the job counter in %1").arg(folder);
        return 0;
    }
    // A missing counter (-1) counts as 0, so an empty folder starts at 1. With the counter at 7
    // and a file job-12.pwg, the next number is 13.
    qint64 last = qMax<qint64>(0, counter.last());
    // A lost counter never makes a number come back that a job still has.
    static const QRegularExpression jobName(QStringLiteral("^job-(\\d+)\\.pwg$"));
    const QStringList entries =
        QDir(folder).entryList({QStringLiteral("job-*.pwg")}, QDir::Files | QDir::Hidden);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch match = jobName.match(entry);
        bool ok = false;
        // Digits beyond the range of qint64 leave ok false, and the file is passed over.
        const qint64 number = match.hasMatch() ? match.capturedRef(1).toLongLong(&ok) : 0;
        if (ok)
            last = qMax(last, number);
    }
    // Tested before the addition, as signed overflow is undefined.
    if (last == std::numeric_limits<qint64>::max()) {
        if (error)
            *error = QStringLiteral("The job numbers in %1 are used up").arg(folder);
        return 0;
    }
    const qint64 next = last + 1;
    return counter.write(next, error) ? next : 0;
}
