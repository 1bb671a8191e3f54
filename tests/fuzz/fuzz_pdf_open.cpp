// Opening a document as the viewer does, from its bytes: the document, its
// first page, that page's form fields with their values, and a search of
// the page for a word of its own text.

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <poppler-form.h>
#include <poppler-qt5.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Takes arbitrary bytes through poppler along one path: load from memory, first page, form fields,
// text, search. The values read are thrown away; what matters is that the calls return. Input that
// does not load, is locked or has no page ends early, before readField or the search is reached.
void ignoreMessage(const QString &, const QVariant &) {}

// Reads what the window reads of a field to show it.
void readField(Poppler::FormField &field)
{
    (void)field.name();
    (void)field.fullyQualifiedName();
    (void)field.rect();
    (void)field.isReadOnly();
    (void)field.isVisible();
    // The static_casts below are unchecked, so each case must name the class poppler creates for
    // that type. Other types, such as signatures, get only the common reads above.
    switch (field.type()) {
    case Poppler::FormField::FormText: {
        auto &text = static_cast<Poppler::FormFieldText &>(field);
        (void)text.text();
        (void)text.textType();
        (void)text.maximumLength();
        break;
    }
    case Poppler::FormField::FormButton: {
        auto &button = static_cast<Poppler::FormFieldButton &>(field);
        (void)button.buttonType();
        (void)button.state();
        (void)button.caption();
        break;
    }
    case Poppler::FormField::FormChoice: {
        auto &choice = static_cast<Poppler::FormFieldChoice &>(field);
        (void)choice.choices();
        (void)choice.currentChoices();
        (void)choice.editChoice();
        break;
    }
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A static's initializer runs once per process, so the handler is in place before the first
    // load and is not installed again for later inputs.
    static const bool quiet = [] {
        Poppler::setDebugErrorFunction(ignoreMessage, QVariant());
        return true;
    }();
    (void)quiet;

    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const std::unique_ptr<Poppler::Document> document(
        Poppler::Document::loadFromData(bytes, QByteArray(), QByteArray()));
    if (!document || document->isLocked() || document->numPages() < 1)
        return 0;
    (void)document->formType();
    const std::unique_ptr<Poppler::Page> page(document->page(0));
    if (!page)
        return 0;
    (void)page->pageSizeF();

    const QList<Poppler::FormField *> fields = page->formFields();
    // The caller owns the fields poppler returns. Declared after page and document, this vector is
    // destroyed before them.
    const std::vector<std::unique_ptr<Poppler::FormField>> owned(fields.begin(), fields.end());
    for (const auto &field : owned) {
        if (field)
            readField(*field);
    }

    const QString text = page->text(QRectF());
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A page without words is still searched, for "a"; a longer first word is cut to 32
    // characters.
    const QString word = words.isEmpty() ? QStringLiteral("a") : words.first().left(32);
    (void)page->search(word, Poppler::Page::IgnoreCase, Poppler::Page::Rotate0);
    return 0;
}
