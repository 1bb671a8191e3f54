// Saving a copy: what the copy holds, the usage hit, and what a failed
// write leaves behind (nothing new, an existing target untouched).

#include "save_test_util.h"
#include "shown_window.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Set as the application's "uid" property in initTestCase and expected back as "sessionId" in the
// recorded hit, so the two uses must stay the same string.
const QString sessionId = QStringLiteral("3b1f9c2e-save-session");
const QString existingBytes = QStringLiteral("an earlier copy, kept byte for byte");

// Limits the size of any file this process writes, so that writing the copy
// fails like on a full disk; the limit goes when the object does.
class FileSizeLimit
{
public:
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft one again without special rights.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        // By default SIGXFSZ ends the process. Ignored, it lets a write past the limit fail with
        // an error code instead, which is what the save has to handle. It is ignored before the
        // limit is lowered, so no write can meet the limit with the default action in place.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The reverse of the constructor's order: the limit is lifted while the signal is still
        // ignored.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved {};
    void (*previousHandler)(int) = nullptr;
};

} // namespace

// Each test drives onSaveClicked through a scripted series of modal boxes, then compares the
// folder, the hits and the open document with what they were before. init gives every test
// function and every data row its own folder, fixture copy and window. The hits file is shared by
// the whole run, so tests compare its count with one taken beforehand rather than with a fixed
// number.
class TestSaveFlow : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void copyHoldsTypedValues();
    void cancelWritesNothing();
    void failedWrite_data();
    void failedWrite();
    void symbolicLinkTarget();

private:
    // Needs the folder made by init; cleanup resets it, so the path helpers work only between the
    // two.
    QString workPath(const QString &name) const { return work->path() + QLatin1Char('/') + name; }
    QString openPath() const { return workPath(QStringLiteral("forms.pdf")); }
    QList<QJsonObject> saveHits() const { return TestSupport::hitPayloads(hitsFile, 2); }

    // Kept apart from the work folder, so that recorded hits never show up in the folder listings
    // the tests compare.
    QTemporaryDir hitsDir;
    QString hitsFile;
    std::unique_ptr<QTemporaryDir> work;
};

void TestSaveFlow::initTestCase()
{
    QVERIFY(hitsDir.isValid());
    hitsFile = TestSupport::sendHitsTo(hitsDir.filePath(QStringLiteral("hits.jsonl")));
    qApp->setProperty("uid", sessionId);
}

void TestSaveFlow::init()
{
    work.reset(new QTemporaryDir);
    QVERIFY(work->isValid());
    QVERIFY(QFile::copy(TestSupport::fixture(QStringLiteral("forms.pdf")), openPath()));
    QVERIFY(showWindow());
    window->openFileByPath(openPath());
    QVERIFY(access->document());
}

// The window goes first, because its open document lies in the folder that is deleted last. Where
// a test made no "locked" folder, the permission call just fails and its result is ignored.
void TestSaveFlow::cleanup()
{
    closeWindow();
    if (work) {
        // Folders a test made read-only must be removable again.
        QFile::setPermissions(workPath(QStringLiteral("locked")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    work.reset();
}

void TestSaveFlow::copyHoldsTypedValues()
{
    // The fixture's "name" field already holds "Ada" and the typing adds to it, hence "Ada
    // Lovelace" below.
    QVERIFY(SaveTest::typeIntoItem(*access, 0, QStringLiteral(" Lovelace")));
    QVERIFY(SaveTest::typeIntoItem(*access, 1, QStringLiteral("first line")));
    const QByteArray original = SaveTest::fileBytes(openPath());
    Poppler::Document *document = access->document();
    const int hitsBefore = saveHits().size();

    {
        // The script must exist before the save is invoked, as the dialog is modal and the call
        // returns only once it has been answered. The name is given without a suffix, and the copy
        // is expected as report.pdf.
        TestSupport::ModalScript script({SaveTest::saveDialog(workPath(QStringLiteral("report")))});
        QMetaObject::invokeMethod(window.get(), "onSaveClicked");
        QVERIFY2(script.problems().isEmpty(), qPrintable(script.problems().join(QLatin1Char('\n'))));
        QCOMPARE(script.done(), 1); // no box of any kind
    }

    const QString copy = workPath(QStringLiteral("report.pdf"));
    QVERIFY(QFileInfo(copy).isFile());
    QCOMPARE(SaveTest::savedFieldText(copy, QStringLiteral("name")), QStringLiteral("Ada Lovelace"));
    QCOMPARE(SaveTest::savedFieldText(copy, QStringLiteral("notes")), QStringLiteral("first line"));
    // The full listing is compared, so a temporary file left by the save would fail here too.
    QCOMPARE(SaveTest::folderEntries(work->path()), QStringList({"forms.pdf", "report.pdf"}));

    // The open file is untouched and stays the shown document.
    QCOMPARE(SaveTest::fileBytes(openPath()), original);
    QCOMPARE(access->document(), document);
    QCOMPARE(access->filePath(), openPath());

    const QList<QJsonObject> hits = saveHits();
    QCOMPARE(hits.size(), hitsBefore + 1);
    QJsonObject expected;
    expected.insert(QStringLiteral("applicationName"), QStringLiteral("Quirepane"));
    expected.insert(QStringLiteral("sessionId"), sessionId);
    expected.insert(QStringLiteral("softwareVersion"), QStringLiteral("3.0.5.5"));
    // Compares the whole object, so an additional key fails as well as a missing or changed one.
    QCOMPARE(hits.last(), expected);
}

// An empty file name is the script's way to cancel the dialog. A cancelled save must not be
// counted as a hit either.
void TestSaveFlow::cancelWritesNothing()
{
    const int hitsBefore = saveHits().size();
    {
        TestSupport::ModalScript script({SaveTest::saveDialog(QString())});
        QMetaObject::invokeMethod(window.get(), "onSaveClicked");
        QVERIFY2(script.problems().isEmpty(), qPrintable(script.problems().join(QLatin1Char('\n'))));
        QCOMPARE(script.done(), 1);
    }
    QCOMPARE(SaveTest::folderEntries(work->path()), QStringList({"forms.pdf"}));
    QCOMPARE(saveHits().size(), hitsBefore);
}

void TestSaveFlow::failedWrite_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("target");   // "@" stands for the work folder
    QTest::addColumn<bool>("replace");     // the target exists: answer Replace first

    QTest::newRow("folder missing") << "" << "@/missing/copy.pdf" << false;
    QTest::newRow("parent is a file") << "plain file" << "@/plain.txt/copy.pdf" << false;
    // The kernel lets nobody create files here, so unlike the read-only folder this row also works
    // for the superuser.
    QTest::newRow("inside /proc") << "" << "/proc/quirepane-copy.pdf" << false;
    QTest::newRow("disk full, existing target") << "existing" << "@/copy.pdf" << true;
    // The target itself stays writable; only its folder refuses new entries. The row therefore
    // relies on the save creating a file beside the target, since writing straight into the target
    // would succeed.
    QTest::newRow("read-only folder, existing target") << "locked" << "@/locked/copy.pdf" << true;
}

void TestSaveFlow::failedWrite()
{
    QFETCH(QString, setup);
    QFETCH(QString, target);
    QFETCH(bool, replace);

    target.replace(QLatin1Char('@'), work->path());
    if (setup == QLatin1String("locked") && geteuid() == 0)
        QSKIP("permissions do not stop the superuser from writing");
    if (setup == QLatin1String("plain file")) {
        QFile file(workPath(QStringLiteral("plain.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("plain");
    }
    if (setup == QLatin1String("locked"))
        QVERIFY(QDir(work->path()).mkdir(QStringLiteral("locked")));
    // The old copy has to be written before the folder loses its write permission below.
    if (replace) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(existingBytes.toUtf8());
    }
    // Read and execute remain, so the folder can still be listed and the target read back for the
    // comparisons.
    if (setup == QLatin1String("locked"))
        QVERIFY(QFile::setPermissions(workPath(QStringLiteral("locked")), QFile::ReadOwner | QFile::ExeOwner));

    const QString folder = QFileInfo(target).absolutePath();
    // /proc lists the processes of the moment: only the target is checked.
    const bool folderExists = QFileInfo(folder).isDir() && folder != QLatin1String("/proc");
    // Stays empty for the missing folder and for plain.txt, which is a file, not a folder.
    const QStringList entriesBefore = folderExists ? SaveTest::folderEntries(folder) : QStringList();
    const QStringList workBefore = SaveTest::folderEntries(work->path());
    QVERIFY(SaveTest::typeIntoItem(*access, 0, QStringLiteral(" Lovelace")));
    const int hitsBefore = saveHits().size();

    TestSupport::BoxSeen error;
    TestSupport::LogCapture log;
    {
        // With an existing target there are three steps (dialog, Replace, OK), otherwise two
        // (dialog, OK). The count of steps done is checked against this list.
        QList<TestSupport::ModalScript::Step> steps{SaveTest::saveDialog(target)};
        if (replace)
            steps << TestSupport::ModalScript::box(QStringLiteral("Replace"));
        steps << TestSupport::ModalScript::box(QStringLiteral("OK"), &error);
        TestSupport::ModalScript script(steps);
        std::unique_ptr<FileSizeLimit> limit;
        // The limit applies to each file by its size. If the hits file holds 1000 bytes, the limit
        // is 5096: a hit of up to 4096 bytes can still be appended, while a copy larger than 5096
        // bytes is cut off. A fixture smaller than the limit would be saved without an error.
        if (setup == QLatin1String("existing")) // room for the hit, not for the copy
            limit.reset(new FileSizeLimit(rlim_t(QFileInfo(hitsFile).size() + 4096)));
        QMetaObject::invokeMethod(window.get(), "onSaveClicked");
        // Lifted at once, since it covers every file the process writes, including the test's own
        // report.
        limit.reset();
        QVERIFY2(script.problems().isEmpty(), qPrintable(script.problems().join(QLatin1Char('\n'))));
        QCOMPARE(script.done(), steps.size()); // exactly one error box, nothing after it
    }

    QCOMPARE(error.title, QStringLiteral("ERROR"));
    QCOMPARE(error.text, QStringLiteral("Unable to save the document."));
    QCOMPARE(error.buttons, QStringList{QStringLiteral("OK")});

    // LogCapture sees the whole save, so a second record from any other place also fails the test.
    QCOMPARE(log.records.size(), 1);
    const LogRecord &record = log.records.first();
    QCOMPARE(record.level, int(Logger::Debug));
    QCOMPARE(record.file, QStringLiteral("pdf_main_window"));
    QCOMPARE(record.function, QStringLiteral("void PdfMainWindow::onSaveClicked()"));
    QCOMPARE(record.message, QStringLiteral("PDFConverter failed to save."));

    // The hit went out before the write was tried.
    QCOMPARE(saveHits().size(), hitsBefore + 1);

    // Nothing new anywhere, and an existing target as it was.
    if (folderExists)
        QCOMPARE(SaveTest::folderEntries(folder), entriesBefore);
    // Covers targets outside the work folder too, and shows that the save did not create the
    // "missing" folder on its own.
    QCOMPARE(SaveTest::folderEntries(work->path()), workBefore);
    if (replace)
        QCOMPARE(SaveTest::fileBytes(target), existingBytes.toUtf8());
    else
        QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(access->filePath(), openPath());
}

// Saving onto a link must write through to the file behind it. The real file lies in a folder of
// its own, so leftovers beside the link and beside the file can be told apart.
void TestSaveFlow::symbolicLinkTarget()
{
    QVERIFY(QDir(work->path()).mkdir(QStringLiteral("store")));
    const QString real = workPath(QStringLiteral("store/real.pdf"));
    {
        QFile file(real);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(existingBytes.toUtf8());
    }
    const QString link = workPath(QStringLiteral("link.pdf"));
    // The link's text is relative and resolves from the folder the link is in, giving
    // store/real.pdf in the work folder.
    QVERIFY(QFile::link(QStringLiteral("store/real.pdf"), link));
    QVERIFY(SaveTest::typeIntoItem(*access, 0, QStringLiteral(" Lovelace")));

    TestSupport::BoxSeen confirm;
    {
        TestSupport::ModalScript script(
            {SaveTest::saveDialog(link), TestSupport::ModalScript::box(QStringLiteral("Replace"), &confirm)});
        QMetaObject::invokeMethod(window.get(), "onSaveClicked");
        QVERIFY2(script.problems().isEmpty(), qPrintable(script.problems().join(QLatin1Char('\n'))));
        QCOMPARE(script.done(), 2);
    }
    // The question names the link the operator chose, not the file it leads to.
    QCOMPARE(confirm.text, QStringLiteral("link.pdf already exists.\nDo you want to replace it?"));

    // The link is still a link to the same file, which now holds the copy.
    const QFileInfo linkInfo(link);
    // Renaming a finished copy over the link would fail here: the link would become a plain file
    // and real.pdf would keep its old bytes.
    QVERIFY(linkInfo.isSymLink());
    QCOMPARE(linkInfo.symLinkTarget(), QFileInfo(real).absoluteFilePath());
    QCOMPARE(SaveTest::savedFieldText(real, QStringLiteral("name")), QStringLiteral("Ada Lovelace"));
    QCOMPARE(SaveTest::folderEntries(work->path()), QStringList({"forms.pdf", "link.pdf", "store"}));
    QCOMPARE(SaveTest::folderEntries(workPath(QStringLiteral("store"))), QStringList({"real.pdf"}));
}

QTEST_MAIN(TestSaveFlow)
#include "test_save_flow.moc"
