#ifndef SPOOLPRINTJOB_H
#define SPOOLPRINTJOB_H

#include "printjob.h"

#include <QString>
#include <QByteArray>

#include <memory>

// A job file in the spool folder: written under a temporary name that
// names the writing process (.job-<pid>-XXXXXX.part), synced and renamed to job-<n>.pwg when complete, n one
// more than the last number ever used in that folder. A job that cannot be
// written, synced or renamed whole fails and leaves nothing.
class SpoolPrintJob : public PrintJob
{
public:
    ~SpoolPrintJob() override;

    static std::unique_ptr<SpoolPrintJob> open(const QString &folder, PrintFailure *failure);

    bool finish(QString *name, PrintFailure *failure) override;
    void cancel() override;

protected:
    bool writeBytes(const unsigned char *data, size_t length) override;
    KVPrintingErrors::ZanthPrintError writeError() const override;
    QString writeErrorText() const override;

private:
    explicit SpoolPrintJob(const QString &folder);

    // A job number taken while the job is made.
    struct Reservation
    {
        qint64 number = 0;
        QString problem;
    };
    struct PendingReservation;
    // Takes the job's number (and clears old leftovers) on a thread of the
    // spool's pool, so that the counter's trip to the disk overlaps the job.
    void reserveNumber();
    // The reservation once taken (waits for it); empty when there is none.
    Reservation takeReservation();

    // Removes the part file.
    void removePart();
    // Names the synced part file target, which must not exist yet; false
    // with errno set otherwise.
    bool namePart(const QByteArray &target);

    QString folder;
    QByteArray partPath;
    int fd = -1;
    int writeErrno = 0;   // of the first write that failed
    bool open_ = false;
    std::shared_ptr<PendingReservation> reservation;
};

#endif // SPOOLPRINTJOB_H
