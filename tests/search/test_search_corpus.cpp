// The search over real public documents: the hits per page match counts made
// without the viewer, for Latin, Greek, Japanese and Arabic text.
//
// Two independent counts are compared with the window's hits: poppler's own
// extracted page text (Page::text over the whole page, lower-cased,
// non-overlapping occurrences), and searchcounts.tsv beside the corpus (made
// with pdftotext the same way). A search and a text extraction can
// legitimately differ where the text layer holds ligature characters, where
// words are hyphenated across lines, or on pages with /Rotate; the words and
// documents below are ones where they agree:
// - the ligature document is counted after Unicode NFKC, because poppler's
//   search unfolds the U+FB0x ligatures that the extracted text keeps (the
//   plain count finds "officer" nowhere there);
// - the rotated Arabic document is left out: on its /Rotate 90 page the
//   whole-page text comes back empty while the search still finds the line;
// - in the frequent words chosen no occurrence is split by a line-end
//   hyphen (both counts agree page by page).

#include "search_test_util.h"

#include <QFile>
#include <QHash>
#include <QTest>

#include <memory>

using namespace SearchTest;

namespace {

// Occurrences of needle in haystack, neither lower-cased yet, counted
// without overlap.
int countOccurrences(QString haystack, QString needle, bool nfkc)
{
    if (nfkc)
        haystack = haystack.normalized(QString::NormalizationForm_KC);
    haystack = haystack.toLower();
    needle = needle.toLower();
    int count = 0;
    for (int at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.size()))
        ++count;
    return count;
}

// Per-page counts from searchcounts.tsv: file, word, page, case-insensitive
// count, the same after NFKC. Pages it does not list hold no occurrence.
QList<int> listedCounts(const QString &file, const QString &word, bool nfkc, int pages)
{
    QList<int> counts;
    for (int i = 0; i < pages; ++i)
        counts.append(0);
    QFile tsv(TestSupport::corpusFile(QStringLiteral("searchcounts.tsv")));
    if (!tsv.open(QIODevice::ReadOnly | QIODevice::Text))
        return QList<int>();
    while (!tsv.atEnd()) {
        const QStringList cells = QString::fromUtf8(tsv.readLine()).trimmed().split(QLatin1Char('\t'));
        if (cells.size() < 5 || cells.at(0) != file || cells.at(1) != word)
            continue;
        const int page = cells.at(2).toInt();
        if (page >= 1 && page <= pages)
            counts[page - 1] = cells.at(nfkc ? 4 : 3).toInt();
    }
    return counts;
}

} // namespace

class TestSearchCorpus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hitsPerPageMatchIndependentCounts_data();
    void hitsPerPageMatchIndependentCounts();
};

void TestSearchCorpus::initTestCase()
{
    if (TestSupport::corpusDir().isEmpty())
        QSKIP("the corpus of public documents is not there");
}

void TestSearchCorpus::hitsPerPageMatchIndependentCounts_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("word");  // as searchcounts.tsv lists it
    QTest::addColumn<QString>("query"); // as the operator types it
    QTest::addColumn<bool>("nfkc");

    QTest::newRow("pdfTeX, 4 pages") << QStringLiteral("text/latex-4-pages.pdf") << QStringLiteral("information")
                                     << QStringLiteral("Information") << false;
    QTest::newRow("two columns, upper case") << QStringLiteral("text/tracemonkey-14p.pdf")
                                             << QStringLiteral("outer") << QStringLiteral("OUTER") << false;
    QTest::newRow("German") << QStringLiteral("scripts/udhr-multiscript.pdf") << QStringLiteral("menschen")
                            << QStringLiteral("MENSCHEN") << false;
    QTest::newRow("Greek, upper case") << QStringLiteral("scripts/udhr-multiscript.pdf")
                                       << QString::fromUtf8("αρθρο") << QString::fromUtf8("ΑΡΘΡΟ") << false;
    QTest::newRow("Chinese") << QStringLiteral("scripts/udhr-multiscript.pdf") << QString::fromUtf8("人人")
                             << QString::fromUtf8("人人") << false;
    QTest::newRow("Japanese kana") << QStringLiteral("scripts/japanese-jo.pdf") << QString::fromUtf8("わたくし")
                                   << QString::fromUtf8("わたくし") << false;
    QTest::newRow("Japanese kanji") << QStringLiteral("scripts/japanese-cjk-1p.pdf")
                                    << QString::fromUtf8("確率") << QString::fromUtf8("確率") << false;
    QTest::newRow("Arabic") << QStringLiteral("scripts/arabic-habibi.pdf") << QString::fromUtf8("يبيب")
                            << QString::fromUtf8("يبيب") << false;
    QTest::newRow("ligatures") << QStringLiteral("scripts/ligatures-8p.pdf") << QStringLiteral("officer")
                               << QStringLiteral("officer") << true;
}

void TestSearchCorpus::hitsPerPageMatchIndependentCounts()
{
    QFETCH(QString, file);
    QFETCH(QString, word);
    QFETCH(QString, query);
    QFETCH(bool, nfkc);

    const QString path = TestSupport::corpusFile(file);
    const std::unique_ptr<Poppler::Document> document = TestSupport::loadDocument(path);
    QVERIFY2(document && !document->isLocked(), qPrintable(path));
    const int pages = document->numPages();
    QList<int> fromText;
    int total = 0;
    for (int i = 0; i < pages; ++i) {
        const std::unique_ptr<Poppler::Page> page(document->page(i));
        QVERIFY(page);
        fromText.append(countOccurrences(page->text(QRectF()), word, nfkc));
        total += fromText.last();
    }
    QVERIFY2(total > 0, "the word stands nowhere in the extracted text");
    QCOMPARE(fromText, listedCounts(file, word, nfkc, pages));

    PdfMainWindow window(true, nullptr);
    PdfMainWindowTestAccess access(&window);
    window.openFileByPath(path);
    QVERIFY(access.document());
    access.searchEdit()->setText(query);
    access.searchButton()->click();

    QList<int> fromSearch;
    for (int i = 0; i < pages; ++i)
        fromSearch.append(0);
    int previousPage = 0;
    for (const auto &hit : access.searchResults()) {
        QVERIFY(hit.first >= previousPage && hit.first >= 1 && hit.first <= pages);
        previousPage = hit.first;
        ++fromSearch[hit.first - 1];
    }
    QCOMPARE(fromSearch, fromText);
    QCOMPARE(access.resultsLabel()->text(), QStringLiteral("%1 Results").arg(total));
}

QUIREPANE_CORPUS_TEST_MAIN(TestSearchCorpus)
#include "test_search_corpus.moc"
