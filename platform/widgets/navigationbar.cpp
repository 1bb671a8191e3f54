/*
 * Lays out a bar with a replaceable area on the left and fixed controls on the right, and reports
 * taps as signals without acting on them itself. The constructor makes the close control and an
 * empty place for the zoom controls, which addZoomComponent() fills on request. All controls come
 * from makeControl(), so they share size and look.
 */
#include "navigationbar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>

namespace {
const int controlSize = 44;
}

NavigationBar::NavigationBar(QWidget *parent)
    : QFrame(parent)
{
    barLayout = new QHBoxLayout(this);
    barLayout->setContentsMargins(0, 0, 4, 0);
    barLayout->setSpacing(2);

    // Added while still empty to hold the place left of the close control, so zoom controls added
    // later land there.
    zoomLayout = new QHBoxLayout;
    zoomLayout->setContentsMargins(0, 0, 0, 0);
    zoomLayout->setSpacing(2);
    barLayout->addLayout(zoomLayout);

    closeControl = makeControl(QStringLiteral("navigationCloseButton"),
                               QStringLiteral(":/Navigation/NavigationIcons/close.png"));
    closeControl->setToolTip(tr("Close"));
    barLayout->addWidget(closeControl);
    connect(closeControl, &QPushButton::clicked, this, &NavigationBar::closeSignal);
}

QPushButton *NavigationBar::makeControl(const QString &objectName, const QString &iconPath)
{
    auto *button = new QPushButton(this);
    button->setObjectName(objectName);
    // A tap must not take the keyboard focus away from the widget that has it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFlat(true);
    button->setFixedSize(controlSize, controlSize);
    button->setIcon(QIcon(iconPath));
    button->setIconSize(QSize(controlSize - 8, controlSize - 8));
    button->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; background: transparent; }"
        " QPushButton:pressed { background-color: #fd7800; border-radius: 6px; }"));
    return button;
}

void NavigationBar::installNavigationReplacement(QLayout *layout)
{
    // Installing the same layout again has to stop here, as the code below would delete it and
    // then insert the deleted object.
    if (!layout || layout == replacement)
        return;
    if (replacement) {
        barLayout->removeItem(replacement);
        delete replacement;
    }
    replacement = layout;
    // Index 0 puts it left of the controls, and the stretch of 1 gives it the spare width, which
    // keeps them at the right end.
    barLayout->insertLayout(0, layout, 1);
}

void NavigationBar::addZoomComponent()
{
    if (zoomIn)
        return;
    zoomOut = makeControl(QStringLiteral("navigationZoomOutButton"),
                          QStringLiteral(":/Navigation/NavigationIcons/zoom-out.png"));
    zoomIn = makeControl(QStringLiteral("navigationZoomInButton"),
                         QStringLiteral(":/Navigation/NavigationIcons/zoom-in.png"));
    zoomFit = makeControl(QStringLiteral("navigationZoomFitButton"),
                          QStringLiteral(":/Navigation/NavigationIcons/zoom-fit.png"));
    zoomOut->setToolTip(tr("Zoom out"));
    zoomIn->setToolTip(tr("Zoom in"));
    zoomFit->setToolTip(tr("Fit page"));
    // While held, zoom out and zoom in send clicked again and again, so zoomSignal() repeats too;
    // the fit control sends one per tap.
    zoomOut->setAutoRepeat(true);
    zoomIn->setAutoRepeat(true);
    zoomLayout->addWidget(zoomOut);
    zoomLayout->addWidget(zoomIn);
    zoomLayout->addWidget(zoomFit);
    connect(zoomIn, &QPushButton::clicked, this, [this] { emit zoomSignal(true); });
    connect(zoomOut, &QPushButton::clicked, this, [this] { emit zoomSignal(false); });
    connect(zoomFit, &QPushButton::clicked, this, &NavigationBar::zoomFitSignal);
}
