// Editable items over the text form fields of the shown page.

#include "window/pdf_main_window.h"

#include "pdf_text_item.h"
#include "window/viewer_log.h"

#include <QGraphicsScene>

#include <poppler-form.h>
#include <poppler-qt5.h>

void PdfMainWindow::addFormsToScene(Poppler::Page *page)
{
    if (!page) {
        PDF_WINDOW_LOG_DEBUG("void PdfMainWindow::addFormsToScene(Poppler::Page*)") << "Page is null";
        return;
    }

    // poppler hands the field objects over; the window keeps every one of
    // them until the scene is cleared, so items never outlive their fields.
    const QList<Poppler::FormField *> fields = page->formFields();
    const size_t firstNew = pageFields.size();
    for (Poppler::FormField *field : fields)
        pageFields.emplace_back(field);
    if (fields.isEmpty())
        return;

    hasFormFields = true;

    const QSizeF pageSize = page->pageSizeF();
    for (size_t i = firstNew; i < pageFields.size(); ++i) {
        Poppler::FormField *field = pageFields[i].get();
        if (!field || field->type() != Poppler::FormField::FormText)
            continue;
        auto *textField = static_cast<Poppler::FormFieldText *>(field);
        const Poppler::FormFieldText::TextType textType = textField->textType();
        if (textType != Poppler::FormFieldText::Normal && textType != Poppler::FormFieldText::Multiline)
            continue;

        const QRectF rect = toSceneRectangle(denormalize(field->rect(), pageSize));
        auto *item = new PdfTextItem(rect, textField);
        connect(item, SIGNAL(fieldTextChanged()), this, SLOT(onFieldEdited()));
        scene->addItem(item);
        formItems.append(item);
        item->setPos(rect.topLeft());
    }
}
