// Opening the damaged and encrypted files of the corpus of real PDFs: each
// opens, or fails as a damaged file does, as its MANIFEST.md says. The
// program reports itself skipped when the corpus is not there.

#include "loading_test_util.h"
#include "popplersupport.h"
#include "shown_window.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace LoadingTest;

namespace {

// The default values stand for a file the manifest does not describe, so an early return needs no
// further marking.
struct ManifestEntry {
    // Stays false when the manifest cannot be read, has no line for the file, or has one with too
    // few cells. The test then fails for that file.
    bool known = false;
    bool opens = false;
    // Zero unless the file is expected to open.
    int pages = 0;
};

// What the corpus manifest says of a file: poppler cannot open it, it needs a
// user password, or it opens with so many pages.
ManifestEntry manifestEntry(const QString &relativePath)
{
    ManifestEntry entry;
    QFile manifest(TestSupport::corpusFile(QStringLiteral("MANIFEST.md")));
    if (!manifest.open(QIODevice::ReadOnly))
        return entry;
    const QStringList lines = QString::fromUtf8(manifest.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // The path has to fill the first cell completely. Without the closing bar, a name that
        // merely begins with the same text would match as well.
        if (!line.startsWith(QStringLiteral("| ") + relativePath + QStringLiteral(" |")))
            continue;
        const QStringList cells = line.split(QLatin1Char('|'));
        // Splitting a line that begins and ends with a bar gives an empty piece at both ends, so
        // 13 pieces mean eleven columns and the index equals the column number, counted from 1.
        if (cells.size() < 13)
            return entry;
        const QString pages = cells.at(9).trimmed();
        const QString encryption = cells.at(11).trimmed();
        entry.known = true;
        // Two columns can rule out opening, the one for the pages and the one for the encryption;
        // a file is expected to open when neither does.
        entry.opens = !pages.contains(QStringLiteral("poppler cannot open"))
                      && !encryption.contains(QStringLiteral("opens without pw: NO"));
        // toInt gives 0 for a cell that is not a plain number, so a remark beside the count would
        // make the page comparison fail.
        entry.pages = entry.opens ? pages.toInt() : 0;
        return entry;
    }
    return entry;
}

} // namespace

// The rows come from the files in the corpus folders and their expected results from the manifest.
// The test with the fixed file at the end does not depend on the manifest.
class TestLoadingCorpus : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void corpusFilesLoad_data();
    void corpusFilesLoad();
    void corpusOwnerPasswordOnlyOpens();
};

void TestLoadingCorpus::initTestCase()
{
    // Damaged files come with many complaints from poppler's parser; they
    // are not what is tested here.
    TestSupport::quietPoppler();
}

void TestLoadingCorpus::cleanup()
{
    closeWindow();
}

void TestLoadingCorpus::corpusFilesLoad_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("pages");

    for (const QString &folder : {QStringLiteral("damaged"), QStringLiteral("encrypted")}) {
        const QStringList names =
            QDir(TestSupport::corpusFile(folder)).entryList(QDir::Files, QDir::Name);
        // A file missing from the manifest still gets its row, so that it is reported and not
        // silently left out. The sorted listing keeps the order of the rows steady.
        for (const QString &name : names) {
            const QString relative = folder + QLatin1Char('/') + name;
            const ManifestEntry entry = manifestEntry(relative);
            QTest::newRow(qPrintable(relative))
                << TestSupport::corpusFile(relative) << entry.known << entry.opens << entry.pages;
        }
    }
}

void TestLoadingCorpus::corpusFilesLoad()
{
    QFETCH(QString, path);
    QFETCH(bool, known);
    QFETCH(bool, opens);
    QFETCH(int, pages);

    QVERIFY2(known, "the file is not described in MANIFEST.md");

    QVERIFY(showWindow(UntilExposed, false));
    // A document is opened first so that the failing rows also show that it is cleared away.
    window->openFileByPath(TestSupport::fixture(QStringLiteral("a4.pdf")));
    QVERIFY(access->document());

    TestSupport::LogCapture log;
    window->openFileByPath(path);

    if (!opens) {
        QCOMPARE(access->document(), nullptr);
        QVERIFY(access->filePath().isEmpty());
        QCOMPARE(statusMessage(*window), QString());
        QVERIFY(access->scene()->items().isEmpty());
        // The two counts together say that the one record written is that of the failed load.
        QCOMPARE(log.count(QLatin1String(loadFunction), QLatin1String(loadMessage)), 1);
        QCOMPARE(log.records.size(), 1);
        return;
    }
    QVERIFY(access->document());
    QCOMPARE(access->document()->numPages(), pages);
    QCOMPARE(access->filePath(), path);
    QCOMPARE(statusMessage(*window), expectedStatus(path, pages));
    // In contrast to the failing rows, the total number of records is not compared here; just
    // those of the load function are counted.
    QCOMPARE(log.count(QLatin1String(loadFunction), QString()), 0);
}

void TestLoadingCorpus::corpusOwnerPasswordOnlyOpens()
{
    // A file with nothing but an owner password has to open without asking for one. Its 30 pages
    // are written down here, not read from the manifest.
    const QString path = TestSupport::corpusFile(QStringLiteral("encrypted/enc-rc4-owner-only.pdf"));

    QVERIFY(showWindow(UntilExposed, false));
    window->openFileByPath(path);
    QVERIFY(access->document());
    QCOMPARE(access->document()->numPages(), 30);
    QVERIFY(access->pageItem());
    QCOMPARE(statusMessage(*window), expectedStatus(path, 30));
}

QUIREPANE_CORPUS_TEST_MAIN(TestLoadingCorpus)
#include "test_loading_corpus.moc"
