#ifndef DRAGSCROLLBUTTON_H
#define DRAGSCROLLBUTTON_H

#include "kvwidgets_global.h"

#include <QPushButton>

// A touch button: clicked() fires on a tap, while a finger that slides off
// the button before lifting does not trigger it.
class KVWIDGETS_EXPORT DragScrollButton : public QPushButton
{
    Q_OBJECT

public:
    explicit DragScrollButton(QWidget *parent = nullptr);
    DragScrollButton(const QIcon &icon, const QString &text, QWidget *parent = nullptr);

    // Shrinks the button's font (not below minimumPixelSize, and never below
    // 8 pixels) until its icon and text fit inside its width with padding
    // pixels to spare; text that still does not fit is elided at the end.
    static void fitButtonText(QPushButton *button, int padding, int minimumPixelSize);
};

#endif // DRAGSCROLLBUTTON_H
