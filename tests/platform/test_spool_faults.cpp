// The spool folder when its disk fails: the job counter and the job files
// are replaced or named whole, or the job fails with the spool-write error
// and leaves the folder as it was. The failures come from a preloaded
// library (failing_spool.cpp), switched on per case.

#include "print_job_rig.h"
#include "printimage.h"
#include "spoolprintjob.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace PrintJobRig;

namespace {

const char *const failCalls = "QUIREPANE_FAIL_SPOOL";
const char *const failName = "QUIREPANE_FAIL_NAME";

// Writes a job of one page into folder; false with *failure set when it
// fails. name receives the job's file.
bool writeJob(const QString &folder, PrintFailure *failure, QString *name = nullptr)
{
    std::unique_ptr<SpoolPrintJob> job = SpoolPrintJob::open(folder, failure);
    if (!job)
        return false;
    PrintLineSource page(threePages().first(), false, Qt::black);
    if (!job->writePage(page, failure))
        return false;
    QString written;
    if (!job->finish(&written, failure))
        return false;
    if (name)
        *name = QFileInfo(written).fileName();
    return true;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

} // namespace

class TestSpoolFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void counterNotWritten_data();
    void counterNotWritten();
    void jobNotNamed_data();
    void jobNotNamed();
    void jobFileNeverReplaced();
    void largeJobNumbers_data();
    void largeJobNumbers();
    void partsOfEndedWriters();
    void diskFullDuringJob_data();
    void diskFullDuringJob();

private:
    QString spool() const { return work->filePath(QStringLiteral("spool")); }
    QString counterPath() const { return QDir(spool()).filePath(QStringLiteral(".job-counter")); }

    std::unique_ptr<QTemporaryDir> work;
};

void TestSpoolFaults::initTestCase()
{
    qRegisterMetaType<KVPrintingErrors::ZanthPrintError>("KVPrintingErrors::ZanthPrintError");
    QVERIFY2(qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("failing_spool")),
             "the failing disk library is not preloaded");
}

void TestSpoolFaults::init()
{
    work.reset(new QTemporaryDir);
    QVERIFY(work->isValid());
    QVERIFY(QDir().mkpath(spool()));
}

void TestSpoolFaults::cleanup()
{
    qunsetenv(failCalls);
    qunsetenv(failName);
    work.reset();
}

void TestSpoolFaults::counterNotWritten_data()
{
    QTest::addColumn<QByteArray>("calls");
    QTest::newRow("the disk is full") << QByteArray("write");
    QTest::newRow("the disk does not take the data") << QByteArray("sync");
    QTest::newRow("the new counter cannot be named") << QByteArray("rename");
}

void TestSpoolFaults::counterNotWritten()
{
    QFETCH(QByteArray, calls);
    writeFile(counterPath(), "7\n");

    qputenv(failCalls, calls);
    qputenv(failName, ".job-counter");
    PrintFailure failure;
    QVERIFY(!writeJob(spool(), &failure));
    QCOMPARE(failure.error, KVPrintingErrors::SpoolWriteFailed);
    QVERIFY(!failure.text.isEmpty());
    // The counter keeps its number, and the job leaves nothing.
    QCOMPARE(fileBytes(counterPath()), QByteArray("7\n"));
    QCOMPARE(spoolEntries(spool()), QStringList());

    // The disk mended, the job gets the next number.
    qunsetenv(failCalls);
    QString name;
    QVERIFY2(writeJob(spool(), &failure, &name), qPrintable(failure.text));
    QCOMPARE(name, QStringLiteral("job-8.pwg"));
    QCOMPARE(fileBytes(counterPath()), QByteArray("8\n"));
}

void TestSpoolFaults::jobNotNamed_data()
{
    QTest::addColumn<QByteArray>("calls");
    QTest::newRow("the disk is full") << QByteArray("write");
    QTest::newRow("the disk does not take the data") << QByteArray("sync");
    QTest::newRow("the job cannot be named") << QByteArray("rename");
}

// A job that cannot reach the disk whole under its name is no job: it
// fails, and leaves nothing behind, neither under its name nor another.
void TestSpoolFaults::jobNotNamed()
{
    QFETCH(QByteArray, calls);
    qputenv(failCalls, calls);
    qputenv(failName, ".part");
    PrintFailure failure;
    QVERIFY(!writeJob(spool(), &failure));
    QCOMPARE(failure.error, KVPrintingErrors::SpoolWriteFailed);
    QVERIFY(!failure.text.isEmpty());
    QCOMPARE(spoolEntries(spool()), QStringList());

    qunsetenv(failCalls);
    QString name;
    QVERIFY2(writeJob(spool(), &failure, &name), qPrintable(failure.text));
    QCOMPARE(spoolEntries(spool()), QStringList{name});
}

// A job file that appears under the number a job reserved (put there by
// hand, or by a writer whose counter was lost) stays as it is; the job
// takes the next number.
void TestSpoolFaults::jobFileNeverReplaced()
{
    PrintFailure failure;
    std::unique_ptr<SpoolPrintJob> job = SpoolPrintJob::open(spool(), &failure);
    QVERIFY(job);
    const QString first = QDir(spool()).filePath(QStringLiteral("job-1.pwg"));
    writeFile(first, "not this job");
    PrintLineSource page(threePages().first(), false, Qt::black);
    QVERIFY(job->writePage(page, &failure));
    QString name;
    QVERIFY2(job->finish(&name, &failure), qPrintable(failure.text));
    QCOMPARE(QFileInfo(name).fileName(), QStringLiteral("job-2.pwg"));
    QCOMPARE(fileBytes(first), QByteArray("not this job"));
}

void TestSpoolFaults::largeJobNumbers_data()
{
    QTest::addColumn<QByteArray>("counter");   // empty: none
    QTest::addColumn<QString>("jobFile");      // already in the folder
    QTest::addColumn<QString>("expected");     // empty: the job fails

    QTest::newRow("past 32 bits signed") << QByteArray("2147483647\n") << QString()
                                         << "job-2147483648.pwg";
    QTest::newRow("past 32 bits") << QByteArray("4294967295\n") << QString()
                                  << "job-4294967296.pwg";
    QTest::newRow("job file past 32 bits") << QByteArray("3\n") << "job-2147483650.pwg"
                                           << "job-2147483651.pwg";
    QTest::newRow("unreadable counter") << QByteArray("x\n") << "job-3.pwg" << "job-4.pwg";
    QTest::newRow("numbers used up") << QByteArray("9223372036854775807\n") << QString()
                                     << QString();
}

void TestSpoolFaults::largeJobNumbers()
{
    QFETCH(QByteArray, counter);
    QFETCH(QString, jobFile);
    QFETCH(QString, expected);
    if (!counter.isEmpty())
        writeFile(counterPath(), counter);
    if (!jobFile.isEmpty())
        writeFile(QDir(spool()).filePath(jobFile), "an earlier job");
    const QStringList before = spoolEntries(spool());

    PrintFailure failure;
    QString name;
    const bool written = writeJob(spool(), &failure, &name);
    if (expected.isEmpty()) {
        QVERIFY(!written);
        QCOMPARE(failure.error, KVPrintingErrors::SpoolWriteFailed);
        QCOMPARE(fileBytes(counterPath()), counter);
        QCOMPARE(spoolEntries(spool()), before);
        return;
    }
    QVERIFY2(written, qPrintable(failure.text));
    QCOMPARE(name, expected);
    QCOMPARE(fileBytes(counterPath()), expected.mid(4, expected.size() - 8).toLatin1() + '\n');
}

// A job's part file names its writer's process, so that the part a killed
// writer left is removed at the next job, and one still being written by
// a live process is not. A part without a process in its name stays for
// an hour, as before.
void TestSpoolFaults::partsOfEndedWriters()
{
    // A process that ended: a shell that tells its id and ends.
    QProcess ended;
    ended.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    QVERIFY(ended.waitForFinished());
    const qint64 deadPid = ended.readAllStandardOutput().trimmed().toLongLong();
    QVERIFY(deadPid > 0);
    QProcess running;
    running.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(running.waitForStarted());
    const qint64 runningPid = running.processId();
    QVERIFY(runningPid > 0);

    const QString dead = QStringLiteral(".job-%1-a1B2c3.part").arg(deadPid);
    const QString live = QStringLiteral(".job-%1-d4E5f6.part").arg(runningPid);
    const QString unnamed = QStringLiteral(".job-g7H8i9.part");
    for (const QString &part : {dead, live, unnamed})
        writeFile(QDir(spool()).filePath(part), "part of a job");

    PrintFailure failure;
    std::unique_ptr<SpoolPrintJob> job = SpoolPrintJob::open(spool(), &failure);
    QVERIFY(job);
    const QStringList own = QDir(spool()).entryList(
        {QStringLiteral(".job-%1-*.part").arg(QCoreApplication::applicationPid())},
        QDir::Files | QDir::Hidden);
    QCOMPARE(own.size(), 1);
    PrintLineSource page(threePages().first(), false, Qt::black);
    QVERIFY(job->writePage(page, &failure));
    QString name;
    QVERIFY2(job->finish(&name, &failure), qPrintable(failure.text));

    QStringList expected{unnamed, live, QStringLiteral("job-1.pwg")};
    expected.sort();
    QStringList entries = spoolEntries(spool());
    entries.sort();
    QCOMPARE(entries, expected);
    running.kill();
    running.waitForFinished();
}

void TestSpoolFaults::diskFullDuringJob_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("one page: told when the job is finished") << 1;
    QTest::newRow("three pages: told when the next page is handed over") << 3;
}

// A page is written while the next one is made: when the disk does not
// take it, the job ends at the next step with the spool-write error, told
// once, and leaves nothing; the mended disk takes the next job.
void TestSpoolFaults::diskFullDuringJob()
{
    QFETCH(int, count);
    qputenv("KV_PRINT_SPOOL", spool().toLocal8Bit());
    Rig rig(work->filePath(QStringLiteral("supply.json")), supplyJson());
    QSignalSpy errors(rig.manager.get(), &PrintManager::printErrorSignal);
    QSignalSpy codeErrors(rig.manager.get(), &PrintManager::printErrorCodeSignal);
    QSignalSpy sent(rig.manager.get(), &PrintManager::printJobSentSignal);
    const QList<QImage> images = threePages();

    qputenv(failCalls, "write");
    qputenv(failName, ".part");
    QVERIFY(rig.manager->initializeImagePrint(count));
    QVERIFY(rig.manager->printOneImageFromASet(images.at(0), 1, 0));
    if (count > 1)
        QVERIFY(!rig.manager->printOneImageFromASet(images.at(1), 2, 1));
    rig.manager->finalizeMultiImagePrint(count);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(codeErrors.count(), 1);
    QCOMPARE(codeErrors.first().at(0).value<KVPrintingErrors::ZanthPrintError>(),
             KVPrintingErrors::SpoolWriteFailed);
    QVERIFY(!codeErrors.first().at(1).toString().isEmpty());
    QCOMPARE(sent.count(), 0);
    QCOMPARE(spoolEntries(spool()), QStringList());

    qunsetenv(failCalls);
    QVERIFY(rig.print(images));
    QCOMPARE(codeErrors.count(), 1);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(spoolEntries(spool()), QStringList{QStringLiteral("job-1.pwg")});
    qunsetenv("KV_PRINT_SPOOL");
}

QTEST_MAIN(TestSpoolFaults)
#include "test_spool_faults.moc"
