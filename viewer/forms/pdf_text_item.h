#ifndef PDF_TEXT_ITEM_H
#define PDF_TEXT_ITEM_H

#include <QColor>
#include <QGraphicsTextItem>
#include <QRectF>

namespace Poppler {
class FormFieldText;
}

// The editable overlay over one text form field of the shown page. Idle it
// is a faint tint with invisible text (the page image shows the value);
// focused it is an opaque light-cyan box with black text. A changed text is
// written into the field when the item loses the focus.
class PdfTextItem : public QGraphicsTextItem
{
    Q_OBJECT

public:
    // field is not owned and must outlive the item.
    PdfTextItem(const QRectF &rect, Poppler::FormFieldText *field);

    QRectF boundingRect() const override;
    // The whole field, not only its text: a tap anywhere in a tall field
    // reaches the item.
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void fieldTextChanged();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QRectF fieldRect;
    QColor backgroundColor;
    QColor textColor;
    Poppler::FormFieldText *formField;
};

#endif // PDF_TEXT_ITEM_H
