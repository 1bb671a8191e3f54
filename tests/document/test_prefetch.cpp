// Pages rendered ahead: once the shown page has settled, the next and the
// previous page are rendered on the render worker, and a turn to one of them
// shows exactly what poppler draws for it; what was rendered ahead is
// dropped by a zoom or fit change, a field edit, a load and a change of the
// render settings.

#include "document/render_worker.h"
#include "popplersupport.h"
#include "shown_window.h"
#include "testsupport.h"

#include "dragscrollbutton.h"
#include "navigationbar.h"

#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <poppler-form.h>
#include <poppler-qt5.h>

#include <algorithm>
#include <memory>

namespace {

const int settleMs = 20000;

QPushButton *barControl(PdfMainWindow *window, const char *objectName)
{
    auto *bar = window->findChild<NavigationBar *>(QStringLiteral("navigationFrame"));
    return bar ? bar->findChild<QPushButton *>(QLatin1String(objectName)) : nullptr;
}

// The page rendered by poppler at dpi, its text field "field" holding value
// (when field is given) and with antialiasing on (when smooth).
QImage popplersRendering(const QString &path, int pageNumber, double dpi, const QString &field = QString(),
                         const QString &value = QString(), bool smooth = false)
{
    const TestSupport::LoadedPage loaded = TestSupport::loadPage(path, pageNumber);
    if (!loaded.page)
        return QImage();
    if (smooth) {
        loaded.document->setRenderHint(Poppler::Document::Antialiasing);
        loaded.document->setRenderHint(Poppler::Document::TextAntialiasing);
    }
    if (!field.isEmpty()) {
        for (const auto &each : TestSupport::formFields(*loaded.page)) {
            if (each->name() == field)
                static_cast<Poppler::FormFieldText *>(each.get())->setText(value);
        }
    }
    return loaded.page->renderToImage(dpi, dpi).convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestPrefetch : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private:
    // Taps a page button of the toolbar or a control of the navigation bar.
    bool click(const char *control)
    {
        QWidget *button = barControl(window.get(), control);
        if (QLatin1String(control) == QLatin1String("next"))
            button = access->nextPageButton();
        else if (QLatin1String(control) == QLatin1String("previous"))
            button = access->prevPageButton();
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

    // The pages (0-based) rendered ahead now.
    QList<int> prefetched() const
    {
        return access->renderWorker() ? access->renderWorker()->prefetchedPages() : QList<int>();
    }

    // Waits until both neighbours of the shown page are rendered ahead.
    bool neighboursPrefetched()
    {
        const int shown = access->currentPage() - 1;
        const int pages = access->document()->numPages();
        return QTest::qWaitFor(
            [&] {
                const QList<int> ahead = prefetched();
                return (shown + 1 >= pages || ahead.contains(shown + 1)) && (shown < 1 || ahead.contains(shown - 1));
            },
            settleMs);
    }

private slots:
    void initTestCase();
    void cleanup();
    void cachedTurnShowsPopplersPixels_data();
    void cachedTurnShowsPopplersPixels();
    void droppedOnZoomAndFit_data();
    void droppedOnZoomAndFit();
    void droppedOnLoad();
    void droppedOnRenderSettings();
    void fieldEditShowsNewValue();
};

void TestPrefetch::initTestCase()
{
    TestSupport::quietPoppler();
}

void TestPrefetch::cleanup()
{
    closeWindow();
}

void TestPrefetch::cachedTurnShowsPopplersPixels_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("fit");

    QTest::newRow("next page") << "text-5p.pdf" << 2 << "next" << false;
    QTest::newRow("previous page") << "text-5p.pdf" << 3 << "previous" << false;
    // Fitted, the landscape page has its own scale.
    QTest::newRow("landscape page fitted") << "mixed-3p.pdf" << 2 << "next" << true;
    QTest::newRow("page with fields") << "forms.pdf" << 2 << "previous" << false;
}

void TestPrefetch::cachedTurnShowsPopplersPixels()
{
    QFETCH(QString, fixture);
    QFETCH(int, from);
    QFETCH(QString, control);
    QFETCH(bool, fit);

    QVERIFY(showWindow(UntilExposed));
    QVERIFY(openFixture(fixture));
    window->setCurrentPageNumber(from);
    if (fit)
        QVERIFY(click("navigationZoomFitButton"));
    QVERIFY(neighboursPrefetched());

    const int to = control == QLatin1String("next") ? from + 1 : from - 1;
    QVERIFY(click(qPrintable(control)));
    QCOMPARE(access->currentPage(), to);
    // The turn took the image rendered ahead.
    QVERIFY(!prefetched().contains(to - 1));

    const QImage expected = popplersRendering(TestSupport::fixture(fixture), to, access->resolution());
    QVERIFY(!expected.isNull());
    QVERIFY2(TestSupport::shownImage(*access) == expected, "the page rendered ahead differs from poppler's");
}

void TestPrefetch::droppedOnZoomAndFit_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("zoom in") << "navigationZoomInButton";
    QTest::newRow("zoom out") << "navigationZoomOutButton";
    QTest::newRow("fit") << "navigationZoomFitButton";
}

void TestPrefetch::droppedOnZoomAndFit()
{
    QFETCH(QString, control);

    QVERIFY(showWindow(UntilExposed));
    QVERIFY(openFixture(QStringLiteral("text-5p.pdf")));
    window->setCurrentPageNumber(2);
    QVERIFY(neighboursPrefetched());
    QVERIFY(click(qPrintable(control)));
    // At once, not at the next turn.
    QVERIFY(prefetched().isEmpty());

    // A turn right away shows the page at the new scale.
    QVERIFY(click("next"));
    QCOMPARE(TestSupport::shownImage(*access),
             popplersRendering(TestSupport::fixture(QStringLiteral("text-5p.pdf")), 3, access->resolution()));
}

void TestPrefetch::droppedOnLoad()
{
    // Another document under the same name: its page 3 shows, not the one
    // rendered ahead from the first.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("x.pdf"));
    const QString other = folder.filePath(QStringLiteral("other.pdf"));
    QVERIFY(QFile::copy(TestSupport::fixture(QStringLiteral("text-5p.pdf")), path));
    QVERIFY(QFile::copy(TestSupport::fixture(QStringLiteral("mixed-3p.pdf")), other));

    QVERIFY(showWindow(UntilExposed));
    window->openFileByPath(path);
    window->setCurrentPageNumber(2);
    QVERIFY(neighboursPrefetched());

    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(other, path));
    window->openFileByPath(path);
    QCOMPARE(access->currentPage(), 2);
    QVERIFY(prefetched().isEmpty());
    QVERIFY(click("next"));
    QCOMPARE(TestSupport::shownImage(*access), popplersRendering(path, 3, access->resolution()));
}

void TestPrefetch::droppedOnRenderSettings()
{
    QVERIFY(showWindow(UntilExposed));
    QVERIFY(openFixture(QStringLiteral("text-5p.pdf")));
    window->setCurrentPageNumber(2);
    QVERIFY(neighboursPrefetched());

    access->document()->setRenderHint(Poppler::Document::Antialiasing);
    access->document()->setRenderHint(Poppler::Document::TextAntialiasing);
    QVERIFY(click("next"));
    const QString file = TestSupport::fixture(QStringLiteral("text-5p.pdf"));
    const QImage smooth = popplersRendering(file, 3, access->resolution(), QString(), QString(), true);
    QVERIFY(smooth != popplersRendering(file, 3, access->resolution()));
    QVERIFY2(TestSupport::shownImage(*access) == smooth, "the page shows the former render settings");
    // What is rendered ahead from now on follows the new settings.
    QVERIFY(neighboursPrefetched());
    QVERIFY(click("next"));
    QVERIFY(!prefetched().contains(3));
    QCOMPARE(TestSupport::shownImage(*access),
             popplersRendering(file, 4, access->resolution(), QString(), QString(), true));
}

void TestPrefetch::fieldEditShowsNewValue()
{
    // Page 2 holds the text field "code", with a value.
    const QString file = TestSupport::fixture(QStringLiteral("marked-6p.pdf"));
    QVERIFY(showWindow(UntilActive));
    access->setCurrentPage(2);
    QVERIFY(openFixture(QStringLiteral("marked-6p.pdf")));
    QCOMPARE(access->currentPage(), 2);
    QVERIFY(neighboursPrefetched());
    const QImage before = TestSupport::shownImage(*access);

    QGraphicsItem *item = access->formItems().value(0);
    QVERIFY(item);
    access->view()->setFocus(Qt::OtherFocusReason);
    QVERIFY(QTest::qWaitFor([this] { return access->scene()->hasFocus(); }));
    access->scene()->setFocusItem(item, Qt::OtherFocusReason);
    QVERIFY(item->hasFocus());
    QTest::keyClick(access->view(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(access->view(), QStringLiteral(" and more"));
    access->scene()->setFocusItem(nullptr, Qt::MouseFocusReason);
    QCOMPARE(TestSupport::fieldText(access->document(), 2, QStringLiteral("code")),
             QStringLiteral("kept value and more"));
    // The edit dropped what was rendered ahead, and the page shows it.
    QVERIFY(prefetched().isEmpty());
    const QImage edited = popplersRendering(file, 2, access->resolution(), QStringLiteral("code"),
                                            QStringLiteral("kept value and more"));
    QVERIFY(edited != before);
    QVERIFY2(TestSupport::shownImage(*access) == edited, "the edited page does not show the new value");

    // Away and back by the page rendered ahead: still the new value.
    QVERIFY(click("next"));
    QVERIFY(neighboursPrefetched());
    QVERIFY(prefetched().contains(1));
    QVERIFY(click("previous"));
    QCOMPARE(access->currentPage(), 2);
    QVERIFY(!prefetched().contains(1));
    QVERIFY2(TestSupport::shownImage(*access) == edited, "the page rendered ahead lost the edit");
}

QTEST_MAIN(TestPrefetch)
#include "test_prefetch.moc"
