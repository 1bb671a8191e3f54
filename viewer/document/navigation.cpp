// Moving through the document one page at a time or to a typed page number.

#include "window/pdf_main_window.h"

#include "window/viewer_constants.h"

#include <QLineEdit>
#include <QTimer>

#include <poppler-qt5.h>

// Moves the 1-based current page within the document's page count, ignoring requests outside it.
// The setter and the previous and next buttons announce the change by signal, while a typed number
// goes straight to showPage.
int PdfMainWindow::currentPageNumber() const
{
    return currentPage;
}

void PdfMainWindow::setCurrentPageNumber(int number)
{
    // Setting the same page again emits nothing, so a slot that calls back here cannot loop.
    if (number == currentPage)
        return;
    if (!document || number < 1 || number > document->numPages())
        return;
    currentPage = number;
    emit currentPageNumberChanged(number);
}

void PdfMainWindow::onPrevPageClicked()
{
    if (!document || currentPage <= 1)
        return;
    --currentPage;
    pageEdit->setText(QString::number(currentPage));
    emit currentPageNumberChanged(currentPage);
    // Runs from the event loop, after slots connected directly to the signal have returned.
    QTimer::singleShot(ViewerConstants::highlightDelayMs, this, SLOT(highlightPageResults()));
}

void PdfMainWindow::onNextPageClicked()
{
    if (!document || currentPage < 1 || currentPage >= document->numPages())
        return;
    ++currentPage;
    pageEdit->setText(QString::number(currentPage));
    emit currentPageNumberChanged(currentPage);
    QTimer::singleShot(ViewerConstants::highlightDelayMs, this, SLOT(highlightPageResults()));
}

void PdfMainWindow::onPageEditChanged()
{
    const int number = pageEdit->text().toInt(nullptr, 10);
    // Text that is not a number converts to 0 and is rejected here.
    if (!document || number < 1 || number > document->numPages() || number == currentPage)
        return;
    currentPage = number;
    showPage(number, resolution());
}
