#include "pwgencoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace PwgEncoder {

namespace {

// The longest run of either kind.
const int maxRun = 128;

template <int N>
inline bool sameUnits(const uchar *line, int a, int b)
{
    return std::memcmp(line + N * size_t(a), line + N * size_t(b), N) == 0;
}

// How many units from x on equal unit x, at most limit (limit >= 1,
// x + limit <= width). Units x to x + m - 1 are equal exactly when each of
// their bytes but the last unit's equals the byte N further on, so the
// bytes are compared eight at a time.
template <int N>
int equalRun(const uchar *line, int x, int limit)
{
    const size_t begin = N * size_t(x);
    const size_t end = N * size_t(x + limit - 1);   // bytes [begin, end) to compare
    size_t t = begin;
    while (t + 8 <= end) {
        uint64_t here = 0;
        uint64_t further = 0;
        std::memcpy(&here, line + t, 8);
        std::memcpy(&further, line + t + N, 8);
        const uint64_t differ = here ^ further;
        if (differ != 0) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            t += size_t(__builtin_ctzll(differ) / 8);
#else
            t += size_t(__builtin_clzll(differ) / 8);
#endif
            return int((t - begin) / N) + 1;
        }
        t += 8;
    }
    while (t < end && line[t] == line[t + N])
        ++t;
    return int((t - begin) / N) + 1;
}

// How many units from x on are given one by one: up to the first unit k
// (x < k < width - 1) that equals the unit after it, where a run of equal
// units starts, else to the end of the line; at most maxRun.
template <int N>
int literalRun(const uchar *line, int x, int width)
{
    const int lastStart = std::min(width - 2, x + maxRun - 1);
    for (int k = x + 1; k <= lastStart; ++k) {
        if (sameUnits<N>(line, k, k + 1))
            return k - x;
    }
    return std::min(width - x, maxRun);
}

template <int N>
size_t encode(const uchar *line, int width, int repeat, uchar *out)
{
    uchar *write = out;
    *write++ = uchar(repeat - 1);
    int x = 0;
    while (x < width) {
        const uchar *unit = line + N * size_t(x);
        if (x == width - 1) {
            *write++ = 0;
            std::memcpy(write, unit, N);
            write += N;
            ++x;
        } else if (sameUnits<N>(line, x, x + 1)) {
            const int run = equalRun<N>(line, x, std::min(maxRun, width - x));
            *write++ = uchar(run - 1);
            std::memcpy(write, unit, N);
            write += N;
            x += run;
        } else {
            const int run = literalRun<N>(line, x, width);
            *write++ = uchar(257 - run);
            std::memcpy(write, unit, N * size_t(run));
            write += N * size_t(run);
            x += run;
        }
    }
    return size_t(write - out);
}

} // namespace

size_t maxLineBytes(int width, int unitBytes)
{
    // The repeat count, then at worst one count byte for each unit.
    return 1 + size_t(unitBytes + 1) * size_t(std::max(width, 0));
}

size_t encodeLine(const uchar *line, int width, int repeat, uchar *out, int unitBytes)
{
    return unitBytes == 1 ? encode<1>(line, width, repeat, out) : encode<3>(line, width, repeat, out);
}

} // namespace PwgEncoder
