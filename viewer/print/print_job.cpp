// The print job: the requested pages made as the preview shows them, at the
// job's resolution, and handed one by one to the print manager. Between
// pages the window's events run (so it paints, and hears a close, a stop
// signal or an opened lid), with the print options off; the dialog shows
// the job's progress and then what became of it. The print errors close
// the dialog and go to the print status library.

#include "window/pdf_main_window.h"
#include "document/render_worker.h"
#include "window/allocator_trim.h"

#include "multipageprintdialog.h"
#include "multipageprintwidget.h"
#include "printmanager.h"
#include "printmessagehelper.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include <memory>

#include <poppler-qt5.h>

namespace {

// How long the message about a handed-over job stays.
const int jobSentMessageMs = 4000;
// The Print button stays off this long after a job was handed over, so
// that a second tap of a double tap prints nothing.
const int printRepeatGuardMs = 1000;

} // namespace

void PdfMainWindow::printSlot(int pageStart, int pageEnd, const QString &pageList)
{
    Q_UNUSED(pageList);
    // A request while a job is handed over (its events run between pages)
    // is dropped.
    if (printJobRunning || !printToolsReady || !document)
        return;
    const int count = pageEnd - pageStart + 1;
    const QPointer<MultiPagePrintWidget> widget = printWidget;
    const QPointer<MultiPagePrintDialog> dialog = printDialog;
    printJobRunning = true;
    printJobLidOpened = false;
    widget->setEnabled(false);

    // The job's page images keep to the heaps they were drawn in.
    std::unique_ptr<AllocatorTrim::HeapsKept> heapsKept(new AllocatorTrim::HeapsKept);
    printManager->setJobName(QFileInfo(filePath).fileName());
    const bool opened = printManager->initializeImagePrint(count);
    const PrintLayout layout = currentPrintLayout();
    const double dpi = printDpi();
    const bool oneBit = opened && printManager->isPrintOneBit();
    const Poppler::Document *jobDocument = document;

    // One-bit pages are drawn without antialiasing, so that edges stay
    // crisp at the threshold (the render worker draws each page as the
    // document's look is at the time).
    Poppler::Document::RenderHints hints;
    if (oneBit) {
        hints = document->renderHints();
        document->setRenderHint(Poppler::Document::Antialiasing, false);
        document->setRenderHint(Poppler::Document::TextAntialiasing, false);
    }

    bool abandoned = false;
    int undrawnPage = 0;
    for (int i = pageStart - 1; opened && i <= pageEnd - 1; ++i) {
        const int k = i - pageStart + 2;
        if (dialog)
            dialog->setPrintStatus(tr("Page %1 of %2", "Print job progress").arg(k).arg(count));
        QCoreApplication::processEvents();
        // The supply is checked between pages. The job ends when the lid
        // was opened, the window closes (also on a stop signal) or the
        // document went while the events ran.
        if (supplyError() == KVPrintingErrors::LidOpen)
            printJobLidOpened = true;
        if (windowClosing || printJobLidOpened || document != jobDocument) {
            abandoned = true;
            break;
        }
        bool incomplete = false;
        QImage image = renderPrintPage(i, dpi, layout, &incomplete);
        if (windowClosing || printJobLidOpened) {
            abandoned = true;
            break;
        }
        // Half a page, or blank paper for a page that could not be drawn,
        // is never printed: the job ends there.
        if (incomplete) {
            undrawnPage = i + 1;
            abandoned = true;
            break;
        }
        if (image.isNull())
            continue;
        // The manager writes the page while the next one is drawn; it holds
        // the image until then, and only it does.
        const bool accepted = printManager->printOneImageFromASet(image, i + 1, i - pageStart + 1);
        image = QImage();
        if (!accepted)
            break;
    }

    if (renderWorker)
        renderWorker->setPrintJob(false);
    if (dialog)
        dialog->setPrintStatus(QString());
    if (abandoned)
        printManager->quitPrinting();
    else if (opened)
        printManager->finalizeMultiImagePrint(count);
    heapsKept.reset();
    if (oneBit && document == jobDocument) {
        document->setRenderHint(Poppler::Document::Antialiasing, hints.testFlag(Poppler::Document::Antialiasing));
        document->setRenderHint(Poppler::Document::TextAntialiasing,
                                hints.testFlag(Poppler::Document::TextAntialiasing));
    }

    printJobRunning = false;
    if (widget) {
        widget->setEnabled(true);
        widget->setPrintEnabled(false);
        QTimer::singleShot(printRepeatGuardMs, widget.data(), [widget] {
            if (widget)
                widget->setPrintEnabled(true);
        });
    }
    if (windowClosing)
        return;
    if (printJobLidOpened) {
        printErrorSlot(KVPrintingErrors::LidOpen);
    } else if (undrawnPage > 0) {
        printErrorCodeSlot(KVPrintingErrors::PrintingCancelled,
                           tr("Page %1 could not be drawn.", "Print error").arg(undrawnPage));
    }
    if (printPreviewStale)
        updatePrintPreviewImage();
}

void PdfMainWindow::printJobSentSlot(const QString &printerName, int pages)
{
    const QString text = pages == 1 ? tr("1 label sent to %1", "Print job handed over").arg(printerName)
                                    : tr("%1 labels sent to %2", "Print job handed over").arg(pages).arg(printerName);
    if (printDialog)
        printDialog->setPrintStatus(text, jobSentMessageMs);
    statusBar->showMessage(text, jobSentMessageMs);
}

void PdfMainWindow::printErrorSlot(const KVPrintingErrors::ZanthPrintError &error)
{
    printDialog->close();
    PrintMessageHelper::printError(error);
}

void PdfMainWindow::printErrorCodeSlot(const KVPrintingErrors::ZanthPrintError &error, const QString &errorCode)
{
    printDialog->close();
    PrintMessageHelper::printErrorCode(error, errorCode);
}
