/*
 * Loads documents, pages and form fields through poppler and hands them to the caller as owned
 * objects. Page numbers start at 1 here but at 0 in poppler, so loadPage() and fieldText()
 * subtract one. freshRendering() and pageSize() open the file anew on each call, so they see what
 * is on disk and not a document held in memory.
 */
#include "popplersupport.h"

#include <QVariant>

namespace TestSupport {

void quietPoppler()
{
    // The handler is global to poppler, so this one call covers every document of the process.
    Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant());
}

std::unique_ptr<Poppler::Document> loadDocument(const QString &path)
{
    return std::unique_ptr<Poppler::Document>(Poppler::Document::load(path));
}

LoadedPage loadPage(const QString &path, int pageNumber)
{
    LoadedPage loaded;
    loaded.document = loadDocument(path);
    if (loaded.document)
        loaded.page.reset(loaded.document->page(pageNumber - 1));
    return loaded;
}

QImage freshRendering(const QString &path, int pageNumber, double dpi, QImage::Format format)
{
    const LoadedPage loaded = loadPage(path, pageNumber);
    if (!loaded.page)
        return QImage();
    return loaded.page->renderToImage(dpi, dpi).convertToFormat(format);
}

QSizeF pageSize(const QString &path, int pageNumber)
{
    const LoadedPage loaded = loadPage(path, pageNumber);
    return loaded.page ? loaded.page->pageSizeF() : QSizeF();
}

std::vector<std::unique_ptr<Poppler::FormField>> formFields(Poppler::Page &page)
{
    const QList<Poppler::FormField *> list = page.formFields();
    // Poppler leaves deleting the fields to the caller; each raw pointer is wrapped exactly once.
    return std::vector<std::unique_ptr<Poppler::FormField>>(list.begin(), list.end());
}

bool getsTextItem(const Poppler::FormField &field)
{
    if (field.type() != Poppler::FormField::FormText)
        return false;
    const auto textType = static_cast<const Poppler::FormFieldText &>(field).textType();
    return textType == Poppler::FormFieldText::Normal || textType == Poppler::FormFieldText::Multiline;
}

QString fieldText(Poppler::Document *document, int pageNumber, const QString &name)
{
    std::unique_ptr<Poppler::Page> page(document->page(pageNumber - 1));
    if (!page)
        return QStringLiteral("<no page>");
    // Declared after page, so the fields are destroyed before it.
    const std::vector<std::unique_ptr<Poppler::FormField>> fields = formFields(*page);
    for (const auto &field : fields) {
        // The type check makes the cast below valid; a button with the same name is passed over.
        if (field->name() == name && field->type() == Poppler::FormField::FormText)
            return static_cast<Poppler::FormFieldText *>(field.get())->text();
    }
    return QStringLiteral("<no field>");
}

} // namespace TestSupport
