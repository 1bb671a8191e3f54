#ifndef PRINTIMAGE_H
#define PRINTIMAGE_H

// How a handed-over image becomes printed pixels: sRGB, 8 bits per colour,
// turned by 180 degrees when asked. A one-bit image is a mask whose light
// pixels are marks in the mark colour on white paper; a transparent pixel
// is white paper too.
//
// For a label printer the pixels may also be grey (8 bits, 255 white) or
// one bit (1 black: a pixel darker than 50 % grey; a mask's marks are
// black), and the printed page may be given a size of its own (the loaded
// label's, in dots): the image then stands at the page's top-left corner
// (before the turn), cut off where it is larger, white paper where it is
// smaller.
//
// The printed page is made one line at a time into one line buffer, read
// straight from the handed image (bottom-up and right to left when
// turned): no copy of the page is made. A copy of a line source shares
// the image and has its own line buffer, so copies can make lines on
// threads of their own at once.

#include <QColor>
#include <QImage>

#include <vector>

// The pixels of a printed page.
enum class PrintPixels {
    Rgb8,     // srgb_8
    Gray8,    // sgray_8
    Black1    // black_1
};

class PrintLineSource
{
public:
    // pageSize: the printed page's size in pixels; invalid: the image's.
    PrintLineSource(const QImage &image, bool turn, const QColor &markColour,
                    PrintPixels pixels = PrintPixels::Rgb8, const QSize &pageSize = QSize());

    bool isNull() const { return source.isNull() || pageWidth <= 0 || pageHeight <= 0; }
    // The printed page's size in pixels.
    int width() const { return pageWidth; }
    int height() const { return pageHeight; }
    PrintPixels pixels() const { return pixelKind; }
    int bytesPerLine() const;
    // A line's units as the raster compression counts them: 3-byte pixels
    // for Rgb8, bytes otherwise.
    int unitBytes() const { return pixelKind == PrintPixels::Rgb8 ? 3 : 1; }
    int lineUnits() const { return bytesPerLine() / unitBytes(); }

    // Line y of the printed page (top to bottom), bytesPerLine() bytes of
    // its pixels. Valid until the next call; null when an odd format cannot
    // be converted (out of memory).
    const uchar *line(int y);

    // True when line y (y > 0) is sure to print as line y - 1 does: their
    // source lines hold the same bytes. False tells nothing: the lines may
    // still print alike.
    bool sameSourceAsLineBefore(int y) const;

    // How line y (y > 0) prints against line y - 1, told from their source
    // lines in one pass: Same and Different are sure; Unknown tells
    // nothing (the printed lines must be compared).
    enum class LineMatch { Same, Different, Unknown };
    LineMatch matchLineBefore(int y) const;
    // matchLineBefore never answers Unknown for this page.
    bool linesToldBySource() const { return !framed && (kind == Rgb32 || kind == Rgb888); }

    // The whole printed page as RGB 8 bits (null when it cannot be made).
    QImage toImage();

private:
    // The image's line y in print order (turned when asked), R, G, B.
    const uchar *imageLine(int y);
    int imageWidth() const { return source.width(); }
    int imageHeight() const { return source.height(); }
    // The image's row that page line y shows; -1: white paper.
    int imageRowOf(int y) const;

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
    PrintPixels pixelKind = PrintPixels::Rgb8;
    int pageWidth = 0;
    int pageHeight = 0;
    // The page differs from the image in pixels or size.
    bool framed = false;
    std::vector<uchar> pageBuffer;
    // Odd formats: the converted lines [chunkFirst, chunkFirst + chunk.height()).
    QImage chunk;
    int chunkFirst = -1;
};

#endif // PRINTIMAGE_H
