// The search as the operator sees it: the count, the current hit number,
// stepping through hits across pages, and the highlights in the page image.

#include "window/pdf_main_window.h"

#include "pdf_graphics_view.h"
#include "search_progress.h"
#include "window/viewer_constants.h"

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include <algorithm>

#include <poppler-qt5.h>

namespace {

const QColor currentHitColor(253, 120, 0, 80);
const QColor otherHitColor(113, 112, 112, 80);

// Item data of the page item: the cache key of the pixmap that already
// carries the hits.
const int highlightedPixmapKey = 0;

// Room kept around the current hit when the view scrolls to it, in pixels.
const int currentHitMargin = 24;

// Shows the busy cursor while a search runs on the GUI thread.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace

void PdfMainWindow::onSearchButtonClicked()
{
    // A request made from within a running search's events is dropped.
    if (searchProgress)
        return;
    const QString text = searchEdit->text();
    if (text.isEmpty()) {
        searchResults.clear();
        resultsLabel->setText(QStringLiteral("0 Results"));
        resultIndexEdit->setText(QString());
        refreshPage();
        return;
    }

    refreshPage();
    // The earlier search's state stays until this one has found its hits:
    // a cancelled search keeps it. While the search runs, the window drops
    // the operator's input (eventFilter), so no tap acts on a state that is
    // about to change; the busy sign's Cancel is the one control that works.
    QList<QPair<int, QRectF> > found;
    bool complete = false;
    {
        BusyCursor busy;
        SearchProgress progress(document ? document->numPages() : 0, this);
        searchProgress = &progress;
        // A window that is closing (a stop signal closes it) ends the
        // search at once, as Cancel does.
        complete = searchDocument(
            text, IgnoreCase,
            [this, &progress](int searched) { return progress.update(searched) && !windowClosing; }, found);
        // Taps made during the search that are still queued are dropped too.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        searchProgress = nullptr;
    }
    if (!complete) {
        // The refresh above took the highlights away.
        QTimer::singleShot(ViewerConstants::highlightDelayMs, this, SLOT(highlightPageResults()));
        return;
    }
    searchResults = found;
    if (!searchResults.isEmpty())
        resultIndexEdit->setText(QStringLiteral("1"));
    resultsLabel->setText(QStringLiteral("%1 Results").arg(searchResults.size()));
    switchToFirstResult();
}

void PdfMainWindow::switchToFirstResult()
{
    if (searchResults.isEmpty())
        return;
    // A hit on a page the open document lacks (the results outlive a load)
    // shows nothing, so it changes nothing either.
    const int page = searchResults.first().first;
    if (!document || page > document->numPages())
        return;
    currentPage = page;
    pageEdit->setText(QString::number(currentPage));
    emit currentPageNumberChanged(currentPage);
    showCurrentHit(0);
    QTimer::singleShot(ViewerConstants::highlightDelayMs, this, SLOT(highlightPageResults()));
}

void PdfMainWindow::onNextResultClicked()
{
    const int k = resultIndexEdit->text().toInt(nullptr, 10);
    const int n = searchResults.size();
    if (k >= n || k < 0)
        return;
    const int page = searchResults.at(k).first;
    if (!document || page > document->numPages())
        return;
    resultIndexEdit->setText(QString::number(k + 1));
    currentPage = page;
    pageEdit->setText(QString::number(currentPage));
    emit currentPageNumberChanged(currentPage);
    showCurrentHit(k);
    QTimer::singleShot(k + 1 == n ? ViewerConstants::lastHitHighlightDelayMs : ViewerConstants::highlightDelayMs,
                       this, SLOT(highlightPageResults()));
}

void PdfMainWindow::onPrevResultClicked()
{
    const int k = resultIndexEdit->text().toInt(nullptr, 10);
    const int n = searchResults.size();
    if (k <= 1 || k - 1 > n)
        return;
    const int page = searchResults.at(k - 2).first;
    if (!document || page > document->numPages())
        return;
    resultIndexEdit->setText(QString::number(k - 1));
    currentPage = page;
    pageEdit->setText(QString::number(currentPage));
    emit currentPageNumberChanged(currentPage);
    showCurrentHit(k - 2);
    QTimer::singleShot(ViewerConstants::highlightDelayMs, this, SLOT(highlightPageResults()));
}

void PdfMainWindow::showCurrentHit(int index)
{
    // Only once the hit's page is shown: the scene has that page's size then.
    if (!pageItem || pageItemPage != currentPage || index < 0 || index >= searchResults.size()
        || searchResults.at(index).first != currentPage)
        return;
    view->ensureVisible(toSceneRectangle(searchResults.at(index).second), currentHitMargin, currentHitMargin);
}

void PdfMainWindow::highlightPageResults()
{
    // The hits of the current page go into that page's image only.
    if (!pageItem || pageItemPage != currentPage || pageItem->pixmap().isNull())
        return;
    // Steps that follow each other within the highlight delay (the result
    // buttons auto-repeat) leave several timers for one rendering: its hits
    // are painted once, or the translucent colours would pile up.
    if (pageItem->data(highlightedPixmapKey).toLongLong() == pageItem->pixmap().cacheKey())
        return;
    const auto onThisPage = [this](const QPair<int, QRectF> &hit) { return hit.first == currentPage; };
    if (std::none_of(searchResults.cbegin(), searchResults.cend(), onThisPage))
        return;
    QImage image = takePageImage();
    const int current = resultIndexEdit->text().toInt(nullptr, 10);
    QPainter painter(&image);
    for (int i = 0; i < searchResults.size(); ++i) {
        if (onThisPage(searchResults.at(i)))
            painter.fillRect(toSceneRectangle(searchResults.at(i).second),
                             i == current - 1 ? currentHitColor : otherHitColor);
    }
    painter.end();
    pageItem->setPixmap(QPixmap::fromImage(std::move(image)));
    pageItem->setData(highlightedPixmapKey, pageItem->pixmap().cacheKey());
}
