// Rendering the current page into the scene: scene size and resolution at
// the zoom percentage and in fit mode, the zoom steps, the coordinate
// conversions, pages out of range or not creatable, the page image against
// poppler's own rendering, and no use of a page item that a scene clear has
// deleted.

#include "popplersupport.h"
#include "shown_window.h"
#include "testsupport.h"

#include "navigationbar.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Drives a shown main window through page changes, zoom clicks and direct calls, then compares its
// state with values worked out apart from it. The free helpers find controls and compute the
// expected fit scale and scene size, while makeWindow and click put the window into the state a
// row needs. Most tables pair a file and page with expected numbers. Where a test must know
// whether the scene was cleared, it plants a text item as a marker: a QPointer to it turns null
// once the clear deletes it. The log is captured only after the setup, so that setup messages do
// not count.
const double viewWidth = 1024.0;
// Width and height of the area a page is fitted into. The numbers in sceneFitted_data follow from
// them, so a change in the window's layout means changing both constants and that table.
const double viewHeight = 462.0;

NavigationBar *navigationBar(PdfMainWindow *window)
{
    return window->findChild<NavigationBar *>(QStringLiteral("navigationFrame"));
}

// The tool row is addressed by position: 0 is the previous page button, 1 this edit, 2 the next
// page button. The result is null when the widget at 1 is not a line edit.
QLineEdit *pageEdit(PdfMainWindow *window)
{
    return qobject_cast<QLineEdit *>(TestSupport::toolRowWidget(window, 1));
}

// A missing bar gives null just as a missing button does, so click reports false and the test
// fails instead of crashing.
QPushButton *barControl(PdfMainWindow *window, const char *objectName)
{
    NavigationBar *bar = navigationBar(window);
    return bar ? bar->findChild<QPushButton *>(QLatin1String(objectName)) : nullptr;
}

// The tighter side decides, and 0.01 is taken off the scale to leave a margin. For A4 (595.28 x
// 841.89) the height wins: 462 / 841.89 = 0.5488, so the scale is 0.5388 and the page becomes 320
// x 453. Both sides of the size must be above zero.
double fitScale(const QSizeF &size)
{
    return std::min(viewWidth / size.width(), viewHeight / size.height()) - 0.01;
}

// Each side is truncated on its own, not rounded: A4 at 2.2 gives 1309.6 x 1852.2, hence 1309 x
// 1852.
QSize sceneSize(const QSizeF &size, double scale)
{
    return QSize(int(scale * size.width()), int(scale * size.height()));
}

// The tolerance is absolute because some expected coordinates are zero, where a relative
// comparison would leave no room for rounding errors.
bool sameRect(const QRectF &a, const QRectF &b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9
        && std::abs(a.width() - b.width()) < 1e-9 && std::abs(a.height() - b.height()) < 1e-9;
}

// A page tree that claims three pages but holds one: poppler opens the file,
// counts three pages and cannot create pages 2 and 3.
const char shortPageTree[] = "%PDF-1.4\n"
                             "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                             "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 3 >> endobj\n"
                             "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >> endobj\n"
                             "trailer << /Root 1 0 R >>\n"
                             "%%EOF\n";

} // namespace

// Qt Test runs the private slots: initTestCase once at the start, cleanup after each data row, and
// every other slot as a test fed by the _data slot of the same name. Helpers such as makeWindow
// and click must therefore stay outside the slots section. The window and the access to its inner
// state come from the ShownWindow base.
class TestRendering : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private:
    // Lives as long as the test object and removes its directory at the end, so the file written
    // by initTestCase stays there for all tests.
    QTemporaryDir temporary;
    // Filled in by initTestCase, which runs before the _data slots; pageThatCannotBeCreated_data
    // relies on that order when it puts the path into its table.
    QString shortTreeFile;

    // Returns a bool instead of using QVERIFY, since that macro returns without a value and so
    // only suits void functions. Without a file the window must still report page 1 as current, so
    // a window with no document passes with the default page.
    bool makeWindow(const QString &file = QString(), int page = 1)
    {
        if (!showWindow(UntilExposed))
            return false;
        if (!file.isEmpty()) {
            window->openFileByPath(file);
            if (page != 1)
                window->setCurrentPageNumber(page);
        }
        // Guards the tests' starting point: a load that failed or a page change that was refused
        // shows up here and not as a puzzling mismatch later.
        return access->currentPage() == page && (file.isEmpty() || access->document());
    }

    // Taps a control of the navigation bar; false when there is none.
    // Called as QVERIFY(click(...)).
    bool click(const char *control)
    {
        QPushButton *button = barControl(window.get(), control);
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

private slots:
    void initTestCase();
    void cleanup();

    void sceneAtZoomPercent_data();
    void sceneAtZoomPercent();
    void sceneFitted_data();
    void sceneFitted();
    void zoomSteps_data();
    void zoomSteps();
    void zoomWithoutDocument_data();
    void zoomWithoutDocument();
    void coordinates_data();
    void coordinates();
    void denormalize_data();
    void denormalize();
    void showPageOutOfRange_data();
    void showPageOutOfRange();
    void imageIsPopplersRendering_data();
    void imageIsPopplersRendering();
    void pageThatCannotBeCreated_data();
    void pageThatCannotBeCreated();
    void noStalePageItem_data();
    void noStalePageItem();
    void corpusPageSizes_data();
    void corpusPageSizes();
};

void TestRendering::initTestCase()
{
    // Some real documents are damaged; poppler's repair notes are no failures.
    TestSupport::quietPoppler();

    QVERIFY(temporary.isValid());
    shortTreeFile = temporary.filePath(QStringLiteral("short-page-tree.pdf"));
    QFile file(shortTreeFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(shortPageTree);
    // The content must be on disk before poppler opens the file by its path.
    file.close();
    const std::unique_ptr<Poppler::Document> document = TestSupport::loadDocument(shortTreeFile);
    QVERIFY(document);
    // Checks the premise of the tests that use this file: three pages counted, the first
    // creatable, the second not. The index is zero-based, so page(1) is page 2 of the window.
    QCOMPARE(document->numPages(), 3);
    QVERIFY(std::unique_ptr<Poppler::Page>(document->page(0)));
    QVERIFY(!std::unique_ptr<Poppler::Page>(document->page(1)));
}

void TestRendering::cleanup()
{
    // A failed check leaves the test function at once, so closing belongs here, where it also
    // happens after a failure and the next row starts with a new window.
    closeWindow();
}

void TestRendering::sceneAtZoomPercent_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("page");
    QTest::addColumn<QSize>("scene");

    // 2.2 times the size in points, each side truncated.
    QTest::newRow("A4") << "a4.pdf" << 1 << QSize(1309, 1852);
    QTest::newRow("Letter") << "letter.pdf" << 1 << QSize(1346, 1742);
    QTest::newRow("A4 landscape") << "a4-landscape.pdf" << 1 << QSize(1852, 1309);
    QTest::newRow("label") << "label.pdf" << 1 << QSize(633, 316);
    QTest::newRow("mixed, Letter page") << "mixed-3p.pdf" << 2 << QSize(1346, 1742);
    QTest::newRow("mixed, landscape page") << "mixed-3p.pdf" << 3 << QSize(1852, 1309);
}

// Checks the state right after loading, with no zoom click: 220 percent is the starting value, so
// the scale is 2.2 and the resolution 2.2 * 72 = 158.4.
void TestRendering::sceneAtZoomPercent()
{
    QFETCH(QString, fixture);
    QFETCH(int, page);
    QFETCH(QSize, scene);

    QVERIFY(makeWindow(TestSupport::fixture(fixture), page));
    QCOMPARE(access->zoomPercent(), 220);
    QVERIFY(!access->zoomFit());
    QCOMPARE(access->scale(), 2.2);
    QCOMPARE(access->resolution(), 158.4);
    QCOMPARE(access->scene()->sceneRect(), QRectF(QPointF(0, 0), QSizeF(scene)));
    QGraphicsPixmapItem *item = access->pageItem();
    QVERIFY(item);
    QCOMPARE(item->pos(), QPointF(0, 0));
    // In ascending order the first item is the bottom one, so the page image lies beneath anything
    // else drawn on the page. value(0) gives null for an empty scene, and the cast is there
    // because QCOMPARE wants both sides of one type.
    QCOMPARE(access->scene()->items(Qt::AscendingOrder).value(0), static_cast<QGraphicsItem *>(item));
    QVERIFY(!item->pixmap().isNull());
    // The image is rendered at 158.4 dpi: about the scene size.
    QVERIFY(std::abs(item->pixmap().width() - scene.width()) <= 1);
    // One pixel of difference is allowed since the scene truncates its sides while the image may
    // be rounded up: 1309.6 is 1309 in the scene but can be 1310 in the image.
    QVERIFY(std::abs(item->pixmap().height() - scene.height()) <= 1);
    QCOMPARE(pageEdit(window.get())->text(), QString::number(page));
}

void TestRendering::sceneFitted_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("page");
    QTest::addColumn<QSize>("scene");

    QTest::newRow("A4") << "a4.pdf" << 1 << QSize(320, 453);
    QTest::newRow("Letter") << "letter.pdf" << 1 << QSize(350, 454);
    QTest::newRow("A4 landscape") << "a4-landscape.pdf" << 1 << QSize(644, 456);
    QTest::newRow("label") << "label.pdf" << 1 << QSize(921, 460);
    // Each page is fitted by its own size.
    QTest::newRow("mixed, A4 page") << "mixed-3p.pdf" << 1 << QSize(320, 453);
    QTest::newRow("mixed, Letter page") << "mixed-3p.pdf" << 2 << QSize(350, 454);
    QTest::newRow("mixed, landscape page") << "mixed-3p.pdf" << 3 << QSize(644, 456);
}

// Fit is switched on while page 1 is shown and the page is changed afterwards, so the rows for
// pages 2 and 3 show that the scale is worked out again for each page and not kept from the first.
void TestRendering::sceneFitted()
{
    QFETCH(QString, fixture);
    QFETCH(int, page);
    QFETCH(QSize, scene);

    const QString file = TestSupport::fixture(fixture);
    QVERIFY(makeWindow(file));
    QVERIFY(click("navigationZoomFitButton"));
    if (page != 1)
        window->setCurrentPageNumber(page);
    QVERIFY(access->zoomFit());
    // Fit mode does not write its scale back into the percentage, which stays at 220 for the next
    // zoom step to start from.
    QCOMPARE(access->zoomPercent(), 220);

    const double s = fitScale(TestSupport::pageSize(file, page));
    QCOMPARE(access->scale(), s);
    QCOMPARE(access->resolution(), s * 72.0);
    QCOMPARE(access->scene()->sceneRect(), QRectF(QPointF(0, 0), QSizeF(scene)));
    // The size comes from the resolution of the rendering alone; a transform on the view would
    // scale the page a second time.
    QVERIFY(access->view()->transform().isIdentity());
    // The fitted page lies inside the view.
    QVERIFY(scene.width() <= access->view()->width() && scene.height() <= access->view()->height());
}

void TestRendering::zoomSteps_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("percent");
    QTest::addColumn<bool>("fit");

    // i: zoom in, o: zoom out, f: fit.
    QTest::newRow("four in reach 300") << "iiii" << 300 << false;
    QTest::newRow("a fifth stays at 300") << "iiiii" << 300 << false;
    QTest::newRow("nine out reach 40") << "ooooooooo" << 40 << false;
    QTest::newRow("a tenth stays at 40") << "oooooooooo" << 40 << false;
    // The percentage moves in steps of 20 between 40 and 300, and fit sets it back to 220. So one
    // step in after fit gives 240, and "iifo" goes 240, 260, fit at 220, then 200.
    QTest::newRow("in after fit gives 240") << "f" "i" << 240 << false;
    QTest::newRow("out after fit gives 200") << "iif" "o" << 200 << false;
    QTest::newRow("fit resets to 220") << "iii" "f" << 220 << true;
    QTest::newRow("fit twice") << "ff" << 220 << true;
}

void TestRendering::zoomSteps()
{
    QFETCH(QString, steps);
    QFETCH(int, percent);
    QFETCH(bool, fit);

    const QString file = TestSupport::fixture(QStringLiteral("a4.pdf"));
    const QSizeF size = TestSupport::pageSize(file, 1);
    QVERIFY(makeWindow(file));

    // Every step renders the page again, also one that changes no value:
    // the rendering clears the scene and this marker with it.
    QPointer<QGraphicsTextItem> marker;
    for (const QChar step : steps) {
        // Each step needs a new marker because the previous one was deleted with the scene's
        // content. A text item is used since it is a QObject, which QPointer can follow; a pixmap
        // item is not.
        marker = access->scene()->addText(QStringLiteral("marker"));
        if (step == QLatin1Char('i'))
            QVERIFY(click("navigationZoomInButton"));
        else if (step == QLatin1Char('o'))
            QVERIFY(click("navigationZoomOutButton"));
        else
            QVERIFY(click("navigationZoomFitButton"));
        QVERIFY(marker.isNull());
        QVERIFY(access->view()->transform().isIdentity());
    }

    QCOMPARE(access->zoomPercent(), percent);
    QCOMPARE(access->zoomFit(), fit);
    const double s = fit ? fitScale(size) : percent / 100.0;
    QCOMPARE(access->scale(), s);
    // The sides are whole numbers already, so toSize rounds nothing away here.
    QCOMPARE(access->scene()->sceneRect().size().toSize(), sceneSize(size, s));
    // Only the last page image is left: images of earlier steps do not pile up.
    QCOMPARE(access->scene()->items().size(), 1);
}

void TestRendering::zoomWithoutDocument_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("nothing opened") << QString();
    QTest::newRow("after a failed load") << TestSupport::fixture(QStringLiteral("not-a-pdf.pdf"));
}

void TestRendering::zoomWithoutDocument()
{
    QFETCH(QString, file);
    QVERIFY(makeWindow());
    if (!file.isEmpty())
        window->openFileByPath(file);
    QVERIFY(!access->document());
    const QRectF sceneRect = access->scene()->sceneRect();

    TestSupport::LogCapture log;
    // The row of clicks ends with zoom in on purpose. If the clicks took effect, the percentage
    // would go 240, 220, 220, 240 and the check for 220 below would fail; ending after zoom out or
    // fit would hide that.
    for (const char *control : {"navigationZoomInButton", "navigationZoomOutButton", "navigationZoomFitButton",
                                "navigationZoomInButton"})
        QVERIFY(click(control));

    QCOMPARE(access->zoomPercent(), 220);
    QVERIFY(!access->zoomFit());
    QVERIFY(!access->pageItem());
    QVERIFY(access->scene()->items().isEmpty());
    QCOMPARE(access->scene()->sceneRect(), sceneRect);
    // Without a document the edit shows 0, although the window's current page number is 1.
    QCOMPARE(pageEdit(window.get())->text(), QStringLiteral("0"));
    QVERIFY(log.records.isEmpty());
}

void TestRendering::coordinates_data()
{
    QTest::addColumn<QString>("zoom");
    QTest::addColumn<QRectF>("points");

    // The whole A4 page, a small rectangle with fractions, and one with a negative x and no width:
    // the conversion must neither round, nor clip to the page, nor treat an empty rectangle
    // specially.
    const QList<QRectF> rects = {QRectF(0, 0, 595.28, 841.89), QRectF(72.5, 100.25, 10.125, 3.3),
                                 QRectF(-5, 7, 0, 12)};
    for (const char *zoom : {"220", "300", "40", "fit"}) {
        for (int i = 0; i < rects.size(); ++i)
            QTest::addRow("%s %%, rect %d", zoom, i) << QString::fromLatin1(zoom) << rects.at(i);
    }
}

void TestRendering::coordinates()
{
    QFETCH(QString, zoom);
    QFETCH(QRectF, points);

    const QString file = TestSupport::fixture(QStringLiteral("a4.pdf"));
    QVERIFY(makeWindow(file));
    double s = 2.2;
    if (zoom == QLatin1String("fit")) {
        QVERIFY(click("navigationZoomFitButton"));
        s = fitScale(TestSupport::pageSize(file, 1));
    } else {
        const int percent = zoom.toInt();
        // Clicks until the percentage matches, so it must be one the steps can reach. From 220,
        // 300 takes four clicks and 40 takes nine; a value such as 230 would swing between 220 and
        // 240 for ever.
        while (access->zoomPercent() != percent)
            QVERIFY(click(percent > access->zoomPercent() ? "navigationZoomInButton" : "navigationZoomOutButton"));
        s = percent / 100.0;
    }

    const QRectF scene = access->toSceneRectangle(points);
    QVERIFY(sameRect(scene, QRectF(points.x() * s, points.y() * s, points.width() * s, points.height() * s)));
    // The way there and back must give the same points. Since two wrong factors could cancel out,
    // the next check runs the inverse on its own, where each number is divided by the scale.
    QVERIFY(sameRect(access->toPopplerRectangle(scene), points));
    QVERIFY(sameRect(access->toPopplerRectangle(points),
                     QRectF(points.x() / s, points.y() / s, points.width() / s, points.height() / s)));
}

void TestRendering::denormalize_data()
{
    QTest::addColumn<QRectF>("normalized");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QRectF>("points");

    // Each value is multiplied by the page side and truncated: 0.1 * 595.28 = 59.5 gives 59, and
    // 0.25 * 841.89 = 210.5 gives 210.
    QTest::newRow("A4 field") << QRectF(0.1, 0.2, 0.5, 0.25) << QSizeF(595.28, 841.89) << QRectF(59, 168, 297, 210);
    // Width and height are truncated by themselves, not derived from truncated edges. The width
    // 0.99 becomes 0, whereas the edges 99.9 and 100.89 would truncate to 99 and 100 and give 1.
    QTest::newRow("truncated toward zero") << QRectF(0.999, 0.5, 0.0099, 0.0101) << QSizeF(100, 100)
                                           << QRectF(99, 50, 0, 1);
    // A rectangle running left and up is turned to positive sizes: x 50 with width -25 becomes 25
    // with 25, and y 100 with height -20 becomes 80 with 20.
    QTest::newRow("negative size flipped") << QRectF(0.5, 0.5, -0.25, -0.1) << QSizeF(100, 200)
                                           << QRectF(25, 80, 25, 20);
    QTest::newRow("whole label") << QRectF(0, 0, 1, 1) << QSizeF(288, 144) << QRectF(0, 0, 288, 144);
}

void TestRendering::denormalize()
{
    QFETCH(QRectF, normalized);
    QFETCH(QSizeF, size);
    QFETCH(QRectF, points);

    // Independent of the zoom.
    QVERIFY(makeWindow(TestSupport::fixture(QStringLiteral("a4.pdf"))));
    QCOMPARE(access->denormalize(normalized, size), points);
    QVERIFY(click("navigationZoomFitButton"));
    QCOMPARE(access->denormalize(normalized, size), points);
}

void TestRendering::showPageOutOfRange_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("page");

    QTest::newRow("page 0") << "text-5p.pdf" << 0;
    QTest::newRow("negative") << "text-5p.pdf" << -3;
    QTest::newRow("one beyond the last") << "text-5p.pdf" << 6;
    QTest::newRow("far beyond") << "text-5p.pdf" << 999;
    QTest::newRow("no document") << "" << 1;
}

// Calls showPage directly, past the handling of page numbers in setCurrentPageNumber, and checks
// that such a call leaves no trace: no log record, no scene clear, no change to the page edit or
// the current page.
void TestRendering::showPageOutOfRange()
{
    QFETCH(QString, fixture);
    QFETCH(int, page);

    QVERIFY(makeWindow(fixture.isEmpty() ? QString() : TestSupport::fixture(fixture)));
    if (!fixture.isEmpty())
        window->setCurrentPageNumber(3);
    QLineEdit *edit = pageEdit(window.get());
    // A text the window would not write for page 3, so any update of the edit by showPage is
    // noticed. Setting it from code does not count as the user's input and changes no page.
    edit->setText(QStringLiteral("42"));
    QGraphicsPixmapItem *shown = access->pageItem();
    QPointer<QGraphicsTextItem> marker = access->scene()->addText(QStringLiteral("marker"));
    const QRectF sceneRect = access->scene()->sceneRect();

    TestSupport::LogCapture log;
    access->showPage(page, access->resolution());

    QVERIFY(log.records.isEmpty());
    QCOMPARE(edit->text(), QStringLiteral("42"));
    QVERIFY(!marker.isNull());
    // Equal pointers alone would prove little, since a new item can land at the old address; the
    // surviving marker shows that the scene was not cleared. Without a document both pointers are
    // null.
    QCOMPARE(access->pageItem(), shown);
    QCOMPARE(access->scene()->sceneRect(), sceneRect);
    QCOMPARE(access->currentPage(), fixture.isEmpty() ? 1 : 3);
}

void TestRendering::imageIsPopplersRendering_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("zoom");

    QTest::newRow("A4 at 220 %") << TestSupport::fixture(QStringLiteral("a4.pdf")) << 1 << "220";
    QTest::newRow("text page at 300 %") << TestSupport::fixture(QStringLiteral("text-5p.pdf")) << 2 << "300";
    QTest::newRow("text page at 40 %") << TestSupport::fixture(QStringLiteral("text-5p.pdf")) << 4 << "40";
    QTest::newRow("landscape page fitted") << TestSupport::fixture(QStringLiteral("mixed-3p.pdf")) << 3 << "fit";
    QTest::newRow("label fitted") << TestSupport::fixture(QStringLiteral("label.pdf")) << 1 << "fit";
    QTest::newRow("page with fields at 220 %") << TestSupport::fixture(QStringLiteral("forms.pdf")) << 1 << "220";
    QTest::newRow("corpus paper at 220 %") << TestSupport::corpusFile(QStringLiteral("text/tracemonkey-14p.pdf"))
                                           << 1 << "220";
    QTest::newRow("corpus landscape fitted")
        << TestSupport::corpusFile(QStringLiteral("pagesizes/landscape-letter-16p.pdf")) << 2 << "fit";
}

void TestRendering::imageIsPopplersRendering()
{
    QFETCH(QString, file);
    QFETCH(int, page);
    QFETCH(QString, zoom);

    // The rows that take a corpus file carry an empty path when it is missing. Only that row is
    // skipped; the rows with fixtures still run.
    if (file.isEmpty())
        QSKIP("the corpus of real documents is not there");
    QVERIFY(makeWindow(file, page));
    double dpi = 158.4;
    if (zoom == QLatin1String("fit")) {
        QVERIFY(click("navigationZoomFitButton"));
        dpi = fitScale(TestSupport::pageSize(file, page)) * 72.0;
    } else {
        const int percent = zoom.toInt();
        while (access->zoomPercent() != percent)
            QVERIFY(click(percent > access->zoomPercent() ? "navigationZoomInButton" : "navigationZoomOutButton"));
        // 300 percent is 216 dpi and 40 percent is 28.8 dpi.
        dpi = percent / 100.0 * 72.0;
    }
    QCOMPARE(access->resolution(), dpi);

    // Both images are brought to the same format so that they can be compared pixel by pixel, with
    // no tolerance.
    const QImage shown = access->pageItem()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage expected = TestSupport::freshRendering(file, page, dpi, QImage::Format_ARGB32);
    // Needed before the comparison, because two null images would count as equal.
    QVERIFY(!expected.isNull());
    QCOMPARE(shown.size(), expected.size());
    QVERIFY2(shown == expected, "the page image differs from poppler's rendering");
}

// A page that poppler counts but cannot create: the request is logged, the
// previous page stays on screen and the controls keep working.
void TestRendering::pageThatCannotBeCreated_data()
{
    QTest::addColumn<QString>("file");
    // The last page that can be created; the test then steps to good + 1, which cannot.
    QTest::addColumn<int>("good");

    // Page 2 of the short page tree; page 13 of a real document cut off at
    // 60 %, whose pages from 13 on are lost.
    QTest::newRow("page tree shorter than its count") << shortTreeFile << 1;
    QTest::newRow("corpus, truncated document")
        << TestSupport::corpusFile(QStringLiteral("damaged/truncated-60pct-tamreview.pdf")) << 12;
}

void TestRendering::pageThatCannotBeCreated()
{
    QFETCH(QString, file);
    QFETCH(int, good);
    if (file.isEmpty())
        QSKIP("the corpus of real documents is not there");

    const QSizeF goodSize = TestSupport::pageSize(file, good);
    QVERIFY(goodSize.isValid());
    // Confirms that the file still has the property the test is about: the page after the good one
    // has no size to offer.
    QVERIFY(TestSupport::pageSize(file, good + 1).isEmpty());
    QVERIFY(makeWindow(file, good));
    QGraphicsPixmapItem *shown = access->pageItem();
    QVERIFY(shown);
    // The cache key changes when a pixmap's content is replaced, so together with the item pointer
    // it shows that the old image was kept and not drawn again.
    const qint64 shownImage = shown->pixmap().cacheKey();
    const QRectF shownScene = access->scene()->sceneRect();
    QPointer<QGraphicsTextItem> marker = access->scene()->addText(QStringLiteral("marker"));

    TestSupport::LogCapture log;
    QWidget *nextPageButton = TestSupport::toolRowWidget(window.get(), 2);
    QVERIFY(nextPageButton);
    QTest::mouseClick(nextPageButton, Qt::LeftButton);

    // One Debug record: the text, then the zero-based index as a second item.
    QCOMPARE(log.records.size(), 1);
    const LogRecord record = log.records.first();
    QCOMPARE(record.function, QStringLiteral("void PdfMainWindow::showPage(int, double)"));
    QVERIFY2(record.message.startsWith(QLatin1String("Failed to create page: ")), qPrintable(record.message));
    // The zero-based index of page good + 1 is good itself: 1 for page 2. Empty parts are skipped
    // because the text ends in a space and another may follow before the number.
    QCOMPARE(record.message.split(QLatin1Char(' '), Qt::SkipEmptyParts).last(), QString::number(good));
    QCOMPARE(record.level, 1);
    QCOMPARE(record.file, QStringLiteral("pdf_main_window"));
    // The page number moves on although the picture does not, so the next step back starts from
    // good + 1.
    QCOMPARE(access->currentPage(), good + 1);
    QCOMPARE(pageEdit(window.get())->text(), QString::number(good + 1));
    QVERIFY(!marker.isNull());
    QCOMPARE(access->pageItem(), shown);
    QCOMPARE(shown->pixmap().cacheKey(), shownImage);
    QCOMPARE(access->scene()->sceneRect(), shownScene);

    // The zoom controls still work; in fit mode the scale falls back to the
    // percentage for such a page.
    QVERIFY(click("navigationZoomFitButton"));
    QVERIFY(access->zoomFit());
    // There is no page size to fit to, so the scale is that of the percentage, which fit has just
    // set back to 220.
    QCOMPARE(access->scale(), 2.2);
    // Each zoom click tries to draw the page again and logs one more failure, which makes two
    // records here and three after zoom in.
    QCOMPARE(log.records.size(), 2);
    QVERIFY(click("navigationZoomInButton"));
    QCOMPARE(access->zoomPercent(), 240);
    QVERIFY(!access->zoomFit());
    QCOMPARE(log.records.size(), 3);
    QVERIFY(!marker.isNull());

    // So do the page buttons: back to the page before, which renders.
    QSignalSpy pageSpy(window.get(), SIGNAL(currentPageNumberChanged(int)));
    QWidget *prevPageButton = TestSupport::toolRowWidget(window.get(), 0);
    QVERIFY(prevPageButton);
    QTest::mouseClick(prevPageButton, Qt::LeftButton);
    QCOMPARE(pageSpy.count(), 1);
    QCOMPARE(access->currentPage(), good);
    // The page that can be drawn clears the scene, which deletes the marker and the old page item
    // as well. The pointer in shown must not be used from here on.
    QVERIFY(marker.isNull());
    QVERIFY(access->pageItem());
    QCOMPARE(access->scene()->sceneRect().size().toSize(), sceneSize(goodSize, 240 / 100.0));
    // Still three records: a page that renders logs nothing.
    QCOMPARE(log.records.size(), 3);
}

// Every scene clear deletes the page item; highlights, the selection mark
// and refreshImage must not reach it afterwards.
void TestRendering::noStalePageItem_data()
{
    QTest::addColumn<QString>("clear");
    QTest::addColumn<QString>("trigger");

    const QStringList triggers = {QStringLiteral("highlight"), QStringLiteral("refreshImage"),
                                  QStringLiteral("view refresh"), QStringLiteral("onSelectedRect"),
                                  QStringLiteral("view selectedRect")};
    // Every trigger is combined with each of the three ways to end up without a page item, which
    // makes 15 rows. Two triggers go through the view, the others straight to the window.
    for (const QString &trigger : triggers) {
        QTest::addRow("failed load, %s", qPrintable(trigger)) << "failed load" << trigger;
        QTest::addRow("uncreatable page, %s", qPrintable(trigger)) << "uncreatable page" << trigger;
        QTest::addRow("page 1 not drawn yet, %s", qPrintable(trigger)) << "page 1 not drawn" << trigger;
    }
}

void TestRendering::noStalePageItem()
{
    QFETCH(QString, clear);
    QFETCH(QString, trigger);

    // A page with search hits on it, shown with its image.
    QVERIFY(makeWindow(TestSupport::fixture(QStringLiteral("text-5p.pdf")), 2));
    QLineEdit *searchEdit = nullptr;
    // The search field is told apart from other line edits in the bar by its placeholder text, so
    // a changed placeholder makes this test fail at the check below.
    for (QLineEdit *edit : navigationBar(window.get())->findChildren<QLineEdit *>()) {
        if (edit->placeholderText() == QLatin1String("Search.."))
            searchEdit = edit;
    }
    QVERIFY(searchEdit);
    searchEdit->setText(QStringLiteral("page"));
    // Calls the slot by its name. invokeMethod returns false when there is no such method, so a
    // renamed slot fails the test instead of leaving it with nothing to check.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "onSearchButtonClicked"));
    // Returns to page 2 whatever page the search has left current, because the second load keeps
    // the page number and page 2 is the one that the short page tree cannot create.
    window->setCurrentPageNumber(2);
    // Without hits there would be nothing to highlight, and the highlight trigger would pass
    // without testing anything.
    QVERIFY(!access->searchResults().isEmpty());
    QVERIFY(access->pageItem());

    // The second load clears the scene and shows no page: the file is no
    // PDF, or its page 2 (the page kept) cannot be created.
    if (clear == QLatin1String("failed load")) {
        window->openFileByPath(TestSupport::fixture(QStringLiteral("not-a-pdf.pdf")));
        QVERIFY(!access->document());
    } else {
        window->openFileByPath(shortTreeFile);
        QVERIFY(access->document());
        QCOMPARE(access->currentPage(), 2);
    }
    QVERIFY(!access->pageItem());
    QVERIFY(access->scene()->items().isEmpty());
    // With a page current that can be created but has not been drawn since
    // the clear, the guards on the page item are all that is left.
    if (clear == QLatin1String("page 1 not drawn"))
        access->setCurrentPage(1);

    // The size of an A4 page at 220 percent, so that the selection covers the page and not just an
    // empty corner of it.
    const QRect wholePage(0, 0, 1309, 1852);
    if (trigger == QLatin1String("highlight"))
        QVERIFY(QMetaObject::invokeMethod(window.get(), "highlightPageResults"));
    else if (trigger == QLatin1String("refreshImage"))
        QVERIFY(QMetaObject::invokeMethod(window.get(), "refreshImage"));
    else if (trigger == QLatin1String("view refresh"))
        QVERIFY(QMetaObject::invokeMethod(access->view(), "refresh"));
    else if (trigger == QLatin1String("onSelectedRect"))
        QVERIFY(QMetaObject::invokeMethod(window.get(), "onSelectedRect", Q_ARG(QRect, wholePage)));
    else
        QVERIFY(QMetaObject::invokeMethod(access->view(), "selectedRect", Q_ARG(QRect, wholePage)));
    // The highlights of a page change come 50 ms later: let them run too.
    QTest::qWait(60);

    // Checked after the wait: the trigger and any delayed highlighting must neither bring back a
    // page item nor add anything to the cleared scene.
    QVERIFY(!access->pageItem());
    QVERIFY(access->scene()->items().isEmpty());
}

void TestRendering::corpusPageSizes_data()
{
    QTest::addColumn<QString>("file");
    for (const char *name : {"pagesizes/a4-libreoffice-1p.pdf", "pagesizes/landscape-letter-16p.pdf",
                             "pagesizes/label-6x2in.pdf", "pagesizes/a6-booklet-16p.pdf",
                             "pagesizes/mixed-sizes-3p.pdf", "pagesizes/rotate90-page2.pdf",
                             "pagesizes/rotations-20p.pdf", "pagesizes/mixed-a4-letter-landscape-54p.pdf"})
        QTest::newRow(name) << TestSupport::corpusFile(QLatin1String(name));
}

void TestRendering::corpusPageSizes()
{
    QFETCH(QString, file);
    if (file.isEmpty())
        QSKIP("the corpus of real documents is not there");

    // A document of the test's own, so the expected sizes do not come from the window being
    // tested.
    const std::unique_ptr<Poppler::Document> document = TestSupport::loadDocument(file);
    QVERIFY(document);
    QVERIFY(makeWindow(file));
    // A sample of pages, the size changes of the mixed documents included.
    QList<int> pages;
    for (int page = 1; page <= document->numPages(); ++page) {
        // The first five pages, every multiple of 9 or 23, and the last. For 54 pages that is 1 to
        // 5, 9, 18, 23, 27, 36, 45, 46 and 54, each once even where two conditions hold.
        if (page <= 5 || page % 9 == 0 || page % 23 == 0 || page == document->numPages())
            pages << page;
    }
    // The order matters: the first round relies on the window still being at its starting 220
    // percent, and fit stays on through all page changes of the second.
    for (const bool fit : {false, true}) {
        if (fit)
            QVERIFY(click("navigationZoomFitButton"));
        for (int page : pages) {
            window->setCurrentPageNumber(page);
            QCOMPARE(access->currentPage(), page);
            std::unique_ptr<Poppler::Page> p(document->page(page - 1));
            QVERIFY(p);
            const QSizeF size = p->pageSizeF();
            const double s = fit ? fitScale(size) : 2.2;
            QCOMPARE(access->scene()->sceneRect(), QRectF(QPointF(0, 0), QSizeF(sceneSize(size, s))));
            if (fit) {
                QVERIFY(access->scene()->sceneRect().width() <= viewWidth);
                QVERIFY(access->scene()->sceneRect().height() <= viewHeight);
            }
        }
    }
}

// Creates the application object that widgets need and runs the slots. The class is declared in
// this source file, so its moc code has to be included after it.
QTEST_MAIN(TestRendering)
#include "test_rendering.moc"
