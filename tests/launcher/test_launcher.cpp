// The quirepane program run as the device runs it: command line, settings,
// translation, log and usage hits, ended by SIGTERM through the window's
// close handling.

#include "platform_settings.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <pthread.h>
#include <sys/stat.h>

namespace {

// Runs the built program as a child process in a folder tree of its own and judges it from
// outside, by its exit status, hits file and log. The tests that start it go through runProgram,
// which fills a Run; a failed check there only returns from runProgram, so callers ask
// QTest::currentTestFailed() before using the result. checkSessionHits then compares the start and
// end hits and remembers session identifiers across runs. noGlOnX11 differs: it calls
// applyPlatformSettings inside the test process and looks at the environment afterwards.
const char failureLine[] =
    "void PdfMainWindow::openFileByPath(const QString&) - Failed to create document or document is "
    "locked";

// The defaults describe a crashed run, so a Run that runProgram left half filled cannot pass for a
// clean exit.
struct Run {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QList<QJsonObject> hits;
    QStringList logLines;
    QByteArray output; // the program's stderr and stdout, for failure messages
    QByteArray mapsAtStart; // its /proc/<pid>/maps once started
};

bool hasStartHit(const QString &path)
{
    const QList<QJsonObject> hits = TestSupport::readHits(path);
    for (const QJsonObject &hit : hits) {
        // Type 0 is the start hit. The default of -1 keeps a hit with a missing or non-numeric
        // type from counting as one.
        if (hit.value(QStringLiteral("type")).toInt(-1) == 0)
            return true;
    }
    return false;
}

// QFile::copy neither creates folders nor overwrites, so the folder is made first, and the result
// is false when the target already exists.
bool copyFixture(const QString &name, const QString &target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    return QFile::copy(TestSupport::fixture(name), target);
}

} // namespace

class TestLauncher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commandLine_data();
    void commandLine();
    void stopSignal_data();
    void stopSignal();
    void settingsLanguageTranslatesApplicationName();
    void noImagePluginsForTheFirstPage();
    void noGlOnX11_data();
    void noGlOnX11();

private:
    // When runProgram sends SIGTERM.
    enum StopAt {
        AfterStart,   // the start hit is out
        DuringLoad,   // poppler has begun to draw the first page ("quirepaneslow")
        BeforeWindow, // at once: it waits, blocked, until the handlers are there
    };

    // Runs the program with its own home, settings, data, log and hits
    // file under root, and stops it with SIGTERM at the moment given.
    void runProgram(const QString &root, const QStringList &arguments, Run &run, StopAt stopAt = AfterStart);
    void checkSessionHits(const Run &run, const QString &applicationName);

    // Fixtures shared by the tests; the folder goes away with the test object.
    QTemporaryDir documents;
    // Identifiers of the runs checked so far, kept across tests and data rows so that a repeated
    // one is noticed.
    QSet<QString> sessionIds;
};

// Runs once before the other tests; if a check fails here, QTest runs none of them.
void TestLauncher::initTestCase()
{
    QVERIFY(QFileInfo(QStringLiteral(QUIREPANE_PROGRAM)).isExecutable());
    QVERIFY(documents.isValid());
    QVERIFY(copyFixture(QStringLiteral("a4.pdf"), documents.filePath("home/root/Manuals/guide.pdf")));
    QVERIFY(copyFixture(QStringLiteral("text-5p.pdf"),
                        documents.filePath("home/root/Manuals/extra.pdf")));
    // Differs from the first copy only in the case of "Home". Where file names ignore case, the
    // target would already exist and this copy would fail.
    QVERIFY(copyFixture(QStringLiteral("a4.pdf"), documents.filePath("Home/root/Manuals/guide.pdf")));
    // A plain blocking open of a FIFO for reading waits until a writer comes, and none does here.
    // The "FIFO" row expects a failed load instead.
    QCOMPARE(::mkfifo(QFile::encodeName(documents.filePath("fifo.pdf")).constData(), 0600), 0);
}

// Builds the folders and environment, starts the program, waits for the moment stopAt names, sends
// SIGTERM and collects what was left behind. It returns early on a failed check, with run filled
// only up to that point.
void TestLauncher::runProgram(const QString &root, const QStringList &arguments, Run &run, StopAt stopAt)
{
    const QString hitsFile = root + QStringLiteral("/analytics/hits.jsonl");
    const QString logFile = root + QStringLiteral("/log/nested/quirepane.log");
    const QString runtime = root + QStringLiteral("/runtime");
    QVERIFY(QDir().mkpath(root + QStringLiteral("/home")));
    QVERIFY(QDir().mkpath(runtime));
    // A runtime folder is expected to be its owner's alone (mode 0700); Qt complains about other
    // permissions.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("KV_LOG_FILE"), logFile);
    environment.insert(QStringLiteral("KV_ANALYTICS_FILE"), hitsFile);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess process;
    process.setProcessEnvironment(environment);
    // One channel for both outputs, so a single readAll gives failure messages the two in the
    // order they arrived.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The program inherits the signal mask: a SIGTERM sent now waits until
    // its handlers are installed.
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    // Blocked before the start, because the child takes its mask from the thread that starts it,
    // and a blocked signal stays pending across exec.
    if (stopAt == BeforeWindow)
        pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
    process.start(QStringLiteral(QUIREPANE_PROGRAM), arguments);
    const bool started = process.waitForStarted(30000);
    if (stopAt == BeforeWindow) {
        if (started)
            process.terminate();
        // Unblocked before the check of started below, which returns on failure and would leave
        // SIGTERM blocked in the test process for the tests that follow.
        pthread_sigmask(SIG_UNBLOCK, &terminate, nullptr);
    }
    QVERIFY2(started, qPrintable(process.errorString()));

    if (stopAt == AfterStart) {
        // Started: the start hit is out and the event loop is about to run.
        QTRY_VERIFY_WITH_TIMEOUT(hasStartHit(hitsFile) || process.state() == QProcess::NotRunning,
                                 120000);
        // Read while the process is alive, since its /proc entry goes away with it. If the file
        // cannot be opened, mapsAtStart stays empty.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
        if (maps.open(QIODevice::ReadOnly))
            run.mapsAtStart = maps.readAll();
    } else if (stopAt == DuringLoad) {
        // Opens the log afresh at each poll: it may not exist yet, and it grows while the program
        // runs.
        const auto drawing = [&logFile] {
            QFile log(logFile);
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("quirepaneslow");
        };
        // An early exit also ends the wait, so that it is reported by the checks below and not
        // after the full two minutes.
        QTRY_VERIFY_WITH_TIMEOUT(drawing() || process.state() == QProcess::NotRunning, 120000);
        QVERIFY2(!hasStartHit(hitsFile), "the first page was drawn before the signal");
    }
    // For BeforeWindow the signal has been sent already, and the program may rightly be gone by
    // now.
    if (stopAt != BeforeWindow) {
        QVERIFY2(process.state() == QProcess::Running, process.readAll().constData());
        process.terminate();
    }
    QVERIFY(process.waitForFinished(120000));
    run.output = process.readAll();
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    // Read only after the exit, so that the hit written at the end is included.
    run.hits = TestSupport::readHits(hitsFile);

    // The window's own records; poppler's reports on the documents aside.
    QFile log(logFile);
    if (log.open(QIODevice::ReadOnly)) {
        const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            if (!line.contains(QLatin1String(" Debug poppler:")))
                run.logLines.append(line);
        }
    }
}

// Picks the hits of type 0 and 1 and requires exactly one of each, start before end. Hits of other
// types, such as the opening hits of type 3, are passed over, so callers that care about those
// compare them themselves.
void TestLauncher::checkSessionHits(const Run &run, const QString &applicationName)
{
    QList<QJsonObject> session;
    for (const QJsonObject &hit : run.hits) {
        const int type = hit.value(QStringLiteral("type")).toInt(-1);
        if (type == 0 || type == 1)
            session.append(hit);
    }
    QCOMPARE(session.size(), 2);
    QCOMPARE(session.at(0).value(QStringLiteral("type")).toInt(-1), 0);
    QCOMPARE(session.at(1).value(QStringLiteral("type")).toInt(-1), 1);

    const QRegularExpression uuid(QStringLiteral(
        "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    const QJsonObject start = session.at(0).value(QStringLiteral("payload")).toObject();
    const QJsonObject end = session.at(1).value(QStringLiteral("payload")).toObject();
    for (const QJsonObject &payload : {start, end}) {
        // QJsonObject gives its keys sorted, so the expected list is alphabetical whatever order
        // the program wrote. A missing or an additional key fails.
        QCOMPARE(payload.keys(), (QStringList{"applicationName", "sessionId", "softwareVersion"}));
        QCOMPARE(payload.value(QStringLiteral("applicationName")).toString(), applicationName);
        QCOMPARE(payload.value(QStringLiteral("softwareVersion")).toString(),
                 QStringLiteral("3.0.5.5"));
        const QString id = payload.value(QStringLiteral("sessionId")).toString();
        // 8 + 4 + 4 + 4 + 12 digits and 4 hyphens make 36. The length is checked as well because
        // "$" in the pattern would also match before a final line break.
        QCOMPARE(id.size(), 36);
        QVERIFY2(uuid.match(id).hasMatch(), qPrintable(id));
    }
    const QString id = start.value(QStringLiteral("sessionId")).toString();
    QCOMPARE(end.value(QStringLiteral("sessionId")).toString(), id);
    // A new identifier for every run.
    QVERIFY2(!sessionIds.contains(id), qPrintable(id));
    // Start and end share this identifier, so one entry stands for the whole run.
    sessionIds.insert(id);
}

// failureRecords is the number of failed loads expected in the log; openedManuals holds the file
// names expected in opening hits, in order.
void TestLauncher::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("failureRecords");
    QTest::addColumn<QStringList>("openedManuals");

    const QString guide = documents.filePath("home/root/Manuals/guide.pdf");
    const QString extra = documents.filePath("home/root/Manuals/extra.pdf");
    const QString otherCase = documents.filePath("Home/root/Manuals/guide.pdf");
    const QString bad = TestSupport::fixture(QStringLiteral("not-a-pdf.pdf"));
    const QString outside = TestSupport::fixture(QStringLiteral("text-5p.pdf"));

    QTest::newRow("no argument") << QStringList() << 0 << QStringList();
    // Both paths lie in the manuals folder, so a hit for guide.pdf alone shows that the second was
    // not opened.
    QTest::newRow("switch in capitals, then two paths")
        << QStringList{"--KVTESTMODE", guide, extra} << 0 << QStringList{"guide.pdf"};
    QTest::newRow("switch after the path")
        << QStringList{guide, "--kvtestmode"} << 0 << QStringList{"guide.pdf"};
    QTest::newRow("switch in mixed case alone") << QStringList{"--KvTestMode"} << 0 << QStringList();
    // extra.pdf would give an opening hit if it were opened. None is expected: after a failing
    // first path the next one is not tried.
    QTest::newRow("failing path, then a good one") << QStringList{bad, extra} << 1 << QStringList();
    QTest::newRow("switch, then a failing path")
        << QStringList{"--kvtestmode", bad} << 1 << QStringList();
    // The document loads without a failure record, but gives no opening hit: the folder's name
    // must match in letter case too.
    QTest::newRow("manuals folder in other letter case")
        << QStringList{otherCase} << 0 << QStringList();
    QTest::newRow("document outside the manuals folder")
        << QStringList{outside} << 0 << QStringList();
    QTest::newRow("FIFO") << QStringList{documents.filePath("fifo.pdf")} << 1 << QStringList();
}

void TestLauncher::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, failureRecords);
    QFETCH(QStringList, openedManuals);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    Run run;
    runProgram(root.path(), arguments, run);
    if (QTest::currentTestFailed())
        return;

    QVERIFY2(run.exitStatus == QProcess::NormalExit, run.output.constData());
    QVERIFY2(run.exitCode == 0, run.output.constData());

    // Opening hits come from loading the command-line file, before the
    // start hit; the end hit is the last.
    QList<int> types;
    for (const QJsonObject &hit : run.hits)
        types.append(hit.value(QStringLiteral("type")).toInt(-1));
    QList<int> expectedTypes;
    // One type 3 hit for each manual, ahead of the session pair: guide.pdf alone gives 3, 0, 1,
    // and no manual gives 0, 1. Since the whole lists are compared, a hit of another type fails
    // too.
    for (int i = 0; i < openedManuals.size(); ++i)
        expectedTypes.append(3);
    expectedTypes << 0 << 1;
    QCOMPARE(types, expectedTypes);
    for (int i = 0; i < openedManuals.size(); ++i) {
        QCOMPARE(run.hits.at(i).value(QStringLiteral("payload")).toObject(),
                 (QJsonObject{{"eventType", "Open"}, {"contentName", openedManuals.at(i)}}));
    }
    checkSessionHits(run, QStringLiteral("Quirepane"));

    // The device log holds exactly the records of the failed loads.
    const QRegularExpression record(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z Debug pdf_main_window:\\d+ ")
                                    + QRegularExpression::escape(QLatin1String(failureLine)) + '$');
    // The count is compared first, because the loop below would pass on an empty log even where a
    // record is due. The pattern leaves the time and source line number open but fixes the rest of
    // the record.
    QCOMPARE(run.logLines.size(), failureRecords);
    for (const QString &line : qAsConst(run.logLines))
        QVERIFY2(record.match(line).hasMatch(), qPrintable(line));
}

// windowShown says whether a start and an end hit are due; stopAt travels as an int, which needs
// no metatype declaration, and is cast back in the test.
void TestLauncher::stopSignal_data()
{
    QTest::addColumn<int>("stopAt");
    QTest::addColumn<bool>("windowShown");

    QTest::newRow("before the window exists") << int(BeforeWindow) << false;
    QTest::newRow("while the first page is drawn") << int(DuringLoad) << true;
    QTest::newRow("after the start") << int(AfterStart) << true;
}

// SIGTERM at any moment ends the run, with the end hit whenever the window
// was there. A signal during the first page's long drawing ends the run
// once the drawing stops (at its time limit at the latest), not at a second
// signal.
void TestLauncher::stopSignal()
{
    QFETCH(int, stopAt);
    QFETCH(bool, windowShown);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    Run run;
    runProgram(root.path(), {TestSupport::fixture(QStringLiteral("slow-2p.pdf"))}, run, StopAt(stopAt));
    if (QTest::currentTestFailed())
        return;

    QVERIFY2(run.exitStatus == QProcess::NormalExit, run.output.constData());
    QVERIFY2(run.exitCode == 0, run.output.constData());
    // Stopped before the window exists, the program still exits normally with code 0 but leaves no
    // hits at all, not even a start.
    if (windowShown)
        checkSessionHits(run, QStringLiteral("Quirepane"));
    else
        QVERIFY(run.hits.isEmpty());
}

// Installs a compiled translation, selects its language in a settings file and expects the
// translated name in both session hits. Where the translation cannot be installed the test is
// skipped, not failed.
void TestLauncher::settingsLanguageTranslatesApplicationName()
{
    // The program reads its translations from the folder the build was
    // configured with.
    const QString folder = QStringLiteral(QUIREPANE_TRANSLATIONS_DIR);
    const QString installed = folder + QStringLiteral("/vantorel_sw_KE.qm");

    QStringList created;
    // Notes the folders mkpath is about to make, outermost first. With only /a present and /a/b/c
    // wanted, the walk goes up from /a/b/c and leaves /a/b, /a/b/c.
    for (QString path = folder; !QFileInfo::exists(path); path = QFileInfo(path).path())
        created.prepend(path);
    if (!QDir().mkpath(folder))
        QSKIP("the translations folder cannot be created");
    // Someone else's file must be neither used nor removed by the cleanup below. Nothing needs
    // undoing here: the file exists, so its folder did too and created is empty.
    if (QFileInfo::exists(installed)) {
        QSKIP("a vantorel_sw_KE.qm is already installed");
    }
    if (!QFile::copy(QStringLiteral(QUIREPANE_TEST_QM), installed)) {
        // Innermost first, as rmdir takes only empty folders. The guard below does not exist yet,
        // so this exit cleans up by itself.
        for (int i = created.size() - 1; i >= 0; --i)
            QDir().rmdir(created.at(i));
        QSKIP("the translations folder is not writable");
    }
    // A destructor does the cleanup because QVERIFY and QCOMPARE return from the test when they
    // fail; it runs on those paths as well.
    struct Uninstall {
        QString file;
        QStringList folders;
        ~Uninstall()
        {
            QFile::remove(file);
            // Only folders made here, and only while empty.
            for (int i = folders.size() - 1; i >= 0; --i)
                QDir().rmdir(folders.at(i));
        }
    } uninstall{installed, created};

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // runProgram passes root's config folder as XDG_CONFIG_HOME, so the settings have to be
    // written there before the run.
    const QString settingsFolder = root.filePath(QStringLiteral("config/Korvatek"));
    QVERIFY(QDir().mkpath(settingsFolder));
    QFile settings(settingsFolder + QStringLiteral("/Vantorel.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[locale]\nlanguage=sw_KE\n");
    // Closing flushes the text to disk before the program starts and reads it.
    settings.close();

    Run run;
    runProgram(root.path(), QStringList(), run);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(run.exitStatus == QProcess::NormalExit, run.output.constData());
    QVERIFY2(run.exitCode == 0, run.output.constData());
    checkSessionHits(run, QStringLiteral("Quirepane Mtazamaji"));
}

// The window's pictures before the first page are PNG files, which Qt reads
// itself: no image format plug-in is loaded for them (png_reading.h).
void TestLauncher::noImagePluginsForTheFirstPage()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    Run run;
    runProgram(root.path(), {documents.filePath("home/root/Manuals/extra.pdf")}, run);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(run.exitStatus == QProcess::NormalExit, run.output.constData());
    // Shows that the maps were really captured; with an empty mapsAtStart the next check would
    // pass without proving anything.
    QVERIFY(run.mapsAtStart.contains("libQt5Gui"));
    QVERIFY2(!run.mapsAtStart.contains("/imageformats/"), run.mapsAtStart.constData());
}

void TestLauncher::noGlOnX11_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM; "-" unset
    QTest::addColumn<QString>("integration"); // QT_XCB_GL_INTEGRATION before; "-" unset
    QTest::addColumn<QString>("expected");    // and after

    QTest::newRow("X11 by default") << QStringList() << "-" << "-" << "none";
    QTest::newRow("X11 by the environment") << QStringList() << "xcb" << "-" << "none";
    // Parameters after the platform's name, here a display, do not stop it from counting as X11.
    QTest::newRow("X11 with a display named") << QStringList() << "xcb:display=:1" << "-" << "none";
    // The argument outranks the environment: offscreen there, but xcb on the command line, gives
    // "none". The row "offscreen by the argument" tests the reverse, where the variable stays
    // unset.
    QTest::newRow("X11 by the argument") << QStringList{"-platform", "xcb"} << "offscreen" << "-" << "none";
    // A value already chosen is kept, even on X11.
    QTest::newRow("integration chosen already") << QStringList() << "xcb" << "xcb_egl" << "xcb_egl";
    QTest::newRow("offscreen") << QStringList() << "offscreen" << "-" << "-";
    QTest::newRow("offscreen by the argument") << QStringList{"-platform", "offscreen"} << "xcb" << "-" << "-";
    QTest::newRow("Wayland") << QStringList() << "wayland" << "-" << "-";
}

void TestLauncher::noGlOnX11()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(QString, integration);
    QFETCH(QString, expected);

    const QByteArray platformBefore = qgetenv("QT_QPA_PLATFORM");
    // qgetenv gives an empty array both for an unset and for an empty variable, so whether it was
    // set is remembered separately for the restore.
    const bool integrationWasSet = qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION");
    const QByteArray integrationBefore = qgetenv("QT_XCB_GL_INTEGRATION");
    const auto set = [](const char *name, const QString &value) {
        if (value == QLatin1String("-"))
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    };
    set("QT_QPA_PLATFORM", platform);
    set("QT_XCB_GL_INTEGRATION", integration);

    // Owns the characters argv points to, so it must outlive the call. The first word stands for
    // the program's name, as in main.
    std::vector<QByteArray> words{QByteArray("quirepane")};
    for (const QString &argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    // The closing null follows main's convention and is not counted in the size passed on.
    argv.push_back(nullptr);
    applyPlatformSettings(int(words.size()), argv.data());
    const QString after = qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")
        ? QString::fromLocal8Bit(qgetenv("QT_XCB_GL_INTEGRATION"))
        : QStringLiteral("-");

    // The environment is put back before the comparison, since a failing QCOMPARE returns at once
    // and later rows and tests would inherit the changed values.
    qputenv("QT_QPA_PLATFORM", platformBefore);
    if (integrationWasSet)
        qputenv("QT_XCB_GL_INTEGRATION", integrationBefore);
    else
        qunsetenv("QT_XCB_GL_INTEGRATION");
    QCOMPARE(after, expected);
}

QTEST_MAIN(TestLauncher)
#include "test_launcher.moc"
