// The extension rule and the two questions asked before a save could
// overwrite a file.

#include "window/pdf_main_window.h"

#include "kvfiledialog.h"
#include "kvmessagebox.h"

#include <QPushButton>

namespace {

// What the operator answered to one of the two questions.
enum class Answer { Replace, AnotherName, GiveUp };

// Asks one of the two questions in a frameless box: Replace first when
// offered, then the " Save To Another File " and Cancel buttons that both
// share, Cancel the default. "Another file" asks for the new name into
// fileName (AnotherName; GiveUp when that dialog is cancelled).
Answer askBeforeOverwrite(const QString &boxTitle, const QString &text, bool offerReplace,
                          QString &fileName, const QString &defaultFolder, QWidget *parent,
                          const QString &title, const QString &filter, QString &selFilter)
{
    KVMessageBox box(QMessageBox::Question, boxTitle, text, QMessageBox::NoButton, parent,
                     Qt::FramelessWindowHint, QMap<QMessageBox::StandardButton, QString>());
    QPushButton *replace = offerReplace
        ? box.addButton(PdfMainWindow::tr("Replace", "Text on overwrite button."), QMessageBox::YesRole)
        : nullptr;
    QPushButton *another = box.addButton(
        PdfMainWindow::tr(" Save To Another File ", "Text on button to save to another file."),
        QMessageBox::NoRole);
    QPushButton *cancel = box.addButton(PdfMainWindow::tr("Cancel", "Text on button canceling the save."),
                                        QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.exec();

    if (replace && box.clickedButton() == replace)
        return Answer::Replace;
    if (box.clickedButton() != another)
        return Answer::GiveUp;
    fileName = KVFileDialog::getSaveFileName(parent, title, defaultFolder, filter, &selFilter,
                                             QFileDialog::DontConfirmOverwrite);
    return fileName.isEmpty() ? Answer::GiveUp : Answer::AnotherName;
}

} // namespace

bool PdfMainWindow::checkConfirmOverwrite(QString &fileName, const QString &defaultFolder,
                                          QFileInfo &fileInfo, QWidget *parent, const QString &title,
                                          const QString &filter, QString &selFilter, bool &unableToSave)
{
    switch (askBeforeOverwrite(
        tr("CONFIRM", "Title of confirmation dialog window that asks for user input."),
        tr("%1 already exists.\nDo you want to replace it?",
           "Message box text asking if a file should be replaced.")
            .arg(fileInfo.fileName()),
        true, fileName, defaultFolder, parent, title, filter, selFilter)) {
    case Answer::Replace:
        unableToSave = false;
        return true;
    case Answer::AnotherName:
        fixExtension(fileName, fileInfo);
        return true;
    case Answer::GiveUp:
        break;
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
    if (askBeforeOverwrite(tr("WARNING", "Title of confirmation dialog window that asks for user input."),
                           text, false, fileName, defaultFolder, parent, title, filter, selFilter)
        != Answer::AnotherName)
        return false;
    fixExtension(fileName, fileInfo);
    return true;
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
