// Two renderings of a region turned into the forms image's one-bit mask.

#include "forms_mask.h"

#include <QPainter>

#include <algorithm>
#include <utility>

// Draws one rendering over the other in difference mode, then clears a mask bit wherever the
// result is bright enough; the shorter overload passes the first rendering's size and a zero
// offset.
QImage formsMask(QImage withValues, const QImage &withoutValues, const QSize &size, const QPoint &offset)
{
    QImage forms(size, QImage::Format_Mono);
    if (forms.isNull())
        return QImage();
    forms.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    forms.fill(1);
    if (withValues.isNull() || withoutValues.isNull())
        return forms;

    {
        // The block ends the painter before withValues is read; as a by-value parameter it leaves
        // the caller's pixels alone.
        QPainter painter(&withValues);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
        painter.drawImage(QRectF(withValues.rect()), withoutValues,
                          QRectF(0, 0, withoutValues.width(), withoutValues.height()));
    }
    const QImage difference = withValues.convertToFormat(QImage::Format_RGB32);
    // The part of the difference inside the mask.
    const int left = std::max(0, -offset.x());
    const int top = std::max(0, -offset.y());
    // An end bound, not a count: with offset x -3, mask width 10 and difference width 20, x runs 3
    // to 12, filling columns 0 to 9.
    const int width = std::min(difference.width(), forms.width() - offset.x());
    const int height = std::min(difference.height(), forms.height() - offset.y());
    for (int y = top; y < height; ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(difference.constScanLine(y));
        uchar *out = forms.scanLine(offset.y() + y);
        for (int x = left; x < width; ++x) {
            if (qGray(in[x]) >= 128) {
                const int column = offset.x() + x;
                // The leftmost pixel is the highest bit: column 10 clears 0x20 in byte 1.
                out[column >> 3] &= uchar(~(0x80 >> (column & 7)));
            }
        }
    }
    return forms;
}

QImage formsMask(QImage withValues, const QImage &withoutValues)
{
    // Taken before the move empties withValues.
    const QSize size = withValues.size();
    return formsMask(std::move(withValues), withoutValues, size, QPoint());
}
