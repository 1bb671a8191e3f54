// The text field items the window puts over the shown page: placing, kinds,
// writing back into the document, Tab navigation, and edits that are still
// open when the page is shown afresh.

#include "popplersupport.h"
#include "shown_window.h"
#include "testsupport.h"

#include "dragscrollbutton.h"
#include "navigationbar.h"

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

// A field of fixtures.json: rectangle in points, origin bottom-left.
struct FixtureField
{
    QString name;
    QString kind;
    int page = 0;
    QRectF points; // x1, y1, x2, y2 as left, bottom, right, top
    QSizeF pageSize;
};

FixtureField fixtureField(const QString &file, const QString &name)
{
    FixtureField result;
    const QJsonObject entry = TestSupport::fixtureFacts(file);
    const QJsonArray sizes = entry.value(QStringLiteral("page_sizes")).toArray();
    const QJsonArray fields = entry.value(QStringLiteral("fields")).toArray();
    for (const QJsonValue &value : fields) {
        const QJsonObject field = value.toObject();
        if (field.value(QStringLiteral("name")).toString() != name)
            continue;
        const QJsonArray rect = field.value(QStringLiteral("rect")).toArray();
        result.name = name;
        result.kind = field.value(QStringLiteral("kind")).toString();
        result.page = field.value(QStringLiteral("page")).toInt();
        result.points = QRectF(QPointF(rect.at(0).toDouble(), rect.at(1).toDouble()),
                               QPointF(rect.at(2).toDouble(), rect.at(3).toDouble()));
        const QJsonArray size = sizes.at(result.page - 1).toArray();
        result.pageSize = QSizeF(size.at(0).toDouble(), size.at(1).toDouble());
    }
    return result;
}

QGraphicsTextItem *textItem(QGraphicsItem *item)
{
    return item && item->type() == QGraphicsTextItem::Type ? static_cast<QGraphicsTextItem *>(item)
                                                            : nullptr;
}

} // namespace

class TestFormFields : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void itemRectangles_data();
    void itemRectangles();
    void itemsPerPage_data();
    void itemsPerPage();
    void typedValueReachesDocumentAndPage();
    void tabNavigation_data();
    void tabNavigation();
    void tabOutsideScene_data();
    void tabOutsideScene();
    void editOpenWhenPageShownAfresh_data();
    void editOpenWhenPageShownAfresh();

private:
    // Each is called as QVERIFY(helper(...)); false when it failed.
    // Opens a fixture at the page.
    bool open(const QString &file, int page);
    // Gives the scene the keyboard focus, through the view.
    bool focusScene();
    // Gives the item the keyboard focus and types text at its end.
    bool typeInto(QGraphicsItem *item, const QString &text);
};

void TestFormFields::init()
{
    QVERIFY(showWindow());
}

void TestFormFields::cleanup()
{
    closeWindow();
}

bool TestFormFields::open(const QString &file, int page)
{
    access->setCurrentPage(page);
    return openFixture(file) && access->currentPage() == page;
}

bool TestFormFields::focusScene()
{
    access->view()->setFocus(Qt::OtherFocusReason);
    return QTest::qWaitFor([this] { return access->scene()->hasFocus(); });
}

bool TestFormFields::typeInto(QGraphicsItem *item, const QString &text)
{
    if (!focusScene())
        return false;
    access->scene()->setFocusItem(item, Qt::OtherFocusReason);
    if (!item->hasFocus())
        return false;
    QTest::keyClick(access->view(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(access->view(), text);
    return true;
}

void TestFormFields::itemRectangles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("index"); // among the page's items
    QTest::addColumn<int>("zoom");

    for (int zoom : {220, 440}) {
        const QByteArray z = QByteArray::number(zoom);
        QTest::newRow("forms name " + z) << "forms.pdf" << "name" << 0 << zoom;
        QTest::newRow("forms notes " + z) << "forms.pdf" << "notes" << 1 << zoom;
        QTest::newRow("sample Copies " + z) << "sample.pdf" << "Copies" << 1 << zoom;
    }
}

void TestFormFields::itemRectangles()
{
    QFETCH(QString, file);
    QFETCH(QString, field);
    QFETCH(int, index);
    QFETCH(int, zoom);

    const FixtureField fixture = fixtureField(file, field);
    QVERIFY(!fixture.name.isEmpty());
    access->setZoomPercent(zoom);
    QVERIFY(open(file, fixture.page));
    QCOMPARE(access->scale(), zoom / 100.0);

    // In whole points from the page's top-left corner (the conversion drops
    // fractions of a point), then times the zoom.
    const double s = zoom / 100.0;
    const QRectF points = fixture.points;
    const QRectF expected(std::floor(points.left()) * s,
                          std::floor(fixture.pageSize.height() - points.bottom()) * s,
                          std::floor(points.width()) * s, std::floor(points.height()) * s);

    const QList<QGraphicsItem *> items = access->formItems();
    QVERIFY(index < items.size());
    QGraphicsItem *item = items.at(index);
    const QRectF placed = item->sceneBoundingRect();
    QCOMPARE(item->boundingRect(), QRectF(QPointF(0, 0), placed.size()));

    // poppler's normalised rectangle times the page size lands a hair below
    // whole numbers (159.99999999999997 for 160); the item still covers
    // exactly the field's whole points.
    QCOMPARE(placed, expected);

    // The page image is drawn at the same zoom, so the item lies over the
    // field's part of it, and above it.
    const QSize image = access->pageItem()->pixmap().size();
    QVERIFY(qAbs(image.width() - fixture.pageSize.width() * s) <= 1.0);
    QVERIFY(qAbs(image.height() - fixture.pageSize.height() * s) <= 1.0);
    const QList<QGraphicsItem *> stacking = access->scene()->items(Qt::DescendingOrder);
    QCOMPARE(item->zValue(), access->pageItem()->zValue());
    QVERIFY(stacking.indexOf(item) < stacking.indexOf(access->pageItem()));
}

void TestFormFields::itemsPerPage_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<int>>("pages"); // shown in turn; the last one is checked
    QTest::addColumn<bool>("hasFormFields");
    QTest::addColumn<QStringList>("values");

    QTest::newRow("text, multi-line, file-select, check box")
        << "forms.pdf" << QList<int>{1} << true << QStringList{"Ada", ""};
    QTest::newRow("check box only") << "forms.pdf" << QList<int>{2} << true << QStringList();
    QTest::newRow("no fields") << "forms.pdf" << QList<int>{3} << false << QStringList();
    QTest::newRow("no fields after fields") << "forms.pdf" << QList<int>{1, 3} << true << QStringList();
    QTest::newRow("three text fields") << "sample.pdf" << QList<int>{2} << true
                                       << QStringList{"Hello", "1", ""};
    QTest::newRow("fields back after a page without") << "sample.pdf" << QList<int>{2, 1, 2} << true
                                                        << QStringList{"Hello", "1", ""};
}

void TestFormFields::itemsPerPage()
{
    QFETCH(QString, file);
    QFETCH(QList<int>, pages);
    QFETCH(bool, hasFormFields);
    QFETCH(QStringList, values);

    QVERIFY(open(file, pages.first()));
    for (int page : pages.mid(1)) {
        window->setCurrentPageNumber(page);
        QCOMPARE(access->currentPage(), page);
    }

    QCOMPARE(access->hasFormFields(), hasFormFields);
    const QList<QGraphicsItem *> items = access->formItems();
    QStringList shown;
    for (QGraphicsItem *item : items) {
        QGraphicsTextItem *text = textItem(item);
        QVERIFY(text);
        QCOMPARE(QString::fromLatin1(text->metaObject()->className()), QStringLiteral("PdfTextItem"));
        QCOMPARE(item->scene(), access->scene());
        shown << text->toPlainText();
    }
    QCOMPARE(shown, values);

    // Nothing else than the page image and the items is in the scene.
    QCOMPARE(access->scene()->items().size(), items.size() + 1);
}

void TestFormFields::typedValueReachesDocumentAndPage()
{
    QVERIFY(open(QStringLiteral("forms.pdf"), 1));
    QGraphicsItem *item = access->formItems().value(1);
    QVERIFY(item);
    QSignalSpy changed(item->toGraphicsObject(), SIGNAL(fieldTextChanged()));

    const QRect area = item->sceneBoundingRect().toRect();
    const QImage before = access->pageItem()->pixmap().toImage().copy(area);
    QGraphicsPixmapItem *pageItem = access->pageItem();

    QVERIFY(typeInto(item, QStringLiteral("Written back")));
    access->scene()->setFocusItem(nullptr, Qt::MouseFocusReason);

    QCOMPARE(changed.count(), 1);
    QCOMPARE(TestSupport::fieldText(access->document(), 1, QStringLiteral("notes")),
             QStringLiteral("Written back"));
    // The page is drawn again with the value; the items stay.
    QCOMPARE(access->pageItem(), pageItem);
    QCOMPARE(access->formItems().value(1), item);
    const QImage after = access->pageItem()->pixmap().toImage().copy(area);
    QCOMPARE(after.size(), before.size());
    QVERIFY2(after != before, "the page image under the field did not change");
    // It is what poppler draws of the open document holding the value.
    {
        std::unique_ptr<Poppler::Page> page(access->document()->page(0));
        QVERIFY(page);
        const QImage reference = page->renderToImage(access->resolution(), access->resolution())
                                     .convertToFormat(QImage::Format_RGB32)
                                     .copy(area);
        QCOMPARE(after.convertToFormat(QImage::Format_RGB32), reference);
    }

    // Away and back: the new item starts from the document's value.
    window->setCurrentPageNumber(2);
    window->setCurrentPageNumber(1);
    QGraphicsTextItem *again = textItem(access->formItems().value(1));
    QVERIFY(again);
    QCOMPARE(again->toPlainText(), QStringLiteral("Written back"));
    QCOMPARE(access->pageItem()->pixmap().toImage().copy(area), after);
}

void TestFormFields::tabNavigation_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("from"); // index of the focused item, -1 for none
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");   // -1: no item gets the focus

    const int tab = Qt::Key_Tab;
    const int backtab = Qt::Key_Backtab;
    QTest::newRow("tab first to second") << "sample.pdf" << 2 << 0 << tab << 1;
    QTest::newRow("tab second to third") << "sample.pdf" << 2 << 1 << tab << 2;
    QTest::newRow("tab last wraps to first") << "sample.pdf" << 2 << 2 << tab << 0;
    QTest::newRow("backtab first wraps to last") << "sample.pdf" << 2 << 0 << backtab << 2;
    QTest::newRow("backtab third to second") << "sample.pdf" << 2 << 2 << backtab << 1;
    QTest::newRow("tab without focus item") << "sample.pdf" << 2 << -1 << tab << 0;
    QTest::newRow("backtab without focus item") << "sample.pdf" << 2 << -1 << backtab << 0;
    QTest::newRow("tab wraps past the file-select field") << "forms.pdf" << 1 << 1 << tab << 0;
    QTest::newRow("tab on a page without fields") << "sample.pdf" << 1 << -1 << tab << -1;
}

void TestFormFields::tabNavigation()
{
    QFETCH(QString, file);
    QFETCH(int, page);
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);

    QVERIFY(open(file, page));
    const QList<QGraphicsItem *> items = access->formItems();
    QStringList values;
    for (QGraphicsItem *item : items)
        values << textItem(item)->toPlainText();

    QVERIFY(focusScene());
    if (from >= 0) {
        access->scene()->setFocusItem(items.at(from), Qt::OtherFocusReason);
        QTest::keyClick(access->view(), Qt::Key_End);
    }
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier;
    QTest::keyClick(access->view(), Qt::Key(key), modifiers);

    QCOMPARE(access->scene()->focusItem(), to >= 0 ? items.at(to) : nullptr);
    // The key went to the fields, not to Qt's widget focus chain.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(access->view()));
    QVERIFY(access->scene()->hasFocus());
    // No field received the Tab itself.
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(textItem(items.at(i))->toPlainText(), values.at(i));
}

void TestFormFields::tabOutsideScene_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("search field") << "search";
    QTest::newRow("page number field") << "page";
}

void TestFormFields::tabOutsideScene()
{
    QFETCH(QString, field);

    QVERIFY(open(QStringLiteral("sample.pdf"), 2));
    QLineEdit *edit = field == QLatin1String("search") ? access->searchEdit() : access->pageEdit();
    edit->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit));
    QVERIFY(!access->scene()->hasFocus());
    const QString text = edit->text();

    QTest::keyClick(edit, Qt::Key_Tab);

    // Qt's own focus chain moved on; the window left the key alone.
    QVERIFY(QApplication::focusWidget() != edit);
    QCOMPARE(edit->text(), text);
    QCOMPARE(access->scene()->focusItem(), nullptr);
}

void TestFormFields::editOpenWhenPageShownAfresh_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("next page button") << "next";
    QTest::newRow("zoom in button") << "zoom";
    QTest::newRow("fit button") << "fit";
}

// The toolbar and navigation bar buttons take no focus: the page is shown
// afresh while the item is still being edited. The value typed so far is
// written into the document before its item goes.
void TestFormFields::editOpenWhenPageShownAfresh()
{
    QFETCH(QString, how);

    QVERIFY(open(QStringLiteral("forms.pdf"), 1));
    QGraphicsItem *item = access->formItems().value(0);
    QVERIFY(item);
    QVERIFY(typeInto(item, QStringLiteral(" Lovelace")));
    QCOMPARE(access->scene()->focusItem(), item);

    auto *bar = window->findChild<NavigationBar *>();
    QVERIFY(bar);
    QPushButton *button = how == QLatin1String("next")   ? access->nextPageButton()
                          : how == QLatin1String("zoom") ? bar->zoomInButton()
                                                         : bar->zoomFitButton();
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    const QPointer<QGraphicsObject> oldItem(item->toGraphicsObject());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(oldItem.isNull());

    QCOMPARE(TestSupport::fieldText(access->document(), 1, QStringLiteral("name")),
             QStringLiteral("Ada Lovelace"));
    window->setCurrentPageNumber(1);
    QGraphicsTextItem *again = textItem(access->formItems().value(0));
    QVERIFY(again);
    QCOMPARE(again->toPlainText(), QStringLiteral("Ada Lovelace"));
}

QTEST_MAIN(TestFormFields)
#include "test_form_fields.moc"
