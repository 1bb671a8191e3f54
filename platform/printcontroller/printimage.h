#ifndef PRINTIMAGE_H
#define PRINTIMAGE_H

// How a handed-over image becomes printed pixels: sRGB, 8 bits per colour,
// turned by 180 degrees when asked. A one-bit image is a mask whose light
// pixels are marks in the mark colour on white paper; a transparent pixel
// is white paper too.
//
// The printed page is made one line at a time into one line buffer, read
// straight from the handed image (bottom-up and right to left when
// turned): no copy of the page is made. A copy of a line source shares
// the image and has its own line buffer, so copies can make lines on
// threads of their own at once.

#include <QColor>
#include <QImage>

#include <vector>

class PrintLineSource
{
public:
    PrintLineSource(const QImage &image, bool turn, const QColor &markColour);

    bool isNull() const { return source.isNull(); }
    int width() const { return source.width(); }
    int height() const { return source.height(); }
    int bytesPerLine() const { return source.width() * 3; }

    // Line y of the printed page (top to bottom), bytesPerLine() bytes of
    // R, G, B. Valid until the next call; null when an odd format cannot be
    // converted (out of memory).
    const uchar *line(int y);

    // True when line y (y > 0) is sure to print as line y - 1 does: their
    // source lines hold the same bytes. False tells nothing: the lines may
    // still print alike.
    bool sameSourceAsLineBefore(int y) const;
    // True when line y (y > 0) is sure to print unlike line y - 1, told
    // from their source lines where the format allows; false tells nothing.
    bool differentSourceFromLineBefore(int y) const;

    // The whole printed page (null when it cannot be made).
    QImage toImage();

private:
    enum Kind {
        Mask,        // Format_Mono, Format_MonoLSB
        Rgb32,       // Format_RGB32
        Argb32,      // Format_ARGB32
        Argb32Pm,    // Format_ARGB32_Premultiplied
        Rgb888,      // Format_RGB888
        OtherOpaque, // converted a few lines at a time to Format_RGB888
        OtherAlpha   // converted a few lines at a time to Format_ARGB32_Premultiplied
    };

    void maskLine(const uchar *in, uchar *out) const;
    const uchar *otherLine(int sourceY);

    QImage source;       // the handed image itself (shared, not copied)
    bool turn180 = false;
    Kind kind = Rgb32;
    // Mask: the printed pixels of each byte of the mask, eight pixels of
    // R, G, B in the order they print (reversed: in the turned order).
    std::vector<uchar> maskBytes;
    std::vector<uchar> maskBytesReversed;
    std::vector<uchar> buffer;
    // Odd formats: the converted lines [chunkFirst, chunkFirst + chunk.height()).
    QImage chunk;
    int chunkFirst = -1;
};

#endif // PRINTIMAGE_H
