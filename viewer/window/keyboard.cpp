// Application-wide keys: the copy shortcut, and Tab / Backtab among the text
// fields of the shown page.

#include "pdf_main_window.h"

#include <QGraphicsScene>
#include <QKeyEvent>

// Returns true when the key is used up; eventFilter() then keeps it from the object it was meant
// for.
bool PdfMainWindow::keyPressEventHandler(QKeyEvent *event)
{
    if (event->key() == Qt::Key_C && event->modifiers() == Qt::ControlModifier) {
        copyBufferToClipboard();
        // False lets Ctrl+C travel on to the focused object as well.
        return false;
    }
    if (!scene || !scene->hasFocus())
        return false;
    if (event->key() == Qt::Key_Tab) {
        navigateItemsOnTabPressedSlot(1);
        return true;
    }
    // Qt reports Shift+Tab as this key.
    if (event->key() == Qt::Key_Backtab) {
        navigateItemsOnTabPressedSlot(-1);
        return true;
    }
    return false;
}

void PdfMainWindow::navigateItemsOnTabPressedSlot(int direction)
{
    if (formItems.isEmpty())
        return;
    // With no focus, or focus on an item outside formItems, either direction starts at the first
    // field.
    QGraphicsItem *focused = scene->focusItem();
    if (!focused) {
        scene->setFocusItem(formItems.first(), Qt::OtherFocusReason);
        return;
    }
    const int index = formItems.indexOf(focused);
    if (index < 0) {
        scene->setFocusItem(formItems.first(), Qt::OtherFocusReason);
        return;
    }
    const int count = formItems.size();
    // The step wraps around: of three fields, 2 + 1 = 3 becomes 0, and 0 - 1 = -1 becomes 2.
    int next = index + direction;
    if (next < 0)
        next = count - 1;
    else if (next >= count)
        next = 0;
    QGraphicsItem *target = formItems.at(next);
    scene->setFocusItem(target ? target : formItems.first(), Qt::OtherFocusReason);
}
