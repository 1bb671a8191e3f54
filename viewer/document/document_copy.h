#ifndef DOCUMENT_COPY_H
#define DOCUMENT_COPY_H

// The open document's bytes and how it renders, and the copies of it that
// other threads work on (render_worker.h says which thread touches which
// document): the render worker's, the forms image's blank copy and each
// search worker's are all made by copyOf.

#include <QByteArray>
#include <QColor>
#include <QString>

#include <poppler-qt5.h>

#include <memory>

namespace DocumentCopy {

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
// whole into bytes and poppler loads it from there, so that copies can
// later be loaded from exactly the same bytes. A file that cannot be read
// in one piece, or is too large to be held, is loaded from the path as
// poppler reads files, and bytes is left empty; so is it when the document
// does not load or is locked. Null when poppler cannot load the document.
std::unique_ptr<Poppler::Document> load(const QString &path, QByteArray &bytes);

// A copy of the document loaded from bytes, rendering as look says; null
// when it does not load as the document did (it fails, is locked, or has
// another number of pages than pages). It takes nothing but its arguments,
// so it runs on the thread that is to own the copy.
std::unique_ptr<Poppler::Document> copyOf(const QByteArray &bytes, const RenderLook &look, int pages);

} // namespace DocumentCopy

#endif // DOCUMENT_COPY_H
