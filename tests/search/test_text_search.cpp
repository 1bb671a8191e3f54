// The search as the operator drives it: the count, the order of the hits,
// stepping through them across pages, the highlights painted into the page
// image, the result-number field, and the search state across loads.

#include "search_test_util.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace SearchTest;

namespace {

// The cursor shapes seen whenever poppler reports a problem; -1 stands for
// no override cursor.
QList<int> cursorsSeenByPoppler;

// Has the signature poppler's debug error hook calls. A plain function has no test object to store
// into, hence the list at file scope; the message itself is ignored, as only the cursor at that
// moment matters.
void recordCursor(const QString &, const QVariant &)
{
    const QCursor *cursor = QApplication::overrideCursor();
    cursorsSeenByPoppler.append(cursor ? int(cursor->shape()) : -1);
}

// Takes over from recordCursor once the search under test is done, so that later reports are
// printed instead of being added to the list.
void printPopplerMessage(const QString &message, const QVariant &)
{
    qDebug() << message;
}

// A two-page document with "cursor" on both pages; the content of page 2
// ends with an operator poppler does not know, which it reports whenever it
// reads that page, and so while the search goes over it.
bool writeDocumentWithOddSecondPage(const QString &path)
{
    const QByteArray text = "BT /F1 24 Tf 72 700 Td (cursor) Tj ET";
    const QByteArray oddText = text + " quirepaneunknownop";
    // Wraps page content as a stream object. /Length counts the content bytes alone, without the
    // line break before endstream: 37 for the plain text, 56 with the unknown operator and its
    // leading space.
    auto stream = [](const QByteArray &content) {
        return "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content
            + "\nendstream";
    };
    const QByteArray resources = "/MediaBox [0 0 595 842] /Resources << /Font << /F1 7 0 R >> >>";
    // An object's number is its index plus one, and the references inside the strings rely on that
    // order: pages 3 and 5, their contents 4 and 6, the shared font 7. Inserting an object in the
    // middle means renumbering the references.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R " + resources + " /Contents 4 0 R >>",
        stream(text),
        "<< /Type /Page /Parent 2 0 R " + resources + " /Contents 6 0 R >>",
        stream(oddText),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the object's first
        // byte. The first one is 9, the length of the header line.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const int xref = pdf.size();
    // The table counts one entry more than there are objects, 8 for 7, because entry 0 is the head
    // of the free list.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // The format wants entries of exactly 20 bytes, so the offset is padded to ten digits, 9
    // becoming 0000000009, and the space before the line break belongs to the entry.
    for (int offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    QFile file(path);
    // A file that cannot be opened and a write that takes fewer bytes than the document both give
    // false. The QFile closes itself on leaving the function.
    return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size();
}

} // namespace

// Qt Test calls the private slots one by one and takes the rows of a test from the slot of the
// same name with _data. QObject has to stay the first base class, as moc requires it.
class TestTextSearch : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so no row inherits the search of another. If its
    // check fails, Qt Test skips the test function it was preparing.
    void init();
    void cleanup();

    void hitsFollowPagesAndWords_data();
    void hitsFollowPagesAndWords();
    void textFoundNowhereKeepsPageAndNumber();
    void emptyTextClearsTheSearch();
    void steppingPaintsCurrentAndOtherHits();
    void hitsArePaintedOncePerRendering();
    void typedResultNumber_data();
    void typedResultNumber();
    void stateSurvivesLoad_data();
    void stateSurvivesLoad();
    void noDocumentFindsNothing();
    void busyCursorOnlyWhileSearching_data();
    void busyCursorOnlyWhileSearching();
    void busyCursorDuringSearch();

private:
    void search(const QString &text);
    // Empty when the page image shows the hits of the current page, the hit
    // numbered current orange and the others grey, over a fresh rendering.
    QString highlightMismatch(const QString &path, int current);
    // Empty when the page image is a fresh rendering at the hits of the page.
    QString unpaintedMismatch(const QString &path, const QList<QPair<int, QRectF> > &hits);
};

void TestTextSearch::init()
{
    QVERIFY(showWindow(UntilExposed));
}

void TestTextSearch::cleanup()
{
    closeWindow();
    // Override cursors form a stack, and a failed check leaves its test at once, possibly with a
    // cursor still set. Popping until none is left keeps that from failing the next row.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// The callers read the hits, the label and the fields right after this returns, without waiting,
// so they rely on the search finishing inside the click.
void TestTextSearch::search(const QString &text)
{
    access->searchEdit()->setText(text);
    access->searchButton()->click();
}

// Reports a mismatch as text because QVERIFY expands to a plain return, which a function with a
// result cannot use. After a step the callers poll it with QTRY_VERIFY2, since the highlights
// arrive later than the page.
QString TestTextSearch::highlightMismatch(const QString &path, int current)
{
    const int page = access->currentPage();
    const QImage fresh = TestSupport::freshRendering(path, page, access->resolution());
    const QImage shown = TestSupport::shownImage(*access);
    // Equal sizes are what make a pixel position mean the same spot in both images; without a page
    // image there is nothing to compare.
    if (fresh.isNull() || shown.size() != fresh.size())
        return QStringLiteral("no page image of the size of a fresh rendering");
    const QList<QPair<int, QRectF> > hits = access->searchResults();
    // The list holds the hits of the whole document, while result numbers start at 1. For
    // \"alpha\" with current 2 on page 2, index 1 must be orange, indexes 0 and 2 grey, and index
    // 3 is skipped as it lies on page 5.
    for (int i = 0; i < hits.size(); ++i) {
        if (hits.at(i).first != page)
            continue;
        const QPoint centre = access->toSceneRectangle(hits.at(i).second).center().toPoint();
        // The expected colour is mixed from the fresh pixel at the same spot, so the check holds
        // whether the centre of the word falls on ink or on paper.
        const QRgb expected = blended(fresh.pixel(centre), i + 1 == current ? currentHitColor() : otherHitColor());
        if (!sameColour(shown.pixel(centre), expected))
            return QStringLiteral("hit %1 on page %2: %3, expected %4")
                .arg(i + 1).arg(page).arg(describe(shown.pixel(centre)), describe(expected));
    }
    // Paper far from any hit stays as rendered.
    if (shown.pixel(3, 3) != fresh.pixel(3, 3))
        return QStringLiteral("the page corner is painted");
    return QString();
}

// The hits are passed in because a search that finds nothing has already emptied the window's own
// list, and looping over that would check nothing. Hits on other pages are skipped, and the pixels
// must be exactly equal.
QString TestTextSearch::unpaintedMismatch(const QString &path, const QList<QPair<int, QRectF> > &hits)
{
    const int page = access->currentPage();
    const QImage fresh = TestSupport::freshRendering(path, page, access->resolution());
    const QImage shown = TestSupport::shownImage(*access);
    if (fresh.isNull() || shown.size() != fresh.size())
        return QStringLiteral("no page image of the size of a fresh rendering");
    for (const auto &hit : hits) {
        if (hit.first != page)
            continue;
        const QPoint centre = access->toSceneRectangle(hit.second).center().toPoint();
        if (shown.pixel(centre) != fresh.pixel(centre))
            return QStringLiteral("painted at %1,%2").arg(centre.x()).arg(centre.y());
    }
    return QString();
}

// The rows carry no counts; the test takes those from the fixture data. \"quirk\" covers a first
// hit on page 1, \"alpha\" one that makes the window leave page 1.
void TestTextSearch::hitsFollowPagesAndWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("byReturnKey");

    QTest::newRow("lower case, button") << QStringLiteral("alpha") << false;
    QTest::newRow("upper case, return key") << QStringLiteral("ALPHA") << true;
    QTest::newRow("mixed case") << QStringLiteral("aLpHa") << false;
    QTest::newRow("on every page, first page too") << QStringLiteral("quirk") << true;
}

// The hits come page by page in the numbers of fixtures.json, whatever the
// case of the search text, and each lies on one word of poppler's own text
// layer that reads as the search text.
void TestTextSearch::hitsFollowPagesAndWords()
{
    QFETCH(QString, text);
    QFETCH(bool, byReturnKey);

    window->openFileByPath(textDocument());
    const QList<int> perPage = wordCountPerPage(QStringLiteral("text-5p.pdf"), text);
    QCOMPARE(perPage.size(), 5);
    QList<int> expectedPages;
    // Turns counts per page into one page number per hit: 0, 3, 0, 0, 1 for \"alpha\" becomes 2,
    // 2, 2, 5, the order the hits must have.
    for (int i = 0; i < perPage.size(); ++i) {
        for (int n = 0; n < perPage.at(i); ++n)
            expectedPages.append(i + 1);
    }
    // An empty expectation would make first() below invalid and would let a search that finds
    // nothing pass.
    QVERIFY(!expectedPages.isEmpty());

    // The search is spelled out here instead of calling search(), which can only click the button.
    access->searchEdit()->setText(text);
    if (byReturnKey)
        QTest::keyClick(access->searchEdit(), Qt::Key_Return);
    else
        access->searchButton()->click();

    const QList<QPair<int, QRectF> > hits = access->searchResults();
    QList<int> pages;
    for (const auto &hit : hits)
        pages.append(hit.first);
    QCOMPARE(pages, expectedPages);
    QCOMPARE(access->resultsLabel()->text(), QStringLiteral("%1 Results").arg(expectedPages.size()));
    QCOMPARE(access->resultIndexEdit()->text(), QStringLiteral("1"));
    QCOMPARE(access->currentPage(), expectedPages.first());
    QCOMPARE(access->pageEdit()->text(), QString::number(expectedPages.first()));

    for (int page = 1; page <= 5; ++page) {
        const QList<WordBox> words = wordBoxes(textDocument(), page);
        // Word indexes start again on each page, so the used ones are kept per page. With the
        // counts already compared, this ties each hit to a word of its own.
        QList<int> used;
        for (const auto &hit : hits) {
            if (hit.first != page)
                continue;
            int match = -1;
            for (int w = 0; w < words.size(); ++w) {
                // The centre of the hit is tested, not its whole rectangle, so the two boxes need
                // not agree to the last fraction. Both texts are lowered, as the row may be in
                // capitals.
                if (words.at(w).text.toLower() == text.toLower() && words.at(w).box.contains(hit.second.center()))
                    match = w;
            }
            QVERIFY2(match >= 0, qPrintable(QStringLiteral("a hit on page %1 lies on no word \"%2\"").arg(page).arg(text)));
            QVERIFY2(!used.contains(match), "two hits on one word");
            used.append(match);
        }
    }
}

void TestTextSearch::textFoundNowhereKeepsPageAndNumber()
{
    window->openFileByPath(textDocument());
    search(QStringLiteral("alpha"));
    access->nextResultButton()->click();
    QCOMPARE(access->resultIndexEdit()->text(), QStringLiteral("2"));
    // Kept before the next search replaces the list; these are the places that must be free of
    // paint afterwards.
    const QList<QPair<int, QRectF> > alphaHits = access->searchResults();
    // Waits until the hits are really painted. Without this the later check for an unpainted page
    // could pass just because no highlight had run yet.
    QTRY_VERIFY2(highlightMismatch(textDocument(), 2).isEmpty(), qPrintable(highlightMismatch(textDocument(), 2)));

    search(QStringLiteral("zebra"));
    QVERIFY(access->searchResults().isEmpty());
    QCOMPARE(access->resultsLabel()->text(), QStringLiteral("0 Results"));
    // A text that is not found leaves the old number standing, unlike an empty search text, which
    // clears the field.
    QCOMPARE(access->resultIndexEdit()->text(), QStringLiteral("2"));
    QCOMPARE(access->currentPage(), 2);
    QCOMPARE(access->pageEdit()->text(), QStringLiteral("2"));
    // The page was rendered afresh before the search: the old hits are gone.
    QVERIFY2(unpaintedMismatch(textDocument(), alphaHits).isEmpty(),
             qPrintable(unpaintedMismatch(textDocument(), alphaHits)));

    // With no hits there is nothing to step to, so the number becomes neither 3 nor 1 and the page
    // stays.
    access->nextResultButton()->click();
    access->prevResultButton()->click();
    QCOMPARE(access->resultIndexEdit()->text(), QStringLiteral("2"));
    QCOMPARE(access->currentPage(), 2);
}

void TestTextSearch::emptyTextClearsTheSearch()
{
    window->openFileByPath(textDocument());
    search(QStringLiteral("alpha"));
    access->nextResultButton()->click();
    // The highlights have to be on the page first, or their absence after the empty search would
    // prove nothing.
    QTRY_VERIFY2(highlightMismatch(textDocument(), 2).isEmpty(), qPrintable(highlightMismatch(textDocument(), 2)));
    const QList<QPair<int, QRectF> > alphaHits = access->searchResults();

    search(QString());
    QVERIFY(access->searchResults().isEmpty());
    QCOMPARE(access->resultsLabel()->text(), QStringLiteral("0 Results"));
    // An empty field compares equal to a null QString, so this only asks that no number is left.
    QCOMPARE(access->resultIndexEdit()->text(), QString());
    QCOMPARE(access->currentPage(), 2);
    QVERIFY2(unpaintedMismatch(textDocument(), alphaHits).isEmpty(),
             qPrintable(unpaintedMismatch(textDocument(), alphaHits)));
}

// "alpha": three hits on page 2, one on page 5.
void TestTextSearch::steppingPaintsCurrentAndOtherHits()
{
    window->openFileByPath(textDocument());
    search(QStringLiteral("alpha"));
    QCOMPARE(access->searchResults().size(), 4);

    struct Step
    {
        QPushButton *button;
        int number;
        int page;
    };
    // The first row has no button: it checks the state the search itself leaves, hit 1 on page 2.
    // The others depend on the row before them, so their order matters.
    const QList<Step> steps = {
        {nullptr, 1, 2},
        {access->nextResultButton(), 2, 2},
        {access->nextResultButton(), 3, 2},
        {access->nextResultButton(), 4, 5},
        {access->nextResultButton(), 4, 5}, // no wrap-around past the last hit
        {access->prevResultButton(), 3, 2},
        {access->prevResultButton(), 2, 2},
        {access->prevResultButton(), 1, 2},
        {access->prevResultButton(), 1, 2}, // nor before the first
    };
    int stepNumber = 0;
    for (const Step &step : steps) {
        const QString where = QStringLiteral("step %1").arg(stepNumber++);
        if (step.button) {
            // Read before the click to tell a real step from one stopped at either end. From 4 to
            // 4 no new rendering is demanded, and the page may still carry its highlights, so the
            // unpainted check is left out. It must come straight after the click, before
            // QTRY_VERIFY2 lets the highlight timers run.
            const int before = access->resultIndexEdit()->text().toInt();
            step.button->click();
            if (before != step.number) {
                // The page is rendered afresh at once; the highlights follow.
                QVERIFY2(unpaintedMismatch(textDocument(), access->searchResults()).isEmpty(), qPrintable(where));
            }
        }
        QCOMPARE(access->resultIndexEdit()->text(), QString::number(step.number));
        QCOMPARE(access->currentPage(), step.page);
        QCOMPARE(access->pageEdit()->text(), QString::number(step.page));
        QTRY_VERIFY2(highlightMismatch(textDocument(), step.number).isEmpty(),
                     qPrintable(where + QLatin1String(": ") + highlightMismatch(textDocument(), step.number)));
    }

    // A zoom paints the hits again at the new scale.
    const double before = access->scale();
    // Called by name through the meta-object, which returns false if no such slot takes a bool.
    // The call runs directly in this thread, so the scale can be compared on the next line.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "onZoomChanged", Q_ARG(bool, true)));
    QVERIFY(access->scale() > before);
    QTRY_VERIFY2(highlightMismatch(textDocument(), 1).isEmpty(), qPrintable(highlightMismatch(textDocument(), 1)));
}

// Steps within the highlight delay leave several highlight timers for one
// rendering of the page; every one after the first paints nothing.
void TestTextSearch::hitsArePaintedOncePerRendering()
{
    window->openFileByPath(textDocument());
    search(QStringLiteral("alpha"));
    QTRY_VERIFY2(highlightMismatch(textDocument(), 1).isEmpty(), qPrintable(highlightMismatch(textDocument(), 1)));

    // Highlights are blended over the page, so a second coat would shift the colour away from one
    // blend over a fresh rendering. That is how highlightMismatch notices a repeated painting.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "highlightPageResults"));
    QVERIFY(QMetaObject::invokeMethod(window.get(), "highlightPageResults"));
    QVERIFY2(highlightMismatch(textDocument(), 1).isEmpty(), qPrintable(highlightMismatch(textDocument(), 1)));

    // A fresh rendering takes the hits again.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "refreshImage"));
    // If the page still counted as painted after the refresh, this call would do nothing and the
    // hits would be missing from the new image.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "highlightPageResults"));
    QVERIFY2(highlightMismatch(textDocument(), 1).isEmpty(), qPrintable(highlightMismatch(textDocument(), 1)));
}

void TestTextSearch::typedResultNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("next");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("page");

    // "alpha": hits 1 to 3 on page 2, hit 4 on page 5.
    QTest::newRow("2, next") << QStringLiteral("2") << true << QStringLiteral("3") << 2;
    QTest::newRow("3, next") << QStringLiteral("3") << true << QStringLiteral("4") << 5;
    QTest::newRow("0, next") << QStringLiteral("0") << true << QStringLiteral("1") << 2;
    QTest::newRow("not a number reads 0") << QStringLiteral("abc") << true << QStringLiteral("1") << 2;
    // Typing alone does not move the window: hit 4 is on page 5, but the page remains 2, where the
    // search left it.
    QTest::newRow("last, next") << QStringLiteral("4") << true << QStringLiteral("4") << 2;
    QTest::newRow("beyond, next") << QStringLiteral("9") << true << QStringLiteral("9") << 2;
    QTest::newRow("negative, next") << QStringLiteral("-1") << true << QStringLiteral("-1") << 2;
    QTest::newRow("one beyond, previous") << QStringLiteral("5") << false << QStringLiteral("4") << 5;
    QTest::newRow("two beyond, previous") << QStringLiteral("6") << false << QStringLiteral("6") << 2;
    QTest::newRow("3, previous") << QStringLiteral("3") << false << QStringLiteral("2") << 2;
    QTest::newRow("first, previous") << QStringLiteral("1") << false << QStringLiteral("1") << 2;
}

void TestTextSearch::typedResultNumber()
{
    QFETCH(QString, typed);
    QFETCH(bool, next);
    QFETCH(QString, number);
    QFETCH(int, page);

    window->openFileByPath(textDocument());
    search(QStringLiteral("alpha"));
    QTRY_VERIFY(highlightMismatch(textDocument(), 1).isEmpty());

    access->resultIndexEdit()->clear();
    QTest::keyClicks(access->resultIndexEdit(), typed);
    // Makes sure the field accepted the keys as typed, including letters and a minus sign;
    // otherwise the row would test another input.
    QCOMPARE(access->resultIndexEdit()->text(), typed);
    (next ? access->nextResultButton() : access->prevResultButton())->click();

    QCOMPARE(access->resultIndexEdit()->text(), number);
    QCOMPARE(access->currentPage(), page);
    QCOMPARE(access->pageEdit()->text(), QString::number(page));
    // When the step is refused, the field may name a hit that is not the painted one, as with 4,
    // or no hit at all, as with 9, so the colours are compared only after a real step.
    if (number != typed) {
        QTRY_VERIFY2(highlightMismatch(textDocument(), number.toInt()).isEmpty(),
                     qPrintable(highlightMismatch(textDocument(), number.toInt())));
    }
}

void TestTextSearch::stateSurvivesLoad_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("next");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("page");

    // "quirk" has one hit per page of text-5p.pdf; the window stands on hit 3
    // (page 3) when the other document is opened. A step to a hit whose page
    // that document lacks changes nothing; page 0 means "the page the load
    // left".
    QTest::newRow("one page, next") << QStringLiteral("a4.pdf") << true << QStringLiteral("3") << 0;
    QTest::newRow("one page, previous") << QStringLiteral("a4.pdf") << false << QStringLiteral("3") << 0;
    QTest::newRow("three pages, previous") << QStringLiteral("forms.pdf") << false << QStringLiteral("2") << 2;
    QTest::newRow("three pages, next") << QStringLiteral("forms.pdf") << true << QStringLiteral("3") << 0;
    QTest::newRow("failed load, next") << QStringLiteral("not-a-pdf.pdf") << true << QStringLiteral("3") << 0;
    QTest::newRow("failed load, previous") << QStringLiteral("not-a-pdf.pdf") << false << QStringLiteral("3") << 0;
}

void TestTextSearch::stateSurvivesLoad()
{
    QFETCH(QString, file);
    QFETCH(bool, next);
    QFETCH(QString, number);
    QFETCH(int, page);

    window->openFileByPath(textDocument());
    search(QStringLiteral("quirk"));
    // The search stands on hit 1, and two steps bring it to hit 3 on page 3.
    access->nextResultButton()->click();
    access->nextResultButton()->click();
    QCOMPARE(access->resultIndexEdit()->text(), QStringLiteral("3"));
    const QList<QPair<int, QRectF> > hits = access->searchResults();
    QCOMPARE(hits.size(), 5);
    // Let the highlights of the steps run before the other document comes.
    QTest::qWait(300);

    openFixture(file);
    QCOMPARE(access->searchResults(), hits);
    QCOMPARE(access->resultsLabel()->text(), QStringLiteral("5 Results"));
    QCOMPARE(access->resultIndexEdit()->text(), QStringLiteral("3"));
    // Remembered instead of assumed, so the rows with page 0 can demand that the refused step
    // leaves both the page and its field as the load set them.
    const int pageAfterLoad = access->currentPage();
    const QString pageTextAfterLoad = access->pageEdit()->text();
    if (access->document()) {
        QVERIFY(pageAfterLoad >= 1 && pageAfterLoad <= access->document()->numPages());
    }

    (next ? access->nextResultButton() : access->prevResultButton())->click();
    QCOMPARE(access->resultIndexEdit()->text(), number);
    if (page == 0) {
        QCOMPARE(access->currentPage(), pageAfterLoad);
        QCOMPARE(access->pageEdit()->text(), pageTextAfterLoad);
    } else {
        QCOMPARE(access->currentPage(), page);
        QCOMPARE(access->pageEdit()->text(), QString::number(page));
    }
    // What is shown is the current page of the open document.
    if (access->document()) {
        QVERIFY(access->pageItem());
        QVERIFY(TestSupport::shownImage(*access)
                == TestSupport::freshRendering(TestSupport::fixture(file), access->currentPage(),
                                               access->resolution()));
    } else {
        QVERIFY(!access->pageItem());
    }
    // A highlight runs on whatever is shown, or on nothing.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "highlightPageResults"));
}

void TestTextSearch::noDocumentFindsNothing()
{
    search(QStringLiteral("alpha"));
    QVERIFY(access->searchResults().isEmpty());
    QCOMPARE(access->resultsLabel()->text(), QStringLiteral("0 Results"));
    QCOMPARE(access->resultIndexEdit()->text(), QString());
    QCOMPARE(access->currentPage(), 1);

    // Without hits the empty field must stay empty; a step must not turn it into 1.
    access->nextResultButton()->click();
    access->prevResultButton()->click();
    QCOMPARE(access->currentPage(), 1);
    QCOMPARE(access->resultIndexEdit()->text(), QString());

    // Highlighting and selecting without a page item do nothing.
    QVERIFY(!access->pageItem());
    QVERIFY(QMetaObject::invokeMethod(window.get(), "highlightPageResults"));
    QVERIFY(QMetaObject::invokeMethod(window.get(), "onSelectedRect", Q_ARG(QRect, QRect(0, 0, 800, 800))));
    QVERIFY(!access->pageItem());
    QCOMPARE(access->selectedText(), QString());
}

void TestTextSearch::busyCursorOnlyWhileSearching_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ownCursor");

    QTest::newRow("found") << QStringLiteral("text-5p.pdf") << QStringLiteral("alpha") << false;
    QTest::newRow("found nowhere") << QStringLiteral("text-5p.pdf") << QStringLiteral("zebra") << false;
    // The empty file name means that no document is opened before the search.
    QTest::newRow("no document") << QString() << QStringLiteral("alpha") << false;
    QTest::newRow("over a cursor set before") << QStringLiteral("text-5p.pdf") << QStringLiteral("alpha") << true;
}

// The busy cursor goes when the search ends, and takes nothing else with it.
void TestTextSearch::busyCursorOnlyWhileSearching()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(bool, ownCursor);

    if (!file.isEmpty())
        openFixture(file);
    // Set before the search so that the busy cursor is stacked on top of it.
    if (ownCursor)
        QApplication::setOverrideCursor(Qt::PointingHandCursor);
    search(text);
    // If the search popped one cursor too many, none would be left here; if it popped too few, its
    // own shape would still be on top. After the test removes its own cursor, the stack must be
    // empty.
    if (ownCursor) {
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
        QApplication::restoreOverrideCursor();
    }
    QVERIFY(!QApplication::overrideCursor());
}

// poppler's error report runs inside the search of the odd page: it sees the
// cursor the operator sees meanwhile.
void TestTextSearch::busyCursorDuringSearch()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("odd-second-page.pdf"));
    QVERIFY(writeDocumentWithOddSecondPage(path));

    window->openFileByPath(path);
    QVERIFY(access->document());
    // \"cursor\" is also on page 1, so the first hit keeps the window there and the odd page 2 is
    // searched without being shown.
    QCOMPARE(access->currentPage(), 1);

    // The recorder is installed only after the document is open, so reports made while loading do
    // not count.
    cursorsSeenByPoppler.clear();
    Poppler::setDebugErrorFunction(recordCursor, QVariant());
    search(QStringLiteral("cursor"));
    // Replaced before the checks, since a failing one leaves the function and the hook, which is
    // global to the process, would go on recording.
    Poppler::setDebugErrorFunction(printPopplerMessage, QVariant());

    QCOMPARE(access->searchResults().size(), 2);
    QCOMPARE(access->currentPage(), 1);
    // With nothing recorded the loop below would pass without having checked a single cursor.
    QVERIFY2(!cursorsSeenByPoppler.isEmpty(), "poppler reported nothing while searching");
    for (int shape : cursorsSeenByPoppler)
        QCOMPARE(shape, int(Qt::WaitCursor));
    QVERIFY(!QApplication::overrideCursor());
}

// Supplies main() with the application object that widgets and override cursors need. The moc
// output is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestTextSearch)
#include "test_text_search.moc"
