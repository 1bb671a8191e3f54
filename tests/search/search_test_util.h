#ifndef SEARCH_TEST_UTIL_H
#define SEARCH_TEST_UTIL_H

// Helpers of the search and selection tests: facts about the fixtures read
// independently of the viewer, colour blending, and driving the page view
// with the mouse.

#include "popplersupport.h"
#include "shown_window.h"
#include "testsupport.h"

#include <QApplication>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace SearchTest {

// The two highlight colours and the selection mark.
inline QColor currentHitColor() { return QColor(253, 120, 0, 80); }
inline QColor otherHitColor() { return QColor(113, 112, 112, 80); }
inline QColor selectionColor() { return QColor(0, 0, 100, 100); }

// The five-page text fixture most of these tests search and select in.
inline QString textDocument() { return TestSupport::fixture(QStringLiteral("text-5p.pdf")); }

// How often the lower-cased word stands on each page of a fixture (index 0
// is page 1), as fixtures.json lists it.
inline QList<int> wordCountPerPage(const QString &file, const QString &word)
{
    QList<int> counts;
    const QJsonArray pages = TestSupport::fixtureFacts(file).value(QStringLiteral("words")).toArray();
    for (const QJsonValue &page : pages)
        counts.append(page.toObject().value(word.toLower()).toInt(0));
    return counts;
}

// A translucent colour laid once over an opaque pixel.
inline QRgb blended(QRgb under, const QColor &over)
{
    const double a = over.alpha() / 255.0;
    auto channel = [a](int top, int bottom) { return int(top * a + bottom * (1.0 - a) + 0.5); };
    return qRgb(channel(over.red(), qRed(under)), channel(over.green(), qGreen(under)),
                channel(over.blue(), qBlue(under)));
}

inline bool sameColour(QRgb a, QRgb b, int tolerance = 2)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

inline QString describe(QRgb c)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// One word box of poppler's own text layer.
struct WordBox
{
    QString text;
    QRectF box;
    bool spaceAfter;
};

inline QList<WordBox> wordBoxes(const QString &path, int pageNumber)
{
    QList<WordBox> words;
    const TestSupport::LoadedPage loaded = TestSupport::loadPage(path, pageNumber);
    if (!loaded.page)
        return words;
    const QList<Poppler::TextBox *> boxes = loaded.page->textList(Poppler::Page::Rotate0);
    std::vector<std::unique_ptr<Poppler::TextBox>> owned(boxes.begin(), boxes.end());
    for (const auto &box : owned)
        words.append(WordBox{box->text(), box->boundingBox(), box->hasSpaceAfter()});
    return words;
}

inline WordBox findWord(const QList<WordBox> &words, const QString &text)
{
    for (const WordBox &word : words) {
        if (word.text == text)
            return word;
    }
    return WordBox{QString(), QRectF(), false};
}

// Drags with the left button held over the page view's viewport, from one
// viewport point to another, through the middle of the way. The moves are
// sent as a drag produces them, with the button held.
inline void drag(QGraphicsView *view, const QPoint &from, const QPoint &to)
{
    QWidget *viewport = view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    for (const QPoint &p : {(from + to) / 2, to}) {
        QMouseEvent move(QEvent::MouseMove, p, viewport->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
}

// Scrolls the view so that a scene rectangle is visible and drags a band
// from its top-left to its bottom-right corner.
inline void dragOverScene(QGraphicsView *view, const QRectF &sceneRect)
{
    view->ensureVisible(sceneRect, 4, 4);
    drag(view, view->mapFromScene(sceneRect.topLeft()), view->mapFromScene(sceneRect.bottomRight()));
}

// Watches for a popup menu while a modal call runs and hands it to action
// once; remembers whether one appeared.
class PopupWatcher
{
public:
    explicit PopupWatcher(std::function<void(QMenu *)> action) : handle(std::move(action))
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible() || seenMenu)
                return;
            seenMenu = true;
            actionTexts.clear();
            for (QAction *a : menu->actions())
                actionTexts.append(a->text());
            handle(menu);
        });
        timer.start();
    }

    bool seen() const { return seenMenu; }
    QStringList texts() const { return actionTexts; }

    // Picks the menu's first entry the way the operator does.
    static void choose(QMenu *menu)
    {
        menu->setActiveAction(menu->actions().value(0));
        QTest::keyClick(menu, Qt::Key_Return);
    }
    static void dismiss(QMenu *menu) { QTest::keyClick(menu, Qt::Key_Escape); }

private:
    QTimer timer;
    std::function<void(QMenu *)> handle;
    bool seenMenu = false;
    QStringList actionTexts;
};

} // namespace SearchTest

#endif // SEARCH_TEST_UTIL_H
