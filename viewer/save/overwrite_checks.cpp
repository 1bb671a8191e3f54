// The extension rule and the two questions asked before a save could
// overwrite a file.

#include "pdf_main_window.h"

#include "kvfiledialog.h"
#include "kvmessagebox.h"

#include <QPushButton>

namespace {

// Asks for another name; true with the new name, false when cancelled.
bool askAnotherName(QString &fileName, const QString &defaultFolder, QWidget *parent,
                    const QString &title, const QString &filter, QString &selFilter)
{
    fileName = KVFileDialog::getSaveFileName(parent, title, defaultFolder, filter, &selFilter,
                                             QFileDialog::DontConfirmOverwrite);
    return !fileName.isEmpty();
}

} // namespace

bool PdfMainWindow::checkConfirmOverwrite(QString &fileName, const QString &defaultFolder,
                                          QFileInfo &fileInfo, QWidget *parent, const QString &title,
                                          const QString &filter, QString &selFilter, bool &unableToSave)
{
    KVMessageBox box(QMessageBox::Question,
                     tr("CONFIRM", "Title of confirmation dialog window that asks for user input."),
                     tr("%1 already exists.\nDo you want to replace it?",
                        "Message box text asking if a file should be replaced.")
                         .arg(fileInfo.fileName()),
                     QMessageBox::NoButton, parent, Qt::FramelessWindowHint,
                     QMap<QMessageBox::StandardButton, QString>());
    QPushButton *replace = box.addButton(tr("Replace", "Text on overwrite button."), QMessageBox::YesRole);
    QPushButton *another = box.addButton(tr(" Save To Another File ", "Text on button to save to another file."),
                                         QMessageBox::NoRole);
    QPushButton *cancel = box.addButton(tr("Cancel", "Text on button canceling the save."),
                                        QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.exec();

    if (box.clickedButton() == replace) {
        unableToSave = false;
        return true;
    }
    if (box.clickedButton() == another) {
        if (!askAnotherName(fileName, defaultFolder, parent, title, filter, selFilter))
            return false;
        fixExtension(fileName, fileInfo);
        return true;
    }
    return false;
}

bool PdfMainWindow::checkUnableOverwrite(QString &fileName, const QString &defaultFolder,
                                         QFileInfo &fileInfo, QWidget *parent, const QString &title,
                                         const QString &filter, QString &selFilter)
{
    // A translation may name the file; the source text does not, and
    // QString::arg() warns about every text without a place marker.
    QString text = tr("Unable to overwrite the open file.\nWould you like to save to another file?",
                      "Message box text for error to overwrite.");
    if (text.contains(QLatin1String("%1")))
        text = text.arg(fileInfo.fileName());
    KVMessageBox box(QMessageBox::Question,
                     tr("WARNING", "Title of confirmation dialog window that asks for user input."),
                     text, QMessageBox::NoButton, parent, Qt::FramelessWindowHint,
                     QMap<QMessageBox::StandardButton, QString>());
    QPushButton *another = box.addButton(tr(" Save To Another File ", "Text on button to save to another file."),
                                         QMessageBox::NoRole);
    QPushButton *cancel = box.addButton(tr("Cancel", "Text on button canceling the save."),
                                        QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.exec();

    if (box.clickedButton() == another) {
        if (!askAnotherName(fileName, defaultFolder, parent, title, filter, selFilter))
            return false;
        fixExtension(fileName, fileInfo);
        return true;
    }
    return false;
}

void PdfMainWindow::fixExtension(QString &fileName, QFileInfo &fileInfo)
{
    fileInfo.setFile(fileName);
    if (fileInfo.suffix().toLower() == QLatin1String("pdf"))
        return;
    if (fileName.endsWith(QLatin1Char('.')))
        fileName += QLatin1String("pdf");
    else
        fileName += QLatin1String(".pdf");
    fileInfo.setFile(fileName);
}
