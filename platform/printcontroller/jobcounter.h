#ifndef JOBCOUNTER_H
#define JOBCOUNTER_H

// The job counter of a spool folder: the number the last job written into
// it got, so that job numbers are never handed out twice, also among the
// processes writing jobs into one folder.

#include <QString>
#include <QtGlobal>

// The job counter's lock among all processes writing jobs into a folder.
// The system drops it when its holder ends, however that ends, so no lock
// is ever left stale; and taking it writes nothing to the disk.
class CounterLock
{
public:
    explicit CounterLock(const QString &path);
    ~CounterLock();   // releases the lock
    CounterLock(const CounterLock &) = delete;
    CounterLock &operator=(const CounterLock &) = delete;

    bool tryLock(int timeoutMs);

private:
    int fd;
};

// The number last handed out, in a file read and written only under the
// counter's lock.
class JobCounter
{
public:
    explicit JobCounter(const QString &folder);

    bool tryLock();
    // The number last handed out; -1 without a readable counter.
    qint64 last() const;
    bool write(qint64 number, QString *error);

    // The number the next completed job in folder gets (reserved: it is
    // not handed out again), above the counter and every job file's
    // number; 0 when the counter cannot be kept or the numbers are used up.
    static qint64 takeJobNumber(const QString &folder, QString *error);
    // Hands number back when it is still the last one taken in folder.
    static void returnJobNumber(const QString &folder, qint64 number);

private:
    QString path;
    CounterLock lock;
};

#endif // JOBCOUNTER_H
