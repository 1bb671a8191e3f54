// The toolbar in the navigation bar: its controls, their layout in the
// 1024 by 60 bar, the connections to the window's slots, and the input block
// that takes the page and zoom controls off their slots while a page renders.

#include "popplersupport.h"
#include "shown_window.h"
#include "testsupport.h"

#include "moduleresourceicons.h"
#include "navigationbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QTest>

#include <memory>

namespace {

// The toolbar's widgets and layouts, found where the toolbar puts them in
// the navigation bar's layout.
struct Toolbar
{
    // Stays null when the window has no navigation bar by that name. findToolbar then returns at
    // once, so the four layouts below stay null too and the hash stays empty.
    NavigationBar *bar = nullptr;
    QBoxLayout *toolbarLayout = nullptr;
    QBoxLayout *toolRow = nullptr;
    QBoxLayout *resultColumn = nullptr;
    QBoxLayout *resultRow = nullptr;
    // Keyed by the names findToolbar gives the places, which are also the names used in the test
    // tables. They are labels of this test, so a key need not match the widget's object name.
    QHash<QString, QWidget *> widgets;

    // An unknown name yields null. Tests that take a control name from a table rely on this: they
    // ask here first and turn to barControl when the result is null.
    QWidget *widget(const QString &name) const { return widgets.value(name); }
    // Null both for a place that is empty and for a widget that is no button, so callers check the
    // result before using it.
    QAbstractButton *button(const QString &name) const
    {
        return qobject_cast<QAbstractButton *>(widget(name));
    }
    QLineEdit *edit(const QString &name) const { return qobject_cast<QLineEdit *>(widget(name)); }
    // The bar's own zoom and close controls are looked up by object name and not by position, so
    // moving them within the bar does not upset this lookup.
    QPushButton *barControl(const QString &objectName) const
    {
        return bar ? bar->findChild<QPushButton *>(objectName) : nullptr;
    }
};

// Passes null on instead of failing: a null layout, an index out of range, and an item that is a
// widget or a spacer all give null. findToolbar can therefore chain its calls, and a missing tool
// row simply makes the result column and result row null as well.
QBoxLayout *boxAt(QLayout *layout, int index)
{
    QLayoutItem *item = layout ? layout->itemAt(index) : nullptr;
    return item ? qobject_cast<QBoxLayout *>(item->layout()) : nullptr;
}

// Same null rules as boxAt. A spacer or a nested layout at the index also gives null, because such
// an item holds no widget.
QWidget *widgetAt(QLayout *layout, int index)
{
    QLayoutItem *item = layout ? layout->itemAt(index) : nullptr;
    return item ? item->widget() : nullptr;
}

// Finds the controls by their place in the layouts, so the search itself checks the arrangement.
// If a control moves by one index, its name disappears from the hash or stands for another widget,
// and the tests that ask for that name fail.
Toolbar findToolbar(PdfMainWindow *window)
{
    Toolbar t;
    t.bar = window->findChild<NavigationBar *>(QStringLiteral("navigationFrame"));
    if (!t.bar)
        return t;
    t.toolbarLayout = boxAt(t.bar->layout(), 0);
    t.toolRow = qobject_cast<QBoxLayout *>(TestSupport::toolRow(window));
    // The tool row holds, from index 0: previous, page field, next, page count, spacer, search
    // field, search button, spacer, and at 8 the result column. That column has the result row at
    // 0 and the result count at 1.
    t.resultColumn = boxAt(t.toolRow, 8);
    t.resultRow = boxAt(t.resultColumn, 0);
    // Tool row indexes 4 and 7 are absent from this table because spacers stand there;
    // layoutStructure checks those. Inserting anything into the row shifts the later indexes, so
    // this table, boxAt's index 8 above and layoutStructure must change together.
    const struct {
        const char *name;
        QBoxLayout *layout;
        int index;
    } places[] = {
        {"fileMenuButton", t.toolbarLayout, 0}, {"prevPageButton", t.toolRow, 0},
        {"pageEdit", t.toolRow, 1},             {"nextPageButton", t.toolRow, 2},
        {"pageCountLabel", t.toolRow, 3},       {"searchEdit", t.toolRow, 5},
        {"searchButton", t.toolRow, 6},
        {"prevResultButton", t.resultRow, 0},   {"resultIndexEdit", t.resultRow, 1},
        {"nextResultButton", t.resultRow, 2},   {"resultsLabel", t.resultColumn, 1},
    };
    for (const auto &place : places) {
        // An empty place is left out instead of being stored as null, so the size of the hash is
        // the number of controls found. layoutStructure compares it with 11.
        if (QWidget *w = widgetAt(place.layout, place.index))
            t.widgets.insert(QLatin1String(place.name), w);
    }
    return t;
}

// Number of connections from a signal; QObject::receivers is protected, a
// member pointer taken through a subclass reaches it for any object.
struct SignalReceivers : QObject
{
    // Takes the signal as the SIGNAL() macro spells it, which is the form receivers expects.
    // Signal spies and lambdas are connections too and are counted, so a test has to take its
    // counts before it attaches any of its own to the same signal.
    static int count(const QObject *sender, const char *signal)
    {
        return (sender->*(&SignalReceivers::receivers))(signal);
    }
};

// A tap as the platform delivers it: press and release in the middle of the
// control, queued behind whatever is pending.
void postTap(QWidget *control)
{
    // Mouse events carry positions in the receiving widget's own coordinates, so the centre of
    // rect() is right wherever the control sits in the bar.
    const QPoint centre = control->rect().center();
    // The event queue takes ownership of a posted event and deletes it after delivery, hence the
    // bare new. Nothing reaches the control until the event loop next runs.
    QCoreApplication::postEvent(control, new QMouseEvent(QEvent::MouseButtonPress, centre, Qt::LeftButton,
                                                         Qt::LeftButton, Qt::NoModifier));
    // The last button argument is the state after the event: the left button is down after the
    // press and no button is down after the release. A button emits clicked on the release, so
    // both events are needed for one tap.
    QCoreApplication::postEvent(control, new QMouseEvent(QEvent::MouseButtonRelease, centre, Qt::LeftButton,
                                                         Qt::NoButton, Qt::NoModifier));
}

// Counts hits with Poppler alone, without the window, to give the tests an independent number for
// the results label. It adds up the hits of every page, ignoring case; a page that cannot be
// loaded adds nothing. A document that cannot be loaded gives -1, which no count of hits can
// equal.
int bareSearchCount(const QString &file, const QString &text)
{
    const std::unique_ptr<Poppler::Document> document = TestSupport::loadDocument(file);
    if (!document)
        return -1;
    int count = 0;
    for (int i = 0; i < document->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page(document->page(i));
        if (page)
            count += page->search(text, Poppler::Page::IgnoreCase, Poppler::Page::Rotate0).size();
    }
    return count;
}

} // namespace

// Every test function builds its own window through makeWindow and cleanup closes it, so no state
// passes from one row to the next. The window, the access object and the helpers that show and
// close come from the second base. QObject has to stay the first base, because moc requires it.
class TestToolbar : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private:
    // Plain pointers into the current window's widgets. makeWindow fills it anew, so a test must
    // call makeWindow successfully before it reads anything here.
    Toolbar toolbar;

    // A window as the launcher shows it: fixed at 1024 by 540, exposed.
    bool makeWindow(const QString &fixture = QString())
    {
        // Callers wrap makeWindow in QVERIFY, so returning false ends the test before it touches
        // controls that were never looked up.
        if (!showWindow(UntilExposed))
            return false;
        toolbar = findToolbar(window.get());
        // Without a fixture no document is opened. The checks of the idle state need this: the
        // page field reads 0 and the results label reads 0 Results.
        if (!fixture.isEmpty())
            openFixture(fixture);
        // Handles what showing the window and opening the document left in the queue, so that
        // spies and counts set up by the test afterwards see the test's own actions.
        QCoreApplication::processEvents();
        return true;
    }

private slots:
    // Qt Test runs the private slots in the order they are declared here, calling a function once
    // for each row of its _data partner. initTestCase runs once before the tests and cleanup after
    // every row, so the order of these declarations matters.
    void initTestCase();
    void cleanup();

    void controls_data();
    void controls();
    void pageEditValidator_data();
    void pageEditValidator();
    void layoutStructure();
    void geometryInBar();
    void tapTakesNoFocus();
    void holdRepeats_data();
    void holdRepeats();

    void tapsDuringRenderMoveOnePage_data();
    void tapsDuringRenderMoveOnePage();
    void eachControlStepsOnceAfterRender_data();
    void eachControlStepsOnceAfterRender();
    void onlyTheFourAreBlocked();

    // Runs last: closing the window quits the application's event loops.
    void connections_data();
    void connections();
};

void TestToolbar::initTestCase()
{
    // As the launcher: the device's icon set and its 16 pixel font.
    qInitResources_module_resource_icons();
    // The size is set in pixels so that text widths do not follow the screen's resolution. The
    // layout checks and the check that the page numbers fit their fields depend on it, and it has
    // to be in place before the first window is built.
    QFont font = QApplication::font();
    font.setPixelSize(16);
    QApplication::setFont(font);
}

// Runs after every data row, including one that a failed check ended early, so the next row starts
// with a new window.
void TestToolbar::cleanup()
{
    closeWindow();
}

// Style sheets are compared as exact strings, line breaks and trailing spaces included, so a
// change of style in the toolbar must be repeated here. The page count label has no row;
// pageEditValidator checks it with a document open.
void TestToolbar::controls_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<QSize>("fixedSize");
    QTest::addColumn<QSize>("iconSize");
    QTest::addColumn<bool>("autoRepeat");

    // A default QSize is -1 by -1 and so not valid. controls() takes that to mean that there is no
    // size to compare.
    const QSize none;
    QTest::newRow("fileMenuButton")
        << "fileMenuButton"
        << "QPushButton { background-color: #2b2b2b; color:white; \n"
           "border-image: url(://icons/file_menu1.png);}\n"
           "QPushButton:checked {border-image: url(://icons/file_menu_pressed1.png);}"
        << QSize(57, 57) << QSize(57, 57) << false;
    QTest::newRow("nextPageButton")
        << "nextPageButton"
        << "background-color: #2b2b2b; color:white; \n"
           "border-image: url(:/Navigation/NavigationIcons/right-nav-arrow.png); width: 37px; height: 57px;\n"
        << none << none << true;
    QTest::newRow("prevPageButton")
        << "prevPageButton"
        << "background-color: #2b2b2b; color:white; \n"
           "border-image: url(:/Navigation/NavigationIcons/left-nav-arrow.png); width: 37px; height: 57px;\n"
        << none << none << true;
    QTest::newRow("pageEdit") << "pageEdit" << "QLineEdit { background-color: white; color: black; }"
                              << QSize(52, 50) << none << false;
    QTest::newRow("searchEdit")
        << "searchEdit"
        << "QLineEdit { background-color: white; color: black;border-top-left-radius: 6px; "
           "border-bottom-left-radius: 6px; }"
        << QSize(258, 35) << none << false;
    QTest::newRow("searchButton")
        << "searchButton"
        << "QPushButton { background-color: #fd7800; border-top-right-radius: 6px; "
           "border-bottom-right-radius: 6px; }"
        << QSize(35, 35) << QSize(35, 35) << false;
    QTest::newRow("prevResultButton")
        << "prevResultButton" << "QPushButton { border-image: url(:/Navigation/NavigationIcons/left-nav-arrow.png); } "
        << QSize(30, 40) << QSize(30, 40) << true;
    QTest::newRow("nextResultButton")
        << "nextResultButton" << "QPushButton { border-image: url(:/Navigation/NavigationIcons/right-nav-arrow.png); } "
        << QSize(30, 40) << QSize(30, 40) << true;
    QTest::newRow("resultIndexEdit") << "resultIndexEdit" << "QLineEdit { background-color: white; color: black; }"
                                     << QSize(42, 35) << none << false;
    QTest::newRow("resultsLabel") << "resultsLabel" << "font: 10pt;" << none << none << false;
}

void TestToolbar::controls()
{
    QFETCH(QString, control);
    QFETCH(QString, styleSheet);
    QFETCH(QSize, fixedSize);
    QFETCH(QSize, iconSize);
    QFETCH(bool, autoRepeat);

    QVERIFY(makeWindow());
    QWidget *widget = toolbar.widget(control);
    // Stops here when the lookup found nothing at the expected place, and names the control,
    // before the checks below use the pointer.
    QVERIFY2(widget, qPrintable(control + QStringLiteral(" is not where the toolbar layout puts it")));
    QCOMPARE(widget->styleSheet(), styleSheet);
    QCOMPARE(widget->parentWidget(), static_cast<QWidget *>(toolbar.bar));
    // A fixed size in Qt is a minimum equal to the maximum, so both are compared. Together they
    // keep the layout from stretching or squeezing the control.
    if (fixedSize.isValid()) {
        QCOMPARE(widget->minimumSize(), fixedSize);
        QCOMPARE(widget->maximumSize(), fixedSize);
    }
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        QCOMPARE(button->autoRepeat(), autoRepeat);
        // No toolbar button takes the keyboard focus when tapped.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        // The file menu button alone keeps a pressed state, which its style sheet shows with a
        // second image under :checked. The other buttons act on a tap and hold no state.
        QCOMPARE(button->isCheckable(), control == QLatin1String("fileMenuButton"));
        if (iconSize.isValid())
            QCOMPARE(button->iconSize(), iconSize);
        if (control != QLatin1String("fileMenuButton"))
            QVERIFY(button->text().isEmpty());
    }

    if (control == QLatin1String("pageEdit")) {
        auto *edit = qobject_cast<QLineEdit *>(widget);
        QCOMPARE(edit->alignment(), Qt::AlignCenter);
        // No page shown yet.
        QCOMPARE(edit->text(), QStringLiteral("0"));
        // This is the range before any document is opened. With a document the upper end follows
        // the page count, which pageEditValidator tests with 5 and 1200 pages.
        const auto *validator = qobject_cast<const QIntValidator *>(edit->validator());
        QVERIFY(validator);
        QCOMPARE(validator->bottom(), 1);
        QCOMPARE(validator->top(), 999);
        // A line edit does not take ownership of its validator. The window as parent is what
        // deletes it.
        QCOMPARE(validator->parent(), static_cast<QObject *>(window.get()));
    } else if (control == QLatin1String("searchEdit")) {
        auto *edit = qobject_cast<QLineEdit *>(widget);
        QCOMPARE(edit->placeholderText(), QStringLiteral("Search.."));
        // A line edit's alignment also carries vertical bits, so these are masked off before the
        // comparison. The two centred fields are compared whole, because AlignCenter includes the
        // vertical part.
        QCOMPARE(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    } else if (control == QLatin1String("resultIndexEdit")) {
        QCOMPARE(qobject_cast<QLineEdit *>(widget)->alignment(), Qt::AlignCenter);
    } else if (control == QLatin1String("searchButton")) {
        QCOMPARE(widget->objectName(), QStringLiteral("searchButton"));
        QVERIFY(!qobject_cast<QPushButton *>(widget)->icon().isNull());
    } else if (control == QLatin1String("resultsLabel")) {
        QCOMPARE(qobject_cast<QLabel *>(widget)->text(), QStringLiteral("0 Results"));
    }
}

// The columns are the keys typed, the text the field then holds, whether Enter counts as finished
// editing, and the page shown afterwards. The document is on page 1 at the start, so a refused
// entry leaves 1 in the last column.
void TestToolbar::pageEditValidator_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<int>("page");

    const QString five = QStringLiteral("text-5p.pdf");
    const QString long1200 = QStringLiteral("long-1200p.pdf");
    // With a range of 1 to 5 the validator treats 0 as unfinished input: the digit may be typed,
    // but Enter does not finish the edit.
    QTest::newRow("zero") << five << "0" << "0" << false << 1;
    QTest::newRow("in range") << five << "3" << "3" << true << 3;
    QTest::newRow("last page") << five << "5" << "5" << true << 5;
    // 6 has no more digits than the upper limit 5, so the validator lets it stand as unfinished
    // input. The text remains in the field, yet Enter has no effect.
    QTest::newRow("past the last page") << five << "6" << "6" << false << 1;
    // 12 has more digits than 5, so the second key is refused and the field keeps 1. That is a
    // valid page, so Enter does finish the edit, on page 1.
    QTest::newRow("second digit refused") << five << "12" << "1" << true << 1;
    QTest::newRow("letters refused") << five << "2a" << "2" << true << 2;
    QTest::newRow("sign refused") << five << "-2" << "2" << true << 2;
    QTest::newRow("four digits") << long1200 << "1100" << "1100" << true << 1100;
    QTest::newRow("last of four digits") << long1200 << "1200" << "1200" << true << 1200;
    // 1201 is past 1200 but has the same four digits, so it can be typed and is turned down at
    // Enter, like 6 with five pages. 11000 in the next row has a fifth digit, which is refused as
    // it is typed, leaving 1100.
    QTest::newRow("past the last of four digits") << long1200 << "1201" << "1201" << false << 1;
    QTest::newRow("fifth digit refused") << long1200 << "11000" << "1100" << true << 1100;
}

// The page field takes 1 to the document's page count, which stands beside
// it; Enter on a number past the last page changes nothing, and one with
// more digits than the page count cannot be typed.
void TestToolbar::pageEditValidator()
{
    QFETCH(QString, fixture);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(bool, finished);
    QFETCH(int, page);

    QVERIFY(makeWindow(fixture));
    QLineEdit *pageEdit = toolbar.edit(QStringLiteral("pageEdit"));
    auto *countLabel = qobject_cast<QLabel *>(toolbar.widget(QStringLiteral("pageCountLabel")));
    QVERIFY(pageEdit && countLabel);
    const int pages = access->document()->numPages();
    QCOMPARE(countLabel->text(), QStringLiteral("/ %1").arg(pages));
    // The field and the count show their widest numbers whole.
    QVERIFY(countLabel->fontMetrics().horizontalAdvance(countLabel->text()) <= countLabel->contentsRect().width());
    // Asks for 6 pixels more than the digits need inside the field's contents. With the long
    // document the text measured is 1200.
    QVERIFY(pageEdit->fontMetrics().horizontalAdvance(QString::number(pages)) + 6
            <= pageEdit->contentsRect().width());
    QCOMPARE(pageEdit->text(), QStringLiteral("1"));
    // Kept for comparing addresses at the end. A rendering would put another page item in the
    // scene, so an unchanged pointer shows that nothing was drawn.
    QGraphicsPixmapItem *shown = access->pageItem();
    QSignalSpy finishedSpy(pageEdit, SIGNAL(editingFinished()));
    QSignalSpy pageSpy(window.get(), SIGNAL(currentPageNumberChanged(int)));

    // The field already holds 1, so without clearing it a typed 3 would make 13.
    pageEdit->clear();
    // Typed key by key because the validator judges each key press. Setting the text directly
    // would bypass it and the refused keys would never be tested.
    QTest::keyClicks(pageEdit, typed);
    QCOMPARE(pageEdit->text(), text);
    // A line edit emits editingFinished on Enter only when its validator accepts the text, which
    // is what the finished column records.
    QTest::keyClick(pageEdit, Qt::Key_Return);

    QCOMPARE(finishedSpy.count(), finished ? 1 : 0);
    // Changing the page through the field does not emit this signal, even when the page changes.
    // The page buttons do emit it, once for each step.
    QCOMPARE(pageSpy.count(), 0);
    if (!finished) {
        // Enter on a number that is no page starts no page change: same
        // page, same page item.
        QCOMPARE(access->currentPage(), 1);
        QCOMPARE(access->pageItem(), shown);
    } else {
        QCOMPARE(access->currentPage(), page);
        QCOMPARE(pageEdit->text(), QString::number(page));
    }
}

void TestToolbar::layoutStructure()
{
    QVERIFY(makeWindow());
    QVERIFY(toolbar.toolbarLayout && toolbar.toolRow && toolbar.resultColumn && toolbar.resultRow);
    // All eleven places looked up by findToolbar held a widget.
    QCOMPARE(toolbar.widgets.size(), 11);

    // The counts come first because the checks below call itemAt with fixed indexes and use the
    // result directly. They also catch an extra item at the end of a layout, which findToolbar
    // would not notice.
    QCOMPARE(toolbar.toolbarLayout->count(), 3);
    QCOMPARE(toolbar.toolRow->count(), 9);
    QCOMPARE(toolbar.resultColumn->count(), 2);
    QCOMPARE(toolbar.resultRow->count(), 3);
    QCOMPARE(toolbar.toolRow->direction(), QBoxLayout::LeftToRight);
    QCOMPARE(toolbar.resultColumn->direction(), QBoxLayout::TopToBottom);

    const struct {
        QLayout *layout;
        int index;
        QSize size;
    } spacers[] = {
        {toolbar.toolRow, 4, QSize(38, 10)},
        {toolbar.toolRow, 7, QSize(25, 10)},
        {toolbar.toolbarLayout, 2, QSize(50, 10)},
    };
    for (const auto &expected : spacers) {
        QSpacerItem *spacer = expected.layout->itemAt(expected.index)->spacerItem();
        QVERIFY(spacer);
        QCOMPARE(spacer->sizeHint(), expected.size);
        // With the Minimum policy the size hint is the least the spacer takes, and it may grow
        // when there is room. The gaps between the groups can therefore widen but not shrink below
        // these sizes.
        QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
        QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    }

    QCOMPARE(toolbar.toolRow->spacing(), 0);
    QCOMPARE(toolbar.toolRow->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(toolbar.toolbarLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(toolbar.resultRow->spacing(), 5);
    QCOMPARE(toolbar.toolRow->itemAt(8)->alignment(), Qt::AlignBottom | Qt::AlignHCenter);
    QCOMPARE(toolbar.resultColumn->itemAt(0)->alignment(), Qt::AlignCenter);
    QCOMPARE(toolbar.resultColumn->itemAt(1)->alignment(), Qt::AlignCenter);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(toolbar.resultRow->itemAt(i)->alignment(), Qt::AlignCenter);
    // No alignment means that the item fills its cell. Indexes 4 and 7 are spacers and 8 is the
    // result column, whose alignment is checked above.
    for (int i : {0, 1, 2, 3, 5, 6})
        QCOMPARE(toolbar.toolRow->itemAt(i)->alignment(), Qt::Alignment());

    QCOMPARE(toolbar.bar->styleSheet(), QStringLiteral("background-color: #2b2b2b; color:white;\n"));
}

void TestToolbar::geometryInBar()
{
    QVERIFY(makeWindow());
    NavigationBar *bar = toolbar.bar;
    QCOMPARE(bar->size(), QSize(1024, 60));
    QCOMPARE(bar->minimumSize(), QSize(1024, 60));
    QCOMPARE(bar->maximumSize(), QSize(1024, 60));
    QCOMPARE(bar->mapTo(window.get(), QPoint(0, 0)).x(), 0);

    // The hash returns its values in no particular order. That does no harm here, since the
    // overlap test compares pairs; the order from left to right is checked separately further
    // down.
    QList<QWidget *> controls = toolbar.widgets.values();
    for (const char *name : {"navigationZoomOutButton", "navigationZoomInButton", "navigationZoomFitButton",
                             "navigationCloseButton"}) {
        QPushButton *control = toolbar.barControl(QLatin1String(name));
        QVERIFY2(control, name);
        controls << control;
    }
    // Eleven toolbar controls and the bar's four own ones.
    QCOMPARE(controls.size(), 15);

    QList<QPair<QWidget *, QRect>> placed;
    for (QWidget *control : controls) {
        QVERIFY(control->isVisible());
        // Positions are mapped into the bar's coordinates so that the rectangles can be compared
        // with the bar and with each other.
        const QRect rect(control->mapTo(bar, QPoint(0, 0)), control->size());
        QVERIFY2(bar->rect().contains(rect),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 leaves the bar")
                                .arg(control->metaObject()->className())
                                .arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())));
        QVERIFY(!rect.isEmpty());
        // Compares the control with those placed before it. By the end of the loop every pair has
        // been compared once, 105 pairs for 15 controls.
        for (const auto &other : placed) {
            QVERIFY2(!rect.intersects(other.second),
                     qPrintable(QStringLiteral("%1 overlaps %2")
                                    .arg(toolbar.widgets.key(control, control->objectName()),
                                         toolbar.widgets.key(other.first, other.first->objectName()))));
        }
        placed << qMakePair(control, rect);
    }

    // Left to right: file menu, page controls, search, results, then the
    // bar's own zoom and close controls.
    const QStringList order = {QStringLiteral("fileMenuButton"), QStringLiteral("prevPageButton"),
                               QStringLiteral("pageEdit"),       QStringLiteral("nextPageButton"),
                               QStringLiteral("pageCountLabel"), QStringLiteral("searchEdit"),     QStringLiteral("searchButton"),
                               QStringLiteral("prevResultButton"), QStringLiteral("resultIndexEdit"),
                               QStringLiteral("nextResultButton")};
    // Starts at -1 so that a first control at x 0 passes the strict comparison. It holds the left
    // edge of the previous control, which is enough because overlaps were ruled out above.
    int right = -1;
    for (const QString &name : order) {
        QWidget *control = toolbar.widget(name);
        const int x = control->mapTo(bar, QPoint(0, 0)).x();
        QVERIFY2(x > right, qPrintable(name));
        right = x;
    }
    // The results label stands for the whole result group here. It is not in the ordered list
    // because it sits below the result row and not beside it.
    QVERIFY(toolbar.barControl(QStringLiteral("navigationZoomOutButton"))->mapTo(bar, QPoint(0, 0)).x()
            > toolbar.widget(QStringLiteral("resultsLabel"))->mapTo(bar, QPoint(0, 0)).x());
    // The search field and its button touch; the result count sits under
    // the result row.
    QCOMPARE(toolbar.widget(QStringLiteral("searchButton"))->geometry().left(),
             toolbar.widget(QStringLiteral("searchEdit"))->geometry().right() + 1);
    // QRect counts its last pixel row as bottom() and its last column as right(), so a top greater
    // than bottom means that no row is shared. For the same reason the check above adds 1: a field
    // 258 wide starting at x ends at x + 257, and its neighbour starts at x + 258.
    QVERIFY(toolbar.widget(QStringLiteral("resultsLabel"))->geometry().top()
            > toolbar.widget(QStringLiteral("resultIndexEdit"))->geometry().bottom());
}

void TestToolbar::tapTakesNoFocus()
{
    QVERIFY(makeWindow());
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // window must be active before any focus check means something.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QLineEdit *searchEdit = toolbar.edit(QStringLiteral("searchEdit"));
    // The close control is not in this list, since a click on it closes the window that the
    // remaining rounds need.
    QList<QWidget *> buttons;
    for (const QString &name : {QStringLiteral("prevPageButton"), QStringLiteral("nextPageButton"),
                                QStringLiteral("searchButton"), QStringLiteral("prevResultButton"),
                                QStringLiteral("nextResultButton")})
        buttons << toolbar.widget(name);
    for (const char *name : {"navigationZoomOutButton", "navigationZoomInButton", "navigationZoomFitButton"})
        buttons << toolbar.barControl(QLatin1String(name));

    for (QWidget *button : buttons) {
        QVERIFY(button);
        // Set again in each round, so that every button is tried from the same state whatever the
        // click before it did.
        searchEdit->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(searchEdit));
        // The click is delivered at once. A button that accepted focus by mouse would have taken
        // it on the press, so the next line need not wait.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(searchEdit));
    }
}

void TestToolbar::holdRepeats_data()
{
    QTest::addColumn<QString>("control");
    for (const char *name : {"prevPageButton", "nextPageButton", "prevResultButton", "nextResultButton"})
        QTest::newRow(name) << name;
}

void TestToolbar::holdRepeats()
{
    QFETCH(QString, control);
    // No document: the slots do nothing, only the repeated signal is seen.
    QVERIFY(makeWindow());
    QAbstractButton *button = toolbar.button(control);
    QVERIFY(button);
    QSignalSpy clicked(button, SIGNAL(clicked()));
    QTest::mousePress(button, Qt::LeftButton);
    // The wait runs the event loop, which lets the repeat timer fire. The button has not been
    // released yet, and without auto-repeat a press alone emits no click, so two clicks here can
    // come only from the repeat.
    QTRY_VERIFY(clicked.count() >= 2);
    // Ends the repeat, so no further clicks come while the window is being closed.
    QTest::mouseRelease(button, Qt::LeftButton);
}

// Taps on the page and zoom controls that pile up while a heavy page renders
// reach no slot: the page moves on by the one tap that started the rendering.
// Taps already queued when the rendering starts are taken (and dropped) as
// the block is set up; taps that come in while the page renders are taken
// as it is taken down.
void TestToolbar::tapsDuringRenderMoveOnePage_data()
{
    QTest::addColumn<bool>("duringRender");
    QTest::addColumn<QStringList>("taps");

    const QStringList next = {QStringLiteral("nextPageButton"), QStringLiteral("nextPageButton"),
                              QStringLiteral("nextPageButton"), QStringLiteral("nextPageButton")};
    // Uses all the blocked controls: both page buttons, zoom in, zoom out and zoom to fit. Two of
    // the six taps are on the next page button, which is the number the click counts expect.
    const QStringList mixed = {QStringLiteral("nextPageButton"), QStringLiteral("navigationZoomInButton"),
                               QStringLiteral("prevPageButton"), QStringLiteral("navigationZoomFitButton"),
                               QStringLiteral("navigationZoomOutButton"), QStringLiteral("nextPageButton")};
    QTest::newRow("next, queued before the render") << false << next;
    QTest::newRow("next, arriving during the render") << true << next;
    QTest::newRow("all four, queued before the render") << false << mixed;
    QTest::newRow("all four, arriving during the render") << true << mixed;
}

void TestToolbar::tapsDuringRenderMoveOnePage()
{
    QFETCH(bool, duringRender);
    QFETCH(QStringList, taps);

    QVERIFY(makeWindow(QStringLiteral("heavy-3p.pdf")));
    QCOMPARE(access->currentPage(), 1);
    QAbstractButton *next = toolbar.button(QStringLiteral("nextPageButton"));
    QLineEdit *pageEdit = toolbar.edit(QStringLiteral("pageEdit"));
    QVERIFY(next && pageEdit);
    QList<QWidget *> controls;
    for (const QString &name : taps) {
        QWidget *control = toolbar.widget(name) ? toolbar.widget(name) : toolbar.barControl(name);
        QVERIFY2(control, qPrintable(name));
        controls << control;
    }
    // Four for the first list of taps and two for the mixed one. Only this button's clicks are
    // counted, although taps go to the other controls as well.
    const int queuedNext = taps.count(QStringLiteral("nextPageButton"));

    // Until the page is drawn the scene still holds this marker.
    QPointer<QGraphicsTextItem> oldScene = access->scene()->addText(QStringLiteral("old page"));

    // Counts the page changes that reach the window, whereas the lambda below counts clicks the
    // button emits. The test rests on the difference between the two.
    QSignalSpy pageSpy(window.get(), SIGNAL(currentPageNumberChanged(int)));
    int nextClicks = 0;
    int clicksBeforeDrawing = 0;
    // Connected after the window's own slot, and slots run in the order they were connected. The
    // click that starts the rendering is therefore counted here once the page is drawn and the
    // marker gone, so it adds to the total but not to the clicks before drawing.
    connect(next, &QAbstractButton::clicked, this, [&] {
        ++nextClicks;
        if (!oldScene.isNull())
            ++clicksBeforeDrawing;
    });

    // A probe queued behind the taps: it runs when the events pending at the
    // start of the rendering are taken.
    int clicksAtProbe = -1;
    bool probeBeforeDrawing = false;
    // These taps go into the queue ahead of the probe, and posted events of equal priority are
    // delivered in order. By the time the probe runs they have all been clicked.
    if (!duringRender) {
        for (QWidget *control : controls)
            postTap(control);
    }
    QMetaObject::invokeMethod(
        this,
        [&, controls, duringRender] {
            // Reads four or two here when the taps were queued beforehand, and zero when they are
            // posted by this probe. The starting click is not included, because it is counted only
            // after its rendering has finished.
            clicksAtProbe = nextClicks;
            probeBeforeDrawing = !oldScene.isNull();
            // Taps posted now come in while the page renders.
            if (duringRender) {
                for (QWidget *control : controls)
                    postTap(control);
            }
        },
        Qt::QueuedConnection);

    // The tap that starts the rendering comes straight from the platform.
    QTest::mouseClick(next, Qt::LeftButton);
    // Delivers whatever is still queued, so a late tap that did reach the window would show up in
    // the checks below.
    QCoreApplication::processEvents();

    // The events already queued were taken as the block was set up, the
    // ones that came in during the rendering only after the page was drawn.
    QVERIFY(probeBeforeDrawing);
    // For the list of four next taps this is 4 when they were queued before the rendering and 0
    // when they arrive during it.
    QCOMPARE(clicksAtProbe, duringRender ? 0 : queuedNext);
    QCOMPARE(clicksBeforeDrawing, duringRender ? 0 : queuedNext);
    // Every tap was delivered as a click ...
    QCOMPARE(nextClicks, 1 + queuedNext);
    // ... but only the first one reached the window.
    QCOMPARE(pageSpy.count(), 1);
    // The document has three pages, so page 2 leaves room for a further step. One more tap on next
    // that got through would show as page 3.
    QCOMPARE(access->currentPage(), 2);
    QCOMPARE(pageEdit->text(), QStringLiteral("2"));
    // 220 is the zoom the window starts with and a tap on zoom in adds 20, so unchanged values
    // here show that the zoom taps in the mixed list were dropped.
    QCOMPARE(access->zoomPercent(), 220);
    QVERIFY(!access->zoomFit());
    QVERIFY(access->pageItem());
}

// After renderings, plain and nested (a page shown again from within the
// events the block lets run), every control is connected once: one tap, one
// step.
void TestToolbar::eachControlStepsOnceAfterRender_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("nesting");
    QTest::addColumn<int>("pageStep");
    QTest::addColumn<int>("zoomStep");

    // Steps are relative to page 3 and 220 percent. Zoom to fit has zero for both, and the test
    // recognises it by the fit flag instead.
    const struct {
        const char *control;
        int pageStep;
        int zoomStep;
    } controls[] = {
        {"nextPageButton", 1, 0},
        {"prevPageButton", -1, 0},
        {"navigationZoomInButton", 0, 20},
        {"navigationZoomOutButton", 0, -20},
        {"navigationZoomFitButton", 0, 0},
    };
    // Five controls at three depths of nesting make fifteen rows.
    for (int nesting : {0, 1, 2}) {
        for (const auto &c : controls) {
            QTest::addRow("%s, %d nested", c.control, nesting)
                << QString::fromLatin1(c.control) << nesting << c.pageStep << c.zoomStep;
        }
    }
}

void TestToolbar::eachControlStepsOnceAfterRender()
{
    QFETCH(QString, control);
    QFETCH(int, nesting);
    QFETCH(int, pageStep);
    QFETCH(int, zoomStep);

    QVERIFY(makeWindow(QStringLiteral("text-5p.pdf")));
    // The middle of five pages, so that a step in either direction has a page to go to.
    window->setCurrentPageNumber(3);
    QCOMPARE(access->currentPage(), 3);

    // Each queued refresh runs inside the block of the rendering before it.
    for (int i = 0; i < nesting; ++i)
        QMetaObject::invokeMethod(window.get(), "refreshPage", Qt::QueuedConnection);
    // The refreshes are already queued when this rendering starts, so its block finds them when it
    // lets pending events run. Calling this before queuing them would give no nesting.
    access->showPage(3, access->resolution());
    QCoreApplication::processEvents();

    QAbstractButton *prev = toolbar.button(QStringLiteral("prevPageButton"));
    QAbstractButton *next = toolbar.button(QStringLiteral("nextPageButton"));
    QVERIFY(prev && next);
    // 0 would mean that the block left the control detached, and 2 that a nested block attached it
    // twice, making one tap move two steps. Zoom in and zoom out share one signal with a flag, so
    // two signals cover the three zoom controls.
    QCOMPARE(SignalReceivers::count(prev, SIGNAL(clicked())), 1);
    QCOMPARE(SignalReceivers::count(next, SIGNAL(clicked())), 1);
    QCOMPARE(SignalReceivers::count(toolbar.bar, SIGNAL(zoomSignal(bool))), 1);
    QCOMPARE(SignalReceivers::count(toolbar.bar, SIGNAL(zoomFitSignal())), 1);

    QWidget *target = toolbar.widget(control) ? toolbar.widget(control) : toolbar.barControl(control);
    QVERIFY(target);
    // Created after the move to page 3, so it records just the tap that follows.
    QSignalSpy pageSpy(window.get(), SIGNAL(currentPageNumberChanged(int)));
    QTest::mouseClick(target, Qt::LeftButton);

    // For the previous button this expects page 2, one signal and 220 percent. For zoom out it
    // expects page 3, no signal and 200 percent.
    QCOMPARE(access->currentPage(), 3 + pageStep);
    QCOMPARE(pageSpy.count(), pageStep ? 1 : 0);
    QCOMPARE(toolbar.edit(QStringLiteral("pageEdit"))->text(), QString::number(3 + pageStep));
    QCOMPARE(access->zoomPercent(), 220 + zoomStep);
    // Zoom to fit sets the flag and leaves the stored percentage at 220.
    QCOMPARE(access->zoomFit(), control == QLatin1String("navigationZoomFitButton"));
}

// While the block is up only the page buttons and the zoom controls are
// detached; the page edit, the search controls, the result buttons and the
// close control keep working.
void TestToolbar::onlyTheFourAreBlocked()
{
    const QString file = TestSupport::fixture(QStringLiteral("text-5p.pdf"));
    QVERIFY(makeWindow(QStringLiteral("text-5p.pdf")));
    QAbstractButton *prev = toolbar.button(QStringLiteral("prevPageButton"));
    QAbstractButton *next = toolbar.button(QStringLiteral("nextPageButton"));
    QLineEdit *pageEdit = toolbar.edit(QStringLiteral("pageEdit"));
    QLineEdit *searchEdit = toolbar.edit(QStringLiteral("searchEdit"));
    QAbstractButton *searchButton = toolbar.button(QStringLiteral("searchButton"));
    auto *resultsLabel = qobject_cast<QLabel *>(toolbar.widget(QStringLiteral("resultsLabel")));
    QVERIFY(prev && next && pageEdit && searchEdit && searchButton && resultsLabel);
    // From page 2 both page buttons have somewhere to go, so neither is held back by the end of
    // the document.
    window->setCurrentPageNumber(2);

    // Puts up the block without rendering, so that it stays up for the checks until it is taken
    // down by hand at the end.
    access->showLoadWaitingSplash();

    QCOMPARE(SignalReceivers::count(prev, SIGNAL(clicked())), 0);
    QCOMPARE(SignalReceivers::count(next, SIGNAL(clicked())), 0);
    QCOMPARE(SignalReceivers::count(toolbar.bar, SIGNAL(zoomSignal(bool))), 0);
    QCOMPARE(SignalReceivers::count(toolbar.bar, SIGNAL(zoomFitSignal())), 0);
    QCOMPARE(SignalReceivers::count(pageEdit, SIGNAL(editingFinished())), 1);
    QCOMPARE(SignalReceivers::count(searchEdit, SIGNAL(returnPressed())), 1);
    QCOMPARE(SignalReceivers::count(searchButton, SIGNAL(clicked())), 1);
    QCOMPARE(SignalReceivers::count(toolbar.button(QStringLiteral("prevResultButton")), SIGNAL(clicked())), 1);
    QCOMPARE(SignalReceivers::count(toolbar.button(QStringLiteral("nextResultButton")), SIGNAL(clicked())), 1);
    QCOMPARE(SignalReceivers::count(toolbar.bar, SIGNAL(closeSignal())), 1);
    // The window's own signal keeps its connection as well. Its slot draws the page, as the first
    // row of connections_data shows.
    QCOMPARE(SignalReceivers::count(window.get(), SIGNAL(currentPageNumberChanged(int))), 1);

    // Taps on the four reach nothing.
    for (const QString &name : {QStringLiteral("navigationZoomInButton"), QStringLiteral("navigationZoomOutButton"),
                                QStringLiteral("navigationZoomFitButton")})
        QTest::mouseClick(toolbar.barControl(name), Qt::LeftButton);
    QTest::mouseClick(next, Qt::LeftButton);
    QTest::mouseClick(prev, Qt::LeftButton);
    QCOMPARE(access->currentPage(), 2);
    QCOMPARE(access->zoomPercent(), 220);
    QVERIFY(!access->zoomFit());

    // The page edit still reaches its slot.
    pageEdit->setText(QStringLiteral("4"));
    QTest::keyClick(pageEdit, Qt::Key_Return);
    QCOMPARE(access->currentPage(), 4);

    // So do the search button and Enter in the search field.
    const int quirks = bareSearchCount(file, QStringLiteral("quirk"));
    const int alphas = bareSearchCount(file, QStringLiteral("alpha"));
    // The two counts must differ, otherwise a second search that did nothing would leave the label
    // with the expected text. Being above zero also rules out the -1 of a document that failed to
    // load.
    QVERIFY(quirks > 0 && alphas > 0 && quirks != alphas);
    searchEdit->setText(QStringLiteral("quirk"));
    QTest::mouseClick(searchButton, Qt::LeftButton);
    QCOMPARE(resultsLabel->text(), QStringLiteral("%1 Results").arg(quirks));
    searchEdit->setText(QStringLiteral("alpha"));
    QTest::keyClick(searchEdit, Qt::Key_Return);
    QCOMPARE(resultsLabel->text(), QStringLiteral("%1 Results").arg(alphas));

    // The page field and the searches were used while the block was up. One connection for each
    // signal afterwards shows that taking the block down restored them without doubling any.
    access->hideLoadWaitingSplash();
    QCOMPARE(SignalReceivers::count(prev, SIGNAL(clicked())), 1);
    QCOMPARE(SignalReceivers::count(next, SIGNAL(clicked())), 1);
    QCOMPARE(SignalReceivers::count(toolbar.bar, SIGNAL(zoomSignal(bool))), 1);
    QCOMPARE(SignalReceivers::count(toolbar.bar, SIGNAL(zoomFitSignal())), 1);
}

// The number opening each row name identifies a connection. Row 7 stands at the end because
// closing the window quits the application's event loops, which the other rows still need.
void TestToolbar::connections_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<bool>("fit");
    QTest::addColumn<QString>("resultIndex");
    QTest::addColumn<QString>("search");

    // Start: text-5p.pdf, "quirk" found once per page, first hit current,
    // page 3 shown at 220 %.
    QTest::newRow("1 currentPageNumberChanged -> refreshPage") << "pageSignal" << 2 << 220 << false << "1" << "quirk";
    QTest::newRow("2 pageEdit editingFinished") << "pageEdit" << 5 << 220 << false << "1" << "quirk";
    QTest::newRow("3 prevPageButton clicked") << "prevPageButton" << 2 << 220 << false << "1" << "quirk";
    QTest::newRow("4 nextPageButton clicked") << "nextPageButton" << 4 << 220 << false << "1" << "quirk";
    QTest::newRow("5a zoomSignal(true)") << "navigationZoomInButton" << 3 << 240 << false << "1" << "quirk";
    QTest::newRow("5b zoomSignal(false)") << "navigationZoomOutButton" << 3 << 200 << false << "1" << "quirk";
    QTest::newRow("6 zoomFitSignal") << "navigationZoomFitButton" << 3 << 220 << true << "1" << "quirk";
    // The test sets the result index to 2 before this tap, so stepping back has a hit to go to:
    // the first one, on page 1.
    QTest::newRow("8 prevResultButton clicked") << "prevResultButton" << 1 << 220 << false << "1" << "quirk";
    // Goes from hit 1 to hit 2. The word occurs once per page, so the second hit is on page 2.
    QTest::newRow("9 nextResultButton clicked") << "nextResultButton" << 2 << 220 << false << "2" << "quirk";
    // The first hit for this word is on page 2, so a new search moves the page from 3 to 2 and
    // sets the result index back to 1.
    QTest::newRow("10 searchButton clicked") << "searchButton" << 2 << 220 << false << "1" << "alpha";
    QTest::newRow("11 searchEdit returnPressed") << "searchEdit" << 2 << 220 << false << "1" << "alpha";
    QTest::newRow("7 closeSignal -> close") << "navigationCloseButton" << 3 << 220 << false << "1" << "quirk";
}

void TestToolbar::connections()
{
    QFETCH(QString, trigger);
    QFETCH(int, page);
    QFETCH(int, zoom);
    QFETCH(bool, fit);
    QFETCH(QString, resultIndex);
    QFETCH(QString, search);

    const QString file = TestSupport::fixture(QStringLiteral("text-5p.pdf"));
    QVERIFY(makeWindow(QStringLiteral("text-5p.pdf")));
    QLineEdit *pageEdit = toolbar.edit(QStringLiteral("pageEdit"));
    QLineEdit *searchEdit = toolbar.edit(QStringLiteral("searchEdit"));
    QLineEdit *resultIndexEdit = toolbar.edit(QStringLiteral("resultIndexEdit"));
    auto *resultsLabel = qobject_cast<QLabel *>(toolbar.widget(QStringLiteral("resultsLabel")));
    QVERIFY(pageEdit && searchEdit && resultIndexEdit && resultsLabel);

    searchEdit->setText(QStringLiteral("quirk"));
    // Starts the search by calling the slot by name and not by a tap, so the preparation does not
    // depend on the connections under test. The call returns false if the window has no such slot.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "onSearchButtonClicked"));
    QCOMPARE(resultIndexEdit->text(), QStringLiteral("1"));
    // Moves away from page 1, where the first hit is, so that the page each trigger leads to can
    // be told from the starting point.
    window->setCurrentPageNumber(3);
    QCOMPARE(pageEdit->text(), QStringLiteral("3"));
    if (trigger == QLatin1String("prevResultButton"))
        resultIndexEdit->setText(QStringLiteral("2"));
    // Every rendering clears the scene and with it this marker.
    QPointer<QGraphicsTextItem> marker = access->scene()->addText(QStringLiteral("marker"));

    if (trigger == QLatin1String("pageSignal")) {
        // Sets the page number first and then emits the signal by name, so the drawing checked
        // below is the work of the slot connected to that signal.
        access->setCurrentPage(2);
        QVERIFY(QMetaObject::invokeMethod(window.get(), "currentPageNumberChanged", Q_ARG(int, 2)));
    } else if (trigger == QLatin1String("pageEdit")) {
        pageEdit->setText(QStringLiteral("5"));
        QTest::keyClick(pageEdit, Qt::Key_Return);
    } else if (trigger == QLatin1String("searchEdit")) {
        searchEdit->setText(search);
        QTest::keyClick(searchEdit, Qt::Key_Return);
    } else {
        // Setting the text starts no search by itself, so the new word takes effect with the
        // click.
        if (trigger == QLatin1String("searchButton"))
            searchEdit->setText(search);
        QWidget *control = toolbar.widget(trigger) ? toolbar.widget(trigger) : toolbar.barControl(trigger);
        QVERIFY(control);
        QTest::mouseClick(control, Qt::LeftButton);
    }

    // Closing draws nothing, so the marker must still be there. The row ends here, and its page,
    // zoom and search columns are not compared.
    if (trigger == QLatin1String("navigationCloseButton")) {
        QVERIFY(!window->isVisible());
        QVERIFY(marker);
        return;
    }
    QCOMPARE(access->currentPage(), page);
    QCOMPARE(pageEdit->text(), QString::number(page));
    QCOMPARE(access->zoomPercent(), zoom);
    QCOMPARE(access->zoomFit(), fit);
    QCOMPARE(resultIndexEdit->text(), resultIndex);
    // The expected count comes from searching the file directly, so the label is not compared with
    // the window's own figure.
    QCOMPARE(resultsLabel->text(), QStringLiteral("%1 Results").arg(bareSearchCount(file, search)));
    // The page was drawn afresh.
    QVERIFY(!marker);
    QVERIFY(access->pageItem());
    QVERIFY(window->isVisible());
}

// Creates the QApplication that the widgets need and runs the tests. The moc output is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestToolbar)
#include "test_toolbar.moc"
