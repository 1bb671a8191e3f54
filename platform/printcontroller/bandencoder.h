#ifndef BANDENCODER_H
#define BANDENCODER_H

// A page's raster lines encoded in bands on several threads: each band is
// encoded with PwgEncoder from a line source of its own, and the bands'
// bytes, put one after the other, are the bytes one stream of the page
// makes.

#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <vector>

class PrintLineSource;

namespace BandEncoder {

// Bytes appended in place: room for the most a line may take is asked
// first, then what was written is kept. Unlike a std::vector, the room is
// not cleared first; its memory is kept when cleared.
class Bytes
{
public:
    const uchar *data() const { return block.get(); }
    uchar *data() { return block.get(); }
    size_t size() const { return used; }
    bool empty() const { return used == 0; }
    void clear() { used = 0; }
    // Gives the memory back.
    void release();
    // Room for length more bytes after size(); null when out of memory.
    // Moves the bytes when it grows.
    uchar *room(size_t length);
    // Keeps length bytes written into the room.
    void commit(size_t length) { used += length; }

private:
    struct Free
    {
        void operator()(uchar *bytes) const;
    };
    std::unique_ptr<uchar, Free> block;
    size_t used = 0;
    size_t capacity = 0;
};

// One band's encoded lines.
struct Band
{
    Bytes bytes;
    bool failed = false;
};

// The threads a page is encoded on: $QUIREPANE_PRINT_ENCODE_THREADS when
// set (1: the calling thread alone, for any page size), else one for each
// 8 MiB of printed bytes begun, at most the machine's core count and 16.
int encodeThreads(const PrintLineSource &page);

// Encodes page in bands on threads threads, each thread with a line
// source of its own. The bands' memory is kept from a page to the next
// when the same bands vector is given. False when a band failed.
bool encodeBands(const PrintLineSource &page, int threads, std::vector<Band> *bands);

} // namespace BandEncoder

#endif // BANDENCODER_H
