// The editable overlay of one text form field, on its own scene, over real
// field objects of forms.pdf.

#include "forms/pdf_text_item.h"
#include "popplersupport.h"
#include "testsupport.h"

#include <QFocusEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QTest>
#include <QTextDocument>

#include <memory>
#include <vector>

namespace {

// Both looks are told apart by alpha as well as by colour: 32 lets the page image show through,
// 255 covers it.
const QColor idleTint(0, 0, 32, 32);
const QColor focusedFill(50, 255, 255, 255);

// The fields of one page, owned by the test.
struct PageFields
{
    std::unique_ptr<Poppler::Document> document;
    std::vector<std::unique_ptr<Poppler::FormField>> fields;

    // Returns a borrowed pointer, valid only while this struct keeps its fields. It is null when
    // no field has the name or the one that has it is not a text field; the type check is what
    // makes the cast valid.
    Poppler::FormFieldText *text(const QString &name) const
    {
        for (const auto &field : fields) {
            if (field->name() == name && field->type() == Poppler::FormField::FormText)
                return static_cast<Poppler::FormFieldText *>(field.get());
        }
        return nullptr;
    }
};

// Failure is reported through the result: without a page the fields stay empty, and the caller has
// to check, as init() does.
PageFields loadFields(const QString &file, int pageNumber)
{
    PageFields result;
    TestSupport::LoadedPage loaded = TestSupport::loadPage(TestSupport::fixture(file), pageNumber);
    if (loaded.page)
        result.fields = TestSupport::formFields(*loaded.page);
    // The document moves into the result because the fields belong to it and the tests read values
    // back from it later; the page object is not kept.
    result.document = std::move(loaded.document);
    return result;
}

// Allows 2 steps per channel because painting goes through premultiplied colours and rounds. Blue
// 32 at alpha 32 is held as 32 * 32 / 255, about 4, and 4 * 255 / 32 reads back as 31.9, so an
// exact comparison could fail on a correct tint.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2
        && qAbs(a.blue() - b.blue()) <= 2 && qAbs(a.alpha() - b.alpha()) <= 2;
}

} // namespace

// Each test function, and each row of a table, gets a fresh document, scene and view from init(),
// so a value written by one row cannot reach the next. The tests type through the view, and read
// results from the item, the field and the document.
class TestTextItem : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void idleLook();
    void focusedLook();
    void writeBack_data();
    void writeBack();
    void popupFocusLoss_data();
    void popupFocusLoss();
    void longTextKeepsFieldSize();
    void itemWithoutField();

private:
    // Puts a new item for the named field of forms.pdf page 1 into the scene.
    PdfTextItem *addItem(const QString &name);
    void focus(PdfTextItem *item);
    // The item alone, drawn over a transparent image.
    QImage render(PdfTextItem *item);

    PageFields page;
    std::unique_ptr<QGraphicsScene> scene;
    std::unique_ptr<QGraphicsView> view;
};

void TestTextItem::init()
{
    page = loadFields(QStringLiteral("forms.pdf"), 1);
    QVERIFY(page.document);
    // The item's constructor accepts a null field, as itemWithoutField() shows, so a missing field
    // has to be caught here; later it would only look like a wrong text.
    QVERIFY(page.text(QStringLiteral("name")));
    scene.reset(new QGraphicsScene);
    scene->setSceneRect(0, 0, 800, 600);
    view.reset(new QGraphicsView(scene.get()));
    view->resize(820, 620);
    view->show();
    view->activateWindow();
    // Key clicks and focus changes reach an item only through an active window and a focused
    // scene, so both are waited for before a test starts.
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    view->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(scene->hasFocus());
}

void TestTextItem::cleanup()
{
    // Items before the fields they edit.
    view.reset();
    // The scene owns the items that were added to it and deletes them here; no test deletes an
    // item itself.
    scene.reset();
    page = PageFields();
}

// The returned item belongs to the scene, and it edits the field owned by page. Its bounding
// rectangle starts at 0,0, so its place in the scene is set through setPos().
PdfTextItem *TestTextItem::addItem(const QString &name)
{
    auto *item = new PdfTextItem(QRectF(100, 50, 300, 60), page.text(name));
    scene->addItem(item);
    item->setPos(100, 50);
    return item;
}

void TestTextItem::focus(PdfTextItem *item)
{
    scene->setFocusItem(item, Qt::OtherFocusReason);
}

// Calls paint() directly, so neither the scene's background nor the view adds a pixel. The
// option's state is left at its default, which means the focused look has to come from the item's
// own state and not from the option.
QImage TestTextItem::render(PdfTextItem *item)
{
    QImage image(int(item->boundingRect().width()), int(item->boundingRect().height()),
                 QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QStyleOptionGraphicsItem option;
    option.rect = item->boundingRect().toRect();
    // Normally the view fills this in; covering the whole item keeps any part of the text from
    // being left out.
    option.exposedRect = item->boundingRect();
    item->paint(&painter, &option, nullptr);
    // Ends the painting before the image is handed back.
    painter.end();
    return image;
}

void TestTextItem::idleLook()
{
    PdfTextItem *item = addItem(QStringLiteral("name"));
    // The type stays that of a plain text item; the window's tests pick the fields' items out of
    // the scene by it.
    QCOMPARE(item->type(), int(QGraphicsTextItem::Type));
    QCOMPARE(QString::fromLatin1(item->metaObject()->className()), QStringLiteral("PdfTextItem"));
    QCOMPARE(item->toPlainText(), QStringLiteral("Ada"));
    // Fully transparent: the item holds the value, but does not draw it a second time over the
    // page image.
    QCOMPARE(item->defaultTextColor(), QColor(0, 0, 0, 0));
    QCOMPARE(item->textInteractionFlags(), Qt::TextEditorInteraction);
    QCOMPARE(item->textWidth(), 300.0);
    QCOMPARE(item->boundingRect(), QRectF(0, 0, 300, 60));

    // Nothing of its own but the tint: the value is left to the page image.
    const QImage image = render(item);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (!near(colour, idleTint))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3")
                                     .arg(x).arg(y).arg(colour.name(QColor::HexArgb))));
        }
    }
}

void TestTextItem::focusedLook()
{
    PdfTextItem *item = addItem(QStringLiteral("name"));
    focus(item);
    QVERIFY(item->hasFocus());
    QCOMPARE(item->defaultTextColor(), QColor(Qt::black));

    const QImage image = render(item);
    // Opaque light cyan where there is no text (the right end), black text
    // at the left.
    QVERIFY(near(image.pixelColor(image.width() - 3, image.height() - 3), focusedFill));
    // Counts only glyph pixels: the fill 50,255,255 has a qGray of about 184, far above the limit
    // of 80. The 60 columns at the left are where the value begins.
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < 60; ++x) {
            if (qGray(image.pixel(x, y)) < 80)
                ++dark;
        }
    }
    QVERIFY2(dark > 10, "the value is not drawn in black");

    // Back to idle on an ordinary focus loss.
    scene->setFocusItem(nullptr, Qt::MouseFocusReason);
    QCOMPARE(item->defaultTextColor(), QColor(0, 0, 0, 0));
    QVERIFY(near(render(item).pixelColor(2, 2), idleTint));
}

// The steps run in column order: erase, line break, type, erase again. "case only" goes from Ada
// to Ad to AdA and is one write; "undone by hand" goes from Ada to Adaxy and back to Ada and is
// none, so what counts is the final text and not whether keys were pressed. "trailing blank" shows
// that nothing is trimmed.
void TestTextItem::writeBack_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("erasedFirst");
    QTest::addColumn<bool>("lineBreak");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("erasedLast");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("writes");

    QTest::newRow("appended") << "name" << 0 << false << " Lovelace" << 0 << "Ada Lovelace" << 1;
    QTest::newRow("unchanged") << "name" << 0 << false << "" << 0 << "Ada" << 0;
    QTest::newRow("undone by hand") << "name" << 0 << false << "xy" << 2 << "Ada" << 0;
    QTest::newRow("case only") << "name" << 1 << false << "A" << 0 << "AdA" << 1;
    QTest::newRow("trailing blank") << "name" << 0 << false << " " << 0 << "Ada " << 1;
    QTest::newRow("line break kept") << "notes" << 0 << true << "two" << 0 << "\ntwo" << 1;
}

void TestTextItem::writeBack()
{
    QFETCH(QString, field);
    QFETCH(int, erasedFirst);
    QFETCH(bool, lineBreak);
    QFETCH(QString, typed);
    QFETCH(int, erasedLast);
    QFETCH(QString, expected);
    QFETCH(int, writes);

    PdfTextItem *item = addItem(field);
    QSignalSpy changed(item, SIGNAL(fieldTextChanged()));
    const QString before = page.text(field)->text();

    focus(item);
    // Ctrl+End goes to the end of the whole text, so that erasing and typing work on its tail.
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < erasedFirst; ++i)
        QTest::keyClick(view.get(), Qt::Key_Backspace);
    if (lineBreak)
        QTest::keyClick(view.get(), Qt::Key_Return);
    QTest::keyClicks(view.get(), typed);
    for (int i = 0; i < erasedLast; ++i)
        QTest::keyClick(view.get(), Qt::Key_Backspace);
    QCOMPARE(changed.count(), 0); // nothing is written while editing
    QCOMPARE(page.text(field)->text(), before);

    scene->setFocusItem(nullptr, Qt::MouseFocusReason);
    QCOMPARE(changed.count(), writes);
    QCOMPARE(page.text(field)->text(), expected);
    // Asks the document by page and field name as well, not just the field object the item was
    // given.
    QCOMPARE(TestSupport::fieldText(page.document.get(), 1, field), expected);

    // A second focus loss with nothing new writes nothing more.
    focus(item);
    scene->setFocusItem(nullptr, Qt::MouseFocusReason);
    QCOMPARE(changed.count(), writes);
}

void TestTextItem::popupFocusLoss_data()
{
    QTest::addColumn<bool>("realMenu");
    QTest::newRow("popup focus event") << false;
    QTest::newRow("menu opened") << true;
}

// A popup takes the focus only for a while, so the item must neither write nor fall back to its
// idle look. One row sends the bare event to the item, the other opens a real menu and lets Qt
// produce the focus loss.
void TestTextItem::popupFocusLoss()
{
    QFETCH(bool, realMenu);

    PdfTextItem *item = addItem(QStringLiteral("name"));
    QSignalSpy changed(item, SIGNAL(fieldTextChanged()));
    focus(item);
    QTest::keyClick(view.get(), Qt::Key_End);
    QTest::keyClicks(view.get(), QStringLiteral("!"));

    QMenu menu;
    menu.addAction(QStringLiteral("Copy"));
    if (realMenu) {
        menu.popup(view->mapToGlobal(QPoint(50, 50)));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QTRY_VERIFY(!scene->hasFocus()); // the view keeps the widget focus
    } else {
        QFocusEvent popupLoss(QEvent::FocusOut, Qt::PopupFocusReason);
        // Only the item sees this event; the scene still has it as its focus item, so the ordinary
        // focus loss at the end works without any restoring.
        QVERIFY(scene->sendEvent(item, &popupLoss));
    }

    QCOMPARE(changed.count(), 0);
    QCOMPARE(page.text(QStringLiteral("name"))->text(), QStringLiteral("Ada"));
    QCOMPARE(item->defaultTextColor(), QColor(Qt::black));
    QVERIFY(near(render(item).pixelColor(int(item->boundingRect().width()) - 3, 3), focusedFill));

    if (realMenu) {
        menu.close();
        // The item must have the focus back before the last step, or clearing the focus item would
        // be no focus loss for it and nothing would be written.
        QTRY_VERIFY(view->hasFocus());
        QTRY_VERIFY(item->hasFocus());
    }

    // The write comes with the next ordinary focus loss.
    scene->setFocusItem(nullptr, Qt::MouseFocusReason);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(page.text(QStringLiteral("name"))->text(), QStringLiteral("Ada!"));
    QCOMPARE(item->defaultTextColor(), QColor(0, 0, 0, 0));
}

// Types 20 times 15 characters, 300 in all, into a field 60 high. A plain QGraphicsTextItem grows
// with its document; this one has to keep the field's rectangle while the document inside becomes
// taller.
void TestTextItem::longTextKeepsFieldSize()
{
    PdfTextItem *item = addItem(QStringLiteral("notes"));
    focus(item);
    QTest::keyClicks(view.get(), QString(QStringLiteral("wrapping words ")).repeated(20));
    QVERIFY(item->document()->size().height() > 60); // the text needs more height ...
    QCOMPARE(item->document()->textWidth(), 300.0);  // ... wrapping at the field's width
    QCOMPARE(item->boundingRect(), QRectF(0, 0, 300, 60));
}

// With a null field the item can still be edited and keeps its text, but there is nothing to write
// into, so a changed text gives no signal on focus loss.
void TestTextItem::itemWithoutField()
{
    auto *item = new PdfTextItem(QRectF(0, 0, 120, 30), nullptr);
    scene->addItem(item);
    QSignalSpy changed(item, SIGNAL(fieldTextChanged()));
    QCOMPARE(item->toPlainText(), QString());
    focus(item);
    QTest::keyClicks(view.get(), QStringLiteral("free"));
    scene->setFocusItem(nullptr, Qt::MouseFocusReason);
    QCOMPARE(item->toPlainText(), QStringLiteral("free"));
    QCOMPARE(changed.count(), 0);
}

QTEST_MAIN(TestTextItem)
#include "test_text_item.moc"
