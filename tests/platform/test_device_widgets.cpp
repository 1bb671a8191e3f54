// The device widget library as the viewer uses it: message boxes, the touch
// button's text fitting, the navigation bar and the shared icon set.

#include "dragscrollbutton.h"
#include "kvmessagebox.h"
#include "moduleresourceicons.h"
#include "navigationbar.h"
#include "testsupport.h"

#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The widgets are driven as a user would drive them and judged by what they show and signal. Modal
// boxes block their caller, so these tests hand their checks and the closing click to
// TestSupport::onNextModal before the box opens.
class TestDeviceWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void messageBoxButtons_data();
    void messageBoxButtons();
    void warningRunsModally();
    void fitButtonText_data();
    void fitButtonText();
    void navigationReplacementIsShown();
    void navigationControls_data();
    void navigationControls();
    void sharedIcons_data();
    void sharedIcons();
};

void TestDeviceWidgets::initTestCase()
{
    // Registers the icon resources by hand, as is needed when they are linked in from a static
    // library. It has to happen before sharedIcons() looks for the paths.
    QCOMPARE(qInitResources_module_resource_icons(), 1);
}

// The number is an index into the list of added buttons; index 1 is the one made the default.
void TestDeviceWidgets::messageBoxButtons_data()
{
    QTest::addColumn<int>("pressed");

    QTest::newRow("first") << 0;
    QTest::newRow("default") << 1;
    QTest::newRow("last") << 2;
}

void TestDeviceWidgets::messageBoxButtons()
{
    QFETCH(int, pressed);

    KVMessageBox box(QMessageBox::Question, QStringLiteral("Replace the file?"),
                     QStringLiteral("A file with this name exists."), QMessageBox::NoButton, nullptr,
                     Qt::FramelessWindowHint, QMap<QMessageBox::StandardButton, QString>());
    QVERIFY(box.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(box.title(), QStringLiteral("Replace the file?"));
    QCOMPARE(box.text(), QStringLiteral("A file with this name exists."));
    QVERIFY(box.buttons().isEmpty());
    QCOMPARE(box.clickedButton(), nullptr);

    // The roles differ on purpose: a box that arranged its buttons by role could show them in
    // another order than the one they were added in.
    const QList<QPushButton *> added{
        box.addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole),
        box.addButton(QStringLiteral("Keep both"), QMessageBox::NoRole),
        box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole),
    };
    for (QPushButton *button : added)
        QVERIFY(button);
    QCOMPARE(box.buttons(), added);
    QCOMPARE(added.at(0)->text(), QStringLiteral("Replace"));

    box.setDefaultButton(added.at(1));
    QCOMPARE(box.defaultButton(), added.at(1));
    QVERIFY(added.at(1)->isDefault());
    QVERIFY(!added.at(0)->isDefault());
    QVERIFY(!added.at(2)->isDefault());

    QWidget *seen = nullptr;
    QList<int> positions;
    // Has to be set up before exec(), which does not return until the box is closed. The captured
    // locals are still alive then, because exec() runs within this function.
    TestSupport::onNextModal([&](QWidget *modal) {
        seen = modal;
        // Measured while the box is showing, when its layout has placed the buttons, and relative
        // to the box so that the positions can be compared.
        for (QPushButton *button : added)
            positions.append(button->mapTo(modal, QPoint(0, 0)).x());
        added.at(pressed)->click();
    });
    box.exec();

    // seen is still null if no modal window came up, so this also proves that the handler ran.
    QCOMPARE(seen, static_cast<QWidget *>(&box));
    QCOMPARE(box.clickedButton(), static_cast<QAbstractButton *>(added.at(pressed)));
    // Shown left to right in the order they were added.
    QCOMPARE(positions.size(), 3);
    QVERIFY(positions.at(0) < positions.at(1));
    QVERIFY(positions.at(1) < positions.at(2));
    QVERIFY(!box.isVisible());
}

void TestDeviceWidgets::warningRunsModally()
{
    QString title;
    QString text;
    QString defaultText;
    bool modal = false;
    bool frameless = false;
    // The static call makes its own box and hands back just the answer. The handler therefore
    // copies what it sees while the box is open. If the widget is of another type, the strings
    // stay empty and the flags false, and the comparisons below fail.
    TestSupport::onNextModal([&](QWidget *widget) {
        if (auto *box = qobject_cast<KVMessageBox *>(widget)) {
            title = box->title();
            text = box->text();
            defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
            modal = box->isModal();
            frameless = box->windowFlags().testFlag(Qt::FramelessWindowHint);
        }
        TestSupport::clickBoxButton(widget, QStringLiteral("OK"));
    });

    const QMessageBox::StandardButton answer =
        KVMessageBox::warning(nullptr, QStringLiteral("Save failed"),
                              QStringLiteral("The copy could not be written."), QMessageBox::Ok,
                              QMessageBox::Ok);

    QCOMPARE(answer, QMessageBox::Ok);
    QCOMPARE(title, QStringLiteral("Save failed"));
    QCOMPARE(text, QStringLiteral("The copy could not be written."));
    QCOMPARE(defaultText, QStringLiteral("OK"));
    QVERIFY(modal);
    QVERIFY(frameless);
    // The call must leave no modal window behind to block the next test.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestDeviceWidgets::fitButtonText_data()
{
    QTest::addColumn<QString>("text");
    // Room for the text as a share of what it needs at 16 pixels.
    QTest::addColumn<double>("room");
    QTest::addColumn<bool>("shrinks");
    QTest::addColumn<bool>("elided");

    QTest::newRow("fits already") << QStringLiteral("Exit") << 1.5 << false << false;
    // At 0.8 of the width needed at 16 pixels, a font of roughly 12.8 pixels fits, so shrinking
    // alone is enough.
    QTest::newRow("smaller font") << QStringLiteral("Save A File Copy") << 0.8 << true << false;
    // A share of 0.2 would ask for a font of about 3 pixels. The row expects the font to stop
    // shrinking before that and the text to be cut.
    QTest::newRow("elided at the smallest font")
        << QStringLiteral("Open Print Dialog For The Label Printer") << 0.2 << true << true;
}

void TestDeviceWidgets::fitButtonText()
{
    QFETCH(QString, text);
    QFETCH(double, room);
    QFETCH(bool, shrinks);
    QFETCH(bool, elided);

    const int padding = 10;
    QPixmap iconImage(40, 40);
    iconImage.fill(Qt::darkGray);
    DragScrollButton button(QIcon(iconImage), text, nullptr);
    QFont font = button.font();
    font.setPixelSize(16);
    button.setFont(font);
    button.setIconSize(QSize(40, 40));

    // Measured with the font the button is given, so the share in room refers to the real text
    // width on this machine, whatever fonts are installed.
    const int needed = QFontMetrics(font).horizontalAdvance(text);
    QVERIFY(needed > 0);
    // Icon, padding on both sides, 4 pixels of slack and the share of the text. With needed = 100
    // and room = 0.8 this is 40 + 20 + 4 + 80 = 144, which leaves 84 pixels for the text.
    const int width = 40 + 2 * padding + 4 + int(needed * room);
    button.setFixedSize(width, 42);

    DragScrollButton::fitButtonText(&button, padding, 0);

    const QFontMetrics after(button.font());
    QVERIFY2(after.horizontalAdvance(button.text()) <= width - 40 - 2 * padding,
             qPrintable(button.text()));
    // Compared with the expected flag, so a font that shrinks without need fails as well.
    QCOMPARE(button.font().pixelSize() < 16, shrinks);
    if (elided) {
        QVERIFY(button.text() != text);
        // U+2026 is the single ellipsis character, not three full stops.
        QVERIFY(button.text().endsWith(QChar(0x2026)));
    } else {
        QCOMPARE(button.text(), text);
    }
}

void TestDeviceWidgets::navigationReplacementIsShown()
{
    NavigationBar bar(nullptr);
    bar.setFixedSize(1024, 60);
    // The layout and its widgets are made without a parent. The window() check below shows that
    // the bar has adopted them, so they are deleted with it.
    auto *layout = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("Page tools"));
    auto *edit = new QLineEdit;
    layout->addWidget(label);
    layout->addWidget(edit);
    bar.installNavigationReplacement(layout);
    bar.show();
    // Sizes and positions are reliable once the window has been shown and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&bar));

    for (QWidget *widget : {static_cast<QWidget *>(label), static_cast<QWidget *>(edit)}) {
        QCOMPARE(widget->window(), static_cast<QWidget *>(&bar));
        QVERIFY(widget->isVisible());
        QVERIFY(widget->width() > 0);
        QVERIFY(bar.rect().contains(widget->geometry()));
    }
    // The caller's widgets come before the bar's own close control.
    QVERIFY(edit->geometry().right() < bar.closeButton()->geometry().left());
}

// The arguments are compared for zoomSignal alone, where true stands for zooming in and false for
// zooming out.
void TestDeviceWidgets::navigationControls_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QVariantList>("arguments");

    QTest::newRow("zoom in") << QStringLiteral("navigationZoomInButton")
                             << QStringLiteral("zoomSignal") << QVariantList{true};
    QTest::newRow("zoom out") << QStringLiteral("navigationZoomOutButton")
                              << QStringLiteral("zoomSignal") << QVariantList{false};
    QTest::newRow("fit") << QStringLiteral("navigationZoomFitButton")
                         << QStringLiteral("zoomFitSignal") << QVariantList();
    QTest::newRow("close") << QStringLiteral("navigationCloseButton")
                           << QStringLiteral("closeSignal") << QVariantList();
}

void TestDeviceWidgets::navigationControls()
{
    QFETCH(QString, control);
    QFETCH(QString, signal);
    QFETCH(QVariantList, arguments);

    NavigationBar bar(nullptr);
    bar.setFixedSize(1024, 60);
    bar.installNavigationReplacement(new QHBoxLayout);
    bar.addZoomComponent();
    bar.addZoomComponent(); // the controls are added once
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));

    const QList<QPushButton *> matching = bar.findChildren<QPushButton *>(control);
    // Exactly one match shows that the second addZoomComponent() added no duplicate.
    QCOMPARE(matching.size(), 1);
    QPushButton *button = matching.first();
    QVERIFY(button->isVisible());

    // All three signals are watched in every row, so a control that sends a wrong or an additional
    // signal is caught.
    QSignalSpy zoom(&bar, SIGNAL(zoomSignal(bool)));
    QSignalSpy fit(&bar, SIGNAL(zoomFitSignal()));
    QSignalSpy close(&bar, SIGNAL(closeSignal()));
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(zoom.count(), signal == QLatin1String("zoomSignal") ? 1 : 0);
    QCOMPARE(fit.count(), signal == QLatin1String("zoomFitSignal") ? 1 : 0);
    QCOMPARE(close.count(), signal == QLatin1String("closeSignal") ? 1 : 0);
    if (signal == QLatin1String("zoomSignal"))
        QCOMPARE(zoom.first(), arguments);
}

void TestDeviceWidgets::sharedIcons_data()
{
    QTest::addColumn<QString>("path");

    // Each path also serves as the name of its row, so a failure names the icon concerned.
    const char *const paths[] = {
        ":/module_icons/ModuleIcons/edit-arrow-up.png",
        ":/module_icons/ModuleIcons/edit-arrow-down.png",
        ":/module_icons/ModuleIcons/edit-arrow-left.png",
        ":/module_icons/ModuleIcons/edit-arrow-right.png",
        ":/Navigation/NavigationIcons/left-nav-arrow.png",
        ":/Navigation/NavigationIcons/right-nav-arrow.png",
        ":/Navigation/NavigationIcons/search-icon.png",
        ":/Navigation/NavigationIcons/zoom-in.png",
        ":/Navigation/NavigationIcons/zoom-out.png",
        ":/Navigation/NavigationIcons/zoom-fit.png",
        ":/Navigation/NavigationIcons/close.png",
    };
    for (const char *path : paths)
        QTest::newRow(path) << QString::fromLatin1(path);
}

void TestDeviceWidgets::sharedIcons()
{
    QFETCH(QString, path);

    // Checked before loading, so that a missing resource can be told from an image that cannot be
    // decoded.
    QVERIFY(QFile::exists(path));
    const QImage image(path);
    QVERIFY(!image.isNull());
    QVERIFY(image.width() > 0 && image.height() > 0);
}

QTEST_MAIN(TestDeviceWidgets)
#include "test_device_widgets.moc"
