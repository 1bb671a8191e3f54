#include "pdf_text_item.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>

#include <poppler-form.h>

namespace {
const QColor idleBackground(0, 0, 32, 32);
const QColor idleText(0, 0, 0, 0);
const QColor focusedBackground(50, 255, 255, 255);
}

PdfTextItem::PdfTextItem(const QRectF &rect, Poppler::FormFieldText *field)
    : QGraphicsTextItem(QString(), nullptr)
    , fieldRect(rect)
    , formField(field)
{
    textColor = idleText;
    setDefaultTextColor(textColor);
    backgroundColor = idleBackground;
    setPlainText(field ? field->text() : QString());
    setTextWidth(fieldRect.width());
    setTextInteractionFlags(Qt::TextEditorInteraction);
}

QRectF PdfTextItem::boundingRect() const
{
    return QRectF(0, 0, fieldRect.width(), fieldRect.height());
}

QPainterPath PdfTextItem::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void PdfTextItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(backgroundColor, Qt::SolidPattern));
    painter->drawRect(boundingRect());
    QGraphicsTextItem::paint(painter, option, widget);
}

void PdfTextItem::focusInEvent(QFocusEvent *event)
{
    textColor = QColor(QStringLiteral("black"));
    setDefaultTextColor(textColor);
    backgroundColor = focusedBackground;
    QGraphicsTextItem::focusInEvent(event);
}

void PdfTextItem::focusOutEvent(QFocusEvent *event)
{
    if (event->reason() == Qt::PopupFocusReason) {
        QGraphicsTextItem::focusOutEvent(event);
        return;
    }

    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    setTextCursor(cursor);

    textColor = idleText;
    setDefaultTextColor(textColor);
    backgroundColor = idleBackground;

    if (formField && formField->text() != toPlainText()) {
        formField->setText(toPlainText());
        emit fieldTextChanged();
    }
    QGraphicsTextItem::focusOutEvent(event);
}
