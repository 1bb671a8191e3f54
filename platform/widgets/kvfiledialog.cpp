#include "kvfiledialog.h"

namespace {

QString runDialog(QWidget *parent, const QString &caption, const QString &dir,
                  const QString &filter, QString *selectedFilter, QFileDialog::Options options,
                  QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setObjectName(QStringLiteral("KVFileDialog"));
    // The device has no platform dialogs; the widget dialog is always used.
    dialog.setOptions(options | QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    if (parent)
        dialog.resize(parent->window()->size().boundedTo(QSize(1024, 540)));
    else
        dialog.resize(1024, 540);

    if (dialog.exec() != QDialog::Accepted)
        return QString();
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().value(0);
}

} // namespace

QString KVFileDialog::getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                                      const QString &filter, QString *selectedFilter,
                                      QFileDialog::Options options)
{
    return runDialog(parent, caption, dir, filter, selectedFilter, options,
                     QFileDialog::AcceptOpen);
}

QString KVFileDialog::getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                      const QString &filter, QString *selectedFilter,
                                      QFileDialog::Options options)
{
    return runDialog(parent, caption, dir, filter, selectedFilter, options,
                     QFileDialog::AcceptSave);
}
