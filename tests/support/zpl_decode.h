#ifndef ZPL_DECODE_H
#define ZPL_DECODE_H

// Decodes the graphics a label printer's device receives in ZPL: each
// ~DG (download graphic) with its rows of hexadecimal bytes in ZPL's
// compression (a repeat count as letters G-Y = 1-19 and g-z = 20-400
// before a digit, ',' for the rest of a row in 0, '!' for the rest in F,
// ':' for a copy of the row before), a set bit a black dot.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

struct ZplGraphic
{
    QString name;          // e.g. R:LPRINT.GRF
    int bytesPerRow = 0;
    int rows = 0;
    // Dots: black 0, white 255 (Format_Grayscale8), widthDots() wide.
    QImage image;
    int widthDots() const { return bytesPerRow * 8; }
    // The share of black dots.
    double blackShare() const;
};

namespace ZplDecode {

// The graphics in what a device received, in order; *error set when a
// graphic is cut short or malformed (those before it are kept).
QList<ZplGraphic> graphics(const QByteArray &data, QString *error = nullptr);

// The ^PW print width of the last label format, -1 when none.
int printWidth(const QByteArray &data);

} // namespace ZplDecode

#endif // ZPL_DECODE_H
