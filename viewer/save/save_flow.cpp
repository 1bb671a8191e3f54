// Saving a copy of the open document with the values typed into its fields.

#include "window/pdf_main_window.h"

#include "analyticslibrary.h"
#include "kvfiledialog.h"
#include "kvmessagebox.h"
#include "window/viewer_log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QSaveFile>

#include <poppler-qt5.h>

#include <memory>

#include <unistd.h>

namespace {

// The chosen name is the open document itself, however it is spelled.
bool denotesOpenFile(const QString &name, const QFileInfo &info, const QString &openPath)
{
    if (name == openPath)
        return true;
    if (!info.exists())
        return false;
    const QString canonical = info.canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(openPath).canonicalFilePath();
}

// The payload of the save hit: the product, the run's session (set by the
// launcher) and the version.
QJsonObject saveHitPayload()
{
    QJsonObject hit;
    hit.insert(QStringLiteral("applicationName"), QStringLiteral(QUIREPANE_PRODUCT_NAME));
    hit.insert(QStringLiteral("sessionId"), qApp->property("uid").toString());
    hit.insert(QStringLiteral("softwareVersion"), QStringLiteral(QUIREPANE_SOFTWARE_VERSION));
    return hit;
}

// The data written to file is on the disk: its flush to the disk and the
// close of a second descriptor of it (where file systems that write on
// close, such as network ones, report their errors) both succeeded.
bool reachedDisk(QSaveFile &file)
{
    const int handle = file.handle();
    if (handle < 0 || ::fdatasync(handle) != 0)
        return false;
    const int second = ::dup(handle);
    return second >= 0 && ::close(second) == 0;
}

} // namespace

void PdfMainWindow::onSaveClicked()
{
    if (!document)
        return;

    const QString caption = tr("Save A File Copy", "Save the current PDF file to a new file.");
    const QString directory;
    QString filter = QStringLiteral("*.pdf");

    QString name = KVFileDialog::getSaveFileName(this, caption, directory, filter, &filter,
                                                 QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty())
        return;

    QFileInfo fileInfo(name);
    fixExtension(name, fileInfo);

    bool unableToSave = true;
    for (;;) {
        if (denotesOpenFile(name, fileInfo, filePath)) {
            if (!checkUnableOverwrite(name, directory, fileInfo, this, caption, filter, filter))
                return;
            continue;
        }
        if (fileInfo.exists()) {
            if (!checkConfirmOverwrite(name, directory, fileInfo, this, caption, filter, filter,
                                       unableToSave))
                return;
            if (!unableToSave)
                break;
            continue;
        }
        // The name is free.
        break;
    }

    AnalyticsLibrary::sendAnalyticHit(AnalyticsLibrary::DocumentSaveHit, saveHitPayload());

    const auto showError = [this] {
        KVMessageBox::warning(this, tr("ERROR", "Title of error dialog window."),
                              tr("Unable to save the document.", "Error message text."),
                              QMessageBox::Ok, QMessageBox::Ok);
    };

    std::unique_ptr<Poppler::PDFConverter> converter(document->pdfConverter());
    if (!converter) {
        PDF_WINDOW_LOG_DEBUG("void PdfMainWindow::onSaveClicked()") << "Failed to create PDFConverter.";
        showError();
        return;
    }

    // The copy is written beside the target and only replaces it once it is
    // complete, so a failed write leaves an existing file as it was. A
    // symbolic link is followed: the file it points to is replaced.
    QSaveFile output(name);
    bool saved = false;
    if (output.open(QIODevice::WriteOnly)) {
        converter->setPDFOptions(Poppler::PDFConverter::WithChanges);
        converter->setOutputDevice(&output);
        // commit() does not report a failure of the last flush of the
        // buffered data: on a full disk it would put a truncated copy in
        // place of the target. Flushing first catches that short write;
        // reaching the disk is checked here too, as commit() ignores it.
        saved = converter->convert() && output.flush() && reachedDisk(output) && output.commit();
        if (!saved)
            output.cancelWriting();
    }
    if (!saved) {
        PDF_WINDOW_LOG_DEBUG("void PdfMainWindow::onSaveClicked()") << "PDFConverter failed to save.";
        showError();
    }
}
