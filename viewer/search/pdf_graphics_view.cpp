/*
 * Turns mouse input on the page into either item focus or a band selection. A press first looks
 * for a text item under the pointer; if there is none, a left press stores origin and shows the
 * band, moves stretch the band from origin, and the release maps it to the scene and emits
 * selectedRect. The band's visibility is what tells the move and release handlers that a drag is
 * running.
 */
#include "pdf_graphics_view.h"

#include <QGraphicsTextItem>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>

PdfGraphicsView::PdfGraphicsView(QGraphicsScene *scene, QWidget *parent)
    : QGraphicsView(scene, parent)
    , rubberBand(new QRubberBand(QRubberBand::Rectangle, this))
    , origin(0, 0)
{
}

PdfGraphicsView::PdfGraphicsView(QWidget *parent)
    : QGraphicsView(parent)
    , rubberBand(new QRubberBand(QRubberBand::Rectangle, this))
    , origin(0, 0)
{
}

QGraphicsItem *PdfGraphicsView::textItemAt(const QPointF &scenePosition) const
{
    if (!scene())
        return nullptr;
    // Descending order puts the topmost item first, so of overlapping text items the one on top
    // wins.
    const QList<QGraphicsItem *> items = scene()->items(Qt::DescendingOrder);
    for (QGraphicsItem *item : items) {
        if (item->type() == QGraphicsTextItem::Type && item->sceneBoundingRect().contains(scenePosition))
            return item;
    }
    return nullptr;
}

void PdfGraphicsView::mousePressEvent(QMouseEvent *event)
{
    const QPoint position = event->pos();
    QGraphicsItem *item = textItemAt(mapToScene(position));

    if (item) {
        if (event->button() == Qt::LeftButton) {
            emit refresh();
            // An item without focus only gets the focus: this press stops here. Once it has the
            // focus, presses go on to QGraphicsView, which delivers them to the item.
            if (scene()->focusItem() != item) {
                scene()->setFocusItem(item, Qt::OtherFocusReason);
                event->accept();
                return;
            }
        }
        QGraphicsView::mousePressEvent(event);
        return;
    }

    if (scene())
        scene()->setFocusItem(nullptr, Qt::OtherFocusReason);

    switch (event->button()) {
    case Qt::LeftButton:
        origin = position;
        // A default QSize is invalid, so a press released with no move in between leaves the band
        // empty and band.isValid() false: no selection is reported.
        rubberBand->setGeometry(QRect(origin, QSize()));
        rubberBand->show();
        emit refresh();
        event->accept();
        break;
    case Qt::RightButton: {
        rubberBand->hide();
        QMenu menu;
        menu.addAction(tr("Copy", "Text on context menu item"));
        if (menu.exec(mapToGlobal(position)))
            emit copyText();
        event->accept();
        break;
    }
    default:
        QGraphicsView::mousePressEvent(event);
        break;
    }
}

void PdfGraphicsView::mouseMoveEvent(QMouseEvent *event)
{
    if (rubberBand->isVisible()) {
        // The band spans both points inclusive in every direction.
        // QRect::normalized() leaves a band dragged back by one pixel empty.
        const QPoint position = event->pos();
        // Dragging from (10, 10) to (9, 10) gives the corners (9, 10) and (10, 10), a band of 2 by
        // 1 pixels.
        rubberBand->setGeometry(QRect(QPoint(qMin(origin.x(), position.x()), qMin(origin.y(), position.y())),
                                      QPoint(qMax(origin.x(), position.x()), qMax(origin.y(), position.y()))));
    }
    QGraphicsView::mouseMoveEvent(event);
}

void PdfGraphicsView::mouseReleaseEvent(QMouseEvent *event)
{
    const QRect band = rubberBand->geometry();
    if (event->button() == Qt::LeftButton && band.isValid() && rubberBand->isVisible()) {
        const QPoint topLeft = mapToScene(band.topLeft()).toPoint();
        const QPoint bottomRight = mapToScene(band.bottomRight()).toPoint();
        emit selectedRect(QRect(topLeft, bottomRight));
    }
    rubberBand->hide();
    origin = QPoint(0, 0);
    rubberBand->setGeometry(QRect());
    QGraphicsView::mouseReleaseEvent(event);
}
