// The print tools: created on the first print request, wired to each other
// and to the window, kept until the window goes. The two print options live
// in the application's default settings store.

#include "window/pdf_main_window.h"

#include "document/page_render.h"
#include "filemenuwidget.h"
#include "multipageprintdialog.h"
#include "multipageprintwidget.h"
#include "printcontrollerlinux.h"
#include "printmanager.h"
#include "printmessagehelper.h"
#include "supplyproperties.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QSettings>

#include <poppler-qt5.h>

#include <cerrno>
#include <ctime>
#include <memory>

namespace {

const QString fitToPageKey = QStringLiteral("fitToPage");
const QString formFillPrintKey = QStringLiteral("formFillPrint");

// One turn of the wait for print support, and the longest the wait lasts.
const long waitTurnMs = 20;
const qint64 printSupportWaitLimitMs = 10000;
// How long a failed wait for print support is remembered.
const qint64 printSupportFailureKeptMs = 5000;

// Sleeps ms milliseconds; an interrupted sleep goes on for the time left.
void sleepMs(long ms)
{
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

} // namespace

void PdfMainWindow::onPrintClicked()
{
    fileMenu->hide();
    if (!document)
        return;
    // The tools are still waiting for print support: the request that started
    // the wait goes on, this one is dropped.
    if (waitingForPrintSupport)
        return;

    if (!supplyProperties)
        createPrintingTools();
    else if (printToolsReady)
        noPrintingPalette = supplyProperties->getPrintingPalette().isEmpty();
    else
        completePrintingTools();
    // Print support did not come, the window is closing, or the document went
    // while events ran during the wait.
    if (!printToolsReady || !document)
        return;

    updatePrintWidgetRange();
    updateHaveFormFillOption();
    printStartPage = currentPage;
    printPageSize = printPageSizeOf(currentPage - 1);
    updatePrintPreviewImage();
    printDialog->show();
}

QSize PdfMainWindow::printPageSizeOf(int pageIndex)
{
    if (!document || pageIndex < 0 || pageIndex >= document->numPages())
        return QSize();
    std::unique_ptr<Poppler::Page> page(document->page(pageIndex));
    if (!page)
        return QSize();
    const double dpi = PageRender::resolutionWithinBudget(page->pageSizeF(), 72.0);
    return PageRender::pageImageSize(page->pageSizeF(), dpi, dpi);
}

void PdfMainWindow::createPrintingTools()
{
    supplyProperties = new SupplyProperties(QString(), true);
    ipc = supplyProperties->runningKvipc();

    {
        QSettings settings;
        fitToPage = settings.value(fitToPageKey, false).toBool();
        formFillPrint = settings.value(formFillPrintKey, false).toBool();
    }

    printWidget = new MultiPagePrintWidget(fitToPage, testMode, nullptr);
    printWidget->show180OrientationCheck(true);

    printController = new PrintControllerLinux(testMode, nullptr, nullptr, this);
    printController->setRunningKvipc(ipc);

    printManager = new PrintManager(testMode, printWidget, ipc, printController, nullptr,
                                    KVPrinting::DocumentViewerModule, this);

    const int orientation = printController->getOrientationOption();
    printWidget->set180OrientationCheck(orientation == 3 || orientation == 4);

    printDialog = new MultiPagePrintDialog(printWidget, this, Qt::Window | Qt::FramelessWindowHint);
    printDialog->setTitle(tr("Preview and Print", "Window title"));

    connect(printManager, SIGNAL(selectedPrinterChanged(QString,bool,bool,bool)), supplyProperties,
            SLOT(setCurrentPrinter(QString,bool,bool,bool)));
    connect(printWidget, SIGNAL(printFormFillChangedSignal(int)), this, SLOT(setFormFillPrintSlot(int)));
    connect(printWidget, SIGNAL(fitToPageChangedSignal(int)), this, SLOT(setFitToPageSlot(int)));
    connect(printWidget, SIGNAL(widgetPrintSignal(int,int,QString)), this, SLOT(printSlot(int,int,QString)));
    connect(printManager, SIGNAL(printPropertiesChangedSignal()), this, SLOT(updatePrintPreviewImage()));
    connect(printManager, SIGNAL(printJobSentSignal(QString,int)), this, SLOT(printJobSentSlot(QString,int)));
    connect(printWidget, SIGNAL(startPageChangedSignal(int)), this, SLOT(setPageStartSlot(int)));
    connect(printWidget, SIGNAL(orientationChangedSignal(int)), this, SLOT(updatePrintOrientationSlot(int)));
    connect(printController, SIGNAL(orientation180ChangedSignal(bool)), printWidget,
            SLOT(set180OrientationCheck(bool)));
    connect(supplyProperties, SIGNAL(supplyTypeLoadedChanged()), this, SLOT(updatePrintControllerSupplies()));
    connect(supplyProperties, SIGNAL(ribbonsLoadedChanged()), this, SLOT(updatePrintControllerSupplies()));
    connect(supplyProperties, SIGNAL(supplyTypeCustomChanged()), this, SLOT(updatePrintControllerSupplies()));
    connect(printManager, SIGNAL(printErrorSignal(KVPrintingErrors::ZanthPrintError)), this,
            SLOT(printErrorSlot(KVPrintingErrors::ZanthPrintError)));
    connect(printController, SIGNAL(printErrorSignal(KVPrintingErrors::ZanthPrintError)), this,
            SLOT(printErrorSlot(KVPrintingErrors::ZanthPrintError)));
    connect(printManager, SIGNAL(printErrorCodeSignal(KVPrintingErrors::ZanthPrintError,QString)), this,
            SLOT(printErrorCodeSlot(KVPrintingErrors::ZanthPrintError,QString)));
    connect(printController, SIGNAL(printErrorCodeSignal(KVPrintingErrors::ZanthPrintError,QString)), this,
            SLOT(printErrorCodeSlot(KVPrintingErrors::ZanthPrintError,QString)));

    completePrintingTools();
}

bool PdfMainWindow::completePrintingTools()
{
    // Print support that failed to come a moment ago is not waited for
    // again: the request gets the same answer at once.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool failedJustNow = printSupportFailedAt > 0 && now >= printSupportFailedAt
                               && now - printSupportFailedAt < printSupportFailureKeptMs;
    if (printManager->isCupsSupportNull() && (failedJustNow || printManager->isCupsSupportDefinitelyNull())) {
        PrintMessageHelper::printError(KVPrintingErrors::PrintServiceUnavailable);
        return false;
    }

    // The wait ends when print support comes, when the print service is
    // known not to be there (it refused the connection), when the window is
    // closing, or at the limit; events run between the turns so the window
    // stays live, while a box says what is awaited and takes the input.
    waitingForPrintSupport = true;
    windowClosing = false;
    if (printManager->isCupsSupportNull())
        showPrintWaitBox(true);
    QElapsedTimer waited;
    waited.start();
    while (printManager->isCupsSupportNull() && !printManager->isCupsSupportDefinitelyNull() && !windowClosing
           && waited.elapsed() < printSupportWaitLimitMs) {
        sleepMs(waitTurnMs);
        QCoreApplication::processEvents();
    }
    showPrintWaitBox(false);
    waitingForPrintSupport = false;

    if (windowClosing)
        return false;
    if (printManager->isCupsSupportNull()) {
        printSupportFailedAt = QDateTime::currentMSecsSinceEpoch();
        PrintMessageHelper::printError(KVPrintingErrors::PrintServiceUnavailable);
        return false;
    }
    printSupportFailedAt = 0;

    const QString printerName = printManager->getCurrentPrinterName();
    const bool remoteOrNonAdmin = printManager->getCurrentPrinterIsRemoteOrNonAdmin();
    const bool offline = printManager->getCurrentPrinterIsOffline();
    const bool printerTypeKV = printManager->isPrinterTypeKV();
    supplyProperties->setCurrentPrinter(printerName, remoteOrNonAdmin, offline, printerTypeKV);

    updatePrintControllerSupplies();
    printToolsReady = true;
    return true;
}

void PdfMainWindow::showPrintWaitBox(bool show)
{
    if (!show) {
        if (printWaitBox)
            printWaitBox->hide();
        return;
    }
    if (!printWaitBox) {
        auto *box = new QLabel(tr("Connecting to the printer…", "Print support wait"), this,
                               Qt::Dialog | Qt::FramelessWindowHint);
        box->setObjectName(QStringLiteral("printWaitBox"));
        box->setAlignment(Qt::AlignCenter);
        box->setWindowModality(Qt::ApplicationModal);
        box->setStyleSheet(QStringLiteral("QLabel#printWaitBox { background-color: #2b2b2b; color: white;"
                                          " font-size: 24px; font-weight: bold; border: 3px solid #fd7800; }"));
        box->setFixedSize(480, 160);
        printWaitBox = box;
    }
    printWaitBox->move(geometry().center() - QPoint(printWaitBox->width() / 2, printWaitBox->height() / 2));
    printWaitBox->show();
    printWaitBox->raise();
    // Painted before the wait's first turn.
    QCoreApplication::processEvents();
}

void PdfMainWindow::closingPrintTools()
{
    if (!supplyProperties)
        return;

    {
        QSettings settings;
        settings.setValue(fitToPageKey, fitToPage);
        settings.setValue(formFillPrintKey, formFillPrint);
    }

    // The widget goes with the dialog and the channel with the supply
    // properties; nothing reaches them after this.
    delete printController;
    printController = nullptr;
    delete printDialog;
    printDialog = nullptr;
    printWidget = nullptr;
    delete printManager;
    printManager = nullptr;
    delete supplyProperties;
    supplyProperties = nullptr;
    ipc = nullptr;
    printToolsReady = false;
}
