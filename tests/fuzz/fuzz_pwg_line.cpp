// The PWG line encoder against libcups's raster writer: one line of the
// input's pixels, repeated as the first byte says, must encode to exactly
// the bytes libcups writes for a page of that many equal lines.
//
// Input: byte 0 is the repeat count less one (1 to 256 lines), the bytes
// after it are the line. Each input is tried as each raster type: as
// srgb_8 (three bytes, R, G, B, a pixel), sgray_8 (a byte a pixel) and
// black_1 (eight pixels a byte), the last two encoded in 1-byte units.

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
constexpr size_t maxLineBytes = 3 * maxWidth;

// A raster type as the page header gives it.
struct RasterType
{
    const char *name;
    unsigned unitBytes;       // bytes of a unit of the compression
    unsigned bitsPerPixel;
    cups_cspace_t colourSpace;
};

const RasterType rasterTypes[] = {
    {"srgb_8", 3, 24, CUPS_CSPACE_SRGB},
    {"sgray_8", 1, 8, CUPS_CSPACE_SW},
    {"black_1", 1, 1, CUPS_CSPACE_K},
};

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

[[noreturn]] void mismatch(const RasterType &type, const char *what, size_t at)
{
    std::fprintf(stderr, "PWG line encoding (%s) differs from libcups: %s at %zu\n", type.name, what, at);
    std::abort();
}

// The bytes libcups writes for the lines of a page of repeat lines of
// lineBytes bytes after its header; false when libcups refuses the page.
bool libcupsLines(const RasterType &type, const unsigned char *line, unsigned lineBytes, unsigned repeat,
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
    header.cupsWidth = lineBytes * 8 / type.bitsPerPixel;
    header.cupsHeight = repeat;
    header.cupsBitsPerColor = type.bitsPerPixel == 24 ? 8 : type.bitsPerPixel;
    header.cupsBitsPerPixel = type.bitsPerPixel;
    header.cupsBytesPerLine = lineBytes;
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.cupsColorSpace = type.colourSpace;
    header.cupsNumColors = type.unitBytes;
    if (!cupsRasterWriteHeader2(writer.get(), &header))
        return false;
    const size_t headerBytes = stream.size();
    std::vector<unsigned char> copy(line, line + lineBytes);
    for (unsigned y = 0; y < repeat; ++y) {
        if (cupsRasterWritePixels(writer.get(), copy.data(), lineBytes) != lineBytes)
            return false;
    }
    writer.reset();
    lines.assign(stream.begin() + std::ptrdiff_t(headerBytes), stream.end());
    return true;
}

// The line (lineBytes bytes) encoded as type against libcups's bytes.
void compare(const RasterType &type, const unsigned char *line, size_t lineBytes, unsigned repeat)
{
    const int width = int(lineBytes / type.unitBytes);
    const int unitBytes = int(type.unitBytes);
    const size_t most = PwgEncoder::maxLineBytes(width, unitBytes);
    // The line in a buffer of its own size, so that a read past its end
    // shows under AddressSanitizer.
    const std::unique_ptr<unsigned char[]> exact(new unsigned char[lineBytes]);
    std::memcpy(exact.get(), line, lineBytes);
    std::vector<unsigned char> ours(most + 16, 0xA5);
    const size_t written = PwgEncoder::encodeLine(exact.get(), width, int(repeat), ours.data(), unitBytes);
    if (written > most)
        mismatch(type, "more bytes than maxLineBytes", written);
    for (size_t i = most; i < ours.size(); ++i) {
        if (ours[i] != 0xA5)
            mismatch(type, "a write past the buffer", i);
    }

    std::vector<unsigned char> expected;
    if (!libcupsLines(type, line, unsigned(lineBytes), repeat, expected))
        mismatch(type, "libcups refused the page", 0);
    if (expected.size() != written)
        mismatch(type, "the length", written);
    const auto differ = std::mismatch(expected.begin(), expected.end(), ours.begin());
    if (differ.first != expected.end())
        mismatch(type, "a byte", size_t(differ.first - expected.begin()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const unsigned repeat = unsigned(data[0]) + 1;
    const unsigned char *line = data + 1;
    const size_t bytes = std::min(size - 1, maxLineBytes);
    for (const RasterType &type : rasterTypes)
        compare(type, line, bytes - bytes % type.unitBytes, repeat);
    return 0;
}
