#ifndef PWGENCODER_H
#define PWGENCODER_H

// The compression of PWG raster lines. A line is a row of units: 3-byte
// pixels (R, G, B) for srgb_8, single bytes for sgray_8 and for black_1
// (eight one-bit pixels a byte, 1 = black). It is written once with the
// count of times it repeats (1 to 256), then its units as runs of 2 to 128
// equal units (a count byte 1 to 127, then the unit) and runs of 1 to 128
// units given one by one (a count byte 129 to 255, or 0 for a single last
// unit, then the units). The runs are chosen as libcups's raster writer
// chooses them, so a page encodes to the same bytes either way; this
// encoder compares many units at once instead of one by one.

#include <QtGlobal>

#include <cstddef>

namespace PwgEncoder {

// Bytes the encoding of a line of width units of unitBytes (1 or 3) bytes
// takes at most.
size_t maxLineBytes(int width, int unitBytes = 3);

// Writes the encoding of line (width units of unitBytes bytes, width > 0)
// repeated repeat times (1 to 256) to out, which has room for
// maxLineBytes(width, unitBytes); returns the bytes written.
size_t encodeLine(const uchar *line, int width, int repeat, uchar *out, int unitBytes = 3);

} // namespace PwgEncoder

#endif // PWGENCODER_H
