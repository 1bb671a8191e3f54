// Opening documents: what a good load shows, what a failed load leaves, the
// kept page number, the opening hit for the manuals folder and the open
// dialog.

#include "pdf_main_window.h"
#include "pdf_main_window_test_access.h"
#include "popplersupport.h"
#include "shown_window.h"

#include "moduleresourceicons.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIntValidator>
#include <QJsonObject>
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char loadFunction[] = "void PdfMainWindow::openFileByPath(const QString&)";
const char loadMessage[] = "Failed to create document or document is locked";

QString statusMessage(PdfMainWindow &window)
{
    // The window's own status line (QMainWindow::statusBar() is never used).
    const QList<QStatusBar *> bars = window.findChildren<QStatusBar *>();
    return bars.size() == 1 ? bars.first()->currentMessage() : QStringLiteral("<no status bar>");
}

QLineEdit *pageEditOf(PdfMainWindow &window)
{
    const QList<QLineEdit *> edits = window.findChildren<QLineEdit *>();
    for (QLineEdit *edit : edits) {
        if (qobject_cast<const QIntValidator *>(edit->validator()))
            return edit;
    }
    return nullptr;
}

QString expectedStatus(const QString &path, int pages)
{
    return QStringLiteral("Document:[") + path + QStringLiteral("] Pages:[") + QString::number(pages)
           + QLatin1Char(']');
}

bool copyFile(const QString &source, const QString &target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    return QFile::copy(source, target);
}

struct ManifestEntry {
    bool known = false;
    bool opens = false;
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
        if (!line.startsWith(QStringLiteral("| ") + relativePath + QStringLiteral(" |")))
            continue;
        const QStringList cells = line.split(QLatin1Char('|'));
        if (cells.size() < 13)
            return entry;
        const QString pages = cells.at(9).trimmed();
        const QString encryption = cells.at(11).trimmed();
        entry.known = true;
        entry.opens = !pages.contains(QStringLiteral("poppler cannot open"))
                      && !encryption.contains(QStringLiteral("opens without pw: NO"));
        entry.pages = entry.opens ? pages.toInt() : 0;
        return entry;
    }
    return entry;
}

} // namespace

class TestLoading : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void goodFileOpens_data();
    void goodFileOpens();
    void failedLoadLeavesNoDocument_data();
    void failedLoadLeavesNoDocument();
    void emptyPathChangesNothing_data();
    void emptyPathChangesNothing();
    void pageNumberIsKept_data();
    void pageNumberIsKept();
    void manualsFolderSendsOpenHit_data();
    void manualsFolderSendsOpenHit();
    void openDialogLoadsChosenFile();
    void cancelledOpenDialogChangesNothing();
    void corpusFilesLoad_data();
    void corpusFilesLoad();
    void corpusOwnerPasswordOnlyOpens();

private:
    QTemporaryDir tmp;
    QString hitsFile;
    QString startDirectory;
};

void TestLoading::initTestCase()
{
    QVERIFY(tmp.isValid());
    // Before the first hit of the process.
    hitsFile = TestSupport::sendHitsTo(tmp.filePath(QStringLiteral("analytics/hits.jsonl")));
    startDirectory = QDir::currentPath();

    QCoreApplication::setOrganizationName(QStringLiteral("Korvatek"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("korvatek.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Quirepane"));
    qInitResources_module_resource_icons();
}

void TestLoading::cleanup()
{
    QDir::setCurrent(startDirectory);
}

void TestLoading::goodFileOpens_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("workingDirectory");
    QTest::addColumn<int>("pages");

    const QString fixtures = QFileInfo(TestSupport::fixture(QStringLiteral("a4.pdf"))).absolutePath();
    const struct {
        const char *name;
        int pages;
    } files[] = {
        {"text-5p.pdf", 5}, {"a4.pdf", 1},        {"letter.pdf", 1},     {"a4-landscape.pdf", 1},
        {"label.pdf", 1},   {"mixed-3p.pdf", 3},  {"heavy-3p.pdf", 3},   {"forms.pdf", 3},
        {"sample.pdf", 3},  {"owner-only.pdf", 2},
    };
    for (const auto &file : files)
        QTest::newRow(file.name) << TestSupport::fixture(QLatin1String(file.name)) << QString()
                                 << file.pages;
    QTest::newRow("odd name") << TestSupport::fixture(QStringLiteral("odd name [%2] \u00e9.pdf"))
                              << QString() << 1;
    QTest::newRow("relative") << QStringLiteral("text-5p.pdf") << fixtures << 5;
    QTest::newRow("relative with dot") << QStringLiteral("./mixed-3p.pdf") << fixtures << 3;
}

void TestLoading::goodFileOpens()
{
    QFETCH(QString, path);
    QFETCH(QString, workingDirectory);
    QFETCH(int, pages);

    PdfMainWindow window(false, nullptr);
    PdfMainWindowTestAccess access(&window);
    window.setFixedSize(1024, 540);
    window.show();

    // A fitted document before: the new one is shown at the zoom percentage.
    window.openFileByPath(TestSupport::fixture(QStringLiteral("letter.pdf")));
    QVERIFY(access.document());
    QVERIFY(QMetaObject::invokeMethod(&window, "onZoomFitClicked"));
    QVERIFY(access.zoomFit());

    if (!workingDirectory.isEmpty())
        QVERIFY(QDir::setCurrent(workingDirectory));

    TestSupport::LogCapture log;
    window.openFileByPath(path);

    QVERIFY(access.document());
    QVERIFY(!access.document()->isLocked());
    QCOMPARE(access.document()->numPages(), pages);
    QCOMPARE(access.filePath(), path);
    QCOMPARE(statusMessage(window), expectedStatus(path, pages));
    QVERIFY(access.pageItem());
    QVERIFY(access.scene()->items().contains(access.pageItem()));
    QVERIFY(!access.pageItem()->pixmap().isNull());
    QCOMPARE(access.zoomFit(), false);
    QCOMPARE(access.zoomPercent(), 220);
    QCOMPARE(access.currentPage(), 1);
    // The first page at the zoom percentage (its form fields may be drawn
    // by the viewer, so only the size is compared).
    QCOMPARE(access.pageItem()->pixmap().size(),
             TestSupport::freshRendering(path, 1, access.resolution()).size());
    QCOMPARE(access.resolution(), 220 * 72 / 100.0);
    QVERIFY(log.records.isEmpty());
}

void TestLoading::failedLoadLeavesNoDocument_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("documentBefore");

    const QString fixtures = QFileInfo(TestSupport::fixture(QStringLiteral("a4.pdf"))).absolutePath();
    const QList<QPair<const char *, QString>> inputs{
        {"missing file", tmp.filePath(QStringLiteral("no-such-file.pdf"))},
        {"folder", fixtures},
        {"empty file", TestSupport::fixture(QStringLiteral("empty.pdf"))},
        {"not a PDF", TestSupport::fixture(QStringLiteral("not-a-pdf.pdf"))},
        {"truncated", TestSupport::fixture(QStringLiteral("truncated.pdf"))},
        {"needs a user password", TestSupport::fixture(QStringLiteral("locked.pdf"))},
    };
    for (const auto &input : inputs) {
        QTest::addRow("%s, after a document", input.first) << input.second << true;
        QTest::addRow("%s, from no document", input.first) << input.second << false;
    }
}

void TestLoading::failedLoadLeavesNoDocument()
{
    QFETCH(QString, path);
    QFETCH(bool, documentBefore);

    PdfMainWindow window(false, nullptr);
    PdfMainWindowTestAccess access(&window);
    window.setFixedSize(1024, 540);
    window.show();
    if (documentBefore) {
        window.openFileByPath(TestSupport::fixture(QStringLiteral("text-5p.pdf")));
        QVERIFY(access.document());
        QVERIFY(access.pageItem());
    }

    TestSupport::LogCapture log;
    window.openFileByPath(path);

    QCOMPARE(access.document(), nullptr);
    QVERIFY(access.filePath().isEmpty());
    QCOMPARE(statusMessage(window), QString());
    QCOMPARE(access.pageItem(), nullptr);
    QVERIFY(access.scene()->items().isEmpty());
    QVERIFY(access.formItems().isEmpty());

    QCOMPARE(log.records.size(), 1);
    const LogRecord &record = log.records.first();
    QCOMPARE(record.level, int(Logger::Debug));
    QCOMPARE(record.file, QStringLiteral("pdf_main_window"));
    QCOMPARE(record.function, QLatin1String(loadFunction));
    QCOMPARE(record.message, QLatin1String(loadMessage));
    QVERIFY(record.line > 0);

    // The window goes on working.
    window.openFileByPath(TestSupport::fixture(QStringLiteral("a4.pdf")));
    QVERIFY(access.document());
    QVERIFY(access.pageItem());
    QCOMPARE(log.records.size(), 1);
}

void TestLoading::emptyPathChangesNothing_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("empty") << QStringLiteral("");
    QTest::newRow("null") << QString();
}

void TestLoading::emptyPathChangesNothing()
{
    QFETCH(QString, path);

    PdfMainWindow window(false, nullptr);
    PdfMainWindowTestAccess access(&window);
    const QString open = TestSupport::fixture(QStringLiteral("text-5p.pdf"));
    window.openFileByPath(open);
    window.setCurrentPageNumber(2);
    QCOMPARE(access.currentPage(), 2);
    Poppler::Document *document = access.document();
    QVERIFY(document);
    QGraphicsPixmapItem *item = access.pageItem();
    QVERIFY(item);
    item->setData(0, QStringLiteral("shown before"));
    const QString status = statusMessage(window);
    const int items = access.scene()->items().size();

    TestSupport::LogCapture log;
    QFile::remove(hitsFile);
    window.openFileByPath(path);

    QCOMPARE(access.document(), document);
    QCOMPARE(access.filePath(), open);
    QCOMPARE(access.currentPage(), 2);
    QCOMPARE(statusMessage(window), status);
    QCOMPARE(access.pageItem(), item);
    QCOMPARE(access.pageItem()->data(0).toString(), QStringLiteral("shown before"));
    QCOMPARE(access.scene()->items().size(), items);
    QVERIFY(log.records.isEmpty());
    QVERIFY(!QFileInfo::exists(hitsFile));
}

void TestLoading::pageNumberIsKept_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("page");

    QTest::newRow("second document long enough") << QStringLiteral("text-5p.pdf") << 5;
    QTest::newRow("second document shorter") << QStringLiteral("mixed-3p.pdf") << 1;
}

void TestLoading::pageNumberIsKept()
{
    QFETCH(QString, second);
    QFETCH(int, page);

    // The second document is another file, even when its content is the same.
    const QString secondPath = tmp.filePath(QStringLiteral("second/") + second);
    QVERIFY(copyFile(TestSupport::fixture(second), secondPath));

    PdfMainWindow window(false, nullptr);
    PdfMainWindowTestAccess access(&window);
    QLineEdit *pageEdit = pageEditOf(window);
    QVERIFY(pageEdit);

    window.openFileByPath(TestSupport::fixture(QStringLiteral("text-5p.pdf")));
    window.setCurrentPageNumber(5);
    QCOMPARE(access.currentPage(), 5);
    QCOMPARE(pageEdit->text(), QStringLiteral("5"));

    window.openFileByPath(secondPath);
    QVERIFY(access.document());
    QCOMPARE(access.filePath(), secondPath);
    QCOMPARE(access.currentPage(), page);
    QCOMPARE(window.currentPageNumber(), page);
    QCOMPARE(pageEdit->text(), QString::number(page));
    QVERIFY(access.pageItem());
    QCOMPARE(TestSupport::shownImage(access),
             TestSupport::freshRendering(secondPath, page, access.resolution()));
}

void TestLoading::manualsFolderSendsOpenHit_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("location");          // where the file lies, under the temporary folder
    QTest::addColumn<QString>("workingDirectory");  // under the temporary folder; empty: unchanged
    QTest::addColumn<QString>("argument");          // relative to the working directory; empty: absolute
    QTest::addColumn<QString>("contentName");       // empty: no hit

    QTest::newRow("absolute path")
        << "a4.pdf" << "home/root/Manuals/guide.pdf" << QString() << QString() << "guide.pdf";
    QTest::newRow("relative path")
        << "a4.pdf" << "home/root/Manuals/guide.pdf" << "home/root" << "Manuals/guide.pdf"
        << "guide.pdf";
    QTest::newRow("relative path from further up")
        << "a4.pdf" << "home/root/Manuals/guide.pdf" << "home" << "root/Manuals/guide.pdf"
        << "guide.pdf";
    QTest::newRow("sub-folder of the manuals")
        << "text-5p.pdf" << "home/root/Manuals/printers/manual 2.pdf" << QString() << QString()
        << "manual 2.pdf";
    QTest::newRow("other letter case")
        << "a4.pdf" << "Home/root/Manuals/guide.pdf" << QString() << QString() << QString();
    QTest::newRow("elsewhere")
        << "a4.pdf" << "media/usb/guide.pdf" << QString() << QString() << QString();
    QTest::newRow("failed load in the manuals")
        << "not-a-pdf.pdf" << "home/root/Manuals/broken.pdf" << QString() << QString() << QString();
}

void TestLoading::manualsFolderSendsOpenHit()
{
    QFETCH(QString, fixture);
    QFETCH(QString, location);
    QFETCH(QString, workingDirectory);
    QFETCH(QString, argument);
    QFETCH(QString, contentName);

    const QString file = tmp.filePath(location);
    QVERIFY(copyFile(TestSupport::fixture(fixture), file));
    if (!workingDirectory.isEmpty())
        QVERIFY(QDir::setCurrent(tmp.filePath(workingDirectory)));
    const QString path = argument.isEmpty() ? file : argument;

    PdfMainWindow window(false, nullptr);
    QFile::remove(hitsFile);
    window.openFileByPath(path);

    const QList<QJsonObject> hits = TestSupport::readHits(hitsFile);
    if (contentName.isEmpty()) {
        QCOMPARE(hits.size(), 0);
        return;
    }
    QCOMPARE(hits.size(), 1);
    QCOMPARE(hits.first().value(QStringLiteral("type")).toInt(-1), 3);
    QCOMPARE(hits.first().value(QStringLiteral("payload")).toObject(),
             (QJsonObject{{"eventType", "Open"}, {"contentName", contentName}}));
    QCOMPARE(PdfMainWindowTestAccess(&window).filePath(), path);
}

void TestLoading::openDialogLoadsChosenFile()
{
    PdfMainWindow window(false, nullptr);
    PdfMainWindowTestAccess access(&window);
    window.setFixedSize(1024, 540);
    window.show();

    const QString path = TestSupport::fixture(QStringLiteral("mixed-3p.pdf"));
    bool fileDialog = false;
    bool nonNative = false;
    QString caption;
    QStringList filters;
    QWidget *parent = &window;
    TestSupport::onNextModal(
        [&](QWidget *modal) {
            if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
                fileDialog = true;
                nonNative = dialog->testOption(QFileDialog::DontUseNativeDialog);
                caption = dialog->windowTitle();
                filters = dialog->nameFilters();
                parent = dialog->parentWidget();
            }
            TestSupport::answerFileDialog(modal, path);
        },
        30000);
    QVERIFY(QMetaObject::invokeMethod(&window, "onOpenFileClicked"));

    QVERIFY(fileDialog);
    QVERIFY(nonNative);
    QCOMPARE(caption, QStringLiteral("Open a pdf file"));
    QCOMPARE(filters, QStringList{QStringLiteral("PDF (*.pdf)")});
    QCOMPARE(parent, nullptr);

    QVERIFY(access.document());
    QCOMPARE(access.document()->numPages(), 3);
    QCOMPARE(access.filePath(), path);
    QCOMPARE(statusMessage(window), expectedStatus(path, 3));
    QVERIFY(access.pageItem());
}

void TestLoading::cancelledOpenDialogChangesNothing()
{
    PdfMainWindow window(false, nullptr);
    PdfMainWindowTestAccess access(&window);
    window.setFixedSize(1024, 540);
    window.show();
    const QString open = TestSupport::fixture(QStringLiteral("text-5p.pdf"));
    window.openFileByPath(open);
    window.setCurrentPageNumber(3);
    Poppler::Document *document = access.document();
    QVERIFY(document);
    QGraphicsPixmapItem *item = access.pageItem();
    QVERIFY(item);
    item->setData(0, QStringLiteral("shown before"));
    const QString status = statusMessage(window);

    TestSupport::LogCapture log;
    bool answered = false;
    TestSupport::onNextModal(
        [&](QWidget *modal) {
            answered = qobject_cast<QFileDialog *>(modal) != nullptr;
            TestSupport::answerFileDialog(modal, QString());
        },
        30000);
    QVERIFY(QMetaObject::invokeMethod(&window, "onOpenFileClicked"));

    QVERIFY(answered);
    QCOMPARE(access.document(), document);
    QCOMPARE(access.filePath(), open);
    QCOMPARE(access.currentPage(), 3);
    QCOMPARE(statusMessage(window), status);
    QCOMPARE(access.pageItem(), item);
    QCOMPARE(item->data(0).toString(), QStringLiteral("shown before"));
    QVERIFY(log.records.isEmpty());
}

void TestLoading::corpusFilesLoad_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("pages");

    if (TestSupport::corpusDir().isEmpty())
        QSKIP("the corpus of public PDF files is not there");

    for (const QString &folder : {QStringLiteral("damaged"), QStringLiteral("encrypted")}) {
        const QStringList names =
            QDir(TestSupport::corpusFile(folder)).entryList(QDir::Files, QDir::Name);
        for (const QString &name : names) {
            const QString relative = folder + QLatin1Char('/') + name;
            const ManifestEntry entry = manifestEntry(relative);
            QTest::newRow(qPrintable(relative))
                << TestSupport::corpusFile(relative) << entry.known << entry.opens << entry.pages;
        }
    }
}

void TestLoading::corpusFilesLoad()
{
    QFETCH(QString, path);
    QFETCH(bool, known);
    QFETCH(bool, opens);
    QFETCH(int, pages);

    QVERIFY2(known, "the file is not described in MANIFEST.md");

    PdfMainWindow window(false, nullptr);
    PdfMainWindowTestAccess access(&window);
    window.openFileByPath(TestSupport::fixture(QStringLiteral("a4.pdf")));
    QVERIFY(access.document());

    TestSupport::LogCapture log;
    window.openFileByPath(path);

    if (!opens) {
        QCOMPARE(access.document(), nullptr);
        QVERIFY(access.filePath().isEmpty());
        QCOMPARE(statusMessage(window), QString());
        QVERIFY(access.scene()->items().isEmpty());
        QCOMPARE(log.count(QLatin1String(loadFunction), QLatin1String(loadMessage)), 1);
        QCOMPARE(log.records.size(), 1);
        return;
    }
    QVERIFY(access.document());
    QCOMPARE(access.document()->numPages(), pages);
    QCOMPARE(access.filePath(), path);
    QCOMPARE(statusMessage(window), expectedStatus(path, pages));
    QCOMPARE(log.count(QLatin1String(loadFunction), QString()), 0);
}

void TestLoading::corpusOwnerPasswordOnlyOpens()
{
    const QString path = TestSupport::corpusFile(QStringLiteral("encrypted/enc-rc4-owner-only.pdf"));
    if (path.isEmpty())
        QSKIP("the corpus of public PDF files is not there");

    PdfMainWindow window(false, nullptr);
    PdfMainWindowTestAccess access(&window);
    window.openFileByPath(path);
    QVERIFY(access.document());
    QCOMPARE(access.document()->numPages(), 30);
    QVERIFY(access.pageItem());
    QCOMPARE(statusMessage(window), expectedStatus(path, 30));
}

QTEST_MAIN(TestLoading)
#include "test_loading.moc"
