#ifndef PAGE_RENDER_H
#define PAGE_RENDER_H

// Every page image of the viewer, on screen and for print, is made here:
// within a pixel budget and a time limit, so that no page can take the
// device's memory or hold the window for long.

#include <QImage>
#include <QRect>
#include <QSize>
#include <QSizeF>

#include <QVariant>

#include <atomic>
#include <functional>

namespace Poppler {
class Page;
}

namespace PageRender {

// At most this many pixels in one page image: 300 MB at 4 bytes a pixel,
// and under memoryBudget while poppler draws it with an alpha plane of one
// byte a pixel beside it. An A0 page at 300 % (72 million pixels) stays whole.
constexpr double pixelBudget = 75e6;
// What one page rendering may take at its peak, in bytes.
constexpr double memoryBudget = 400e6;
// A rendering still running after this long ends with what it has drawn.
constexpr int timeLimitMs = 10000;

// The largest resolution, at most dpi, at which an image of a region of
// regionPoints (points) stays within the pixel budget.
double resolutionWithinBudget(const QSizeF &regionPoints, double dpi);

// Only a page of endless size, or one rendered at another resolution than
// the window's scale gives, asks for more than the pixel budget (beyond the
// rounding of the image's sides): it is not rendered and stays blank.
inline bool fitsPixelBudget(const QSizeF &points, double dpi)
{
    const double pixels = dpi / 72.0 * points.width() * (dpi / 72.0) * points.height();
    return pixels <= pixelBudget * 1.01;
}

// The time limit in force: timeLimitMs unless set otherwise (a limit of 0
// or less restores timeLimitMs).
int timeLimit();
void setTimeLimit(int ms);

// value truncated toward zero into int, for sizes and coordinates computed
// in double: values beyond int's range give its nearest end, a value that
// is not a number gives 0.
int truncatedToInt(double value);
// The same for value rounded half away from zero: the one rounding of the
// viewer's pixel sizes, on screen and for print.
int roundedToInt(double value);

// The page rendered at xres by yres dpi over region (pixels at that
// resolution; QRect(-1, -1, -1, -1) for the whole page), no rotation.
// A rendering that runs past the time limit is stopped: it gives what was
// drawn by then where poppler hands that over, else blank paper of the
// image's size, and writes one log record.
QImage render(Poppler::Page &page, double xres, double yres,
              const QRect &region = QRect(-1, -1, -1, -1));

// The same, stopped after limitMs, without the log record: *stopped tells
// whether the rendering was stopped. It touches nothing but page (and
// cancel), so it runs on any thread that owns page's document for the
// while. Once *cancel is set (from any thread), the rendering stops at
// poppler's next question and what it gives is of no use.
QImage renderQuietly(Poppler::Page &page, double xres, double yres, const QRect &region, int limitMs,
                     bool *stopped, const std::atomic<bool> *cancel = nullptr);
// What a rendering is handed to be stopped at the time limit: poppler-qt5's
// three callbacks for Page::renderToImage, and the closure they are given.
struct RenderChecks
{
    void (*takeDrawn)(const QImage &image, const QVariant &closure) = nullptr;
    bool (*wantsDrawn)(const QVariant &closure) = nullptr;
    bool (*shouldStop)(const QVariant &closure) = nullptr;
    QVariant closure;
};
// renderQuietly with the drawing left to draw, which renders as
// Page::renderToImage does with the checks it is handed (a null image when
// it was told to stop); pagePoints is the page's size, for blank paper.
QImage renderQuietlyThrough(const QSizeF &pagePoints, double xres, double yres, const QRect &region, int limitMs,
                            bool *stopped, const std::atomic<bool> *cancel,
                            const std::function<QImage(const RenderChecks &)> &draw);

// The record of a rendering stopped at limitMs.
void logStopped(int limitMs);
// The size of the image render gives, without rendering.
QSize pageImageSize(const QSizeF &pagePoints, double xres, double yres,
                    const QRect &region = QRect(-1, -1, -1, -1));
// White paper of the size render gives (null for an empty or impossibly
// large one).
QImage blankPaper(const QSizeF &pagePoints, double xres, double yres, const QRect &region);

} // namespace PageRender

#endif // PAGE_RENDER_H
