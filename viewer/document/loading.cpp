// Opening a document: the previous one and everything drawn from it go first,
// then poppler loads the new file and the current page is drawn.

#include "pdf_main_window.h"

#include "analyticslibrary.h"
#include "kvfiledialog.h"
#include "viewer_log.h"

#include <QFileInfo>
#include <QGraphicsScene>
#include <QJsonObject>
#include <QStatusBar>

#include <poppler-qt5.h>

#include <memory>

void PdfMainWindow::openFileByPath(const QString &path)
{
    if (path.isEmpty())
        return;

    statusBar->showMessage(QString(), 0);
    filePath = QString();
    hasFormFields = false;

    // The page items and the field objects go before the document they were
    // taken from. This also clears a scene left by a document whose page was
    // shown before a failed load, so nothing of it can be painted into later.
    clearScene();
    delete document;
    document = nullptr;

    std::unique_ptr<Poppler::Document> loaded(Poppler::Document::load(path, QByteArray(), QByteArray()));
    if (!loaded || loaded->isLocked()) {
        PDF_WINDOW_LOG_DEBUG("void PdfMainWindow::openFileByPath(const QString&)")
            << "Failed to create document or document is locked";
        return;
    }
    document = loaded.release();

    filePath = path;
    statusBar->showMessage(tr("Document:[%1] Pages:[%2]", "The document name and number of pages.")
                               .arg(path, QString::number(document->numPages())),
                           0);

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
