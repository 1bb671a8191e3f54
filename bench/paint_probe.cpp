// Preloaded into the quirepane program by quirepane_bench (row 9): once a
// page image has been painted in the window's page view, it prints
// "painted" and the resident size ("rss-open <kB>") on standard output, as
// first_page.h says, and ends the program. It acts only while
// QUIREPANE_PAINT_PROBE is set.

#include "first_page.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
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
                // (For a heap profiler: what is alive at the paint counts as
                // never freed.)
                if (qEnvironmentVariableIsSet("QUIREPANE_PAINT_PROBE_QUICK_EXIT"))
                    _exit(0);
                QCoreApplication::exit(0);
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
