/*
 * Stacks items in a column and emits focusLost() when the menu loses the focus; what follows is up
 * to the listener.
 */
#include "filemenuwidget.h"

#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

FileMenuWidget::FileMenuWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("fileMenuWidget"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground, true);
    // The frame rule selects by the object name set above, so the items inside get no border of
    // their own.
    setStyleSheet(QStringLiteral("#fileMenuWidget { background-color: #f4f4f4;"
                                 " border: 1px solid #9E9E9E; }"
                                 " QPushButton { color: #2b2b2b; text-align: left;"
                                 " padding-left: 6px; }"));
    itemLayout = new QVBoxLayout(this);
    itemLayout->setContentsMargins(5, 0, 5, 0);
    itemLayout->setSpacing(0);
}

void FileMenuWidget::addMenuItem(QWidget *item)
{
    itemLayout->addWidget(item, 0, Qt::AlignLeft | Qt::AlignTop);
}

void FileMenuWidget::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Also sent when the focus moves to an item inside the menu.
    emit focusLost();
}

void FileMenuWidget::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
