#ifndef PAGE_RENDER_H
#define PAGE_RENDER_H

// Every page image of the viewer, on screen and for print, is made here:
// within a pixel budget and a time limit, so that no page can take the
// device's memory or hold the window for long.

#include <QImage>
#include <QRect>
#include <QSizeF>

namespace Poppler {
class Page;
}

namespace PageRender {

// At most this many pixels in one page image (about 400 MB at 4 bytes each).
constexpr double pixelBudget = 100e6;
// A rendering still running after this long ends with what it has drawn.
constexpr int timeLimitMs = 10000;

// The largest resolution, at most dpi, at which an image of a region of
// regionPoints (points) stays within the pixel budget.
double resolutionWithinBudget(const QSizeF &regionPoints, double dpi);

// The page rendered at xres by yres dpi over region (pixels at that
// resolution; QRect(-1, -1, -1, -1) for the whole page), no rotation.
QImage render(Poppler::Page &page, double xres, double yres,
              const QRect &region = QRect(-1, -1, -1, -1));

} // namespace PageRender

#endif // PAGE_RENDER_H
