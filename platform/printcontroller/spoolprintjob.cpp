#include "spoolprintjob.h"

#include "jobcounter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QThreadPool>

#include <unistd.h>

#include <exception>

namespace {

const int leftoverAgeSeconds = 3600;

// Job files that a run which ended during a job left under their temporary
// name; no job stays open for that long.
void removeLeftovers(const QString &folder)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-leftoverAgeSeconds);
    const QFileInfoList parts = QDir(folder).entryInfoList({QStringLiteral(".job-*.part")},
                                                           QDir::Files | QDir::Hidden);
    for (const QFileInfo &part : parts) {
        if (part.lastModified().toUTC() < before)
            QFile::remove(part.filePath());
    }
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

SpoolPrintJob::SpoolPrintJob(const QString &folder)
    : folder(folder), file(QDir(folder).filePath(QStringLiteral(".job-XXXXXX.part")))
{
    file.setAutoRemove(false);
}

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
    if (!job->file.open()) {
        setFailure(failure, KVPrintingErrors::SpoolWriteFailed,
                   QStringLiteral("%1: %2").arg(folder, job->file.errorString()));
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
    return file.write(reinterpret_cast<const char *>(data), qint64(length)) == qint64(length);
}

KVPrintingErrors::ZanthPrintError SpoolPrintJob::writeError() const
{
    return KVPrintingErrors::SpoolWriteFailed;
}

QString SpoolPrintJob::writeErrorText() const
{
    if (file.error() == QFileDevice::NoError)
        return QString();
    return QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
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

bool SpoolPrintJob::finish(QString *name, PrintFailure *failure)
{
    // The job reaches the disk before it gets its name: the printer never
    // finds a job cut short by a power loss.
    bool written = closeStream() && file.flush() && ::fdatasync(file.handle()) == 0;
    const QString writeProblem = writeErrorText();
    file.close();
    if (!written) {
        cancel();
        return setFailure(failure, KVPrintingErrors::SpoolWriteFailed,
                          writeProblem.isEmpty() ? QStringLiteral("%1: cannot write the job")
                                                       .arg(file.fileName())
                                                 : writeProblem);
    }
    // The job is read by the printer's own service, which may run as
    // another user.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::ReadOther);
    const Reservation reserved = takeReservation();
    QString problem = reserved.problem;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int number = attempt == 0 && reserved.number > 0 ? reserved.number
                                                               : JobCounter::takeJobNumber(folder, &problem);
        if (number <= 0)
            break;
        const QString target = QDir(folder).filePath(QStringLiteral("job-%1.pwg").arg(number));
        if (QFile::rename(file.fileName(), target)) {
            open_ = false;
            if (name)
                *name = target;
            return true;
        }
        problem = QStringLiteral("Cannot rename %1 to %2").arg(file.fileName(), target);
    }
    cancel();
    return setFailure(failure, KVPrintingErrors::SpoolWriteFailed, problem);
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
    file.close();
    QFile::remove(file.fileName());
}
