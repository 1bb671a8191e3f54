#ifndef KVFILEDIALOG_H
#define KVFILEDIALOG_H

#include "kvwidgets_global.h"

#include <QFileDialog>
#include <QString>

// Modal, non-native file dialogs sized for the device screen. Both return the
// chosen path, or an empty string when the operator cancels. The dialog is a
// QFileDialog named "KVFileDialog" while it runs.
class KVWIDGETS_EXPORT KVFileDialog
{
public:
    static QString getOpenFileName(QWidget *parent = nullptr, const QString &caption = QString(),
                                   const QString &dir = QString(), const QString &filter = QString(),
                                   QString *selectedFilter = nullptr,
                                   QFileDialog::Options options = QFileDialog::Options());
    static QString getSaveFileName(QWidget *parent = nullptr, const QString &caption = QString(),
                                   const QString &dir = QString(), const QString &filter = QString(),
                                   QString *selectedFilter = nullptr,
                                   QFileDialog::Options options = QFileDialog::Options());
};

#endif // KVFILEDIALOG_H
