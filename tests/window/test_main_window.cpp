// The main window as a whole: its state and widgets after construction, its
// meta-object, the title, and its resize, close and application-wide key
// handling.

#include "pdf_main_window.h"
#include "pdf_main_window_test_access.h"
#include "popplersupport.h"

#include "filemenuwidget.h"
#include "moduleresourceicons.h"
#include "navigationbar.h"
#include "testsupport.h"

#include <QAction>
#include <QClipboard>
#include <QGridLayout>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTranslator>

namespace {

// One expected row of the slot table. slotTable() compares every field with the meta-object;
// slotOrder() uses the signature and the place in the array.
struct SlotEntry {
    const char *signature; // as declared; normalised before the look-up
    const char *returnType;
    // Separated by commas, with nothing in the place of a parameter that has no name: "text,"
    // stands for two parameters, the second unnamed. An empty string stands for no parameters.
    const char *parameterNames;
    QMetaMethod::Access access;
};

// The window's slots in the order the class declares them. The print slots
// between onPrintClicked() and onPrevPageClicked() come with the print tools.
const SlotEntry windowSlots[] = {
    {"setCurrentPageNumber(int)", "void", "currentPage", QMetaMethod::Public},
    {"onOpenFileClicked()", "void", "", QMetaMethod::Private},
    {"onSaveClicked()", "void", "", QMetaMethod::Private},
    {"onPrintClicked()", "void", "", QMetaMethod::Private},
    {"onPrevPageClicked()", "void", "", QMetaMethod::Private},
    {"onNextPageClicked()", "void", "", QMetaMethod::Private},
    {"onResizeEvent()", "void", "", QMetaMethod::Private},
    {"onScaleChanged()", "void", "", QMetaMethod::Private},
    {"onZoomChanged(bool)", "void", "zoomIn", QMetaMethod::Private},
    {"onZoomFitClicked()", "void", "", QMetaMethod::Private},
    {"onFileMenuClicked()", "void", "", QMetaMethod::Private},
    {"onFileMenuFocusLost()", "void", "", QMetaMethod::Private},
    {"onPageEditChanged()", "void", "", QMetaMethod::Private},
    {"refreshImage()", "void", "", QMetaMethod::Private},
    {"refreshPage()", "void", "", QMetaMethod::Private},
    {"findText(QString,SearchFlag)", "QList<QPair<int,QRectF> >", "text,", QMetaMethod::Private},
    {"findText(QString)", "QList<QPair<int,QRectF> >", "text", QMetaMethod::Private},
    {"highlightPageResults()", "void", "", QMetaMethod::Private},
    {"onSelectedRect(const QRect&)", "void", "selectedRectangle", QMetaMethod::Private},
    {"copyBufferToClipboard()", "void", "", QMetaMethod::Private},
    {"checkConfirmOverwrite(QString&,const QString&,QFileInfo&,QWidget*,const QString&,const "
     "QString&,QString&,bool&)",
     "bool", "fileName,defaultFolder,fileInfo,parent,title,filter,selFilter,unableToSave",
     QMetaMethod::Private},
    {"checkUnableOverwrite(QString&,const QString&,QFileInfo&,QWidget*,const QString&,const "
     "QString&,QString&)",
     "bool", "fileName,defaultFolder,fileInfo,parent,title,filter,selFilter", QMetaMethod::Private},
    {"fixExtension(QString&,QFileInfo&)", "void", "fileName,fileInfo", QMetaMethod::Private},
    {"onNextResultClicked()", "void", "", QMetaMethod::Private},
    {"onPrevResultClicked()", "void", "", QMetaMethod::Private},
    {"onSearchButtonClicked()", "void", "", QMetaMethod::Private},
};

QStatusBar *statusBarOf(PdfMainWindow &window)
{
    // The window's own status line; QMainWindow::statusBar() would make a
    // second one, so it is never asked for.
    const QList<QStatusBar *> bars = window.findChildren<QStatusBar *>();
    // Null for no bar as well as for two or more, so a second status bar fails the callers'
    // checks.
    return bars.size() == 1 ? bars.first() : nullptr;
}

} // namespace

// A test that needs a window builds its own and destroys it on return. What the tests share is
// application-wide: the name, the quit setting, the registered icons and the clipboard. The tests
// of the slots read PdfMainWindow's static meta-object and need no window.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void freshState_data();
    void freshState();
    void widgetTree();
    void styleSheets();
    void signalsAndProperty();
    void slotTable_data();
    void slotTable();
    void slotOrder();
    void titleIsApplicationName_data();
    void titleIsApplicationName();
    void resizeRendersCurrentPage_data();
    void resizeRendersCurrentPage();
    void closeEndsEventLoop();
    void keyPressOfOtherWidgetReachesWindow();
};

void TestMainWindow::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Korvatek"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("korvatek.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Quirepane"));
    // Registers the compiled-in icons by hand before the first window is built. Resources that
    // come from a static library are not registered on their own.
    qInitResources_module_resource_icons();
    // Only the window's own close handling may end an event loop here.
    QApplication::setQuitOnLastWindowClosed(false);
}

// Building a window under a translation changes the application name, as titleIsApplicationName()
// shows, so the plain name is put back after each test, failed ones included.
void TestMainWindow::cleanup()
{
    QCoreApplication::setApplicationName(QStringLiteral("Quirepane"));
}

void TestMainWindow::freshState_data()
{
    QTest::addColumn<bool>("testMode");

    QTest::newRow("normal") << false;
    QTest::newRow("test mode") << true;
}

// Both rows expect the same values: the mode changes nothing in the state checked here but
// testMode itself.
void TestMainWindow::freshState()
{
    QFETCH(bool, testMode);

    PdfMainWindow window(testMode, nullptr);
    PdfMainWindowTestAccess access(&window);

    QCOMPARE(access.testMode(), testMode);
    QCOMPARE(access.currentPage(), 1);
    QCOMPARE(window.currentPageNumber(), 1);
    QCOMPARE(access.zoomPercent(), 220);
    QCOMPARE(access.zoomFit(), false);
    QCOMPARE(access.formFillPrint(), true);
    QCOMPARE(access.fitToPage(), false);
    QCOMPARE(access.hasFormFields(), false);
    QCOMPARE(access.document(), nullptr);
    QVERIFY(access.filePath().isEmpty());
    QVERIFY(access.selectedText().isEmpty());
    QVERIFY(access.formItems().isEmpty());
    QVERIFY(access.searchResults().isEmpty());
    QCOMPARE(access.pageItem(), nullptr);

    QStatusBar *statusBar = statusBarOf(window);
    QVERIFY(statusBar);
    QCOMPARE(statusBar->currentMessage(), QString());

    QGraphicsScene *scene = access.scene();
    QVERIFY(scene);
    QVERIFY(scene->items().isEmpty());
    QCOMPARE(scene->backgroundBrush().color(), QColor(Qt::darkGray));
    QCOMPARE(scene->backgroundBrush().style(), Qt::SolidPattern);

    // Showing it does not change that.
    window.setFixedSize(1024, 540);
    // Showing brings resize events, and a resize renders the current page when there is a
    // document. With none, the scene must stay empty.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(scene->items().isEmpty());
    QCOMPARE(statusBar->currentMessage(), QString());
    QCOMPARE(access.document(), nullptr);
}

void TestMainWindow::widgetTree()
{
    PdfMainWindow window(false, nullptr);
    PdfMainWindowTestAccess access(&window);
    window.setFixedSize(1024, 540);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.objectName(), QStringLiteral("PdfMainWindow"));

    QWidget *central = window.centralWidget();
    QVERIFY(central);
    QCOMPARE(central->objectName(), QStringLiteral("centralWidget"));

    auto *grid = qobject_cast<QGridLayout *>(central->layout());
    QVERIFY(grid);
    QCOMPARE(grid->objectName(), QStringLiteral("gridLayout"));
    QCOMPARE(grid->spacing(), 0);
    QCOMPARE(grid->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->columnCount(), 1);

    auto *navigation = window.findChild<NavigationBar *>(QStringLiteral("navigationFrame"));
    QVERIFY(navigation);
    QCOMPARE(navigation->parentWidget(), central);
    QCOMPARE(navigation->frameShape(), QFrame::StyledPanel);
    QCOMPARE(navigation->frameShadow(), QFrame::Raised);
    QCOMPARE(navigation->size(), QSize(1024, 60));
    // Minimum and maximum are the same as the size, so the layout can neither stretch nor squeeze
    // the bar.
    QCOMPARE(navigation->minimumSize(), QSize(1024, 60));
    QCOMPARE(navigation->maximumSize(), QSize(1024, 60));

    QStatusBar *statusBar = statusBarOf(window);
    QVERIFY(statusBar);
    QCOMPARE(statusBar->size(), QSize(1024, 22));
    QCOMPARE(statusBar->maximumSize(), QSize(1024, 22));
    QCOMPARE(access.view()->size(), QSize(1024, 462));
    QCOMPARE(access.view()->maximumSize(), QSize(1024, 462));
    QCOMPARE(access.view()->scene(), access.scene());
    QCOMPARE(access.view()->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(access.scene()->parent(), static_cast<QObject *>(&window));

    QLayoutItem *row0 = grid->itemAtPosition(0, 0);
    QLayoutItem *row1 = grid->itemAtPosition(1, 0);
    QLayoutItem *row2 = grid->itemAtPosition(2, 0);
    QVERIFY(row0 && row1 && row2);
    QCOMPARE(row0->widget(), static_cast<QWidget *>(navigation));
    // An empty alignment lets the widget fill its cell. The centred rows below keep their own size
    // in the middle of theirs.
    QCOMPARE(row0->alignment(), Qt::Alignment());
    QCOMPARE(row1->widget(), static_cast<QWidget *>(access.view()));
    QCOMPARE(row1->alignment(), Qt::Alignment(Qt::AlignCenter));
    QCOMPARE(row2->widget(), static_cast<QWidget *>(statusBar));
    QCOMPARE(row2->alignment(), Qt::Alignment(Qt::AlignCenter));

    // Stacked top to bottom, the bar at the top edge.
    QCOMPARE(navigation->mapTo(&window, QPoint(0, 0)), QPoint(0, 0));
    QCOMPARE(access.view()->mapTo(&window, QPoint(0, 0)).x(), 0);
    // The heights 60, 462 and 22 add up to 544, four more than the window's 540, so below the bar
    // only the order is checked and not exact positions.
    QVERIFY(access.view()->mapTo(&window, QPoint(0, 0)).y() >= 60);
    QVERIFY(statusBar->mapTo(&window, QPoint(0, 0)).y()
            > access.view()->mapTo(&window, QPoint(0, 0)).y());

    const struct {
        const char *name;
        const char *text;
    } actions[] = {{"actionOpen", "Open..."},
                   {"actionClose", "Close"},
                   {"actionSave", "Save"},
                   {"actionPrint", "Print"}};
    for (const auto &expected : actions) {
        // Direct children only: the action has to belong to the window itself.
        auto *action = window.findChild<QAction *>(QLatin1String(expected.name),
                                                   Qt::FindDirectChildrenOnly);
        QVERIFY2(action, expected.name);
        QCOMPARE(action->text(), QLatin1String(expected.text));
        // The actions exist under their names but sit in no menu or tool bar.
        QVERIFY(action->associatedWidgets().isEmpty());
    }

    // The empty name matches any object name, so the type alone selects the menu. As a child of
    // the window and not of the central widget it is outside the grid and lies over the page view.
    auto *fileMenu = window.findChild<FileMenuWidget *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(fileMenu);
    QVERIFY(fileMenu->isHidden());
    QCOMPARE(fileMenu->pos(), QPoint(0, 60));
}

void TestMainWindow::styleSheets()
{
    PdfMainWindow window(false, nullptr);
    PdfMainWindowTestAccess access(&window);

    QCOMPARE(window.styleSheet(), QStringLiteral("#PdfMainWindow { background-color:#C2C2C2; }"));

    // The whole text is compared, so the order of the rules and their spacing count. In a style
    // sheet the later of two equally specific rules wins, so the order can matter to the looks
    // too. The 35px margins at the ends of a bar make room for its 35px arrow buttons, which are
    // placed from the margin edge.
    const QStringList rules{
        "QScrollBar::add-line:vertical { subcontrol-position: bottom; }",
        "QScrollBar::sub-line:vertical { subcontrol-position: top; }",
        "QScrollBar::add-line:horizontal { subcontrol-position: right; }",
        "QScrollBar::sub-line:horizontal { subcontrol-position: left; }",
        "QScrollBar::up-arrow { image: url(:/module_icons/ModuleIcons/edit-arrow-up.png); }",
        "QScrollBar::down-arrow { image: url(:/module_icons/ModuleIcons/edit-arrow-down.png); }",
        "QScrollBar::left-arrow { image: url(:/module_icons/ModuleIcons/edit-arrow-left.png); }",
        "QScrollBar::right-arrow { image: url(:/module_icons/ModuleIcons/edit-arrow-right.png); }",
        "QScrollBar { border: 1px solid #fd7800; background: white; width: 35px; height: 35px; }",
        "QScrollBar:horizontal { margin: 0 35px 0 35px; }",
        "QScrollBar:vertical { margin: 35px 0 35px 0; }",
        "QScrollBar::handle { background: #464646; border-radius: 6px; min-height: 35px; "
        "min-width: 35px; }",
        "QScrollBar::add-line, QScrollBar::sub-line { background: #fd7800; width: 35px; height: "
        "35px; subcontrol-origin: margin; }",
    };
    const QString style = access.view()->styleSheet();
    QCOMPARE(style, rules.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void TestMainWindow::signalsAndProperty()
{
    const QMetaObject &meta = PdfMainWindow::staticMetaObject;
    QCOMPARE(meta.superClass(), &QMainWindow::staticMetaObject);

    const int resized = meta.indexOfSignal("resizedSignal()");
    const int pageChanged = meta.indexOfSignal("currentPageNumberChanged(int)");
    // An index at or above the offset means that the class declares the signal itself.
    // indexOfSignal() also searches the base classes and gives -1 for a missing one, which fails
    // here too.
    QVERIFY(resized >= meta.methodOffset());
    QVERIFY(pageChanged > resized);
    QCOMPARE(meta.method(pageChanged).parameterNames(), (QList<QByteArray>{"currentPage"}));
    QCOMPARE(meta.method(resized).access(), QMetaMethod::Public);

    const int index = meta.indexOfProperty("CurrentPageNumber");
    QVERIFY(index >= meta.propertyOffset());
    const QMetaProperty property = meta.property(index);
    QCOMPARE(property.type(), QVariant::Int);
    QVERIFY(property.isReadable());
    QVERIFY(property.isWritable());
    QVERIFY(property.hasNotifySignal());
    QCOMPARE(property.notifySignal().methodSignature(), QByteArray("currentPageNumberChanged(int)"));
    QVERIFY(property.isStored());
    QVERIFY(property.isDesignable());
    QVERIFY(property.isScriptable());

    // Read through the property system; with no document a write is refused.
    PdfMainWindow window(false, nullptr);
    QCOMPARE(window.property("CurrentPageNumber").toInt(), 1);
    QSignalSpy changed(&window, SIGNAL(currentPageNumberChanged(int)));
    window.setProperty("CurrentPageNumber", 2);
    QCOMPARE(window.property("CurrentPageNumber").toInt(), 1);
    QCOMPARE(changed.count(), 0);

    window.openFileByPath(TestSupport::fixture(QStringLiteral("text-5p.pdf")));
    // The true result only says that the property exists and could be written, not that the page
    // was accepted, so the number is read back.
    QVERIFY(window.setProperty("CurrentPageNumber", 3));
    QCOMPARE(window.property("CurrentPageNumber").toInt(), 3);
    // The spy has been listening since before the file was opened, so 1 also means that opening it
    // at page 1 sent no signal.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first(), QVariantList{3});
}

void TestMainWindow::slotTable_data()
{
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QByteArray>("returnType");
    QTest::addColumn<QByteArray>("parameterNames");
    QTest::addColumn<int>("access");

    for (const SlotEntry &entry : windowSlots) {
        // The look-up needs the normalised form, in which const QRect& is written as QRect and
        // extra spaces are gone.
        const QByteArray signature = QMetaObject::normalizedSignature(entry.signature);
        QTest::newRow(signature.constData())
            << signature << QMetaObject::normalizedType(entry.returnType)
            << QByteArray(entry.parameterNames) << int(entry.access);
    }
}

void TestMainWindow::slotTable()
{
    QFETCH(QByteArray, signature);
    QFETCH(QByteArray, returnType);
    QFETCH(QByteArray, parameterNames);
    QFETCH(int, access);

    const QMetaObject &meta = PdfMainWindow::staticMetaObject;
    const int index = meta.indexOfSlot(signature.constData());
    // As with the signals, a slot inherited from a base class or missing altogether falls below
    // the offset.
    QVERIFY2(index >= meta.methodOffset(), signature.constData());
    const QMetaMethod method = meta.method(index);
    QCOMPARE(method.methodType(), QMetaMethod::Slot);
    QCOMPARE(int(method.access()), access);
    QCOMPARE(QByteArray(method.typeName()), returnType);
    // split() on an empty array gives one empty name, not an empty list, so a slot without
    // parameters is handled apart. "text," splits into "text" and an empty name, which is what the
    // meta-object holds for an unnamed parameter.
    QCOMPARE(method.parameterNames(), parameterNames.isEmpty() ? QList<QByteArray>()
                                                               : parameterNames.split(','));
}

// Only the relative order is checked, so other slots, such as the print slots, may stand in
// between. The comparison starts at -1, and a slot that is not found gives -1 as well, so it
// cannot pass as greater.
void TestMainWindow::slotOrder()
{
    const QMetaObject &meta = PdfMainWindow::staticMetaObject;
    int previous = -1;
    for (const SlotEntry &entry : windowSlots) {
        const int index = meta.indexOfSlot(QMetaObject::normalizedSignature(entry.signature));
        QVERIFY2(index > previous, entry.signature);
        previous = index;
    }
}

void TestMainWindow::titleIsApplicationName_data()
{
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("expected");

    QTest::newRow("untranslated") << QString() << QStringLiteral("Quirepane");
    QTest::newRow("translated") << QStringLiteral(QUIREPANE_TEST_QM)
                                << QStringLiteral("Quirepane Mtazamaji");
}

void TestMainWindow::titleIsApplicationName()
{
    QFETCH(QString, translation);
    QFETCH(QString, expected);

    // Declared before the window so that it outlives it. If a check fails and the function returns
    // early, the destructor takes the translator out of the application.
    QTranslator translator;
    if (!translation.isEmpty()) {
        QVERIFY2(translator.load(translation), qPrintable(translation));
        QVERIFY(QCoreApplication::installTranslator(&translator));
    }

    {
        // Building the window is what sets the translated name and title, so the translator must
        // be installed before it. The block destroys the window before the translator is removed.
        PdfMainWindow window(false, nullptr);
        QCOMPARE(QCoreApplication::applicationName(), expected);
        QCOMPARE(window.windowTitle(), expected);
    }

    if (!translation.isEmpty())
        QCoreApplication::removeTranslator(&translator);
}

void TestMainWindow::resizeRendersCurrentPage_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("with a document") << TestSupport::fixture(QStringLiteral("text-5p.pdf"));
    QTest::newRow("without a document") << QString();
}

void TestMainWindow::resizeRendersCurrentPage()
{
    QFETCH(QString, path);

    PdfMainWindow window(false, nullptr);
    PdfMainWindowTestAccess access(&window);
    window.resize(1024, 540);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    qint64 renderedBefore = 0;
    if (!path.isEmpty()) {
        window.openFileByPath(path);
        QVERIFY(access.document());
        // Page 2, so that a resize falling back to the first page would be noticed.
        window.setCurrentPageNumber(2);
        QCOMPARE(access.currentPage(), 2);
        QVERIFY(access.pageItem());
        // Two marks on the old rendering: the item's data tells a new item from a reused one, the
        // cache key a new pixmap from the old one.
        access.pageItem()->setData(0, QStringLiteral("before the resize"));
        renderedBefore = access.pageItem()->pixmap().cacheKey();
    }

    // Larger: the fixed-size children do not let the window shrink.
    QSignalSpy resized(&window, SIGNAL(resizedSignal()));
    window.resize(window.size() + QSize(40, 30));
    // At least one, as a single resize call may lead to more than one resize event.
    QTRY_VERIFY(resized.count() >= 1);

    if (path.isEmpty()) {
        QCOMPARE(access.pageItem(), nullptr);
        QVERIFY(access.scene()->items().isEmpty());
        QCOMPARE(access.document(), nullptr);
        return;
    }

    // A new item with a new rendering of the same page.
    QVERIFY(access.pageItem());
    QVERIFY(!access.pageItem()->data(0).isValid());
    QVERIFY(access.pageItem()->pixmap().cacheKey() != renderedBefore);
    QCOMPARE(access.currentPage(), 2);
    // Rendered apart from the window, from the same file, page and resolution, so a correct resize
    // gives the same pixels.
    const QImage expected = TestSupport::freshRendering(path, 2, access.resolution());
    QVERIFY(!expected.isNull());
    // Images of different formats are not equal, so the pixmap is brought to RGB32 first.
    QCOMPARE(access.pageItem()->pixmap().toImage().convertToFormat(QImage::Format_RGB32), expected);
}

// initTestCase() has switched off Qt's own quit on the last closed window, so a loop that ends
// with 0 was ended by the window's close handling.
void TestMainWindow::closeEndsEventLoop()
{
    PdfMainWindow window(false, nullptr);
    window.setFixedSize(1024, 540);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Only a guard against hanging: the loop must end long before it fires.
    QTimer guard;
    guard.setSingleShot(true);
    // 99 sets a loop ended by the guard apart from the 0 of a normal end.
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(60000);

    bool closed = false;
    // Posted to run inside exec(): a quit asked for before the loop has started would be lost, and
    // the test would wait for the guard.
    QTimer::singleShot(0, &window, [&window, &closed] { closed = window.close(); });
    const int result = QCoreApplication::exec();
    guard.stop();

    QCOMPARE(result, 0);
    // close() returns true only if the window accepted the close event.
    QVERIFY(closed);
    QVERIFY(!window.isVisible());
}

void TestMainWindow::keyPressOfOtherWidgetReachesWindow()
{
    QClipboard *clipboard = QGuiApplication::clipboard();

    QWidget other;
    auto *edit = new QLineEdit(QStringLiteral("typed text"), &other);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    edit->setFocus();
    // A selection would let the line edit copy text of its own and hide what the window does.
    edit->deselect();

    // Without the window the line edit, having no selection, copies nothing.
    clipboard->setText(QStringLiteral("before"));
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("before"));

    // Never shown: the window has to notice keys sent to other widgets from the moment it is
    // built.
    PdfMainWindow window(false, nullptr);
    PdfMainWindowTestAccess access(&window);
    QVERIFY(access.selectedText().isEmpty());

    // Another key does not touch the clipboard.
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    // With nothing selected the line edit cuts nothing either, so a change could only come from
    // the window.
    QCOMPARE(clipboard->text(), QStringLiteral("before"));

    // Ctrl+C aimed at the other window's line edit reaches the window, which
    // puts its own selection (none yet) on the clipboard.
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), access.selectedText());
    // The clipboard held "before" until the last key, so an empty text proves that something was
    // written; the line edit alone left it untouched above.
    QCOMPARE(clipboard->text(), QString());
    // The key still reached the line edit.
    QCOMPARE(edit->text(), QStringLiteral("typed text"));
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
