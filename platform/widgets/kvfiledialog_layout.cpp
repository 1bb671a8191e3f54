// How the file dialog is built: its rows, controls, looks and size.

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

// Every target a finger taps is at least this high (the list's scroll bar
// this wide).
const int touchSize = 48;
// Has to hold both text lines of RowDelegate::paint, one at nameTextSize and one at
// detailTextSize. Making either font larger may call for a higher row, since nothing there shrinks
// the text to fit.
const int rowHeight = 64;
const int rowIconSize = 32;
const int nameTextSize = 22;
const int detailTextSize = 14;
const int fieldTextSize = 24;
const int titleTextSize = 20;


// The # selectors match the object names set in the build methods below, so a rename must be made
// in both places. The 48px values repeat touchSize, which the text cannot refer to. The accept
// button needs its own :disabled rule: its # rule outranks the plain QPushButton:disabled one and
// would otherwise keep it orange while disabled.
const char styleSheetText[] =
    "KVFileDialog { background-color: #C2C2C2; }"
    " QLabel#kvFileDialogTitle { background-color: #2b2b2b; color: white; padding: 8px 12px; }"
    " QPushButton { min-height: 48px; min-width: 48px; padding: 0 16px; background-color: #2b2b2b;"
    " color: white; border: none; border-radius: 6px; }"
    " QPushButton:disabled { background-color: #717070; color: #C2C2C2; }"
    " QPushButton:pressed, QPushButton:checked { background-color: #fd7800; }"
    " QPushButton#kvFileDialogAcceptButton { background-color: #fd7800; }"
    " QPushButton#kvFileDialogAcceptButton:disabled { background-color: #717070; }"
    " QScrollArea#kvFileDialogPathArea { background: transparent; border: none; }"
    " QWidget#kvFileDialogPathRow { background: transparent; }"
    " QListWidget { background-color: white; color: #2b2b2b; border: 1px solid #9E9E9E; }"
    " QLineEdit#kvFileDialogNameEdit { min-height: 48px; padding: 0 8px; background-color: white;"
    " color: black; border: 1px solid #9E9E9E; border-radius: 6px; }"
    " QComboBox { min-height: 48px; padding: 0 8px; background-color: white; color: black; }"
    " QScrollBar:vertical { width: 48px; background: white; border: 1px solid #fd7800; }"
    " QScrollBar:horizontal { height: 0px; }"
    " QScrollBar::handle:vertical { background: #464646; border-radius: 6px; min-height: 48px; }"
    " QScrollBar::add-line, QScrollBar::sub-line { height: 0px; width: 0px; }";

// One list row: an icon, the name large and the detail line small under it.
class RowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height is the same for every index, which is what lets buildList() turn on uniform item
    // sizes.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(), rowHeight);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The style draws only the row's background and selection here. Text and icon are cleared
        // after initStyleOption(), which fills them from the index; otherwise they would be drawn
        // a second time under the ones painted below.
        QStyleOptionViewItem background(option);
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

        const bool selected = option.state.testFlag(QStyle::State_Selected);
        // In a row 400 wide starting at 0, the margins leave 12 to 387. After the icon and its gap
        // the left edge moves to 56, so the text gets 332 pixels.
        QRect area = option.rect.adjusted(12, 0, -12, 0);
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        icon.paint(painter, QRect(area.left(), area.center().y() - rowIconSize / 2, rowIconSize,
                                  rowIconSize));
        area.setLeft(area.left() + rowIconSize + 12);

        // Family and style come from the view's font. Sizes are in pixels, not points, so that the
        // text keeps its proportion to the fixed row height on a screen of another density.
        QFont nameFont = option.font;
        nameFont.setPixelSize(nameTextSize);
        QFont detailFont = option.font;
        detailFont.setPixelSize(detailTextSize);
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics detailMetrics(detailFont);
        const int textHeight = nameMetrics.height() + detailMetrics.height();
        // Centres the two lines as one block. With line heights of 26 and 17, for example, the
        // block is 43 high and starts (64 - 43) / 2 = 10 pixels below the row's top; the detail
        // line then starts at 36.
        const int top = area.top() + (area.height() - textHeight) / 2;

        // The view uses the same painter for the other rows, so the pen and font set here must be
        // undone by restore().
        painter->save();
        painter->setPen(selected ? QColor(Qt::white) : QColor(0x2b, 0x2b, 0x2b));
        painter->setFont(nameFont);
        // Eliding in the middle keeps both the start of a long name and its extension readable.
        painter->drawText(QRect(area.left(), top, area.width(), nameMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                 Qt::ElideMiddle, area.width()));
        painter->setPen(selected ? QColor(Qt::white) : QColor(0x5a, 0x5a, 0x5a));
        painter->setFont(detailFont);
        painter->drawText(QRect(area.left(), top + nameMetrics.height(), area.width(),
                                detailMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          detailMetrics.elidedText(index.data(KVFileDialog::DetailRole).toString(),
                                                   Qt::ElideRight, area.width()));
        painter->restore();
    }
};

} // namespace

// Without a focus policy a tap on the button leaves the keyboard focus where it was, for instance
// in the name field.
QPushButton *KVFileDialog::touchButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setMinimumHeight(touchSize);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The order of the steps matters: buildBottomRow() reads mode and filters, layOut() places the
// title and list made before it, and showStart() comes last, when all the controls exist.
KVFileDialog::KVFileDialog(QWidget *parent, const QString &caption, const QString &dir,
                           const QString &filter, QFileDialog::AcceptMode acceptMode,
                           QFileDialog::Options options)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , mode(acceptMode)
    , dialogOptions(options | QFileDialog::DontUseNativeDialog)
{
    setObjectName(QStringLiteral("KVFileDialog"));
    setWindowTitle(caption);
    setWindowModality(Qt::ApplicationModal);
    setStyleSheet(QLatin1String(styleSheetText));

    // A filter such as "PDF (*.pdf);;All (*)" gives two entries. An empty string gives none, and
    // buildBottomRow() then makes no filter box.
    filters = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);

    buildTitle(caption);
    QLayout *navigation = buildNavigationRow();
    buildList();
    QLayout *bottom = buildBottomRow();
    layOut(navigation, bottom);
    coverScreen(parent);
    showStart(dir);
}

void KVFileDialog::buildTitle(const QString &caption)
{
    titleLabel = new QLabel(caption, this);
    titleLabel->setObjectName(QStringLiteral("kvFileDialogTitle"));
    QFont titleFont = font();
    titleFont.setPixelSize(titleTextSize);
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    // Keeps a caption that contains markup characters from being read as rich text.
    titleLabel->setTextFormat(Qt::PlainText);
}

QLayout *KVFileDialog::buildNavigationRow()
{
    upButton = touchButton(tr("Up"), QStringLiteral("kvFileDialogUpButton"), this);
    upButton->setIcon(QIcon(QStringLiteral(":/module_icons/ModuleIcons/edit-arrow-up.png")));
    upButton->setIconSize(QSize(24, 24));
    // Works on a local QDir, so currentFolder is not touched here. At the root cdUp() fails and
    // the tap does nothing.
    connect(upButton, &QPushButton::clicked, this, [this] {
        QDir folder(currentFolder);
        if (folder.cdUp())
            showFolder(folder.absolutePath());
    });

    // Made without a parent because setWidget() below hands it to pathArea, which then owns it.
    pathRow = new QWidget;
    pathRow->setObjectName(QStringLiteral("kvFileDialogPathRow"));
    pathLayout = new QHBoxLayout(pathRow);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    pathLayout->setSpacing(4);
    // Keeps the row at the size its contents ask for. The scroll area does not resize its widget,
    // so without this the row would not grow with a longer path.
    pathLayout->setSizeConstraint(QLayout::SetFixedSize);
    pathArea = new QScrollArea(this);
    pathArea->setObjectName(QStringLiteral("kvFileDialogPathArea"));
    pathArea->setWidget(pathRow);
    pathArea->setWidgetResizable(false);
    pathArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pathArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pathArea->setFrameShape(QFrame::NoFrame);
    pathArea->setFixedHeight(touchSize);

    auto *navigation = new QHBoxLayout;
    navigation->setSpacing(8);
    navigation->addWidget(upButton);
    navigation->addWidget(pathArea, 1);
    return navigation;
}

void KVFileDialog::buildList()
{
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("kvFileDialogList"));
    // A view does not own its delegate; the list is given as parent so that the two are deleted
    // together.
    list->setItemDelegate(new RowDelegate(list));
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // In per-pixel mode a step counts pixels, so this moves the list by half a row, 32 pixels.
    list->verticalScrollBar()->setSingleStep(rowHeight / 2);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setIconSize(QSize(rowIconSize, rowIconSize));
    // A finger dragged over the rows scrolls them, with momentum, instead of
    // moving the selection; a tap still picks the row under it.
    QScroller::grabGesture(list->viewport(), QScroller::LeftMouseButtonGesture);
    // This is a copy of the scroller's properties; the changes take effect only with
    // setScrollerProperties() below.
    QScrollerProperties scrolling = QScroller::scroller(list->viewport())->scrollerProperties();
    // Stops the rows dead at either end instead of letting them be pulled past it and spring back.
    scrolling.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                              QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    scrolling.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                              QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    QScroller::scroller(list->viewport())->setScrollerProperties(scrolling);
    connect(list, &QListWidget::itemClicked, this, &KVFileDialog::onItemClicked);
    connect(list, &QListWidget::itemDoubleClicked, this, &KVFileDialog::onItemDoubleClicked);
    connect(list, &QListWidget::currentItemChanged, this, [this] { updateAcceptButton(); });
}

QLayout *KVFileDialog::buildBottomRow()
{
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    // With one filter there is nothing to choose, so filterBox is not made; the code below tests
    // it before use.
    if (filters.size() > 1) {
        filterBox = new QComboBox(this);
        filterBox->setObjectName(QStringLiteral("kvFileDialogFilter"));
        // Adding the first entry makes it current and emits currentIndexChanged. The connection is
        // made afterwards so that fillList() does not run while the dialog is still being built.
        filterBox->addItems(filters);
        filterBox->setMinimumHeight(touchSize);
        connect(filterBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this](int index) {
                    // The index is -1 when the box has no current entry; filterIndex then falls
                    // back to the first filter.
                    filterIndex = qMax(0, index);
                    fillList();
                });
    }
    // Only a save dialog gets nameEdit, which takes the spare width. In an open dialog a stretch
    // takes it instead, so the two buttons sit at the right end either way.
    if (mode == QFileDialog::AcceptSave) {
        buildNameEdit();
        bottom->addWidget(nameEdit, 1);
        if (filterBox)
            bottom->addWidget(filterBox);
    } else {
        if (filterBox)
            bottom->addWidget(filterBox);
        bottom->addStretch(1);
    }
    acceptButton = touchButton(mode == QFileDialog::AcceptSave ? tr("Save") : tr("Open"),
                               QStringLiteral("kvFileDialogAcceptButton"), this);
    acceptButton->setMinimumWidth(140);
    // Lets the Return key press this button although it never takes the focus.
    acceptButton->setDefault(true);
    cancelButton = touchButton(tr("Cancel"), QStringLiteral("kvFileDialogCancelButton"), this);
    cancelButton->setMinimumWidth(140);
    connect(acceptButton, &QPushButton::clicked, this, &KVFileDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &KVFileDialog::reject);
    bottom->addWidget(acceptButton);
    bottom->addWidget(cancelButton);
    return bottom;
}

void KVFileDialog::buildNameEdit()
{
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("kvFileDialogNameEdit"));
    nameEdit->setPlaceholderText(tr("File name"));
    // No completion popup: it would take the first tap on Save.
    nameEdit->setCompleter(nullptr);
    // Asks an on-screen keyboard to leave the typed name as it is, without suggested words or
    // automatic capitals.
    nameEdit->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    QFont fieldFont = font();
    // The size can be set here because the style sheet's QLineEdit rule names no font; one there
    // would win over setFont().
    fieldFont.setPixelSize(fieldTextSize);
    nameEdit->setFont(fieldFont);
    nameEdit->setMinimumHeight(touchSize);
    connect(nameEdit, &QLineEdit::textChanged, this, [this] { updateAcceptButton(); });
}

// Two nested layouts let the title run from edge to edge while everything below it keeps a 12
// pixel margin. The stretch factors give all spare height to the list. Adding the two rows hands
// their layouts, which had no parent until now, to the dialog.
void KVFileDialog::layOut(QLayout *navigation, QLayout *bottom)
{
    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 12, 12, 12);
    body->setSpacing(12);
    body->addLayout(navigation);
    body->addWidget(list, 1);
    body->addLayout(bottom);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleLabel);
    layout->addLayout(body, 1);
}

void KVFileDialog::coverScreen(QWidget *parent)
{
    // The whole screen the parent (or the active window) is on.
    QWidget *anchor = parent ? parent->window() : QApplication::activeWindow();
    // With neither a parent nor an active window, the primary screen is used.
    QScreen *screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
    // Uses the full geometry, not the available one, so panels of the desktop are covered too.
    // Without a screen the dialog keeps the size Qt gives it.
    if (screen)
        setGeometry(screen->geometry());
}
