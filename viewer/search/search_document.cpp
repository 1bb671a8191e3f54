// A search worker's document on poppler's core library (search_document.h).
//
// Page::search of the poppler-qt5 this is built against (the build checks
// that it is the same release as the core library) does, per page:
// a TextOutputDev(nullptr, physical layout, no fixed pitch, not raw order,
// no append); displayPage at 72 dpi, the rotation, crop box, not printing,
// on a copy of the cross-reference table; then findText from the last hit
// until the page's end, one rectangle per hit and, across lines, a second
// one for the part on the next line (with its bottom at its top, as
// poppler-qt5 gives it). search() below does the same on the document's own
// table; tests/search compares the two hit for hit.

#include "search_document.h"

#include "document/core_document.h"


#include <Form.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <TextOutputDev.h>

#include <cfloat>

namespace {

// A text page as the text device hands it over: reference counted, so it
// goes with a release of the reference, not a delete.
struct ReleaseText
{
    void operator()(TextPage *text) const
    {
        if (text)
            text->decRefCnt();
    }
};

} // namespace

struct SearchDocument::Library::Hold
{
    // With a poppler-qt5 document loaded the settings exist and the error
    // callback is set; this only counts one more holder.
    GlobalParamsIniter params{nullptr};
};

SearchDocument::Library::Library() : hold(new Hold) {}

SearchDocument::Library::~Library() = default;

struct SearchDocument::Parts
{
    // What a document loaded from the bytes reads: it goes after the document.
    QByteArray bytes;
    std::unique_ptr<PDFDoc> document;
};

SearchDocument::SearchDocument(std::unique_ptr<Parts> parts) : parts(std::move(parts)) {}

SearchDocument::~SearchDocument() = default;

std::unique_ptr<SearchDocument> SearchDocument::load(const DocumentCopy::Source &source, int pages)
{
    std::unique_ptr<Parts> parts(new Parts);
    parts->bytes = source.bytes;
    parts->document = CoreDocument::load(source.file, parts->bytes);
    if (!parts->document || !parts->document->isOk() || parts->document->getNumPages() != pages)
        return nullptr;
    return std::unique_ptr<SearchDocument>(new SearchDocument(std::move(parts)));
}

bool SearchDocument::hasForm() const
{
    return parts->document->getCatalog()->getFormType() != Catalog::NoForm;
}

bool SearchDocument::hasPage(int page) const
{
    return page >= 0 && parts->document->getPage(page + 1) != nullptr;
}

bool SearchDocument::carriesTextField(int page) const
{
    ::Page *shown = parts->document->getPage(page + 1);
    if (!shown)
        return false;
    const std::unique_ptr<FormPageWidgets> widgets = shown->getFormWidgets();
    if (!widgets)
        return false;
    for (int i = 0; i < widgets->getNumWidgets(); ++i) {
        FormWidget *widget = widgets->getWidget(i);
        if (widget && widget->getType() == formText)
            return true;
    }
    return false;
}

void SearchDocument::search(int page, const QVector<uint> &text, Poppler::Page::SearchFlags flags,
                            std::vector<QRectF> &hits) const
{
    const bool caseSensitive = !flags.testFlag(Poppler::Page::IgnoreCase);
    const bool wholeWords = flags.testFlag(Poppler::Page::WholeWords);
    const bool ignoreDiacritics = flags.testFlag(Poppler::Page::IgnoreDiacritics);
    const bool acrossLines = flags.testFlag(Poppler::Page::AcrossLines);

    TextOutputDev device(nullptr, true, 0, false, false);
    parts->document->displayPage(&device, page + 1, 72, 72, 0, false, true, false);
    const std::unique_ptr<TextPage, ReleaseText> laidOut(device.takeText());
    if (!laidOut)
        return;

    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    bool ignoredHyphen = false;
    PDFRectangle nextLine;
    nextLine.x1 = DBL_MAX;
    while (laidOut->findText(text.constData(), text.size(), false, true, true, false, caseSensitive,
                             ignoreDiacritics, acrossLines, false, wholeWords, &left, &top, &right, &bottom, &nextLine,
                             &ignoredHyphen)) {
        QRectF hit;
        hit.setLeft(left);
        hit.setTop(top);
        hit.setRight(right);
        hit.setBottom(bottom);
        hits.push_back(hit);
        if (acrossLines && nextLine.x1 != DBL_MAX) {
            QRectF rest;
            rest.setLeft(nextLine.x1);
            rest.setTop(nextLine.y1);
            rest.setRight(nextLine.x2);
            rest.setBottom(nextLine.y1);
            hits.push_back(rest);
            nextLine.x1 = DBL_MAX;
        }
    }
}
