#ifndef KVFILEDIALOG_H
#define KVFILEDIALOG_H

#include "kvwidgets_global.h"

#include <QDialog>
#include <QFileDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QComboBox;
class QHBoxLayout;
class QLayout;
class QPushButton;
class QScrollArea;

// The device's file dialog, made for a finger: frameless and the size of the
// screen, the caption as its title line, one large row per sub-folder and
// matching file, an "up" control and a row with one button per folder of the
// current path. For saving it has a large name field.
//
// The static calls run it modally and return the chosen path, or an empty
// string when the operator cancels (the Cancel button or Escape). With an
// empty dir they start in the folder last used in this run, else in the
// documents folder.
//
// Widgets, by object name: "kvFileDialogTitle", "kvFileDialogUpButton",
// "kvFileDialogPathRow" (holding one visible button "kvFileDialogPathButton"
// per folder of the path, the root first), "kvFileDialogList",
// "kvFileDialogFilter" (only with several filters), "kvFileDialogNameEdit"
// (saving only), "kvFileDialogAcceptButton" and "kvFileDialogCancelButton".
// A typed name that is a folder, or a picked folder, opens it; when the
// caller does not pass DontConfirmOverwrite, saving over a file asks first.
class KVWIDGETS_EXPORT KVFileDialog : public QDialog
{
    Q_OBJECT

public:
    // Item data of a list row besides its name (the display text): the
    // absolute path it stands for, whether it is a folder, and the small
    // line under the name (size and date, or that it is a folder).
    enum ItemRole { PathRole = Qt::UserRole + 1, FolderRole, DetailRole };

    KVFileDialog(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                 QFileDialog::AcceptMode mode, QFileDialog::Options options = QFileDialog::Options());

    static QString getOpenFileName(QWidget *parent = nullptr, const QString &caption = QString(),
                                   const QString &dir = QString(), const QString &filter = QString(),
                                   QString *selectedFilter = nullptr,
                                   QFileDialog::Options options = QFileDialog::Options());
    static QString getSaveFileName(QWidget *parent = nullptr, const QString &caption = QString(),
                                   const QString &dir = QString(), const QString &filter = QString(),
                                   QString *selectedFilter = nullptr,
                                   QFileDialog::Options options = QFileDialog::Options());

    QFileDialog::AcceptMode acceptMode() const { return mode; }
    QFileDialog::Options options() const { return dialogOptions; }
    bool testOption(QFileDialog::Option option) const { return dialogOptions.testFlag(option); }
    QStringList nameFilters() const { return filters; }
    QString selectedNameFilter() const;
    void selectNameFilter(const QString &filter);

    // The folder shown, as an absolute path.
    QString directory() const { return currentFolder; }
    void setDirectory(const QString &folder);
    // The chosen path once the dialog was accepted, else empty.
    QString selectedFile() const { return chosen; }

    void accept() override;

private:
    // The parts of the dialog, built once by the constructor in this order.
    void buildTitle(const QString &caption);
    QLayout *buildNavigationRow(); // the "up" control and the path row
    void buildList();
    QLayout *buildBottomRow();     // filter, name field (saving), Open or Save, Cancel
    void buildNameEdit();
    void layOut(QLayout *navigation, QLayout *bottom);
    void coverScreen(QWidget *parent);
    // A control a finger can hit, taking no focus.
    static QPushButton *touchButton(const QString &text, const QString &objectName, QWidget *parent);
    // Shows the start folder and selects or fills in the name dir gives.
    void showStart(const QString &dir);

    void showFolder(const QString &folder);
    void fillPathRow();
    void fillList();
    void onItemClicked(QListWidgetItem *item);
    void onItemDoubleClicked(QListWidgetItem *item);
    void updateAcceptButton();
    QStringList currentPatterns() const;
    // The typed or picked name as a path, or empty when there is none.
    QString candidate() const;
    bool confirmReplace(const QString &path);

    QFileDialog::AcceptMode mode;
    QFileDialog::Options dialogOptions;
    QStringList filters;
    int filterIndex = 0;
    QString currentFolder;
    QString chosen;

    QLabel *titleLabel;
    QPushButton *upButton;
    QScrollArea *pathArea;
    QWidget *pathRow;
    QHBoxLayout *pathLayout;
    // The path row's buttons are kept and reused: one may be the sender of
    // the tap that refills the row.
    QList<QPushButton *> pathButtons;
    QStringList pathTargets;
    QListWidget *list;
    QComboBox *filterBox = nullptr;
    QLineEdit *nameEdit = nullptr;
    QPushButton *acceptButton;
    QPushButton *cancelButton;
};

#endif // KVFILEDIALOG_H
