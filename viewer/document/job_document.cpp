// A print job's document on poppler's core library (job_document.h).
//
// Page::renderToImage of the poppler-qt5 this is built against (the build
// checks that it is the same release as the core library) draws, on the
// Splash back end: an XBGR8 SplashOutputDev (row padding 4, no reverse
// video, the paper colour as blue, green, red, top down, the thin line mode
// of the hints, no overprint preview), font and vector antialiasing and
// FreeType hinting as the hints say, startDoc, then displayPageSlice at
// the resolution, rotation 0, crop box, not printing, over the slice, with
// the stop check as abort check, on a copy of the cross-reference table. A
// stopped rendering gives a null image; else the bitmap made opaque XBGR,
// in a QImage of Format_RGB32 that owns the bitmap's bytes. On each of
// poppler's partial updates it hands the image drawn so far to the partial
// update callback when that is wanted. render() below does the same on the
// document's own table and one device, and lays the page over the paper
// itself (paper_composite.h); tests/print compares the two page for page.
//
// The device draws plainly filled text from glyph bitmaps it keeps for the
// job (job_glyphs.h), as SplashOutputDev::drawChar would draw it: for text
// drawn to be filled only (render mode 0) with a colour space that marks,
// it brings the font up to date when poppler would (at the first character
// after a font change, a restored state or a fresh state), sets the
// overprint mask poppler sets without overprint preview (all channels, not
// additive) and fills the character at (x - originX, y - originY). Every
// other character goes to poppler's drawChar.

#include "job_document.h"

#include "core_document.h"
#include "job_glyphs.h"
#include "paper_composite.h"

#include <GfxState.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <goo/gmem.h>
#include <splash/Splash.h>
#include <splash/SplashBitmap.h>

#include <cstring>

namespace {

// The hints drawn here; any other one leaves the page to poppler-qt5.
constexpr Poppler::Document::RenderHints::Int drawnHints =
    Poppler::Document::Antialiasing | Poppler::Document::TextAntialiasing | Poppler::Document::TextHinting
    | Poppler::Document::TextSlightHinting | Poppler::Document::ThinLineSolid | Poppler::Document::ThinLineShape;

// Each row of the bitmap (XBGR8, drawn on a transparent page) over the
// paper, into the rows of out (the bitmap's own, or an image's).
void layOverPaper(SplashBitmap &bitmap, const SplashColor paper, uchar *out, qptrdiff outRowBytes)
{
    const uchar *alpha = bitmap.getAlphaPtr();
    const int width = bitmap.getWidth();
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        const uchar *row = bitmap.getDataPtr() + qptrdiff(y) * bitmap.getRowSize();
        uchar *to = out + qptrdiff(y) * outRowBytes;
        if (alpha)
            PaperComposite::overPaper(row, alpha + qptrdiff(y) * width, to, width, paper);
        else if (to != row)
            std::memcpy(to, row, size_t(width) * 4);
    }
}

// The bitmap's pixels over the paper as an image, copied (the bitmap is
// still being drawn).
QImage copiedImage(SplashBitmap &bitmap, const SplashColor paper)
{
    QImage image(bitmap.getWidth(), bitmap.getHeight(), QImage::Format_RGB32);
    if (image.isNull() || image.bytesPerLine() < 4 * bitmap.getWidth())
        return QImage();
    layOverPaper(bitmap, paper, image.bits(), image.bytesPerLine());
    return image;
}

// The job's device: at each of poppler's partial updates it hands the
// image drawn so far on, when the checks want it.
class JobOutputDev : public SplashOutputDev
{
public:
    JobOutputDev(SplashColorPtr paperColour, SplashThinLineMode thinLines, size_t glyphBytes)
        : SplashOutputDev(splashModeXBGR8, 4, false, paperColour, true, thinLines, false), glyphs(glyphBytes)
    {
        std::memcpy(paper, paperColour, sizeof paper);
    }

    // startDoc, with the glyphs of another document's fonts (and the font
    // engine they come from) gone first.
    void begin(PDFDoc *document)
    {
        glyphs.clear();
        startDoc(document);
    }

    // The page stays on its transparent ground (and its alpha plane as
    // drawn): render() lays it over the paper once the bitmap is taken.
    void endPage() override {}

    // Where poppler marks its font out of date.
    void updateFont(GfxState *state) override
    {
        SplashOutputDev::updateFont(state);
        fontStale = true;
    }
    void restoreState(GfxState *state) override
    {
        SplashOutputDev::restoreState(state);
        fontStale = true;
    }
    void updateAll(GfxState *state) override
    {
        SplashOutputDev::updateAll(state);
        fontStale = true;
    }

    void drawChar(GfxState *state, double x, double y, double dx, double dy, double originX, double originY,
                  CharCode code, int nBytes, const Unicode *u, int uLen) override
    {
        const int render = state->getRender();
        if (render != 0 || state->getFillColorSpace()->isNonMarking()) {
            SplashOutputDev::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
            // Only invisible text leaves poppler's font out of date.
            if (fontStale && render != 3) {
                fontStale = false;
                glyphs.fontReplaced();
            }
            return;
        }
        if (fontStale) {
            doUpdateFont(state);
            fontStale = false;
            glyphs.fontReplaced();
        }
        SplashFont *const font = getCurrentFont();
        if (!font)
            return;
        Splash *const splash = getSplash();
        splash->setOverprintMask(0xffffffff, false);
        glyphs.fillChar(*splash, *font, x - originX, y - originY, int(code));
    }

    void dump() override
    {
        if (checks && checks->takeDrawn && checks->wantsDrawn && checks->wantsDrawn(checks->closure)
            && getBitmap())
            checks->takeDrawn(copiedImage(*getBitmap(), paper), checks->closure);
    }

    const PageRender::RenderChecks *checks = nullptr;
    SplashColor paper;

private:
    // Goes before the device's font engine (destroyed with the base).
    JobGlyphs glyphs;
    // Set with poppler's own flag; cleared where poppler's is.
    bool fontStale = false;
};

bool askStop(void *data)
{
    const auto *checks = static_cast<const PageRender::RenderChecks *>(data);
    return checks->shouldStop(checks->closure);
}

} // namespace

struct JobDocument::Parts
{
    // With a poppler-qt5 document loaded the settings exist; this only
    // counts one more holder.
    GlobalParamsIniter params{nullptr};
    // What a document loaded from the bytes reads: it goes after the document.
    QByteArray bytes;
    std::unique_ptr<PDFDoc> document;
    // The job's device, made for the look it draws with, and what its
    // glyphs may take.
    std::unique_ptr<JobOutputDev> device;
    size_t glyphBytes = JobGlyphs::defaultBudget;
    DocumentCopy::RenderLook deviceLook;
};

JobDocument::JobDocument(std::unique_ptr<Parts> parts) : parts(std::move(parts)) {}

JobDocument::~JobDocument()
{
    // The device refers to the document.
    parts->device.reset();
}

bool JobDocument::drawsLike(const DocumentCopy::RenderLook &look)
{
    return look.backend == Poppler::Document::SplashBackend && (int(look.hints) & ~drawnHints) == 0;
}

const size_t JobDocument::defaultGlyphBytes = JobGlyphs::defaultBudget;

std::unique_ptr<JobDocument> JobDocument::load(const DocumentCopy::Source &source, int pages, size_t glyphBytes)
{
    std::unique_ptr<Parts> parts(new Parts);
    parts->glyphBytes = glyphBytes;
    parts->bytes = source.bytes;
    parts->document = CoreDocument::load(source.file, parts->bytes);
    if (!parts->document || !parts->document->isOk() || parts->document->getNumPages() != pages
        || parts->document->getCatalog()->getFormType() != Catalog::NoForm)
        return nullptr;
    return std::unique_ptr<JobDocument>(new JobDocument(std::move(parts)));
}

QImage JobDocument::render(int pageIndex, double xres, double yres, const QRect &region,
                           const DocumentCopy::RenderLook &look, const PageRender::RenderChecks &checks)
{
    if (pageIndex < 0 || pageIndex >= parts->document->getNumPages() || !drawsLike(look))
        return QImage();
    if (!parts->device || parts->deviceLook != look) {
        parts->device.reset();
        SplashColor paper;
        paper[0] = static_cast<unsigned char>(look.paper.blue());
        paper[1] = static_cast<unsigned char>(look.paper.green());
        paper[2] = static_cast<unsigned char>(look.paper.red());
        SplashThinLineMode thinLines = splashThinLineDefault;
        if (look.hints.testFlag(Poppler::Document::ThinLineShape))
            thinLines = splashThinLineShape;
        if (look.hints.testFlag(Poppler::Document::ThinLineSolid))
            thinLines = splashThinLineSolid;
        parts->device = std::make_unique<JobOutputDev>(paper, thinLines, parts->glyphBytes);
        parts->device->setFontAntialias(look.hints.testFlag(Poppler::Document::TextAntialiasing));
        parts->device->setVectorAntialias(look.hints.testFlag(Poppler::Document::Antialiasing));
        parts->device->setFreeTypeHinting(look.hints.testFlag(Poppler::Document::TextHinting),
                                          look.hints.testFlag(Poppler::Document::TextSlightHinting));
        parts->device->begin(parts->document.get());
        parts->deviceLook = look;
    }
    JobOutputDev &device = *parts->device;
    device.checks = &checks;
    parts->document->displayPageSlice(&device, pageIndex + 1, xres, yres, 0, false, true, false, region.x(),
                                      region.y(), region.width(), region.height(), checks.shouldStop ? askStop : nullptr,
                                      const_cast<PageRender::RenderChecks *>(&checks), nullptr, nullptr, false);
    device.checks = nullptr;
    const std::unique_ptr<SplashBitmap> bitmap(device.takeBitmap());
    if (checks.shouldStop && checks.shouldStop(checks.closure))
        return QImage();
    if (!bitmap)
        return QImage();
    layOverPaper(*bitmap, device.paper, bitmap->getDataPtr(), bitmap->getRowSize());
    if (!bitmap->convertToXBGR(SplashBitmap::conversionOpaque))
        return QImage();
    const int width = bitmap->getWidth();
    const int height = bitmap->getHeight();
    const int rowBytes = bitmap->getRowSize();
    SplashColorPtr data = bitmap->takeData();
    QImage image(data, width, height, rowBytes, QImage::Format_RGB32, gfree, data);
    if (image.isNull())
        gfree(data);
    return image;
}
