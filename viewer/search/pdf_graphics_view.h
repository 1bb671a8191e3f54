#ifndef PDF_GRAPHICS_VIEW_H
#define PDF_GRAPHICS_VIEW_H

#include <QGraphicsView>
#include <QPoint>

class QRubberBand;

// The page view. A tap on a text field item focuses it (first tap) or reaches
// it (later taps); a left drag elsewhere draws a rubber band and reports it in
// scene coordinates; a right press elsewhere offers a Copy menu.
class PdfGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    PdfGraphicsView(QGraphicsScene *scene, QWidget *parent);
    explicit PdfGraphicsView(QWidget *parent);

signals:
    void refresh();
    void selectedRect(QRect rect);
    void copyText();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QGraphicsItem *textItemAt(const QPointF &scenePosition) const;

    QRubberBand *rubberBand;
    QPoint origin;
};

#endif // PDF_GRAPHICS_VIEW_H
