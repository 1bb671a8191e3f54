#include "jobcounter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace {

const char *const counterName = ".job-counter";
const int counterLockTimeoutMs = 5000;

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

int JobCounter::last() const
{
    QFile counter(path);
    if (!counter.open(QIODevice::ReadOnly))
        return -1;
    return QString::fromLatin1(counter.readAll()).trimmed().toInt();
}

bool JobCounter::write(int number, QString *error)
{
    QSaveFile save(path);
    if (save.open(QIODevice::WriteOnly) && save.write(QByteArray::number(number) + '\n') >= 0
        && save.commit()) {
        return true;
    }
    if (error)
        *error = QStringLiteral("%1: %2").arg(save.fileName(), save.errorString());
    return false;
}

void JobCounter::returnJobNumber(const QString &folder, int number)
{
    JobCounter counter(folder);
    // A number taken since stays taken, and so does this one.
    if (counter.tryLock() && counter.last() == number)
        counter.write(number - 1, nullptr);
}

int JobCounter::takeJobNumber(const QString &folder, QString *error)
{
    JobCounter counter(folder);
    if (!counter.tryLock()) {
        if (error)
            *error = QStringLiteral("Cannot lock the job counter in %1").arg(folder);
        return 0;
    }
    int last = qMax(0, counter.last());
    // A lost counter never makes a number come back that a job still has.
    static const QRegularExpression jobName(QStringLiteral("^job-(\\d+)\\.pwg$"));
    const QStringList entries =
        QDir(folder).entryList({QStringLiteral("job-*.pwg")}, QDir::Files | QDir::Hidden);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch match = jobName.match(entry);
        if (match.hasMatch())
            last = qMax(last, match.captured(1).toInt());
    }
    const int next = last + 1;
    return counter.write(next, error) ? next : 0;
}
