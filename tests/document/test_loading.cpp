// Opening documents: what a good load shows, what a failed load leaves, the
// kept page number, the opening hit for the manuals folder, the open dialog,
// and a document loaded before its window.

#include "fifo_swap_environment.h"
#include "loading_test_util.h"
#include "popplersupport.h"
#include "shown_window.h"

#include "document/document_copy.h"
#include "document/render_worker.h"
#include "kvfiledialog.h"
#include "moduleresourceicons.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIntValidator>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <malloc.h>
#ifdef __SANITIZE_ADDRESS__
// The address sanitizer's count (sanitizer/allocator_interface.h).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace LoadingTest;

namespace {

// Recognises the page box by its integer validator, so it relies on no object name. The first
// match wins, and a second line edit with such a validator would make the result depend on the
// order of findChildren. Without a match it returns null, so callers check the pointer first.
QLineEdit *pageEditOf(PdfMainWindow &window)
{
    const QList<QLineEdit *> edits = window.findChildren<QLineEdit *>();
    for (QLineEdit *edit : edits) {
        if (qobject_cast<const QIntValidator *>(edit->validator()))
            return edit;
    }
    return nullptr;
}

// QFile::copy refuses to overwrite, so the target is removed first; several data rows copy to the
// same name under the temporary folder. The result of mkpath is not looked at, because the copy
// fails and returns false when the folder is not there.
bool copyFile(const QString &source, const QString &target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    return QFile::copy(source, target);
}

} // namespace

// QObject has to stay the first base, as moc requires. The tests take window and access from the
// privately inherited base, and QtTest runs the slots in the order they are declared, with cleanup
// after each data row.
class TestLoading : public QObject, private TestSupport::ShownWindow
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
    void loadedAheadOpensAlike_data();
    void loadedAheadOpensAlike();
    void loadedAheadShowsFileItRead_data();
    void loadedAheadShowsFileItRead();
    void earlyCopyOfAnotherDocumentIsDropped_data();
    void earlyCopyOfAnotherDocumentIsDropped();
    void bytesHeldOnce();

private:
    // A PDF file of 17 MiB (written once).
    QString largePdf();

    // One folder serves the whole run, so files made by one row are still there for the next.
    // Tests keep to names or sub-folders of their own, and nothing may create no-such-file.pdf
    // here, since two tests need it to be missing.
    QTemporaryDir tmp;
    // Tests remove this file right before the step they watch, so what is in it afterwards comes
    // from that step alone.
    QString hitsFile;
    QString startDirectory;
};

namespace {
// Declared ahead because largePdf() calls it before its definition further down. Unnamed
// namespaces in one source file are the same namespace, so both places name one function.
QByteArray paddedPdf(int padding);
} // namespace

// The padding of 17 MiB (17825792 bytes) puts the file above the 16 MiB (16777216 bytes) up to
// which loadedAheadOpensAlike expects a file to be read ahead. A later call finds the file and
// returns its path without writing again.
QString TestLoading::largePdf()
{
    const QString path = tmp.filePath(QStringLiteral("large.pdf"));
    QFile file(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.write(paddedPdf(17 * 1024 * 1024));
    return path;
}

void TestLoading::initTestCase()
{
    QVERIFY(tmp.isValid());
    // Before the first hit of the process.
    hitsFile = TestSupport::sendHitsTo(tmp.filePath(QStringLiteral("analytics/hits.jsonl")));
    // Taken before any row changes the working directory; cleanup() goes back to it.
    startDirectory = QDir::currentPath();

    QCoreApplication::setOrganizationName(QStringLiteral("Korvatek"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("korvatek.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Quirepane"));
    qInitResources_module_resource_icons();
}

// Runs after failed rows too, so a window or a working directory left by one row cannot reach the
// next. The rows with relative paths change the directory of the whole process, which would alter
// how later relative paths resolve.
void TestLoading::cleanup()
{
    closeWindow();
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
    // The name holds a space, brackets, a letter outside ASCII and %2. The last would be taken for
    // a place marker if the path were put into a text that then goes through another QString::arg,
    // and the status message would come out wrong.
    QTest::newRow("odd name") << TestSupport::fixture(QStringLiteral("odd name [%2] \u00e9.pdf"))
                              << QString() << 1;
    // The path stays relative and the second column names the folder it is resolved against. The
    // test expects filePath() to give back the path as passed, not an absolute one.
    QTest::newRow("relative") << QStringLiteral("text-5p.pdf") << fixtures << 5;
    QTest::newRow("relative with dot") << QStringLiteral("./mixed-3p.pdf") << fixtures << 3;
}

void TestLoading::goodFileOpens()
{
    QFETCH(QString, path);
    QFETCH(QString, workingDirectory);
    QFETCH(int, pages);

    QVERIFY(showWindow(UntilExposed, false));

    // A fitted document before: the new one is shown at the zoom percentage.
    window->openFileByPath(TestSupport::fixture(QStringLiteral("letter.pdf")));
    QVERIFY(access->document());
    // The slot is called by name; invokeMethod returns false when no such slot exists, so a
    // renamed slot fails here rather than being skipped. Fit mode has to be on before the second
    // load, or the later check that it is off would prove nothing.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "onZoomFitClicked"));
    QVERIFY(access->zoomFit());

    // The directory changes only after the first document is open, and has to stay changed to the
    // end of the test, because freshRendering below is given the same relative path.
    if (!workingDirectory.isEmpty())
        QVERIFY(QDir::setCurrent(workingDirectory));

    // Started after the first document has loaded, so the final check counts records of the load
    // under test alone.
    TestSupport::LogCapture log;
    window->openFileByPath(path);

    QVERIFY(access->document());
    QVERIFY(!access->document()->isLocked());
    QCOMPARE(access->document()->numPages(), pages);
    QCOMPARE(access->filePath(), path);
    QCOMPARE(statusMessage(*window), expectedStatus(path, pages));
    QVERIFY(access->pageItem());
    QVERIFY(access->scene()->items().contains(access->pageItem()));
    QVERIFY(!access->pageItem()->pixmap().isNull());
    QCOMPARE(access->zoomFit(), false);
    QCOMPARE(access->zoomPercent(), 220);
    QCOMPARE(access->currentPage(), 1);
    // The first page at the zoom percentage (its form fields may be drawn
    // by the viewer, so only the size is compared).
    QCOMPARE(access->pageItem()->pixmap().size(),
             TestSupport::freshRendering(path, 1, access->resolution()).size());
    // 220 * 72 is 15840, and divided by 100.0 gives 158.4. This ties the resolution used for the
    // fresh rendering above to the zoom percentage, so the size comparison cannot pass with both
    // sides at a wrong scale.
    QCOMPARE(access->resolution(), 220 * 72 / 100.0);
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
    // Six inputs give twelve rows: once with a document to be cleared away, once from the empty
    // window. Both must end in the same state.
    for (const auto &input : inputs) {
        QTest::addRow("%s, after a document", input.first) << input.second << true;
        QTest::addRow("%s, from no document", input.first) << input.second << false;
    }
}

void TestLoading::failedLoadLeavesNoDocument()
{
    QFETCH(QString, path);
    QFETCH(bool, documentBefore);

    QVERIFY(showWindow(UntilExposed, false));
    if (documentBefore) {
        window->openFileByPath(TestSupport::fixture(QStringLiteral("text-5p.pdf")));
        QVERIFY(access->document());
        QVERIFY(access->pageItem());
    }

    // Begins after the optional first document, so the one record expected below belongs to the
    // failing load.
    TestSupport::LogCapture log;
    window->openFileByPath(path);

    QCOMPARE(access->document(), nullptr);
    QVERIFY(access->filePath().isEmpty());
    QCOMPARE(statusMessage(*window), QString());
    QCOMPARE(access->pageItem(), nullptr);
    // The whole scene must be empty, not just the page item gone: anything left over from
    // text-5p.pdf, such as form items, would fail here.
    QVERIFY(access->scene()->items().isEmpty());
    QVERIFY(access->formItems().isEmpty());

    QCOMPARE(log.records.size(), 1);
    const LogRecord &record = log.records.first();
    QCOMPARE(record.level, int(Logger::Debug));
    QCOMPARE(record.file, QStringLiteral("pdf_main_window"));
    QCOMPARE(record.function, QLatin1String(loadFunction));
    QCOMPARE(record.message, QLatin1String(loadMessage));
    QVERIFY(record.line > 0);

    // The window goes on working.
    window->openFileByPath(TestSupport::fixture(QStringLiteral("a4.pdf")));
    QVERIFY(access->document());
    QVERIFY(access->pageItem());
    // Still one record: the good load that follows the failure adds none.
    QCOMPARE(log.records.size(), 1);
}

void TestLoading::emptyPathChangesNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("throughDialog"); // the open dialog, cancelled

    QTest::newRow("empty") << QStringLiteral("") << false;
    QTest::newRow("null") << QString() << false;
    // The path column is not used in this row; the test opens the dialog instead of calling
    // openFileByPath.
    QTest::newRow("open dialog cancelled") << QString() << true;
}

void TestLoading::emptyPathChangesNothing()
{
    QFETCH(QString, path);
    QFETCH(bool, throughDialog);

    QVERIFY(showWindow(UntilExposed, false));
    const QString open = TestSupport::fixture(QStringLiteral("text-5p.pdf"));
    window->openFileByPath(open);
    // Page 2 rather than the first, so that a reload starting again at page 1 would be noticed. As
    // pageNumberIsKept shows, a load may also keep the number, which is why the document and item
    // pointers are compared as well.
    window->setCurrentPageNumber(2);
    QCOMPARE(access->currentPage(), 2);
    Poppler::Document *document = access->document();
    QVERIFY(document);
    QGraphicsPixmapItem *item = access->pageItem();
    QVERIFY(item);
    // A mark on the item itself. A new item could be allocated at the address of a deleted one and
    // pass the pointer comparison below, but it would not carry this text.
    item->setData(0, QStringLiteral("shown before"));
    const QString status = statusMessage(*window);
    const int items = access->scene()->items().size();

    TestSupport::LogCapture log;
    QFile::remove(hitsFile);
    if (throughDialog) {
        // The script has to be in place before the slot is called: the call is direct, in the same
        // thread, and does not return while the dialog is open. That script.done() is 1 shows that
        // the dialog did appear and was answered.
        TestSupport::ModalScript script({TestSupport::ModalScript::fileDialog(QString())});
        QVERIFY(QMetaObject::invokeMethod(window.get(), "onOpenFileClicked"));
        QVERIFY2(script.problems().isEmpty(), qPrintable(script.problems().join(QLatin1Char('\n'))));
        QCOMPARE(script.done(), 1);
    } else {
        window->openFileByPath(path);
    }

    QCOMPARE(access->document(), document);
    QCOMPARE(access->filePath(), open);
    QCOMPARE(access->currentPage(), 2);
    QCOMPARE(statusMessage(*window), status);
    QCOMPARE(access->pageItem(), item);
    QCOMPARE(access->pageItem()->data(0).toString(), QStringLiteral("shown before"));
    QCOMPARE(access->scene()->items().size(), items);
    QVERIFY(log.records.isEmpty());
    QVERIFY(!QFileInfo::exists(hitsFile));
}

void TestLoading::pageNumberIsKept_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("page");

    QTest::newRow("second document long enough") << QStringLiteral("text-5p.pdf") << 5;
    // From page 5, a document of three pages is shown at page 1, not at its last page.
    QTest::newRow("second document shorter") << QStringLiteral("mixed-3p.pdf") << 1;
}

void TestLoading::pageNumberIsKept()
{
    QFETCH(QString, second);
    QFETCH(int, page);

    // The second document is another file, even when its content is the same.
    const QString secondPath = tmp.filePath(QStringLiteral("second/") + second);
    QVERIFY(copyFile(TestSupport::fixture(second), secondPath));

    QVERIFY(showWindow(UntilExposed, false));
    QLineEdit *pageEdit = pageEditOf(*window);
    QVERIFY(pageEdit);

    window->openFileByPath(TestSupport::fixture(QStringLiteral("text-5p.pdf")));
    window->setCurrentPageNumber(5);
    QCOMPARE(access->currentPage(), 5);
    QCOMPARE(pageEdit->text(), QStringLiteral("5"));

    window->openFileByPath(secondPath);
    QVERIFY(access->document());
    // In the row where both files have the same content, the path is what tells that the second
    // document took the place of the first.
    QCOMPARE(access->filePath(), secondPath);
    QCOMPARE(access->currentPage(), page);
    QCOMPARE(window->currentPageNumber(), page);
    QCOMPARE(pageEdit->text(), QString::number(page));
    QVERIFY(access->pageItem());
    // The number and the picture are checked apart, since the page box could say one page while
    // the scene still shows another.
    QCOMPARE(TestSupport::shownImage(*access),
             TestSupport::freshRendering(secondPath, page, access->resolution()));
}

// The files lie under the temporary folder, so home/root/Manuals is somewhere inside the absolute
// path, not at its start. The expected name is the file name without folders, also for a file in a
// sub-folder.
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
    // The argument, root/Manuals/guide.pdf, does not hold the full home/root/Manuals, so a hit
    // needs the path resolved against the working directory, not the text as passed.
    QTest::newRow("relative path from further up")
        << "a4.pdf" << "home/root/Manuals/guide.pdf" << "home" << "root/Manuals/guide.pdf"
        << "guide.pdf";
    QTest::newRow("sub-folder of the manuals")
        << "text-5p.pdf" << "home/root/Manuals/printers/manual 2.pdf" << QString() << QString()
        << "manual 2.pdf";
    // Differs from the first row by the capital H alone, so the folder is matched with regard to
    // letter case.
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

    QVERIFY(showWindow(UntilExposed, false));
    // Removed after the window shows and right before the load, so hits from starting the window
    // or from earlier rows are not counted.
    QFile::remove(hitsFile);
    window->openFileByPath(path);

    const QList<QJsonObject> hits = TestSupport::readHits(hitsFile);
    // These rows end here, before filePath() is compared, because the row with the broken file
    // leaves no document and so no path.
    if (contentName.isEmpty()) {
        QCOMPARE(hits.size(), 0);
        return;
    }
    QCOMPARE(hits.size(), 1);
    QCOMPARE(hits.first().value(QStringLiteral("type")).toInt(-1), 3);
    // The payload is compared as a whole object, so an added key fails the test just as a missing
    // or changed one does.
    QCOMPARE(hits.first().value(QStringLiteral("payload")).toObject(),
             (QJsonObject{{"eventType", "Open"}, {"contentName", contentName}}));
    QCOMPARE(access->filePath(), path);
}

void TestLoading::openDialogLoadsChosenFile()
{
    QVERIFY(showWindow(UntilExposed, false));

    const QString path = TestSupport::fixture(QStringLiteral("mixed-3p.pdf"));
    bool fileDialog = false;
    bool nonNative = false;
    QString caption;
    QStringList filters;
    // Starts as the window and not as null, so that the later comparison with null holds only if
    // the handler met a dialog without a parent.
    QWidget *parent = window.get();
    // Registered before the slot is called, since the call blocks while the dialog is open. The
    // handler writes to the locals by reference, so they have to live until the dialog is done.
    TestSupport::onNextModal(
        [&](QWidget *modal) {
            if (auto *dialog = qobject_cast<KVFileDialog *>(modal)) {
                fileDialog = true;
                nonNative = dialog->testOption(QFileDialog::DontUseNativeDialog);
                caption = dialog->windowTitle();
                filters = dialog->nameFilters();
                parent = dialog->parentWidget();
            }
            // Answers whichever modal widget comes up, also one of another class, so the slot can
            // return; fileDialog then stays false and the test fails below.
            TestSupport::answerFileDialog(modal, path);
        },
        30000);
    QVERIFY(QMetaObject::invokeMethod(window.get(), "onOpenFileClicked"));

    QVERIFY(fileDialog);
    QVERIFY(nonNative);
    QCOMPARE(caption, QStringLiteral("Open a pdf file"));
    QCOMPARE(filters, QStringList{QStringLiteral("PDF (*.pdf)")});
    QCOMPARE(parent, nullptr);

    QVERIFY(access->document());
    QCOMPARE(access->document()->numPages(), 3);
    QCOMPARE(access->filePath(), path);
    QCOMPARE(statusMessage(*window), expectedStatus(path, 3));
    QVERIFY(access->pageItem());
}


void TestLoading::loadedAheadOpensAlike_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("opens");

    for (const char *name : {"text-5p.pdf", "a4-landscape.pdf", "heavy-3p.pdf", "forms.pdf", "owner-only.pdf"})
        QTest::newRow(name) << TestSupport::fixture(QLatin1String(name)) << true;
    for (const char *name : {"not-a-pdf.pdf", "locked.pdf", "empty.pdf"})
        QTest::newRow(name) << TestSupport::fixture(QLatin1String(name)) << false;
    QTest::newRow("missing file") << tmp.filePath(QStringLiteral("no-such-file.pdf")) << false;
    // Read once the window shows, not before it is made.
    QTest::newRow("large file") << largePdf() << true;
}

// A document loaded before its window (as the program loads the one named
// on its command line) opens as openFileByPath opens it: the same page
// pixels, state and log; its first page, drawn meanwhile, is the one shown.
void TestLoading::loadedAheadOpensAlike()
{
    QFETCH(QString, path);
    QFETCH(bool, opens);

    struct Opened
    {
        bool document = false;
        QString filePath;
        QString status;
        QString pageCount;
        QImage image;
        // Not filled in by opened(): the log belongs to the caller, who sets the count for the
        // first window. Left at -1 it would match no real number of records.
        int records = -1;
    };
    // Copies the values out of the window, because the first window is closed before the second
    // one exists and the two can be compared only afterwards.
    const auto opened = [this] {
        Opened state;
        state.document = access->document() != nullptr;
        state.filePath = access->filePath();
        state.status = statusMessage(*window);
        state.pageCount = window->findChild<QLabel *>(QStringLiteral("pageCountLabel"))->text();
        state.image = TestSupport::shownImage(*access);
        return state;
    };

    // What poppler said of the file, in the order said.
    const auto popplerMessages = [](const TestSupport::LogCapture &log) {
        QStringList messages;
        for (const LogRecord &record : log.records) {
            if (record.file == QLatin1String("poppler"))
                messages.append(record.message);
        }
        return messages;
    };

    // Held by pointer so that it can end at reset(), before the second window loads the same file;
    // otherwise messages of that load could mix with those of the first.
    std::unique_ptr<TestSupport::LogCapture> aheadLog(new TestSupport::LogCapture(true));
    PdfMainWindow::LoadedAheadPointer ahead = PdfMainWindow::loadAhead(path);
    const bool readAhead = PdfMainWindow::readAhead(ahead);
    // Asked before the pointer is moved into the window. The limit is inclusive: 16777216 bytes
    // are still read ahead, the large file is not. For the missing file QFileInfo::size() is 0, so
    // reading ahead is expected there too, although nothing opens.
    QCOMPARE(readAhead, QFileInfo(path).size() <= 16 * 1024 * 1024);
    QVERIFY(showWindow(UntilExposed, false));
    Opened first;
    {
        TestSupport::LogCapture log;
        window->openLoadedAhead(std::move(ahead));
        first = opened();
        first.records = log.records.size();
    }
    const QStringList aheadMessages = popplerMessages(*aheadLog);
    aheadLog.reset();
    if (opens && readAhead) {
        QVERIFY(access->renderWorker());
        // Handed over, not drawn again beside it.
        QVERIFY(!access->renderWorker()->prefetchedPages().contains(0));
    }
    closeWindow();

    QVERIFY(showWindow(UntilExposed, false));
    TestSupport::LogCapture log;
    TestSupport::LogCapture withPoppler(true);
    window->openFileByPath(path);
    const Opened second = opened();
    // A file that does not load is complained of once, as by the window's
    // own load (no copy of it says it again).
    if (!opens)
        QCOMPARE(aheadMessages, popplerMessages(withPoppler));

    QCOMPARE(first.document, opens);
    QCOMPARE(second.document, opens);
    QCOMPARE(first.filePath, second.filePath);
    QCOMPARE(first.status, second.status);
    QCOMPARE(first.pageCount, second.pageCount);
    QCOMPARE(first.image, second.image);
    QCOMPARE(first.records, log.records.size());
    // Equal counts alone could be wrong in both ways of opening; this fixes them to none for a
    // good load and one for a failed load, as the tests above expect of openFileByPath.
    QCOMPARE(first.records, opens ? 0 : 1);
}

void TestLoading::loadedAheadShowsFileItRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("other");

    // Another file of as many pages, and one of another number.
    QTest::newRow("same number of pages") << QStringLiteral("a4.pdf") << QStringLiteral("letter.pdf");
    QTest::newRow("other number of pages") << QStringLiteral("text-5p.pdf") << QStringLiteral("mixed-3p.pdf");
}

// Another file renamed over the path while a document loads ahead (after
// the program opened it, before the render worker's copy opens the path):
// the window shows the page of the file it opened and read, never the
// other file's.
void TestLoading::loadedAheadShowsFileItRead()
{
    QFETCH(QString, name);
    QFETCH(QString, other);

    const QString path = tmp.filePath(QStringLiteral("renamed over/") + name);
    const QString otherPath = tmp.filePath(QStringLiteral("renamed over/other-") + other);
    const QString shownFile = tmp.filePath(QStringLiteral("renamed over/shown.png"));
    QVERIFY(copyFile(TestSupport::fixture(name), path));
    QVERIFY(copyFile(TestSupport::fixture(other), otherPath));
    // A picture left by an earlier run of the probe must not pass for this one's.
    QFile::remove(shownFile);

    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    // The program's own open of the path is the first; the swap comes
    // before the next.
    probe.setProcessEnvironment(fifoSwapEnvironment(QStringLiteral(FIFO_SWAP), otherPath, path, 2));
    probe.start(QStringLiteral(OPEN_RACE_PROBE), {QStringLiteral("--ahead"), path, shownFile});
    // Also false when the probe could not be started. A running one is killed and waited for, so
    // that the QProcess is not destroyed while its process is alive.
    if (!probe.waitForFinished(30000)) {
        probe.kill();
        probe.waitForFinished(5000);
        QFAIL("the probe did not end");
    }
    const QString output = QString::fromLocal8Bit(probe.readAll());
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    // The swap did happen: the path names the other file now.
    QVERIFY(!QFileInfo::exists(otherPath));
    QFile renamed(path);
    QFile otherFixture(TestSupport::fixture(other));
    QVERIFY(renamed.open(QIODevice::ReadOnly) && otherFixture.open(QIODevice::ReadOnly));
    // The path now holds the other file's bytes, so anything the probe read from it after the swap
    // would have come from the wrong file.
    QCOMPARE(renamed.readAll(), otherFixture.readAll());

    QVERIFY(showWindow(UntilExposed, false));
    window->openFileByPath(TestSupport::fixture(name));
    QVERIFY(access->document());
    const int pages = access->document()->numPages();
    const QImage expected = TestSupport::shownImage(*access);
    window->openFileByPath(TestSupport::fixture(other));
    const QImage otherImage = TestSupport::shownImage(*access);
    QVERIFY(!expected.isNull());
    // Were the two first pages alike, the final comparison would pass whichever file the probe had
    // shown.
    QVERIFY(expected != otherImage);

    QVERIFY2(output.contains(QStringLiteral("document loaded: 1 pages: %1").arg(pages)), qPrintable(output));
    QVERIFY2(output.contains(QLatin1String("image written: 1")), qPrintable(output));
    // QImage counts images of different formats as unequal even when their colours agree, so the
    // picture read from disk is converted before it is compared.
    const QImage shown = QImage(shownFile).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), expected.size());
    QVERIFY(shown == expected);
}

void TestLoading::earlyCopyOfAnotherDocumentIsDropped_data()
{
    QTest::addColumn<bool>("onceDrawn");

    // Told of the open document while its copy still loads (the worker's
    // thread finds the copy differs), or once it drew the first page.
    QTest::newRow("told at once") << false;
    QTest::newRow("told once drawn") << true;
}

// A render worker started for one file and then told that the open
// document is another (of another number of pages) renders the open
// document's pages, never those of its first copy.
void TestLoading::earlyCopyOfAnotherDocumentIsDropped()
{
    QFETCH(bool, onceDrawn);

    // The source and the reader are filled in for the caller. Each reader is declared before its
    // document below and so is destroyed after it, which keeps a device the document may read
    // through alive long enough.
    const auto loaded = [](const QString &name, DocumentCopy::Source &source,
                           std::unique_ptr<QIODevice> &reader) {
        return DocumentCopy::load(TestSupport::fixture(name), source, reader);
    };
    DocumentCopy::Source firstSource;
    std::unique_ptr<QIODevice> firstReader;
    const std::unique_ptr<Poppler::Document> first = loaded(QStringLiteral("a4.pdf"), firstSource, firstReader);
    DocumentCopy::Source openSource;
    std::unique_ptr<QIODevice> openReader;
    const std::unique_ptr<Poppler::Document> open = loaded(QStringLiteral("text-5p.pdf"), openSource, openReader);
    QVERIFY(first && open);
    QCOMPARE(first->numPages(), 1);
    QCOMPARE(open->numPages(), 5);

    const DocumentCopy::RenderLook look = DocumentCopy::RenderLook::of(*open);
    // Asks for page 0 as a whole at 72 dpi. A render that was stopped, abandoned or unusable
    // becomes a null image; as expected is checked not to be null, such a render cannot pass as
    // equal to it.
    const auto pageOf = [&look](RenderWorker &worker) {
        bool stopped = false;
        bool abandoned = false;
        bool unusable = false;
        QImage image = worker.render(0, 72.0, 72.0, QRect(-1, -1, -1, -1), {}, look, &stopped, &abandoned, &unusable);
        return (stopped || abandoned || unusable) ? QImage() : image;
    };
    QImage expected;
    QImage firstPage;
    {
        RenderWorker openWorker(openSource, *open);
        expected = pageOf(openWorker);
        RenderWorker firstWorker(firstSource, *first);
        firstPage = pageOf(firstWorker);
    }
    QVERIFY(!expected.isNull());
    // The two files must differ in their first page, or a page from the wrong copy would go
    // unnoticed.
    QVERIFY(expected != firstPage);

    // The callback gives 72 for any page size, the same resolution pageOf asks for. A first page
    // drawn ahead from a4.pdf would thus fit the later request, and it is the call of confirm that
    // has to keep it from being used.
    RenderWorker early(firstSource.file, DocumentCopy::RenderLook::ofFreshDocument(),
                       [](const QSizeF &) { return 72.0; });
    if (onceDrawn) {
        // Waits up to ten seconds for the worker's thread to draw page 0, so that there surely is
        // a picture to drop. confirm() then reports the mismatch at once and leaves no prefetched
        // page behind.
        QTRY_VERIFY_WITH_TIMEOUT(early.prefetchedPages().contains(0), 10000);
        QVERIFY(!early.confirm(openSource, *open));
        QVERIFY(early.prefetchedPages().isEmpty());
    } else {
        // The result is not checked, because how far the worker's thread has come by now is not
        // fixed. What must hold in either case is the picture compared below.
        early.confirm(openSource, *open);
    }
    QCOMPARE(pageOf(early), expected);
}

namespace {

// A one-page PDF of a square inch whose file is padded by a comment of
// padding bytes that nothing reads.
QByteArray paddedPdf(int padding)
{
    QByteArray file("%PDF-1.4\n");
    QList<int> offsets;
    const QByteArray content("0 0 1 rg 8 8 56 56 re f\n");
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    for (int i = 0; i < objects.size(); ++i) {
        // The offset is noted before the object is added. The header takes 9 bytes, so object 1
        // starts at 9; with its 49 bytes, object 2 starts at 58. Object numbers are the list index
        // plus one, and the references between the objects rely on that order.
        offsets.append(file.size());
        file += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    // A PDF comment runs to the end of its line, so the padding must hold no line break. It stands
    // after the objects and before the table: the noted object offsets stay right, and the table's
    // own offset is taken after it.
    file += '%' + QByteArray(padding, 'x') + '\n';
    const int xref = file.size();
    file += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // A table entry has to be exactly 20 bytes long: ten digits of offset and ten more characters.
    // Offset 9 becomes "0000000009 00000 n " and a line feed; the space before the line feed is
    // part of the count.
    for (const int offset : offsets)
        file += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    file += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
            + QByteArray::number(xref) + "\n%%EOF\n";
    return file;
}

// What the process has allocated and not freed (under the address
// sanitizer, whose allocator glibc's counts do not see, the sanitizer's).
qint64 heapInUse()
{
#ifdef __SANITIZE_ADDRESS__
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    // Large blocks may be mapped on their own instead of coming from an arena; glibc then counts
    // them in hblkhd and not in uordblks. Without the sum, a document of 16 MiB could go unseen.
    return qint64(info.uordblks + info.hblkhd);
#endif
}

} // namespace

// The open document's bytes are held once, whatever poppler reads them
// through (its load from data would keep a copy of its own).
void TestLoading::bytesHeldOnce()
{
    const int padding = 16 * 1024 * 1024;
    const QString path = tmp.filePath(QStringLiteral("padded.pdf"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The objects and the table come on top of the padding, so a complete write gives more
        // than padding; a failed one gives -1. The array and the file are gone at the end of this
        // block, before the heap is first measured.
        QVERIFY(file.write(paddedPdf(padding)) > padding);
    }
    QVERIFY(showWindow(UntilExposed, false));
    // Measured once the window shows, so its own memory is not taken for the document's.
    const qint64 before = heapInUse();
    window->openFileByPath(path);
    QVERIFY(access->document());
    QVERIFY(access->pageItem() && !access->pageItem()->pixmap().isNull());
    const qint64 grown = heapInUse() - before;
    // From 16777216 up to, but not including, 25165824 bytes. One copy and the memory for showing
    // a small page fit in; a second copy would bring the growth to at least 33554432. The lower
    // bound shows that the measurement sees the bytes at all.
    QVERIFY2(grown >= padding && grown < padding + padding / 2, qPrintable(QString::number(grown)));
}

// Makes a QApplication, which the windows and dialogs need. The moc output is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestLoading)
#include "test_loading.moc"
