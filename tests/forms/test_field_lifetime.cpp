// The field objects poppler hands to the window live exactly as long as the
// page's items: as many as the shown page has, released whenever the scene
// is cleared. Run in the sanitizer build, every step here also shows that no
// item edits a released field and that nothing leaks.

#include "popplersupport.h"
#include "shown_window.h"
#include "testsupport.h"

#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

struct PageCounts
{
    size_t fields = 0;
    int textItems = 0; // single-line and multi-line text fields
};

// Counted on a document of its own, loaded from the same file.
PageCounts countFields(const QString &path, int pageNumber)
{
    PageCounts counts;
    const TestSupport::LoadedPage loaded = TestSupport::loadPage(path, pageNumber);
    if (!loaded.page)
        return counts;
    const std::vector<std::unique_ptr<Poppler::FormField>> fields = TestSupport::formFields(*loaded.page);
    counts.fields = fields.size();
    for (const auto &field : fields) {
        if (TestSupport::getsTextItem(*field))
            ++counts.textItems;
    }
    return counts;
}

} // namespace

class TestFieldLifetime : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fieldsFollowShownPage_data();
    void fieldsFollowShownPage();
    void editOpenWhileWindowGoes_data();
    void editOpenWhileWindowGoes();

private:
    // Runs one step of a table; false for an unknown step or an edit that
    // failed. Called as QVERIFY2(run(step), ...).
    bool run(const QString &step);
    // Types into every item and leaves it: each item writes into its field.
    // False when the scene did not get the focus.
    bool editEveryItem();
};

void TestFieldLifetime::init()
{
    QVERIFY(showWindow());
}

void TestFieldLifetime::cleanup()
{
    closeWindow();
}

bool TestFieldLifetime::run(const QString &step)
{
    const QString verb = step.section(QLatin1Char(':'), 0, 0);
    const QString argument = step.section(QLatin1Char(':'), 1);
    if (verb == QLatin1String("open"))
        openFixture(argument);
    else if (verb == QLatin1String("page"))
        window->setCurrentPageNumber(argument.toInt());
    else if (verb == QLatin1String("zoom"))
        QMetaObject::invokeMethod(window.get(), "onZoomChanged", Q_ARG(bool, argument == QLatin1String("in")));
    else if (verb == QLatin1String("fit"))
        QMetaObject::invokeMethod(window.get(), "onZoomFitClicked");
    else if (verb == QLatin1String("refresh"))
        QMetaObject::invokeMethod(window.get(), "refreshPage");
    else if (verb == QLatin1String("edit"))
        return editEveryItem();
    else
        return false;
    return true;
}

bool TestFieldLifetime::editEveryItem()
{
    access->view()->setFocus(Qt::OtherFocusReason);
    if (!QTest::qWaitFor([this] { return access->scene()->hasFocus(); }))
        return false;
    const QList<QGraphicsItem *> items = access->formItems();
    for (QGraphicsItem *item : items) {
        access->scene()->setFocusItem(item, Qt::OtherFocusReason);
        QTest::keyClick(access->view(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(access->view(), QStringLiteral("+"));
        access->scene()->setFocusItem(nullptr, Qt::OtherFocusReason);
    }
    return true;
}

void TestFieldLifetime::fieldsFollowShownPage_data()
{
    QTest::addColumn<QStringList>("steps");

    QTest::newRow("page changes") << QStringList{"open:forms.pdf", "page:2", "page:3", "page:1", "edit"};
    QTest::newRow("zoom steps") << QStringList{"open:forms.pdf", "zoom:in", "zoom:in", "zoom:out", "fit",
                                               "edit", "refresh"};
    QTest::newRow("edits keep the page's fields") << QStringList{"open:sample.pdf", "page:2", "edit",
                                                                 "edit", "page:1", "page:2", "edit"};
    QTest::newRow("loads") << QStringList{"open:forms.pdf", "open:sample.pdf", "page:2",
                                          "open:a4.pdf", "open:forms.pdf", "edit"};
    QTest::newRow("failed load") << QStringList{"open:forms.pdf", "open:not-a-pdf.pdf", "open:sample.pdf",
                                                "page:2", "open:truncated.pdf"};
}

void TestFieldLifetime::fieldsFollowShownPage()
{
    QFETCH(QStringList, steps);

    for (const QString &step : steps) {
        QVERIFY2(run(step), qPrintable(QStringLiteral("step ") + step));
        const QString where = QStringLiteral("after ") + step;
        if (!access->document()) {
            QVERIFY2(access->fieldObjectCount() == 0, qPrintable(where));
            QVERIFY2(access->formItems().isEmpty(), qPrintable(where));
            continue;
        }
        const PageCounts expected = countFields(access->filePath(), access->currentPage());
        QVERIFY2(access->fieldObjectCount() == expected.fields,
                 qPrintable(where + QStringLiteral(": %1 field objects kept, the page has %2")
                                        .arg(access->fieldObjectCount()).arg(expected.fields)));
        QVERIFY2(access->formItems().size() == expected.textItems, qPrintable(where));
        // Only the items of the shown page are in the scene.
        int textItemsInScene = 0;
        const QList<QGraphicsItem *> sceneItems = access->scene()->items();
        for (QGraphicsItem *item : sceneItems) {
            if (item->type() == QGraphicsTextItem::Type)
                ++textItemsInScene;
        }
        QVERIFY2(textItemsInScene == expected.textItems, qPrintable(where));
    }
    // The fields of the last page are still good to write into.
    QVERIFY(editEveryItem());
}

void TestFieldLifetime::editOpenWhileWindowGoes_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("window destroyed") << "destroy";
    QTest::newRow("another document opened") << "open";
    QTest::newRow("failed load") << "fail";
}

// An item with the focus and a changed text is dropped together with its
// document: nothing may reach the released field or document.
void TestFieldLifetime::editOpenWhileWindowGoes()
{
    QFETCH(QString, how);

    QVERIFY(openFixture(QStringLiteral("forms.pdf")));
    QGraphicsItem *item = access->formItems().value(0);
    QVERIFY(item);
    const QPointer<QGraphicsObject> guard(item->toGraphicsObject());
    access->view()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(access->scene()->hasFocus());
    access->scene()->setFocusItem(item, Qt::OtherFocusReason);
    QTest::keyClicks(access->view(), QStringLiteral("typed "));

    if (how == QLatin1String("destroy")) {
        closeWindow();
    } else {
        openFixture(how == QLatin1String("open") ? QStringLiteral("sample.pdf")
                                                 : QStringLiteral("not-a-pdf.pdf"));
        QCOMPARE(access->fieldObjectCount(), size_t(0));
        QVERIFY(access->formItems().isEmpty());
    }
    QVERIFY(guard.isNull());
}

QTEST_MAIN(TestFieldLifetime)
#include "test_field_lifetime.moc"
