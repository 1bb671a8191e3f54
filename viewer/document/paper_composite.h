#ifndef PAPER_COMPOSITE_H
#define PAPER_COMPOSITE_H

// Lays a drawn row over the paper: the last step of drawing a page on
// Splash, which draws on a transparent page (colour bytes and an alpha
// plane) and then puts each pixel over the paper colour.
//
// Splash's own step goes pixel by pixel with a branch on each alpha, then
// fills the whole alpha plane; a print job's page at 300 dpi spends about a
// quarter of its drawing time there. This one gives the same bytes: an
// alpha of 0 gives the paper, 255 the pixel as drawn, and any other a the
// rounded (a * pixel + (255 - a) * paper) / 255 that Splash computes,
// channel by channel; the fourth byte becomes 255. Sixteen pixels of one
// alpha (bare paper, or solid ink) go at once, others four at a time, with
// vector instructions where the processor has them.

#include <cstdint>

namespace PaperComposite {

// The pixels of one row (width pixels of 4 bytes: blue, green, red and a
// fourth, as Splash's XBGR8 lays them) from `from` with their alphas, over
// paper (blue, green, red), into `to`; from and to may be the same row.
void overPaper(const uint8_t *from, const uint8_t *alpha, uint8_t *to, int width, const uint8_t paper[3]);

// The same, one pixel at a time: what overPaper must give.
void overPaperPlain(const uint8_t *from, const uint8_t *alpha, uint8_t *to, int width, const uint8_t paper[3]);

} // namespace PaperComposite

#endif // PAPER_COMPOSITE_H
