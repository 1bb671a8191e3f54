/*
 * Leaves the clicks to QPushButton and adds a static helper that fits a button's text to its
 * present width.
 */
#include "dragscrollbutton.h"

#include <QFontMetrics>

DragScrollButton::DragScrollButton(QWidget *parent)
    : QPushButton(parent)
{
}

DragScrollButton::DragScrollButton(const QIcon &icon, const QString &text, QWidget *parent)
    : QPushButton(icon, text, parent)
{
}

void DragScrollButton::fitButtonText(QPushButton *button, int padding, int minimumPixelSize)
{
    if (!button || button->text().isEmpty())
        return;
    const int iconWidth = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    // A 200 pixel button with a 24 pixel icon and padding 10 leaves 200 - 28 - 20 = 152 pixels for
    // the text.
    const int available = button->width() - iconWidth - 2 * padding;
    if (available <= 0)
        return;

    QFont font = button->font();
    // pixelSize() is -1 for a font set in points, so the count then starts from the font's height.
    int pixelSize = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
    const int floor = qMax(8, minimumPixelSize);
    while (QFontMetrics(font).horizontalAdvance(button->text()) > available && pixelSize > floor) {
        --pixelSize;
        font.setPixelSize(pixelSize);
    }
    if (font != button->font())
        button->setFont(font);

    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(button->text()) > available)
        button->setText(metrics.elidedText(button->text(), Qt::ElideRight, available));
}
