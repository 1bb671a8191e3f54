#ifndef JOB_DOCUMENT_H
#define JOB_DOCUMENT_H

// The render worker's document for a print job, read through poppler's
// core library from the file (or the bytes) the open document was loaded
// from.
//
// poppler-qt5's Page::renderToImage draws each page on a fresh copy of the
// document's cross-reference table, and on a fresh output device: the
// object streams poppler keeps parsed are parsed again, and the fonts
// loaded again, for every page. A job draws its pages one after the other
// on the document's own table, with one output device for the whole job,
// giving the pixels renderToImage gives (the same device, mode, paper,
// hints, slice and stop checks). Only documents with no form use it: a
// form's values are set on the render worker's poppler-qt5 copy.
//
// Only the render worker's thread uses a JobDocument, while its own
// poppler-qt5 copy (which holds poppler's global settings) lives.

#include "document_copy.h"
#include "page_render.h"

#include <QImage>
#include <QRect>

#include <cstddef>
#include <memory>

class JobDocument
{
public:
    // Whether a page drawn with look can be drawn here alike: the Splash
    // back end, with none of the hints this does not draw.
    static bool drawsLike(const DocumentCopy::RenderLook &look);

    // The document loaded from source as DocumentCopy::copyOf loads a copy
    // (its file while unchanged, else its bytes; two empty passwords); null
    // when it does not load as the open one did, or has a form. Its pages'
    // glyph bitmaps are kept for the job within glyphBytes (job_glyphs.h).
    static std::unique_ptr<JobDocument> load(const DocumentCopy::Source &source, int pages,
                                             size_t glyphBytes = defaultGlyphBytes);
    static const size_t defaultGlyphBytes;
    ~JobDocument();
    JobDocument(const JobDocument &) = delete;
    JobDocument &operator=(const JobDocument &) = delete;

    // The page (from 0) as Page::renderToImage(xres, yres, region, Rotate0,
    // with checks' callbacks) draws it with look (drawsLike(look) true):
    // null when checks said to stop, or there is no such page.
    QImage render(int pageIndex, double xres, double yres, const QRect &region, const DocumentCopy::RenderLook &look,
                  const PageRender::RenderChecks &checks);

private:
    struct Parts;
    explicit JobDocument(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts;
};

#endif // JOB_DOCUMENT_H
