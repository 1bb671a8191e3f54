#ifndef PDF_MAIN_WINDOW_H
#define PDF_MAIN_WINDOW_H

#include "quirepane_export.h"

#include <QFileInfo>
#include <QGraphicsItem>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class DragScrollButton;
class FileMenuWidget;
class PdfGraphicsView;
class QGraphicsPixmapItem;
class QGraphicsScene;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class Ui_PdfMainWindow;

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

    PdfMainWindow(bool testMode, QWidget *parent);
    ~PdfMainWindow() override;

    void openFileByPath(const QString &path);
    int currentPageNumber() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void resizedSignal();
    void currentPageNumberChanged(int currentPage);

public slots:
    void setCurrentPageNumber(int currentPage);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void onOpenFileClicked();
    void onSaveClicked();
    void onPrintClicked();
    void onPrevPageClicked();
    void onNextPageClicked();
    void onResizeEvent();
    void onScaleChanged();
    void onZoomChanged(bool zoomIn);
    void onZoomFitClicked();
    void onFileMenuClicked();
    void onFileMenuFocusLost();
    void onPageEditChanged();
    void refreshImage();
    void refreshPage();
    QList<QPair<int, QRectF> > findText(QString text, SearchFlag = IgnoreCase);
    void highlightPageResults();
    void onSelectedRect(const QRect &selectedRectangle);
    void copyBufferToClipboard();
    bool checkConfirmOverwrite(QString &fileName, const QString &defaultFolder, QFileInfo &fileInfo,
                               QWidget *parent, const QString &title, const QString &filter,
                               QString &selFilter, bool &unableToSave);
    bool checkUnableOverwrite(QString &fileName, const QString &defaultFolder, QFileInfo &fileInfo,
                              QWidget *parent, const QString &title, const QString &filter,
                              QString &selFilter);
    void fixExtension(QString &fileName, QFileInfo &fileInfo);
    void onNextResultClicked();
    void onPrevResultClicked();
    void onSearchButtonClicked();

private:
    // window/toolbar.cpp
    void setupToolbar();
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
    double resolution();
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
    // search/search_results.cpp
    void switchToFirstResult();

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
    bool hasFormFields;
    bool formFillPrint;
    bool fitToPage;
    bool testMode;
    QList<QPair<int, QRectF> > searchResults;
    // The field objects of the shown page, handed over by poppler. They live
    // exactly as long as the scene items built on them.
    std::vector<std::unique_ptr<Poppler::FormField>> pageFields;

    friend class PdfMainWindowTestAccess;
};

#endif // PDF_MAIN_WINDOW_H
