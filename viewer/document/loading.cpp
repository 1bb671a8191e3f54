// Opening a document: the previous one and everything drawn from it go first,
// then poppler loads the new file and the current page is drawn.

#include "window/pdf_main_window.h"

#include "document_copy.h"
#include "render_worker.h"

#include "analyticslibrary.h"
#include "kvfiledialog.h"
#include "window/viewer_log.h"

#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QJsonObject>
#include <QMutex>
#include <QStatusBar>

#include <poppler-qt5.h>

#include <memory>

namespace {

// poppler's own complaints about a document go into the device log, up to
// this many per document, so that a damaged file cannot flood it.
const int popplerMessagesPerDocument = 200;
int popplerMessages = 0;

void logPopplerMessage(const QString &message, const QVariant &)
{
    // The search's worker threads read pages too: one message at a time.
    static QMutex oneAtATime;
    const QMutexLocker locker(&oneAtATime);
    if (popplerMessages > popplerMessagesPerDocument)
        return;
    ++popplerMessages;
    CuteMessageLogger log(loggerInstance(), Logger::Debug, "poppler", __LINE__,
                          "void logPopplerMessage(const QString&, const QVariant&)");
    if (popplerMessages <= popplerMessagesPerDocument)
        log.write().noquote() << message;
    else
        log.write().noquote() << "Further messages of poppler on this document are left out";
}

void resetPopplerMessages()
{
    Poppler::setDebugErrorFunction(logPopplerMessage, QVariant());
    popplerMessages = 0;
}

} // namespace

void PdfMainWindow::openFileByPath(const QString &path)
{
    if (path.isEmpty())
        return;

    statusBar->showMessage(QString(), 0);
    filePath = QString();
    hasFormFields = false;
    formFieldsScanned = false;

    // The page items and the field objects go before the document they were
    // taken from. This also clears a scene left by a document whose page was
    // shown before a failed load, so nothing of it can be painted into later.
    clearScene();
    delete document;
    document = nullptr;
    renderWorker.reset();
    renderWorkerFailed = false;
    fieldsEdited = false;
    fileValues.clear();
    showPageCount();

    // From the file's bytes where they can be held: the search loads its
    // workers' documents from the same bytes. Only a regular file (or a
    // link to one) is read: a FIFO or a device would block the load or
    // never end it, a folder has nothing to read.
    resetPopplerMessages();
    DocumentCopy::Source source;
    std::unique_ptr<Poppler::Document> loaded(DocumentCopy::load(path, source));
    documentBytes = source.bytes;
    documentFile.reset(new DocumentCopy::FileIdentity(source.file));
    if (!loaded || loaded->isLocked()) {
        PDF_WINDOW_LOG_DEBUG("void PdfMainWindow::openFileByPath(const QString&)")
            << "Failed to create document or document is locked";
        return;
    }
    document = loaded.release();
    // The render worker's copy loads while the first page is laid out.
    startRenderWorker();

    filePath = path;
    statusBar->showMessage(tr("Document:[%1] Pages:[%2]", "The document name and number of pages.")
                               .arg(path, QString::number(document->numPages())),
                           0);
    showPageCount();

    const QFileInfo info(filePath);
    if (info.absoluteFilePath().contains(QLatin1String("home/root/Manuals"), Qt::CaseSensitive)) {
        QJsonObject hit;
        hit.insert(QStringLiteral("eventType"), QStringLiteral("Open"));
        hit.insert(QStringLiteral("contentName"), info.fileName());
        AnalyticsLibrary::sendAnalyticHit(AnalyticsLibrary::DocumentOpenHit, hit);
    }

    zoomFit = false;
    // A page number kept from a longer document would show nothing: the new
    // one starts at its first page instead, announced like any page change
    // (which draws it).
    if (currentPage > document->numPages()) {
        currentPage = 1;
        emit currentPageNumberChanged(currentPage);
        return;
    }
    refreshPage();
}

void PdfMainWindow::onOpenFileClicked()
{
    QString selectedFilter = QStringLiteral("PDF (*.pdf)");
    const QString path = KVFileDialog::getOpenFileName(
        nullptr, tr("Open a pdf file", "Loads a new PDF file."), QString(),
        QStringLiteral("PDF (*.pdf)"), &selectedFilter, QFileDialog::DontUseNativeDialog);
    openFileByPath(path);
}
