#ifndef NAVIGATIONBAR_H
#define NAVIGATIONBAR_H

#include "kvwidgets_global.h"

#include <QFrame>

class QHBoxLayout;
class QLayout;
class QPushButton;

// The device's top bar. The owner installs its own layout with
// installNavigationReplacement(); the bar keeps its zoom controls (when asked
// for) and its close control at the right end.
class KVWIDGETS_EXPORT NavigationBar : public QFrame
{
    Q_OBJECT

public:
    explicit NavigationBar(QWidget *parent = nullptr);

    // Shows the widgets of layout in the bar from now on; the bar owns it.
    void installNavigationReplacement(QLayout *layout);
    // Adds zoom in, zoom out and fit controls (once).
    void addZoomComponent();

    QPushButton *zoomInButton() const { return zoomIn; }
    QPushButton *zoomOutButton() const { return zoomOut; }
    QPushButton *zoomFitButton() const { return zoomFit; }
    QPushButton *closeButton() const { return closeControl; }

signals:
    void zoomSignal(bool zoomIn);
    void zoomFitSignal();
    void closeSignal();

private:
    QPushButton *makeControl(const QString &objectName, const QString &iconPath);

    QHBoxLayout *barLayout = nullptr;
    QHBoxLayout *zoomLayout = nullptr;
    QLayout *replacement = nullptr;
    QPushButton *zoomIn = nullptr;
    QPushButton *zoomOut = nullptr;
    QPushButton *zoomFit = nullptr;
    QPushButton *closeControl = nullptr;
};

#endif // NAVIGATIONBAR_H
