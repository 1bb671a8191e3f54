#ifndef PRINTIMAGE_H
#define PRINTIMAGE_H

// How a handed-over image becomes printed pixels: sRGB, 8 bits per colour,
// turned by 180 degrees when asked. A one-bit image is a mask whose light
// pixels are marks in the mark colour on white paper; a transparent pixel
// is white paper too.

#include <QColor>
#include <QImage>
#include <QVector>

class PrintLineSource
{
public:
    PrintLineSource(const QImage &image, bool turn, const QColor &markColour);

    bool isNull() const { return source.isNull(); }
    int width() const { return source.width(); }
    int height() const { return source.height(); }
    int bytesPerLine() const { return source.width() * 3; }

    // Line y of the printed page (top to bottom), bytesPerLine() bytes of
    // R, G, B. Valid until the next call.
    const uchar *line(int y);

    // The whole printed page.
    QImage toImage();

private:
    enum Kind { Mask, Rgb, Alpha };

    QImage source;       // Format_Mono, Format_RGB888 or Format_ARGB32_Premultiplied
    bool turn180 = false;
    Kind kind = Rgb;
    bool markBit[2] = {false, false};
    uchar mark[3] = {0, 0, 0};
    QVector<uchar> buffer;
};

#endif // PRINTIMAGE_H
