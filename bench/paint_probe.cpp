// Preloaded into the quirepane program by quirepane_bench (row 9): once a
// page image has been painted in the window's page view, it prints
// "painted" and the resident size ("rss-open <kB>") on standard output, as
// first_page.h says, and ends the program. It acts only while
// QUIREPANE_PAINT_PROBE is set.
//
// With QUIREPANE_PAINT_PROBE_STAY set as well (quirepane_tap_bench) the
// program goes on running, and the probe prints where the next-page button
// is on the screen: "next-button <x> <y>", its centre in screen pixels,
// after the document's page count: "pages <n>". With
// QUIREPANE_PAINT_PROBE_QUICK_EXIT it ends the program at once after its
// report, destructors and all left out, so that a heap profiler reports
// what was alive at the first paint as never freed.

#include "first_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QObject>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

namespace {

bool showsPage(QObject *watched)
{
    auto *viewport = qobject_cast<QWidget *>(watched);
    auto *view = viewport ? qobject_cast<QGraphicsView *>(viewport->parentWidget()) : nullptr;
    if (!view || view->viewport() != viewport || !view->scene())
        return false;
    for (QGraphicsItem *item : view->scene()->items()) {
        auto *image = qgraphicsitem_cast<QGraphicsPixmapItem *>(item);
        if (image && !image->pixmap().isNull())
            return true;
    }
    return false;
}

// The window's next-page button: the page button with the right arrow (its
// style sheet names the arrow).
const QAbstractButton *nextPageButton()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (const QAbstractButton *button : top->findChildren<QAbstractButton *>()) {
            if (qstrcmp(button->metaObject()->className(), "DragScrollButton") == 0
                && button->styleSheet().contains(QLatin1String("right-nav-arrow.png")) && button->isVisible())
                return button;
        }
    }
    return nullptr;
}

class PaintProbe : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!done && event->type() == QEvent::Paint && showsPage(watched)) {
            done = true;
            QTimer::singleShot(0, [] {
                std::printf("painted\n");
                FirstPage::reportResident("rss-open");
                if (qEnvironmentVariableIsSet("QUIREPANE_PAINT_PROBE_QUICK_EXIT"))
                    _exit(0);
                if (!qEnvironmentVariableIsSet("QUIREPANE_PAINT_PROBE_STAY")) {
                    QCoreApplication::exit(0);
                    return;
                }
                for (QWidget *top : QApplication::topLevelWidgets()) {
                    if (const QLabel *count = top->findChild<QLabel *>(QStringLiteral("pageCountLabel")))
                        std::printf("pages %d\n", count->text().remove(QLatin1Char('/')).trimmed().toInt());
                }
                if (const QAbstractButton *next = nextPageButton()) {
                    const QPoint centre = next->mapToGlobal(next->rect().center());
                    std::printf("next-button %d %d\n", centre.x(), centre.y());
                }
                std::fflush(stdout);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool done = false;
};

void installProbe()
{
    if (!qEnvironmentVariableIsSet("QUIREPANE_PAINT_PROBE") || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QCoreApplication::instance()->installEventFilter(new PaintProbe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
