#include "pwgencoder.h"

// QUIREPANE_NO_VECTORS builds the portable path alone (to check it on an
// x86 machine against libcups as the vector paths are).
#if (defined(__x86_64__) || defined(__i386__)) && !defined(QUIREPANE_NO_VECTORS)
#include <immintrin.h>
#if defined(__SSE2__)
#define PWGENCODER_SSE2 1
#endif
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace PwgEncoder {

namespace {

// The longest run of either kind.
const int maxRun = 128;

template <int N>
inline bool sameUnits(const uchar *line, int a, int b)
{
    const uchar *first = line + N * size_t(a);
    const uchar *second = line + N * size_t(b);
    for (int i = 0; i < N; ++i) {
        if (first[i] != second[i])
            return false;
    }
    return true;
}

// Which units equal the unit after them: bit k of bits (64 a word, from
// the first) is set when unit k equals unit k + 1, for k < width - 1; the
// bits from width - 1 to the end of its word are clear. The encoder then
// finds each run's end with a bit scan instead of unit by unit.
template <int N>
void scalarEqualPairs(const uchar *line, int width, int from, uint64_t *bits)
{
    // Without branches: each unit's bit is the AND of its bytes' compares.
    for (int k = from; k < width - 1; ++k) {
        const uchar *unit = line + N * size_t(k);
        uint64_t equal = 1;
        for (int i = 0; i < N; ++i)
            equal &= uint64_t(unit[i] == unit[i + N]);
        bits[k >> 6] |= equal << (k & 63);
    }
}

#if (defined(__x86_64__) || defined(__i386__)) && !defined(QUIREPANE_NO_VECTORS)
#define PWGENCODER_X86 1
// Four 3-byte units a step: one load of 16 bytes holds units k to k + 4,
// shuffled into the four units and the four after them as 32-bit words.
__attribute__((target("ssse3"))) int equalPairs3Ssse3(const uchar *line, int width, uint64_t *bits)
{
    const __m128i units = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i nextUnits = _mm_setr_epi8(3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 12, 13, 14, -1);
    // A word of bits is gathered in a register, then stored.
    int k = 0;
    for (; 3 * size_t(k) + 16 <= 3 * size_t(width); k += 64) {
        uint64_t word = 0;
        int i = 0;
        for (; i < 64 && 3 * size_t(k + i) + 16 <= 3 * size_t(width); i += 4) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + 3 * size_t(k + i)));
            const __m128i equal = _mm_cmpeq_epi32(_mm_shuffle_epi8(bytes, units), _mm_shuffle_epi8(bytes, nextUnits));
            word |= uint64_t(_mm_movemask_ps(_mm_castsi128_ps(equal))) << i;
        }
        bits[k >> 6] = word;
        if (i < 64)
            return k + i;
    }
    return k;
}

bool hasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

template <int N>
void equalPairs(const uchar *line, int width, uint64_t *bits)
{
    std::memset(bits, 0, sizeof(uint64_t) * (size_t(width >> 6) + 1));
    int k = 0;
#ifdef PWGENCODER_X86
    if (N == 3 && hasSsse3())
        k = equalPairs3Ssse3(line, width, bits);
#endif
#ifdef PWGENCODER_SSE2
    if (N == 1) {
        // Sixteen bytes a step against the sixteen one further on.
        for (; size_t(k) + 17 <= size_t(width); k += 64) {
            uint64_t word = 0;
            int i = 0;
            for (; i < 64 && size_t(k + i) + 17 <= size_t(width); i += 16) {
                const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + k + i));
                const __m128i further = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + k + i + 1));
                word |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(here, further)))) << i;
            }
            bits[k >> 6] = word;
            if (i < 64) {
                k += i;
                break;
            }
        }
    }
#endif
    scalarEqualPairs<N>(line, width, k, bits);
}

inline bool bitAt(const uint64_t *bits, int k)
{
    return (bits[k >> 6] >> (k & 63)) & 1;
}

// The first set bit from from to last; last + 1 when there is none.
inline int nextSet(const uint64_t *bits, int from, int last)
{
    int word = from >> 6;
    uint64_t here = bits[word] & (~uint64_t(0) << (from & 63));
    for (;;) {
        if (here != 0)
            return std::min(last + 1, word * 64 + __builtin_ctzll(here));
        if ((word + 1) * 64 > last)
            return last + 1;
        here = bits[++word];
    }
}

// The first clear bit from from on (bit width - 1 is clear).
inline int nextClear(const uint64_t *bits, int from)
{
    int word = from >> 6;
    uint64_t here = ~bits[word] & (~uint64_t(0) << (from & 63));
    while (here == 0)
        here = ~bits[++word];
    return word * 64 + __builtin_ctzll(here);
}

// Copies bytes bytes; sixteen at a time where both lines have room for the
// last piece whole (the bytes written past the end are written over next).
inline void copyUnits(uchar *to, const uchar *from, size_t bytes, const uchar *toEnd, const uchar *fromEnd)
{
    const size_t whole = (bytes + 15) & ~size_t(15);
    if (size_t(toEnd - to) < whole || size_t(fromEnd - from) < whole) {
        std::memcpy(to, from, bytes);
        return;
    }
    for (size_t i = 0; i < whole; i += 16)
        std::memcpy(to + i, from + i, 16);
}

template <int N>
size_t encode(const uchar *line, int width, int repeat, uchar *out)
{
    // The bits of the widest line so far, kept by each thread.
    thread_local std::vector<uint64_t> pairBits;
    const size_t words = size_t(width >> 6) + 1;
    if (pairBits.size() < words)
        pairBits.resize(words);
    uint64_t *bits = pairBits.data();
    equalPairs<N>(line, width, bits);

    const uchar *lineEnd = line + N * size_t(width);
    const uchar *outEnd = out + maxLineBytes(width, N);
    uchar *write = out;
    *write++ = uchar(repeat - 1);
    int x = 0;
    while (x < width) {
        if (x == width - 1) {
            *write++ = 0;
            std::memcpy(write, line + N * size_t(x), N);
            write += N;
            break;
        }
        if (!bitAt(bits, x)) {
            // Given one by one up to the first unit k (x < k < width - 1)
            // that equals the unit after it, where a run of equal units
            // starts, else to the end of the line; at most maxRun.
            const int lastStart = std::min(width - 2, x + maxRun - 1);
            const int k = nextSet(bits, x + 1, lastStart);
            const int run = k <= lastStart ? k - x : std::min(width - x, maxRun);
            *write++ = uchar(257 - run);
            copyUnits(write, line + N * size_t(x), N * size_t(run), outEnd, lineEnd);
            write += N * size_t(run);
            x += run;
            if (k > lastStart)
                continue;
            // Unit x equals the unit after it: a run of equal units.
        }
        // The whole stretch of equal units at once (a line of one colour
        // is one stretch), written as runs of at most maxRun; a single
        // unit left over starts the next run as it would after a run of
        // maxRun.
        const uchar *unit = line + N * size_t(x);
        int left = nextClear(bits, x) - x + 1;
        while (left >= 2) {
            const int run = std::min(left, maxRun);
            *write++ = uchar(run - 1);
            std::memcpy(write, unit, N);
            write += N;
            x += run;
            left -= run;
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
