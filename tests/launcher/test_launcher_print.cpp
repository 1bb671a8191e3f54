// The quirepane program stopped by SIGTERM while it prints, to the spool
// folder or to a print queue of a private scheduler. The print is
// started inside the program by a preloaded operator (print_driver.cpp),
// which taps through the real window and print dialog and reports the job's
// progress; the signal comes at the moment each case names. The program must
// end soon after it, far sooner than the job or the rendering would last,
// with the normal exit and the end hit, and leave no job (whole or partly
// written) in the spool folder, or a cancelled job at the queue.

#include "label_printer_rig.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cups/cups.h>

#include <memory>

namespace {

// The supply of a 4 by 6 inch label with a black ribbon.
const char supplyJson[] = R"({"sku": "LBL-102x152", "custom": false, "width": 288, "height": 432,
 "materialType": 1, "ribbonSkus": ["RBN-K"], "ribbons": ["Black"], "ribbonMask": 1,
 "palette": ["#000000"], "stripeWidth": 0, "stripeColor": "#000000", "maxPrintSpeed": 6,
 "colorHeats": [50], "lidOpen": false, "orientation": 1})";

// How long the program may take to end after the signal. A stop must end
// it within 2 s; the rest is room for a loaded machine and the sanitizer
// build. Each case's job or rendering would last far longer than this.
const int endBoundMs = 8000;

QStringList readMarks(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The state of the scheduler's newest job on queue; -1 when it has none.
int newestJobState(const QString &socket, const char *queue)
{
    http_t *http = httpConnect2(QFile::encodeName(socket).constData(), 0, nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (!http)
        return -1;
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(http, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
    int newest = -1;
    for (int i = 0; i < count; ++i) {
        if (newest < 0 || jobs[i].id > jobs[newest].id)
            newest = i;
    }
    const int state = newest >= 0 ? int(jobs[newest].state) : -1;
    cupsFreeJobs(count, jobs);
    httpClose(http);
    return state;
}

const char queueName[] = "stoplabels";

} // namespace

class TestLauncherPrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void stopDuringJob_data();
    void stopDuringJob();
};

void TestLauncherPrint::initTestCase()
{
    QVERIFY(QFileInfo(QStringLiteral(QUIREPANE_PROGRAM)).isExecutable());
    QVERIFY(QFileInfo::exists(QStringLiteral(QUIREPANE_PRINT_DRIVER)));
}

void TestLauncherPrint::stopDuringJob_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("lastPage");
    QTest::addColumn<QString>("stopAtStatus"); // the dialog's status line
    QTest::addColumn<int>("delayMs");          // after it, before the signal
    QTest::addColumn<int>("renderLimitMs");    // 0: the program's own
    QTest::addColumn<bool>("throughQueue");    // else to the spool folder

    // Each page takes a fifth of a second or more to draw: the whole job
    // lasts a minute and more.
    QTest::newRow("during a long job to the spool folder")
        << "slow-300p.pdf" << 300 << "Page 3 of 300" << 0 << 0 << false;
    QTest::newRow("during a long job to a print queue")
        << "slow-300p.pdf" << 300 << "Page 3 of 300" << 0 << 0 << true;
    // Page 2 is one drawing operator of about a minute, under a time limit
    // longer still: only the stop can end the wait for it.
    QTest::newRow("while a page of one endless operator renders")
        << "unstoppable-last-2p.pdf" << 2 << "Page 2 of 2" << 500 << 300000 << false;
}

void TestLauncherPrint::stopDuringJob()
{
    QFETCH(QString, fixture);
    QFETCH(int, lastPage);
    QFETCH(QString, stopAtStatus);
    QFETCH(int, delayMs);
    QFETCH(int, renderLimitMs);
    QFETCH(bool, throughQueue);

    // A private scheduler with a raw queue to a listener in the printer's
    // place.
    QTemporaryDir schedulerFolder;
    std::unique_ptr<LabelPrinterRig::Cupsd> cupsd;
    LabelPrinterRig::DeviceListener device;
    if (throughQueue) {
        if (LabelPrinterRig::findTool(QStringLiteral("cupsd")).isEmpty()
            || LabelPrinterRig::findTool(QStringLiteral("lpadmin")).isEmpty())
            QSKIP("cupsd and lpadmin are not installed");
        QVERIFY(schedulerFolder.isValid());
        QVERIFY(device.listen());
        cupsd.reset(new LabelPrinterRig::Cupsd(schedulerFolder.path()));
        QString error;
        QVERIFY2(cupsd->start(&error), qPrintable(error));
        QVERIFY2(cupsd->addRawQueue(QLatin1String(queueName), device.deviceUri(), &error), qPrintable(error));
    }

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString hitsFile = root.filePath(QStringLiteral("analytics/hits.jsonl"));
    const QString marksFile = root.filePath(QStringLiteral("marks"));
    const QString spool = root.filePath(QStringLiteral("spool"));
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    for (const QString &folder : {root.filePath(QStringLiteral("home")), spool, runtime})
        QVERIFY(QDir().mkpath(folder));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSaveFile supply(root.filePath(QStringLiteral("supply.json")));
    QVERIFY(supply.open(QIODevice::WriteOnly));
    supply.write(supplyJson);
    QVERIFY(supply.commit());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("KV_LOG_FILE"), root.filePath(QStringLiteral("log/quirepane.log")));
    environment.insert(QStringLiteral("KV_ANALYTICS_FILE"), hitsFile);
    environment.insert(QStringLiteral("KV_SUPPLY_FILE"), root.filePath(QStringLiteral("supply.json")));
    if (throughQueue) {
        environment.remove(QStringLiteral("KV_PRINT_SPOOL"));
        environment.insert(QStringLiteral("KV_PRINTER"), QLatin1String(queueName));
        environment.insert(QStringLiteral("CUPS_SERVER"), cupsd->socketPath());
    } else {
        environment.insert(QStringLiteral("KV_PRINT_SPOOL"), spool);
    }
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QUIREPANE_PRINT_DRIVER));
    // The sanitizer build: its runtime is not the first library any more.
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       sanitizer + (sanitizer.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
    environment.insert(QStringLiteral("QUIREPANE_DRIVE_MARKS"), marksFile);
    environment.insert(QStringLiteral("QUIREPANE_DRIVE_LAST"), QString::number(lastPage));
    if (renderLimitMs > 0)
        environment.insert(QStringLiteral("QUIREPANE_DRIVE_RENDER_LIMIT_MS"), QString::number(renderLimitMs));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(QUIREPANE_PROGRAM), {TestSupport::fixture(fixture)});
    QVERIFY2(process.waitForStarted(30000), qPrintable(process.errorString()));
    struct Reaper {
        QProcess &process;
        ~Reaper()
        {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished(30000);
            }
        }
    } reaper{process};

    const QString wanted = QStringLiteral("status ") + stopAtStatus;
    const auto reached = [&] {
        const QStringList marks = readMarks(marksFile);
        return marks.contains(wanted) || !marks.filter(QStringLiteral("failed")).isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(reached() || process.state() == QProcess::NotRunning, 120000);
    QVERIFY2(readMarks(marksFile).contains(wanted),
             qPrintable(readMarks(marksFile).join(QLatin1String(", ")) + QLatin1Char('\n')
                        + QString::fromLocal8Bit(process.readAll())));
    if (delayMs > 0)
        QThread::msleep(ulong(delayMs));
    QVERIFY2(process.state() == QProcess::Running, process.readAll().constData());

    QElapsedTimer sinceSignal;
    sinceSignal.start();
    process.terminate();
    const bool ended = process.waitForFinished(endBoundMs);
    const qint64 endMs = sinceSignal.elapsed();
    const QStringList marks = readMarks(marksFile);
    QVERIFY2(ended, qPrintable(QStringLiteral("still running %1 ms after the signal; seen: %2")
                                   .arg(endMs).arg(marks.join(QLatin1String(", ")))));
    qInfo("ended %lld ms after the signal", endMs);
    const QByteArray output = process.readAll();
    QVERIFY2(process.exitStatus() == QProcess::NormalExit, output.constData());
    QVERIFY2(process.exitCode() == 0, output.constData());

    // The job was not handed over ("... labels sent to ...").
    QVERIFY2(marks.filter(QStringLiteral(" sent to ")).isEmpty(), qPrintable(marks.join(QLatin1String(", "))));

    // Nothing of the job in the spool folder, neither whole nor in part.
    const QStringList left = QDir(spool).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY2(left.filter(QStringLiteral(".pwg")).isEmpty() && left.filter(QStringLiteral(".part")).isEmpty(),
             qPrintable(left.join(QLatin1String(", "))));

    // The job the program had opened at the queue is cancelled.
    if (throughQueue)
        QCOMPARE(newestJobState(cupsd->socketPath(), queueName), int(IPP_JSTATE_CANCELED));

    // The run's start and end hits, of one session.
    QString startSession;
    QString endSession;
    for (const QJsonObject &hit : TestSupport::readHits(hitsFile)) {
        const QString session = hit.value(QStringLiteral("payload")).toObject().value(QStringLiteral("sessionId")).toString();
        const int type = hit.value(QStringLiteral("type")).toInt(-1);
        if (type == 0)
            startSession = session;
        else if (type == 1)
            endSession = session;
    }
    QVERIFY(!startSession.isEmpty());
    QCOMPARE(endSession, startSession);
}

QTEST_MAIN(TestLauncherPrint)
#include "test_launcher_print.moc"
