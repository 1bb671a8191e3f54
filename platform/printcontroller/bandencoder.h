#ifndef BANDENCODER_H
#define BANDENCODER_H

// A page's raster lines encoded in bands on several threads: each band is
// encoded with PwgEncoder from a line source of its own, and the bands'
// bytes, put one after the other, are the bytes one stream of the page
// makes.

#include <QtGlobal>

#include <vector>

class PrintLineSource;

namespace BandEncoder {

// One band's encoded lines.
struct Band
{
    std::vector<uchar> bytes;
    bool failed = false;
};

// The threads a page is encoded on: $QUIREPANE_PRINT_ENCODE_THREADS when
// set (1: the calling thread alone, for any page size), else the
// machine's core count for a large page, at most 16.
int encodeThreads(const PrintLineSource &page);

// Encodes page in bands on threads threads, each band with a line source
// of its own. False when a band failed.
bool encodeBands(const PrintLineSource &page, int threads, std::vector<Band> *bands);

} // namespace BandEncoder

#endif // BANDENCODER_H
