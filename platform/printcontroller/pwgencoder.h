#ifndef PWGENCODER_H
#define PWGENCODER_H

// The compression of PWG raster lines of 3-byte pixels (R, G, B): a line
// is written once with the count of times it repeats (1 to 256), then its
// pixels as runs of 2 to 128 equal pixels (a count byte 1 to 127, then the
// pixel) and runs of 1 to 128 pixels given one by one (a count byte 129 to
// 255, or 0 for a single last pixel, then the pixels). The runs are chosen
// as libcups's raster writer chooses them, so a page encodes to the same
// bytes either way; this encoder compares many pixels at once instead of
// one by one.

#include <QtGlobal>

#include <cstddef>

namespace PwgEncoder {

// Bytes the encoding of a line of width pixels takes at most.
size_t maxLineBytes(int width);

// Writes the encoding of line (width pixels, width > 0) repeated repeat
// times (1 to 256) to out, which has room for maxLineBytes(width); returns
// the bytes written.
size_t encodeLine(const uchar *line, int width, int repeat, uchar *out);

} // namespace PwgEncoder

#endif // PWGENCODER_H
