// One file for all the ways a handed image becomes printed lines (masks,
// each pixel format, grey and one-bit output, with their vector paths): they
// share the line buffer and the turn, and split apart they would each need
// the whole class; hence its length.

#include "printimage.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Lines of an odd format converted in one go (about this many bytes).
const int chunkBytes = 64 * 1024;

inline void putPixel(uchar *out, uchar red, uchar green, uchar blue)
{
    out[0] = red;
    out[1] = green;
    out[2] = blue;
}

// A premultiplied colour over white paper.
inline void putOverPaper(uchar *out, QRgb colour)
{
    // The share of white that shows through: black at alpha 128 gives 0 + 127 = 127. The cap at
    // 255 catches colours whose channels exceed their alpha, which would otherwise wrap round in a
    // uchar.
    const int paper = 255 - qAlpha(colour);
    putPixel(out, uchar(std::min(255, qRed(colour) + paper)),
             uchar(std::min(255, qGreen(colour) + paper)),
             uchar(std::min(255, qBlue(colour) + paper)));
}

// How the 32-bit pixels of a format hold their alpha.
enum class Alpha { Ignored, Premultiplied, Straight };

// The alpha mode is a template argument, so the choice is settled at compile time and costs
// nothing per pixel. Opaque pixels skip the blending, which would leave them unchanged anyway.
template <Alpha alpha>
inline void putPixel32(uchar *out, QRgb pixel)
{
    if (alpha == Alpha::Ignored || qAlpha(pixel) == 255)
        putPixel(out, uchar(qRed(pixel)), uchar(qGreen(pixel)), uchar(qBlue(pixel)));
    else if (alpha == Alpha::Premultiplied)
        putOverPaper(out, pixel);
    else
        putOverPaper(out, qPremultiply(pixel));
}

#if defined(__x86_64__) || defined(__i386__)
#define PRINTIMAGE_SSSE3 1
// The pixels that fromPixels32 fills four at a time with one byte shuffle;
// the number of pixels done.
template <Alpha alpha, bool turned>
__attribute__((target("ssse3"))) int fromPixels32Ssse3(const QRgb *pixels, uchar *out, int width)
{
    // R, G, B of each pixel (bytes 2, 1, 0 of its word), in print order.
    const __m128i order = turned ? _mm_setr_epi8(14, 13, 12, 10, 9, 8, 6, 5, 4, 2, 1, 0, -1, -1, -1, -1)
                                 : _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    int x = 0;
    for (; x + 4 <= width; x += 4, out += 12) {
        // Turned, the groups are taken from the right end: with width 10 the first group is pixels
        // 6 to 9, and the shuffle puts pixel 9 first.
        const QRgb *from = turned ? pixels + width - 4 - x : pixels + x;
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        // One pixel of the four that is not fully opaque sends the whole group through putPixel32,
        // since the shuffle cannot blend.
        if (alpha != Alpha::Ignored
            && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(four, opaque), opaque)) != 0xffff) {
            for (int i = 0; i < 4; ++i)
                putPixel32<alpha>(out + 3 * i, from[turned ? 3 - i : i]);
            continue;
        }
        const __m128i rgb = _mm_shuffle_epi8(four, order);
        // Stores 8 bytes and then 4, exactly the 12 of four pixels. A full 16-byte store would run
        // past the end of the line buffer on the last group.
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), rgb);
        const int last = _mm_cvtsi128_si32(_mm_srli_si128(rgb, 8));
        std::memcpy(out + 8, &last, 4);
    }
    // A multiple of four; the caller fills the up to three pixels left over.
    return x;
}

// Must be asked before fromPixels32Ssse3 is called: that function is built for SSSE3 whatever the
// rest of the program targets, and would be an illegal instruction on a processor without it. The
// answer is kept after the first call.
bool hasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

// Fills out (width pixels) from the 32-bit pixels in, left to right or,
// turned, right to left; four opaque pixels at a time where the processor
// can shuffle bytes.
template <Alpha alpha, bool turned>
void fromPixels32(const uchar *in, uchar *out, int width)
{
    const auto *pixels = reinterpret_cast<const QRgb *>(in);
    // Indexed by print position, so the loop below goes on where the vector part stopped. Turned
    // with width 10, that part prints pixels 9 to 2, and at(8) and at(9) give pixels 1 and 0.
    auto at = [&](int x) { return turned ? pixels[width - 1 - x] : pixels[x]; };
    int x = 0;
#ifdef PRINTIMAGE_SSSE3
    if (hasSsse3()) {
        x = fromPixels32Ssse3<alpha, turned>(pixels, out, width);
        out += 3 * x;
    }
#endif
    for (; x < width; ++x, out += 3)
        putPixel32<alpha>(out, at(x));
}

// Turns the run-time flag into a template argument, so the pixel loops do not test it.
template <Alpha alpha>
inline void fromPixels32(const uchar *in, uchar *out, int width, bool turned)
{
    if (turned)
        fromPixels32<alpha, true>(in, out, width);
    else
        fromPixels32<alpha, false>(in, out, width);
}

// Whether any of the first width 32-bit pixels of line and before differ
// in their colour bytes (pixels print as those, whatever their fourth
// byte); eight pixels are compared at a time where vectors allow, else
// two.
bool colourBytesDiffer(const uchar *line, const uchar *before, size_t width)
{
    size_t x = 0;
#if defined(__SSE2__)
    const __m128i colour = _mm_set1_epi32(0x00ffffff);
    const __m128i none = _mm_setzero_si128();
    for (; x + 8 <= width; x += 8) {
        const auto *a = reinterpret_cast<const __m128i *>(line + 4 * x);
        const auto *b = reinterpret_cast<const __m128i *>(before + 4 * x);
        // Gathers the differences of both groups of four pixels, so that one test covers all
        // eight.
        const __m128i differ = _mm_or_si128(_mm_xor_si128(_mm_loadu_si128(a), _mm_loadu_si128(b)),
                                            _mm_xor_si128(_mm_loadu_si128(a + 1), _mm_loadu_si128(b + 1)));
        // With the fourth bytes masked away, each byte must compare equal to zero; one that does
        // not clears its bit of 0xffff.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(differ, colour), none)) != 0xffff)
            return true;
    }
#endif
    for (; x + 2 <= width; x += 2) {
        uint64_t two = 0;
        uint64_t twoBefore = 0;
        std::memcpy(&two, line + 4 * x, 8);
        std::memcpy(&twoBefore, before + 4 * x, 8);
        if ((two ^ twoBefore) & 0x00ffffff00ffffffull)
            return true;
    }
    QRgb last = 0;
    QRgb lastBefore = 0;
    // An odd width leaves one pixel: width 11 is compared as 8 + 2 + 1 with vectors. With none
    // left, both values stay 0 and count as equal.
    if (x < width) {
        std::memcpy(&last, line + 4 * x, 4);
        std::memcpy(&lastBefore, before + 4 * x, 4);
    }
    return ((last ^ lastBefore) & 0x00ffffffu) != 0;
}

// Copies RGB888 pixels, turned: right to left.
inline const uchar *fromRgb888(const uchar *in, uchar *out, int width, bool turned)
{
    // Unturned lines are not copied: the result is then in itself and out stays untouched, so
    // callers must use the returned pointer.
    if (!turned)
        return in;
    const uchar *pixel = in + 3 * width;
    for (int x = 0; x < width; ++x, out += 3) {
        pixel -= 3;
        putPixel(out, pixel[0], pixel[1], pixel[2]);
    }
    // The loop has moved out to the end of the line; this is its start again.
    return out - 3 * width;
}

} // namespace

PrintLineSource::PrintLineSource(const QImage &image, bool turn, const QColor &givenMarkColour,
                                 PrintPixels pixels, const QSize &pageSize)
    : turn180(turn), pixelKind(pixels)
{
    if (image.isNull())
        return;
    source = image;
    pageWidth = pageSize.isValid() ? pageSize.width() : image.width();
    pageHeight = pageSize.isValid() ? pageSize.height() : image.height();
    // A framed page is composed line by line in pageBuffer. RGB output of the image's own size
    // needs no such step, and line() passes the image's lines straight on.
    framed = pixels != PrintPixels::Rgb8 || QSize(pageWidth, pageHeight) != image.size();
    if (framed && pageWidth > 0)
        pageBuffer.resize(size_t(bytesPerLine()));
    // Grey and one-bit pages print a mask's marks black.
    const QColor markColour = pixels == PrintPixels::Rgb8 ? givenMarkColour : QColor(Qt::black);
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        kind = Mask;
        break;
    case QImage::Format_RGB32:
        kind = Rgb32;
        break;
    case QImage::Format_ARGB32:
        kind = Argb32;
        break;
    case QImage::Format_ARGB32_Premultiplied:
        kind = Argb32Pm;
        break;
    case QImage::Format_RGB888:
        kind = Rgb888;
        break;
    default:
        kind = image.hasAlphaChannel() ? OtherAlpha : OtherOpaque;
        break;
    }
    buffer.resize(size_t(imageWidth()) * 3);
    if (kind != Mask)
        return;

    // The printed colour of a bit value. Without a colour table a set bit
    // is white.
    const QVector<QRgb> table = source.colorTable();
    const QColor colour = markColour.isValid() ? markColour : QColor(Qt::black);
    uchar printed[2][3];
    for (int bit = 0; bit < 2; ++bit) {
        const QRgb entry = bit < table.size() ? table.at(bit) : (bit ? 0xffffffffu : 0xff000000u);
        // Light values are the marks and dark ones the paper. Without a colour table, bit 1
        // (white) prints in the mark colour and bit 0 (black) prints white.
        if (qGray(entry) >= 128)
            putPixel(printed[bit], uchar(colour.red()), uchar(colour.green()), uchar(colour.blue()));
        else
            putPixel(printed[bit], 255, 255, 255);
    }
    const bool lsbFirst = image.format() == QImage::Format_MonoLSB;
    // For each of the 256 byte values, its eight pixels ready as RGB, 8 * 3 = 24 bytes, once in
    // reading order and once reversed for turned pages. The bit order of the format is settled
    // here, so maskLine can copy whole bytes without looking at it.
    maskBytes.resize(256 * 24);
    maskBytesReversed.resize(256 * 24);
    for (int byte = 0; byte < 256; ++byte) {
        for (int i = 0; i < 8; ++i) {
            const int bit = (byte >> (lsbFirst ? i : 7 - i)) & 1;
            std::memcpy(&maskBytes[size_t(byte * 24 + i * 3)], printed[bit], 3);
            std::memcpy(&maskBytesReversed[size_t(byte * 24 + (7 - i) * 3)], printed[bit], 3);
        }
    }
}

// Copies eight pixels at a time from the tables and does the last w % 8 singly, so the unused bits
// of the final byte are never printed. With w = 10 turned, the first byte prints at 2 to 9, and
// pixels 8 and 9 print at 1 and 0.
void PrintLineSource::maskLine(const uchar *in, uchar *out) const
{
    const int w = imageWidth();
    const int whole = w / 8;
    const bool lsbFirst = source.format() == QImage::Format_MonoLSB;
    auto pixelOf = [&](int x) {
        const int shift = lsbFirst ? (x & 7) : 7 - (x & 7);
        const int bit = (in[x >> 3] >> shift) & 1;
        // The printed colour of that bit: the first pixel of an all-0 or
        // all-1 byte.
        return &maskBytes[size_t(bit ? 255 * 24 : 0)];
    };
    if (turn180) {
        // Source pixels 8k to 8k + 7 print at w - 8 - 8k to w - 1 - 8k.
        for (int k = 0; k < whole; ++k)
            std::memcpy(out + 3 * (w - 8 - 8 * k), &maskBytesReversed[size_t(in[k]) * 24], 24);
        for (int x = 8 * whole; x < w; ++x)
            std::memcpy(out + 3 * (w - 1 - x), pixelOf(x), 3);
    } else {
        for (int k = 0; k < whole; ++k)
            std::memcpy(out + 24 * k, &maskBytes[size_t(in[k]) * 24], 24);
        for (int x = 8 * whole; x < w; ++x)
            std::memcpy(out + 3 * x, pixelOf(x), 3);
    }
}

// Gives a source line in a format imageLine can read, from a block of converted lines kept between
// calls, so that walking through the page converts each block once. The pointer holds until
// another block is converted; null means the conversion failed, and the next call tries again.
const uchar *PrintLineSource::otherLine(int sourceY)
{
    const int h = imageHeight();
    if (chunk.isNull() || sourceY < chunkFirst || sourceY >= chunkFirst + chunk.height()) {
        // The lines around sourceY in the walking direction, converted as
        // a whole image of that format would be.
        const int lines = std::max(1, std::min(h, chunkBytes / std::max(1, source.bytesPerLine())));
        chunkFirst = turn180 ? std::max(0, sourceY - lines + 1) : sourceY;
        const int count = std::min(lines, h - chunkFirst);
        // The view borrows the source's memory for just these lines, which saves copying them
        // before the conversion.
        QImage view(source.constScanLine(chunkFirst), imageWidth(), count, source.bytesPerLine(),
                    source.format());
        // The view does not take over the colour table, and without it the indexes of an indexed
        // format would convert to wrong colours.
        if (source.colorCount() > 0)
            view.setColorTable(source.colorTable());
        chunk = view.convertToFormat(kind == OtherAlpha ? QImage::Format_ARGB32_Premultiplied
                                                        : QImage::Format_RGB888);
        if (chunk.isNull())
            return nullptr;
    }
    return chunk.constScanLine(sourceY - chunkFirst);
}

// The bytes of one printed line, without padding. One-bit lines round up to whole bytes: 10 pixels
// take 2.
int PrintLineSource::bytesPerLine() const
{
    switch (pixelKind) {
    case PrintPixels::Rgb8:
        return pageWidth * 3;
    case PrintPixels::Gray8:
        return pageWidth;
    case PrintPixels::Black1:
        return (pageWidth + 7) / 8;
    }
    return 0;
}

int PrintLineSource::imageRowOf(int y) const
{
    const int row = turn180 ? pageHeight - 1 - y : y;
    return row < imageHeight() ? row : -1;
}

// The result points into a buffer or the source itself and is to be used before the next call,
// which may overwrite it. Null means the source line could not be converted.
const uchar *PrintLineSource::line(int y)
{
    if (!framed)
        return imageLine(y);
    uchar *out = pageBuffer.data();
    const size_t bytes = size_t(bytesPerLine());
    // Starts with blank paper: a clear bit is white in one-bit output, while 255 is white in grey
    // and RGB.
    std::memset(out, pixelKind == PrintPixels::Black1 ? 0 : 255, bytes);
    const int row = imageRowOf(y);
    if (row < 0)
        return out;
    // imageLine turns the line number itself, so the row is mirrored beforehand and the two cancel
    // out.
    const uchar *rgb = imageLine(turn180 ? imageHeight() - 1 - row : row);
    if (!rgb)
        return nullptr;
    // Page pixel x shows pixel x + offset of the image's printed line: the
    // image stands at the page's top-left corner before the turn.
    const int offset = turn180 ? imageWidth() - pageWidth : 0;
    // Keeps both sides in range. Turned, an image 80 wide on a page of 100 has offset -20 and
    // fills 20 to 99; one 120 wide has offset 20, and its printed pixels 20 to 119 fill the page.
    const int from = std::max(0, -offset);
    const int to = std::min(pageWidth, imageWidth() - offset);
    switch (pixelKind) {
    case PrintPixels::Rgb8:
        if (to > from)
            std::memcpy(out + 3 * size_t(from), rgb + 3 * size_t(from + offset), 3 * size_t(to - from));
        break;
    case PrintPixels::Gray8:
        for (int x = from; x < to; ++x) {
            const uchar *pixel = rgb + 3 * size_t(x + offset);
            out[x] = uchar(qGray(pixel[0], pixel[1], pixel[2]));
        }
        break;
    case PrintPixels::Black1:
        for (int x = from; x < to; ++x) {
            const uchar *pixel = rgb + 3 * size_t(x + offset);
            // Grey 127 prints black and 128 stays paper. The leftmost pixel is the highest bit: x
            // = 10 sets 0x20 in byte 1.
            if (qGray(pixel[0], pixel[1], pixel[2]) < 128)
                out[x >> 3] |= uchar(0x80 >> (x & 7));
        }
        break;
    }
    return out;
}

// One line of the image alone as RGB, before page size and output format come in. A turn takes the
// rows from the bottom here and the pixels from the right in the helpers.
const uchar *PrintLineSource::imageLine(int y)
{
    const int w = imageWidth();
    const int sourceY = turn180 ? imageHeight() - 1 - y : y;
    uchar *out = buffer.data();
    switch (kind) {
    case Mask:
        maskLine(source.constScanLine(sourceY), out);
        break;
    case Rgb32:
        fromPixels32<Alpha::Ignored>(source.constScanLine(sourceY), out, w, turn180);
        break;
    case Argb32:
        fromPixels32<Alpha::Straight>(source.constScanLine(sourceY), out, w, turn180);
        break;
    case Argb32Pm:
        fromPixels32<Alpha::Premultiplied>(source.constScanLine(sourceY), out, w, turn180);
        break;
    case Rgb888:
        return fromRgb888(source.constScanLine(sourceY), out, w, turn180);
    case OtherOpaque:
    case OtherAlpha: {
        const uchar *in = otherLine(sourceY);
        if (!in)
            return nullptr;
        // otherLine converts opaque formats to RGB888 and the rest to premultiplied 32-bit pixels,
        // so each needs its own reader.
        if (kind == OtherOpaque)
            return fromRgb888(in, out, w, turn180);
        fromPixels32<Alpha::Premultiplied>(in, out, w, turn180);
        break;
    }
    }
    return out;
}

// Compares the raw source bytes, which is cheaper than printing both lines. True means they print
// alike; false proves nothing, since different bytes can still give the same print. y must be at
// least 1.
bool PrintLineSource::sameSourceAsLineBefore(int y) const
{
    if (framed) {
        const int row = imageRowOf(y);
        const int rowBefore = imageRowOf(y - 1);
        // Two lines beyond the image are both blank paper. At the image's edge the answer is
        // false, even if the image's row happens to be white.
        if (row < 0 || rowBefore < 0)
            return row < 0 && rowBefore < 0;
        // Just the bytes that hold pixels, as the padding at the end of a scan line may differ: 10
        // one-bit pixels compare 2 bytes.
        const size_t bytes = (size_t(imageWidth()) * size_t(source.depth()) + 7) / 8;
        return std::memcmp(source.constScanLine(row), source.constScanLine(rowBefore), bytes) == 0;
    }
    const int sourceY = turn180 ? imageHeight() - 1 - y : y;
    // On a turned page the line printed before is the one below in the source.
    const int sourceBefore = turn180 ? sourceY + 1 : sourceY - 1;
    const size_t bytes = (size_t(imageWidth()) * size_t(source.depth()) + 7) / 8;
    return std::memcmp(source.constScanLine(sourceY), source.constScanLine(sourceBefore), bytes) == 0;
}

// Different is answered only where the source's bytes settle it; elsewhere unequal bytes give
// Unknown, and the caller has to compare the printed lines to be sure. Like
// sameSourceAsLineBefore, it needs y to be at least 1.
PrintLineSource::LineMatch PrintLineSource::matchLineBefore(int y) const
{
    if (!linesToldBySource())
        return sameSourceAsLineBefore(y) ? LineMatch::Same : LineMatch::Unknown;
    const int sourceY = turn180 ? imageHeight() - 1 - y : y;
    const int sourceBefore = turn180 ? sourceY + 1 : sourceY - 1;
    const uchar *line = source.constScanLine(sourceY);
    const uchar *before = source.constScanLine(sourceBefore);
    // The fourth byte of an RGB32 pixel is not printed, so a plain memcmp could report a
    // difference that does not show on paper.
    const bool differ = kind == Rgb32 ? colourBytesDiffer(line, before, size_t(imageWidth()))
                                      : std::memcmp(line, before, size_t(imageWidth()) * 3) != 0;
    return differ ? LineMatch::Different : LineMatch::Same;
}

// Builds the whole page through line(), so it shows what is printed, with grey and one-bit output
// widened to RGB888. A line that fails gives a null image rather than a partial page.
QImage PrintLineSource::toImage()
{
    if (isNull())
        return QImage();
    QImage page(width(), height(), QImage::Format_RGB888);
    if (page.isNull())
        return page;
    for (int y = 0; y < height(); ++y) {
        const uchar *printed = line(y);
        if (!printed)
            return QImage();
        uchar *out = page.scanLine(y);
        switch (pixelKind) {
        case PrintPixels::Rgb8:
            // Copied line by line because QImage pads its scan lines to four bytes, while printed
            // lines are packed.
            std::memcpy(out, printed, size_t(bytesPerLine()));
            break;
        case PrintPixels::Gray8:
            for (int x = 0; x < width(); ++x)
                putPixel(out + 3 * x, printed[x], printed[x], printed[x]);
            break;
        case PrintPixels::Black1:
            for (int x = 0; x < width(); ++x) {
                // The reverse of the packing in line(): a set bit is black.
                const uchar value = (printed[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
                putPixel(out + 3 * x, value, value, value);
            }
            break;
        }
    }
    return page;
}
