// The part of a page that fits the loaded supply, and the forms image: what
// the values of a page's text fields add to it, as a one-bit image.

#include "window/pdf_main_window.h"

#include "document/document_copy.h"
#include "document/page_render.h"
#include "forms_mask.h"
#include "printcontroller.h"

#include <QMap>

#include <poppler-form.h>
#include <poppler-qt5.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

QSize PdfMainWindow::cropPageToSupply()
{
    const QSizeF supply = printController->getLoadedSupplySize();
    const int w = PageRender::roundedToInt(supply.width());
    const int h = PageRender::roundedToInt(supply.height());
    const int iw = printPageSize.width();
    const int ih = printPageSize.height();
    const int o = printController->getOrientationOption();

    int cropWidth;
    int cropHeight;
    if (o == 3 || o == 6) {
        // The supply is taken crosswise.
        cropWidth = std::min(iw, h);
        cropHeight = w > 0 ? std::min(ih, w) : ih;
    } else {
        cropWidth = w > 0 ? std::min(iw, w) : iw;
        cropHeight = std::min(ih, h);
    }
    return QSize(cropWidth, cropHeight);
}

namespace {

// A page region in pixels at dpi: region itself, or the whole page for
// QRect(-1, -1, -1, -1), sized as the renderer sizes a whole page.
QRect pixelRegion(const Poppler::Page &page, int dpi, const QRect &region)
{
    if (region.width() > 0 && region.height() > 0)
        return region;
    const QSizeF points = page.pageSizeF();
    return QRect(0, 0, PageRender::roundedToInt(points.width() * dpi / 72.0),
                 PageRender::roundedToInt(points.height() * dpi / 72.0));
}

} // namespace

Poppler::Document *PdfMainWindow::blankFormsCopy()
{
    if (documentBytes.isEmpty() || !document) {
        blankFormsDocument.reset();
        blankFormsBytes = QByteArray();
        return nullptr;
    }
    // The kept bytes (which a copy loaded from them reads) keep their buffer,
    // so bytes of a later load can never share its address.
    if (blankFormsDocument && blankFormsBytes.constData() == documentBytes.constData())
        return blankFormsDocument.get();
    blankFormsBytes = documentBytes;
    blankFormsDocument =
        DocumentCopy::copyOf(copySource(), DocumentCopy::RenderLook::of(*document), document->numPages());
    return blankFormsDocument.get();
}

QImage PdfMainWindow::createFormsImage(int pageIndex, int dpi, QRect region, bool *incomplete)
{
    if (incomplete)
        *incomplete = false;
    if (!document || pageIndex < 0 || pageIndex >= document->numPages())
        return QImage();
    std::unique_ptr<Poppler::Page> page(document->page(pageIndex));
    if (!page)
        return QImage();

    const QList<Poppler::FormField *> handed = page->formFields();
    const std::vector<std::unique_ptr<Poppler::FormField>> fields(handed.begin(), handed.end());
    if (fields.empty())
        return QImage();

    // The renderings without values are made from a copy of the document
    // loaded from the same bytes, with its values taken away there: the
    // open document is not touched (poppler draws a field anew, slowly, each
    // time its value is set, and its own drawing of the given-back value
    // would replace the document's). Without the bytes, the values are
    // taken away and given back in the open document itself.
    std::unique_ptr<Poppler::Page> blankPage;
    std::vector<std::unique_ptr<Poppler::FormField>> blankFields;
    if (Poppler::Document *blank = blankFormsCopy()) {
        blankPage.reset(blank->page(pageIndex));
        if (blankPage) {
            const QList<Poppler::FormField *> blankHanded = blankPage->formFields();
            for (Poppler::FormField *field : blankHanded)
                blankFields.emplace_back(field);
        }
        bool matching = blankFields.size() == fields.size();
        for (size_t i = 0; matching && i < fields.size(); ++i)
            matching = fields[i] && blankFields[i] && fields[i]->type() == blankFields[i]->type()
                && fields[i]->fullyQualifiedName() == blankFields[i]->fullyQualifiedName();
        if (!matching) {
            blankFields.clear();
            blankPage.reset();
        }
    }

    // The text fields whose values are taken away, and the part of the page
    // they cover. A value is drawn inside its field, so outside that part
    // the renderings with and without values are the same and their
    // difference is black: only that part is rendered, twice. (On a form
    // with hundreds of empty fields and one value, that is one field.) A
    // field without a value adds nothing and is left as it is.
    const QRect target = pixelRegion(*page, dpi, region);
    const QSizeF pagePixels = page->pageSizeF() * (dpi / 72.0);
    std::vector<Poppler::FormFieldText *> texts;
    QRect valuesArea;
    for (size_t i = 0; i < fields.size(); ++i) {
        Poppler::FormField *field = fields[i].get();
        if (!field || field->type() != Poppler::FormField::FormText)
            continue;
        auto *text = static_cast<Poppler::FormFieldText *>(field);
        const Poppler::FormFieldText::TextType type = text->textType();
        if (type != Poppler::FormFieldText::Normal && type != Poppler::FormFieldText::Multiline)
            continue;
        auto *blankText = blankPage ? static_cast<Poppler::FormFieldText *>(blankFields[i].get()) : nullptr;
        // In the copy, a value the file has counts too: the open document
        // may have had it taken away.
        const bool hasValue = !text->text().isEmpty() || (blankText && !blankText->text().isEmpty());
        if (!hasValue)
            continue;
        texts.push_back(blankText ? blankText : text);
        const QRectF r = field->rect();
        valuesArea |= QRectF(r.x() * pagePixels.width(), r.y() * pagePixels.height(), r.width() * pagePixels.width(),
                             r.height() * pagePixels.height())
                          .normalized()
                          .toAlignedRect()
                          .adjusted(-2, -2, 2, 2);
    }
    valuesArea &= target;

    QImage withValues;
    QImage withoutValues;
    if (!valuesArea.isEmpty())
        withValues = renderDocumentPage(*page, dpi, dpi, valuesArea, incomplete);

    QMap<Poppler::FormFieldText *, QString> values;
    for (Poppler::FormFieldText *text : texts) {
        if (!blankPage)
            values.insert(text, text->text());
        if (!text->text().isEmpty())
            text->setText(QString());
    }

    if (!valuesArea.isEmpty()) {
        bool stopped = false;
        withoutValues = PageRender::renderQuietly(blankPage ? *blankPage : *page, dpi, dpi, valuesArea,
                                                  PageRender::timeLimit(), &stopped);
        if (stopped) {
            PageRender::logStopped(PageRender::timeLimit());
            if (incomplete)
                *incomplete = true;
        }
    }

    for (auto value = values.cbegin(); value != values.cend(); ++value)
        value.key()->setText(value.value());

    // The one-bit image of the region, white where a value changes the page.
    return formsMask(std::move(withValues), withoutValues, target.size(), valuesArea.topLeft() - target.topLeft());
}

QImage PdfMainWindow::createFormsCroppedImage(int pageIndex, int dpi, QRect region, bool *incomplete)
{
    QImage image = createFormsImage(pageIndex, dpi, region, incomplete);
    if (!image.isNull() && !fitToPage)
        image = image.copy(region);
    return image;
}
