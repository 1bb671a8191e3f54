// The PWG line encoder against libcups's raster writer: one line of the
// input's pixels, repeated as the first byte says, must encode to exactly
// the bytes libcups writes for a page of that many equal lines.
//
// Input: byte 0 is the repeat count less one (1 to 256 lines), the bytes
// after it are the line's pixels, three bytes (R, G, B) each.

#include "pwgencoder.h"

#include <cups/raster.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Wide enough for every run length and both kinds of run many times over.
constexpr size_t maxWidth = 4096;

ssize_t appendBytes(void *context, unsigned char *buffer, size_t length)
{
    auto *out = static_cast<std::vector<unsigned char> *>(context);
    out->insert(out->end(), buffer, buffer + length);
    return ssize_t(length);
}

struct RasterCloser
{
    void operator()(cups_raster_t *raster) const { cupsRasterClose(raster); }
};

[[noreturn]] void mismatch(const char *what, size_t at)
{
    std::fprintf(stderr, "PWG line encoding differs from libcups: %s at %zu\n", what, at);
    std::abort();
}

// The bytes libcups writes for the lines of a width by repeat page after
// its header; false when libcups refuses the page.
bool libcupsLines(const unsigned char *line, unsigned width, unsigned repeat,
                  std::vector<unsigned char> &lines)
{
    std::vector<unsigned char> stream;
    std::unique_ptr<cups_raster_t, RasterCloser> writer(
        cupsRasterOpenIO(&appendBytes, &stream, CUPS_RASTER_WRITE_PWG));
    if (!writer)
        return false;
    cups_page_header2_t header;
    std::memset(&header, 0, sizeof header);
    std::strcpy(header.MediaClass, "PwgRaster");
    header.HWResolution[0] = header.HWResolution[1] = 300;
    header.cupsWidth = width;
    header.cupsHeight = repeat;
    header.cupsBitsPerColor = 8;
    header.cupsBitsPerPixel = 24;
    header.cupsBytesPerLine = 3 * width;
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.cupsColorSpace = CUPS_CSPACE_SRGB;
    header.cupsNumColors = 3;
    if (!cupsRasterWriteHeader2(writer.get(), &header))
        return false;
    const size_t headerBytes = stream.size();
    std::vector<unsigned char> copy(line, line + 3 * size_t(width));
    for (unsigned y = 0; y < repeat; ++y) {
        if (cupsRasterWritePixels(writer.get(), copy.data(), 3 * width) != 3 * width)
            return false;
    }
    writer.reset();
    lines.assign(stream.begin() + std::ptrdiff_t(headerBytes), stream.end());
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const unsigned repeat = unsigned(data[0]) + 1;
    const size_t width = std::min((size - 1) / 3, maxWidth);
    const unsigned char *line = data + 1;

    std::vector<unsigned char> ours(PwgEncoder::maxLineBytes(int(width)) + 16, 0xA5);
    const size_t written = PwgEncoder::encodeLine(line, int(width), int(repeat), ours.data());
    if (written > PwgEncoder::maxLineBytes(int(width)))
        mismatch("more bytes than maxLineBytes", written);
    for (size_t i = PwgEncoder::maxLineBytes(int(width)); i < ours.size(); ++i) {
        if (ours[i] != 0xA5)
            mismatch("a write past the buffer", i);
    }

    std::vector<unsigned char> expected;
    if (!libcupsLines(line, unsigned(width), repeat, expected))
        mismatch("libcups refused the page", 0);
    if (expected.size() != written)
        mismatch("the length", written);
    const auto differ = std::mismatch(expected.begin(), expected.end(), ours.begin());
    if (differ.first != expected.end())
        mismatch("a byte", size_t(differ.first - expected.begin()));
    return 0;
}
