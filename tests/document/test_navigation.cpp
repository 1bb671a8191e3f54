// Moving through the document: the page buttons at the ends and in between,
// the page edit, the CurrentPageNumber property, and the page shown after a
// load that keeps the page number.

#include "popplersupport.h"
#include "shown_window.h"
#include "testsupport.h"

#include "navigationbar.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLayout>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

using TestSupport::toolRowWidget;

// The format the page images are compared in, alpha included.
const QImage::Format compared = QImage::Format_ARGB32;

} // namespace

// Drives a shown window through page changes by click, typed number, property write and load, then
// checks the page number, the change signal, the edit's text and the drawn image. Every test first
// calls makeWindow, which fills the widget pointers the rest relies on; cleanup closes the window
// again. Several tests put a text item into the scene as a marker: drawing a page is expected to
// delete it, so its QPointer tells whether a redraw took place. Images are compared with a fresh
// poppler rendering at the window's own resolution.
class TestNavigation : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private:
    // Set by makeWindow for the current window and not reset by cleanup, so they must not be used
    // before makeWindow has returned true.
    QWidget *prevPageButton = nullptr;
    QLineEdit *pageEdit = nullptr;
    QWidget *nextPageButton = nullptr;

    // With an empty fixture nothing is opened and page is not applied, so page must then be the
    // number the window reports without a document, which the rows here take to be 1.
    bool makeWindow(const QString &fixture = QString(), int page = 1)
    {
        if (!showWindow(UntilExposed))
            return false;
        prevPageButton = toolRowWidget(window.get(), 0);
        // The cast gives null if the second widget of the row is not a line edit, so a rearranged
        // tool row fails here and not in some later check.
        pageEdit = qobject_cast<QLineEdit *>(toolRowWidget(window.get(), 1));
        nextPageButton = toolRowWidget(window.get(), 2);
        if (!prevPageButton || !pageEdit || !nextPageButton)
            return false;
        if (!fixture.isEmpty()) {
            openFixture(fixture);
            // Has to follow the load, since a page number set without a document is ignored, as
            // the "no document" row further down expects.
            window->setCurrentPageNumber(page);
        }
        // Also catches a start page the document does not have, which would leave another page
        // current.
        return access->currentPage() == page;
    }

    // setText replaces the old number, where typed keys would be added to it; Return then commits
    // the text.
    void finishPageEdit(const QString &text)
    {
        pageEdit->setText(text);
        QTest::keyClick(pageEdit, Qt::Key_Return);
    }

private slots:
    void cleanup();

    void pageButtons_data();
    void pageButtons();
    void nextShowsHighlightsOfTheNewPage();
    void typedPage_data();
    void typedPage();
    void currentPageProperty_data();
    void currentPageProperty();
    void loadKeepsOrResetsPage_data();
    void loadKeepsOrResetsPage();
};

void TestNavigation::cleanup()
{
    // Qt Test calls this after each data row, failed ones included, so no row inherits the page or
    // document of another.
    closeWindow();
}

void TestNavigation::pageButtons_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("page");

    // A row whose page equals its start expects the click to have no effect; pageButtons picks its
    // checks by that comparison.
    QTest::newRow("prev on the first page") << "text-5p.pdf" << 1 << "prev" << 1;
    QTest::newRow("next on the last page") << "text-5p.pdf" << 5 << "next" << 5;
    QTest::newRow("next on page 3") << "text-5p.pdf" << 3 << "next" << 4;
    QTest::newRow("prev on page 3") << "text-5p.pdf" << 3 << "prev" << 2;
    QTest::newRow("next onto the last page") << "text-5p.pdf" << 4 << "next" << 5;
    QTest::newRow("prev onto the first page") << "text-5p.pdf" << 2 << "prev" << 1;
    QTest::newRow("next on a one-page document") << "a4.pdf" << 1 << "next" << 1;
    QTest::newRow("next without a document") << "" << 1 << "next" << 1;
    QTest::newRow("prev without a document") << "" << 1 << "prev" << 1;
}

void TestNavigation::pageButtons()
{
    QFETCH(QString, fixture);
    QFETCH(int, start);
    QFETCH(QString, button);
    QFETCH(int, page);

    QVERIFY(makeWindow(fixture, start));
    // Taken as found, because without a document the edit need not show a page number.
    const QString editBefore = pageEdit->text();
    // QGraphicsTextItem is a QObject, which QPointer needs to become null on deletion; a plain
    // graphics item could not be watched this way.
    QPointer<QGraphicsTextItem> marker = access->scene()->addText(QStringLiteral("marker"));
    // Created after makeWindow so that the move to the start page is not counted.
    QSignalSpy pageSpy(window.get(), SIGNAL(currentPageNumberChanged(int)));

    QTest::mouseClick(button == QLatin1String("next") ? nextPageButton : prevPageButton, Qt::LeftButton);

    QCOMPARE(access->currentPage(), page);
    QCOMPARE(window->property("CurrentPageNumber").toInt(), page);
    if (page == start) {
        // Nothing happens at all: no signal, no drawing.
        QCOMPARE(pageSpy.count(), 0);
        QVERIFY(!marker.isNull());
        QCOMPARE(pageEdit->text(), editBefore);
        return;
    }
    QCOMPARE(pageSpy.count(), 1);
    QCOMPARE(pageSpy.first().first().toInt(), page);
    QCOMPARE(pageEdit->text(), QString::number(page));
    QVERIFY(marker.isNull());
    // The page drawn is the new page.
    const QImage expected =
        TestSupport::freshRendering(TestSupport::fixture(fixture), page, access->resolution(), compared);
    // Two null images compare equal, so a failed rendering could otherwise pass the comparison
    // below.
    QVERIFY(!expected.isNull());
    QVERIFY(TestSupport::shownImage(*access, compared) == expected);
}

// The highlights of the new page are painted into its image a moment after
// the page change.
void TestNavigation::nextShowsHighlightsOfTheNewPage()
{
    QVERIFY(makeWindow(QStringLiteral("text-5p.pdf")));
    auto *searchEdit = qobject_cast<QLineEdit *>(toolRowWidget(window.get(), 5));
    QVERIFY(searchEdit);
    searchEdit->setText(QStringLiteral("quirk"));
    QVERIFY(QMetaObject::invokeMethod(window.get(), "onSearchButtonClicked"));
    // Set after the search, so that Next leads to page 4 whichever page the search left showing.
    window->setCurrentPageNumber(3);
    QTest::qWait(60);

    QTest::mouseClick(nextPageButton, Qt::LeftButton);
    QCOMPARE(access->currentPage(), 4);
    const QImage plain = TestSupport::freshRendering(TestSupport::fixture(QStringLiteral("text-5p.pdf")), 4,
                                                     access->resolution(), compared);
    // Must come straight after the click with no event loop in between: once the delayed
    // highlights are painted, the image no longer equals the plain one.
    QVERIFY(TestSupport::shownImage(*access, compared) == plain);

    QRectF hit;
    for (const auto &result : access->searchResults()) {
        if (result.first == 4)
            hit = access->toSceneRectangle(result.second);
    }
    // Without a result on page 4 the rectangle stays empty and its centre would be an arbitrary
    // pixel at the origin.
    QVERIFY(!hit.isEmpty());
    const QPoint inside = hit.center().toPoint();
    // Retries while processing events, which lets the delayed painting happen.
    QTRY_VERIFY(TestSupport::shownImage(*access, compared).pixel(inside) != plain.pixel(inside));
    // Only the hit is marked.
    const QPoint outside = (hit.bottomRight() + QPointF(40, 40)).toPoint();
    // Reading a pixel outside the image gives no valid colour, so the point 40 pixels beyond the
    // hit must lie on the page.
    QVERIFY(plain.rect().contains(outside));
    QCOMPARE(TestSupport::shownImage(*access, compared).pixel(outside), plain.pixel(outside));
}

void TestNavigation::typedPage_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("page");

    QTest::newRow("to page 3") << 1 << "3" << 3;
    QTest::newRow("to the last page") << 2 << "5" << 5;
    QTest::newRow("back to page 1") << 4 << "1" << 1;
    QTest::newRow("beyond the last page") << 2 << "7" << 2;
    QTest::newRow("far beyond") << 2 << "999" << 2;
    QTest::newRow("the page shown") << 3 << "3" << 3;
    // "03" reads as 3, the page shown, yet the text must stay "03"; a rewritten edit would show
    // "3", which the row above cannot tell apart.
    QTest::newRow("leading zero, the page shown") << 3 << "03" << 3;
}

void TestNavigation::typedPage()
{
    QFETCH(int, start);
    QFETCH(QString, typed);
    QFETCH(int, page);

    QVERIFY(makeWindow(QStringLiteral("text-5p.pdf"), start));
    // Kept only to compare addresses; after a redraw it may point to a deleted item and must not
    // be dereferenced.
    QGraphicsPixmapItem *shown = access->pageItem();
    QPointer<QGraphicsTextItem> marker = access->scene()->addText(QStringLiteral("marker"));
    QSignalSpy pageSpy(window.get(), SIGNAL(currentPageNumberChanged(int)));

    finishPageEdit(typed);

    QCOMPARE(access->currentPage(), page);
    // This path draws the page directly, without the signal.
    QCOMPARE(pageSpy.count(), 0);
    if (page == start) {
        // Out of range or the same page: not drawn again, the edit keeps
        // what was typed.
        QVERIFY(!marker.isNull());
        QCOMPARE(access->pageItem(), shown);
        QCOMPARE(pageEdit->text(), typed);
    } else {
        QVERIFY(marker.isNull());
        QCOMPARE(pageEdit->text(), QString::number(page));
        QVERIFY(TestSupport::shownImage(*access, compared)
                == TestSupport::freshRendering(TestSupport::fixture(QStringLiteral("text-5p.pdf")), page,
                                               access->resolution(), compared));
    }
}

void TestNavigation::currentPageProperty_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("page");

    QTest::newRow("to page 2") << "mixed-3p.pdf" << 2 << 2;
    QTest::newRow("to the last page") << "mixed-3p.pdf" << 3 << 3;
    // Ignored values expect page 1, where makeWindow starts, and the test takes page 1 to mean
    // that nothing happened.
    QTest::newRow("0 ignored") << "mixed-3p.pdf" << 0 << 1;
    QTest::newRow("negative ignored") << "mixed-3p.pdf" << -1 << 1;
    QTest::newRow("beyond the last ignored") << "mixed-3p.pdf" << 4 << 1;
    QTest::newRow("same page ignored") << "mixed-3p.pdf" << 1 << 1;
    QTest::newRow("no document") << "" << 2 << 1;
}

void TestNavigation::currentPageProperty()
{
    QFETCH(QString, fixture);
    QFETCH(int, value);
    QFETCH(int, page);

    QVERIFY(makeWindow(fixture));
    const QMetaProperty property =
        window->metaObject()->property(window->metaObject()->indexOfProperty("CurrentPageNumber"));
    // An unknown name gives index -1 and thus an invalid property, which stops the test here.
    QVERIFY(property.isValid());
    QVERIFY(property.isReadable() && property.isWritable() && property.isStored() && property.isDesignable()
            && property.isScriptable());
    QCOMPARE(property.notifySignal().name(), QByteArray("currentPageNumberChanged"));

    QPointer<QGraphicsTextItem> marker = access->scene()->addText(QStringLiteral("marker"));
    QSignalSpy pageSpy(window.get(), SIGNAL(currentPageNumberChanged(int)));
    // True means only that the property exists and takes an int, not that the page changed: it
    // holds for the ignored values too.
    QVERIFY(window->setProperty("CurrentPageNumber", value));

    QCOMPARE(window->property("CurrentPageNumber").toInt(), page);
    QCOMPARE(access->currentPage(), page);
    if (page == 1) {
        QCOMPARE(pageSpy.count(), 0);
        QVERIFY(!marker.isNull());
        return;
    }
    QCOMPARE(pageSpy.count(), 1);
    QCOMPARE(pageSpy.first().first().toInt(), value);
    QVERIFY(marker.isNull());
    QCOMPARE(pageEdit->text(), QString::number(page));
    QVERIFY(TestSupport::shownImage(*access, compared)
            == TestSupport::freshRendering(TestSupport::fixture(fixture), page, access->resolution(),
                                           compared));
}

// A new document opens at the page number kept from the one before when it
// has that page, else at its first page.
void TestNavigation::loadKeepsOrResetsPage_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("page");

    QTest::newRow("page 3 kept") << 3 << "mixed-3p.pdf" << 3;
    // Page 4 does not exist among three, so the load falls back to page 1 and signals once; page 3
    // in the row above stays, without a signal.
    QTest::newRow("page 4 of 3: first page") << 4 << "mixed-3p.pdf" << 1;
    QTest::newRow("page 5 of 1: first page") << 5 << "a4.pdf" << 1;
    QTest::newRow("page 1 kept") << 1 << "label.pdf" << 1;
}

void TestNavigation::loadKeepsOrResetsPage()
{
    QFETCH(int, start);
    QFETCH(QString, second);
    QFETCH(int, page);

    QVERIFY(makeWindow(QStringLiteral("text-5p.pdf"), start));
    QCOMPARE(pageEdit->text(), QString::number(start));

    const QString file = TestSupport::fixture(second);
    QSignalSpy pageSpy(window.get(), SIGNAL(currentPageNumberChanged(int)));
    window->openFileByPath(file);

    // Only a move to the first page is a change of the page number.
    QCOMPARE(pageSpy.count(), page == start ? 0 : 1);
    // Guarded because first() on an empty list is not allowed, and a kept page leaves the spy
    // empty.
    if (page != start)
        QCOMPARE(pageSpy.first().first().toInt(), 1);
    QCOMPARE(access->currentPage(), page);
    QCOMPARE(window->property("CurrentPageNumber").toInt(), page);
    QCOMPARE(pageEdit->text(), QString::number(page));
    QVERIFY(access->pageItem());
    QVERIFY(TestSupport::shownImage(*access, compared)
            == TestSupport::freshRendering(file, page, access->resolution(), compared));

    // The buttons go on from there.
    QTest::mouseClick(prevPageButton, Qt::LeftButton);
    // From a kept page 3 this gives 2; after a fall back to page 1 it stays 1, where a button
    // still counting from the old page 4 would give 3.
    QCOMPARE(access->currentPage(), qMax(1, page - 1));
}

// Supplies a main with a QApplication, which widgets need; the moc file is included below because
// the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestNavigation)
#include "test_navigation.moc"
