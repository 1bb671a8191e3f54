// The page view inside the window: the rubber band and the rectangle it
// reports in scene coordinates, taps on text field items, and the context
// menu.

#include "search_test_util.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsTextItem>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

using namespace SearchTest;

class TestPageView : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dragReportsSceneRectangle_data();
    void dragReportsSceneRectangle();
    void clickWithoutMovementOnlyRefreshes();
    void firstTapFocusesFieldSecondReachesIt();
    void secondTapBelowTextKeepsTallFieldFocused();
    void rightPressOnFieldOpensNoMenu();

private:
    // Opens a fixture; true when its page is shown as the view tests expect.
    bool open(const QString &fixture);
    // Where the view shows a scene point now, scrolling it into sight first.
    QPoint viewportPoint(const QPointF &scenePoint);
    QGraphicsTextItem *fieldWithText(const QString &text) const;
};

void TestPageView::init()
{
    QVERIFY(showWindow());
}

void TestPageView::cleanup()
{
    closeWindow();
}

bool TestPageView::open(const QString &fixture)
{
    openFixture(fixture);
    // The page is larger than the view at these zooms, so it scrolls and is
    // never shifted to the middle.
    return access->pageItem() && access->scene()->sceneRect().width() > access->view()->viewport()->width()
        && access->scene()->sceneRect().height() > access->view()->viewport()->height()
        && access->view()->transform().isIdentity();
}

QPoint TestPageView::viewportPoint(const QPointF &scenePoint)
{
    access->view()->ensureVisible(QRectF(scenePoint, QSizeF(1, 1)), 20, 20);
    return access->view()->mapFromScene(scenePoint);
}

QGraphicsTextItem *TestPageView::fieldWithText(const QString &text) const
{
    for (QGraphicsItem *item : access->formItems()) {
        auto *field = qgraphicsitem_cast<QGraphicsTextItem *>(item);
        if (field && field->toPlainText() == text)
            return field;
    }
    return nullptr;
}

void TestPageView::dragReportsSceneRectangle_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<int>("zoomSteps");
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<QRect>("band");

    // The band in viewport points, both corners inclusive, whatever the
    // direction of the drag.
    const QRect band(QPoint(100, 80), QPoint(300, 200));
    QTest::newRow("down right") << band.topLeft() << band.bottomRight() << 0 << QPoint() << band;
    QTest::newRow("up left") << band.bottomRight() << band.topLeft() << 0 << QPoint() << band;
    QTest::newRow("down left") << band.topRight() << band.bottomLeft() << 0 << QPoint() << band;
    QTest::newRow("up right") << band.bottomLeft() << band.topRight() << 0 << QPoint() << band;
    QTest::newRow("one pixel right") << QPoint(100, 80) << QPoint(101, 80) << 0 << QPoint()
                                     << QRect(QPoint(100, 80), QPoint(101, 80));
    QTest::newRow("one pixel left") << QPoint(101, 80) << QPoint(100, 80) << 0 << QPoint()
                                    << QRect(QPoint(100, 80), QPoint(101, 80));
    QTest::newRow("one pixel up") << QPoint(100, 81) << QPoint(100, 80) << 0 << QPoint()
                                  << QRect(QPoint(100, 80), QPoint(100, 81));
    QTest::newRow("300 %, scrolled, down right") << band.topLeft() << band.bottomRight() << 4 << QPoint(310, 640)
                                                 << band;
    QTest::newRow("300 %, scrolled, up left") << band.bottomRight() << band.topLeft() << 4 << QPoint(310, 640)
                                              << band;
}

// The reported rectangle is the band moved by the scroll position: scene
// coordinates, not those of the viewport.
void TestPageView::dragReportsSceneRectangle()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(int, zoomSteps);
    QFETCH(QPoint, scroll);
    QFETCH(QRect, band);

    QVERIFY(open(QStringLiteral("text-5p.pdf")));
    for (int i = 0; i < zoomSteps; ++i)
        QVERIFY(QMetaObject::invokeMethod(window.get(), "onZoomChanged", Q_ARG(bool, true)));
    if (zoomSteps)
        QCOMPARE(access->zoomPercent(), 300);
    QScrollBar *horizontal = access->view()->horizontalScrollBar();
    QScrollBar *vertical = access->view()->verticalScrollBar();
    horizontal->setValue(scroll.x());
    vertical->setValue(scroll.y());
    QCOMPARE(horizontal->value(), scroll.x());
    QCOMPARE(vertical->value(), scroll.y());

    QSignalSpy rects(access->view(), SIGNAL(selectedRect(QRect)));
    QSignalSpy refreshes(access->view(), SIGNAL(refresh()));
    drag(access->view(), from, to);

    QCOMPARE(refreshes.count(), 1);
    QCOMPARE(rects.count(), 1);
    QCOMPARE(rects.first().first().toRect(), band.translated(scroll));
}

void TestPageView::clickWithoutMovementOnlyRefreshes()
{
    QVERIFY(open(QStringLiteral("forms.pdf")));
    QSignalSpy rects(access->view(), SIGNAL(selectedRect(QRect)));
    QSignalSpy refreshes(access->view(), SIGNAL(refresh()));

    // A field being edited loses the focus to a tap on the paper.
    QGraphicsTextItem *field = fieldWithText(QStringLiteral("Ada"));
    QVERIFY(field);
    access->scene()->setFocusItem(field, Qt::OtherFocusReason);
    QCOMPARE(access->scene()->focusItem(), field);

    const QPoint paper = viewportPoint(access->toSceneRectangle(QRectF(60, 300, 1, 1)).topLeft());
    QTest::mouseClick(access->view()->viewport(), Qt::LeftButton, Qt::NoModifier, paper);

    QCOMPARE(refreshes.count(), 1);
    QCOMPARE(rects.count(), 0);
    QVERIFY(!access->scene()->focusItem());
}

// forms.pdf page 1: the "name" field holds "Ada". The first tap only gives
// the field the focus (its text cursor stays where it was); the second one
// reaches the text and puts the cursor at the tapped place, after the text.
void TestPageView::firstTapFocusesFieldSecondReachesIt()
{
    QVERIFY(open(QStringLiteral("forms.pdf")));
    QGraphicsTextItem *field = fieldWithText(QStringLiteral("Ada"));
    QVERIFY(field);
    QVERIFY(!access->scene()->focusItem());
    QCOMPARE(field->textCursor().position(), 0);

    QSignalSpy rects(access->view(), SIGNAL(selectedRect(QRect)));
    QSignalSpy refreshes(access->view(), SIGNAL(refresh()));
    const QRectF bounds = field->sceneBoundingRect();
    const QPoint afterText = viewportPoint(QPointF(bounds.right() - 10, bounds.center().y()));

    QTest::mouseClick(access->view()->viewport(), Qt::LeftButton, Qt::NoModifier, afterText);
    QCOMPARE(refreshes.count(), 1);
    QCOMPARE(access->scene()->focusItem(), field);
    QCOMPARE(field->textCursor().position(), 0);

    QTest::mouseClick(access->view()->viewport(), Qt::LeftButton, Qt::NoModifier, afterText);
    QCOMPARE(refreshes.count(), 2);
    QCOMPARE(access->scene()->focusItem(), field);
    QCOMPARE(field->textCursor().position(), 3);
    QCOMPARE(rects.count(), 0);
}

// forms.pdf page 1: the multi-line "notes" field is empty and much taller
// than one line of text. A tap low in it, below its text, is still a tap on
// the field: the field keeps the focus and nothing writes back.
void TestPageView::secondTapBelowTextKeepsTallFieldFocused()
{
    QVERIFY(open(QStringLiteral("forms.pdf")));
    QVERIFY(access->formItems().size() >= 2);
    auto *notes = qgraphicsitem_cast<QGraphicsTextItem *>(access->formItems().at(1));
    QVERIFY(notes);
    QVERIFY(notes->toPlainText().isEmpty());
    const QRectF bounds = notes->sceneBoundingRect();
    QVERIFY(bounds.height() > 4 * QFontMetricsF(notes->font()).height());

    const QPoint low = viewportPoint(QPointF(bounds.center().x(), bounds.bottom() - 10));
    QTest::mouseClick(access->view()->viewport(), Qt::LeftButton, Qt::NoModifier, low);
    QCOMPARE(access->scene()->focusItem(), notes);

    QTest::mouseClick(access->view()->viewport(), Qt::LeftButton, Qt::NoModifier, low);
    QCOMPARE(access->scene()->focusItem(), notes);
    QTest::keyClicks(access->view()->viewport(), QStringLiteral("kept"));
    QCOMPARE(notes->toPlainText(), QStringLiteral("kept"));
}

void TestPageView::rightPressOnFieldOpensNoMenu()
{
    QVERIFY(open(QStringLiteral("forms.pdf")));
    QGraphicsTextItem *field = fieldWithText(QStringLiteral("Ada"));
    QVERIFY(field);
    access->scene()->setFocusItem(field, Qt::OtherFocusReason);

    QSignalSpy refreshes(access->view(), SIGNAL(refresh()));
    QSignalSpy copies(access->view(), SIGNAL(copyText()));
    PopupWatcher watcher(PopupWatcher::dismiss);
    const QPoint onField = viewportPoint(field->sceneBoundingRect().center());
    QTest::mousePress(access->view()->viewport(), Qt::RightButton, Qt::NoModifier, onField);
    QTest::mouseRelease(access->view()->viewport(), Qt::RightButton, Qt::NoModifier, onField);

    QVERIFY(!watcher.seen());
    QCOMPARE(copies.count(), 0);
    QCOMPARE(refreshes.count(), 0);
    // The press went on to the field, which keeps the focus.
    QCOMPARE(access->scene()->focusItem(), field);

    // The same press on paper does open the menu.
    const QPoint paper = viewportPoint(access->toSceneRectangle(QRectF(60, 300, 1, 1)).topLeft());
    QTest::mousePress(access->view()->viewport(), Qt::RightButton, Qt::NoModifier, paper);
    QTest::mouseRelease(access->view()->viewport(), Qt::RightButton, Qt::NoModifier, paper);
    QVERIFY(watcher.seen());
    QCOMPARE(copies.count(), 0);
}

QTEST_MAIN(TestPageView)
#include "test_page_view.moc"
