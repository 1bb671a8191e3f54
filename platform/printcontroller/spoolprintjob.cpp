#include "spoolprintjob.h"

#include "jobcounter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThreadPool>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>

namespace {

const int leftoverAgeSeconds = 3600;

// Whether the process pid has ended (an id of a process of another user
// is one that runs).
bool processEnded(qint64 pid)
{
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max() && ::kill(pid_t(pid), 0) != 0
           && errno == ESRCH;
}

// Job files that a run which ended during a job left under their temporary
// name: at once when the process named in the name has ended, else (its id
// may have been given to another process since, or the name has none) after
// an hour, as no job stays open for that long.
void removeLeftovers(const QString &folder)
{
    static const QRegularExpression writer(QStringLiteral("^\\.job-(\\d+)-[^.]+\\.part$"));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-leftoverAgeSeconds);
    const QFileInfoList parts = QDir(folder).entryInfoList({QStringLiteral(".job-*.part")},
                                                           QDir::Files | QDir::Hidden);
    for (const QFileInfo &part : parts) {
        const QRegularExpressionMatch match = writer.match(part.fileName());
        if ((match.hasMatch() && processEnded(match.capturedRef(1).toLongLong()))
            || part.lastModified().toUTC() < before) {
            QFile::remove(part.filePath());
        }
    }
}

QString systemErrorText(const QByteArray &path, int error)
{
    return QStringLiteral("%1: %2").arg(QFile::decodeName(path),
                                        QString::fromLocal8Bit(std::strerror(error)));
}

// Makes the renames in folder last through a power loss.
bool syncFolder(const QString &folder)
{
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const bool synced = ::fsync(dir) == 0;
    ::close(dir);
    return synced;
}

// The pool the spool's disk work runs on beside the job being written.
QThreadPool &spoolPool()
{
    static QThreadPool pool;
    static const bool made = [] {
        pool.setMaxThreadCount(2);
        return true;
    }();
    Q_UNUSED(made);
    return pool;
}

} // namespace

// A reservation being taken on the pool: shared with the task, which may
// outlive a job that is dropped before it ends.
struct SpoolPrintJob::PendingReservation
{
    Reservation taken;
    QSemaphore done;
};

SpoolPrintJob::SpoolPrintJob(const QString &folder) : folder(folder) {}

SpoolPrintJob::~SpoolPrintJob()
{
    if (open_)
        cancel();
}

std::unique_ptr<SpoolPrintJob> SpoolPrintJob::open(const QString &folder, PrintFailure *failure)
{
    if (!QDir().mkpath(folder)) {
        setFailure(failure, KVPrintingErrors::SpoolWriteFailed,
                   QStringLiteral("Cannot create the spool folder %1").arg(folder));
        return nullptr;
    }
    std::unique_ptr<SpoolPrintJob> job(new SpoolPrintJob(folder));
    const QByteArray suffix = ".part";
    job->partPath = QFile::encodeName(QDir(folder).filePath(
                        QStringLiteral(".job-%1-XXXXXX").arg(QCoreApplication::applicationPid())))
                    + suffix;
    job->fd = ::mkostemps(job->partPath.data(), suffix.size(), O_CLOEXEC);
    if (job->fd < 0) {
        setFailure(failure, KVPrintingErrors::SpoolWriteFailed,
                   systemErrorText(QFile::encodeName(folder), errno));
        return nullptr;
    }
    job->open_ = true;
    job->reserveNumber();
    if (!job->openStream(failure))
        return nullptr;   // the destructor removes the file
    return job;
}

bool SpoolPrintJob::writeBytes(const unsigned char *data, size_t length)
{
    if (fd < 0 || writeErrno != 0)
        return false;
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            writeErrno = written < 0 ? errno : ENOSPC;
            return false;
        }
        data += written;
        length -= size_t(written);
    }
    return true;
}

KVPrintingErrors::ZanthPrintError SpoolPrintJob::writeError() const
{
    return KVPrintingErrors::SpoolWriteFailed;
}

QString SpoolPrintJob::writeErrorText() const
{
    return writeErrno != 0 ? systemErrorText(partPath, writeErrno) : QString();
}

void SpoolPrintJob::reserveNumber()
{
    auto pending = std::make_shared<PendingReservation>();
    const QString where = folder;
    spoolPool().start([pending, where] {
        try {
            removeLeftovers(where);
            pending->taken.number = JobCounter::takeJobNumber(where, &pending->taken.problem);
        } catch (const std::exception &) {
            // No number: it is taken again when the job completes.
            pending->taken = Reservation();
        }
        pending->done.release();
    });
    reservation = std::move(pending);
}

SpoolPrintJob::Reservation SpoolPrintJob::takeReservation()
{
    if (!reservation)
        return Reservation();
    reservation->done.acquire();
    const Reservation taken = reservation->taken;
    reservation.reset();
    return taken;
}

bool SpoolPrintJob::namePart(const QByteArray &target)
{
    if (::renameat2(AT_FDCWD, partPath.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE)
        == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: a new link fails as
    // well when the name is taken.
    if (::link(partPath.constData(), target.constData()) != 0)
        return false;
    ::unlink(partPath.constData());
    return true;
}

bool SpoolPrintJob::finish(QString *name, PrintFailure *failure)
{
    // The job reaches the disk before it gets its name: the printer never
    // finds a job cut short by a power loss. The job is read by the
    // printer's own service, which may run as another user.
    bool written = closeStream() && writeErrno == 0;
    int failed = writeErrno;
    if (written && ::fdatasync(fd) != 0) {
        written = false;
        failed = errno;
    }
    if (written && ::fchmod(fd, 0644) != 0) {
        written = false;
        failed = errno;
    }
    if (::close(fd) != 0 && written) {
        written = false;
        failed = errno;
    }
    fd = -1;
    if (!written) {
        cancel();
        return setFailure(failure, KVPrintingErrors::SpoolWriteFailed,
                          failed != 0 ? systemErrorText(partPath, failed)
                                      : QStringLiteral("%1: cannot write the job")
                                            .arg(QFile::decodeName(partPath)));
    }
    const Reservation reserved = takeReservation();
    QString problem = reserved.problem;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const qint64 number = attempt == 0 && reserved.number > 0
            ? reserved.number
            : JobCounter::takeJobNumber(folder, &problem);
        if (number <= 0)
            break;
        const QString target = QDir(folder).filePath(QStringLiteral("job-%1.pwg").arg(number));
        const QByteArray targetPath = QFile::encodeName(target);
        const bool named = namePart(targetPath);
        const int nameError = errno;
        if (named) {
            if (!syncFolder(folder)) {
                // Not known to last: no job.
                problem = systemErrorText(QFile::encodeName(folder), errno);
                ::unlink(targetPath.constData());
                JobCounter::returnJobNumber(folder, number);
                break;
            }
            open_ = false;
            if (name)
                *name = target;
            return true;
        }
        problem = QStringLiteral("Cannot rename %1 to %2: %3")
                      .arg(QFile::decodeName(partPath), target,
                           QString::fromLocal8Bit(std::strerror(nameError)));
        if (nameError != EEXIST) {
            // The number stays unused; another try would fail alike.
            JobCounter::returnJobNumber(folder, number);
            break;
        }
    }
    cancel();
    return setFailure(failure, KVPrintingErrors::SpoolWriteFailed, problem);
}

void SpoolPrintJob::removePart()
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    ::unlink(partPath.constData());
}

void SpoolPrintJob::cancel()
{
    dropStream();
    const Reservation reserved = takeReservation();
    if (reserved.number > 0)
        JobCounter::returnJobNumber(folder, reserved.number);
    if (!open_)
        return;
    open_ = false;
    removePart();
}
