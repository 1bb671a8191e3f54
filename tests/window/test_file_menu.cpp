// The drop-down file menu: its four items, their looks and sizes, opening
// and closing by the file menu button and by losing the focus, and where
// each item leads.

#include "shown_window.h"
#include "testsupport.h"

#include "dragscrollbutton.h"
#include "filemenuwidget.h"
#include "kvfiledialog.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QImageReader>
#include <QLayout>
#include <QPixmap>
#include <QTest>

// Drives the drop-down file menu with simulated clicks and checks what the window then shows. Qt
// Test runs the private slots in declaration order, calls a test once per row of its _data slot,
// and wraps each run in init() and cleanup(). A test first calls createWindow(), after which the
// inherited window and access members lead to the widgets; item() turns a table index into a menu
// button. Tests that need the menu open go on to openMenu(), which must come after createWindow().
class TestFileMenu : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void items_data();
    void items();
    void geometry_data();
    void geometry();
    void openAndCloseByButton();
    void focusLoss_data();
    void focusLoss();
    // Last: the Exit item ends the application's event loop.
    void itemActions_data();
    void itemActions();

private:
    // Each is called as QVERIFY(helper()): false when the window did not
    // become active, or the menu did not open with the focus.
    bool createWindow();
    bool openMenu();
    DragScrollButton *item(int index) const;

    // The font in force before the test, taken in init() and put back in cleanup(), because
    // geometry() changes it for the whole application.
    QFont applicationFont;
};

void TestFileMenu::init()
{
    applicationFont = QApplication::font();
    // The pointer rests far from the file menu button unless a test moves it.
    QCursor::setPos(900, 400);
}

void TestFileMenu::cleanup()
{
    // The window goes first, so restoring the font does not restyle and lay out a window that is
    // about to close.
    closeWindow();
    QApplication::setFont(applicationFont);
}

// Called by the tests themselves rather than by init(), which lets geometry() set the application
// font before the window is built.
bool TestFileMenu::createWindow()
{
    return showWindow(UntilActive, true, QSize(1024, 540), QPoint(0, 0));
}

// The index is the item's place in the menu from the top, as items() confirms against the layout.
// Any index other than 0, 1 or 2 gives the Exit button.
DragScrollButton *TestFileMenu::item(int index) const
{
    switch (index) {
    case 0: return access->loadFileButton();
    case 1: return access->saveFileButton();
    case 2: return access->printDialogButton();
    default: return access->exitButton();
    }
}

// The menu must be closed beforehand, since the same click closes an open one. Visibility is
// checked at once, while the focus may arrive later and is waited for.
bool TestFileMenu::openMenu()
{
    QTest::mouseClick(access->fileMenuButton(), Qt::LeftButton);
    return access->fileMenu()->isVisible() && QTest::qWaitFor([this] { return access->fileMenu()->hasFocus(); });
}

void TestFileMenu::items_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QSize>("iconShown"); // at the icon size of 40 by 40

    QTest::newRow("load") << 0 << "Load File" << ":/icons/load.png" << QSize(40, 40);
    QTest::newRow("save") << 1 << "Save A File Copy" << ":/icons/save.png" << QSize(40, 40);
    // The pixmap is made at the SVG's own 28 by 28, and icons are not
    // enlarged.
    QTest::newRow("print") << 2 << "Open Print Dialog" << ":/icons/print.svg" << QSize(28, 28);
    QTest::newRow("exit") << 3 << "Exit" << ":/icons/close-program.png" << QSize(40, 40);
}

void TestFileMenu::items()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    QFETCH(QSize, iconShown);

    // Without the plug-in the SVG pixmap would be null too; this check comes first so that the
    // failure names the cause.
    if (icon.endsWith(QLatin1String(".svg")))
        QVERIFY2(QImageReader::supportedImageFormats().contains("svg"), "Qt's SVG image plug-in is missing");
    QVERIFY(!QPixmap(icon).isNull());

    QVERIFY(createWindow());
    DragScrollButton *button = item(index);
    QVERIFY(button);
    QCOMPARE(button->text(), text);
    QVERIFY(!button->icon().isNull());
    QCOMPARE(button->icon().pixmap(40, 40).size(), iconShown);
    // The file's own picture at the size shown, pixel for pixel, however the
    // item reads it.
    const QIcon fromFile = icon.endsWith(QLatin1String(".svg")) ? QIcon(QPixmap(icon)) : QIcon(icon);
    QCOMPARE(button->icon().pixmap(40, 40).toImage(), fromFile.pixmap(40, 40).toImage());
    QCOMPARE(button->iconSize(), QSize(40, 40));
    QVERIFY(button->isFlat());
    // A tap on an item leaves the focus where it is, so the tap itself is not a focus loss that
    // could close the menu.
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    QCOMPARE(button->height(), 42);
    QCOMPARE(button->styleSheet(),
             QStringLiteral("border-bottom: 1px solid #9E9E9E; border-top: 0px solid #9E9E9E;"));

    // In the menu, in table order from the top.
    QCOMPARE(button->parentWidget(), static_cast<QWidget *>(access->fileMenu()));
    QLayout *layout = access->fileMenu()->layout();
    QVERIFY(layout);
    // indexOf() gives -1 for a widget the layout does not hold, so this also fails for an item
    // placed outside it.
    QCOMPARE(layout->indexOf(button), index);
}

void TestFileMenu::geometry_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("itemWidth"); // 0: from the font metrics

    // The text part of an item is at least 120 wide and 50 is added to it, which makes 170 for
    // texts narrower than that.
    QTest::newRow("short texts") << 6 << 170;
    QTest::newRow("long texts") << 40 << 0;
}

void TestFileMenu::geometry()
{
    QFETCH(int, pixelSize);
    QFETCH(int, itemWidth);

    QFont font = applicationFont;
    font.setPixelSize(pixelSize);
    QApplication::setFont(font);
    QVERIFY(createWindow());

    int textWidth = 0;
    const QFontMetrics metrics(window->font());
    // The widest text sets the width that the four items share.
    for (const char *text : {"Load File", "Save A File Copy", "Open Print Dialog", "Exit"})
        textWidth = qMax(textWidth, metrics.size(0, QString::fromLatin1(text)).width());
    if (itemWidth == 0) {
        // Guards the row itself: if the font came out too small, the minimum width would apply and
        // the computed width would prove nothing.
        QVERIFY2(textWidth > 120, "the texts do not reach the minimum width");
        itemWidth = textWidth + 50;
    } else {
        QVERIFY2(textWidth < 120, "the texts are not short");
    }

    // With a widest text of 300, for example, the items are 350 wide and the menu 360. The menu's
    // height of 168 is four items of 42.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(item(i)->size(), QSize(itemWidth, 42));
    QCOMPARE(access->fileMenu()->size(), QSize(itemWidth + 10, 168));
    QCOMPARE(access->fileMenu()->pos(), QPoint(0, 60));
    QCOMPARE(access->fileMenu()->parentWidget(), static_cast<QWidget *>(window.get()));
}

void TestFileMenu::openAndCloseByButton()
{
    QVERIFY(createWindow());
    FileMenuWidget *menu = access->fileMenu();
    DragScrollButton *button = access->fileMenuButton();
    QVERIFY(menu->isHidden());
    QVERIFY(!button->isChecked());

    // The second round shows that closing leaves the menu and the button's checked state ready for
    // another opening.
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(menu->isVisible());
        QVERIFY(button->isChecked());
        QTRY_VERIFY(menu->hasFocus());

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(menu->isHidden());
        QVERIFY(!button->isChecked());
        QVERIFY(!menu->hasFocus());
    }
}

void TestFileMenu::focusLoss_data()
{
    QTest::addColumn<QPoint>("pointer"); // on the file menu button; unused when away
    QTest::addColumn<bool>("away");
    QTest::addColumn<bool>("staysOpen");

    QTest::newRow("pointer on the page") << QPoint() << true << false;
    QTest::newRow("pointer on the button") << QPoint(28, 28) << false << true;
    QTest::newRow("pointer on the button's top-left pixel") << QPoint(0, 0) << false << true;
    // The button is 57 by 57, so its pixels run from 0 to 56 in both directions: 56 is the last
    // one inside and 57 the first outside.
    QTest::newRow("pointer on the button's bottom-right pixel") << QPoint(56, 56) << false << true;
    QTest::newRow("pointer just right of the button") << QPoint(57, 28) << false << false;
    QTest::newRow("pointer just below the button") << QPoint(28, 57) << false << false;
}

void TestFileMenu::focusLoss()
{
    QFETCH(QPoint, pointer);
    QFETCH(bool, away);
    QFETCH(bool, staysOpen);

    QVERIFY(createWindow());
    DragScrollButton *button = access->fileMenuButton();
    // The edge points in the table hold only for this size.
    QCOMPARE(button->size(), QSize(57, 57));
    QVERIFY(openMenu());

    const QPoint global = away ? access->view()->mapToGlobal(access->view()->rect().center())
                               : button->mapToGlobal(pointer);
    QCursor::setPos(global);
    // A platform may ignore a request to move the pointer. The rows differ only in where it
    // stands, so the test stops here if it did not move.
    QCOMPARE(QCursor::pos(), global);

    // The page view takes the focus, as a tap on it does.
    access->view()->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(!access->fileMenu()->hasFocus());

    QCOMPARE(access->fileMenu()->isVisible(), staysOpen);
    QCOMPARE(button->isChecked(), staysOpen);
    // A click on the button toggles the menu. Had the focus loss already closed it, this click
    // would open it again instead of closing it.
    if (staysOpen) {
        // The tap on the button itself then closes the menu.
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, pointer);
        QVERIFY(access->fileMenu()->isHidden());
        QVERIFY(!button->isChecked());
    }
}

void TestFileMenu::itemActions_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("dialogTitle"); // empty: no dialog

    QTest::newRow("load opens the open dialog") << 0 << "Open a pdf file";
    QTest::newRow("save opens the save dialog") << 1 << "Save A File Copy";
    QTest::newRow("print closes the menu") << 2 << "";
    QTest::newRow("exit closes the window") << 3 << "";
}

void TestFileMenu::itemActions()
{
    QFETCH(int, index);
    QFETCH(QString, dialogTitle);

    QVERIFY(createWindow());
    window->openFileByPath(TestSupport::fixture(QStringLiteral("a4.pdf")));
    QVERIFY(access->document());
    QVERIFY(openMenu());

    QString seenTitle;
    // The script has to exist before the item is clicked, because a modal dialog holds up the
    // click until it is answered. The title is read before the answer ends the dialog.
    TestSupport::ModalScript script({[&seenTitle](QWidget *modal) {
        if (!qobject_cast<KVFileDialog *>(modal))
            return false;
        seenTitle = modal->windowTitle();
        return TestSupport::answerFileDialog(modal, QString());
    }});
    QTest::mouseClick(item(index), Qt::LeftButton);

    QVERIFY2(script.problems().isEmpty(), qPrintable(script.problems().join(QLatin1Char('\n'))));
    // For print and exit the count must be 0, so a file dialog answered there by mistake fails the
    // test.
    QCOMPARE(script.done(), dialogTitle.isEmpty() ? 0 : 1);
    QCOMPARE(seenTitle, dialogTitle);
    // Exit has hidden the window, so the checks below, which expect it to be still visible, do not
    // apply.
    if (index == 3) {
        QVERIFY(!window->isVisible());
        return;
    }
    QVERIFY(window->isVisible());
    QTRY_VERIFY(access->fileMenu()->isHidden());
    QVERIFY(!access->fileMenuButton()->isChecked());
}

QTEST_MAIN(TestFileMenu)
#include "test_file_menu.moc"
