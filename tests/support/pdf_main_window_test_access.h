/*
 * Forwards calls to the private members of a PdfMainWindow, so that a test can inspect and drive
 * the window from inside. It holds one pointer and no state of its own: a getter reads the
 * window's field at the moment of the call, so a value kept from before an action may be out of
 * date. The setters assign fields directly, while the method wrappers run the window's own code.
 * Pointers are handed out as the window holds them, with no transfer of ownership.
 */
#ifndef PDF_MAIN_WINDOW_TEST_ACCESS_H
#define PDF_MAIN_WINDOW_TEST_ACCESS_H

// Read and write access to the window's state for tests. The window names
// this class its friend; nothing outside tests uses it.

#include "pdf_main_window.h"
#include "search/pdf_graphics_view.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <poppler-qt5.h>

class PdfMainWindowTestAccess
{
public:
    // Takes the window without a null check. A replaced window needs a new access object, as
    // ShownWindow::showWindow() makes one, because the old one would still point at the deleted
    // window.
    explicit PdfMainWindowTestAccess(PdfMainWindow *window) : w(window) {}

    PdfGraphicsView *view() const { return w->view; }
    QGraphicsScene *scene() const { return w->scene; }
    // Can be null, so test it before use as shownImage() does.
    QGraphicsPixmapItem *pageItem() const { return w->pageItem; }
    // ShownWindow::openFixture() takes null here to mean that the file did not open.
    Poppler::Document *document() const { return w->document; }
    QString filePath() const { return w->filePath; }
    int currentPage() const { return w->currentPage; }
    // Assigns the number alone. Nothing is drawn by this call; a test that needs the page on
    // screen calls showPage() as well.
    void setCurrentPage(int page) { w->currentPage = page; }
    int zoomPercent() const { return w->zoomPercent; }
    bool zoomFit() const { return w->zoomFit; }
    QString selectedText() const { return w->selectedText; }
    // The list is a copy, so adding or removing entries does not reach the window, but its
    // pointers are the window's own items and changes to those do.
    QList<QGraphicsItem *> formItems() const { return w->formItems; }
    bool hasFormFields() const { return w->hasFormFields; }
    bool formFillPrint() const { return w->formFillPrint; }
    bool fitToPage() const { return w->fitToPage; }
    bool testMode() const { return w->testMode; }
    QList<QPair<int, QRectF> > searchResults() const { return w->searchResults; }
    // The whole-document search with any of poppler's page search flags.
    QList<QPair<int, QRectF> > findText(const QString &text, Poppler::Page::SearchFlags flags)
    {
        // The flags go through int because a QFlags value does not cast straight to another enum.
        // The bits arrive unchanged, so a combination of flags passes too, even where the window's
        // enum has no name for it.
        return w->findText(text, static_cast<PdfMainWindow::SearchFlag>(int(flags)));
    }
    // Gives the number of entries only, so tests need not know the type the window keeps for its
    // fields.
    size_t fieldObjectCount() const { return w->pageFields.size(); }
    // The render worker (null before the first rendering of a document).
    RenderWorker *renderWorker() const { return w->renderWorker.get(); }

    // The print tools and their state.
    KVIPC *ipc() const { return w->ipc; }
    MultiPagePrintDialog *printDialog() const { return w->printDialog; }
    PrintManager *printManager() const { return w->printManager; }
    PrintController *printController() const { return w->printController; }
    MultiPagePrintWidget *printWidget() const { return w->printWidget; }
    SupplyProperties *supplyProperties() const { return w->supplyProperties; }
    QSize printPageSize() const { return w->printPageSize; }
    QImage noPaletteImage() const { return w->noPaletteImage; }
    bool printToolsReady() const { return w->printToolsReady; }
    bool noPrintingPalette() const { return w->noPrintingPalette; }
    // The print error the preview's placeholder names.
    KVPrintingErrors::ZanthPrintError placeholderError() const { return w->placeholderError; }
    bool printJobRunning() const { return w->printJobRunning; }
    // Runs the window's method anew at each call, unlike printPageSize(), which reads a stored
    // field.
    QSize cropPageToSupply() { return w->cropPageToSupply(); }
    QImage createFormsImage(int pageIndex, int dpi, const QRect &region)
    {
        return w->createFormsImage(pageIndex, dpi, region);
    }
    QImage createFormsCroppedImage(int pageIndex, int dpi, const QRect &region)
    {
        return w->createFormsCroppedImage(pageIndex, dpi, region);
    }

    double scale() const { return w->scale(); }
    double resolution() const { return w->resolution(); }
    QRectF toSceneRectangle(const QRectF &r) const { return w->toSceneRectangle(r); }
    QRectF toPopplerRectangle(const QRectF &r) const { return w->toPopplerRectangle(r); }
    QRectF denormalize(const QRectF &r, const QSizeF &s) const { return w->denormalize(r, s); }
    // The caller chooses the resolution; this wrapper takes nothing from zoomPercent or
    // currentPage.
    void showPage(int page, double dpi) { w->showPage(page, dpi); }
    void showLoadWaitingSplash() { w->showLoadWaitingSplash(); }
    void hideLoadWaitingSplash() { w->hideLoadWaitingSplash(); }
    // Both arguments are non-const references, so the window can change the caller's objects; pass
    // variables and read them again afterwards.
    void fixExtension(QString &name, QFileInfo &info) { w->fixExtension(name, info); }

    // The search result controls of the toolbar.
    QPushButton *searchButton() const { return w->searchButton; }
    QPushButton *prevResultButton() const { return w->prevResultButton; }
    QPushButton *nextResultButton() const { return w->nextResultButton; }
    QLineEdit *resultIndexEdit() const { return w->resultIndexEdit; }
    QLabel *resultsLabel() const { return w->resultsLabel; }

    // Controls of the toolbar and the file menu.
    QLineEdit *searchEdit() const { return w->searchEdit; }
    // Comes from the window's field, so it does not depend on the layout, whereas toolRowWidget()
    // finds the same kind of control by counting positions in the tool row.
    QLineEdit *pageEdit() const { return w->pageEdit; }
    DragScrollButton *nextPageButton() const { return w->nextPageButton; }
    DragScrollButton *prevPageButton() const { return w->prevPageButton; }
    FileMenuWidget *fileMenu() const { return w->fileMenu; }
    DragScrollButton *fileMenuButton() const { return w->fileMenuButton; }
    DragScrollButton *loadFileButton() const { return w->loadFileButton; }
    DragScrollButton *saveFileButton() const { return w->saveFileButton; }
    DragScrollButton *printDialogButton() const { return w->printDialogButton; }
    DragScrollButton *exitButton() const { return w->exitButton; }
    // A fixed zoom without going through the zoom steps; the page is not
    // shown again.
    void setZoomPercent(int percent) { w->zoomPercent = percent; w->zoomFit = false; }

private:
    // Not owned; it must stay valid for as long as this object is used.
    PdfMainWindow *w;
};

#endif // PDF_MAIN_WINDOW_TEST_ACCESS_H
