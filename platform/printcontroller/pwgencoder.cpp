#include "pwgencoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace PwgEncoder {

namespace {

// The longest run of either kind.
const int maxRun = 128;

inline bool samePixels(const uchar *line, int a, int b)
{
    const uchar *first = line + 3 * size_t(a);
    const uchar *second = line + 3 * size_t(b);
    return first[0] == second[0] && first[1] == second[1] && first[2] == second[2];
}

// How many pixels from x on equal pixel x, at most limit (limit >= 1,
// x + limit <= width). Pixels x to x + m - 1 are equal exactly when each
// of their bytes but the last pixel's equals the byte three further on,
// so the bytes are compared eight at a time.
int equalRun(const uchar *line, int x, int limit)
{
    const size_t begin = 3 * size_t(x);
    const size_t end = 3 * size_t(x + limit - 1);   // bytes [begin, end) to compare
    size_t t = begin;
    while (t + 8 <= end) {
        uint64_t here = 0;
        uint64_t further = 0;
        std::memcpy(&here, line + t, 8);
        std::memcpy(&further, line + t + 3, 8);
        const uint64_t differ = here ^ further;
        if (differ != 0) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            t += size_t(__builtin_ctzll(differ) / 8);
#else
            t += size_t(__builtin_clzll(differ) / 8);
#endif
            return int((t - begin) / 3) + 1;
        }
        t += 8;
    }
    while (t < end && line[t] == line[t + 3])
        ++t;
    return int((t - begin) / 3) + 1;
}

// How many pixels from x on are given one by one: up to the first pixel k
// (x < k < width - 1) that equals the pixel after it, where a run of equal
// pixels starts, else to the end of the line; at most maxRun.
int literalRun(const uchar *line, int x, int width)
{
    const int lastStart = std::min(width - 2, x + maxRun - 1);
    for (int k = x + 1; k <= lastStart; ++k) {
        if (samePixels(line, k, k + 1))
            return k - x;
    }
    return std::min(width - x, maxRun);
}

} // namespace

size_t maxLineBytes(int width)
{
    // The repeat count, then at worst one count byte for each pixel.
    return 1 + 4 * size_t(std::max(width, 0));
}

size_t encodeLine(const uchar *line, int width, int repeat, uchar *out)
{
    uchar *write = out;
    *write++ = uchar(repeat - 1);
    int x = 0;
    while (x < width) {
        const uchar *pixel = line + 3 * size_t(x);
        if (x == width - 1) {
            *write++ = 0;
            std::memcpy(write, pixel, 3);
            write += 3;
            ++x;
        } else if (samePixels(line, x, x + 1)) {
            const int run = equalRun(line, x, std::min(maxRun, width - x));
            *write++ = uchar(run - 1);
            std::memcpy(write, pixel, 3);
            write += 3;
            x += run;
        } else {
            const int run = literalRun(line, x, width);
            *write++ = uchar(257 - run);
            std::memcpy(write, pixel, 3 * size_t(run));
            write += 3 * size_t(run);
            x += run;
        }
    }
    return size_t(write - out);
}

} // namespace PwgEncoder
