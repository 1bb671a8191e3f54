// The print options widget and the print dialog, driven through their
// controls as the operator taps them.

#include "multipageprintdialog.h"
#include "multipageprintwidget.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include <memory>

namespace {

// Searches the whole tree below the given widget, so a control of the options widget is also found
// from the dialog that holds it. Returns null if no button has that name.
QPushButton *button(QWidget *in, const char *name)
{
    return in->findChild<QPushButton *>(QLatin1String(name));
}

QCheckBox *check(QWidget *in, const char *name)
{
    return in->findChild<QCheckBox *>(QLatin1String(name));
}

QLineEdit *edit(QWidget *in, const char *name)
{
    return in->findChild<QLineEdit *>(QLatin1String(name));
}

// A tap on the box and text of a check, where a finger would land.
void tapCheck(QCheckBox *box)
{
    // Without a position mouseClick() aims at the centre. A check box reacts only on its indicator
    // and text, so in a box stretched wider than its text the centre can miss; 15 pixels from the
    // left edge lands on them.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(15, box->height() / 2));
}

} // namespace

// Tests find the controls by object name and watch the widget's signals with spies, so renaming a
// control or changing a signal's signature has to be repeated here. Each data row builds its own
// widget or dialog, so no range or check state carries over from one row to the next.
class TestPrintWidgets : public QObject
{
    Q_OBJECT

private slots:
    void rangeTaps_data();
    void rangeTaps();
    void typedPages_data();
    void typedPages();
    void checkTaps_data();
    void checkTaps();
    void checksSetByOwner();
    void formFillShow_data();
    void formFillShow();
    void touchSizedControls();
    void dialogWindow();
    void dialogPreview_data();
    void dialogPreview();
    void germanTexts();
};

// The first three columns are passed to setRangeValues(), then the named buttons are tapped in
// order. startPages holds the values startPageChangedSignal is expected to carry, one entry per
// change of the first page; pageList is the text sent along when printing.
void TestPrintWidgets::rangeTaps_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("taps");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QList<int>>("startPages");
    QTest::addColumn<QString>("pageList");

    const QString firstDown = QStringLiteral("firstPageDown");
    const QString firstUp = QStringLiteral("firstPageUp");
    const QString lastDown = QStringLiteral("lastPageDown");
    const QString lastUp = QStringLiteral("lastPageUp");

    QTest::newRow("start page alone") << 3 << 10 << true << QStringList() << 3 << 3 << QList<int>()
                                      << QStringLiteral("3");
    // A start outside 1 to pageCount is moved to the nearest end: 12 of 10 becomes 10, and 0 in
    // the next row becomes 1. Neither correction is announced as a start page change.
    QTest::newRow("start past the end") << 12 << 10 << true << QStringList() << 10 << 10
                                        << QList<int>() << QStringLiteral("10");
    QTest::newRow("start before page 1") << 0 << 10 << true << QStringList() << 1 << 1
                                         << QList<int>() << QStringLiteral("1");
    // Two steps take 2..2 to 2..4. Moving only the last page leaves startPages empty.
    QTest::newRow("widened") << 2 << 10 << true << QStringList{lastUp, lastUp} << 2 << 4
                             << QList<int>() << QStringLiteral("2-4");
    // The first tap goes from 2 to 1 and is announced; the other two change nothing, so 1 appears
    // once in the list, not three times.
    QTest::newRow("first stops at 1") << 2 << 10 << true << QStringList{firstDown, firstDown, firstDown}
                                      << 1 << 2 << QList<int>{1} << QStringLiteral("1-2");
    QTest::newRow("last stops at the count") << 9 << 10 << true << QStringList{lastUp, lastUp, lastUp}
                                             << 9 << 10 << QList<int>() << QStringLiteral("9-10");
    // From 4..4 the last page goes to 5, then the first page follows to 5..5. The next two taps
    // push both ends, to 6..6 and 7..7, so the range never turns around. A range of one page
    // prints as "7", not "7-7".
    QTest::newRow("first takes last along")
        << 4 << 10 << true << QStringList{lastUp, firstUp, firstUp, firstUp} << 7 << 7
        << QList<int>{5, 6, 7} << QStringLiteral("7");
    // The range grows to 4..5, shrinks back to 4..4, and the second step down is refused: the last
    // page does not push the first one down.
    QTest::newRow("last stops at first") << 4 << 10 << true << QStringList{lastUp, lastDown, lastDown}
                                         << 4 << 4 << QList<int>() << QStringLiteral("4");
    QTest::newRow("first stops at the count") << 10 << 10 << true << QStringList{firstUp} << 10 << 10
                                              << QList<int>() << QStringLiteral("10");
    QTest::newRow("one page, fixed") << 1 << 1 << false << QStringList{firstUp, lastUp} << 1 << 1
                                     << QList<int>() << QStringLiteral("1");
    // With enabled false the range keeps the given start page, and taps in either direction have
    // no effect although 10 pages would leave room.
    QTest::newRow("fixed range") << 3 << 10 << false << QStringList{lastUp, firstDown, firstUp} << 3
                                 << 3 << QList<int>() << QStringLiteral("3");
}

void TestPrintWidgets::rangeTaps()
{
    QFETCH(int, start);
    QFETCH(int, pageCount);
    QFETCH(bool, enabled);
    QFETCH(QStringList, taps);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QList<int>, startPages);
    QFETCH(QString, pageList);

    MultiPagePrintWidget widget(false, true);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    // The spy exists before setRangeValues() runs, so a signal sent while the range is being set
    // would end up in started and fail the comparison with startPages.
    QSignalSpy startSpy(&widget, SIGNAL(startPageChangedSignal(int)));
    QSignalSpy printSpy(&widget, SIGNAL(widgetPrintSignal(int,int,QString)));
    widget.setRangeValues(start, pageCount, enabled);
    QCOMPARE(edit(&widget, "firstPageEdit")->isEnabled(), enabled);
    QCOMPARE(edit(&widget, "lastPageEdit")->isEnabled(), enabled);

    for (const QString &name : taps) {
        QPushButton *step = widget.findChild<QPushButton *>(name);
        QVERIFY2(step, qPrintable(name));
        QTest::mouseClick(step, Qt::LeftButton);
    }

    QCOMPARE(widget.firstPage(), first);
    QCOMPARE(widget.lastPage(), last);
    QCOMPARE(edit(&widget, "firstPageEdit")->text(), QString::number(first));
    QCOMPARE(edit(&widget, "lastPageEdit")->text(), QString::number(last));
    QList<int> started;
    for (const QList<QVariant> &arguments : qAsConst(startSpy))
        started << arguments.at(0).toInt();
    QCOMPARE(started, startPages);
    // A step that would leave the range cannot be tapped.
    QCOMPARE(button(&widget, "firstPageDown")->isEnabled(), enabled && first > 1);
    QCOMPARE(button(&widget, "firstPageUp")->isEnabled(), enabled && first < pageCount);
    QCOMPARE(button(&widget, "lastPageDown")->isEnabled(), enabled && last > first);
    QCOMPARE(button(&widget, "lastPageUp")->isEnabled(), enabled && last < pageCount);

    QTest::mouseClick(button(&widget, "printButton"), Qt::LeftButton);
    QCOMPARE(printSpy.count(), 1);
    QCOMPARE(printSpy.at(0).at(0).toInt(), first);
    QCOMPARE(printSpy.at(0).at(1).toInt(), last);
    QCOMPARE(printSpy.at(0).at(2).toString(), pageList);
}

// Covers what a field does with typed text: a value outside the allowed range is corrected, an
// empty one is dropped. startSignals is 0 wherever the first page ends up unchanged.
void TestPrintWidgets::typedPages_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pressReturn");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("startSignals");

    // The range starts as 3..5 of 10 pages.
    QTest::newRow("first within") << "firstPageEdit" << "4" << true << 4 << 5 << 1;
    // 8 lies past the last page 5, which is taken along to give 8..8.
    QTest::newRow("first past last") << "firstPageEdit" << "8" << true << 8 << 8 << 1;
    // 0 is raised to 1; the last page stays at 5, and the change from 3 to 1 is announced once.
    QTest::newRow("first 0") << "firstPageEdit" << "0" << true << 1 << 5 << 1;
    // An empty field is no page number, so the previous 3 comes back without a signal.
    QTest::newRow("first emptied") << "firstPageEdit" << "" << true << 3 << 5 << 0;
    QTest::newRow("last within, then Print") << "lastPageEdit" << "9" << false << 3 << 9 << 0;
    // 2 lies before the first page, so the last page is set to 3 instead. The first page is not
    // moved to meet it, unlike the opposite case above.
    QTest::newRow("last before first") << "lastPageEdit" << "2" << true << 3 << 3 << 0;
}

void TestPrintWidgets::typedPages()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, pressReturn);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, startSignals);

    MultiPagePrintWidget widget(false, true);
    widget.setRangeValues(3, 10, true);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    // setRangeValues() leaves 3..3; two taps widen it to the 3..5 that the rows assume. The spies
    // come afterwards, so they record only what typing and printing cause.
    QTest::mouseClick(button(&widget, "lastPageUp"), Qt::LeftButton);
    QTest::mouseClick(button(&widget, "lastPageUp"), Qt::LeftButton);
    QSignalSpy startSpy(&widget, SIGNAL(startPageChangedSignal(int)));
    QSignalSpy printSpy(&widget, SIGNAL(widgetPrintSignal(int,int,QString)));

    QLineEdit *target = widget.findChild<QLineEdit *>(field);
    QVERIFY(target);
    // Selecting and deleting first makes the typed text replace the old number instead of being
    // inserted into it. For the empty row keyClicks() sends nothing, and the field stays empty.
    target->selectAll();
    QTest::keyClick(target, Qt::Key_Backspace);
    QTest::keyClicks(target, typed);
    if (pressReturn)
        QTest::keyClick(target, Qt::Key_Return);
    // Print takes over what is still being typed.
    QTest::mouseClick(button(&widget, "printButton"), Qt::LeftButton);

    QCOMPARE(printSpy.count(), 1);
    QCOMPARE(printSpy.at(0).at(0).toInt(), first);
    QCOMPARE(printSpy.at(0).at(1).toInt(), last);
    // The field has to show the page that was accepted, not the keys typed: after "0" it reads 1.
    QCOMPARE(target->text(), QString::number(field == QLatin1String("firstPageEdit") ? first : last));
    // In rows with Return the value is taken over by the key, and the click on Print then moves
    // the focus or reads the field again. A count of 1 shows that the same page is not announced
    // twice.
    QCOMPARE(startSpy.count(), startSignals);
    if (startSignals)
        QCOMPARE(startSpy.last().at(0).toInt(), first);
}

// The signal travels as a byte array because the SIGNAL() macro yields a plain string, which is
// the form QSignalSpy takes. fitToPage is the widget's first constructor argument and sets the
// starting state of that check alone: in the last row it is true while the 180 degree check starts
// unchecked.
void TestPrintWidgets::checkTaps_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<bool>("fitToPage");
    QTest::addColumn<bool>("initiallyChecked");

    const QByteArray fit(SIGNAL(fitToPageChangedSignal(int)));
    QTest::newRow("fit to page, off") << "fitToPageCheck" << fit << false << false;
    QTest::newRow("fit to page, on") << "fitToPageCheck" << fit << true << true;
    QTest::newRow("form fill") << "formFillCheck" << QByteArray(SIGNAL(printFormFillChangedSignal(int)))
                               << false << false;
    QTest::newRow("180 degrees") << "orientation180Check"
                                 << QByteArray(SIGNAL(orientationChangedSignal(int))) << true << false;
}

void TestPrintWidgets::checkTaps()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, signal);
    QFETCH(bool, fitToPage);
    QFETCH(bool, initiallyChecked);

    MultiPagePrintWidget widget(fitToPage, true);
    // Both optional checks are hidden in a new widget and could not be tapped, so they are shown
    // for every row, whichever one the row is about.
    widget.setFormFillShow(true, false);
    widget.show180OrientationCheck(true);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCheckBox *box = widget.findChild<QCheckBox *>(name);
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->isChecked(), initiallyChecked);

    // Created after the setup, so that the count of 2 stands for the two taps only.
    QSignalSpy spy(&widget, signal.constData());
    tapCheck(box);
    tapCheck(box);
    // The second tap returns the check to where it began, so both directions are seen whatever the
    // starting state.
    QCOMPARE(spy.count(), 2);
    // Non-zero for on, 0 for off.
    QCOMPARE(spy.at(0).at(0).toInt() != 0, !initiallyChecked);
    QCOMPARE(spy.at(1).at(0).toInt() != 0, initiallyChecked);
    QCOMPARE(box->isChecked(), initiallyChecked);
}

void TestPrintWidgets::checksSetByOwner()
{
    MultiPagePrintWidget widget(false, true);
    QSignalSpy orientation(&widget, SIGNAL(orientationChangedSignal(int)));
    QSignalSpy formFill(&widget, SIGNAL(printFormFillChangedSignal(int)));
    QSignalSpy fit(&widget, SIGNAL(fitToPageChangedSignal(int)));

    // Each change is passed on to whoever prints; setting the same state again
    // is no change.
    widget.set180OrientationCheck(true);
    widget.set180OrientationCheck(true);
    widget.set180OrientationCheck(false);
    // Three calls give two signals: on, no change, off. The widget is never shown here, so the
    // signals do not depend on the checks being visible.
    QCOMPARE(orientation.count(), 2);
    QVERIFY(orientation.at(0).at(0).toInt() != 0);
    QCOMPARE(orientation.at(1).at(0).toInt(), 0);

    widget.setFormFillShow(true, true);
    widget.setFormFillShow(false, true);
    // The first call checks the box and sends the one signal. The second only hides it, the
    // checked state stays, and nothing more is sent.
    QCOMPARE(formFill.count(), 1);
    QVERIFY(formFill.at(0).at(0).toInt() != 0);
    QVERIFY(fit.isEmpty());
}

// All four combinations are listed because visibility and state are independent: a hidden check
// can still be on.
void TestPrintWidgets::formFillShow_data()
{
    QTest::addColumn<bool>("show");
    QTest::addColumn<bool>("checked");

    QTest::newRow("shown, checked") << true << true;
    QTest::newRow("shown, unchecked") << true << false;
    QTest::newRow("hidden, checked") << false << true;
    QTest::newRow("hidden, unchecked") << false << false;
}

void TestPrintWidgets::formFillShow()
{
    QFETCH(bool, show);
    QFETCH(bool, checked);

    MultiPagePrintWidget widget(false, true);
    // isVisible() is true only if the parents are visible too, so the widget has to be on screen
    // before the checks can be tested for it.
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    // Both optional checks wait to be asked for.
    QVERIFY(!check(&widget, "formFillCheck")->isVisible());
    QVERIFY(!check(&widget, "orientation180Check")->isVisible());

    widget.setFormFillShow(show, checked);
    QCOMPARE(check(&widget, "formFillCheck")->isVisible(), show);
    QCOMPARE(check(&widget, "formFillCheck")->isChecked(), checked);
    widget.show180OrientationCheck(show);
    QCOMPARE(check(&widget, "orientation180Check")->isVisible(), show);
    // Flipping the visibility once more covers the opposite change on the same widget, so each row
    // both shows and hides the check.
    widget.setFormFillShow(!show, checked);
    QCOMPARE(check(&widget, "formFillCheck")->isVisible(), !show);
}

void TestPrintWidgets::touchSizedControls()
{
    MultiPagePrintWidget widget(false, true);
    // The optional checks must be shown as well: findChildren() also returns hidden widgets, but a
    // layout gives those no place or size.
    widget.setFormFillShow(true, false);
    widget.show180OrientationCheck(true);
    widget.setRangeValues(1, 3, true);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));

    QList<QWidget *> targets;
    for (QPushButton *b : widget.findChildren<QPushButton *>())
        targets << b;
    for (QLineEdit *e : widget.findChildren<QLineEdit *>())
        targets << e;
    for (QCheckBox *c : widget.findChildren<QCheckBox *>())
        targets << c;
    // Four step buttons and Print, two page fields, three checks. A control added to the widget
    // fails here until the sum is updated, which brings it under the size rules below.
    QCOMPARE(targets.size(), 5 + 2 + 3);
    for (QWidget *target : qAsConst(targets)) {
        QVERIFY2(target->height() >= 42, qPrintable(target->objectName()));
        QVERIFY2(target->width() >= 42, qPrintable(target->objectName()));
        // geometry() is given in the coordinates of the control's parent, so this comparison
        // relies on the controls being direct children of the widget.
        QVERIFY2(widget.rect().contains(target->geometry()), qPrintable(target->objectName()));
        QCOMPARE(target->font().family(), QStringLiteral("_Air Zorvik"));
    }
}

void TestPrintWidgets::dialogWindow()
{
    // The dialog takes over ownership of the options widget, so the test never deletes it; the
    // QPointer shows at the end that it went with the dialog.
    auto *widget = new MultiPagePrintWidget(false, true);
    QPointer<MultiPagePrintWidget> widgetAlive(widget);
    auto dialog = std::make_unique<MultiPagePrintDialog>(widget, nullptr,
                                                         Qt::Window | Qt::FramelessWindowHint);
    dialog->setTitle(QStringLiteral("Preview and Print"));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

    QVERIFY(dialog->isWindow());
    QVERIFY(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
    // Nothing in the test sets a size, so 1024 x 540 is the dialog's own default.
    QCOMPARE(dialog->size(), QSize(1024, 540));
    QCOMPARE(dialog->title(), QStringLiteral("Preview and Print"));
    auto *titleLabel = dialog->findChild<QLabel *>(QStringLiteral("titleLabel"));
    QVERIFY(titleLabel && titleLabel->isVisible());
    QCOMPARE(titleLabel->text(), QStringLiteral("Preview and Print"));
    // The options sit inside the dialog, beside the preview.
    QCOMPARE(widget->window(), static_cast<QWidget *>(dialog.get()));
    QVERIFY(widget->isVisible());
    QVERIFY(dialog->rect().contains(widget->geometry()));
    auto *preview = dialog->findChild<QLabel *>(QStringLiteral("previewLabel"));
    QVERIFY(preview);
    // Both rectangles are relative to their parents, so the preview and the options widget must
    // share one for this to mean anything.
    QVERIFY(!preview->geometry().intersects(widget->geometry()));

    QPushButton *close = button(dialog.get(), "closeButton");
    QVERIFY(close && close->isVisible() && close->height() >= 42);
    // Closing may only hide the dialog. It belongs to the unique_ptr, and the same object is shown
    // a second time below; deleting itself on close would break both.
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    // Shown again on the next print request.
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

    dialog.reset();
    QVERIFY(widgetAlive.isNull());
}

// The shapes push the scaling to different limits: 800 x 200 tends to fill the width and 200 x 800
// the height, while 40 x 30 must grow to fill the room. The formats differ too, down to one bit
// per pixel.
void TestPrintWidgets::dialogPreview_data()
{
    QTest::addColumn<QImage>("image");

    QImage wide(800, 200, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QImage tall(200, 800, QImage::Format_ARGB32_Premultiplied);
    tall.fill(Qt::blue);
    QImage tiny(40, 30, QImage::Format_RGB32);
    tiny.fill(Qt::black);
    QImage mask(300, 120, QImage::Format_Mono);
    mask.fill(0);

    QTest::newRow("null image") << QImage();
    QTest::newRow("wide") << wide;
    QTest::newRow("tall") << tall;
    QTest::newRow("tiny, enlarged") << tiny;
    QTest::newRow("one-bit mask") << mask;
}

void TestPrintWidgets::dialogPreview()
{
    QFETCH(QImage, image);

    MultiPagePrintDialog dialog(new MultiPagePrintWidget(false, true), nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("previewLabel"));
    QVERIFY(label);

    // A real image first, so that the null one has something to replace.
    QImage before(100, 100, QImage::Format_RGB32);
    before.fill(Qt::green);
    dialog.updatePrintPreview(before);
    dialog.updatePrintPreview(image);
    // The dialog hands back the image as it was given, not the scaled pixmap, so it can be scaled
    // anew from full detail after a resize.
    QCOMPARE(dialog.previewImage(), image);

    // The preview is not updated again between the sizes, so the second round passes only if the
    // dialog rescales the picture itself. processEvents() lets the layout settle before the label
    // is measured.
    for (const QSize &size : {QSize(1024, 540), QSize(800, 400)}) {
        dialog.resize(size);
        QCoreApplication::processEvents();
        // Also fails if the controls' minimum sizes add up to more than 800 x 400, as the dialog
        // would then refuse to shrink that far.
        QCOMPARE(dialog.size(), size);
        const QSize room = label->contentsRect().size();
        // Keeps the fit checks meaningful: a label squeezed to almost nothing could satisfy them
        // with a picture nobody can see.
        QVERIFY(room.width() > 100 && room.height() > 100);
        const QPixmap shown = label->pixmap(Qt::ReturnByValue);
        // A label holds either text or a pixmap, so the null image must have removed the green
        // one. The rest of the loop needs a real image size and is skipped.
        if (image.isNull()) {
            QVERIFY(shown.isNull());
            QCOMPARE(label->text(), QStringLiteral("Nothing to print"));
            QVERIFY(label->property("nothingToPrint").toBool());
            continue;
        }
        QVERIFY(label->text().isEmpty());
        // The property has to go back to false with a real image, not just be set once for an
        // empty preview.
        QVERIFY(!label->property("nothingToPrint").toBool());
        QVERIFY(!shown.isNull());
        // As large as the room allows in one direction, within it in both,
        // with the image's shape.
        QVERIFY(shown.width() <= room.width() && shown.height() <= room.height());
        QVERIFY(shown.width() == room.width() || shown.height() == room.height());
        // Equal shapes give 0: 800 x 200 shown as 400 x 100 compares 400 * 200 with 100 * 800. One
        // pixel too many in height adds 800, the image's width; one in width adds its height. The
        // limit therefore allows for rounding to whole pixels and no more.
        const qint64 crossDifference = qAbs(qint64(shown.width()) * image.height()
                                            - qint64(shown.height()) * image.width());
        QVERIFY2(crossDifference <= qMax(image.width(), image.height()),
                 qPrintable(QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height())));
    }
}

void TestPrintWidgets::germanTexts()
{
    QTranslator german;
    QVERIFY(german.load(QStringLiteral(QUIREPANE_BINARY_DIR "/translations/vantorel_de_DE.qm")));
    QCoreApplication::installTranslator(&german);

    MultiPagePrintDialog dialog(new MultiPagePrintWidget(false, true), nullptr);
    // The controls take their texts when they are built, so the translator is needed only for the
    // constructor and can go before the checks.
    QCoreApplication::removeTranslator(&german);

    QCOMPARE(button(&dialog, "printButton")->text(), QStringLiteral("Drucken"));
    QCOMPARE(check(&dialog, "fitToPageCheck")->text(), QStringLiteral("An Seite anpassen"));
    QCOMPARE(button(&dialog, "closeButton")->text(), QStringLiteral("Schließen"));
    // No preview has been set yet, so a new dialog already starts with the text for nothing to
    // print.
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("previewLabel"))->text(),
             QStringLiteral("Nichts zu drucken"));
}

QTEST_MAIN(TestPrintWidgets)
#include "test_print_widgets.moc"
