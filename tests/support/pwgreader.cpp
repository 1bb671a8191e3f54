/*
 * Feeds raster bytes held in memory to libcups and turns them into decoded pages or into a newly
 * written stream. The reader pulls its input through readBytes(), which moves an offset through
 * the data; the writer pushes its output through appendBytes() into a byte array. Both paths take
 * a header and then as many lines as it announces, because the stream can only be read in order.
 */
#include "pwgreader.h"

#include <QFile>

#include <cups/raster.h>

#include <cstring>
#include <memory>

namespace {

// A reading position in a byte array that is only pointed to, so the array must outlive the raster
// reader.
struct Input
{
    const QByteArray *data;
    qsizetype offset = 0;
};

// Copies no more than is left. With 10 bytes of data, offset 8 and length 4 it copies 2 and
// returns 2; the next call returns 0, which libcups takes as the end of input.
ssize_t readBytes(void *context, unsigned char *buffer, size_t length)
{
    auto *input = static_cast<Input *>(context);
    const qsizetype left = input->data->size() - input->offset;
    const qsizetype count = qMin(qsizetype(length), left);
    if (count <= 0)
        return 0;
    std::memcpy(buffer, input->data->constData() + input->offset, size_t(count));
    input->offset += count;
    return ssize_t(count);
}

// Lets unique_ptr close the raster on every way out, the early error returns included.
struct RasterCloser
{
    void operator()(cups_raster_t *raster) const { cupsRasterClose(raster); }
};

ssize_t appendBytes(void *context, unsigned char *buffer, size_t length)
{
    static_cast<QByteArray *>(context)->append(reinterpret_cast<const char *>(buffer), qsizetype(length));
    return ssize_t(length);
}

// Returns the empty list itself, so that a caller can set the message and leave in one statement.
QList<PwgPage> failed(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return {};
}

} // namespace

namespace PwgReader {

QList<PwgPage> read(const QByteArray &data, QString *error)
{
    if (error)
        error->clear();
    // Checked before opening, because libcups also reads raster streams with other sync words.
    if (data.size() < 4 || !data.startsWith("RaS2"))
        return failed(error, QStringLiteral("not a PWG raster stream"));
    Input input{&data};
    std::unique_ptr<cups_raster_t, RasterCloser> raster(
        cupsRasterOpenIO(&readBytes, &input, CUPS_RASTER_READ));
    if (!raster)
        return failed(error, QString::fromUtf8(cupsRasterErrorString()).trimmed());

    QList<PwgPage> pages;
    cups_page_header2_t header;
    while (cupsRasterReadHeader2(raster.get(), &header)) {
        PwgPage page;
        page.xDpi = int(header.HWResolution[0]);
        page.yDpi = int(header.HWResolution[1]);
        page.width = int(header.cupsWidth);
        page.height = int(header.cupsHeight);
        page.colorSpace = int(header.cupsColorSpace);
        page.bitsPerColor = int(header.cupsBitsPerColor);
        page.bitsPerPixel = int(header.cupsBitsPerPixel);
        page.totalPageCount = int(header.cupsInteger[0]);

        QImage::Format format = QImage::Format_Invalid;
        if (header.cupsBitsPerColor == 8 && header.cupsBitsPerPixel == 24)
            format = QImage::Format_RGB888;
        else if (header.cupsBitsPerColor == 8 && header.cupsBitsPerPixel == 8)
            format = QImage::Format_Grayscale8;

        const unsigned bytesPerLine = header.cupsBytesPerLine;
        // One buffer serves all lines of the page; it can start uninitialized because a line is
        // used only after a full read.
        QByteArray line(int(bytesPerLine), Qt::Uninitialized);
        if (format != QImage::Format_Invalid)
            page.image = QImage(page.width, page.height, format);
        // Ten RGB pixels need 10 * (24 / 8) = 30 bytes; if the header gives 32 bytes per line, the
        // last 2 are read but not copied. Should the header give fewer than 30, the minimum keeps
        // memcpy inside the line buffer.
        const size_t copied = size_t(qMin<qsizetype>(bytesPerLine, qsizetype(page.width)
                                                                       * (page.bitsPerPixel / 8)));
        for (int y = 0; y < page.height; ++y) {
            auto *buffer = reinterpret_cast<unsigned char *>(line.data());
            if (cupsRasterReadPixels(raster.get(), buffer, bytesPerLine) != bytesPerLine) {
                return failed(error, QStringLiteral("page %1 ends at line %2 of %3")
                                         .arg(pages.size() + 1)
                                         .arg(y)
                                         .arg(page.height));
            }
            // Copied line by line because QImage pads each scan line to a multiple of 4 bytes: 30
            // bytes of pixels take up 32.
            if (!page.image.isNull())
                std::memcpy(page.image.scanLine(y), buffer, copied);
        }
        pages.append(page);
    }
    return pages;
}

QList<PwgPage> readFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
    return read(file.readAll(), error);
}

QByteArray rewrittenByLibcups(const QByteArray &data, QString *error)
{
    if (error)
        error->clear();
    // Sets the message through failed(), drops its empty list and returns an empty byte array in
    // its place.
    auto fail = [error](const QString &text) {
        failed(error, text);
        return QByteArray();
    };
    if (data.size() < 4 || !data.startsWith("RaS2"))
        return fail(QStringLiteral("not a PWG raster stream"));
    Input input{&data};
    std::unique_ptr<cups_raster_t, RasterCloser> reader(
        cupsRasterOpenIO(&readBytes, &input, CUPS_RASTER_READ));
    // Declared before the writer, which holds its address, so that on an early return the writer
    // is closed first.
    QByteArray written;
    std::unique_ptr<cups_raster_t, RasterCloser> writer(
        cupsRasterOpenIO(&appendBytes, &written, CUPS_RASTER_WRITE_PWG));
    if (!reader || !writer)
        return fail(QString::fromUtf8(cupsRasterErrorString()).trimmed());
    cups_page_header2_t header;
    while (cupsRasterReadHeader2(reader.get(), &header)) {
        if (!cupsRasterWriteHeader2(writer.get(), &header))
            return fail(QString::fromUtf8(cupsRasterErrorString()).trimmed());
        const unsigned bytesPerLine = header.cupsBytesPerLine;
        QByteArray line(int(bytesPerLine), Qt::Uninitialized);
        auto *buffer = reinterpret_cast<unsigned char *>(line.data());
        for (unsigned y = 0; y < header.cupsHeight; ++y) {
            if (cupsRasterReadPixels(reader.get(), buffer, bytesPerLine) != bytesPerLine)
                return fail(QStringLiteral("a page ends at line %1 of %2").arg(y).arg(header.cupsHeight));
            if (cupsRasterWritePixels(writer.get(), buffer, bytesPerLine) != bytesPerLine)
                return fail(QString::fromUtf8(cupsRasterErrorString()).trimmed());
        }
    }
    // Closes the writer before the result is handed back, so nothing can be appended to it
    // afterwards.
    writer.reset();
    return written;
}

} // namespace PwgReader
