// pwg2png: writes the pages of a PWG raster print job as PNG images.
//
//   pwg2png JOB.pwg [OUTPUT-PREFIX]
//
// Page n goes to OUTPUT-PREFIX-n.png (default: the job's name without its
// extension); a line per page names its size, resolution and colours.

#include <QFileInfo>
#include <QImage>

#include <cups/raster.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

// Returns 2 for wrong usage, 1 when the job cannot be read, has no pages or a page fails, and 0
// otherwise. A page in an unsupported pixel format is reported but does not count as a failure.
int main(int argc, char *argv[])
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s JOB.pwg [OUTPUT-PREFIX]\n", argv[0]);
        return 2;
    }
    const QString job = QString::fromLocal8Bit(argv[1]);
    const QFileInfo info(job);
    // Only the last extension is dropped: /tmp/job.v2.pwg gives the prefix /tmp/job.v2 and a first
    // page /tmp/job.v2-1.png.
    const QString prefix = argc == 3 ? QString::fromLocal8Bit(argv[2]) : info.path() + QLatin1Char('/') + info.completeBaseName();

    const int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    cups_raster_t *raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    if (!raster) {
        std::fprintf(stderr, "%s: not a raster stream\n", argv[1]);
        // The raster reader does not own the descriptor, so it is closed separately, here and at
        // the end.
        close(fd);
        return 1;
    }

    int pages = 0;
    int result = 0;
    cups_page_header2_t header;
    while (cupsRasterReadHeader2(raster, &header)) {
        ++pages;
        // Format_Invalid stays for pages that cannot be written, and the image then remains null,
        // which the steps below test.
        QImage::Format format = QImage::Format_Invalid;
        if (header.cupsBitsPerColor == 8 && header.cupsNumColors == 3)
            format = QImage::Format_RGB888;
        else if (header.cupsBitsPerColor == 8 && header.cupsNumColors == 1)
            format = QImage::Format_Grayscale8;
        QImage image;
        if (format != QImage::Format_Invalid)
            image = QImage(int(header.cupsWidth), int(header.cupsHeight), format);
        std::vector<unsigned char> line(header.cupsBytesPerLine);
        // The rows are read even when there is no image, because the next page's header follows
        // them in the stream.
        for (unsigned y = 0; y < header.cupsHeight; ++y) {
            if (cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine) != header.cupsBytesPerLine) {
                std::fprintf(stderr, "%s: page %d is cut short\n", argv[1], pages);
                result = 1;
                break;
            }
            // The two row lengths can differ, since QImage pads rows to 4 bytes: an RGB row of 5
            // pixels has 15 bytes in the job but 16 in the image. Copying the smaller number stays
            // inside both buffers.
            if (!image.isNull())
                std::copy(line.begin(), line.begin() + qMin<size_t>(line.size(), size_t(image.bytesPerLine())),
                          image.scanLine(int(y)));
        }
        const QString name = QStringLiteral("%1-%2.png").arg(prefix).arg(pages);
        std::printf("page %d: %u x %u pixels at %u x %u dpi, %u colours of %u bits", pages, header.cupsWidth,
                    header.cupsHeight, header.HWResolution[0], header.HWResolution[1], header.cupsNumColors,
                    header.cupsBitsPerColor);
        if (image.isNull()) {
            std::printf(", not written (only 8-bit grey and RGB are)\n");
        } else if (image.save(name)) {
            std::printf(" -> %s\n", qPrintable(name));
        } else {
            std::printf(", cannot write %s\n", qPrintable(name));
            result = 1;
        }
        // After a short page the stream no longer stands at a header, so reading on would make no
        // sense; a failed write ends the run as well.
        if (result)
            break;
    }
    cupsRasterClose(raster);
    close(fd);
    // Without this an empty stream would leave result at 0 and pass for success.
    if (!pages) {
        std::fprintf(stderr, "%s: no pages\n", argv[1]);
        return 1;
    }
    return result;
}
