#ifndef PWGREADER_H
#define PWGREADER_H

// Decodes a PWG raster stream (a print job) with libcups's raster reader,
// so tests can look at what a job would print.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

struct PwgPage
{
    int xDpi = 0;
    int yDpi = 0;
    int width = 0;            // pixels
    int height = 0;
    int colorSpace = -1;      // cups_cspace_t (19 = sRGB, 18 = sGray)
    int bitsPerColor = 0;
    int bitsPerPixel = 0;
    int totalPageCount = 0;   // as the header gives it; 0 when unknown
    // The page's pixels: Format_RGB888 for 3 colours of 8 bits,
    // Format_Grayscale8 for 1 colour of 8 bits; null for any other layout.
    QImage image;
};

namespace PwgReader {

// The pages of a PWG raster stream. An empty list and *error set when the
// data is not one or is cut short (pages read before the fault are lost).
QList<PwgPage> read(const QByteArray &data, QString *error = nullptr);
QList<PwgPage> readFile(const QString &path, QString *error = nullptr);

// The stream as libcups's own raster writer writes it: each page's header
// as read, then its lines as read, one by one. Empty and *error set when
// the data is not one or is cut short.
QByteArray rewrittenByLibcups(const QByteArray &data, QString *error = nullptr);

} // namespace PwgReader

#endif // PWGREADER_H
