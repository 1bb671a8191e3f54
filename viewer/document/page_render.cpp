// Page images within the pixel budget and the time limit.

#include "page_render.h"

#include <poppler-qt5.h>

#include <cmath>

namespace PageRender {

double resolutionWithinBudget(const QSizeF &regionPoints, double dpi)
{
    const double pixels = regionPoints.width() * dpi / 72.0 * regionPoints.height() * dpi / 72.0;
    if (!(pixels > pixelBudget) || !std::isfinite(dpi))
        return dpi;
    return dpi * std::sqrt(pixelBudget / pixels);
}

QImage render(Poppler::Page &page, double xres, double yres, const QRect &region)
{
    return page.renderToImage(xres, yres, region.x(), region.y(), region.width(), region.height(),
                              Poppler::Page::Rotate0);
}

} // namespace PageRender
