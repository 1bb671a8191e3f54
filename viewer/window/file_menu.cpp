// The drop-down file menu under the file menu button.

#include "pdf_main_window.h"

#include "dragscrollbutton.h"
#include "filemenuwidget.h"
#include "multipageprintdialog.h"

#include <QCursor>
#include <QFontMetrics>
#include <QIcon>
#include <QIconEngine>
#include <QPixmap>

namespace {
const int minimumMenuTextWidth = 120;
const int itemHeight = 42;

// A menu item's icon, read from its file when it is first drawn or
// measured: the menu starts hidden, so its pictures (one of them a drawing,
// whose renderer is a plug-in and a library of its own) are no part of the
// window's first paint. Once read it is the icon the file gives: a picture
// decoded when first painted, a drawing drawn once at its own size (icons
// are not enlarged).
class IconReadWhenUsed : public QIconEngine
{
public:
    explicit IconReadWhenUsed(const QString &file)
        : file(file)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override
    {
        return icon().availableSizes(mode, state);
    }
    QIconEngine *clone() const override { return new IconReadWhenUsed(*this); }

private:
    const QIcon &icon() const
    {
        if (!read) {
            read = true;
            readIcon = file.endsWith(QLatin1String(".svg")) ? QIcon(QPixmap(file)) : QIcon(file);
        }
        return readIcon;
    }

    QString file;
    mutable bool read = false;
    mutable QIcon readIcon;
};

} // namespace

void PdfMainWindow::createFileMenu()
{
    fileMenu = new FileMenuWidget(this);
    fileMenu->hide();

    const QFontMetrics metrics(font());
    struct Item {
        DragScrollButton **member;
        QString text;
        const char *icon;
        const char *objectName;
    };
    const Item items[] = {
        {&loadFileButton, tr("Load File", "Menu item to load a new PDF file."), "://icons/load.png",
         "loadFileButton"},
        {&saveFileButton, tr("Save A File Copy", "Menu item to save the current PDF file to a new file."),
         "://icons/save.png", "saveFileButton"},
        {&printDialogButton, tr("Open Print Dialog", "Menu item to open print dialog."),
         "://icons/print.svg", "printDialogButton"},
        {&exitButton, tr("Exit", "Menu item to close the program."), "://icons/close-program.png",
         "exitButton"},
    };

    int textWidth = minimumMenuTextWidth;
    for (const Item &item : items) {
        textWidth = qMax(textWidth, metrics.size(0, item.text).width());
        const QIcon icon(new IconReadWhenUsed(QString::fromLatin1(item.icon)));
        *item.member = new DragScrollButton(icon, item.text, nullptr);
        (*item.member)->setObjectName(QLatin1String(item.objectName));
    }

    for (const Item &item : items)
        setUpFileMenuItem(*item.member, textWidth + 50);
    for (const Item &item : items)
        fileMenu->addMenuItem(*item.member);

    fileMenu->setFixedSize(textWidth + 60, 4 * itemHeight);
    fileMenu->move(0, 60);

    connect(fileMenuButton, SIGNAL(clicked()), this, SLOT(onFileMenuClicked()));
    connect(loadFileButton, SIGNAL(clicked()), this, SLOT(onOpenFileClicked()));
    connect(saveFileButton, SIGNAL(clicked()), this, SLOT(onSaveClicked()));
    connect(printDialogButton, SIGNAL(clicked()), this, SLOT(onPrintClicked()));
    connect(exitButton, SIGNAL(clicked()), this, SLOT(close()));
    connect(fileMenu, SIGNAL(focusLost()), this, SLOT(onFileMenuFocusLost()));
}

void PdfMainWindow::setUpFileMenuItem(QPushButton *button, int width)
{
    button->setStyleSheet(
        QStringLiteral("border-bottom: 1px solid #9E9E9E; border-top: 0px solid #9E9E9E;"));
    button->setFixedSize(width, itemHeight);
    button->setIconSize(QSize(40, 40));
    button->setFlat(true);
    DragScrollButton::fitButtonText(button, 10, 0);
    // A click on an entry must not take the keyboard focus, as the menu is closed when it reports
    // the focus lost.
    button->setFocusPolicy(Qt::NoFocus);
}

void PdfMainWindow::onFileMenuClicked()
{
    // The menu stays closed while the print dialog is shown.
    if (printDialog && printDialog->isVisible()) {
        fileMenuButton->setChecked(false);
        return;
    }
    if (fileMenu->isHidden()) {
        fileMenu->show();
        fileMenu->raise();
        // The menu has to hold the focus first, since losing it is what leads to
        // onFileMenuFocusLost().
        fileMenu->setFocus(Qt::OtherFocusReason);
        fileMenuButton->setChecked(true);
    } else {
        fileMenu->clearFocus();
        fileMenu->hide();
        fileMenuButton->setChecked(false);
    }
}

void PdfMainWindow::onFileMenuFocusLost()
{
    // A press on the menu button can take the focus before its click arrives. Hiding the menu here
    // would make onFileMenuClicked() find it hidden and open it again, so closing is left to that
    // click.
    const QPoint pointer = fileMenuButton->mapFromGlobal(QCursor::pos());
    if (QRect(0, 0, fileMenuButton->width(), fileMenuButton->height()).contains(pointer))
        return;
    fileMenuButton->setChecked(false);
    fileMenu->hide();
    fileMenu->clearFocus();
}
