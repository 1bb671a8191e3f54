// A search over many pages as the operator lives it: taps on the result
// arrows while it runs never leave the view on one page with the hit number
// and the highlight of another; a search that takes a while shows how many
// pages it has searched and can be cancelled, which keeps what was there.

#include "search_test_util.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace SearchTest;

namespace {

const char busyVariable[] = "QUIREPANE_SEARCH_BUSY_MS";
const char threadsVariable[] = "QUIREPANE_SEARCH_THREADS";

// Time for the highlight timers of the last step (200 ms at the last hit).
const int highlightsSettleMs = 400;

QString longDocument() { return TestSupport::fixture(QStringLiteral("long-1200p.pdf")); }

// The pages "needle" stands on, once each, in page order.
QList<int> needlePages()
{
    QList<int> pages;
    const QList<int> counts = wordCountPerPage(QStringLiteral("long-1200p.pdf"), QStringLiteral("needle"));
    for (int i = 0; i < counts.size(); ++i) {
        if (counts.at(i) > 0)
            pages.append(i + 1);
    }
    return pages;
}

// The search's busy sign while it is on screen.
QDialog *shownProgress(QWidget *window)
{
    auto *dialog = window->findChild<QDialog *>(QStringLiteral("searchProgress"));
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

} // namespace

class TestLongSearch : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void tapsDuringSearch_data();
    void tapsDuringSearch();
    void tapsDuringRendering();
    void progressAndCancel_data();
    void progressAndCancel();

private:
    void search(const QString &text);
    // Empty when the view, the page field, the hit number and the painted
    // highlight all tell of one hit: the page image is a fresh rendering of
    // the current page with only that page's hits painted over it.
    QString stateMismatch();
};

void TestLongSearch::init()
{
    QVERIFY(showWindow(UntilExposed));
    QVERIFY(openFixture(QStringLiteral("long-1200p.pdf")));
    QCOMPARE(access->document()->numPages(), 1200);
}

void TestLongSearch::cleanup()
{
    closeWindow();
    qunsetenv(busyVariable);
    qunsetenv(threadsVariable);
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TestLongSearch::search(const QString &text)
{
    access->searchEdit()->setText(text);
    QTest::mouseClick(access->searchButton(), Qt::LeftButton);
}

QString TestLongSearch::stateMismatch()
{
    const QList<QPair<int, QRectF> > hits = access->searchResults();
    const int current = access->resultIndexEdit()->text().toInt();
    if (current < 1 || current > hits.size())
        return QStringLiteral("hit number %1 of %2").arg(current).arg(hits.size());
    const int page = access->currentPage();
    if (hits.at(current - 1).first != page)
        return QStringLiteral("hit %1 is on page %2, the current page is %3")
            .arg(current).arg(hits.at(current - 1).first).arg(page);
    if (access->pageEdit()->text() != QString::number(page))
        return QStringLiteral("the page field reads %1 on page %2").arg(access->pageEdit()->text()).arg(page);

    const QImage fresh = TestSupport::freshRendering(longDocument(), page, access->resolution());
    const QImage shown = TestSupport::shownImage(*access);
    if (fresh.isNull() || shown.size() != fresh.size())
        return QStringLiteral("no page image of the size of page %1").arg(page);
    QImage expected = fresh;
    QList<QRect> hitRects;
    for (int i = 0; i < hits.size(); ++i) {
        if (hits.at(i).first != page)
            continue;
        const QRect r = access->toSceneRectangle(hits.at(i).second).toAlignedRect();
        hitRects.append(r);
        const QColor colour = i + 1 == current ? currentHitColor() : otherHitColor();
        for (int y = qMax(0, r.top()); y <= qMin(r.bottom(), expected.height() - 1); ++y) {
            for (int x = qMax(0, r.left()); x <= qMin(r.right(), expected.width() - 1); ++x)
                expected.setPixel(x, y, blended(fresh.pixel(x, y), colour));
        }
    }
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // The rounding of a hit's edges is the painter's.
            const QPoint p(x, y);
            bool onEdge = false;
            for (const QRect &r : qAsConst(hitRects))
                onEdge = onEdge || (r.adjusted(-1, -1, 1, 1).contains(p) && !r.adjusted(1, 1, -1, -1).contains(p));
            if (!onEdge && !sameColour(shown.pixel(p), expected.pixel(p)))
                return QStringLiteral("page %1, hit %2: pixel %3,%4 is %5, expected %6")
                    .arg(page).arg(current).arg(x).arg(y)
                    .arg(describe(shown.pixel(p)), describe(expected.pixel(p)));
        }
    }
    return QString();
}

void TestLongSearch::tapsDuringSearch_data()
{
    QTest::addColumn<QString>("threads");
    QTest::addColumn<QString>("busyMs");
    QTest::newRow("workers") << "4" << "";
    QTest::newRow("page by page") << "1" << "";
    QTest::newRow("workers, busy sign at once") << "4" << "0";
}

// The operator taps the next-hit arrow again and again from the moment the
// search is started.
void TestLongSearch::tapsDuringSearch()
{
    QFETCH(QString, threads);
    QFETCH(QString, busyMs);
    qputenv(threadsVariable, threads.toLatin1());
    if (!busyMs.isEmpty())
        qputenv(busyVariable, busyMs.toLatin1());
    const QList<int> pages = needlePages();
    QVERIFY(pages.size() > 10);

    // The taps come as the window system hands them over: queued from
    // outside the GUI thread while it is busy, and delivered whenever it
    // next runs its events.
    QPushButton *next = access->nextResultButton();
    const QPoint centre = next->rect().center();
    const QPoint global = next->mapToGlobal(centre);
    std::atomic<bool> searching{true};
    std::atomic<int> taps{0};
    std::thread tapper([&] {
        while (searching) {
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(next, new QMouseEvent(type, centre, global, Qt::LeftButton,
                                                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                                  Qt::NoModifier));
            ++taps;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    search(QStringLiteral("needle"));
    searching = false;
    tapper.join();
    QVERIFY(taps > 0);
    QTest::qWait(highlightsSettleMs);

    const QList<QPair<int, QRectF> > hits = access->searchResults();
    QCOMPARE(hits.size(), pages.size());
    for (int i = 0; i < hits.size(); ++i)
        QCOMPARE(hits.at(i).first, pages.at(i));
    QCOMPARE(access->resultsLabel()->text(), QStringLiteral("%1 Results").arg(pages.size()));
    const QString mismatch = stateMismatch();
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // The arrows step on from there as ever.
    const int before = access->resultIndexEdit()->text().toInt();
    QTest::mouseClick(access->nextResultButton(), Qt::LeftButton);
    QTest::qWait(highlightsSettleMs);
    QCOMPARE(access->resultIndexEdit()->text().toInt(), before + 1);
    const QString afterStep = stateMismatch();
    QVERIFY2(afterStep.isEmpty(), qPrintable(afterStep));
}

// Taps already queued when a step to the next hit renders its page are run
// by that rendering's input block: each steps on, and the page they end on
// is the one shown, numbered and highlighted.
void TestLongSearch::tapsDuringRendering()
{
    search(QStringLiteral("needle"));
    QTest::qWait(highlightsSettleMs);
    QCOMPARE(access->resultIndexEdit()->text(), QStringLiteral("1"));

    QPushButton *next = access->nextResultButton();
    const QPoint centre = next->rect().center();
    for (int tap = 0; tap < 3; ++tap) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(next, new QMouseEvent(type, centre, next->mapToGlobal(centre), Qt::LeftButton,
                                                              type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                                : Qt::NoButton,
                                                              Qt::NoModifier));
    }
    QTest::mouseClick(next, Qt::LeftButton);
    QTest::qWait(highlightsSettleMs);

    QCOMPARE(access->resultIndexEdit()->text(), QStringLiteral("5"));
    const QString mismatch = stateMismatch();
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestLongSearch::progressAndCancel_data()
{
    QTest::addColumn<QString>("threads");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("workers, cancelled") << "4" << true << false;
    QTest::newRow("page by page, cancelled") << "1" << true << false;
    QTest::newRow("workers, to the end") << "4" << false << false;
    // A stop signal closes the window: the search ends as at Cancel.
    QTest::newRow("workers, window closed") << "4" << true << true;
}

// With the busy sign shown at once, as for a search that runs long: it tells
// the pages searched of the document's pages, its Cancel ends the search and
// leaves the results, the hit number and the page as they were.
void TestLongSearch::progressAndCancel()
{
    QFETCH(QString, threads);
    QFETCH(bool, cancel);
    QFETCH(bool, byClosing);
    qputenv(threadsVariable, threads.toLatin1());
    qputenv(busyVariable, "0");

    // An earlier search's state, kept by a cancelled one.
    search(QStringLiteral("small print"));
    QTest::qWait(highlightsSettleMs);
    QCOMPARE(access->searchResults().size(), 1200);
    QTest::mouseClick(access->nextResultButton(), Qt::LeftButton);
    QTest::mouseClick(access->nextResultButton(), Qt::LeftButton);
    QTest::qWait(highlightsSettleMs);
    QCOMPARE(access->currentPage(), 3);
    QCOMPARE(access->resultIndexEdit()->text(), QStringLiteral("3"));
    const QList<QPair<int, QRectF> > earlier = access->searchResults();

    QString progressText;
    int progressMaximum = -1;
    bool cancelShown = false;
    QTimer watcher;
    watcher.setInterval(0);
    connect(&watcher, &QTimer::timeout, [&] {
        QDialog *dialog = shownProgress(window.get());
        if (!dialog || !progressText.isEmpty())
            return;
        auto *label = dialog->findChild<QLabel *>(QStringLiteral("searchProgressLabel"));
        auto *bar = dialog->findChild<QProgressBar *>(QStringLiteral("searchProgressBar"));
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("searchCancelButton"));
        progressText = label ? label->text() : QStringLiteral("<no label>");
        progressMaximum = bar ? bar->maximum() : -1;
        cancelShown = button && button->isVisible();
        if (cancel && byClosing)
            window->close();
        else if (cancel && button)
            QTest::mouseClick(button, Qt::LeftButton);
    });
    watcher.start();
    search(QStringLiteral("needle"));
    watcher.stop();
    QTest::qWait(highlightsSettleMs);

    const QRegularExpressionMatch counted =
        QRegularExpression(QStringLiteral("^(\\d+) of 1200 pages searched$")).match(progressText);
    QVERIFY2(counted.hasMatch(), qPrintable(progressText));
    QVERIFY(counted.captured(1).toInt() <= 1200);
    QCOMPARE(progressMaximum, 1200);
    QVERIFY(cancelShown);
    QVERIFY(!shownProgress(window.get()));

    if (cancel) {
        QCOMPARE(access->searchResults(), earlier);
        QCOMPARE(access->resultsLabel()->text(), QStringLiteral("1200 Results"));
        QCOMPARE(access->resultIndexEdit()->text(), QStringLiteral("3"));
        QCOMPARE(access->currentPage(), 3);
    } else {
        QCOMPARE(access->searchResults().size(), needlePages().size());
        QCOMPARE(access->currentPage(), needlePages().first());
    }
    const QString mismatch = stateMismatch();
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

QTEST_MAIN(TestLongSearch)
#include "test_long_search.moc"
