// Page images within the pixel budget and the time limit.

#include "page_render.h"

#include "window/viewer_log.h"

#include <QElapsedTimer>
#include <QVariant>

#include <poppler-qt5.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace PageRender {

namespace {

int limitInForce = timeLimitMs;

// One rendering's clock. poppler asks whether to stop between the page's
// drawing operators; once the limit has passed, the image drawn so far is
// asked for at poppler's next partial update, and the rendering stops there
// or, if none comes, a little later without it.
struct Deadline
{
    QElapsedTimer clock;
    qint64 limitMs = timeLimitMs;
    bool passed = false;
    bool stopped = false;
    QImage drawn;
    const std::atomic<bool> *cancel = nullptr;

    bool check()
    {
        if (!passed && clock.elapsed() >= limitMs)
            passed = true;
        return passed;
    }
    qint64 graceMs() const { return std::max<qint64>(200, limitMs / 10); }
};

Deadline *deadlineOf(const QVariant &closure)
{
    return static_cast<Deadline *>(closure.value<void *>());
}

bool wantsDrawnImage(const QVariant &closure)
{
    Deadline *deadline = deadlineOf(closure);
    return deadline->check() && deadline->drawn.isNull();
}

void takeDrawnImage(const QImage &image, const QVariant &closure)
{
    deadlineOf(closure)->drawn = image;
}

bool shouldStop(const QVariant &closure)
{
    Deadline *deadline = deadlineOf(closure);
    if (deadline->cancel && deadline->cancel->load(std::memory_order_relaxed)) {
        deadline->stopped = true;
        return true;
    }
    if (!deadline->check())
        return false;
    if (deadline->drawn.isNull() && deadline->clock.elapsed() < deadline->limitMs + deadline->graceMs())
        return false;
    deadline->stopped = true;
    return true;
}

// The size poppler gives an image of the whole page or of region.
QSize imageSize(const QSizeF &points, double xres, double yres, const QRect &region)
{
    if (region.width() > 0 && region.height() > 0)
        return region.size();
    return QSize(roundedToInt(points.width() * xres / 72.0), roundedToInt(points.height() * yres / 72.0));
}

} // namespace

QSize pageImageSize(const QSizeF &pagePoints, double xres, double yres, const QRect &region)
{
    return imageSize(pagePoints, xres, yres, region);
}

double resolutionWithinBudget(const QSizeF &regionPoints, double dpi)
{
    // The image's sides are whole pixels, at least one each: on a thin strip
    // the rounding of its short side is a large share of the image.
    const auto roundedPixels = [&regionPoints](double resolution) {
        return std::max(1.0, std::round(regionPoints.width() * resolution / 72.0))
               * std::max(1.0, std::round(regionPoints.height() * resolution / 72.0));
    };
    const double pixels = regionPoints.width() * dpi / 72.0 * regionPoints.height() * dpi / 72.0;
    if (!std::isfinite(dpi) || !(pixels > pixelBudget || roundedPixels(dpi) > pixelBudget))
        return dpi;
    double resolution = pixels > pixelBudget ? dpi * std::sqrt(pixelBudget / pixels) : dpi;
    for (int step = 0; step < 64 && roundedPixels(resolution) > pixelBudget; ++step)
        resolution *= 0.999 * std::sqrt(pixelBudget / roundedPixels(resolution));
    return resolution;
}

int timeLimit()
{
    return limitInForce;
}

void setTimeLimit(int ms)
{
    limitInForce = ms > 0 ? ms : timeLimitMs;
}

int truncatedToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

int roundedToInt(double value)
{
    // std::round, not a truncation of value + 0.5: that sum is itself
    // rounded, and just under a half it gives the next whole number.
    if (std::isnan(value))
        return 0;
    return truncatedToInt(std::round(value));
}

QImage blankPaper(const QSizeF &pagePoints, double xres, double yres, const QRect &region)
{
    const QSize size = imageSize(pagePoints, xres, yres, region);
    QImage image;
    if (size.width() > 0 && size.height() > 0 && double(size.width()) * size.height() <= 2.0 * pixelBudget) {
        image = QImage(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
    }
    return image;
}

QImage renderQuietly(Poppler::Page &page, double xres, double yres, const QRect &region, int limitMs,
                     bool *stopped, const std::atomic<bool> *cancel)
{
    return renderQuietlyThrough(page.pageSizeF(), xres, yres, region, limitMs, stopped, cancel,
                                [&](const RenderChecks &checks) {
                                    return page.renderToImage(xres, yres, region.x(), region.y(),
                                                              region.width(), region.height(),
                                                              Poppler::Page::Rotate0, checks.takeDrawn,
                                                              checks.wantsDrawn, checks.shouldStop,
                                                              checks.closure);
                                });
}

QImage renderQuietlyThrough(const QSizeF &pagePoints, double xres, double yres, const QRect &region, int limitMs,
                            bool *stopped, const std::atomic<bool> *cancel,
                            const std::function<QImage(const RenderChecks &)> &draw)
{
    Deadline deadline;
    deadline.cancel = cancel;
    deadline.limitMs = limitMs > 0 ? limitMs : timeLimitMs;
    deadline.clock.start();
    RenderChecks checks;
    checks.takeDrawn = takeDrawnImage;
    checks.wantsDrawn = wantsDrawnImage;
    checks.shouldStop = shouldStop;
    checks.closure = QVariant::fromValue(static_cast<void *>(&deadline));
    QImage image = draw(checks);
    if (stopped)
        *stopped = deadline.stopped;
    if (!deadline.stopped)
        return image;
    if (cancel && cancel->load())
        return QImage();
    // poppler gives no image for a rendering it was asked to stop.
    if (image.isNull())
        image = std::move(deadline.drawn);
    if (image.isNull())
        image = blankPaper(pagePoints, xres, yres, region);
    return image;
}

void logStopped(int limitMs)
{
    PDF_WINDOW_LOG_DEBUG("QImage PageRender::render(Poppler::Page&, double, double, const QRect&)")
        << "Rendering stopped at the time limit of" << limitMs << "ms";
}

QImage render(Poppler::Page &page, double xres, double yres, const QRect &region)
{
    bool stopped = false;
    QImage image = renderQuietly(page, xres, yres, region, limitInForce, &stopped);
    if (stopped)
        logStopped(limitInForce);
    return image;
}

} // namespace PageRender
