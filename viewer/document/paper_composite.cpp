/*
 * Blends a row of drawn pixels with one paper colour, by the alpha held for each pixel in a
 * separate plane. With SSE2, overPaper takes blocks of sixteen pixels and sorts each by its
 * alphas: all 0, all 255, or mixed, which goes through blendFour. The pixels left over, or the
 * whole row without SSE2, go through overPaperPlain. Both paths must round alike, or a pixel's
 * colour would depend on its place in the row.
 */
#include "paper_composite.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace PaperComposite {

namespace {

// x / 255 rounded, for x up to 255 * 255, as Splash rounds it.
inline uint8_t div255(int x)
{
    // For alpha 128, colour 100 and paper 255, x is 12800 + 32385 = 45185; adding 176 and 128
    // gives 45489, and the shift 177 (45185 / 255 is 177.2).
    return uint8_t((x + (x >> 8) + 0x80) >> 8);
}

inline void plainPixel(const uint8_t *from, uint8_t alpha, uint8_t *to, const uint8_t paper[3])
{
    if (alpha == 0) {
        to[0] = paper[0];
        to[1] = paper[1];
        to[2] = paper[2];
    } else if (alpha != 255) {
        const int rest = 255 - alpha;
        for (int c = 0; c < 3; ++c)
            to[c] = div255(rest * paper[c] + alpha * from[c]);
    } else if (to != from) {
        // In place, an opaque pixel already has its colour, so only the fourth byte is written.
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
    }
    to[3] = 255;
}

#if defined(__SSE2__)
// Four pixels over the paper; spread holds each pixel's alpha in its four
// bytes, paper16 the paper's two pixels as 16-bit lanes. Alphas of 0 and
// 255 come out as the paper and the pixel, so no lane needs a branch.
inline __m128i blendFour(__m128i pixels, __m128i spread, __m128i paper16)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(0x80);
    auto blend = [&](__m128i colour, __m128i alpha) {
        // The two weights add up to 255, so the sum is at most 65025 and fits an unsigned 16-bit
        // lane; the next step raises it to 65407 at most, still without wrapping.
        __m128i x = _mm_add_epi16(_mm_mullo_epi16(alpha, colour), _mm_mullo_epi16(_mm_sub_epi16(full, alpha), paper16));
        x = _mm_add_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), half);
        return _mm_srli_epi16(x, 8);
    };
    const __m128i low = blend(_mm_unpacklo_epi8(pixels, zero), _mm_unpacklo_epi8(spread, zero));
    const __m128i high = blend(_mm_unpackhi_epi8(pixels, zero), _mm_unpackhi_epi8(spread, zero));
    // Lanes are at most 255 here, so the saturating pack changes none. The OR overwrites whatever
    // the blend made of the fourth byte.
    return _mm_or_si128(_mm_packus_epi16(low, high), _mm_set1_epi32(int(0xff000000u)));
}
#endif

} // namespace

void overPaperPlain(const uint8_t *from, const uint8_t *alpha, uint8_t *to, int width, const uint8_t paper[3])
{
    for (int x = 0; x < width; ++x)
        plainPixel(from + 4 * x, alpha[x], to + 4 * x, paper);
}

void overPaper(const uint8_t *from, const uint8_t *alpha, uint8_t *to, int width, const uint8_t paper[3])
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(char(0xff));
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    const __m128i paperPixels =
        _mm_set1_epi32(int(0xff000000u | uint32_t(paper[2]) << 16 | uint32_t(paper[1]) << 8 | uint32_t(paper[0])));
    const __m128i paper16 = _mm_unpacklo_epi8(paperPixels, zero);
    // A width of 37 takes two turns and leaves five pixels.
    for (; x + 16 <= width; x += 16) {
        const __m128i alphas = _mm_loadu_si128(reinterpret_cast<const __m128i *>(alpha + x));
        const uint8_t *in = from + 4 * x;
        uint8_t *out = to + 4 * x;
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(alphas, zero)) == 0xffff) {
            for (int k = 0; k < 4; ++k)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16 * k), paperPixels);
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(alphas, ones)) == 0xffff) {
            for (int k = 0; k < 4; ++k) {
                const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * k));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16 * k), _mm_or_si128(four, opaque));
            }
            continue;
        }
        // Doubling bytes, then pairs, turns alphas a b c d into aaaa bbbb cccc dddd, so that
        // spread[k] lines up with the k-th four pixels.
        const __m128i pairs[2] = {_mm_unpacklo_epi8(alphas, alphas), _mm_unpackhi_epi8(alphas, alphas)};
        const __m128i spread[4] = {_mm_unpacklo_epi16(pairs[0], pairs[0]), _mm_unpackhi_epi16(pairs[0], pairs[0]),
                                   _mm_unpacklo_epi16(pairs[1], pairs[1]), _mm_unpackhi_epi16(pairs[1], pairs[1])};
        for (int k = 0; k < 4; ++k) {
            // Each four pixels are loaded before their place is stored to, which lets from and to
            // be the same row.
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * k));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16 * k), blendFour(four, spread[k], paper16));
        }
    }
#endif
    overPaperPlain(from + 4 * x, alpha + x, to + 4 * x, width - x, paper);
}

} // namespace PaperComposite
