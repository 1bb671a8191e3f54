// The search on worker threads against the page-by-page loop over the open
// document (QUIREPANE_SEARCH_THREADS=1): the same list, entry for entry, over
// fixtures and real documents, damaged and encrypted ones too, and with
// values typed into the document's text fields; and the pages that only the
// open document can search are searched there.

#include "search_test_util.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QMap>
#include <QMutex>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace SearchTest;

namespace {

using Hits = QList<QPair<int, QRectF> >;

const char threadsVariable[] = "QUIREPANE_SEARCH_THREADS";

// A fixture, or a corpus file when the name starts with "corpus/"; empty
// when the corpus is not there.
QString documentPath(const QString &name)
{
    const QString corpus = QStringLiteral("corpus/");
    if (!name.startsWith(corpus))
        return TestSupport::fixture(name);
    return TestSupport::corpusDir().isEmpty() ? QString() : TestSupport::corpusFile(name.mid(corpus.size()));
}

QString describe(const Hits &hits)
{
    QStringList entries;
    for (const auto &hit : hits) {
        const QRectF &r = hit.second;
        entries << QStringLiteral("p%1 (%2,%3 %4x%5)").arg(hit.first).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    return entries.join(QStringLiteral(", "));
}

// The first difference between two lists, empty when they are equal.
QString difference(const Hits &single, const Hits &workers)
{
    for (int i = 0; i < qMin(single.size(), workers.size()); ++i) {
        if (single.at(i) != workers.at(i))
            return QStringLiteral("entry %1: %2 against %3")
                .arg(i).arg(describe({single.at(i)}), describe({workers.at(i)}));
    }
    if (single.size() != workers.size())
        return QStringLiteral("%1 entries against %2").arg(single.size()).arg(workers.size());
    return QString();
}

int hitsOnPage(const Hits &hits, int page)
{
    int count = 0;
    for (const auto &hit : hits)
        count += hit.first == page;
    return count;
}

// Per marked page, one entry for every time poppler reported on it: whether
// it read the page on the GUI thread.
QMutex readsLock;
QMap<int, QList<bool> > pageReads;

void recordRead(const QString &message, const QVariant &)
{
    static const QRegularExpression marker(QStringLiteral("quirepanemark(\\d+)"));
    const QRegularExpressionMatch match = marker.match(message);
    if (!match.hasMatch())
        return;
    const bool onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    QMutexLocker locker(&readsLock);
    pageReads[match.captured(1).toInt()].append(onGuiThread);
}

} // namespace

class TestParallelSearch : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sameListAsSingleLoop_data();
    void sameListAsSingleLoop();
    void typedValuesFoundAsSingleLoop_data();
    void typedValuesFoundAsSingleLoop();
    void pagesWithTextFieldsSearchedOnOpenDocument_data();
    void pagesWithTextFieldsSearchedOnOpenDocument();
    void hitsInPopplersOrderOnEachPage_data();
    void hitsInPopplersOrderOnEachPage();
    void eachSearchFlagAsPoppler_data();
    void eachSearchFlagAsPoppler();
    void fileChangedSinceOpenSearchedAsOpened();

private:
    // Searches through the search field and button with the given setting
    // of the worker threads (empty: unset) and returns the window's list.
    Hits search(const QByteArray &threads, const QString &text);
};

void TestParallelSearch::initTestCase()
{
    TestSupport::quietPoppler();
}

void TestParallelSearch::init()
{
    QVERIFY(showWindow());
}

void TestParallelSearch::cleanup()
{
    closeWindow();
    qunsetenv(threadsVariable);
    TestSupport::quietPoppler();
}

Hits TestParallelSearch::search(const QByteArray &threads, const QString &text)
{
    if (threads.isEmpty())
        qunsetenv(threadsVariable);
    else
        qputenv(threadsVariable, threads);
    access->searchEdit()->setText(text);
    access->searchButton()->click();
    return access->searchResults();
}

void TestParallelSearch::sameListAsSingleLoop_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");

    struct Row
    {
        const char *file;
        QStringList texts; // frequent, single hit, absent, spaces only, across a line end
    };
    const QList<Row> rows = {
        {"text-5p.pdf", {"the", "fox", "zebra", "   ", "lazy dog a quirk"}},
        {"sample.pdf", {"label", "hello", "zebra", " ", "size, so what"}},
        {"owner-only.pdf", {"protected", "page 2", "zebra", "  ", "page 1 this is"}},
        {"corpus/text/latex-4-pages.pdf", {"information", "gefburn", "qzxjvw", "   ", "and some nonsense"}},
        {"corpus/text/tracemonkey-14p.pdf", {"trace", "creating", "qzxjvw", " "}},
        {"corpus/text/geotopo-117p.pdf", {"offen", "einsehen", "qzxjvw"}},
        // Long: a frequent word only.
        {"corpus/text/sicp-894p.pdf", {"defining"}},
        {"corpus/damaged/broken-xref-govdocs-6p.pdf", {"section", "compiler", "qzxjvw", "the communication"}},
        {"corpus/damaged/truncated-60pct-tamreview.pdf", {"sprouts", "external", "qzxjvw"}},
        {"corpus/encrypted/enc-rc4-owner-only.pdf", {"potato", "qzxjvw"}},
        {"corpus/forms/irs-f1040-prefilled.pdf", {"attach", "foobar", "qzxjvw"}},
    };
    for (const Row &row : rows) {
        for (const QString &text : row.texts)
            QTest::newRow(qPrintable(QStringLiteral("%1: \"%2\"").arg(QLatin1String(row.file), text)))
                << QString::fromLatin1(row.file) << text;
    }
}

// With the default number of workers and with three, the list is the
// single loop's, entry for entry.
void TestParallelSearch::sameListAsSingleLoop()
{
    QFETCH(QString, file);
    QFETCH(QString, text);

    const QString path = documentPath(file);
    if (path.isEmpty())
        QSKIP("the corpus of public documents is not there");
    window->openFileByPath(path);
    QVERIFY2(access->document(), qPrintable(path));

    const Hits single = search("1", text);
    for (const QByteArray &threads : {QByteArray(), QByteArray("3")}) {
        const Hits workers = search(threads, text);
        QVERIFY2(workers == single, qPrintable(QStringLiteral("%1 workers: %2")
                                                   .arg(threads.isEmpty() ? "default" : threads.constData(),
                                                        difference(single, workers))));
    }
}

void TestParallelSearch::typedValuesFoundAsSingleLoop_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("item"); // among the page's field items
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("overwritten");
    QTest::addColumn<int>("overwrittenOnPage"); // what the page still shows of it

    QTest::newRow("single-line field") << "forms.pdf" << 1 << 0 << "Zebrafish" << "Ada" << 0;
    QTest::newRow("among pages without fields")
        << "marked-6p.pdf" << 2 << 0 << "fresh code" << "kept value" << 0;
    QTest::newRow("empty multi-line field, word of the page")
        << "marked-6p.pdf" << 5 << 0 << "quokka marker" << "marker" << 2;
    QTest::newRow("real form, word on other pages too")
        << "corpus/forms/qpdf-form-filled-3p.pdf" << 1 << 0 << "abc tomato" << "potato" << 0;
}

// A value typed into a field through the window is found on its page, and
// the value it replaced is not (where the page shows it nowhere else),
// exactly as the single loop finds them.
void TestParallelSearch::typedValuesFoundAsSingleLoop()
{
    QFETCH(QString, file);
    QFETCH(int, page);
    QFETCH(int, item);
    QFETCH(QString, typed);
    QFETCH(QString, overwritten);
    QFETCH(int, overwrittenOnPage);

    const QString path = documentPath(file);
    if (path.isEmpty())
        QSKIP("the corpus of public documents is not there");
    access->setCurrentPage(page);
    window->openFileByPath(path);
    QVERIFY2(access->document(), qPrintable(path));
    QCOMPARE(access->currentPage(), page);

    QGraphicsItem *field = access->formItems().value(item);
    QVERIFY(field);
    access->view()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(access->scene()->hasFocus());
    access->scene()->setFocusItem(field, Qt::MouseFocusReason);
    QVERIFY(field->hasFocus());
    QTest::keyClick(access->view(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(access->view(), typed);
    access->scene()->setFocusItem(nullptr, Qt::MouseFocusReason);

    for (const QString &text : {typed, overwritten}) {
        const Hits single = search("1", text);
        QCOMPARE(hitsOnPage(single, page), text == typed ? 1 : overwrittenOnPage);
        const Hits workers = search("3", text);
        QVERIFY2(workers == single, qPrintable(QStringLiteral("\"%1\": %2").arg(text, difference(single, workers))));
    }
}

void TestParallelSearch::pagesWithTextFieldsSearchedOnOpenDocument_data()
{
    QTest::addColumn<QByteArray>("threads");
    QTest::addColumn<QList<int> >("onGuiThread"); // the pages of marked-6p.pdf

    QTest::newRow("single loop") << QByteArray("1") << QList<int>{1, 2, 3, 4, 5, 6};
    QTest::newRow("three workers") << QByteArray("3") << QList<int>{2, 5};
    QTest::newRow("more workers than pages") << QByteArray("8") << QList<int>{2, 5};
}

// Each page is read once by the search: the pages with a text field on the
// GUI thread, from the open document; the others on worker threads.
void TestParallelSearch::pagesWithTextFieldsSearchedOnOpenDocument()
{
    QFETCH(QByteArray, threads);
    QFETCH(QList<int>, onGuiThread);

    QVERIFY(openFixture(QStringLiteral("marked-6p.pdf")));
    qputenv(threadsVariable, threads);
    pageReads.clear();
    Poppler::setDebugErrorFunction(recordRead, QVariant());
    Hits hits;
    QVERIFY(QMetaObject::invokeMethod(window.get(), "findText",
                                      QGenericReturnArgument("QList<QPair<int,QRectF> >", &hits),
                                      Q_ARG(QString, QStringLiteral("marker"))));
    TestSupport::quietPoppler();

    QCOMPARE(hits.size(), 6);
    QMap<int, QList<bool> > expected;
    for (int page = 1; page <= 6; ++page)
        expected[page] = {onGuiThread.contains(page)};
    QCOMPARE(pageReads, expected);
}

void TestParallelSearch::hitsInPopplersOrderOnEachPage_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("threads");

    // A dozen hits and more on every page, in two columns: poppler's order
    // within a page is neither the drawing order nor top-down.
    for (const QByteArray &threads : {QByteArray("1"), QByteArray("3")}) {
        QTest::newRow(qPrintable("scattered, threads " + threads))
            << "scattered-hits-3p.pdf" << "mark" << threads;
        QTest::newRow(qPrintable("five pages, threads " + threads)) << "text-5p.pdf" << "the" << threads;
    }
}

// The window's list, read in one pass, holds each page's hits exactly as
// poppler's own search of that page lists them, pages in order.
void TestParallelSearch::hitsInPopplersOrderOnEachPage()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QByteArray, threads);

    QVERIFY(openFixture(file));
    const Hits hits = search(threads, text);

    const std::unique_ptr<Poppler::Document> own = TestSupport::loadDocument(TestSupport::fixture(file));
    QVERIFY(own);
    int next = 0;
    int pagesWithSeveral = 0;
    for (int page = 1; page <= own->numPages(); ++page) {
        const std::unique_ptr<Poppler::Page> ownPage(own->page(page - 1));
        QVERIFY(ownPage);
        const QList<QRectF> expected = ownPage->search(text, Poppler::Page::IgnoreCase, Poppler::Page::Rotate0);
        pagesWithSeveral += expected.size() > 1;
        for (int i = 0; i < expected.size(); ++i, ++next) {
            QVERIFY2(next < hits.size(), qPrintable(QStringLiteral("page %1 hit %2 missing").arg(page).arg(i)));
            QVERIFY2(hits.at(next) == qMakePair(page, expected.at(i)),
                     qPrintable(QStringLiteral("page %1 hit %2: %3, poppler gives %4")
                                    .arg(page).arg(i)
                                    .arg(describe({hits.at(next)}), describe({qMakePair(page, expected.at(i))}))));
        }
    }
    QCOMPARE(next, hits.size());
    QVERIFY(pagesWithSeveral >= 3);
}

void TestParallelSearch::eachSearchFlagAsPoppler_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("hitsPerPage");

    const int ignoreCase = Poppler::Page::IgnoreCase;
    QTest::newRow("case kept") << "mark" << 0 << 3;
    QTest::newRow("case ignored") << "mark" << ignoreCase << 5;
    QTest::newRow("whole words") << "mark" << (ignoreCase | Poppler::Page::WholeWords) << 3;
    QTest::newRow("accents ignored") << "cafe" << (ignoreCase | Poppler::Page::IgnoreDiacritics) << 4;
    QTest::newRow("accents and case kept") << "cafe" << 0 << 1;
    // A hit over a line end gives two rectangles, one a line.
    QTest::newRow("across lines") << "rolling stone" << (ignoreCase | Poppler::Page::AcrossLines) << 2;
    QTest::newRow("not across lines") << "rolling stone" << ignoreCase << 0;
}

// With every flag poppler's page search takes, the workers' list holds each
// page's hits exactly as poppler's own search of that page lists them.
void TestParallelSearch::eachSearchFlagAsPoppler()
{
    QFETCH(QString, text);
    QFETCH(int, flags);
    QFETCH(int, hitsPerPage);

    const QString file = QStringLiteral("search-flags-4p.pdf");
    QVERIFY(openFixture(file));
    const Poppler::Page::SearchFlags searchFlags(flags);
    qputenv(threadsVariable, "3");
    const Hits hits = access->findText(text, searchFlags);

    const std::unique_ptr<Poppler::Document> own = TestSupport::loadDocument(TestSupport::fixture(file));
    QVERIFY(own);
    Hits expected;
    for (int page = 1; page <= own->numPages(); ++page) {
        const std::unique_ptr<Poppler::Page> ownPage(own->page(page - 1));
        QVERIFY(ownPage);
        const QList<QRectF> onPage = ownPage->search(text, searchFlags, Poppler::Page::Rotate0);
        QCOMPARE(onPage.size(), hitsPerPage);
        for (const QRectF &hit : onPage)
            expected.append(qMakePair(page, hit));
    }
    QVERIFY2(hits == expected, qPrintable(difference(expected, hits)));
}

// When the file has been rewritten since it was opened (here: same size and
// pages, another word), the workers search what was opened, not the file.
void TestParallelSearch::fileChangedSinceOpenSearchedAsOpened()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("text.pdf"));
    QFile source(TestSupport::fixture(QStringLiteral("text-5p.pdf")));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    {
        QFile copy(path);
        QVERIFY(copy.open(QIODevice::WriteOnly));
        QCOMPARE(copy.write(bytes), qint64(bytes.size()));
    }
    window->openFileByPath(path);
    QVERIFY(access->document());
    const Hits single = search("1", QStringLiteral("quirk"));
    QCOMPARE(single.size(), 5);

    {
        QFile rewritten(path);
        QVERIFY(rewritten.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(rewritten.write(bytes.replace("quirk", "quark")), qint64(bytes.size()));
    }
    QVERIFY(TestSupport::loadDocument(path));
    const Hits workers = search("3", QStringLiteral("quirk"));
    QVERIFY2(workers == single, qPrintable(difference(single, workers)));
}

QTEST_MAIN(TestParallelSearch)
#include "test_parallel_search.moc"
