#ifndef DOCUMENT_BYTES_H
#define DOCUMENT_BYTES_H

#include <QByteArray>
#include <QColor>
#include <QString>

#include <poppler-qt5.h>

#include <memory>

namespace DocumentBytes {

// How a document renders (back end, paper colour, hints), for a copy of it
// loaded from its bytes to render alike.
struct RenderLook
{
    Poppler::Document::RenderBackend backend = Poppler::Document::SplashBackend;
    QColor paper;
    Poppler::Document::RenderHints hints;

    static RenderLook of(const Poppler::Document &document);
    void applyTo(Poppler::Document &document) const;
};

// Loads the document at path with two empty passwords. The file is read
// whole into bytes and poppler loads it from there, so that documents of
// their own can later be loaded from exactly the same bytes (the search's
// worker threads do). A file that cannot be read in one piece, or is too
// large to be held, is loaded from the path as poppler reads files, and
// bytes is left empty; so is it when the document does not load or is
// locked. Null when poppler cannot load the document.
std::unique_ptr<Poppler::Document> load(const QString &path, QByteArray &bytes);

} // namespace DocumentBytes

#endif // DOCUMENT_BYTES_H
