#ifndef PRINT_CONSTANTS_H
#define PRINT_CONSTANTS_H

// Constants of the print preview's placeholder.

#include <QRgb>
#include <QString>

// Opaque white, the RGB value of Qt::white.
constexpr QRgb whiteRgb = 0xffffffffu;

// The device's user interface font.
inline const QString uiFontFamily = QStringLiteral("_Air Zorvik");

#endif // PRINT_CONSTANTS_H
