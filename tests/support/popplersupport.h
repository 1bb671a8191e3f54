#ifndef POPPLERSUPPORT_H
#define POPPLERSUPPORT_H

// Reading documents with poppler on its own, without the window: what the
// tests compare the window's pages, images and form fields with. Pages are
// numbered from 1, as the window numbers them.

#include <QImage>
#include <QSizeF>
#include <QString>

#include <poppler-form.h>
#include <poppler-qt5.h>

#include <memory>
#include <vector>

namespace TestSupport {

// Has poppler keep its notes on damaged files to itself.
void quietPoppler();

// Null when poppler cannot open the file.
std::unique_ptr<Poppler::Document> loadDocument(const QString &path);

// One page of a document loaded from a file. The page is null when the file
// or the page cannot be read.
struct LoadedPage
{
    std::unique_ptr<Poppler::Document> document;
    std::unique_ptr<Poppler::Page> page;
};
LoadedPage loadPage(const QString &path, int pageNumber);

// A rendering of the page made here at the given resolution, in format: what
// the page image holds before anything is painted into it. Null when the
// page cannot be read.
QImage freshRendering(const QString &path, int pageNumber, double dpi,
                      QImage::Format format = QImage::Format_RGB32);

// The page's size in points; QSizeF() when the page cannot be read.
QSizeF pageSize(const QString &path, int pageNumber);

// The form fields of a page, owned by the caller; they must go before the
// document.
std::vector<std::unique_ptr<Poppler::FormField>> formFields(Poppler::Page &page);

// Whether the window puts an editable item over the field: single-line and
// multi-line text fields.
bool getsTextItem(const Poppler::FormField &field);

// The value of the text field with the (partial) name on a page of the
// document held in memory, read through new field objects; "<no page>" or
// "<no field>" when there is none.
QString fieldText(Poppler::Document *document, int pageNumber, const QString &name);

} // namespace TestSupport

#endif // POPPLERSUPPORT_H
