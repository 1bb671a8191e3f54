#include "printimage.h"

#include <cstring>

PrintLineSource::PrintLineSource(const QImage &image, bool turn, const QColor &markColour)
    : turn180(turn)
{
    if (image.isNull())
        return;
    if (image.depth() == 1) {
        kind = Mask;
        source = image.format() == QImage::Format_Mono ? image
                                                       : image.convertToFormat(QImage::Format_Mono);
        const QVector<QRgb> table = source.colorTable();
        for (int bit = 0; bit < 2; ++bit) {
            // Without a colour table a set bit is white.
            const QRgb colour = bit < table.size() ? table.at(bit) : (bit ? 0xffffffffu : 0xff000000u);
            markBit[bit] = qGray(colour) >= 128;
        }
        const QColor colour = markColour.isValid() ? markColour : QColor(Qt::black);
        mark[0] = uchar(colour.red());
        mark[1] = uchar(colour.green());
        mark[2] = uchar(colour.blue());
    } else if (image.hasAlphaChannel()) {
        kind = Alpha;
        source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    } else {
        kind = Rgb;
        source = image.format() == QImage::Format_RGB888 ? image
                                                         : image.convertToFormat(QImage::Format_RGB888);
    }
    buffer.resize(bytesPerLine());
}

const uchar *PrintLineSource::line(int y)
{
    const int w = width();
    const int sourceY = turn180 ? height() - 1 - y : y;
    const uchar *in = source.constScanLine(sourceY);
    uchar *out = buffer.data();
    if (kind == Mask) {
        for (int x = 0; x < w; ++x) {
            const int sourceX = turn180 ? w - 1 - x : x;
            const int bit = (in[sourceX >> 3] >> (7 - (sourceX & 7))) & 1;
            uchar *pixel = out + 3 * x;
            if (markBit[bit]) {
                pixel[0] = mark[0];
                pixel[1] = mark[1];
                pixel[2] = mark[2];
            } else {
                pixel[0] = pixel[1] = pixel[2] = 255;
            }
        }
    } else if (kind == Alpha) {
        // Premultiplied colour over white paper.
        const auto *argb = reinterpret_cast<const QRgb *>(in);
        for (int x = 0; x < w; ++x) {
            const QRgb colour = argb[turn180 ? w - 1 - x : x];
            const int paper = 255 - qAlpha(colour);
            uchar *pixel = out + 3 * x;
            pixel[0] = uchar(qMin(255, qRed(colour) + paper));
            pixel[1] = uchar(qMin(255, qGreen(colour) + paper));
            pixel[2] = uchar(qMin(255, qBlue(colour) + paper));
        }
    } else if (turn180) {
        for (int x = 0; x < w; ++x)
            std::memcpy(out + 3 * x, in + 3 * (w - 1 - x), 3);
    } else {
        return in;
    }
    return out;
}

QImage PrintLineSource::toImage()
{
    if (isNull())
        return QImage();
    QImage page(width(), height(), QImage::Format_RGB888);
    if (page.isNull())
        return page;
    for (int y = 0; y < height(); ++y)
        std::memcpy(page.scanLine(y), line(y), size_t(bytesPerLine()));
    return page;
}
