// The glyph bitmaps of a print job's text (job_glyphs.h).
//
// Splash::fillChar, as built here: the point goes through the matrix as
// (x * m[0] + y * m[2]) + m[4] and (x * m[1] + y * m[3]) + m[5], each
// product and sum rounded to double on its own; x0 = floor(xt) and the
// fraction floor((xt - x0) * 4), the same across. The font's getGlyph
// (FreeType's) drops the fraction down, and keeps the one across only for
// an antialiased font whose glyph box (the font's bounding box plus 3) is
// at most 50 pixels high. It finds the glyph in the font's cache or has the
// font make it, testing the clip; a glyph wholly outside the clip is not
// made, and nothing is drawn; a glyph the font cannot make draws nothing
// either. Else fillGlyph2 draws it at (x0, y0), testing each pixel against
// the clip unless the glyph's box is wholly inside; Splash::fillGlyph does
// that last step from the untransformed point, and is what draws here. The
// build compiles this file without fused multiply-adds, so that the sums
// round as the library's do.

#include "job_glyphs.h"

#include <goo/gmem.h>
#include <splash/Splash.h>
#include <splash/SplashClip.h>
#include <splash/SplashFont.h>
#include <splash/SplashFontFile.h>
#include <splash/SplashFontFileID.h>
#include <splash/SplashGlyphBitmap.h>
#include <splash/SplashMath.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// A font keeps whether it antialiases protected; a class derived from it
// may name the member, and so read it of any font.
struct FontAntialias : SplashFont
{
    static bool of(const SplashFont &font) { return font.*(&FontAntialias::aa); }
};

// The largest glyph box with fractional positions (as SplashFont has it).
constexpr int fractionsUpTo = 50;

// Points farther out than this (in pixels) are left to Splash itself: its
// integer arithmetic is near its limits there.
constexpr double farthestPoint = double(1 << 24);

// What a kept glyph, a font size and a held file cost beyond their
// bitmaps, about.
constexpr size_t glyphCost = 64;
constexpr size_t sizedCost = 256;
constexpr size_t fileCost = 16 * 1024;
// The font files held at most: twice what the font engine keeps fonts of.
// A held file keeps its font program and FreeType's face of it.
constexpr size_t mostFiles = 32;

struct GFree
{
    void operator()(unsigned char *data) const { gfree(data); }
};

// A font of the cache's own, holding file: at one pixel a side, so that
// its own glyph cache stays small.
std::unique_ptr<SplashFont> holderOf(SplashFontFile &file)
{
    SplashCoord unit[4] = {1, 0, 0, 1};
    const SplashCoord unitText[4] = {1, 0, 0, 1};
    return std::unique_ptr<SplashFont>(file.makeFont(unit, unitText));
}

unsigned long long glyphKey(int c, int xFrac)
{
    return (static_cast<unsigned long long>(static_cast<unsigned int>(c)) << 2) | static_cast<unsigned>(xFrac);
}

} // namespace

struct JobGlyphs::Glyph
{
    // data null: the font has no glyph for the character.
    SplashGlyphBitmap bitmap{};
    std::unique_ptr<unsigned char, GFree> data;
    size_t cost = glyphCost;
};

struct JobGlyphs::Sized
{
    SplashCoord matrix[4];
    bool antialias;
    bool fractions;
    std::unordered_map<unsigned long long, Glyph> glyphs;
};

struct JobGlyphs::File
{
    SplashFontFile *file;
    // A font of the cache's own, which holds the file (each font counts
    // as one of its file's holders).
    std::unique_ptr<SplashFont> holder;
    std::vector<std::unique_ptr<Sized>> sizes;
    unsigned long long lastUse = 0;
    size_t bytes = fileCost;
};

JobGlyphs::JobGlyphs(size_t budget) : budget(budget) {}

JobGlyphs::~JobGlyphs() = default;

void JobGlyphs::fontReplaced()
{
    currentFont = nullptr;
    current = nullptr;
    currentFile = nullptr;
}

void JobGlyphs::clear()
{
    fontReplaced();
    files.clear();
    used = 0;
}

JobGlyphs::Sized *JobGlyphs::sizedFor(SplashFont &font)
{
    const SplashCoord *const matrix = font.getMatrix();
    if (!std::all_of(matrix, matrix + 4, [](SplashCoord v) { return std::isfinite(v); }))
        return nullptr;
    SplashFontFile *const fontFile = font.getFontFile();
    const bool antialias = FontAntialias::of(font);
    const auto held = std::find_if(files.begin(), files.end(),
                                   [fontFile](const std::unique_ptr<File> &file) { return file->file == fontFile; });
    File *file = held != files.end() ? held->get() : nullptr;
    if (!file) {
        // The engine loads a font object's file again once it has let all
        // its fonts go: the same font program, loaded the same way, with
        // the same glyphs. The glyphs kept go over to the new file.
        SplashFontFileID *const id = fontFile->getID();
        for (const auto &known : files) {
            if (known->file->getID()->matches(id)) {
                std::unique_ptr<SplashFont> holder = holderOf(*fontFile);
                if (!holder)
                    return nullptr;
                known->holder = std::move(holder);
                known->file = fontFile;
                file = known.get();
                break;
            }
        }
    }
    if (!file) {
        while (files.size() >= mostFiles && dropOldest()) {
        }
        makeRoom(fileCost + sizedCost);
        auto added = std::make_unique<File>();
        added->file = fontFile;
        added->holder = holderOf(*fontFile);
        if (!added->holder)
            return nullptr;
        file = added.get();
        files.push_back(std::move(added));
        used += fileCost;
    }
    file->lastUse = ++clock;
    currentFile = file;
    for (const auto &sized : file->sizes) {
        if (sized->antialias == antialias && std::equal(matrix, matrix + 4, sized->matrix))
            return sized.get();
    }
    makeRoom(sizedCost);
    auto sized = std::make_unique<Sized>();
    std::copy(matrix, matrix + 4, sized->matrix);
    sized->antialias = antialias;
    int xMin, yMin, xMax, yMax;
    font.getBBox(&xMin, &yMin, &xMax, &yMax);
    sized->fractions = antialias && yMax - yMin + 3 <= fractionsUpTo;
    file->sizes.push_back(std::move(sized));
    file->bytes += sizedCost;
    used += sizedCost;
    return file->sizes.back().get();
}

bool JobGlyphs::dropOldest()
{
    // The file used longest ago, never the one drawn with now.
    auto oldest = files.end();
    for (auto file = files.begin(); file != files.end(); ++file) {
        if (file->get() != currentFile && (oldest == files.end() || (*file)->lastUse < (*oldest)->lastUse))
            oldest = file;
    }
    if (oldest == files.end())
        return false;
    used -= (*oldest)->bytes;
    files.erase(oldest);
    return true;
}

void JobGlyphs::makeRoom(size_t needed)
{
    while (used + needed > budget && dropOldest()) {
    }
    if (used + needed <= budget || !currentFile)
        return;
    // The font drawn with now fills the budget alone: its glyphs start again.
    for (const auto &sized : currentFile->sizes) {
        for (const auto &entry : sized->glyphs)
            currentFile->bytes -= entry.second.cost;
        sized->glyphs.clear();
    }
    used = currentFile->bytes;
}

bool JobGlyphs::keep(Sized &sized, unsigned long long key, Glyph &glyph)
{
    if (glyph.data)
        glyph.cost += size_t(glyph.bitmap.h) * size_t(glyph.bitmap.aa ? glyph.bitmap.w : (glyph.bitmap.w + 7) >> 3);
    makeRoom(glyph.cost);
    if (used + glyph.cost > budget)
        return false;
    currentFile->bytes += glyph.cost;
    used += glyph.cost;
    sized.glyphs.emplace(key, std::move(glyph));
    return true;
}

void JobGlyphs::fillChar(Splash &splash, SplashFont &font, SplashCoord x, SplashCoord y, int c)
{
    if (currentFont != &font) {
        current = sizedFor(font);
        currentFont = &font;
    }
    const SplashCoord *const m = splash.getMatrix();
    const SplashCoord xt = x * m[0] + y * m[2] + m[4];
    const SplashCoord yt = x * m[1] + y * m[3] + m[5];
    if (!current || !(std::fabs(xt) < farthestPoint && std::fabs(yt) < farthestPoint)) {
        splash.fillChar(x, y, c, &font);
        return;
    }
    const int x0 = splashFloor(xt);
    const int y0 = splashFloor(yt);
    const int xFrac = current->fractions ? splashFloor((xt - x0) * splashFontFraction) : 0;
    const unsigned long long key = glyphKey(c, xFrac);

    const auto found = current->glyphs.find(key);
    if (found != current->glyphs.end()) {
        if (found->second.data)
            splash.fillGlyph(x, y, &found->second.bitmap);
        return;
    }
    Glyph made;
    SplashClipResult clipResult = splashClipPartial;
    if (!font.makeGlyph(c, xFrac, 0, &made.bitmap, x0, y0, splash.getClip(), &clipResult)) {
        // The same wherever it stands: kept as drawing nothing.
        made.bitmap = SplashGlyphBitmap{};
        keep(*current, key, made);
        return;
    }
    if (made.bitmap.freeData)
        made.data.reset(made.bitmap.data);
    made.bitmap.freeData = false;
    if (clipResult == splashClipAllOutside)
        return;
    // Drawn before it is kept: the budget may turn it away.
    splash.fillGlyph(x, y, &made.bitmap);
    if (made.data)
        keep(*current, key, made);
}
