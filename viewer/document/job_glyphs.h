#ifndef JOB_GLYPHS_H
#define JOB_GLYPHS_H

// The glyph bitmaps of a print job's text, kept for the whole job by the
// job's output device (job_document.cpp).
//
// Splash keeps a font's glyph bitmaps in a small cache of the font's own:
// eight glyphs per set, and a single set once a bitmap takes more than a
// kilobyte, which every glyph of body text at 300 dpi does. Nearly every
// character of a page is then rasterized by FreeType again. Here each
// bitmap is made once (by the font itself, as Splash makes it) and drawn
// from then on with Splash's own glyph fill, so the pixels are those
// Splash::fillChar gives.
//
// A bitmap depends on the font file, the font's device matrix, whether the
// font antialiases, the character and the quarter pixel it starts at across
// (Splash's fractional position: FreeType fonts use it across only, and
// only for antialiased glyphs of a box at most 50 pixels high).
//
// The font engine frees a font, and its file once no font uses it, as it
// likes: the cache holds each file it keeps glyphs of through a font of its
// own made from that file, so that no other file can take its address
// while the cache knows it. When the engine loads a font object's file
// again (it keeps sixteen fonts), the glyphs kept for the file of the same
// font object (the same file identity) go over to the new file.
//
// At most a budget of bytes and 32 files are kept; the files used longest
// ago go first.
//
// Only the thread drawing the job's pages uses it; it must go before the
// font engine its fonts come from (before the output device's own parts).

#include <splash/SplashTypes.h>

#include <cstddef>
#include <memory>
#include <vector>

class Splash;
class SplashFont;

class JobGlyphs
{
public:
    // The bytes of glyph bitmaps kept at most (their bookkeeping counted).
    static constexpr size_t defaultBudget = size_t(6) << 20;

    explicit JobGlyphs(size_t budget = defaultBudget);
    ~JobGlyphs();
    JobGlyphs(const JobGlyphs &) = delete;
    JobGlyphs &operator=(const JobGlyphs &) = delete;

    // What splash.fillChar(x, y, c, &font) draws, with font a font of the
    // engine that is still alive.
    void fillChar(Splash &splash, SplashFont &font, SplashCoord x, SplashCoord y, int c);

    // The device's current font may have been replaced: another font can
    // since stand at the last one's address.
    void fontReplaced();

    // Every glyph and held font given back.
    void clear();

private:
    struct File;
    struct Sized;
    struct Glyph;

    // The glyphs of font's file and size (null: a font this leaves to
    // Splash).
    Sized *sizedFor(SplashFont &font);
    // Room made for glyph, which goes into sized under key; false when it
    // does not fit.
    bool keep(Sized &sized, unsigned long long key, Glyph &glyph);
    // Files dropped, used longest ago first, until needed more bytes fit.
    void makeRoom(size_t needed);
    // The file used longest ago dropped (never the current one); false
    // when there is none.
    bool dropOldest();

    size_t budget;
    size_t used = 0;
    unsigned long long clock = 0;
    std::vector<std::unique_ptr<File>> files;
    // The font last drawn with, its glyphs and their file (valid until
    // fontReplaced()).
    SplashFont *currentFont = nullptr;
    Sized *current = nullptr;
    File *currentFile = nullptr;
};

#endif // JOB_GLYPHS_H
