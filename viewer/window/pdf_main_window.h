#ifndef PDF_MAIN_WINDOW_H
#define PDF_MAIN_WINDOW_H

#include "kvprintingerrors.h"
#include "quirepane_export.h"

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QGraphicsItem>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class DragScrollButton;
class FileMenuWidget;
class KVIPC;
class MultiPagePrintDialog;
class MultiPagePrintWidget;
class PdfGraphicsView;
class PrintController;
class PrintManager;
class QGraphicsPixmapItem;
class RenderWorker;
class QDialog;
class QGraphicsScene;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTimer;
class SupplyProperties;
class Ui_PdfMainWindow;

namespace DocumentCopy {
struct FileIdentity;
struct Source;
}

namespace Poppler {
class Document;
class FormField;
class Page;
}

// The viewer window: it owns the open document and all viewer state. Its
// member functions are grouped by subsystem in the folders of the library
// (window, document, forms, search, save, print).
class QUIREPANE_EXPORT PdfMainWindow : public QMainWindow
{
    Q_OBJECT
    Q_PROPERTY(int CurrentPageNumber READ currentPageNumber WRITE setCurrentPageNumber
                   NOTIFY currentPageNumberChanged STORED true DESIGNABLE true SCRIPTABLE true)

public:
    // Values are the bits of poppler's page search flags.
    enum SearchFlag { IgnoreCase = 0x00000001 };

    // window/pdf_main_window.cpp
    PdfMainWindow(bool testMode, QWidget *parent);
    ~PdfMainWindow() override;

    // document/loading.cpp
    void openFileByPath(const QString &path);
    // A document loaded before a window is made for it, with its first page
    // meanwhile drawn on a render worker at the zoom a new window starts
    // at (the quirepane program so opens the file named on its command
    // line). openLoadedAhead opens it as openFileByPath would open its path.
    struct LoadedAhead;
    struct QUIREPANE_EXPORT LoadedAheadDeleter
    {
        void operator()(LoadedAhead *loaded) const;
    };
    using LoadedAheadPointer = std::unique_ptr<LoadedAhead, LoadedAheadDeleter>;
    static LoadedAheadPointer loadAhead(const QString &path);
    void openLoadedAhead(LoadedAheadPointer loaded);
    // Whether loadAhead read the document: a large file is read by
    // openLoadedAhead instead, once the window shows.
    static bool readAhead(const LoadedAheadPointer &loaded);
    // document/navigation.cpp
    int currentPageNumber() const;

    // window/pdf_main_window.cpp
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void resizedSignal();
    void currentPageNumberChanged(int currentPage);

public slots:
    // document/navigation.cpp
    void setCurrentPageNumber(int currentPage);

protected:
    // window/pdf_main_window.cpp
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    // The slots keep the order the window has always declared them in (its
    // meta-object's method order), so a file may head more than one group.
private slots:
    // document/loading.cpp
    void onOpenFileClicked();
    // save/save_flow.cpp
    void onSaveClicked();
    // print/print_tools.cpp
    void onPrintClicked();
    // print/preview.cpp
    void setFormFillPrintSlot(int formFillPrintSelected);
    void setFitToPageSlot(int fitToPageSelected);
    // print/print_job.cpp
    void printSlot(int pageStart, int pageEnd, const QString &pageList);
    // print/supplies.cpp
    void updatePrintControllerSupplies();
    // print/print_job.cpp
    void printErrorSlot(const KVPrintingErrors::ZanthPrintError &error);
    void printErrorCodeSlot(const KVPrintingErrors::ZanthPrintError &error, const QString &errorCode);
    // print/preview.cpp
    void updatePrintPreviewImage();
    void setPageStartSlot(int pageStart);
    void updatePrintOrientationSlot(int orientation180);
    // print/print_job.cpp
    void printJobSentSlot(const QString &printerName, int pages);
    // document/navigation.cpp
    void onPrevPageClicked();
    void onNextPageClicked();
    // window/pdf_main_window.cpp
    void onResizeEvent();
    // document/rendering.cpp
    void onScaleChanged();
    void onZoomChanged(bool zoomIn);
    void onZoomFitClicked();
    // window/file_menu.cpp
    void onFileMenuClicked();
    void onFileMenuFocusLost();
    // document/navigation.cpp
    void onPageEditChanged();
    // document/rendering.cpp
    void refreshImage();
    void refreshPage();
    // search/text_search.cpp
    QList<QPair<int, QRectF> > findText(QString text, SearchFlag = IgnoreCase);
    // search/search_results.cpp
    void highlightPageResults();
    // search/selection.cpp
    void onSelectedRect(const QRect &selectedRectangle);
    void copyBufferToClipboard();
    // save/overwrite_checks.cpp
    bool checkConfirmOverwrite(QString &fileName, const QString &defaultFolder, QFileInfo &fileInfo,
                               QWidget *parent, const QString &title, const QString &filter,
                               QString &selFilter, bool &unableToSave);
    bool checkUnableOverwrite(QString &fileName, const QString &defaultFolder, QFileInfo &fileInfo,
                              QWidget *parent, const QString &title, const QString &filter,
                              QString &selFilter);
    void fixExtension(QString &fileName, QFileInfo &fileInfo);
    // search/search_results.cpp
    void onNextResultClicked();
    void onPrevResultClicked();
    void onSearchButtonClicked();
    // document/page_drawing.cpp
    // Renders the next and the previous page ahead on the render worker.
    void prefetchNeighbours();
    // A field of the shown page took a new value.
    void onFieldEdited();

private:
    // document/loading.cpp: opens path, or what ahead holds of it.
    void openFile(const QString &path, LoadedAhead *ahead);
    // window/toolbar.cpp
    void setupToolbar();
    // The page field's range and the count beside it, for the open document
    // (none: the range of a fresh window and no count).
    void showPageCount();
    // window/file_menu.cpp
    void createFileMenu();
    void setUpFileMenuItem(QPushButton *button, int width);
    // window/input_block.cpp
    void showLoadWaitingSplash();
    void hideLoadWaitingSplash();
    // window/keyboard.cpp
    bool keyPressEventHandler(QKeyEvent *event);
    void navigateItemsOnTabPressedSlot(int direction);
    // document/rendering.cpp
    void showPage(int pageNumber, double dpi);
    double scale();
    // The scale page pageNumber is shown at.
    double scaleOf(int pageNumber);
    double resolution();
    // document/page_drawing.cpp
    // A page of the open document rendered within the time limit: on the
    // render worker where the document's bytes are held (and not too many
    // to copy once more), else on this thread.
    // *incomplete (when given): the rendering was stopped at the time limit
    // or abandoned. While a print job runs, the wait for the render worker
    // lets the events other than input run, and a closing window ends it.
    QImage renderDocumentPage(Poppler::Page &page, double xres, double yres,
                              const QRect &region = QRect(-1, -1, -1, -1), bool *incomplete = nullptr);
    QImage renderDocumentPageOnce(Poppler::Page &page, double xres, double yres, const QRect &region,
                                  bool *incomplete);
    // The text fields' values the render worker gives page before drawing
    // it: none while no field was edited.
    QHash<int, QString> fieldValuesOf(Poppler::Page &page);
    QHash<int, QString> shownFieldValues() const;
    bool rendersOnWorker() const;
    // Where copies of the open document are loaded from.
    DocumentCopy::Source copySource() const;
    void startRenderWorker();
    // Renders the neighbours ahead once the shown page has settled, and
    // drops what was rendered ahead.
    void schedulePrefetch();
    void dropPrefetched();
    // document/rendering.cpp
    QRectF toSceneRectangle(const QRectF &rect);
    QRectF toPopplerRectangle(const QRectF &rect);
    QRectF denormalize(const QRectF &rect, const QSizeF &size);
    // Drops the page's items and field objects; pageItem is null afterwards.
    void clearScene();
    // The page item's image, taken out of the item so that painting marks
    // on it does not copy the whole page first; the caller puts it back.
    QImage takePageImage();
    // forms/form_fields.cpp
    void addFormsToScene(Poppler::Page *page);
    // search/text_search.cpp
    // findText with a progress function: keepGoing (when set) is called on
    // this thread with the number of pages searched so far, now and then
    // while the search runs, and ends it by answering false. The hits go to
    // results; false when the search was ended before every page.
    bool searchDocument(const QString &text, SearchFlag flag, const std::function<bool(int)> &keepGoing,
                        QList<QPair<int, QRectF> > &results);
    // search/search_results.cpp
    void switchToFirstResult();
    // Scrolls the view the least that brings hit number index (0-based) of
    // the shown page into view, with a margin.
    void showCurrentHit(int index);
    // print/print_tools.cpp
    void createPrintingTools();
    void closingPrintTools();
    // Waits, within a bound, for print support and then finishes the tools;
    // false when they are still not ready.
    bool completePrintingTools();
    // The box shown while waiting for print support, input blocked.
    void showPrintWaitBox(bool show);
    // print/supplies.cpp
    void updatePrintWidgetRange();
    void updateHaveFormFillOption();
    // What the supply allows now: NoError, or the print error a job would
    // be refused with (the preview's placeholder names the same one).
    KVPrintingErrors::ZanthPrintError supplyError() const;
    // print/page_image.cpp
    QSize cropPageToSupply();
    // incomplete, when given, is set when a rendering the image is made of
    // was stopped at the time limit or abandoned.
    QImage createFormsImage(int pageIndex, int dpi, QRect region, bool *incomplete = nullptr);
    QImage createFormsCroppedImage(int pageIndex, int dpi, QRect region, bool *incomplete = nullptr);
    // print/print_page.cpp
    // How the pages of one job (or of the preview) go onto the label: fixed
    // when the job starts, so that a tap or a supply change while it runs
    // does not change the pages still to come.
    struct PrintLayout
    {
        QSize crop;           // points: the part of a page that fits the supply
        QSizeF label;         // points: the label the image fills; empty: crop-sized images
        bool fit = false;     // the whole page scaled into the crop
        bool formsOnly = false;
    };
    PrintLayout currentPrintLayout();
    // A print page at dpi as the print manager is handed it: null when
    // there is nothing to print of it. *incomplete: see createFormsImage.
    QImage renderPrintPage(int pageIndex, double dpi, const PrintLayout &layout, bool *incomplete = nullptr);
    // The job's resolution (x dots per inch).
    double printDpi() const;
    // The resolution that makes the printed label fill the preview area, at
    // least 72 and at most the job's.
    double previewDpi(const PrintLayout &layout);
    // The size of the page at 72 dpi (within the pixel budget) for the
    // print dialog; empty when it cannot be had. Nothing is rendered.
    QSize printPageSizeOf(int pageIndex);
    // The copy of the open document in which the forms image takes values
    // away; null without the document's bytes.
    Poppler::Document *blankFormsCopy();

    Ui_PdfMainWindow *ui;
    PdfGraphicsView *view;
    QGraphicsScene *scene;
    QGraphicsPixmapItem *pageItem;
    Poppler::Document *document;
    QString filePath;
    FileMenuWidget *fileMenu;
    DragScrollButton *loadFileButton;
    DragScrollButton *saveFileButton;
    DragScrollButton *printDialogButton;
    DragScrollButton *exitButton;
    DragScrollButton *fileMenuButton;
    int currentPage;
    DragScrollButton *nextPageButton;
    DragScrollButton *prevPageButton;
    QLineEdit *pageEdit;
    QStatusBar *statusBar;
    QLineEdit *searchEdit;
    QPushButton *searchButton;
    QPushButton *prevResultButton;
    QPushButton *nextResultButton;
    QLineEdit *resultIndexEdit;
    QLabel *resultsLabel;
    int zoomPercent;
    bool zoomFit;
    QString selectedText;
    QList<QGraphicsItem *> formItems;
    KVIPC *ipc;
    MultiPagePrintDialog *printDialog;
    PrintManager *printManager;
    PrintController *printController;
    MultiPagePrintWidget *printWidget;
    SupplyProperties *supplyProperties;
    // The start page's size at 72 dpi: what a page is cut to fit the supply by.
    QSize printPageSize;
    QImage noPaletteImage;
    bool printToolsReady;
    bool noPrintingPalette;
    bool hasFormFields;
    // The open document's pages were all looked through for form fields.
    bool formFieldsScanned;
    bool formFillPrint;
    bool fitToPage;
    bool testMode;
    QList<QPair<int, QRectF> > searchResults;
    // The field objects of the shown page, handed over by poppler. They live
    // exactly as long as the scene items built on them.
    std::vector<std::unique_ptr<Poppler::FormField>> pageFields;
    // The bytes the open document was loaded from (document/document_copy.h);
    // empty when poppler reads it from the file.
    QByteArray documentBytes;
    // What poppler reads those bytes through; it goes after the document.
    std::unique_ptr<QIODevice> documentReader;
    // The file it was read from, for copies to load from while unchanged.
    std::unique_ptr<DocumentCopy::FileIdentity> documentFile;
    // The print tools are waiting for print support (a request meanwhile
    // does nothing), and the window is closing (which ends that wait).
    bool waitingForPrintSupport;
    bool windowClosing;
    // The page the print dialog starts at (its preview shows it).
    int printStartPage;
    // A print job is being handed over (the events run between its pages);
    // the lid was opened meanwhile; the preview is to be made again once
    // it is over.
    bool printJobRunning;
    bool printJobLidOpened;
    bool printPreviewStale;
    // The error the placeholder image names.
    KVPrintingErrors::ZanthPrintError placeholderError;
    // When print support last failed to come (ms since the epoch; 0: never).
    qint64 printSupportFailedAt;
    // Shown while waiting for print support.
    QWidget *printWaitBox;
    // A rendering is waiting for the render worker (a rendering asked for
    // meanwhile is made on this thread).
    bool renderWaiting;
    // That copy, and the bytes it was loaded from.
    std::unique_ptr<Poppler::Document> blankFormsDocument;
    QByteArray blankFormsBytes;
    // The thread the open document's pages are rendered on, with its own
    // copy (document/render_worker.h); made at the first rendering. A copy
    // that does not load as the document is not tried again for it.
    std::unique_ptr<RenderWorker> renderWorker;
    bool renderWorkerFailed;
    QTimer *prefetchTimer;
    // A field of the open document was edited since it was loaded.
    bool fieldsEdited;
    // The text fields' values of each page shown so far, by field id, as
    // they were when it was first shown while nothing was edited.
    QHash<int, QHash<int, QString>> fileValues;
    // The page number the page item's image is of (0 without a page item):
    // marks are painted only into the image of the page they belong to.
    int pageItemPage = 0;
    // Pages shown so far; a rendering that finds it changed after its input
    // block's events gives way to the page shown meanwhile.
    quint64 pagesShown = 0;
    // The busy sign of the search under way (search/search_results.cpp),
    // null while none runs; input to the window is dropped meanwhile.
    QDialog *searchProgress = nullptr;
    // Shows the number of pages beside the page field ("/ 2415").
    QLabel *pageCountLabel = nullptr;

    friend class PdfMainWindowTestAccess;
};

#endif // PDF_MAIN_WINDOW_H
