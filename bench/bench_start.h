#ifndef BENCH_START_H
#define BENCH_START_H

// How the programs of bench/ that drive the real window start, so that
// they run as the quirepane program does.

#include "moduleresourceicons.h"

#include <QApplication>
#include <QFont>

#include <poppler-qt5.h>

namespace BenchSupport {

// Before the application is made: offscreen when there is no display.
inline void offscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Once the application is made: the device's icons and font as the
// quirepane program has them, and poppler's messages silenced.
inline void lookLikeTheProgram()
{
    qInitResources_module_resource_icons();
    QFont font = QApplication::font();
    font.setPixelSize(16);
    QApplication::setFont(font);
    Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant());
}

} // namespace BenchSupport

#endif // BENCH_START_H
