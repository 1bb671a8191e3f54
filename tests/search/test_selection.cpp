// Selecting words with the rubber band, the selection mark in the page image,
// and copying the selected text: context menu, Ctrl+C, and Ctrl+C in a line
// edit of its own.

#include "search_test_util.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace SearchTest;

namespace {

QString clipboardText() { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); }

// The text poppler's own word boxes give for the words in reading order:
// each word, then one space where poppler marks one after it.
QString joinedAsPopplerMarks(const QList<WordBox> &words, const QStringList &texts)
{
    QString joined;
    for (const WordBox &word : words) {
        if (!texts.contains(word.text))
            continue;
        joined += word.text;
        if (word.spaceAfter)
            joined += QLatin1Char(' ');
    }
    return joined;
}

QRectF unitedBoxes(const QList<WordBox> &words, const QStringList &texts)
{
    QRectF united;
    for (const QString &text : texts)
        united = united.united(findWord(words, text).box);
    return united;
}

} // namespace

class TestSelection : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void bandSelectsWholeWords_data();
    void bandSelectsWholeWords();
    void bandOverEmptyPaperKeepsText();
    void markIsPaintedOnceOverCoveredArea();
    void selectionRemovesSearchHighlights_data();
    void selectionRemovesSearchHighlights();
    void copy_data();
    void copy();
    void copyShortcutNeedsControlAlone_data();
    void copyShortcutNeedsControlAlone();
    void controlCInLineEditCopiesItsOwnText();

private:
    // Drags a band around the given words of page 1 (points), widened by
    // margin points on every side.
    void selectWords(const QStringList &texts, double margin = 2.0);

    QList<WordBox> page1;
};

void TestSelection::initTestCase()
{
    page1 = wordBoxes(textDocument(), 1);
    // The lines the selection fixtures stand on, as poppler reads them.
    for (const char *text : {"first", "second", "third", "fourth", "fifth"})
        QVERIFY2(!findWord(page1, QLatin1String(text)).box.isEmpty(), text);
}

void TestSelection::init()
{
    QVERIFY(showWindow());
    window->openFileByPath(textDocument());
    QVERIFY(access->pageItem());
    QGuiApplication::clipboard()->setText(QStringLiteral("clipboard before"), QClipboard::Clipboard);
}

void TestSelection::cleanup()
{
    closeWindow();
}

void TestSelection::selectWords(const QStringList &texts, double margin)
{
    const QRectF points = unitedBoxes(page1, texts).adjusted(-margin, -margin, margin, margin);
    dragOverScene(access->view(), access->toSceneRectangle(points));
}

void TestSelection::bandSelectsWholeWords_data()
{
    QTest::addColumn<QStringList>("enclosed");
    QTest::addColumn<QString>("cutWord");
    QTest::addColumn<int>("zoomSteps");
    QTest::addColumn<QString>("expected");

    // Page 1: "first second third" above "fourth fifth". poppler marks a
    // space after first, second and fourth, none after the last word of a
    // line, so the two lines join as "thirdfourth".
    const QStringList twoLines = {"first", "second", "third", "fourth", "fifth"};
    QTest::newRow("two words of a line") << QStringList{"first", "second"} << QString() << 0
                                         << QStringLiteral("first second ");
    QTest::newRow("band cuts through a word") << QStringList{"first", "second"} << QStringLiteral("third") << 0
                                              << QStringLiteral("first second ");
    QTest::newRow("two lines, no line break") << twoLines << QString() << 0
                                              << QStringLiteral("first second thirdfourth fifth");
    QTest::newRow("two words at 300 %, scrolled") << QStringList{"first", "second"} << QString() << 4
                                                  << QStringLiteral("first second ");
}

void TestSelection::bandSelectsWholeWords()
{
    QFETCH(QStringList, enclosed);
    QFETCH(QString, cutWord);
    QFETCH(int, zoomSteps);
    QFETCH(QString, expected);

    // The expected texts are what poppler's own word boxes say.
    QCOMPARE(joinedAsPopplerMarks(page1, enclosed), expected);

    for (int i = 0; i < zoomSteps; ++i)
        QVERIFY(QMetaObject::invokeMethod(window.get(), "onZoomChanged", Q_ARG(bool, true)));
    if (zoomSteps)
        QCOMPARE(access->zoomPercent(), 300);

    QRectF points = unitedBoxes(page1, enclosed).adjusted(-2, -2, 2, 2);
    if (!cutWord.isEmpty()) {
        const QRectF cut = findWord(page1, cutWord).box;
        points = points.united(QRectF(cut.left(), cut.top() - 1, cut.width() / 2, cut.height() + 2));
    }
    QGraphicsView *view = access->view();
    const QRectF scene = access->toSceneRectangle(points);
    if (zoomSteps) {
        // Scroll so that the words stand far from the viewport's origin.
        view->horizontalScrollBar()->setValue(int(scene.left()) - 200);
        view->verticalScrollBar()->setValue(int(scene.top()) - 150);
        QVERIFY(view->horizontalScrollBar()->value() > 0);
        QVERIFY(view->verticalScrollBar()->value() > 0);
    }
    dragOverScene(view, scene);

    QCOMPARE(access->selectedText(), expected);
    QVERIFY(!access->selectedText().contains(QLatin1Char('\n')));
}

void TestSelection::bandOverEmptyPaperKeepsText()
{
    selectWords({"first", "second"});
    QCOMPARE(access->selectedText(), QStringLiteral("first second "));

    // Right of "third" and "fifth": paper without words.
    const QRectF third = findWord(page1, QStringLiteral("third")).box;
    const QRectF fifth = findWord(page1, QStringLiteral("fifth")).box;
    const QRectF empty(third.right() + 40, third.top(), 200, fifth.bottom() - third.top());
    for (const WordBox &word : page1)
        QVERIFY2(!empty.intersects(word.box), qPrintable(word.text));
    dragOverScene(access->view(), access->toSceneRectangle(empty));

    QCOMPARE(access->selectedText(), QStringLiteral("first second "));
    QVERIFY(QMetaObject::invokeMethod(window.get(), "copyBufferToClipboard"));
    QCOMPARE(clipboardText(), QStringLiteral("first second "));
}

// One rectangle over the whole selection, the gap between the words
// included, blended once; the words outside stay as rendered.
void TestSelection::markIsPaintedOnceOverCoveredArea()
{
    selectWords({"first", "second"});
    QCOMPARE(access->selectedText(), QStringLiteral("first second "));

    const QImage fresh = TestSupport::freshRendering(textDocument(), 1, access->resolution());
    const QImage shown = TestSupport::shownImage(*access);
    QCOMPARE(shown.size(), fresh.size());

    const QRectF first = findWord(page1, QStringLiteral("first")).box;
    const QRectF second = findWord(page1, QStringLiteral("second")).box;
    const QRectF third = findWord(page1, QStringLiteral("third")).box;
    const QRectF fourth = findWord(page1, QStringLiteral("fourth")).box;
    struct Probe
    {
        const char *where;
        QPointF point;
        bool marked;
    };
    const QList<Probe> probes = {
        {"inside the first word", first.center(), true},
        {"inside the second word", second.center(), true},
        {"between the two words", QPointF((first.right() + second.left()) / 2, first.center().y()), true},
        {"near the covered corner", first.topLeft() + QPointF(1, 1), true},
        {"the word after", third.center(), false},
        {"the line below", fourth.center(), false},
        {"above the words", QPointF(first.center().x(), first.top() - 4), false},
    };
    for (const Probe &probe : probes) {
        const QPoint pixel = access->toSceneRectangle(QRectF(probe.point, QSizeF(0, 0))).topLeft().toPoint();
        const QRgb expected = probe.marked ? blended(fresh.pixel(pixel), selectionColor()) : fresh.pixel(pixel);
        QVERIFY2(sameColour(shown.pixel(pixel), expected),
                 qPrintable(QStringLiteral("%1: %2, expected %3")
                                .arg(QLatin1String(probe.where), describe(shown.pixel(pixel)), describe(expected))));
    }
}

void TestSelection::selectionRemovesSearchHighlights_data()
{
    QTest::addColumn<bool>("byDrag");

    // A drag starts with a press, which renders the page afresh by itself;
    // the selection also does so when its rectangle comes alone.
    QTest::newRow("drag") << true;
    QTest::newRow("rectangle alone") << false;
}

void TestSelection::selectionRemovesSearchHighlights()
{
    QFETCH(bool, byDrag);

    access->searchEdit()->setText(QStringLiteral("quirk"));
    access->searchButton()->click();
    QCOMPARE(access->currentPage(), 1);
    const QList<QPair<int, QRectF> > hits = access->searchResults();
    QVERIFY(!hits.isEmpty());
    const QPoint hitPixel = access->toSceneRectangle(hits.first().second).center().toPoint();
    const QImage fresh = TestSupport::freshRendering(textDocument(), 1, access->resolution());
    const QRgb orange = blended(fresh.pixel(hitPixel), currentHitColor());
    QTRY_VERIFY(sameColour(TestSupport::shownImage(*access).pixel(hitPixel), orange));

    if (byDrag) {
        selectWords({"first", "second"});
    } else {
        const QRectF points = unitedBoxes(page1, {"first", "second"}).adjusted(-2, -2, 2, 2);
        QVERIFY(QMetaObject::invokeMethod(window.get(), "onSelectedRect",
                                          Q_ARG(QRect, access->toSceneRectangle(points).toRect())));
    }
    QCOMPARE(access->selectedText(), QStringLiteral("first second "));
    QCOMPARE(TestSupport::shownImage(*access).pixel(hitPixel), fresh.pixel(hitPixel));
}

void TestSelection::copy_data()
{
    QTest::addColumn<bool>("selectFirst");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("expected");

    QTest::newRow("menu, before any selection") << false << QStringLiteral("menu") << QString();
    QTest::newRow("Ctrl+C, before any selection") << false << QStringLiteral("ctrl+c") << QString();
    QTest::newRow("menu") << true << QStringLiteral("menu") << QStringLiteral("first second ");
    QTest::newRow("Ctrl+C") << true << QStringLiteral("ctrl+c") << QStringLiteral("first second ");
    QTest::newRow("menu dismissed") << true << QStringLiteral("dismiss") << QStringLiteral("clipboard before");
}

void TestSelection::copy()
{
    QFETCH(bool, selectFirst);
    QFETCH(QString, way);
    QFETCH(QString, expected);

    if (selectFirst) {
        selectWords({"first", "second"});
        QCOMPARE(access->selectedText(), QStringLiteral("first second "));
        QGuiApplication::clipboard()->setText(QStringLiteral("clipboard before"), QClipboard::Clipboard);
    }

    QSignalSpy copyText(access->view(), SIGNAL(copyText()));
    if (way == QLatin1String("ctrl+c")) {
        QTest::keyClick(access->view()->viewport(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(copyText.count(), 0);
    } else {
        // A right press on paper opens the menu; its one entry copies.
        PopupWatcher watcher(way == QLatin1String("menu") ? PopupWatcher::choose : PopupWatcher::dismiss);
        const QPoint paper = access->view()->mapFromScene(access->toSceneRectangle(QRectF(400, 300, 1, 1)).topLeft());
        QTest::mousePress(access->view()->viewport(), Qt::RightButton, Qt::NoModifier, paper);
        QTest::mouseRelease(access->view()->viewport(), Qt::RightButton, Qt::NoModifier, paper);
        QVERIFY(watcher.seen());
        QCOMPARE(watcher.texts(), QStringList{QStringLiteral("Copy")});
        QCOMPARE(copyText.count(), way == QLatin1String("menu") ? 1 : 0);
    }
    QCOMPARE(clipboardText(), expected);
}

void TestSelection::copyShortcutNeedsControlAlone_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("copies");

    QTest::newRow("Ctrl") << int(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+Shift") << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+Alt") << int(Qt::ControlModifier | Qt::AltModifier) << false;
    QTest::newRow("no modifier") << int(Qt::NoModifier) << false;
}

void TestSelection::copyShortcutNeedsControlAlone()
{
    QFETCH(int, modifiers);
    QFETCH(bool, copies);

    selectWords({"first", "second"});
    QGuiApplication::clipboard()->setText(QStringLiteral("clipboard before"), QClipboard::Clipboard);
    QTest::keyClick(access->view()->viewport(), Qt::Key_C, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(clipboardText(), copies ? QStringLiteral("first second ") : QStringLiteral("clipboard before"));
}

// The copy shortcut copies the page selection and lets the key go on: the
// line edit then copies its own selected text over it.
void TestSelection::controlCInLineEditCopiesItsOwnText()
{
    selectWords({"first", "second"});
    QLineEdit *edit = access->searchEdit();
    edit->setText(QStringLiteral("typed words"));
    edit->setFocus();
    edit->setSelection(0, 5);
    QCOMPARE(edit->selectedText(), QStringLiteral("typed"));

    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboardText(), QStringLiteral("typed"));
    QCOMPARE(edit->text(), QStringLiteral("typed words"));

    // Without a selection of its own the line edit copies nothing, and the
    // page selection stays on the clipboard.
    edit->deselect();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboardText(), QStringLiteral("first second "));
}

QTEST_MAIN(TestSelection)
#include "test_selection.moc"
