#include "pdf_text_item.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <poppler-form.h>

namespace {
const QColor idleBackground(0, 0, 32, 32);
const QColor idleText(0, 0, 0, 0);
const QColor focusedBackground(50, 255, 255, 255);

// Lines break between words, and inside a word that is wider than the
// field. To break a line inside a word Qt first seeks the word's end, at a
// cost that grows with the square of the word's length: a value with a word
// (a stretch without a break opportunity) longer than this breaks its lines
// anywhere instead, which lays out even a megabyte of one word at once.
const int longestWordToSeek = 2000;

QTextOption::WrapMode wrapModeFor(const QString &text)
{
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    int previous = 0;
    for (int next = breaks.toNextBoundary(); next >= 0; next = breaks.toNextBoundary()) {
        if (next - previous > longestWordToSeek)
            return QTextOption::WrapAnywhere;
        previous = next;
    }
    return QTextOption::WrapAtWordBoundaryOrAnywhere;
}

void setWrapMode(QTextDocument *document, QTextOption::WrapMode mode)
{
    QTextOption option = document->defaultTextOption();
    if (option.wrapMode() == mode)
        return;
    option.setWrapMode(mode);
    document->setDefaultTextOption(option);
}

} // namespace

PdfTextItem::PdfTextItem(const QRectF &rect, Poppler::FormFieldText *field)
    : QGraphicsTextItem(QString(), nullptr)
    , fieldRect(rect)
    , formField(field)
{
    textColor = idleText;
    setDefaultTextColor(textColor);
    backgroundColor = idleBackground;
    // The wrapping and the width are in place before the value comes in, so
    // that the value is laid out once, in lines of the field's width.
    const QString value = field ? field->text() : QString();
    setWrapMode(document(), wrapModeFor(value));
    setTextWidth(fieldRect.width());
    setPlainText(value);
    QObject::connect(document(), &QTextDocument::contentsChanged, this,
                     [this] { setWrapMode(document(), wrapModeFor(document()->toPlainText())); });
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
