#ifndef FORMS_MASK_H
#define FORMS_MASK_H

#include <QImage>
#include <QPoint>
#include <QSize>

// The forms image's one-bit mask of what the text field values add to a
// page, from two renderings of the same region, one with the values and one
// without: an image of size, black all over (colour 1), with the two
// renderings' difference put in at offset, a pixel white (colour 0) where
// the grey of the difference is at least half (the threshold of Qt's
// one-bit conversion). What of the renderings falls outside size, put at
// offset, is left out. Format_Mono with the colour table white, black. A null
// rendering adds nothing; null only when an image of size cannot be had.
QImage formsMask(QImage withValues, const QImage &withoutValues, const QSize &size, const QPoint &offset);

// The same, the mask of the renderings' own size.
QImage formsMask(QImage withValues, const QImage &withoutValues);

#endif // FORMS_MASK_H
