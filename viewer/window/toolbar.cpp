// The toolbar inside the navigation bar: file menu button, page controls,
// search field and result controls.

#include "pdf_main_window.h"

#include "dragscrollbutton.h"
#include "navigationbar.h"
#include "ui_pdf_main_window.h"
#include "viewer_constants.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <poppler-qt5.h>

namespace {

// The page field's top without a document, as in a fresh window.
const int noDocumentTopPage = 999;

// The Minimum policy makes the given size a lower bound: the gap may grow but not shrink. The
// layout that the item is added to takes ownership of it.
QSpacerItem *spacer(int width, int height)
{
    return new QSpacerItem(width, height, QSizePolicy::Minimum, QSizePolicy::Minimum);
}

// Auto-repeat makes a held button send clicked again and again, so holding it leafs through the
// pages. Repeats that arrive during a rendering are dropped, since the input block takes clicked
// off its slot.
void setUpPageButton(DragScrollButton *button, const char *arrowImage)
{
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
    button->setStyleSheet(QStringLiteral("background-color: #2b2b2b; color:white; \n"
                                         "border-image: url(:/Navigation/NavigationIcons/%1); "
                                         "width: 37px; height: 57px;\n")
                              .arg(QLatin1String(arrowImage)));
}

// Uses the same arrow pictures as the page buttons; as a border image they are stretched to the
// button's fixed 30 by 40 px.
void setUpResultButton(QPushButton *button, const char *arrowImage)
{
    button->setStyleSheet(
        QStringLiteral("QPushButton { border-image: url(:/Navigation/NavigationIcons/%1); } ")
            .arg(QLatin1String(arrowImage)));
    button->setIconSize(QSize(30, 40));
    button->setFixedSize(30, 40);
    button->setAutoRepeat(true);
    // A tap leaves the keyboard focus where it was, as on every toolbar button.
    button->setFocusPolicy(Qt::NoFocus);
}

} // namespace

// Makes the controls without a parent, nests them in layouts from the inside out, hands the
// outermost layout to the bar and connects the signals last. It runs once, from the constructor,
// after setupUi; showPageCount relies on the field, validator and label made here.
void PdfMainWindow::setupToolbar()
{
    // The bar's colours before its controls are made and put into it, so
    // that each is polished under them once.
    NavigationBar *bar = ui->navigationFrame;
    bar->setStyleSheet(QStringLiteral("background-color: #2b2b2b; color:white;\n"));

    fileMenuButton = new DragScrollButton(nullptr);
    fileMenuButton->setObjectName(QStringLiteral("fileMenuButton"));
    fileMenuButton->setFixedSize(57, 57);
    fileMenuButton->setIconSize(QSize(57, 57));
    fileMenuButton->setCheckable(true);
    fileMenuButton->setFocusPolicy(Qt::NoFocus);
    fileMenuButton->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #2b2b2b; color:white; \n"
                       "border-image: url(://icons/file_menu1.png);}\n"
                       "QPushButton:checked {border-image: url(://icons/file_menu_pressed1.png);}"));

    createFileMenu();

    nextPageButton = new DragScrollButton(nullptr);
    setUpPageButton(nextPageButton, "right-nav-arrow.png");
    prevPageButton = new DragScrollButton(nullptr);
    setUpPageButton(prevPageButton, "left-nav-arrow.png");

    pageEdit = new QLineEdit(nullptr);
    // The 0 stands for no page and lies below the validator's range on purpose: setText does not
    // ask the validator, while editingFinished needs acceptable text, so pressing Return on the 0
    // does not reach onPageEditChanged.
    pageEdit->setText(QStringLiteral("0"));
    pageEdit->setStyleSheet(QStringLiteral("QLineEdit { background-color: white; color: black; }"));
    pageEdit->setAlignment(Qt::AlignCenter);
    // Wide enough for four digits; the validator's top is the open
    // document's page count (showPageCount).
    pageEdit->setFixedSize(52, 50);
    // The line edit does not own its validator; the window does. showPageCount changes the range
    // of this one object instead of making a new validator for each document.
    pageEdit->setValidator(new QIntValidator(1, noDocumentTopPage, this));

    pageCountLabel = new QLabel(nullptr);
    pageCountLabel->setObjectName(QStringLiteral("pageCountLabel"));
    // The fixed width keeps the search controls in place when the text changes from empty to a
    // count.
    pageCountLabel->setFixedSize(72, 50);
    pageCountLabel->setAlignment(Qt::AlignCenter);

    zoomPercent = ViewerConstants::defaultZoomPercent;

    searchEdit = new QLineEdit(nullptr);
    searchEdit->setPlaceholderText(QStringLiteral("Search.."));
    searchEdit->setAlignment(Qt::AlignLeft);
    searchEdit->setFixedSize(258, 35);
    searchEdit->setStyleSheet(QStringLiteral(
        "QLineEdit { background-color: white; color: black;border-top-left-radius: 6px; "
        "border-bottom-left-radius: 6px; }"));

    searchButton = new QPushButton(QIcon(QStringLiteral(":/Navigation/NavigationIcons/search-icon.png")),
                                   QString(), nullptr);
    // Rounded on the right only, as the search field is on the left; with equal heights and no
    // spacing in toolRow the two look like one control.
    searchButton->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #fd7800; border-top-right-radius: 6px; "
        "border-bottom-right-radius: 6px; }"));
    searchButton->setObjectName(QStringLiteral("searchButton"));
    searchButton->setFixedSize(35, 35);
    searchButton->setIconSize(QSize(35, 35));
    // Tapping it keeps the focus in the search field.
    searchButton->setFocusPolicy(Qt::NoFocus);

    prevResultButton = new QPushButton(nullptr);
    setUpResultButton(prevResultButton, "left-nav-arrow.png");
    nextResultButton = new QPushButton(nullptr);
    setUpResultButton(nextResultButton, "right-nav-arrow.png");

    resultIndexEdit = new QLineEdit(nullptr);
    resultIndexEdit->setStyleSheet(QStringLiteral("QLineEdit { background-color: white; color: black; }"));
    resultIndexEdit->setFixedSize(42, 35);
    resultIndexEdit->setAlignment(Qt::AlignCenter);

    resultsLabel = new QLabel(QStringLiteral("0 Results"), nullptr);
    resultsLabel->setStyleSheet(QStringLiteral("font: 10pt;"));

    auto *resultRow = new QHBoxLayout;
    resultRow->addWidget(prevResultButton, 0, Qt::AlignCenter);
    resultRow->addWidget(resultIndexEdit, 0, Qt::AlignCenter);
    resultRow->addWidget(nextResultButton, 0, Qt::AlignCenter);
    // The row needs 30 + 5 + 42 + 5 + 30 = 112 px in width.
    resultRow->setSpacing(5);

    auto *resultColumn = new QVBoxLayout;
    resultColumn->addLayout(resultRow, 0);
    resultColumn->setAlignment(resultRow, Qt::AlignCenter);
    resultColumn->addWidget(resultsLabel, 0, Qt::AlignCenter);

    auto *toolRow = new QHBoxLayout;
    toolRow->addWidget(prevPageButton, 0);
    toolRow->addWidget(pageEdit, 0);
    toolRow->addWidget(nextPageButton, 0);
    toolRow->addWidget(pageCountLabel, 0);
    toolRow->addItem(spacer(38, 10));
    toolRow->addWidget(searchEdit, 0);
    toolRow->addWidget(searchButton, 0);
    toolRow->addItem(spacer(25, 10));
    toolRow->addLayout(resultColumn, 0);
    // Finds the layout among the row's items, so it has to follow addLayout; called earlier it
    // would have no effect.
    toolRow->setAlignment(resultColumn, Qt::AlignBottom | Qt::AlignHCenter);
    toolRow->setSpacing(0);
    toolRow->setContentsMargins(0, 0, 0, 0);

    auto *toolbarLayout = new QHBoxLayout;
    toolbarLayout->addWidget(fileMenuButton, 0);
    toolbarLayout->addLayout(toolRow, 0);
    toolbarLayout->addItem(spacer(50, 10));
    toolbarLayout->setContentsMargins(0, 0, 0, 0);

    // As wide as the view below it. The 57 px buttons leave only 3 px of the height free, which is
    // why the layouts' margins are set to zero.
    bar->setFixedSize(1024, 60);
    bar->installNavigationReplacement(toolbarLayout);

    connect(this, SIGNAL(currentPageNumberChanged(int)), this, SLOT(refreshPage()));
    connect(pageEdit, SIGNAL(editingFinished()), this, SLOT(onPageEditChanged()));
    // showLoadWaitingSplash takes these two connections and the two zoom ones off by the same
    // signal and slot, and hideLoadWaitingSplash puts them back. Change them in both places: a
    // connection that disconnect does not match stays live during a rendering, and the reconnect
    // then adds a second one.
    connect(prevPageButton, SIGNAL(clicked()), this, SLOT(onPrevPageClicked()));
    connect(nextPageButton, SIGNAL(clicked()), this, SLOT(onNextPageClicked()));
    bar->addZoomComponent();
    connect(bar, SIGNAL(zoomSignal(bool)), this, SLOT(onZoomChanged(bool)));
    connect(bar, SIGNAL(zoomFitSignal()), this, SLOT(onZoomFitClicked()));
    connect(bar, SIGNAL(closeSignal()), this, SLOT(close()));
    connect(prevResultButton, SIGNAL(clicked()), this, SLOT(onPrevResultClicked()));
    connect(nextResultButton, SIGNAL(clicked()), this, SLOT(onNextResultClicked()));
    // Tapping the button and pressing Return in the field start the search through the same slot.
    connect(searchButton, SIGNAL(clicked()), this, SLOT(onSearchButtonClicked()));
    connect(searchEdit, SIGNAL(returnPressed()), this, SLOT(onSearchButtonClicked()));
}

void PdfMainWindow::showPageCount()
{
    // No document and a document without pages are treated alike, as 0 pages.
    const int pages = document ? document->numPages() : 0;
    // validator() returns a pointer to const, but the object was made non-const in setupToolbar,
    // so changing it through the cast is allowed. With 12 pages the range becomes 1 to 12, and
    // typing 40 no longer triggers onPageEditChanged.
    if (auto *validator = qobject_cast<QIntValidator *>(const_cast<QValidator *>(pageEdit->validator())))
        validator->setRange(1, pages > 0 ? pages : noDocumentTopPage);
    pageCountLabel->setText(pages > 0 ? QStringLiteral("/ %1").arg(pages) : QString());
}
