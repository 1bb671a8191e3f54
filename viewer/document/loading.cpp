// Opening a document: the previous one and everything drawn from it go first,
// then poppler loads the new file and the current page is drawn. A document
// can also be loaded before its window exists, its first page drawn on the
// render worker while the window is made and shown.

#include "window/pdf_main_window.h"

#include "document_copy.h"
#include "page_render.h"
#include "render_worker.h"

#include "analyticslibrary.h"
#include "kvfiledialog.h"
#include "window/viewer_constants.h"
#include "window/viewer_log.h"

#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QJsonObject>
#include <QMutex>
#include <QStatusBar>

#include <poppler-qt5.h>

#include <memory>

#include <malloc.h>

namespace {

// poppler's own complaints about a document go into the device log, up to
// this many per document, so that a damaged file cannot flood it.
const int popplerMessagesPerDocument = 200;
int popplerMessages = 0;

// The search's worker threads and the render worker read pages too: one
// message at a time.
QMutex &popplerMessagesMutex()
{
    static QMutex oneAtATime;
    return oneAtATime;
}

void logPopplerMessage(const QString &message, const QVariant &)
{
    if (DocumentCopy::LeaveOutMessages::now())
        return;
    const QMutexLocker locker(&popplerMessagesMutex());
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
    const QMutexLocker locker(&popplerMessagesMutex());
    popplerMessages = 0;
}

// The resolution a new window shows a page of size (in points) at (its
// starting zoom, not fit), as PdfMainWindow::scaleOf reckons it; 0 when the
// page is not drawn.
double startingResolution(const QSizeF &size)
{
    double s = ViewerConstants::defaultZoomPercent / 100.0;
    if (!size.isEmpty()) {
        const double withinBudget = PageRender::resolutionWithinBudget(size, s * 72.0) / 72.0;
        if (withinBudget < s && withinBudget > 0.0)
            s = withinBudget;
    }
    const double dpi = s * 72.0;
    return PageRender::fitsPixelBudget(size, dpi) ? dpi : 0.0;
}

// The same for page pageIndex of document.
double startingResolution(Poppler::Document &document, int pageIndex)
{
    const std::unique_ptr<Poppler::Page> page(document.page(pageIndex));
    return page ? startingResolution(page->pageSizeF()) : 0.0;
}

// The loading of a document and the drawing of its first page free much on
// the way (poppler's parsing buffers, the renderer's scratch, mostly in the
// render worker's arena). Under the high trim threshold the process sets for
// page images (launcher/allocator_settings.cpp) that stays resident until
// something reuses it: about 2 MB on a long book. Once the page is shown
// the free pages of every arena go back to the system (a fraction of a
// millisecond); what is still in use stays where it is.
void giveBackLoadingScratch()
{
    malloc_trim(0);
}

// Files up to this size are read before the window is made: reading them
// takes a few milliseconds. A larger one is read once the window shows, as
// any other, so that the window does not wait for the read to appear.
const qint64 maxBytesReadAhead = qint64(16) * 1024 * 1024;

} // namespace

struct PdfMainWindow::LoadedAhead
{
    QString path;
    // Whether the document was read here, or is left to the window.
    bool read = false;
    DocumentCopy::Source source;
    // What the document reads its bytes through, so it goes after it.
    std::unique_ptr<QIODevice> reader;
    std::unique_ptr<Poppler::Document> document;
    // Made like the document, from source, so it goes first.
    std::unique_ptr<RenderWorker> renderWorker;
};

void PdfMainWindow::LoadedAheadDeleter::operator()(LoadedAhead *loaded) const
{
    delete loaded;
}

PdfMainWindow::LoadedAheadPointer PdfMainWindow::loadAhead(const QString &path)
{
    LoadedAheadPointer loaded(new LoadedAhead);
    loaded->path = path;
    const QFileInfo file(path);
    if (path.isEmpty() || (file.isFile() && file.size() > maxBytesReadAhead))
        return loaded;
    loaded->read = true;
    resetPopplerMessages();
    const DocumentCopy::OpenFile opened(path);
    // The render worker's copy loads from the file (and draws the first
    // page) beside the document's own load, as soon as the file is known.
    // It renders as a document just loaded does; that, the number of pages
    // and the file being unchanged through the load are checked once the
    // document is loaded, and a copy that differs is never shown.
    std::unique_ptr<RenderWorker> early;
    if (opened.isOpen() && opened.identity().size > 0)
        early.reset(new RenderWorker(opened.identity(), DocumentCopy::RenderLook::ofFreshDocument(),
                                     [](const QSizeF &size) { return startingResolution(size); }));
    loaded->document = DocumentCopy::load(opened, loaded->source, loaded->reader);
    Poppler::Document *document = loaded->document.get();
    // As the window would render it: on a worker when there is a file or
    // bytes to copy from.
    if (!document || document->isLocked() || document->numPages() < 1
        || !(loaded->source.file.isValid() || !loaded->source.bytes.isEmpty()))
        return loaded;
    if (early && opened.unchanged() && loaded->source.file.sameFileAs(opened.identity())
        && early->confirm(loaded->source, *document)) {
        loaded->renderWorker = std::move(early);
        return loaded;
    }
    early.reset();
    loaded->renderWorker.reset(new RenderWorker(loaded->source, *document));
    // The first page as the window asks for it (no field edited yet), kept
    // even when it stops at the time limit, as the window shows it anyway.
    RenderWorker::Ahead first;
    first.pageIndex = 0;
    first.xres = first.yres = startingResolution(*document, 0);
    first.keepStopped = true;
    if (first.xres > 0.0)
        loaded->renderWorker->prefetch({first}, DocumentCopy::RenderLook::of(*document));
    return loaded;
}

void PdfMainWindow::openLoadedAhead(LoadedAheadPointer loaded)
{
    if (loaded)
        openFile(loaded->path, loaded->read ? loaded.get() : nullptr);
}

bool PdfMainWindow::readAhead(const LoadedAheadPointer &loaded)
{
    return loaded && loaded->read;
}

void PdfMainWindow::openFileByPath(const QString &path)
{
    openFile(path, nullptr);
}

void PdfMainWindow::openFile(const QString &path, LoadedAhead *ahead)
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
    documentReader.reset();
    renderWorker.reset();
    renderWorkerFailed = false;
    fieldsEdited = false;
    fileValues.clear();
    showPageCount();

    // From the file's bytes where they can be held: the search loads its
    // workers' documents from the same bytes. Only a regular file (or a
    // link to one) is read: a FIFO or a device would block the load or
    // never end it, a folder has nothing to read.
    DocumentCopy::Source source;
    std::unique_ptr<QIODevice> reader;
    std::unique_ptr<Poppler::Document> loaded;
    if (ahead) {
        source = ahead->source;
        reader = std::move(ahead->reader);
        loaded = std::move(ahead->document);
    } else {
        resetPopplerMessages();
        loaded = DocumentCopy::load(path, source, reader);
    }
    documentBytes = source.bytes;
    documentFile.reset(new DocumentCopy::FileIdentity(source.file));
    if (!loaded || loaded->isLocked()) {
        PDF_WINDOW_LOG_DEBUG("void PdfMainWindow::openFileByPath(const QString&)")
            << "Failed to create document or document is locked";
        return;
    }
    document = loaded.release();
    documentReader = std::move(reader);
    // The render worker's copy loads while the first page is laid out (or
    // did, and drew the first page, while the window was made).
    if (ahead)
        renderWorker = std::move(ahead->renderWorker);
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
    } else {
        refreshPage();
    }
    giveBackLoadingScratch();
}

void PdfMainWindow::onOpenFileClicked()
{
    QString selectedFilter = QStringLiteral("PDF (*.pdf)");
    const QString path = KVFileDialog::getOpenFileName(
        nullptr, tr("Open a pdf file", "Loads a new PDF file."), QString(),
        QStringLiteral("PDF (*.pdf)"), &selectedFilter, QFileDialog::DontUseNativeDialog);
    openFileByPath(path);
}
