#include "multipageprintdialog.h"

#include "dragscrollbutton.h"
#include "printwidgetinterface.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QStyle>
#include <QTimer>
#include <QVariant>
#include <QVBoxLayout>

namespace {

const int screenWidth = 1024;
const int screenHeight = 540;
// Of the 540 pixels of height the title bar leaves 483 for the body; its margins of 12 above and
// below leave 459 for the preview.
const int titleBarHeight = 57;

QString styleSheetText()
{
    return QStringLiteral(
        "#MultiPagePrintDialog { background-color: #C2C2C2; }"
        " QFrame#printDialogTitleBar { background-color: #2b2b2b; }"
        " QLabel#titleLabel { color: white; font-size: 20px; font-weight: bold;"
        " padding-left: 8px; }"
        " QPushButton#closeButton { background-color: #2b2b2b; color: white;"
        " border: 2px solid white; border-radius: 6px; padding: 0 12px; }"
        " QPushButton#closeButton:pressed { background-color: #fd7800; border-color: #fd7800; }"
        " QLabel#previewLabel { background-color: transparent; }"
        " QLabel#printStatusLabel { background-color: #2b2b2b; color: white; font-size: 22px;"
        " font-weight: bold; padding: 6px 12px; border-radius: 6px; }"
        " QLabel#previewLabel[nothingToPrint=\"true\"] { background-color: #d6d6d6;"
        " color: #6b6b6b; border: 3px dashed #9E9E9E; border-radius: 6px;"
        " font-size: 28px; font-weight: bold; }");
}

} // namespace

MultiPagePrintDialog::MultiPagePrintDialog(PrintWidgetInterface *printWidget, QWidget *parent,
                                           Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , printWidget(printWidget)
{
    setObjectName(QStringLiteral("MultiPagePrintDialog"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(styleSheetText());
    resize(screenWidth, screenHeight);

    auto *titleBar = new QFrame(this);
    titleBar->setObjectName(QStringLiteral("printDialogTitleBar"));
    titleBar->setFixedHeight(titleBarHeight);
    titleLabel = new QLabel(titleBar);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    closeButton = new DragScrollButton(titleBar);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setText(tr("Close", "Print dialog button"));
    closeButton->setFixedSize(120, 44);
    closeButton->setFocusPolicy(Qt::NoFocus);
    auto *titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(8, 0, 8, 0);
    titleLayout->addWidget(titleLabel, 1);
    titleLayout->addWidget(closeButton);

    previewLabel = new QLabel(this);
    previewLabel->setObjectName(QStringLiteral("previewLabel"));
    previewLabel->setAlignment(Qt::AlignCenter);
    // The preview follows the room it is given and never asks for more, so
    // a large image cannot push the options off the screen.
    previewLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    previewLabel->setMinimumSize(1, 1);
    previewLabel->installEventFilter(this);

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("printStatusLabel"));
    statusLabel->setAlignment(Qt::AlignCenter);
    statusLabel->hide();
    statusTimer = new QTimer(this);
    statusTimer->setObjectName(QStringLiteral("printStatusTimer"));
    statusTimer->setSingleShot(true);
    connect(statusTimer, &QTimer::timeout, this, [this] { setPrintStatus(QString()); });

    auto *previewColumn = new QVBoxLayout;
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(8);
    previewColumn->addWidget(previewLabel, 1);
    previewColumn->addWidget(statusLabel);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(12, 12, 0, 12);
    body->setSpacing(12);
    body->addLayout(previewColumn, 1);
    if (printWidget)
        body->addWidget(printWidget);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleBar);
    layout->addLayout(body, 1);

    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    showPreview();
}

MultiPagePrintDialog::~MultiPagePrintDialog() = default;

void MultiPagePrintDialog::setTitle(const QString &title)
{
    titleLabel->setText(title);
    setWindowTitle(title);
}

QString MultiPagePrintDialog::title() const
{
    return titleLabel->text();
}

void MultiPagePrintDialog::updatePrintPreview(const QImage &image)
{
    // Kept unscaled, so that each resize scales from the original and quality is not lost step by
    // step.
    preview = image;
    showPreview();
}

QImage MultiPagePrintDialog::previewImage() const
{
    return preview;
}

QSize MultiPagePrintDialog::previewArea() const
{
    // Before the dialog shows, its layout is settled here first.
    QSize room = previewLabel->contentsRect().size();
    if ((!isVisible() || room.width() < 2 || room.height() < 2) && layout()) {
        layout()->activate();
        room = previewLabel->contentsRect().size();
    }
    return room;
}

void MultiPagePrintDialog::setPrintStatus(const QString &text, int ms)
{
    statusTimer->stop();
    statusLabel->setText(text);
    statusLabel->setVisible(!text.isEmpty());
    if (!text.isEmpty() && ms > 0)
        statusTimer->start(ms);
}

QString MultiPagePrintDialog::printStatus() const
{
    return statusLabel->isHidden() ? QString() : statusLabel->text();
}

void MultiPagePrintDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showPreview();
}

bool MultiPagePrintDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == previewLabel && event->type() == QEvent::Resize)
        showPreview();
    // The resize is only observed here; the base class's answer lets it go on to the label.
    return QWidget::eventFilter(watched, event);
}

void MultiPagePrintDialog::showPreview()
{
    const bool nothingToPrint = preview.isNull();
    // A changed property does not make Qt apply the style sheet's property selectors again, hence
    // the unpolish and polish. They run only when the state changes, since this method is called
    // on every resize. An unset property reads as false, so the first call without an image also
    // passes this test.
    if (previewLabel->property("nothingToPrint").toBool() != nothingToPrint) {
        previewLabel->setProperty("nothingToPrint", nothingToPrint);
        previewLabel->style()->unpolish(previewLabel);
        previewLabel->style()->polish(previewLabel);
    }
    if (nothingToPrint) {
        previewLabel->setPixmap(QPixmap());
        previewLabel->setText(tr("Nothing to print", "Print preview"));
        return;
    }

    // The size the layout gives the label; before the first layout pass it
    // is settled here, and when it cannot be had yet the next resize shows
    // the image.
    QSize room = previewLabel->contentsRect().size();
    if ((room.width() < 2 || room.height() < 2) && layout()) {
        layout()->activate();
        room = previewLabel->contentsRect().size();
    }
    if (room.width() < 1 || room.height() < 1) {
        previewLabel->clear();
        return;
    }
    // The image is fitted inside the room, and small ones are enlarged: in a room of 600 x 459, an
    // image of 1200 x 600 becomes 600 x 300 and one of 300 x 300 becomes 459 x 459.
    const QImage scaled = preview.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    previewLabel->setPixmap(QPixmap::fromImage(scaled));
}
