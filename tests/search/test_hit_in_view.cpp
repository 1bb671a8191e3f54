// The current search hit is scrolled into view after every step: on Letter
// pages at 220 %, wider and taller than the view, the hits at the corners
// and edges each come into view when they become current.

#include "search_test_util.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

class TestHitInView : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void currentHitIsInView();
};

void TestHitInView::init()
{
    QVERIFY(showWindow(UntilExposed));
    QVERIFY(openFixture(QStringLiteral("hits-letter-2p.pdf")));
    QCOMPARE(access->zoomPercent(), 220);
}

void TestHitInView::cleanup()
{
    closeWindow();
}

void TestHitInView::currentHitIsInView()
{
    // The page at 220 % is larger than the view both ways.
    QVERIFY(access->view()->horizontalScrollBar()->maximum() > 0);
    QVERIFY(access->view()->verticalScrollBar()->maximum() > 0);

    access->searchEdit()->setText(QStringLiteral("target"));
    QTest::mouseClick(access->searchButton(), Qt::LeftButton);
    const QList<QPair<int, QRectF> > hits = access->searchResults();
    QCOMPARE(hits.size(), 5);

    // From the first hit to the last and back.
    const struct {
        const char *step;
        QPushButton *button;
        int current;
    } steps[] = {
        {"first hit", nullptr, 1},
        {"next, right in the middle", access->nextResultButton(), 2},
        {"next, bottom right", access->nextResultButton(), 3},
        {"next, top of page 2", access->nextResultButton(), 4},
        {"next, bottom left of page 2", access->nextResultButton(), 5},
        {"previous, top of page 2", access->prevResultButton(), 4},
        {"previous, bottom right of page 1", access->prevResultButton(), 3},
        {"previous, right in the middle", access->prevResultButton(), 2},
        {"previous, top left", access->prevResultButton(), 1},
    };
    for (const auto &step : steps) {
        if (step.button)
            QTest::mouseClick(step.button, Qt::LeftButton);
        QCOMPARE(access->resultIndexEdit()->text(), QString::number(step.current));
        const QPair<int, QRectF> &hit = hits.at(step.current - 1);
        QCOMPARE(access->currentPage(), hit.first);

        QGraphicsView *view = access->view();
        const QRectF shown = view->mapToScene(view->viewport()->rect()).boundingRect();
        const QRectF hitRect = access->toSceneRectangle(hit.second);
        QVERIFY2(shown.contains(hitRect),
                 qPrintable(QStringLiteral("%1: hit at (%2, %3) outside the view at (%4, %5)")
                                .arg(QLatin1String(step.step))
                                .arg(hitRect.x())
                                .arg(hitRect.y())
                                .arg(shown.x())
                                .arg(shown.y())));
    }
}

QTEST_MAIN(TestHitInView)
#include "test_hit_in_view.moc"
