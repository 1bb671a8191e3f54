/*
 * Sets up the viewer window, takes it down again, and filters the application's input in between.
 * The constructor builds the toolbar, then the view, scene and status bar, and connects the view's
 * requests to the window's slots. A resize goes through resizedSignal and onResizeEvent to
 * refreshPage. Events pass eventFilter first, which drops operator input while searchProgress is
 * set and offers key presses to keyPressEventHandler. closeEvent sets windowClosing and ends the
 * event loop; the destructor removes the filter before it frees what the window holds.
 */
#include "pdf_main_window.h"

#include "document/document_copy.h"
#include "document/render_worker.h"
#include "printmanager.h"
#include "search/pdf_graphics_view.h"
#include "ui_pdf_main_window.h"
#include "viewer_constants.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <poppler-form.h>

#include <poppler-qt5.h>

namespace {

// The arrow buttons are 35 px long and placed from the margin edge, so each bar keeps a 35 px
// margin at both ends for them; without it the handle's track would run under the buttons. Change
// these sizes together.
const char *const scrollBarRules[] = {
    "QScrollBar::add-line:vertical { subcontrol-position: bottom; }",
    "QScrollBar::sub-line:vertical { subcontrol-position: top; }",
    "QScrollBar::add-line:horizontal { subcontrol-position: right; }",
    "QScrollBar::sub-line:horizontal { subcontrol-position: left; }",
    "QScrollBar::up-arrow { image: url(:/module_icons/ModuleIcons/edit-arrow-up.png); }",
    "QScrollBar::down-arrow { image: url(:/module_icons/ModuleIcons/edit-arrow-down.png); }",
    "QScrollBar::left-arrow { image: url(:/module_icons/ModuleIcons/edit-arrow-left.png); }",
    "QScrollBar::right-arrow { image: url(:/module_icons/ModuleIcons/edit-arrow-right.png); }",
    "QScrollBar { border: 1px solid #fd7800; background: white; width: 35px; height: 35px; }",
    "QScrollBar:horizontal { margin: 0 35px 0 35px; }",
    "QScrollBar:vertical { margin: 35px 0 35px 0; }",
    "QScrollBar::handle { background: #464646; border-radius: 6px; min-height: 35px; min-width: 35px; }",
    "QScrollBar::add-line, QScrollBar::sub-line { background: #fd7800; width: 35px; height: 35px; subcontrol-origin: margin; }",
};

QString scrollBarStyle()
{
    QString style;
    for (const char *rule : scrollBarRules)
        style += QLatin1String(rule) + QLatin1Char('\n');
    return style;
}

} // namespace

PdfMainWindow::PdfMainWindow(bool testMode, QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_PdfMainWindow)
    , view(nullptr)
    , scene(nullptr)
    , pageItem(nullptr)
    , document(nullptr)
    , filePath()
    , fileMenu(nullptr)
    , loadFileButton(nullptr)
    , saveFileButton(nullptr)
    , printDialogButton(nullptr)
    , exitButton(nullptr)
    , fileMenuButton(nullptr)
    , currentPage(1)
    , nextPageButton(nullptr)
    , prevPageButton(nullptr)
    , pageEdit(nullptr)
    , statusBar(nullptr)
    , searchEdit(nullptr)
    , searchButton(nullptr)
    , prevResultButton(nullptr)
    , nextResultButton(nullptr)
    , resultIndexEdit(nullptr)
    , resultsLabel(nullptr)
    , zoomPercent(ViewerConstants::defaultZoomPercent)
    , zoomFit(false)
    , selectedText()
    , formItems()
    , ipc(nullptr)
    , printDialog(nullptr)
    , printManager(nullptr)
    , printController(nullptr)
    , printWidget(nullptr)
    , supplyProperties(nullptr)
    , printPageSize()
    , noPaletteImage()
    , printToolsReady(false)
    , noPrintingPalette(false)
    , hasFormFields(false)
    , formFieldsScanned(false)
    , formFillPrint(true)
    , fitToPage(false)
    , testMode(testMode)
    , searchResults()
    , waitingForPrintSupport(false)
    , windowClosing(false)
    , printStartPage(1)
    , printJobRunning(false)
    , printJobLidOpened(false)
    , printPreviewStale(false)
    , placeholderError(KVPrintingErrors::NoError)
    , printSupportFailedAt(0)
    , printWaitBox(nullptr)
    , renderWaiting(false)
    , renderWorkerFailed(false)
    , prefetchTimer(new QTimer(this))
    , fieldsEdited(false)
{
    // Must come first: setupToolbar reads ui->navigationFrame, and the rows below go into
    // ui->gridLayout.
    ui->setupUi(this);
    // The window's own rule first: every widget made below is polished with
    // it once, instead of all of them again when it came last.
    QCoreApplication::setApplicationName(tr("Quirepane", "Application Name"));
    setWindowTitle(QCoreApplication::applicationName());

    qApp->installEventFilter(this);

    setupToolbar();

    view = new PdfGraphicsView(this);
    scene = new QGraphicsScene(this);
    statusBar = new QStatusBar(this);

    statusBar->setFixedSize(1024, 22);
    view->setFixedSize(1024, 462);
    // setScene does not hand over ownership: view and scene are both children of the window and
    // outlive the destructor's body.
    view->setScene(scene);
    view->setStyleSheet(scrollBarStyle());
    view->setFocusPolicy(Qt::StrongFocus);
    scene->setBackgroundBrush(QBrush(Qt::darkGray, Qt::SolidPattern));

    ui->gridLayout->addWidget(view, 1, 0, Qt::AlignCenter);
    ui->gridLayout->addWidget(statusBar, 2, 0, Qt::AlignCenter);

    setStyleSheet(QStringLiteral("#PdfMainWindow { background-color:#C2C2C2; }"));

    connect(this, SIGNAL(resizedSignal()), this, SLOT(onResizeEvent()));
    connect(view, SIGNAL(copyText()), this, SLOT(copyBufferToClipboard()));
    connect(view, SIGNAL(refresh()), this, SLOT(refreshImage()));
    connect(view, SIGNAL(selectedRect(QRect)), this, SLOT(onSelectedRect(QRect)));

    prefetchTimer->setObjectName(QStringLiteral("prefetchTimer"));
    // One timeout for each start; starting the timer while it runs begins the delay anew, so quick
    // page turns put the prefetch off.
    prefetchTimer->setSingleShot(true);
    connect(prefetchTimer, SIGNAL(timeout()), this, SLOT(prefetchNeighbours()));
}

PdfMainWindow::~PdfMainWindow()
{
    // The window stops watching the application before anything it reads in
    // the filter goes away.
    qApp->removeEventFilter(this);

    // Items first, then the field objects they edit, then the document the
    // fields belong to.
    clearScene();
    // Deleted here by hand because documentReader and documentBytes, which poppler may still read
    // through, are members and go only after this body has run.
    delete document;
    document = nullptr;

    closingPrintTools();

    delete ui;
}

void PdfMainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Also ends a wait for print support that is still running.
    windowClosing = true;
    // Null in a fresh window, so closing without ever having printed must pass over it.
    if (printManager)
        printManager->quitPrinting();
    QCoreApplication::quit();
}

void PdfMainWindow::resizeEvent(QResizeEvent *event)
{
    emit resizedSignal();
    QWidget::resizeEvent(event);
}

void PdfMainWindow::onResizeEvent()
{
    refreshPage();
}

namespace {

// The events an operator's finger or keys make.
bool isOperatorInput(QEvent::Type type)
{
    // ShortcutOverride is listed because Qt sends it ahead of the key press itself. Whatever falls
    // to the default, such as paint and timer events, still gets through during a search, so the
    // busy sign can be drawn.
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

} // namespace

bool PdfMainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // While a search runs, the operator's input goes to its busy sign alone;
    // the rest is dropped, not kept for later.
    if (searchProgress && isOperatorInput(event->type())) {
        // Qt delivers input to the native QWindow first and then to a widget, so both forms must
        // be recognised as the busy sign's. A sign without a native window yet has a null handle,
        // which matches no window; an object of neither kind counts as foreign, and its input is
        // dropped.
        bool toProgress = false;
        if (auto *widget = qobject_cast<QWidget *>(watched))
            toProgress = widget->window() == searchProgress;
        else if (auto *window = qobject_cast<QWindow *>(watched))
            toProgress = window == searchProgress->windowHandle();
        if (!toProgress)
            return true;
    }
    // The filter sits on the application, so a key press that the handler declines can come by
    // again, for the focus widget and then its parents. Answering true ends its delivery at once.
    if (event->type() == QEvent::KeyPress) {
        if (keyPressEventHandler(static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QObject::eventFilter(watched, event);
}
