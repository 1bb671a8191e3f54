#ifndef FILEMENUWIDGET_H
#define FILEMENUWIDGET_H

#include "kvwidgets_global.h"

#include <QWidget>

class QVBoxLayout;

// A drop-down column of touch items. It takes the keyboard focus when shown
// by its owner and reports when it loses it.
class KVWIDGETS_EXPORT FileMenuWidget : public QWidget
{
    Q_OBJECT

public:
    explicit FileMenuWidget(QWidget *parent = nullptr);

    // Stacks item under the items added before; the menu takes ownership.
    void addMenuItem(QWidget *item);

signals:
    void focusLost();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *itemLayout;
};

#endif // FILEMENUWIDGET_H
