#ifndef SEARCH_DOCUMENT_H
#define SEARCH_DOCUMENT_H

// A search worker's own document, read through poppler's core library from
// the file (or the bytes) the open document was loaded from.
//
// poppler-qt5 lays out every page it searches on a fresh copy of the
// document's cross-reference table, so the few object streams poppler
// keeps parsed are parsed again for each page; on a book that keeps its
// page objects and fonts in object streams that is two thirds of a page's
// time. Here a page is laid out as Page::search(text, flags, Rotate0) lays
// it out (the same text device, resolution, crop and matching loop) but on
// the document's own table, so a worker reading neighbouring pages parses
// each stream once. The hits are Page::search's, rectangle for rectangle.
//
// Only the thread that loaded a SearchDocument uses it, and poppler's
// global settings must live meanwhile: hold a SearchDocument::Library,
// made while the open document is loaded, around the workers.

#include "document/document_copy.h"

#include <QRectF>
#include <QVector>

#include <poppler-qt5.h>

#include <memory>
#include <vector>

class SearchDocument
{
public:
    // Keeps poppler's global settings (which every poppler-qt5 document
    // holds too) for the documents loaded while it lives. Made while a
    // poppler-qt5 document is loaded, it leaves poppler's messages going
    // where the viewer sends them.
    class Library
    {
    public:
        Library();
        ~Library();
        Library(const Library &) = delete;
        Library &operator=(const Library &) = delete;

    private:
        struct Hold;
        std::unique_ptr<Hold> hold;
    };

    // The document loaded from source as DocumentCopy::copyOf loads a copy
    // (its file while unchanged, else its bytes; two empty passwords); null
    // when it does not load as the open one did (it fails, is locked, or
    // has another number of pages than pages).
    static std::unique_ptr<SearchDocument> load(const DocumentCopy::Source &source, int pages);
    ~SearchDocument();
    SearchDocument(const SearchDocument &) = delete;
    SearchDocument &operator=(const SearchDocument &) = delete;

    // Whether the document has a form at all.
    bool hasForm() const;
    // Whether the page (from 0) is there, as Document::page gives it.
    bool hasPage(int page) const;
    // Whether the page (from 0) has a text field of any kind.
    bool carriesTextField(int page) const;
    // Appends to hits those of text (as QString::toUcs4 gives it) on the
    // page (from 0), as Page::search(text, flags, Rotate0) lists them.
    void search(int page, const QVector<uint> &text, Poppler::Page::SearchFlags flags,
                std::vector<QRectF> &hits) const;

private:
    struct Parts;
    explicit SearchDocument(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts;
};

#endif // SEARCH_DOCUMENT_H
