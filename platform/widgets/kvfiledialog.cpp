// What the file dialog does: the folder shown, the path row and list filled
// from it, the filters, and the choice it accepts.

#include "kvfiledialog.h"

#include "kvmessagebox.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QScrollerProperties>
#include <QStandardPaths>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The folder of the last accepted choice in this run.
QString &lastUsedFolder()
{
    // Shared by every KVFileDialog in the process; accept() assigns through the returned
    // reference, for opening and saving alike.
    static QString folder;
    return folder;
}

QString startFolder()
{
    // The remembered folder may have been removed since it was used, so it counts only while it is
    // still a directory.
    if (!lastUsedFolder().isEmpty() && QFileInfo(lastUsedFolder()).isDir())
        return lastUsedFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

// "PDF (*.pdf *.PDF)" gives *.pdf and *.PDF; "*.pdf" stands for itself.
QStringList patternsOf(const QString &filter)
{
    // The greedy start makes the last bracketed group count: "Scans (raw) (*.png *.jpg)" gives
    // *.png and *.jpg.
    static const QRegularExpression described(QStringLiteral("^.*\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = described.match(filter);
    const QString patterns = match.hasMatch() ? match.captured(1) : filter;
    return patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}
} // namespace

// An existing folder is shown as it is; any other path is split, so /data/a.pdf shows /data with
// a.pdf as the name, whether or not that file exists. The folder is shown before the name is
// looked up, because without a name field the search goes through the rows showFolder has filled.
void KVFileDialog::showStart(const QString &dir)
{
    QString folder = startFolder();
    QString name;
    if (!dir.isEmpty()) {
        const QFileInfo given(dir);
        if (given.isDir()) {
            folder = given.absoluteFilePath();
        } else {
            folder = given.absolutePath();
            name = given.fileName();
        }
    }
    showFolder(folder);
    if (nameEdit) {
        nameEdit->setText(name);
        nameEdit->setFocus(Qt::OtherFocusReason);
    } else {
        const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
        if (!name.isEmpty() && !found.isEmpty())
            list->setCurrentItem(found.first());
        list->setFocus(Qt::OtherFocusReason);
    }
}

QString KVFileDialog::selectedNameFilter() const
{
    // Without filters, value() gives an empty string, which currentPatterns turns into no
    // restriction.
    return filters.value(filterIndex);
}

void KVFileDialog::selectNameFilter(const QString &filter)
{
    const int index = filters.indexOf(filter);
    if (index < 0 || index == filterIndex)
        return;
    filterIndex = index;
    if (filterBox)
        filterBox->setCurrentIndex(index);
    else
        fillList();
}

void KVFileDialog::setDirectory(const QString &folder)
{
    showFolder(folder);
}

// The argument may refer to an entry of pathTargets, which fillPathRow clears, so it is read into
// path at the start and must not be used after that. currentFolder has to be set before the two
// fill calls, which work from it.
void KVFileDialog::showFolder(const QString &folder)
{
    // A folder that is gone (or was never there) shows its nearest parent.
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo(path).isDir()) {
        QDir parentFolder(path);
        if (!parentFolder.cdUp()) {
            path = QDir::rootPath();
            break;
        }
        path = parentFolder.absolutePath();
    }
    currentFolder = path;
    upButton->setEnabled(!QDir(currentFolder).isRoot());
    fillPathRow();
    fillList();
}

void KVFileDialog::fillPathRow()
{
    // Climbs from the current folder until cdUp() fails at the root, putting each parent in front:
    // /home/docs gives /, /home and /home/docs.
    pathTargets.clear();
    QString path = currentFolder;
    for (;;) {
        pathTargets.prepend(path);
        QDir folder(path);
        if (!folder.cdUp())
            break;
        path = folder.absolutePath();
    }

    for (int i = 0; i < pathTargets.size(); ++i) {
        if (i == pathButtons.size()) {
            QPushButton *button = touchButton(QString(), QStringLiteral("kvFileDialogPathButton"), pathRow);
            button->setCheckable(true);
            // The button remembers its position, not a path, so when reused it opens whatever
            // folder now stands at that position.
            connect(button, &QPushButton::clicked, this, [this, i] {
                if (i < pathTargets.size())
                    showFolder(pathTargets.at(i));
            });
            pathLayout->addWidget(button);
            pathButtons.append(button);
        }
        QPushButton *button = pathButtons.at(i);
        // The root has no file name, so its button shows the path itself, such as /.
        const QString name = QFileInfo(pathTargets.at(i)).fileName();
        button->setText(name.isEmpty() ? QDir::toNativeSeparators(pathTargets.at(i)) : name);
        // A tap toggles a checkable button by itself, so every state is set again here; otherwise
        // tapping the current folder's button would leave it unchecked.
        button->setChecked(i == pathTargets.size() - 1);
        button->setVisible(true);
    }
    for (int i = pathTargets.size(); i < pathButtons.size(); ++i)
        pathButtons.at(i)->setVisible(false);

    // The current folder, at the end of the row, stays in view.
    pathLayout->activate();
    // The layout is brought up to date first because the bar's maximum depends on the width of the
    // refilled row.
    pathArea->horizontalScrollBar()->setValue(pathArea->horizontalScrollBar()->maximum());
}

void KVFileDialog::fillList()
{
    // This deletes the rows, so item pointers taken earlier are invalid from here on.
    list->clear();
    const QDir folder(currentFolder);
    if (!folder.isReadable()) {
        auto *note = new QListWidgetItem(tr("This folder cannot be read."), list);
        note->setFlags(Qt::NoItemFlags);
        updateAcceptButton();
        return;
    }

    const QDir::SortFlags order = QDir::Name | QDir::IgnoreCase | QDir::LocaleAware;
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    // Folders are read in a call of their own without the name patterns, since *.pdf would leave
    // out sub-folders too.
    const QFileInfoList folders = folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, order);
    for (const QFileInfo &info : folders) {
        auto *item = new QListWidgetItem(folderIcon, info.fileName(), list);
        item->setData(PathRole, info.absoluteFilePath());
        item->setData(FolderRole, true);
        item->setData(DetailRole, tr("Folder"));
    }
    const QStringList patterns = currentPatterns();
    const QLocale locale;
    const QFileInfoList files =
        patterns.isEmpty() ? folder.entryInfoList(QDir::Files, order)
                           : folder.entryInfoList(patterns, QDir::Files, order);
    for (const QFileInfo &info : files) {
        auto *item = new QListWidgetItem(fileIcon, info.fileName(), list);
        item->setData(PathRole, info.absoluteFilePath());
        item->setData(FolderRole, false);
        item->setData(DetailRole, tr("%1, %2", "File size, then the date it was last changed.")
                                      .arg(locale.formattedDataSize(info.size()),
                                           locale.toString(info.lastModified(), QLocale::ShortFormat)));
    }
    list->scrollToTop();
    // Clearing the list dropped the selection, so without a name field the button goes off until a
    // file is picked.
    updateAcceptButton();
}

QStringList KVFileDialog::currentPatterns() const
{
    // An empty result means no restriction, which is also what a filter with * among its patterns
    // gives.
    const QStringList patterns = patternsOf(selectedNameFilter());
    return patterns.contains(QStringLiteral("*")) ? QStringList() : patterns;
}

void KVFileDialog::onItemClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    if (item->data(FolderRole).toBool()) {
        // Opening the folder refills the list and deletes item, so the method returns without
        // touching it again.
        showFolder(item->data(PathRole).toString());
        return;
    }
    if (nameEdit)
        nameEdit->setText(item->text());
    updateAcceptButton();
}

void KVFileDialog::onItemDoubleClicked(QListWidgetItem *item)
{
    // accept() works from candidate(), not from item, so when there is a name field its text
    // decides.
    if (item && !item->data(FolderRole).toBool())
        accept();
}

QString KVFileDialog::candidate() const
{
    if (nameEdit) {
        // Trimming serves the emptiness test alone; the name is used as typed. In /data, a.pdf
        // becomes /data/a.pdf, while an absolute path stays as it is.
        const QString typed = nameEdit->text();
        if (typed.trimmed().isEmpty())
            return QString();
        return QDir::isAbsolutePath(typed) ? typed : QDir(currentFolder).filePath(typed);
    }
    const QListWidgetItem *item = list->currentItem();
    // The current row need not be selected, so both conditions are checked.
    return item && item->isSelected() ? item->data(PathRole).toString() : QString();
}

void KVFileDialog::updateAcceptButton()
{
    acceptButton->setEnabled(!candidate().isEmpty());
}

bool KVFileDialog::confirmReplace(const QString &path)
{
    KVMessageBox box(QMessageBox::Question, windowTitle(),
                     tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
                     QMessageBox::Yes | QMessageBox::No, this, Qt::FramelessWindowHint);
    const QList<QPushButton *> buttons = box.buttons();
    for (QPushButton *button : buttons) {
        if (box.standardButton(button) == QMessageBox::No)
            box.setDefaultButton(button);
    }
    box.exec();
    return box.standardButton(box.clickedButton()) == QMessageBox::Yes;
}

// Each early return keeps the dialog open and leaves chosen as it was; reaching the end closes it.
void KVFileDialog::accept()
{
    const QString path = candidate();
    if (path.isEmpty())
        return;
    // A folder named or picked is opened instead of chosen.
    if (QFileInfo(path).isDir()) {
        showFolder(path);
        if (nameEdit)
            nameEdit->clear();
        return;
    }
    // A row can outlive its file. Refilling the list drops it, and the operator can pick another.
    if (mode == QFileDialog::AcceptOpen && !QFileInfo::exists(path)) {
        fillList();
        return;
    }
    if (mode == QFileDialog::AcceptSave && !testOption(QFileDialog::DontConfirmOverwrite)
        && QFileInfo::exists(path) && !confirmReplace(path))
        return;
    // Both values are stored before QDialog::accept() ends exec(), because runDialog reads
    // selectedFile() right after that.
    chosen = path;
    lastUsedFolder() = QFileInfo(path).absolutePath();
    QDialog::accept();
}

namespace {

// selectedFilter works both ways: a non-empty value preselects a filter, and after acceptance it
// receives the one in use. On cancel it is left unchanged.
QString runDialog(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                  QString *selectedFilter, QFileDialog::Options options, QFileDialog::AcceptMode mode)
{
    KVFileDialog dialog(parent, caption, dir, filter, mode, options);
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFile();
}

} // namespace

QString KVFileDialog::getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                                      const QString &filter, QString *selectedFilter,
                                      QFileDialog::Options options)
{
    return runDialog(parent, caption, dir, filter, selectedFilter, options, QFileDialog::AcceptOpen);
}

QString KVFileDialog::getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                      const QString &filter, QString *selectedFilter,
                                      QFileDialog::Options options)
{
    return runDialog(parent, caption, dir, filter, selectedFilter, options, QFileDialog::AcceptSave);
}
